#!/usr/bin/env python3
"""Start-up time and size of zarvomc.exe, from the Windows build.

startup_to_first_window: from starting the process to its first window
showing on the X display (the 550 x 275 progress window of the demo edition;
frame window 0 for an edition without one), against a bare Win32 program
that shows one window (bare_window.exe, as big as the screen); goal at most
1.2 times the bare program.
startup_to_frame0: from starting the process to frame window 0 (the 1200 x
780 launcher) showing, against the same bare program; goal at most 1.5 times
the bare program plus the 50 ms the full progress bar stays up before the
launcher by the start-up order (the goal is printed as "1.5x+50ms").
Both come from the same starts of the client, timed under Wine in the same
run as the bare program on a private Xvfb with a compositing manager, in a
prefix of the benchmark's own with Wine's window-manager handshake off. All
are timed the same way (the same poll for a visible window of the program
with the expected size) and alternately, the order swapped every round; the
median of ROUNDS starts of each.
exe_size: the executable without its skin images (the skin's resource bytes
taken off), against the 2.0 MB goal.
idle_cpu_frame_stage, idle_cpu_main_window: CPU time the processes this
benchmark started (by process id) use over IDLE_SECONDS: the client sitting
in the frame stage (the launcher in the foreground), and with the main
window shown (a game page address on the command line) and the bare program
in the foreground, as a share of one core, against the bare program sitting
idle over the same time.
Each figure is measured on its own: one that fails prints why on stderr and
the others still print.

    bench.py [BIN_DIR]     (default build/win32/bin)

ZARVO_BENCH_WINEPREFIX names another prefix (engineers sharing a machine).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 15
IDLE_SECONDS = 20
TIMEOUT = 60
SCREEN = (1280, 1024)


def visible(classname, size=None):
    """Whether a window of the program is visible (with that size, if given):
    one xdotool run, whatever the number of windows."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", classname, "getwindowgeometry", "%@"],
                         capture_output=True, text=True).stdout
    if size is None:
        return "Geometry:" in out
    return f"Geometry: {size[0]}x{size[1]}" in out


def sizes_shown(classname):
    """The sizes of the program's visible windows: one xdotool run."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", classname, "getwindowgeometry", "%@"],
                         capture_output=True, text=True).stdout
    return {tuple(int(v) for v in line.split()[1].split("x")) for line in out.splitlines() if "Geometry:" in line}


def time_to_window(command, cwd, classname, size):
    return times_to_windows(command, cwd, classname, [size])[0]


def times_to_windows(command, cwd, classname, sizes):
    """Milliseconds from the start until a window of each size (a list of
    alternatives each) was first seen, one start."""
    errors = tempfile.TemporaryFile()
    wanted = [s if isinstance(s, list) else [s] for s in sizes]
    seen = [None] * len(wanted)
    start = time.perf_counter()
    process = subprocess.Popen(["wine", *command], cwd=cwd, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        while time.perf_counter() - start < TIMEOUT:
            shown = sizes_shown(classname)
            now = (time.perf_counter() - start) * 1000.0
            for i, alternatives in enumerate(wanted):
                if seen[i] is None and shown.intersection(alternatives):
                    seen[i] = now
            if None not in seen:
                return seen
            if process.poll() is not None:
                break
            time.sleep(0.005)
        errors.seek(0)
        raise RuntimeError(f"{command[0]} showed no window: {errors.read()[-500:].decode(errors='replace')}")
    finally:
        errors.close()
        process.kill()
        process.wait()
        # Let the window go before the next start.
        while visible(classname):
            time.sleep(0.02)


class PrivateDisplay:
    def __enter__(self):
        for n in range(141, 190):
            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
                break
        self.xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
            time.sleep(0.05)
        os.environ["DISPLAY"] = f":{n}"
        self.compositor = subprocess.Popen(["xcompmgr", "-d", f":{n}"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for p in (self.compositor, self.xvfb):
            p.kill()
            p.wait()


def processes_of(process):
    """The Linux processes of a Windows program this benchmark started: the
    process it started (Wine runs the program in it) and any it started in
    turn, by process id. A client someone else runs on the machine, even one
    of the same name, is not ours to measure."""
    parents = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
    found = [process.pid] if process.pid in parents else []
    for pid in found:
        found.extend(child for child, parent in parents.items() if parent == pid and child not in found)
    return found


def cpu_seconds(pid):
    """utime + stime of the process, None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_and_wait(command, cwd, classname, check):
    process = subprocess.Popen(["wine", *command], cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.perf_counter()
    while time.perf_counter() - start < TIMEOUT:
        if check():
            return process
        time.sleep(0.05)
    process.kill()
    raise RuntimeError(f"{command[0]} showed no window")


def stop(process, classname):
    process.kill()
    process.wait()
    while visible(classname):
        time.sleep(0.02)


def idle_shares(processes):
    """Percent of one core the started programs use over IDLE_SECONDS (the
    processes alive all that time)."""
    time.sleep(2)  # the first paints settle
    groups = [processes_of(p) for p in processes]
    if not all(groups):
        raise RuntimeError(f"no process for {[p.args for p in processes]}: {groups}")
    before = [{p: cpu_seconds(p) for p in g} for g in groups]
    t0 = time.perf_counter()
    time.sleep(IDLE_SECONDS)
    elapsed = time.perf_counter() - t0
    shares = []
    for start in before:
        used = 0.0
        for pid, b in start.items():
            a = cpu_seconds(pid)
            if a is not None and b is not None:
                used += a - b
        shares.append(used / elapsed * 100.0)
    return shares


def wide_window(classname, width):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", classname, "getwindowgeometry", "%@"],
                         capture_output=True, text=True).stdout
    return any(int(line.split()[1].split("x")[0]) >= width for line in out.splitlines() if "Geometry:" in line)


def idle_cpu_frame_stage(exe, bare, run_dir):
    ours = start_and_wait([exe, "/noshortcut"], run_dir, "zarvomc.exe", lambda: visible("zarvomc.exe", (1200, 780)))
    try:
        (frame,) = idle_shares([ours])
    finally:
        stop(ours, "zarvomc.exe")
    peer = start_and_wait([bare], run_dir, "bare_window.exe", lambda: visible("bare_window.exe", SCREEN))
    try:
        (bare_idle,) = idle_shares([peer])
    finally:
        stop(peer, "bare_window.exe")
    print(f"BENCH idle_cpu_frame_stage ours={frame:.2f}% peer={bare_idle:.2f}% ratio={frame:.2f} goal=<=0.5",
          flush=True)


def idle_cpu_main_window(exe, bare, run_dir):
    # The main window of the web stage, with the bare program in front of it.
    ours = start_and_wait([exe, "http://127.0.0.1:9/play/bench /noshortcut"], run_dir, "zarvomc.exe",
                          lambda: wide_window("zarvomc.exe", 900))
    try:
        peer = start_and_wait([bare, "/front"], run_dir, "bare_window.exe",
                              lambda: visible("bare_window.exe", SCREEN))
        try:
            main, bare_idle = idle_shares([ours, peer])
        finally:
            stop(peer, "bare_window.exe")
    finally:
        stop(ours, "zarvomc.exe")
    print(f"BENCH idle_cpu_main_window ours={main:.2f}% peer={bare_idle:.2f}% ratio={main:.2f} goal=<=0.5",
          flush=True)


def skin_bytes(list_file):
    total = 0
    base = os.path.dirname(list_file)
    with open(list_file, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) >= 2 and words[0] != "101":
                total += os.path.getsize(os.path.join(base, words[1]))
    return total


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    bin_dir = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(top, "build", "win32", "bin")
    exe, bare = os.path.join(bin_dir, "zarvomc.exe"), os.path.join(bin_dir, "bare_window.exe")
    skins = os.path.join(os.path.dirname(bin_dir), "skins", "skins.list")
    if not (os.path.exists(exe) and os.path.exists(bare)):
        print(f"no Windows build in {bin_dir}: run ./zarvo build win32 first", file=sys.stderr)
        return 0
    cache = os.environ.get("ZARVO_CACHE", os.path.join(os.path.expanduser("~"), ".cache", "zarvo"))
    # A prefix of its own where Wine does not wait for a window manager to
    # confirm every hidden or destroyed window (about 2 s each on a bare
    # Xvfb, which neither Windows nor a desktop with a window manager has).
    os.environ["WINEPREFIX"] = os.environ.get("ZARVO_BENCH_WINEPREFIX", os.path.join(cache, "wineprefix-bench"))
    os.environ.update(WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failed = 0

    # The size needs no Wine: it is printed whatever happens to the timings.
    size = os.path.getsize(exe)
    without = size - (skin_bytes(skins) if os.path.exists(skins) else 0)
    limit = 2048
    print(f"BENCH exe_size ours={without / 1024:.0f}KB peer={limit}KB ratio={without / 1024 / limit:.2f} goal=<=1.0",
          flush=True)
    print(f"zarvomc.exe is {size / 1024:.0f}KB with its skin", file=sys.stderr)

    if not os.path.exists(os.path.join(os.environ["WINEPREFIX"], "system.reg")):
        # A new prefix is set up partly in the background: nothing is timed
        # in it before all of that has ended.
        subprocess.run(["wineboot", "-i"], **quiet)
        subprocess.run(["wineserver", "-w"], **quiet)
    subprocess.run(["wineserver", "-p"], **quiet)
    subprocess.run(["wineboot", "-i"], **quiet)
    subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t", "REG_SZ",
                    "/d", "N", "/f"], **quiet)

    run_dir = tempfile.mkdtemp(prefix="zarvo-bench-")
    first, frame0, peer = [], [], []
    launcher, progress = (1200, 780), (550, 275)
    try:
        with PrivateDisplay():
            start_bare = lambda: peer.append(time_to_window([bare], run_dir, "bare_window.exe", SCREEN))

            def start_ours():
                # The first window is the progress window, or the launcher
                # when there is none.
                a, b = times_to_windows([exe, "/noshortcut"], run_dir, "zarvomc.exe", [[progress, launcher], launcher])
                first.append(a)
                frame0.append(b)

            # Each figure on its own: one that fails says why, and the
            # others are still measured.
            try:
                # One start of each first: the prefix and the file cache warm up.
                start_bare()
                start_ours()
                for times in (first, frame0, peer):
                    times.clear()
                for n in range(ROUNDS):
                    for start in ((start_ours, start_bare) if n % 2 else (start_bare, start_ours)):
                        start()
                f, o, p = statistics.median(first), statistics.median(frame0), statistics.median(peer)
                print(f"BENCH startup_to_first_window ours={f:.0f}ms peer={p:.0f}ms ratio={f / p:.2f} goal=<=1.2",
                      flush=True)
                # The pause is part of the start-up order: the goal is 1.5 x peer + 50 ms.
                print(f"BENCH startup_to_frame0 ours={o:.0f}ms peer={p:.0f}ms ratio={o / p:.2f} goal=<=1.5x+50ms "
                      f"limit={1.5 * p + 50:.0f}ms", flush=True)
                for name, times in (("startup_to_first_window", first), ("startup_to_frame0", frame0),
                                    ("peer", peer)):
                    print(f"{name} in ms: {sorted(round(t) for t in times)}", file=sys.stderr)
            except Exception as e:  # noqa: BLE001 (reported, then the next figure)
                print(f"startup_to_first_window, startup_to_frame0 failed: {e}", file=sys.stderr)
                failed += 1
            for name, measure in (("idle_cpu_frame_stage", idle_cpu_frame_stage),
                                  ("idle_cpu_main_window", idle_cpu_main_window)):
                try:
                    measure(exe, bare, run_dir)
                except Exception as e:  # noqa: BLE001
                    print(f"{name} failed: {e}", file=sys.stderr)
                    failed += 1
    finally:
        shutil.rmtree(run_dir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
