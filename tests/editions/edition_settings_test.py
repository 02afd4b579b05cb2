#!/usr/bin/env python3
"""The edition settings as the programs receive them, natively:

- values with quotes, backslashes and shell or Lua syntax in them reach the
  built-in script (run in the client's script host by zarvotool run-script)
  and the shell settings file exactly as written, as text and never as code;
- settings that could lead outside the client's folders or files are refused;
- zarvotool check-script compiles without running and names the failing line;
- the edition's scripts run at build time against the client's own _launcher
  (zarvotool run-script --launcher): the edition's appName, title and the
  read-only table "edition" are there before config.lua, and a run error
  stops the build as FILE:LINE: reason;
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
TOOL = os.path.abspath(sys.argv[1])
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

# Addresses hold no quote, backslash or blank (the build refuses them, see
# test_refused_settings), but may hold what Lua and the shell take as code.
HOSTILE = {
    "title": 'He said "hi" \\ then ]] [[ ]==] end; os.exit(3) --',
    "entry": "http://127.0.0.1/login?next=]]..print('injected')..[[&q=x';os.exit(3)--",
    "weburl": "http://127.0.0.1/$(touch%20pwned)/$(id)/'quote';x",
}


def edition(*args):
    r = subprocess.run([sys.executable, EDITION, *args], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="edition-settings-")
        self.folder = os.path.join(self.dir, "edition")
        os.makedirs(self.folder)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def conf(self, text):
        with open(os.path.join(self.folder, "edition.conf"), "w", encoding="utf-8") as f:
            f.write(text)


class Folder(Scratch):
    def test_values_arrive_as_text(self):
        self.conf("appName = hostile\nsite = http://127.0.0.1:8000\n" + "".join(f"{k} = {v}\n" for k, v in HOSTILE.items()))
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
            ("appName = ok\nsite = http://h/\npublisher = Zarvo Test Publisher\n", "publisher 'Zarvo Test Publisher' names no key"),
            ("appName = ok\nsite = http://h/\npublisherKey = 1234 Someone\n", "publisherKey '1234 Someone' is not 64 hexadecimal digits"),
            ("appName = ok\nsite = http://h/\npublisherKey = " + "a" * 64 + "x\n", "is not 64 hexadecimal digits"),
            ("appName = ok\nsite = http://h/\npublisherCert = missing.pem\n", "missing.pem: publisherCert: not a readable certificate"),
            ("appName = ok\nsite = http://h/\nstartFolderConfig = off\n", "startFolderConfig must be yes or no"),
            ("appName = ok\nsite = ftp:/oops\n", "site 'ftp:/oops' is not an http or https address"),
            ("appName = ok\nsite = http://exa mple.com/a b\n", "site 'http://exa mple.com/a b' is not an address"),
            ("appName = ok\nsite = http://h/\nentry = http://127.0.0.1/login?next=\"x\"\n", "entry '"),
            ("appName = ok\nsite = http://h/\nweburl = http://127.0.0.1/`id`\n", "weburl '"),
            ("appName = ok\nsite = http://h/\nbbsurl = http://user:pw@h/\n", "must not carry a user name"),
            ("appName = ok\nsite = http://h:0/\n", "its port is outside 1...65535"),
            ("appName = ok\nsite = http://under_score/\n", "no valid host name"),
            ("appName = ok\n", "the built-in launcher script needs the login page: set site (or entry)"),
            ("appName = ok\nentry = http://h/login\nservers = http://h/s\n",
             "the built-in launcher script needs the game page: set site (or gamepage)"),
            ("appName = ok\nsite = http://h/\nversion = beta 2\n", "version 'beta 2' must begin with a number"),
            ("appName = ok\nsite = http://h/\nversion = 1.65536\n", "each of its first four numbers must be at most 65535"),
            ("appName = ok\nsite = http://h/\npublisher =\n", "publisher is empty"),
            ("appName = ok\nexeName = a b.exe\n", "exeName 'a b.exe' must be a plain file name ending in .exe: at most 64 "
                                                "characters, letters, digits, '_', '-' and '.'"),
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
        self.conf("appName = keys\nsite = http://h/\npublisher = Renamed\npublisherKey = " + "AB" * 32 + "\npublisherCert = op.pem\n")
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


SAMPLE = os.path.join(HERE, "sample")


class LauncherRun(Scratch):
    def script(self, name, text):
        with open(os.path.join(self.folder, name), "w", encoding="utf-8") as f:
            f.write(text)

    def check(self):
        return edition("check", self.folder, "--zarvotool", TOOL)

    def test_settings_reach_every_script(self):
        self.conf("appName = early\ntitle = Early Title 早\nsite = http://127.0.0.1:8000\n")
        self.script("config.lua", "print('config', _launcher.appName, _launcher.title, edition.entry, edition.site)\n"
                                  "print('write', pcall(function() edition.site = 'x' end))\n")
        self.script("launcher.lua", "print('launcher', edition.appName, edition.title, edition.nothing)\n"
                                    "_launcher.title = 'Own'\n")
        code, _, err = self.check()
        self.assertEqual(code, 0, err)
        gen = os.path.join(self.dir, "gen")
        code, _, err = edition("prepare", self.folder, gen)
        self.assertEqual(code, 0, err)
        blob = None
        with open(os.path.join(gen, "resources.rc"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("EDITION.TXT ZARVORES "):
                    blob = line.split('"')[1]
        self.assertIsNotNone(blob, "EDITION.TXT is compiled in")
        r = subprocess.run([TOOL, "run-script", "--launcher", "--edition", blob, "config.lua", "launcher.lua"],
                           cwd=self.folder, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertIn("config, early, Early Title 早, http://127.0.0.1:8000/login, http://127.0.0.1:8000", lines)
        self.assertTrue(any(line.startswith("write, false, ") and "read-only" in line for line in lines), lines)
        self.assertIn("launcher, early, Early Title 早, nil", lines)
        self.assertIn("_launcher: appName early, title Own", lines)

    def test_run_errors_stop_the_build(self):
        cases = [
            ("config.lua", "x = 1\nerror('boom')\n", "config.lua:2: boom"),
            ("launcher.lua", "local L = _launcher\nL:resize(0, 0, 10, 10, 0)\nL:noSuchMethod()\n",
             "launcher.lua:3: attempt to call method 'noSuchMethod' (a nil value)"),
            ("launcher.lua", "local t = nil\nprint(t.field)\n", "launcher.lua:2: attempt to index local 't' (a nil value)"),
        ]
        self.conf("appName = broken\nsite = http://127.0.0.1:1\n")
        for name, text, want in cases:
            with self.subTest(want):
                for other in ("config.lua", "launcher.lua"):
                    if os.path.exists(os.path.join(self.folder, other)):
                        os.unlink(os.path.join(self.folder, other))
                self.script(name, text)
                code, _, err = self.check()
                self.assertEqual(code, 1)
                errors = [line for line in err.splitlines() if "warning" not in line]
                self.assertEqual(errors, [f"edition: {os.path.join(self.folder, want)}"])

    def test_trust_warning_names_what_is_inherited(self):
        self.conf("appName = plain\nsite = http://127.0.0.1:8000/\n")
        code, _, err = self.check()
        self.assertEqual(code, 0, err)
        warnings = [line for line in err.splitlines() if "trust list" in line]
        self.assertEqual(len(warnings), 1, err)
        for part in ("names no trust list", "'Zarvo Test Publisher'", "http://zarvo.example/dev/bl",
                     "support@zarvo.example", "for the demo only"):
            self.assertIn(part, warnings[0])
        self.conf("appName = plain\nsite = http://127.0.0.1:8000/\nloaderDigest = " + "a" * 32 + "\n")
        code, _, err = self.check()
        self.assertEqual((code, [line for line in err.splitlines() if "trust list" in line]), (0, []))

    def test_trust_warning_names_the_build_trees_pinned_key(self):
        # A configured build tree pins its test certificate's key: the warning names that key.
        self.conf("appName = plain\nsite = http://127.0.0.1:8000/\n")
        tree = os.path.join(self.dir, "tree")
        os.mkdir(tree)
        key = "ab" * 32
        with open(os.path.join(tree, "CMakeCache.txt"), "w", encoding="utf-8") as f:
            f.write(f"ZARVO_TEST_PUBLISHER_KEY:INTERNAL={key} Zarvo Test Publisher\nZARVO_TRUST_PUBLISHER_KEY1:STRING=\n")

        def warning():
            code, _, err = edition("check", self.folder, "--zarvotool", TOOL, "--register", tree)
            self.assertEqual(code, 0, err)
            warnings = [line for line in err.splitlines() if "trust list" in line]
            self.assertEqual(len(warnings), 1, err)
            return warnings[0]
        self.assertIn(f"'Zarvo Test Publisher' (key {key})", warning())
        with open(os.path.join(tree, "CMakeCache.txt"), "a", encoding="utf-8") as f:
            f.write(f"ZARVO_TRUST_PUBLISHER_KEY1:STRING={'cd' * 32} Own Publisher\n")
        text = warning()
        self.assertIn(f"'Own Publisher' (key {'cd' * 32})", text)
        self.assertNotIn(key, text)

    def test_sample_and_builtin_run_cleanly(self):
        code, _, err = edition("check", SAMPLE, "--zarvotool", TOOL)
        self.assertEqual(code, 0, err)
        self.conf("appName = plain\nsite = http://127.0.0.1:8000/\n")
        code, _, err = self.check()
        self.assertEqual(code, 0, err)
        self.assertEqual([line for line in err.splitlines() if "warning" not in line], [])


DRAW = os.path.join(HERE, "..", "..", "tools", "skins", "draw_skins.py")


class DrawnSkin(unittest.TestCase):
    """The drawn launcher background of an edition: its own texts only, a long
    title kept on the picture, no boxes for letters the Chinese face lacks."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="drawn-skin-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def background(self, name, *args):
        from PIL import Image
        out = os.path.join(self.dir, name)
        r = subprocess.run([sys.executable, DRAW, out, *args], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return Image.open(os.path.join(out, "bg.png")).convert("RGBA")

    @staticmethod
    def bright(image, box):
        return sum(1 for p in image.crop(box).getdata() if min(p[:3]) > 170 and p[3] > 200)

    def test_only_the_editions_texts(self):
        demo = self.background("demo", "--title", "天际战纪", "--demo")
        other = self.background("other", "--title", "天际战纪", "--version", "2.3.4 beta")
        announcement, tagline = (516, 178, 1132, 198), (76, 150, 400, 170)
        self.assertGreater(self.bright(demo, announcement), 50)
        self.assertEqual(self.bright(other, announcement), 0)
        self.assertGreater(self.bright(demo, tagline), 20)
        self.assertEqual(self.bright(other, tagline), 0)

    def test_long_title_stays_on_the_picture(self):
        image = self.background("long", "--title", "W" * 40)
        right = image.crop((1188, 0, 1200, 125))
        self.assertEqual(max(p[3] for p in right.getdata()), 0, "no letter runs off the right edge")
        self.assertGreater(self.bright(image, (60, 0, 1188, 150)), 500, "the title is there")

    def test_letters_the_face_lacks_come_from_another(self):
        snowmen = self.background("snow", "--title", "\u2603\u2603\u2603")
        boxes = self.background("boxes", "--title", "\U0010fffd\U0010fffd\U0010fffd")
        same = snowmen.crop((60, 20, 700, 150)).tobytes() == boxes.crop((60, 20, 700, 150)).tobytes()
        self.assertFalse(same, "the snowmen are drawn as the missing-letter boxes")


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
