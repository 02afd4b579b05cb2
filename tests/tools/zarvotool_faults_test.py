#!/usr/bin/env python3
"""zarvotool on hostile and careless input, as an operator meets it: what a
command prints, its exit code, and every file in its folder before and after.
Usage: zarvotool_faults_test.py TOOL [RUNNER...]  (RUNNER e.g. wine)."""
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib

TOOL = sys.argv[1]
RUNNER = sys.argv[2:]
sys.argv[1:] = []
WINE = bool(RUNNER)
SIG = bytes([0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2])
ZSIG = SIG + bytes([0xD4, 0xD4, 0xC2, 0xC3, 0xE1, 0xCE, 0xCB, 0xC2])
DATA = b"loader bytes\n" * 300


def tool(*args, cwd=None):
    r = subprocess.run([*RUNNER, TOOL, *args], capture_output=True, cwd=cwd)
    return r.returncode, r.stdout.decode().replace("\r\n", "\n"), r.stderr.decode().replace("\r\n", "\n")


# What a path holds, for the tables below.
class Link:
    def __init__(self, target):
        self.target = target

    def __eq__(self, other):
        return isinstance(other, Link) and other.target == self.target

    def __repr__(self):
        return f"Link({self.target!r})"


class Fifo:
    """A named pipe; after a command, what a reader got from it."""
    def __init__(self, got=None):
        self.got = got

    def __eq__(self, other):
        return isinstance(other, Fifo) and (self.got is None or other.got is None or self.got == other.got)

    def __repr__(self):
        return f"Fifo({self.got!r})"


class Dir:
    def __eq__(self, other):
        return isinstance(other, Dir)

    def __repr__(self):
        return "Dir()"


class Block:
    """A zlib block made by the tool, compared by what it holds."""
    def __init__(self, payload):
        self.payload = payload

    def __eq__(self, other):
        if isinstance(other, Block):
            return other.payload == self.payload
        return (isinstance(other, bytes) and other[:8] == SIG and other[15] != 0
                and struct.unpack("<I", other[16:20])[0] == len(self.payload)
                and zlib.decompress(other[20:]) == self.payload)

    def __repr__(self):
        return f"Block({len(self.payload)} bytes)"


GONE = "absent"


def snapshot(folder, got):
    """Everything in folder: name -> bytes, Link, Fifo or Dir."""
    found = {}
    for name in os.listdir(folder):
        p = os.path.join(folder, name)
        st = os.lstat(p)
        if stat.S_ISLNK(st.st_mode):
            found[name] = Link(os.readlink(p))
        elif stat.S_ISFIFO(st.st_mode):
            found[name] = Fifo(got.get(name))
        elif stat.S_ISDIR(st.st_mode):
            found[name] = Dir()
        else:
            with open(p, "rb") as f:
                found[name] = f.read()
    return found


class Faults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A five-item archive (3000 bytes each) made by the tool itself.
        d = tempfile.mkdtemp(prefix="zarvotool-fixture-")
        try:
            assert tool("archive", "create", "a.fod", "--max-items", "64", cwd=d)[0] == 0
            cls.items = {}
            for i in range(5):
                name, data = f"Items/Item{i}.bin", bytes([i + 65]) * 3000
                cls.items[name] = data
                with open(os.path.join(d, "src"), "wb") as f:
                    f.write(data)
                code, _, err = tool("archive", "add", "a.fod", name, "src", cwd=d)
                assert code == 0, err
            with open(os.path.join(d, "a.fod"), "rb") as f:
                cls.archive = f.read()
        finally:
            shutil.rmtree(d, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zarvotool-faults-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def make(self, files):
        readers = []
        got = {}
        for name, what in files.items():
            p = os.path.join(self.dir, name)
            if isinstance(what, Link):
                os.symlink(what.target, p)
            elif isinstance(what, Dir):
                os.mkdir(p)
            elif isinstance(what, Fifo):
                os.mkfifo(p)

                def read(path=p, key=name):
                    with open(path, "rb") as f:
                        got[key] = f.read()
                t = threading.Thread(target=read, daemon=True)
                t.start()
                readers.append((p, t))
            else:
                with open(p, "wb") as f:
                    f.write(what)
        return readers, got

    def finish(self, readers):
        for p, t in readers:
            # A reader still waiting gets its end of file from an empty writer.
            if t.is_alive():
                fd = os.open(p, os.O_WRONLY | os.O_NONBLOCK)
                os.close(fd)
            t.join(10)

    def test_fault_table(self):
        a = self.archive
        cut = a[:-1000]  # the last item's data now ends past the end of the file
        item0 = self.items["Items/Item0.bin"]
        # label, files before, command, exit code, message part (None: silent),
        # changed files after (GONE: absent), check of stdout; native-only last.
        cases = [
            ("pack refuses to replace a file", {"in": DATA, "out": b"keep"},
             ["pack", "--zlib", "in", "out"], 1, "out already exists; -f (--force) replaces it", {}),
            ("pack -f replaces a file", {"in": DATA, "out": b"keep"},
             ["pack", "--zlib", "-f", "in", "out"], 0, None, {"out": Block(DATA)}),
            ("pack writes a new file", {"in": DATA}, ["pack", "--zlib", "in", "out"], 0, None, {"out": Block(DATA)}),
            ("pack into a directory", {"in": DATA, "out": Dir()},
             ["pack", "--zlib", "-f", "in", "out"], 1, "cannot write out: it is a directory", {}),
            ("unpack refuses to replace a file", {"in": DATA, "out": b"keep"},
             ["unpack", "in", "out"], 1, "out already exists", {}),
            ("archive extract refuses to replace a file", {"a.fod": a, "out": b"keep"},
             ["archive", "extract", "a.fod", "items/item0.bin", "out"], 1, "out already exists", {}),
            ("archive extract -f replaces it", {"a.fod": a, "out": b"keep"},
             ["archive", "extract", "-f", "a.fod", "items/item0.bin", "out"], 0, None, {"out": item0}),
            # A truncated block header is an error; a short file without the mark is copied.
            ("unpack a block cut inside its header", {"t": SIG + bytes(11)},
             ["unpack", "t", "out"], 1,
             "cannot unpack t: it is cut short: it starts with the block mark but has only 19 of the 20 header bytes",
             {}),
            ("unpack copies a short plain file", {"t": SIG[:7] + b"plain"}, ["unpack", "t", "out"], 0, None,
             {"out": SIG[:7] + b"plain"}),
            ("unpack a block cut in its payload", {"t": ZSIG + struct.pack("<I", len(DATA)) + zlib.compress(DATA)[:30]},
             ["unpack", "t", "out"], 1, "cannot unpack t: the compressed data ends early: the file is cut short", {}),
            # Damaged archives show what is intact and fail.
            ("archive info on a cut archive", {"t.fod": cut}, ["archive", "info", "t.fod"], 1,
             "t.fod: 1 damaged record left out (1 outside the file); the rest is intact", {},
             lambda o: "items 4\n" in o),
            ("archive list on a cut archive", {"t.fod": cut}, ["archive", "list", "t.fod"], 1,
             "t.fod: 1 damaged record left out", {},
             lambda o: sorted(l.split(" ")[-1] for l in o.splitlines()) == [f"Items/Item{i}.bin" for i in range(4)]),
            ("archive extract from a cut archive", {"t.fod": cut},
             ["archive", "extract", "t.fod", "Items/Item0.bin", "out"], 1, "t.fod: 1 damaged record left out",
             {"out": item0}),
            ("archive extract of the damaged item", {"t.fod": cut},
             ["archive", "extract", "t.fod", "Items/Item4.bin", "out"], 1,
             "no item Items/Item4.bin in t.fod; it has 1 damaged record left out", {}),
            ("archive info on an intact archive", {"a.fod": a}, ["archive", "info", "a.fod"], 0, None, {},
             lambda o: "items 5\n" in o),
            # Merge names the archive that did not open, and why.
            ("merge into a missing archive", {"a.fod": a}, ["archive", "merge", "a.fod", "missing.fod"], 1,
             "cannot merge: cannot open archive missing.fod: ", {}),
            ("merge from a missing archive", {"a.fod": a}, ["archive", "merge", "missing.fod", "a.fod"], 1,
             "cannot merge: cannot open archive missing.fod: ", {}),
            ("merge from a file that is no archive", {"a.fod": a, "x": DATA}, ["archive", "merge", "x", "a.fod"], 1,
             "cannot merge: cannot open archive x: not a hash archive", {}),
            ("merge from a cut archive", {"a.fod": a, "t.fod": cut}, ["archive", "merge", "t.fod", "a.fod"], 1,
             "t.fod has 1 damaged record, left out", {"a.fod": lambda b: b != a},
             lambda o: o == "merged 4 items\n"),
            # Arguments: options before names, decimal numbers, --help, named mistakes.
            ("archive create --help", {}, ["archive", "create", "--help"], 0, None, {},
             lambda o: o.startswith("usage: zarvotool archive create ")),
            ("archive create with a leading-zero count", {}, ["archive", "create", "--max-items", "0100", "n.fod"],
             0, None, {"n.fod": lambda b: len(b) == 40 + 72 * 100 and b[36] == 100}),
            ("a name that starts with -", {}, ["archive", "create", "--max-items=64", "--", "-n.fod"], 0, None,
             {"-n.fod": lambda b: len(b) == 40 + 72 * 64}),
            ("a hex number", {}, ["archive", "create", "--version", "0x10", "n.fod"], 1,
             "--version takes a decimal number, not '0x10'", {}),
            ("an unknown option", {}, ["archive", "create", "--bogus", "n.fod"], 1,
             "archive create: unknown option '--bogus'", {}),
            ("an unknown archive command", {}, ["archive", "frobnicate"], 1,
             "unknown archive command 'frobnicate'", {}),
            ("an unknown command", {}, ["frobnicate"], 1, "unknown command 'frobnicate'", {}),
            ("a word too many", {"in": DATA}, ["unpack", "in", "out", "more"], 1,
             "unpack: unexpected argument 'more' (usage: zarvotool unpack [-f] IN OUT)", {}),
            ("a missing name", {"a.fod": a}, ["archive", "add", "a.fod", "n"], 1,
             "archive add: missing SRC (usage: zarvotool archive add [--wait SECONDS] FILE NAME SRC)", {}),
            ("pack without a method", {"in": DATA}, ["pack", "in", "out"], 1, "pack: give --zlib or --lzma", {}),
        ]
        cases += [
            # Symbolic links are followed; the link stays a link.
            ("pack onto a link refuses", {"in": DATA, "real": b"keep\n", "link": Link("real")},
             ["pack", "--zlib", "in", "link"], 1, "link already exists", {}),
            ("pack -f onto a link replaces its target", {"in": DATA, "real": b"keep\n", "link": Link("real")},
             ["pack", "--zlib", "-f", "in", "link"], 0, None, {"real": Block(DATA)}),
            ("archive extract -f onto a link", {"a.fod": a, "real": b"keep\n", "link": Link("real")},
             ["archive", "extract", "-f", "a.fod", "Items/Item0.bin", "link"], 0, None, {"real": item0}),
            ("unpack -f onto a link to a link", {"in": DATA, "real": b"keep\n", "l1": Link("real"), "l2": Link("l1")},
             ["unpack", "-f", "in", "l2"], 0, None, {"real": DATA}),
        ]
        if not WINE:
            cases += [
                # Windows sees no file behind a link to nothing: it is replaced there.
                ("pack onto a dangling link creates its target", {"in": DATA, "link": Link("new")},
                 ["pack", "--zlib", "in", "link"], 0, None, {"new": Block(DATA)}),
                # A pipe is written as it is, never renamed over.
                ("unpack into a pipe", {"in": DATA, "pipe": Fifo()}, ["unpack", "in", "pipe"], 0, None,
                 {"pipe": Fifo(DATA)}),
                ("pack into a pipe", {"in": DATA, "pipe": Fifo()}, ["pack", "--zlib", "in", "pipe"], 0, None,
                 {"pipe": Fifo(Block(DATA))}),
            ]
        else:
            cases += [
                ("pack into the NUL device", {"in": DATA}, ["pack", "--zlib", "-f", "in", "NUL"], 0, None, {}),
            ]
        for label, before, args, code, err, after, *out in cases:
            self.check_case(label, before, args, code, err, after, out[0] if out else None)

    def check_case(self, label, before, args, code, err, after, out):
        # Predicates in after are applied to the bytes found.
        preds = {k: v for k, v in after.items() if callable(v) and not isinstance(v, (Block, Link, Fifo, Dir))}
        plain = {k: v for k, v in after.items() if k not in preds}
        with self.subTest(label):
            readers, got = self.make(before)
            r_code, r_out, r_err = tool(*args, cwd=self.dir)
            self.finish(readers)
            found = snapshot(self.dir, got)
            self.assertEqual(r_code, code, r_err)
            lines = r_err.splitlines()
            if err is None:
                self.assertEqual(lines, [], r_err)
            else:
                self.assertEqual(len(lines), 1, r_err)
                self.assertTrue(lines[0].startswith("zarvotool: "), lines[0])
                self.assertIn(err, lines[0])
            if out is not None:
                self.assertTrue(out(r_out), r_out)
            want = dict(before)
            want.update(plain)
            for name, pred in preds.items():
                self.assertIn(name, found)
                self.assertTrue(pred(found[name]), name)
                want[name] = found[name]
            want = {k: v for k, v in want.items() if v is not GONE}
            self.assertEqual(found, want)
        for name in os.listdir(self.dir):
            p = os.path.join(self.dir, name)
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.remove(p)

    @unittest.skipIf(WINE, "devices of this system")
    def test_a_full_disk_is_named(self):
        # /dev/full is a device, written in place, where every write fails as on
        # a full disk. A pipe first shows that such a path is not renamed over
        # (which would take the device away from the whole machine).
        src = os.path.join(self.dir, "in")
        with open(src, "wb") as f:
            f.write(DATA)
        readers, _ = self.make({"pipe": Fifo()})
        code, _, err = tool("pack", "--zlib", "-f", "in", "pipe", cwd=self.dir)
        self.finish(readers)
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(self.dir, "pipe")).st_mode))
        code, _, err = tool("pack", "--zlib", "-f", src, "/dev/full")
        self.assertEqual((code, err), (1, "zarvotool: cannot write /dev/full: No space left on device\n"))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))

    def test_an_input_too_large_for_the_format(self):
        big = os.path.join(self.dir, "big")
        with open(big, "wb") as f:
            f.truncate(2 ** 31)  # sparse: no disk space used
        code, _, err = tool("pack", "--lzma", "big", "out", cwd=self.dir)
        self.assertEqual(code, 1)
        self.assertEqual(err, "zarvotool: cannot read big: it is 2 GiB or larger, too large for the format\n")
        self.assertEqual(tool("archive", "create", "a.fod", cwd=self.dir)[0], 0)
        code, _, err = tool("archive", "add", "a.fod", "big", "big", cwd=self.dir)
        self.assertEqual(code, 1)
        self.assertIn("too large for the format", err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.fod", "big"])

    def test_every_command_has_help(self):
        code, out, _ = tool("--help")
        self.assertEqual(code, 0)
        commands = [l.split()[1:3] for l in out.splitlines() if l.startswith("  zarvotool ")]
        self.assertGreater(len(commands), 8)
        for words in commands:
            args = words if words[0] == "archive" else words[:1]
            code, text, err = tool(*args, "--help", cwd=self.dir)
            self.assertEqual((code, err), (0, ""), args)
            self.assertTrue(text.startswith("usage: zarvotool " + " ".join(args)), text)
        self.assertEqual(os.listdir(self.dir), [])

    def test_concurrent_adds_keep_every_item(self):
        self.assertEqual(tool("archive", "create", "c.fod", cwd=self.dir)[0], 0)
        n = 20
        for i in range(n):
            with open(os.path.join(self.dir, f"src{i}"), "wb") as f:
                f.write(bytes([i]) * (1000 + i))
        # Twenty writers at once: each waits for the one before it.
        procs = [subprocess.Popen([*RUNNER, TOOL, "archive", "add", "--wait", "600", "c.fod", f"item{i}", f"src{i}"],
                                  cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE) for i in range(n)]
        results = [(p.wait(), p.stderr.read().decode()) for p in procs]
        for p in procs:
            p.stdout.close()
            p.stderr.close()
        self.assertEqual(results, [(0, "")] * n)
        code, out, err = tool("archive", "list", "c.fod", cwd=self.dir)
        self.assertEqual(code, 0, err)
        listed = sorted(l.split(" ")[-1] for l in out.splitlines())
        if listed != sorted(f"item{i}" for i in range(n)):
            # What the archive holds then, for the failure's line.
            info = tool("archive", "info", "c.fod", cwd=self.dir)
            size = os.path.getsize(os.path.join(self.dir, "c.fod"))
            self.fail(f"listed {listed} (list stdout {out!r}, stderr {err!r}); info {info!r}; {size} bytes")
        for i in range(n):
            code, _, err = tool("archive", "extract", "c.fod", f"item{i}", f"out{i}", cwd=self.dir)
            self.assertEqual(code, 0, err)
            with open(os.path.join(self.dir, f"out{i}"), "rb") as f:
                self.assertEqual(f.read(), bytes([i]) * (1000 + i))


if __name__ == "__main__":
    unittest.main(verbosity=1)
