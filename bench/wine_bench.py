"""Runs one benchmark program of the Windows build under Wine on a private
Xvfb and passes its BENCH lines on; the program times itself against its
bare peer in the same process (alternating rounds)."""
import os
import subprocess
import sys
import tempfile
import time


def run(program):
    """program: the file name in BIN_DIR (argv[1], default build/win32/bin)."""
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "win32", "bin")
    exe = os.path.join(bin_dir, program)
    if not os.path.exists(exe):
        print(f"no Windows build with {program}", file=sys.stderr)
        sys.exit(1)
    for n in range(191, 240):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            break
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
            time.sleep(0.05)
        cache = os.environ.get("ZARVO_CACHE", os.path.join(os.path.expanduser("~"), ".cache", "zarvo"))
        prefix = os.environ.get("ZARVO_WINEPREFIX", os.path.join(cache, "wineprefix"))
        env = dict(os.environ, DISPLAY=f":{n}", WINEDEBUG="-all", WINEPREFIX=prefix)
        with tempfile.TemporaryDirectory() as work:
            windows_work = "Z:" + work.replace("/", "\\")
            windows_bin = "Z:" + os.path.abspath(bin_dir).replace("/", "\\")
            r = subprocess.run(["wine", exe, windows_bin, windows_work], env=env, capture_output=True, text=True,
                               timeout=600)
        sys.stdout.write(r.stdout)
        if r.returncode != 0:
            sys.stderr.write(r.stderr[-2000:])
            sys.exit(1)
    finally:
        xvfb.kill()
