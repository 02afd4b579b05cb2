#!/usr/bin/env python3
"""zarvotool digest/pack/unpack against other zlib and LZMA1 programs.
Usage: zarvotool_blocks_test.py TOOL [RUNNER...]  (RUNNER e.g. wine)."""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL = sys.argv[1]
RUNNER = sys.argv[2:]
sys.argv[1:] = []
SIG = bytes([0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2])
ZSIG = SIG + bytes([0xD4, 0xD4, 0xC2, 0xC3, 0xE1, 0xCE, 0xCB, 0xC2])


def tool(*args):
    return subprocess.run([*RUNNER, TOOL, *args], capture_output=True)


class Blocks(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zarvotool-")
        self.payload = (b"loader bytes " * 5000) + os.urandom(20000)
        self.src = self.path("payload.bin")
        self.write(self.src, self.payload)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_digest_prints_the_reversed_md5_then_the_name(self):
        empty = self.path("empty")
        self.write(empty, b"")
        r = tool("digest", self.src, empty)
        self.assertEqual(r.returncode, 0, r.stderr)
        want = [bytes.fromhex(hashlib.md5(d).hexdigest())[::-1].hex() + "  " + p
                for d, p in ((self.payload, self.src), (b"", empty))]
        self.assertEqual(r.stdout.decode().splitlines()[:2], want)
        self.assertEqual(want[1][:32], "7e42f8ec980980e904b2008fd98c1dd4")
        r = tool("digest", self.path("missing"))
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.decode().startswith("zarvotool: "))

    def test_pack_is_read_by_other_programs(self):
        out = self.path("z.block")
        r = tool("pack", "--zlib", self.src, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        block = self.read(out)
        self.assertEqual(block[:16], ZSIG)
        self.assertEqual(struct.unpack("<I", block[16:20])[0], len(self.payload))
        self.assertEqual(zlib.decompress(block[20:]), self.payload)
        flate = subprocess.run(["zlib-flate", "-uncompress"], input=block[20:], capture_output=True)
        self.assertEqual(flate.stdout, self.payload)

        out = self.path("l.block")
        r = tool("pack", "--lzma", self.src, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        block = self.read(out)
        self.assertEqual(block[:8], SIG)
        self.assertEqual(block[13:16], b"\0\0\0")
        # As a .lzma file: properties, the 64-bit size, the raw stream.
        alone = self.path("l.lzma")
        self.write(alone, block[8:13] + struct.pack("<Q", len(self.payload)) + block[20:])
        xz = subprocess.run(["xz", "--format=lzma", "-d", "-c", alone], capture_output=True)
        self.assertEqual(xz.returncode, 0, xz.stderr)
        self.assertEqual(xz.stdout, self.payload)

    def test_unpack_reads_blocks_other_programs_wrote(self):
        z = subprocess.run(["zlib-flate", "-compress"], input=self.payload, capture_output=True).stdout
        alone = subprocess.run(["xz", "--format=lzma", "-c"], input=self.payload, capture_output=True).stdout
        size = struct.pack("<I", len(self.payload))
        blocks = {
            "zlib": ZSIG + size + z,
            "lzma": SIG + alone[:5] + b"\0\0\0" + size + alone[13:],  # xz writes an end marker
        }
        for name, block in blocks.items():
            src, out = self.path(name + ".block"), self.path(name + ".out")
            self.write(src, block)
            r = tool("unpack", src, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(self.read(out), self.payload, name)

    def test_unpack_copies_plain_files_and_fails_cleanly(self):
        out = self.path("plain.out")
        self.assertEqual(tool("unpack", self.src, out).returncode, 0)
        self.assertEqual(self.read(out), self.payload)

        good = self.path("good.block")
        tool("pack", "--lzma", self.src, good)
        bad = self.path("bad.block")
        self.write(bad, self.read(good)[:-3000])
        out = self.path("bad.out")
        r = tool("unpack", bad, out)
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.decode().strip().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("[FG] Decompress(7z) Error Code", lines[0])
        self.assertFalse(os.path.exists(out))
        self.assertEqual(sorted(os.listdir(self.dir)), ["bad.block", "good.block", "payload.bin", "plain.out"])

        r = tool("pack", "--gzip", self.src, self.path("x"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("usage: zarvotool pack", r.stderr.decode())
        self.assertEqual(tool("pack", "--zlib", self.path("missing"), self.path("x")).returncode, 1)
        self.assertFalse(os.path.exists(self.path("x")))


if __name__ == "__main__":
    unittest.main(verbosity=1)
