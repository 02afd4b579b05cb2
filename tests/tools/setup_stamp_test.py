#!/usr/bin/env python3
"""tools/setup.sh a second time on an unchanged machine: it answers from its
stamp ("unchanged") without asking dpkg and apt again, and checks again once
one of the stamp's inputs (here the library cache) changed. Runs on a copy
of the set-up cache, so the shared one is not touched.
Usage: setup_stamp_test.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1]
sys.argv[1:] = []
CACHE = os.environ.get("ZARVO_CACHE", os.path.join(os.path.expanduser("~"), ".cache", "zarvo"))


class SetupStamp(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(os.path.join(CACHE, "win32", "lib")):
            self.skipTest(f"no set-up cache in {CACHE}")
        self.cache = tempfile.mkdtemp(prefix="zarvo-setup-stamp-")
        for kind in ("win32", "native"):  # the Windows and the native builds of the libraries
            if os.path.isdir(os.path.join(CACHE, kind)):
                shutil.copytree(os.path.join(CACHE, kind), os.path.join(self.cache, kind), symlinks=True)

    def tearDown(self):
        shutil.rmtree(self.cache, ignore_errors=True)

    def setup(self):
        r = subprocess.run([os.path.join(SOURCE, "tools", "setup.sh")], capture_output=True, text=True,
                           env=dict(os.environ, ZARVO_CACHE=self.cache))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotIn("building", r.stdout)
        return r.stdout.strip().splitlines()[-1]

    def test_unchanged_machine_answers_from_the_stamp(self):
        ready = f"[setup] ready (cache {self.cache})"
        self.assertEqual(self.setup(), ready)
        self.assertEqual(self.setup(), f"[setup] ready (cache {self.cache}, unchanged)")
        # A library changed in the cache: checked again, then stamped anew.
        with open(os.path.join(self.cache, "win32", "lib", "libextra.a"), "wb") as f:
            f.write(b"!<arch>\n")
        self.assertEqual(self.setup(), ready)
        self.assertEqual(self.setup(), f"[setup] ready (cache {self.cache}, unchanged)")


if __name__ == "__main__":
    unittest.main()
