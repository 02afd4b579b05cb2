#!/usr/bin/env python3
"""zarvotool run-script: a script run as the client runs it.
Usage: zarvotool_script_test.py TOOL [RUNNER...]  (RUNNER e.g. wine)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv[1]
RUNNER = sys.argv[2:]
sys.argv[1:] = []


def tool(*args):
    r = subprocess.run([*RUNNER, TOOL, *args], capture_output=True)
    return r.returncode, r.stdout.decode().replace("\r\n", "\n"), r.stderr.decode().replace("\r\n", "\n")


class RunScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zarvotool-script-")
        self.cwd = os.getcwd()
        os.chdir(self.dir)  # scripts are named as given, relative to here

    def tearDown(self):
        os.chdir(self.cwd)
        shutil.rmtree(self.dir, ignore_errors=True)

    def script(self, name, text):
        with open(name, "wb") as f:
            f.write(text.encode())
        return name

    def test_print_and_info_write_one_line_each(self):
        name = self.script("ok.lua", "print(nil, true, 1.5, 'x')\n_info('second')\nprint()\n")
        code, out, err = tool("run-script", name)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, "nil, true, 1.5, x\nsecond\n\n")
        self.assertEqual(err, "")

    def test_the_client_libraries_only(self):
        name = self.script("libs.lua", "print(type(io), type(os), type(require), type(string), type(bit), (jit.status()))")
        code, out, _ = tool("run-script", name)
        self.assertEqual((code, out), (0, "nil, nil, nil, table, table, false\n"))

    def test_a_run_error_is_reported_with_its_traceback(self):
        name = self.script("fail.lua", "print('before')\nlocal function f() error('broken') end\nf()\n")
        code, out, err = tool("run-script", name)
        self.assertEqual(code, 1)
        self.assertTrue(out.startswith("before\nfail.lua:2: broken\nstack traceback:\n"), out)
        self.assertTrue(err.startswith("fail.lua:2: broken\nstack traceback:\n"), err)

    def test_a_compile_error_names_the_file_and_line(self):
        name = self.script("bad.lua", "local a = 1\nx = = 2\n")
        code, out, err = tool("run-script", name)
        self.assertEqual(code, 1)
        self.assertTrue(err.startswith("bad.lua:2:"), err)
        self.assertEqual(out, err)

    def test_a_packed_script_runs_as_its_payload(self):
        name = self.script("plain.lua", "print('packed ok')")
        code, _, err = tool("pack", "--zlib", name, "packed.lua")
        self.assertEqual(code, 0, err)
        code, out, _ = tool("run-script", "packed.lua")
        self.assertEqual((code, out), (0, "packed ok\n"))

    def test_a_missing_file_or_argument(self):
        code, _, err = tool("run-script", "missing.lua")
        self.assertEqual(code, 1)
        self.assertEqual(err, "zarvotool: cannot read missing.lua\n")
        code, _, err = tool("run-script")
        self.assertEqual(code, 1)
        self.assertEqual(err, "zarvotool: usage: zarvotool run-script FILE\n")


if __name__ == "__main__":
    unittest.main()
