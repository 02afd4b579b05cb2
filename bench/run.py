#!/usr/bin/env python3
"""Runs every benchmark of the project and prints its BENCH lines:
bench/<subsystem>/bench.py scripts and build/bench/bin/bench_* programs.
The scripts run on the system interpreter (Debian's Python packages); one
that fails prints its error and the others still run."""
import glob
import os
import subprocess
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
bin_dir = os.environ.get("ZARVO_BENCH_BIN", os.path.join(top, "build", "bench", "bin"))
env = dict(os.environ, ZARVO_BENCH_BIN=os.path.abspath(bin_dir))
failed = 0
python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
jobs = [[python, s] for s in sorted(glob.glob(os.path.join(top, "bench", "*", "bench.py")))]
jobs += [[p] for p in sorted(glob.glob(os.path.join(bin_dir, "bench_*"))) if os.access(p, os.X_OK) and not p.endswith("_tool")]
for cmd in jobs:
    try:
        r = subprocess.run(cmd, cwd=top, env=env, capture_output=True, text=True)
    except OSError as e:
        failed += 1
        print(f"benchmark {' '.join(cmd)} did not start: {e}", file=sys.stderr)
        continue
    for line in r.stdout.splitlines():
        if line.startswith("BENCH "):
            print(line, flush=True)
    if r.returncode != 0:
        failed += 1
        print(f"benchmark {' '.join(cmd)} failed:\n{r.stderr[-2000:]}", file=sys.stderr)
sys.exit(1 if failed else 0)
