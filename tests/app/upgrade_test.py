#!/usr/bin/env python3
"""The demo client upgrading itself under Wine, against the demo operator
site on a free port that publishes a newer client (site.py --client):

1. a newer client signed by the build's test publisher: the old client
   downloads and checks it and hands over with "/copy <old>"; the new one
   writes itself over the old path and hands back with "/delete <new>";
   the renewed old client deletes the download and goes on to the login
   page: the old path then holds the new client, whole, and the site saw
   the login page asked for once, after the download;
2. a newer client that is unsigned, signed and then tampered with, or
   signed with a freshly made key under the test publisher's own name: the
   old client deletes the download, starts nothing, keeps its own file and
   goes on to the login page itself.

    upgrade_test.py ZARVOMC.exe EDITION_ENV WORK_DIR TEST_SIGNING_DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pages"))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
from flow_test import Client, Failure, prepare_start, read_edition, start_site  # noqa: E402
from relay_test import check, digest_text, failures  # noqa: E402

TIMEOUT = 90


def sign(exe, out, signing, stem="zarvo_test_publisher"):
    # The certificate the build made for the test publisher, whose key it pins.
    cert = os.path.join(signing, stem + "_cert.pem")
    key = os.path.join(signing, stem + "_key.pem")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", exe, "-out", out],
                   check=True, stdout=subprocess.DEVNULL)


def profile_files(app, pattern):
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    return glob.glob(os.path.join(prefix, "drive_c", "users", "*", "zarvo", app, pattern))


def downloads(app):
    return profile_files(app, "*.exe")


def end_clients():
    # The renewed client was started by another one: end it the Windows way
    # (the suite runs alone, so no other test's client is running).
    subprocess.run(["wine", "taskkill", "/f", "/im", "zarvomc.exe"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG="-all"))


def requests_of(log):
    return open(log, encoding="utf-8").read().splitlines() if os.path.exists(log) else []


def run_case(name, exe, published, expect_upgrade, app, site_base, work):
    case = os.path.join(work, name)
    start = os.path.join(case, "old client")  # a blank in the path
    os.makedirs(os.path.join(start, "data"))
    old = os.path.join(start, "zarvomc.exe")
    bin_dir = os.path.dirname(exe)
    for built in glob.glob(os.path.join(bin_dir, "*.dll")):
        shutil.copyfile(built, os.path.join(start, os.path.basename(built)))
    shutil.copyfile(exe, old)
    old_bytes, new_bytes = open(old, "rb").read(), open(published, "rb").read()
    # The old client's "data" folder becomes the data folder and
    # "install.inf" names it for the clients it hands over to (an earlier
    # test's marker would send them elsewhere).
    for stale in downloads(app) + profile_files(app, "install.inf"):
        os.remove(stale)
    site, ours, log = start_site(case, "--pause", "0", "--client", published)
    client = None
    try:
        # The hand-over starts each client in the data folder, where it then
        # looks for config.lua.
        prepare_start(start, [start, os.path.join(start, "data")], site_base, ours)
        client = Client(old, start, os.path.join(case, "loader.log"))
        remote = digest_text(new_bytes)
        line = client.expect("[MC] Local mc md5 ")
        check(line.endswith("[MC] Local mc md5 %s, remote mc md5 %s" % (digest_text(old_bytes), remote)),
              name + ": the digests compared: " + line)
        # Whoever goes on to the launcher asks the site for the login page.
        deadline = time.time() + TIMEOUT
        while not any(r.startswith("GET /login") for r in requests_of(log)) and time.time() < deadline:
            time.sleep(0.2)
        time.sleep(1.0)  # a second start by mistake would have asked by now
        requests = requests_of(log)
        print("%s: the site saw" % name, *requests, sep="\n  ")
        logins = [i for i, r in enumerate(requests) if r.startswith("GET /login")]
        fetched = [i for i, r in enumerate(requests) if r.startswith("GET /files/zarvomc.exe 200")]
        check(len(logins) == 1, name + ": one client went on to the login page")
        check(len(fetched) == 1 and logins and fetched[0] < logins[0], name + ": the new client was downloaded first")
        if expect_upgrade:
            check(open(old, "rb").read() == new_bytes, name + ": the old path holds the new client, whole")
        else:
            refused = client.expect("[MC] Refused to start ")
            check("zarvo\\%s\\%s[%s].exe" % (app, app, remote) in refused, name + ": the refused file named: " + refused)
            check(open(old, "rb").read() == old_bytes, name + ": the old client is unchanged")
        # The renewed client deletes the download within its retries.
        deadline = time.time() + 10
        while downloads(app) and time.time() < deadline:
            time.sleep(0.2)
        check(not downloads(app), name + ": no download left: %s" % downloads(app))
    except Failure as failure:
        check(False, "%s: %s" % (name, failure))
    finally:
        if client and failures:
            # What the clients said, for the failure's reader.
            while not client.lines.empty():
                client.seen.append(client.lines.get())
            print("%s: the clients said" % name, *client.seen[-60:], sep="\n  ")
        if client:
            client.stop()
        end_clients()
        site.terminate()
        site.wait()


def main():
    exe, edition_env, work, signing = sys.argv[1:5]
    edition = read_edition(edition_env)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    signed = os.path.join(work, "signed.exe")
    sign(exe, signed, signing)
    # The trusted name on a certificate of the forger's own key.
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", "/CN=Zarvo Test Publisher", "-keyout", os.path.join(work, "forged_key.pem"),
                    "-out", os.path.join(work, "forged_cert.pem")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    forged = os.path.join(work, "forged.exe")
    sign(exe, forged, work, "forged")
    unsigned = os.path.join(work, "unsigned.exe")
    with open(unsigned, "wb") as f:
        f.write(open(exe, "rb").read() + b"\0" * 512)  # another digest, no signature
    tampered = os.path.join(work, "tampered.exe")
    data = bytearray(open(signed, "rb").read())
    data[0x410] ^= 0xFF  # a byte of the first section: the signature no longer matches
    with open(tampered, "wb") as f:
        f.write(data)
    cases = (("signed", signed, True), ("unsigned", unsigned, False), ("tampered", tampered, False),
             ("forged", forged, False))
    only = os.environ.get("UPGRADE_CASES")  # e.g. "signed", to run one case
    for name, published, upgrade in cases:
        if only and name not in only.split(","):
            continue
        run_case(name, exe, published, upgrade, edition["ZARVO_EDITION_APPNAME"], edition["ZARVO_EDITION_SITE"], work)
    if failures:
        print("%d failed" % len(failures), file=sys.stderr)
        sys.exit(1)
    print("upgrade: relay with the signed demo client passed, unsigned, tampered and forged refused")


if __name__ == "__main__":
    main()
