#!/usr/bin/env python3
"""./zarvo, tools/demo.sh and tools/soak.sh on mistaken command lines: each
word they do not know is named, with exit code 2, before anything is set up,
built or logged. Each runs from a copy in a scratch folder, so nothing of the
checkout changes.
Usage: zarvo_commands_test.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1]
sys.argv[1:] = []


class Commands(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zarvo-commands-")
        shutil.copy(os.path.join(SOURCE, "zarvo"), self.dir)
        os.makedirs(os.path.join(self.dir, "tools"))
        for name in ("demo.sh", "demo_flow.sh", "soak.sh"):
            shutil.copy(os.path.join(SOURCE, "tools", name), os.path.join(self.dir, "tools"))
        # A set-up that would leave a mark if it ran.
        with open(os.path.join(self.dir, "tools", "setup.sh"), "w") as f:
            f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/../setup-ran\"\n")
        os.chmod(os.path.join(self.dir, "tools", "setup.sh"), 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_zarvo(self, *args, env=None):
        r = subprocess.run([os.path.join(self.dir, "zarvo"), *args], capture_output=True, env=env)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def test_help_and_mistakes(self):
        code, out, err = self.run_zarvo("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("usage: ./zarvo COMMAND\n"), out)
        for word in ("test", "demo [--keep]", "soak [MINUTES]", "bench", "build [native|win32|fuzz|bench]"):
            self.assertIn("\n  " + word, out)
        cases = [
            (["build", "bogus"], "zarvo: unknown build kind 'bogus' (native, win32, fuzz or bench)"),
            (["build", "native", "extra"], "zarvo: build takes one kind, not also 'extra'"),
            (["frobnicate"], "zarvo: unknown command 'frobnicate'"),
            (["test", "now"], "zarvo: test takes no argument 'now'"),
            (["bench", "-x"], "zarvo: bench takes no argument '-x'"),
            (["demo", "--kep"], "zarvo: unknown demo option '--kep'"),
            (["soak", "0"], "zarvo: soak takes a whole number of minutes, at least 1, not '0'"),
            (["soak", "half"], "zarvo: soak takes a whole number of minutes, at least 1, not 'half'"),
            (["soak", "3", "4"], "zarvo: soak takes MINUTES, not also '4'"),
        ]
        for args, line in cases:
            with self.subTest(args):
                code, out, err = self.run_zarvo(*args)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertEqual(err.splitlines()[0], line)
                self.assertIn("usage: ./zarvo COMMAND", err)
        code, out, err = self.run_zarvo()
        self.assertEqual((code, out), (2, ""))
        self.assertTrue(err.startswith("usage: ./zarvo COMMAND\n"), err)
        # Nothing was set up, built or logged.
        self.assertEqual(sorted(os.listdir(self.dir)), ["tools", "zarvo"])

    def test_demo_keep_needs_a_display(self):
        for path in ("build/win32/bin/zarvomc.exe", "build/win32/edition/edition.env", "build/demo/launcher.png"):
            os.makedirs(os.path.dirname(os.path.join(self.dir, path)), exist_ok=True)
            with open(os.path.join(self.dir, path), "w") as f:
                f.write("x")
        os.chmod(os.path.join(self.dir, "build/win32/bin/zarvomc.exe"), 0o755)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        demo = os.path.join(self.dir, "tools", "demo.sh")
        r = subprocess.run([demo, "--keep"], capture_output=True, env=env)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode(),
                         "[demo] --keep needs your display, and there is none (DISPLAY is unset or cannot be opened)\n")
        r = subprocess.run([demo, "--bogus"], capture_output=True, env=env)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout.decode(), "[demo] unknown option '--bogus' (the one option is --keep)\n")
        # The last screenshot is still there.
        self.assertTrue(os.path.exists(os.path.join(self.dir, "build/demo/launcher.png")))

    def test_soak_refuses_before_it_starts(self):
        soak = os.path.join(self.dir, "tools", "soak.sh")
        usage = "[soak] usage: tools/soak.sh [MINUTES] (a whole number of minutes, at least 1)\n"
        for args, code, out in [(["0"], 2, usage), (["x"], 2, usage), (["2", "3"], 2, usage),
                                ([], 1, "[soak] no Windows build: run ./zarvo soak\n")]:
            with self.subTest(args):
                r = subprocess.run([soak, *args], capture_output=True)
                self.assertEqual((r.returncode, r.stdout.decode()), (code, out))
        # No display, prefix, site or output folder was made.
        self.assertFalse(os.path.exists(os.path.join(self.dir, "build")))


if __name__ == "__main__":
    unittest.main(verbosity=1)
