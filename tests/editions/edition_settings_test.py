#!/usr/bin/env python3
"""The edition settings as the programs receive them, natively:

- values with quotes, backslashes and shell or Lua syntax in them reach the
  built-in script (run in the client's script host by zarvotool run-script)
  and the shell settings file exactly as written, as text and never as code;
- settings that could lead outside the client's folders or files are refused;
- zarvotool check-script compiles without running and names the failing line;
- ./zarvo edition names a mistaken command line before it sets up anything.

    edition_settings_test.py ZARVOTOOL
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EDITION = os.path.join(HERE, "..", "..", "tools", "edition.py")
TOOL = sys.argv[1]
sys.argv[1:] = []

# A stand-in _launcher: every method does nothing, the properties the script
# reads have plain values; what the script sets stays in the table.
STUB = """
local values = {cmd = "/noshortcut", exeName = "client.exe", screenWidth = 1280, screenHeight = 1024, tick = 1}
_launcher = setmetatable({}, {__index = function(_, key)
  if values[key] ~= nil then return values[key] end
  return function() end
end})
"""
REPORT = """
print("title=" .. _launcher.title)
print("appName=" .. _launcher.appName)
"""

HOSTILE = {
    "title": 'He said "hi" \\ then ]] [[ ]==] end; os.exit(3) --',
    "entry": 'http://127.0.0.1/login?next="x"&q=\\"; print("injected") --',
    "weburl": "http://127.0.0.1/$(touch pwned)/`id`/'quote'",
}


def edition(*args):
    r = subprocess.run([sys.executable, EDITION, *args], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="edition-settings-")
        self.folder = os.path.join(self.dir, "edition")
        os.makedirs(self.folder)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def conf(self, text):
        with open(os.path.join(self.folder, "edition.conf"), "w", encoding="utf-8") as f:
            f.write(text)

    def test_values_arrive_as_text(self):
        self.conf("appName = hostile\n" + "".join(f"{k} = {v}\n" for k, v in HOSTILE.items()))
        out = os.path.join(self.dir, "out")
        code, _, err = edition("settings", self.folder, out)
        self.assertEqual(code, 0, err)
        with open(os.path.join(out, "launcher.lua"), encoding="utf-8") as f:
            script = f.read()
        run = os.path.join(self.dir, "run.lua")
        # The script's own locals, read back at its end.
        probe = "\nprint('entry=' .. entry)\nprint('weburl=' .. weburl)\n"
        with open(run, "w", encoding="utf-8") as f:
            f.write(STUB + script.lstrip("\ufeff") + probe + REPORT)
        r = subprocess.run([TOOL, "run-script", run], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        for key in ("title", "entry", "weburl"):
            self.assertIn(f"{key}={HOSTILE[key]}", lines)
        self.assertIn("appName=hostile", lines)
        self.assertNotIn("injected", lines)

        env = os.path.join(out, "edition.env")
        for key, shell in (("title", "TITLE"), ("entry", "ENTRY"), ("weburl", "WEBURL")):
            r = subprocess.run(["bash", "-c", f'. "$1" && printf %s "$ZARVO_EDITION_{shell}"', "-", env],
                               capture_output=True, text=True, cwd=self.dir)
            self.assertEqual(r.stdout, HOSTILE[key])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "pwned")))

    def test_refused_settings(self):
        cases = [
            ("appName = ../../outside\n", "appName '../../outside' must be"),
            ("appName = Upper\n", "appName 'Upper' must be"),
            ("appName = ok\nexeName = ..\\other.exe\n", "exeName '..\\other.exe' must be a plain file name"),
            ("appName = ok\nexeName = sub/client.exe\n", "exeName 'sub/client.exe' must be a plain file name"),
            ("appName = ok\nexeName = client.bat\n", "exeName 'client.bat' must be a plain file name"),
            ("appName = ok\ntitle = a\x07b\n", "edition.conf:2: title holds a control character"),
            ("appName = ok\ntitle = a\ntitle = b\n", "edition.conf:3: title is set twice"),
            ("appName = ok\nloaderDigest = 1234\n", "loaderDigest '1234' is not 32 hexadecimal digits"),
            ("appName = ok\njust words\n", "edition.conf:2: expected key = value"),
            # A name alone trusts nothing: the build stops rather than trust nobody by surprise.
            ("appName = ok\npublisher = Zarvo Test Publisher\n", "publisher 'Zarvo Test Publisher' names no key"),
            ("appName = ok\npublisherKey = 1234 Someone\n", "publisherKey '1234 Someone' is not 64 hexadecimal digits"),
            ("appName = ok\npublisherKey = " + "a" * 64 + "x\n", "is not 64 hexadecimal digits"),
            ("appName = ok\npublisherCert = missing.pem\n", "missing.pem: publisherCert: not a readable certificate"),
            ("appName = ok\nstartFolderConfig = off\n", "startFolderConfig must be yes or no"),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.conf(text)
                code, _, err = edition("settings", self.folder, os.path.join(self.dir, "out"))
                self.assertEqual(code, 1)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(want, err)

    def test_publisher_keys(self):
        """publisherKey as given (lower case), publisherCert as the SHA-256 of
        the certificate's public key (what openssl itself says), with the
        certificate's name, or the publisher line's."""
        cert, key = os.path.join(self.folder, "op.pem"), os.path.join(self.dir, "op.key")
        subprocess.run(["openssl", "req", "-utf8", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Operator 运营", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pub = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], capture_output=True, check=True)
        der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=pub.stdout, capture_output=True,
                             check=True)
        import hashlib
        want = hashlib.sha256(der.stdout).hexdigest()
        self.conf("appName = keys\npublisher = Renamed\npublisherKey = " + "AB" * 32 + "\npublisherCert = op.pem\n")
        out = os.path.join(self.dir, "out")
        code, _, err = edition("settings", self.folder, out)
        self.assertEqual(code, 0, err)
        env = os.path.join(out, "edition.env")
        r = subprocess.run(["bash", "-c", '. "$1" && printf %s "$ZARVO_EDITION_PUBLISHERS"', "-", env],
                           capture_output=True, text=True)
        self.assertEqual(r.stdout.splitlines(), ["ab" * 32 + " Renamed", want + " Operator 运营"])

    def test_defaults_follow_site(self):
        self.conf("appName = plain\nsite = http://127.0.0.1:8000/\n")
        out = os.path.join(self.dir, "out")
        code, _, err = edition("settings", self.folder, out)
        self.assertEqual(code, 0, err)
        with open(os.path.join(out, "edition.h"), encoding="utf-8") as f:
            header = f.read()
        self.assertIn('kTITLE = u"plain"', header)
        self.assertIn('kENTRY = u"http://127.0.0.1:8000/login"', header)
        self.assertIn('kSERVERS2 = u""', header)


class Command(unittest.TestCase):
    """./zarvo edition on mistaken command lines, from a copy of the script
    in a scratch folder whose set-up would leave a mark if it ran."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zarvo-edition-")
        shutil.copy(os.path.join(HERE, "..", "..", "zarvo"), self.dir)
        os.makedirs(os.path.join(self.dir, "tools"))
        with open(os.path.join(self.dir, "tools", "setup.sh"), "w") as f:
            f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/../setup-ran\"\nexit 1\n")
        os.chmod(os.path.join(self.dir, "tools", "setup.sh"), 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_mistakes_touch_nothing(self):
        cases = [
            ([], 2, "zarvo: edition needs the edition folder DIR"),
            (["a", "b", "c"], 2, "zarvo: edition takes DIR and OUT, not also 'c'"),
            (["--fast", "a"], 2, "zarvo: unknown edition option '--fast'"),
            (["no-such-folder"], 1, "edition: no-such-folder: no such folder"),
        ]
        for args, status, line in cases:
            with self.subTest(args):
                r = subprocess.run([os.path.join(self.dir, "zarvo"), "edition", *args], capture_output=True,
                                   text=True, cwd=self.dir)
                self.assertEqual(r.returncode, status)
                self.assertEqual(r.stdout, "")
                self.assertEqual(r.stderr.splitlines()[0], line)
                self.assertEqual(sorted(os.listdir(self.dir)), ["tools", "zarvo"])


class CheckScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="check-script-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def file(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_compiles_without_running(self):
        good = self.file("good.lua", "error('ran')\nos.exit(5)\n")
        bad = self.file("bad.lua", "local a = 1\nlocal = 2\n")
        r = subprocess.run([TOOL, "check-script", good], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        r = subprocess.run([TOOL, "check-script", good, bad], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.splitlines(), [f"zarvotool: {bad}:2: '<name>' expected near '='"])
        r = subprocess.run([TOOL, "check-script", os.path.join(self.dir, "none.lua")], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("cannot read", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
