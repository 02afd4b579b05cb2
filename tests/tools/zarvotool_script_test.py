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
        self.assertTrue(err.startswith("zarvotool: cannot read missing.lua: "), err)
        self.assertEqual(len(err.splitlines()), 1, err)
        code, _, err = tool("run-script")
        self.assertEqual(code, 1)
        self.assertEqual(err, "zarvotool: run-script: missing FILE "
                              "(usage: zarvotool run-script [--launcher [--edition FILE]] [--timeout SECONDS] [--memory MIB] "
                              "FILE...)\n")

    def test_limits_stop_a_runaway_script(self):
        # Each stops with one line and exit 1, also when the script catches errors.
        cases = [
            ("endless loop", "print('started')\nwhile true do end\n", ["--timeout", "1"],
             "loop.lua stopped: it ran longer than 1 s (--timeout SECONDS allows longer)"),
            ("loop that catches errors", "print('started')\nwhile true do pcall(function() while true do end end) end\n",
             ["--timeout=1"], "loop.lua stopped: it ran longer than 1 s (--timeout SECONDS allows longer)"),
            ("growing table", "print('started')\nlocal t = {}\n"
             "while true do pcall(function() t[#t + 1] = string.rep('x', 65536) .. #t end) end\n",
             ["--memory", "32", "--timeout", "0"], "loop.lua stopped: it used more than 32 MiB (--memory MIB allows more)"),
        ]
        for label, text, options, line in cases:
            with self.subTest(label):
                name = self.script("loop.lua", text)
                code, out, err = tool("run-script", *options, name)
                self.assertEqual((code, out, err), (1, "started\n", "zarvotool: " + line + "\n"))
        # Within the limits a script runs to its end.
        name = self.script("fine.lua", "local t = {} for i = 1, 1000 do t[i] = string.rep('y', 1000) end print(#t)\n")
        self.assertEqual(tool("run-script", "--memory", "32", "--timeout", "60", name), (0, "1000\n", ""))
        code, _, err = tool("run-script", "--timeout", "ten", name)
        self.assertEqual((code, err), (1, "zarvotool: --timeout takes a decimal number, not 'ten'\n"))


if __name__ == "__main__":
    unittest.main()
