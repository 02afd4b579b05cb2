#!/usr/bin/env python3
"""Where a start-up's time goes: starts zarvomc.exe under Wine as bench.py
does (private Xvfb with a compositing manager, the benchmark's prefix) with
the client's step lines on (ZARVO_TRACE_STARTUP) and Wine's time-stamped
DLL loads (ZARVO_TIMELINE_WINEDEBUG overrides the WINEDEBUG used), and prints one timeline per start: milliseconds since Wine mapped
the executable, each DLL load, each trace line of the client (its step lines
carry their own time since RunClient began), and when the first window and
frame window 0 showed, counted from starting the process (Wine's own start
comes before the executable is mapped).

    timeline.py [BIN_DIR] [STARTS]     (default build/win32/bin, 3)
"""
import os
import re
import subprocess
import sys
import tempfile
import time

import bench

LINE = re.compile(r"^(\d+\.\d+):[0-9a-f]+:(?:trace:loaddll:build_module Loaded L\"(.*?)\"|"
                  r"warn:seh:OutputDebugStringA \"(.*)\"$)")


def timeline(trace_lines, exe_name):
    """(ms since the executable was mapped, what) for each DLL load and
    client trace line."""
    events, start = [], None
    for line in trace_lines:
        m = LINE.match(line)
        if not m:
            continue
        t = float(m.group(1))
        if m.group(2):
            name = m.group(2).replace("\\\\", "\\").rsplit("\\", 1)[-1]
            if start is None and name.lower() == exe_name.lower():
                start = t
                events = []  # the loads of Wine's own start before it
            what = "dll " + name
        else:
            text = m.group(3)
            # The time stamp and line end arrive as lines of their own.
            if text in ("\\r\\n", "") or re.match(r"^\d{4}/\d\d/\d\d-", text):
                continue
            what = text
        events.append((t, what))
    # Without DLL loads in the trace (another WINEDEBUG) the first line is
    # the start.
    if start is None and events:
        start = events[0][0]
    return [((t - start) * 1000.0, what) for t, what in events if t >= start]


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    bin_dir = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(top, "build", "win32", "bin")
    starts = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    exe = os.path.join(bin_dir, "zarvomc.exe")
    cache = os.environ.get("ZARVO_CACHE", os.path.join(os.path.expanduser("~"), ".cache", "zarvo"))
    os.environ["WINEPREFIX"] = os.environ.get("ZARVO_BENCH_WINEPREFIX", os.path.join(cache, "wineprefix-bench"))
    os.environ.update(WINEARCH="win32", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], **quiet)
    subprocess.run(["wineboot", "-i"], **quiet)
    run_dir = tempfile.mkdtemp(prefix="zarvo-timeline-")
    windows = {"first window": [(550, 275), (1200, 780)], "frame 0": [(1200, 780)]}
    with bench.PrivateDisplay():
        # ZARVO_TIMELINE_WINEDEBUG="+timestamp,warn+seh" leaves out the DLL
        # loads, which slow a start-up down when they are traced.
        env = dict(os.environ, ZARVO_TRACE_STARTUP="1",
                   WINEDEBUG=os.environ.get("ZARVO_TIMELINE_WINEDEBUG", "+timestamp,+loaddll,warn+seh"))
        for n in range(starts + 1):  # the first start warms the prefix up
            with tempfile.TemporaryFile("w+", errors="replace") as errors:
                begin = time.perf_counter()
                process = subprocess.Popen(["wine", exe, "/noshortcut"], cwd=run_dir, env=env,
                                           stdout=subprocess.DEVNULL, stderr=errors)
                seen = {}
                while len(seen) < len(windows) and time.perf_counter() - begin < bench.TIMEOUT:
                    shown = bench.sizes_shown("zarvomc.exe")
                    for name, sizes in windows.items():
                        if name not in seen and shown.intersection(sizes):
                            seen[name] = (time.perf_counter() - begin) * 1000.0
                    time.sleep(0.005)
                process.kill()
                process.wait()
                while bench.visible("zarvomc.exe"):
                    time.sleep(0.02)
                if n == 0:
                    continue
                errors.seek(0)
                print(f"start {n}: " + ", ".join(f"{k} shown {v:.0f} ms after the start" for k, v in seen.items()))
                for ms, what in timeline(errors.read().splitlines(), "zarvomc.exe"):
                    print(f"  {ms:7.1f}  {what}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
