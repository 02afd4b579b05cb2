#!/usr/bin/env python3
"""upgrade_relay: the self-upgrade hand-over under Wine, from the Windows
build (tests/net/relay_helper, the stand-in client running the copy step).

From the old client's start, with a newer signed client published on the
local test server, to the renewed old client having deleted the download
(three processes, one download, two digest checks, the signature check),
against one download of the same file with the curl command and three
starts of a bare program one after the other, the first of which checks the
downloaded file's signature once through the same system call (every
updater that checks signatures pays for one), in the same run,
alternately; the median of ROUNDS of each. Goal: at most 1.5x.

    bench.py [WIN32_BIN_DIR]     (default build/win32/bin)
"""
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 7
top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(top, "tests", "net"))
import relay_test  # noqa: E402  (signing, paths, the test server)


def relay_once(helper, work, port, root, n):
    case = os.path.join(work, "round%d" % n)
    shutil.rmtree(case, ignore_errors=True)
    os.makedirs(case)
    old = os.path.join(case, "client.exe")
    shutil.copyfile(helper, old)
    log = os.path.join(case, "relay.log")
    env = dict(os.environ, RELAY_LOG=relay_test.windows_path(log), RELAY_APP="relay-bench", RELAY_PASSARGS="",
               RELAY_MD5="http://127.0.0.1:%d/files/new.md5" % port,
               RELAY_EXE="http://127.0.0.1:%d/files/new.exe" % port, WINEDEBUG="-all")
    start = time.perf_counter()
    subprocess.run(["wine", old], cwd=case, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not any(l.startswith("delete-step") for l in relay_test.lines_of(log)):
        if time.perf_counter() - start > 120:
            raise RuntimeError(f"the hand-over did not finish; the log: {relay_test.lines_of(log)}")
        time.sleep(0.002)
    return (time.perf_counter() - start) * 1000.0


def baseline_once(bare, work, port):
    start = time.perf_counter()
    download = os.path.join(work, "curl.exe")
    subprocess.run(["curl", "-s", "-o", download, "http://127.0.0.1:%d/files/new.exe" % port], check=True)
    # The first start checks the downloaded file's signature, as the client does once.
    subprocess.run(["wine", bare, relay_test.windows_path(download)], cwd=work, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    for _ in range(2):
        subprocess.run(["wine", bare], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000.0


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "win32", "bin"))
    helper, bare = os.path.join(bin_dir, "relay_helper.exe"), os.path.join(bin_dir, "bare_console.exe")
    if not (os.path.exists(helper) and os.path.exists(bare)):
        print("upgrade_relay: build win32 first (relay_helper.exe, bare_console.exe)", file=sys.stderr)
        return 0
    work = tempfile.mkdtemp(prefix="zarvo-relay-bench-")
    prefix = os.path.join(work, "prefix")
    os.environ.update(WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    # A new prefix goes on setting itself up in the background after its
    # first program (services, COM and trust registrations): nothing is
    # timed, or checks a signature, before all of that has ended.
    subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    root = os.path.join(work, "published")
    os.makedirs(root)
    signed = os.path.join(root, "new.exe")
    # Signed with the test publisher's pinned key, as the build's updates are:
    # a certificate of another key under that name is a forger's.
    signing = os.path.join(os.path.dirname(bin_dir), "test-signing")
    relay_test.sign(helper, signed, "Zarvo Test Publisher", work,
                    (os.path.join(signing, "zarvo_test_publisher_cert.pem"),
                     os.path.join(signing, "zarvo_test_publisher_key.pem")))
    with open(os.path.join(root, "new.md5"), "w") as f:
        f.write(relay_test.digest_text(open(signed, "rb").read()))
    server, port = relay_test.start_server(os.path.join(top, "tests", "server", "server.py"), root, work)
    relays, bases = [], []
    try:
        relay_once(helper, work, port, root, 99)  # warm the prefix
        for n in range(ROUNDS):
            if n % 2:
                bases.append(baseline_once(bare, work, port))
                relays.append(relay_once(helper, work, port, root, n))
            else:
                relays.append(relay_once(helper, work, port, root, n))
                bases.append(baseline_once(bare, work, port))
    finally:
        server.terminate()
        server.wait()
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    relay, base = statistics.median(relays), statistics.median(bases)
    print(f"BENCH upgrade_relay ours={relay:.0f}ms peer={base:.0f}ms ratio={relay / base:.2f} goal=<=1.5", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
