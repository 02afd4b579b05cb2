#!/usr/bin/env python3
"""The self-upgrade hand-over as three real processes under Wine.

    relay_test.py RELAY_HELPER.exe WORK_DIR SERVER.py TEST_SIGNING_DIR

The old client (the unsigned helper) finds a newer client published on the
test server (the helper signed with the build's test certificate, whose key
the build pins), downloads and checks it and starts it with "/copy <old>";
the new one writes itself over the old path and starts it with "/delete
<new>"; the renewed old client deletes the download. Refusals: a new client
that is unsigned, tampered, signed by another publisher or signed with a
fresh key under the trusted name itself is deleted and nothing else starts;
the same for "hall.exe".
Needs Wine (tools/winenv.sh) and openssl and osslsigncode.
"""
import glob
import random
import hashlib
import os
import shutil
import subprocess
import sys
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def digest_text(data):
    # The digest text: the MD5 bytes in reverse order, lower-case hex.
    return hashlib.md5(data).digest()[::-1].hex()


def sign(exe, out, subject, work, cert_key=None):
    key, cert = os.path.join(work, subject + ".key"), os.path.join(work, subject + ".pem")
    if cert_key:
        cert, key = cert_key
    elif not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                        "-subj", "/CN=" + subject, "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", exe, "-out", out],
                   check=True, stdout=subprocess.DEVNULL)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def start_server(server_py, root, work):
    port_file = os.path.join(work, "port")
    if os.path.exists(port_file):
        os.remove(port_file)
    process = subprocess.Popen([sys.executable, server_py, "--port-file", port_file, "--root", root,
                                "--watch-pid", str(os.getpid())], stdout=subprocess.DEVNULL)
    for _ in range(500):
        if os.path.exists(port_file):
            text = open(port_file).read().strip()
            if text:
                return process, int(text)
        time.sleep(0.02)
    raise RuntimeError("the test server did not start")


def lines_of(log):
    if not os.path.exists(log):
        return []
    return [l.split(" ", 1)[1] for l in open(log, encoding="utf-8").read().splitlines() if " " in l]


def downloads(app):
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    return glob.glob(os.path.join(prefix, "drive_c", "users", "*", "zarvo", app, "*.exe"))


def run_case(name, helper, published, pass_args, port, root, work, expect_upgrade):
    case = os.path.join(work, name)
    shutil.rmtree(case, ignore_errors=True)
    os.makedirs(os.path.join(case, "old client"))
    old = os.path.join(case, "old client", "client.exe")  # a blank in the path
    shutil.copyfile(helper, old)
    old_bytes = open(old, "rb").read()
    new_bytes = open(published, "rb").read()
    shutil.copyfile(published, os.path.join(root, name + ".exe"))
    with open(os.path.join(root, name + ".md5"), "w") as f:
        f.write(digest_text(new_bytes) if expect_upgrade != "mismatch" else digest_text(b"other"))
    log = os.path.join(case, "relay.log")
    app = "relay-" + name
    env = dict(os.environ, RELAY_LOG=windows_path(log), RELAY_APP=app, RELAY_PASSARGS=pass_args,
               RELAY_MD5="http://127.0.0.1:%d/files/%s.md5" % (port, name),
               RELAY_EXE="http://127.0.0.1:%d/files/%s.exe" % (port, name), WINEDEBUG="-all")
    subprocess.run(["wine", old], cwd=case, env=env, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while expect_upgrade is True and time.time() < deadline:
        if any(l.startswith("delete-step") for l in lines_of(log)):
            break
        time.sleep(0.1)
    time.sleep(0.5)  # anything started by mistake would have logged by now
    lines = lines_of(log)
    print("%s:" % name, *lines, sep="\n  ")
    new_path_glob = downloads(app)
    if expect_upgrade is True:
        n = digest_text(new_bytes)
        starts = [l for l in lines if l.startswith("start ")]
        check(len(starts) == 3, name + ": three processes")
        check(lines[0] == "start [] self " + digest_text(old_bytes), name + ": the old client first")
        check("upgrade 1" in lines, name + ": the old client handed over")
        middle = " " + pass_args if pass_args else ""
        copy = [l for l in starts if "/copy " in l]
        check(len(copy) == 1 and copy[0] == "start [%s /copy %s] self %s" % (middle.lstrip(), windows_path(old), n)
              if pass_args else len(copy) == 1 and copy[0] == "start [/copy %s] self %s" % (windows_path(old), n),
              name + ": the new client's command line")
        back = [l for l in starts if "/delete " in l]
        check(len(back) == 1 and back[0].startswith("start [%s /delete C:\\" % pass_args)
              and back[0].endswith("[%s].exe] self %s" % (n, n)),
              name + ": the renewed old client's command line (two blanks without passArgs)")
        check("copy-step 1" in lines, name + ": the old path was rewritten")
        check("delete-step gone 1" in lines, name + ": the download was deleted")
        check(open(old, "rb").read() == new_bytes, name + ": the old path holds the new client, whole")
        check(not new_path_glob, name + ": no download left")
    else:
        starts = [l for l in lines if l.startswith("start ")]
        check(len(starts) == 1, name + ": nothing else started")
        check("upgrade 0" in lines, name + ": no hand-over")
        check(open(old, "rb").read() == old_bytes, name + ": the old client is unchanged")
        check(not new_path_glob, name + ": the refused download is deleted")


def kill_during_copy(helper, published, work, rounds=6):
    """The copying process killed at a random moment: the old path holds the
    old or the new client, whole, never a mix."""
    case = os.path.join(work, "kill")
    old_bytes = open(helper, "rb").read()
    new_bytes = open(published, "rb").read()
    outcomes = set()
    for i in range(rounds):
        shutil.rmtree(case, ignore_errors=True)
        os.makedirs(case)
        old, new = os.path.join(case, "client.exe"), os.path.join(case, "new.exe")
        shutil.copyfile(helper, old)
        shutil.copyfile(published, new)
        env = dict(os.environ, RELAY_LOG=windows_path(os.path.join(case, "relay.log")), RELAY_APP="relay-kill",
                   RELAY_PASSARGS="", WINEDEBUG="-all")
        log = os.path.join(case, "relay.log")
        process = subprocess.Popen(["wine", new, "/copy", windows_path(old)], cwd=case, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0.0, 0.4))
        process.kill()
        process.wait()
        # A copy that finished started the renewed client: let it end.
        deadline = time.time() + 20
        while "copy-step 1" in lines_of(log) and time.time() < deadline:
            if any(l.startswith("delete-step") for l in lines_of(log)):
                break
            time.sleep(0.05)
        # A renewed client whose parent was killed from outside can hang in
        # Wine's exit; it has done its work, so end it the Windows way.
        for line in open(log, encoding="utf-8").read().splitlines() if os.path.exists(log) else []:
            pid, _, what = line.partition(" ")
            if what.startswith("delete-step"):
                subprocess.run(["wine", "taskkill", "/f", "/pid", pid], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        got = open(old, "rb").read()
        check(got in (old_bytes, new_bytes), "kill %d: the old path is whole (%d bytes)" % (i, len(got)))
        outcomes.add("new" if got == new_bytes else "old")
    print("kill during copy: old path held", " and ".join(sorted(outcomes)))


def hall_cases(helper, signed, unsigned, forged, port, root, work):
    """"hall.exe" is saved, and started once only when it passes."""
    for name, published, runs in (("hall-signed", signed, True), ("hall-unsigned", unsigned, False),
                                  ("hall-forged", forged, False)):
        case = os.path.join(work, name)
        shutil.rmtree(case, ignore_errors=True)
        os.makedirs(case)
        shutil.copyfile(published, os.path.join(root, name + ".bin"))
        log = os.path.join(case, "relay.log")
        env = dict(os.environ, RELAY_LOG=windows_path(log), RELAY_PASSARGS="", RELAY_APP="relay-hall",
                   RELAY_HALL="http://127.0.0.1:%d/files/%s.bin" % (port, name), WINEDEBUG="-all")
        subprocess.run(["wine", helper], cwd=case, env=env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while runs and time.time() < deadline and "hall running" not in lines_of(log):
            time.sleep(0.1)
        time.sleep(0.5)
        lines = lines_of(log)
        print("%s:" % name, *lines, sep="\n  ")
        hall = os.path.join(case, "hall.exe")
        if runs:
            check("hall arrived 1 started 1" in lines, name + ": saved and passed")
            check(lines.count("hall running") == 1, name + ": started once")
            check(open(hall, "rb").read() == open(published, "rb").read(), name + ": saved whole")
        else:
            check("hall arrived 0 started 0" in lines, name + ": refused")
            check("hall running" not in lines, name + ": never started")
            check(not os.path.exists(hall), name + ": the refused file is deleted")
        check("hall again 0" in lines, name + ": reported once only")


def setup_cases(helper, signed, forged, port, root, work):
    """"zarvosetup.exe": kept and started when it passes; the forged one is
    deleted as it arrives and never started."""
    for name, published, runs in (("setup-signed", signed, True), ("setup-forged", forged, False)):
        case = os.path.join(work, name)
        shutil.rmtree(case, ignore_errors=True)
        os.makedirs(case)
        shutil.copyfile(published, os.path.join(root, name + ".bin"))
        log = os.path.join(case, "relay.log")
        env = dict(os.environ, RELAY_LOG=windows_path(log), RELAY_PASSARGS="", RELAY_APP="relay-setup",
                   RELAY_SETUP="http://127.0.0.1:%d/files/%s.bin" % (port, name), WINEDEBUG="-all")
        subprocess.run(["wine", helper], cwd=case, env=env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while runs and time.time() < deadline and "setup running" not in lines_of(log):
            time.sleep(0.1)
        time.sleep(0.5)
        lines = lines_of(log)
        print("%s:" % name, *lines, sep="\n  ")
        setup = os.path.join(case, "zarvosetup.exe")
        if runs:
            check("setup kept 1 started 1" in lines and lines.count("setup running") == 1, name + ": started once")
        else:
            check("setup kept 0 started 0" in lines, name + ": refused")
            check("setup running" not in lines and not os.path.exists(setup), name + ": deleted, never started")


def locked_old_file(helper, published, work):
    """The old path held by another process: the copy retries for up to
    3000 ms, so a short hold is waited out and a long one leaves the old
    client as it is (the new one then runs on as an ordinary client)."""
    old_bytes = open(helper, "rb").read()
    new_bytes = open(published, "rb").read()
    for name, hold_ms, copied in (("locked-short", 1000, True), ("locked-long", 6000, False)):
        case = os.path.join(work, name)
        shutil.rmtree(case, ignore_errors=True)
        os.makedirs(case)
        old, new = os.path.join(case, "client.exe"), os.path.join(case, "new.exe")
        shutil.copyfile(helper, old)
        shutil.copyfile(published, new)
        log = os.path.join(case, "relay.log")
        env = dict(os.environ, RELAY_LOG=windows_path(log), RELAY_APP="relay-lock", RELAY_PASSARGS="",
                   WINEDEBUG="-all")
        holder = subprocess.Popen(["wine", helper, "/hold", str(hold_ms), windows_path(old)], cwd=case, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while "holding 1" not in lines_of(log) and time.time() < deadline:
            time.sleep(0.01)
        subprocess.run(["wine", new, "/copy", windows_path(old)], cwd=case, env=env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        copy_line = [l for l in lines_of(log) if l.startswith("copy-step")]
        holder.wait()
        deadline = time.time() + 20
        while copied and time.time() < deadline and not any(l.startswith("delete-step") for l in lines_of(log)):
            time.sleep(0.05)
        lines = lines_of(log)
        print("%s:" % name, *lines, sep="\n  ")
        check("holding 1" in lines, name + ": the old path was held")
        if copied:
            check(copy_line == ["copy-step 1"], name + ": the copy waited for the hold to end")
            check(lines.index("released") < lines.index("copy-step 1"), name + ": written after the release")
            check(open(old, "rb").read() == new_bytes, name + ": the old path holds the new client")
        else:
            check(copy_line == ["copy-step 0"], name + ": the copy gave up after 3000 ms")
            check(open(old, "rb").read() == old_bytes, name + ": the old client is unchanged")


def foreign_targets(helper, published, work):
    """"/copy" naming a program of another product, and "/delete" naming a
    file the relay did not download: both refused, both files stay."""
    case = os.path.join(work, "foreign")
    shutil.rmtree(case, ignore_errors=True)
    os.makedirs(case)
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    victim = os.path.join(case, "notepad.exe")
    shutil.copyfile(os.path.join(prefix, "drive_c", "windows", "system32", "notepad.exe"), victim)
    kept = os.path.join(case, "settings.ini")
    with open(kept, "w") as f:
        f.write("[kept]\n")
    victim_bytes = open(victim, "rb").read()
    new = os.path.join(case, "new.exe")
    shutil.copyfile(published, new)
    log = os.path.join(case, "relay.log")
    env = dict(os.environ, RELAY_LOG=windows_path(log), RELAY_APP="relay-foreign", RELAY_PASSARGS="",
               WINEDEBUG="-all")
    for args in (["/copy", windows_path(victim)], ["/delete", windows_path(kept)]):
        subprocess.run(["wine", new] + args, cwd=case, env=env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    lines = lines_of(log)
    print("foreign:", *lines, sep="\n  ")
    check("copy-step 0" in lines, "foreign: another program is not overwritten")
    check(open(victim, "rb").read() == victim_bytes, "foreign: notepad.exe unchanged")
    check("delete-step gone 0" in lines and os.path.exists(kept), "foreign: a file the relay did not make stays")
    check(len([l for l in lines if l.startswith("start ")]) == 2, "foreign: nothing else started")


def main():
    helper, work, server_py, signing = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    root = os.path.join(work, "published")
    os.makedirs(root, exist_ok=True)
    signed = os.path.join(work, "signed.exe")
    sign(helper, signed, "Zarvo Test Publisher", work,
         (os.path.join(signing, "zarvo_test_publisher_cert.pem"), os.path.join(signing, "zarvo_test_publisher_key.pem")))
    # What a forger can make: the trusted name on a certificate of a key of its own.
    forged = os.path.join(work, "forged.exe")
    sign(helper, forged, "Zarvo Test Publisher", work)
    other = os.path.join(work, "other.exe")
    sign(helper, other, "Someone Else", work)
    tampered = os.path.join(work, "tampered.exe")
    data = bytearray(open(signed, "rb").read())
    data[0x410] ^= 0xFF
    open(tampered, "wb").write(data)
    unsigned = os.path.join(work, "unsigned.exe")
    data = bytearray(open(helper, "rb").read())
    data[-1] ^= 0x01  # other bytes than the old client, still no signature
    open(unsigned, "wb").write(data)

    server, port = start_server(server_py, root, work)
    try:
        run_case("relay", helper, signed, "", port, root, work, True)
        run_case("relay-args", helper, signed, "-x 1", port, root, work, True)
        run_case("unsigned", helper, unsigned, "", port, root, work, False)
        run_case("tampered", helper, tampered, "", port, root, work, False)
        run_case("publisher", helper, other, "", port, root, work, False)
        run_case("forged", helper, forged, "", port, root, work, False)
        run_case("mismatch", helper, signed, "", port, root, work, "mismatch")
        hall_cases(helper, signed, unsigned, forged, port, root, work)
        setup_cases(helper, signed, forged, port, root, work)
        locked_old_file(helper, signed, work)
        foreign_targets(helper, signed, work)
        kill_during_copy(helper, signed, work)
    finally:
        server.terminate()
        server.wait()
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all hand-over cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
