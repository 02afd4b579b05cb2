#!/usr/bin/env python3
"""edition_rebuild: ./zarvo edition on a copy of tests/editions/sample with
one skin changed, after a full build of that edition, against a bare link of
the same objects with the same resources (the link command the Windows build
tree runs for the edition's target, run by itself). Alternately, the median
of ROUNDS of each. The time of each step of ./zarvo edition (set-up, checks,
build) goes to stderr.

    bench.py
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

ROUNDS = 5
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TREE = os.path.join(TOP, "build", "win32")


def run(command, **kw):
    start = time.perf_counter()
    r = subprocess.run(command, cwd=TOP, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed:\n{r.stdout[-1500:]}{r.stderr[-1500:]}")
    return time.perf_counter() - start


def change_skin(folder, n):
    """Rewrites the background with one pixel changed: a valid PNG with new bytes."""
    path = os.path.join(folder, "skins", "bg.png")
    image = Image.open(path).convert("RGBA")
    image.putpixel((n % image.width, 0), (n % 256, 7, 9, 255))
    image.save(path)


def main():
    work = tempfile.mkdtemp(prefix="edition-bench-")
    try:
        folder = os.path.join(work, "edition")
        out = os.path.join(work, "out")
        shutil.copytree(os.path.join(TOP, "tests", "editions", "sample"), folder)
        conf = os.path.join(folder, "edition.conf")
        with open(conf) as f:
            text = f.read().replace("appName = zarvosample", "appName = zarvobench")
        with open(conf, "w") as f:
            f.write(text)
        edition = [os.path.join(TOP, "zarvo"), "edition", folder, out]
        run(edition)  # the full build
        commands = subprocess.run(["ninja", "-C", TREE, "-t", "commands", "edition_zarvobench"], capture_output=True,
                                  text=True, check=True).stdout.splitlines()
        link = commands[-1]
        ours, peer, setup, check = [], [], [], []
        for n in range(ROUNDS):
            change_skin(folder, n + 1)
            ours.append(run(edition))
            peer.append(run(["sh", "-c", f"cd {TREE} && {link}"]))
            setup.append(run([os.path.join(TOP, "tools", "setup.sh")]))
            check.append(run([sys.executable, os.path.join(TOP, "tools", "edition.py"), "check", folder,
                              "--zarvotool", os.path.join(TOP, "build", "native", "bin", "zarvotool")]))
        o, p = statistics.median(ours), statistics.median(peer)
        print(f"BENCH edition_rebuild ours={o * 1000:.0f}ms peer={p * 1000:.0f}ms ratio={o / p:.2f} goal=<=1.5",
              flush=True)
        print(f"edition_rebuild in ms: ./zarvo edition {sorted(round(t * 1000) for t in ours)}; bare link "
              f"{sorted(round(t * 1000) for t in peer)}; of that the set-up alone "
              f"{round(statistics.median(setup) * 1000)}, the folder's checks {round(statistics.median(check) * 1000)}",
              file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(os.path.join(TREE, "editions", "zarvobench"), ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
