#!/usr/bin/env python3
"""tools/winenv.sh, the Wine and display set-up of the Windows tests, the demo
and the soak: runs started at the same moment get displays of their own, and
each checkout has a Wine prefix of its own unless ZARVO_WINEPREFIX names one.
Usage: winenv_test.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1]
sys.argv[1:] = []
WINENV = os.path.join(SOURCE, "tools", "winenv.sh")


def bash(script, *args, env=None):
    return subprocess.run(["bash", "-c", script, "-", *args], capture_output=True, text=True, env=env)


class Displays(unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdpyinfo"), "needs Xvfb and xdpyinfo")
    def test_runs_at_the_same_moment_get_displays_of_their_own(self):
        # Each takes a display, says which, and keeps it until told to go.
        script = ('. "$1"; winenv_display || exit 1; echo "$DISPLAY"; read -r _; '
                  'kill "$ZARVO_XVFB_PID"; wait "$ZARVO_XVFB_PID" 2>/dev/null; exit 0')
        runs = [subprocess.Popen(["bash", "-c", script, "-", WINENV], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True) for _ in range(4)]
        try:
            displays = [r.stdout.readline().strip() for r in runs]
            self.assertEqual(len(set(displays)), 4, displays)
            for d in displays:
                self.assertRegex(d, r"^:\d+$")
                self.assertGreaterEqual(int(d[1:]), 91)
                answer = subprocess.run(["xdpyinfo", "-display", d], capture_output=True)
                self.assertEqual(answer.returncode, 0, f"{d} answers")
        finally:
            for r in runs:
                r.stdin.write("\n")
                r.stdin.close()
                r.wait(timeout=30)


class Prefixes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="winenv-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def checkout(self, name):
        os.makedirs(os.path.join(self.dir, name, "tools"))
        shutil.copy(WINENV, os.path.join(self.dir, name, "tools"))
        return os.path.join(self.dir, name, "tools", "winenv.sh")

    def test_each_checkout_has_a_prefix_of_its_own(self):
        env = dict(os.environ, ZARVO_CACHE=os.path.join(self.dir, "cache"))
        prefixes = []
        for name in ("one", "two", "two words"):
            r = bash('. "$1"; cd /; winenv_default_prefix', self.checkout(name), env=env)
            self.assertEqual(r.returncode, 0, r.stderr)
            prefixes.append(r.stdout.strip())
        self.assertEqual(len(set(prefixes)), 3, prefixes)
        for p, name in zip(prefixes, ("one", "two", "two_words")):
            self.assertTrue(p.startswith(os.path.join(self.dir, "cache", f"wineprefix-{name}-")), p)
            self.assertNotIn(" ", p)


if __name__ == "__main__":
    unittest.main(verbosity=2)
