#!/usr/bin/env python3
"""tools/soak_report.py on sample files: the figures it prints, the verdict
and its exit code for flat runs, leaks fast and slow, a figure that falls
back, a game that stopped rendering, and files it cannot use.
Usage: soak_report_test.py SOURCE_DIR"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1]
sys.argv[1:] = []
REPORT = os.path.join(SOURCE, "tools", "soak_report.py")
MIB = 1 << 20
HEADER = "seconds,private_bytes,handles,gdi_objects,user_objects,renders\n"


def series(n, private=lambda i: 50 * MIB, handles=lambda i: 200, gdi=lambda i: 90, user=lambda i: 12,
           renders=lambda i: 1):
    return [(10 * i, private(i), handles(i), gdi(i), user(i), renders(i)) for i in range(n)]


def noisy(i):
    return 50 * MIB + random.Random(i).randrange(-MIB, MIB)


class SoakReport(unittest.TestCase):
    def run_report(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
            f.write(text)
        try:
            r = subprocess.run([sys.executable, REPORT, f.name], capture_output=True, text=True)
        finally:
            os.unlink(f.name)
        return r.returncode, r.stdout.splitlines()

    def run_samples(self, rows):
        return self.run_report(HEADER + "".join(",".join(str(v) for v in row) + "\n" for row in rows))

    def test_verdicts(self):
        # (case, rows, exit code, the figure line's end or another line expected)
        cases = [
            ("all flat", series(181), 0, [("private memory", "flat"), ("handles", "flat")]),
            ("memory noise of 1 MiB", series(181, private=noisy), 0, [("private memory", "flat")]),
            ("a handle leaked every minute", series(181, handles=lambda i: 200 + i // 6), 1,
             [("handles", "GROWS: the last quarter's mean is 22.6 above the first's (allowed 4.1)")]),
            ("1 KiB a second", series(181, private=lambda i: 50 * MIB + 10240 * i), 1,
             [("private memory", "GROWS: it rises at every quarter, by 1.3 MiB in all")]),
            ("a GDI object every 700 s", series(181, gdi=lambda i: 90 + i // 70), 1,
             [("GDI objects", "GROWS: it rises at every quarter, by 1.9 in all")]),
            ("objects of a frame caught halfway, a little more often later",
             series(181, gdi=lambda i: 81 if i in (40, 80, 81, 130, 131, 132, 170, 171, 172, 173) else 77), 0,
             [("GDI objects", "flat")]),
            ("a USER object more for good after a minute", series(181, user=lambda i: 12 + (i >= 6)), 0,
             [("USER objects", "flat")]),
            ("memory that falls back", series(181, private=lambda i: 50 * MIB + (20 * MIB if 60 < i < 120 else 0)),
             0, [("private memory", "flat")]),
            ("a fast leak of memory", series(19, private=lambda i: 50 * MIB + i * MIB), 1,
             [("private memory", "GROWS: the last quarter's mean is 14.5 MiB above the first's (allowed 2.6 MiB)")]),
            ("the game stopped", series(181, renders=lambda i: int(i < 100)), 1,
             [("the game's picture", "did not change at 81 samples (first at 1000 s)")]),
        ]
        for name, rows, code, expected in cases:
            with self.subTest(name):
                got, lines = self.run_samples(rows)
                self.assertEqual(got, code, lines)
                self.assertEqual(lines[0], f"[soak] {len(rows)} samples over {rows[-1][0]} s")
                self.assertEqual(lines[-1], "[soak] verdict: " + ("flat" if code == 0 else "not flat"))
                for start, end in expected:
                    line = next((l for l in lines if l.startswith("[soak] " + start)), None)
                    self.assertIsNotNone(line, (start, lines))
                    self.assertTrue(line.endswith(end), (line, end))

    def test_first_last_max(self):
        rows = series(8, private=lambda i: [40, 41, 60, 41, 40, 41, 40, 42][i] * MIB,
                      handles=lambda i: [200, 201, 250, 199, 200, 200, 201, 203][i])
        code, lines = self.run_samples(rows)
        self.assertEqual(code, 0, lines)
        self.assertIn("[soak] private memory  first   40.0 MiB  last   42.0 MiB  max   60.0 MiB  flat", lines)
        self.assertIn("[soak] handles         first        200  last        203  max        250  flat", lines)
        self.assertIn("[soak] the game rendered at every sample", lines)

    def test_unusable_files(self):
        cases = [
            ("three samples", HEADER + "0,1,2,3,4,1\n10,1,2,3,4,1\n20,1,2,3,4,1\n",
             "3 samples, at least 4 needed"),
            ("a word for a number", HEADER + "0,1,2,3,4,1\n10,1,x,3,4,1\n", ":3: not a sample row"),
            ("a column missing", "seconds,private_bytes\n0,1\n", ":2: not a sample row"),
        ]
        for name, text, wanted in cases:
            with self.subTest(name):
                code, lines = self.run_report(text)
                self.assertEqual(code, 2)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(wanted, lines[0])
        r = subprocess.run([sys.executable, REPORT, "/nonexistent/samples.csv"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "[soak] /nonexistent/samples.csv: No such file or directory\n")


if __name__ == "__main__":
    unittest.main(verbosity=1)
