#!/usr/bin/env python3
"""Foundation benchmarks: file digest against md5sum, in-place decompression
against xz and zlib-flate, and the memory of in-place decompression."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import zblock  # noqa: E402

BIN = os.environ.get("ZARVO_BENCH_BIN", "build/bench/bin")
TOOL = os.path.join(BIN, "bench_core_tool")
MIB = 1 << 20


def run_tool(*args):
    out = subprocess.run([TOOL, *args], check=True, capture_output=True, text=True).stdout
    return dict(line.split(" ", 1) for line in out.strip().splitlines())


def wall(cmd, **kw):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, **kw)
    return time.perf_counter() - t


def best(n, fn):
    return min(fn() for _ in range(n))


def warm(path):
    with open(path, "rb") as f:
        while f.read(8 * MIB):
            pass


def line(name, ours, peer, unit, op, goal):
    ratio = ours / peer if peer else 0
    print(f"BENCH {name} ours={ours:.1f}{unit} peer={peer:.1f}{unit} ratio={ratio:.3f} goal={op}{goal}", flush=True)


def text_payload(path, size):
    # Hex text of random bytes: compresses about 2:1, like real data.
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 8 * MIB)
            f.write(os.urandom(n // 2).hex().encode()[:n])
            left -= n


def main():
    tmp = tempfile.mkdtemp(prefix="zarvo-bench-", dir=os.environ.get("ZARVO_BENCH_TMP"))
    try:
        # Digest of a 512 MiB file.
        big = os.path.join(tmp, "big.bin")
        text_payload(big, 512 * MIB)
        warm(big)
        ours = best(3, lambda: wall([TOOL, "md5", big], stdout=subprocess.DEVNULL))
        peer = best(3, lambda: wall(["md5sum", big], stdout=subprocess.DEVNULL))
        line("file_md5_512MiB", 512 / ours, 512 / peer, "MB/s", ">=", "1.0")
        os.remove(big)

        # In-place decompression of a 256 MiB payload, against the codecs' tools.
        payload = os.path.join(tmp, "payload.bin")
        text_payload(payload, 256 * MIB)
        raw = os.path.join(tmp, "payload.lzma1")
        lzma1 = "preset=1,lc=3,lp=0,pb=2,dict=16MiB"
        subprocess.run(["xz", "--format=raw", f"--lzma1={lzma1}", "-T1", "-c", payload],
                       check=True, stdout=open(raw, "wb"))
        with open(payload, "rb") as f:
            zstream = zlib.compress(f.read(), 6)
        zpath = os.path.join(tmp, "payload.zlib")
        with open(zpath, "wb") as f:
            f.write(zstream)
        size = os.path.getsize(payload)
        lzma_head = zblock.SIGNATURE + bytes([93]) + (16 * MIB).to_bytes(4, "little") + b"\0\0\0" + size.to_bytes(4, "little")
        zlib_head = zblock.ZLIB_SIGNATURE + size.to_bytes(4, "little")
        for codec, head, stream, peer_cmd in (
            ("lzma", lzma_head, raw, ["xz", "-d", "--format=raw", f"--lzma1={lzma1}", "-c", raw]),
            ("zlib", zlib_head, zpath, ["zlib-flate", "-uncompress"]),
        ):
            block = os.path.join(tmp, f"block.{codec}")

            def make():
                with open(block, "wb") as out, open(stream, "rb") as src:
                    out.write(head)
                    shutil.copyfileobj(src, out, 8 * MIB)
                warm(block)

            def ours_once():
                make()
                return wall([TOOL, "inplace", block], stdout=subprocess.DEVNULL)

            def peer_once():
                warm(stream)
                out = os.path.join(tmp, "peer.out")
                stdin = open(stream, "rb") if codec == "zlib" else None
                t = wall(peer_cmd, stdin=stdin, stdout=open(out, "wb"))
                os.remove(out)
                return t

            o = best(3, ours_once)
            p = best(3, peer_once)
            line(f"inplace_{codec}_256MiB", 256 / o, 256 / p, "MB/s", ">=", "0.95")
        for p in (payload, raw, zpath):
            os.remove(p)

        # Peak memory must not grow with the size of the file.
        peaks = {}
        for mib in (64, 512):
            block = os.path.join(tmp, "mem.block")
            with open(block, "wb") as f:
                f.write(zblock.ZLIB_SIGNATURE + (mib * MIB).to_bytes(4, "little"))
                c = zlib.compressobj(6)
                chunk = os.urandom(MIB // 2).hex().encode()
                for _ in range(mib):
                    f.write(c.compress(chunk))
                f.write(c.flush())
            peaks[mib] = int(run_tool("inplace", block)["peak_kib"]) / 1024
            os.remove(block)
        line("inplace_peak_memory_512MiB_vs_64MiB", peaks[512], peaks[64], "MiB", "<=", "1.05")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
