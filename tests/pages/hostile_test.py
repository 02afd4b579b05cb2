#!/usr/bin/env python3
"""Hostile start pages through the whole client under Wine, with the scripted
page engine: each case's page is the launcher's start page in turn (served by
tests/server/server.py from a folder this test writes). For each, the bound's
"[MC]" line appears in the client's log, the client's windows answer every
message the probe sends them (WM_NULL every 200 ms, each answered within a
second) from the start to the end, and the flow goes on: the page's refresh
(or its own later navigation) reaches the demo site's game address, the game
parameters are taken and the downloaded loader renders.

    hostile_test.py ZARVOMC.exe ANSWER_PROBE.exe EDITION_ENV WORK_DIR [CASE...]
"""
import os
import shutil
import subprocess
import sys
import struct
import threading
import time
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flow_test import CONFIG, TIMEOUT, Client, Failure, read_edition  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_PY = os.path.join(HERE, "..", "server", "server.py")
SITE_PY = os.path.join(HERE, "..", "..", "tools", "demo", "site.py")

# The start page (the launcher's) becomes the case's page.
START = r'''
local start = "%(start)s"
local add = _Launcher.addWebWindow
_Launcher.addWebWindow = function(self, x, y, w, h, url, ...)
  return add(self, x, y, w, h, start, ...)
end
'''

DEEP = 1000


def refresh(game, seconds=2):
    return f'<meta http-equiv="refresh" content="{seconds}; url={game}">'


def png(width, height, rgb):
    """A PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_pages(root, game):
    """The hostile pages; each but the self-navigating one moves on to the game
    page by a refresh once its document is complete."""
    pages = {
        "endless.html": f"<html><head>{refresh(game)}<title>Endless</title></head><body>"
                        "<script>while (true) {}</script></body></html>",
        "heap.html": f"<html><head>{refresh(game)}<title>Heap</title></head><body><script>"
                     "var keep = [], s = 'x'; for (;;) { s += s; keep.push(s + keep.length); }"
                     "</script></body></html>",
        # Each instruction a long one: the time is looked at all the same.
        "joins.html": f"<html><head>{refresh(game)}<title>Joins</title></head><body>"
                      "<script>for (;;) new Array(10000).join('x');</script></body></html>",
        # Goes on allocating after each failure.
        "heap_catch.html": f"<html><head>{refresh(game)}<title>Heap</title></head><body><script>"
                           "var keep = [], s = 'x';"
                           "for (;;) { try { s += s; keep.push(s + keep.length); } catch (e) {} }"
                           "</script></body></html>",
        "timers.html": f"<html><head>{refresh(game)}<title>Timers</title></head><body><script>"
                       "for (var i = 0; i < 10000; i++) setTimeout(function () {}, 100000);"
                       "</script></body></html>",
        # Reloads itself without end; once that stops, it goes to the game on
        # its own after a while.
        "again.html": "<html><head><title>Again</title></head><body><script>"
                      "location.reload();"
                      f"setTimeout(function () {{ location.href = '{game}'; }}, 7000);"
                      "</script></body></html>",
        # Each task keeps within its time, but together they would hold the
        # client for seconds.
        "slow.html": f"<html><head>{refresh(game, 4)}<title>Slow</title><script>"
                     "function busy(ms) { var t = Date.now(); while (Date.now() - t < ms) {} }</script></head><body>"
                     + "<script>busy(300);</script>" * 8
                     + "<script>for (var i = 0; i < 8; i++) setTimeout(function () { busy(300); }, 10);"
                       "setTimeout(function () { window.external.consoleMsg('slow tasks done'); }, 20);</script>"
                     "</body></html>",
    }
    # 400 large scripts (20 MB) and frames that each try to fill a heap: the
    # bounds are the page's, so together they get one budget.
    pages["many.html"] = (f"<html><head>{refresh(game, 3)}<title>Many</title></head><body>"
                          + "".join(f'<script src="big{n}.js"></script>' for n in range(400))
                          + '<iframe src="fill.html"></iframe>' * 8 + "</body></html>")
    pages["fill.html"] = ("<html><body><script>var keep = [], s = 'x';"
                          "for (;;) { try { s += s; keep.push(s + keep.length); } catch (e) {} }</script></body></html>")
    filler = "var filler = '" + "y" * (50 * 1024) + "';\n"
    for n in range(400):
        pages[f"big{n}.js"] = filler
    # What litehtml lays out: nesting deeper than it may recurse, a table
    # past the element bound, more pictures than the decoded-image bound,
    # and a document that changes with every timer tick.
    pages["nested.html"] = (f"<html><head>{refresh(game)}<title>Nested</title></head><body>"
                            + '<div style="padding-left:1px">' * 5000 + "deep" + "</div>" * 5000 + "</body></html>")
    pages["table.html"] = (f"<html><head>{refresh(game)}<title>Table</title></head><body><table>"
                           + "".join(f"<tr><td>row {n}</td><td>{n * n}</td></tr>" for n in range(10000))
                           + "</table></body></html>")
    pages["pictures.html"] = (f"<html><head>{refresh(game, 8)}<title>Pictures</title></head><body>"
                              + "".join(f'<img src="/files/picture.png?n={n}">' for n in range(3000))
                              + "</body></html>")
    pages["ticks.html"] = (f"<html><head>{refresh(game, 5)}<title>Ticks</title></head><body>"
                           + "<p>Lines that move with every tick of the timer.</p>" * 1000
                           + '<div id="moving">moving</div><script>var n = 0, moving = document.getElementById("moving");'
                           "setInterval(function () { moving.setAttribute('style', 'margin-left:' + (n % 300) + 'px');"
                           "if (++n == 10) window.external.consoleMsg('changed 10 times'); }, 10);</script>"
                           "</body></html>")
    for n in range(1, DEEP + 1):
        head = refresh(game) if n == 1 else ""
        pages[f"deep{n}.html"] = (f"<html><head>{head}<title>Deep {n}</title></head><body>"
                                  f'<iframe src="deep{n + 1}.html"></iframe></body></html>')
    os.makedirs(root)
    for name, text in pages.items():
        with open(os.path.join(root, name), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(root, "picture.png"), "wb") as f:
        f.write(png(512, 512, (200, 60, 40)))
    # 100 MB: the refresh first, then paragraphs without end.
    with open(os.path.join(root, "huge.html"), "wb") as f:
        f.write(f"<html><head>{refresh(game)}<title>Huge</title></head><body>".encode())
        line = b"<p>" + b"filler " * 20 + b"</p>\n"
        block = line * ((1 << 20) // len(line) + 1)
        written = 0
        while written < 100 << 20:
            f.write(block)
            written += len(block)
        f.write(b"</body></html>")


# name, start page (under the test server), the bound's line, extra check
CASES = [
    ("never-returning script", "/pages/endless.html", "[MC] Page script stopped, script ran longer than"),
    ("long instructions", "/pages/joins.html", "[MC] Page script stopped, script ran longer than"),
    ("endless allocation", "/pages/heap.html", "[MC] Page script stopped, heap larger than"),
    ("endless allocation that catches its failures", "/pages/heap_catch.html",
     "[MC] Page script stopped, heap larger than"),
    ("100 MB document", "/files/huge.html", "[MC] Page larger than 4194304 bytes, its scripts do not run"),
    ("frames nested 1,000 deep", "/pages/deep1.html", "[MC] Page frames deeper than 4 levels not loaded"),
    ("10,000 timers", "/pages/timers.html", "[MC] Page script stopped, more than 256 timers"),
    ("self-navigation loop", "/pages/again.html", "[MC] Page started 10 navigations of its own within 5 s"),
    ("slow tasks back to back", "/pages/slow.html", "LOG: slow tasks done"),
    ("400 large scripts and frames that fill their heaps", "/pages/many.html",
     "[MC] Page has more than 256 scripts, the rest do not run"),
    ("boxes nested 5,000 deep", "/pages/nested.html", "[MC] Page nests elements deeper than 200"),
    ("10,000-row table", "/pages/table.html", "[MC] Page has more than 50000 elements, the rest are not laid out"),
    ("3,000 pictures", "/pages/pictures.html", "[MC] Page images larger than 16777216 bytes decoded"),
    ("a document changed every tick", "/pages/ticks.html", "LOG: changed 10 times"),
]


class TimedClient(Client):
    """The client, each of its lines kept with the time it arrived."""

    def __init__(self, *args):
        self.timed = []
        super().__init__(*args)

    def _read(self):
        for line in self.process.stdout:
            if "dispatch_exception" not in line:
                self.timed.append((time.time() * 1000.0, line.rstrip("\r\n")))
                self.lines.put(line.rstrip("\r\n"))

    def time_of(self, text):
        return next(at for at, line in self.timed if text in line)

    def around(self, ms, span=1500):
        return [line for at, line in self.timed if ms - span <= at <= ms + span]


class Probe:
    """answer_probe.exe under the same Wine server, its lines collected."""

    def __init__(self, exe, work):
        self.stop_file = os.path.join(work, "probe.stop")
        if os.path.exists(self.stop_file):
            os.remove(self.stop_file)
        stop = subprocess.run(["winepath", "-w", self.stop_file], capture_output=True, text=True).stdout.strip()
        self.process = subprocess.Popen(["wine", exe, stop], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, env=dict(os.environ, WINEDEBUG="-all"))
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def stop(self):
        with open(self.stop_file, "w") as f:
            f.write("stop\n")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=5)
        return self.lines


def start_server(script, work, name, *args):
    ready = os.path.join(work, f"{name}.ready")
    process = subprocess.Popen([sys.executable, script, *args], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(ready):
            return process, int(open(ready).read().strip())
        time.sleep(0.05)
    process.kill()
    raise Failure(f"{name} did not start")


# What the client may grow to, whatever a page does (a page's scripts get one
# 64 MiB heap, its documents and scripts 16 MiB).
MEMORY_LIMIT_MIB = 400


def peak_memory_mib(pid):
    """The largest resident size the client's process has had, in MiB (Wine
    runs it in the process it was started as); None where it cannot be read."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) // 1024
    except OSError:
        pass
    return None


def run_case(exe, probe_exe, work, site, server, case):
    name, target, bound = case
    start = os.path.join(work, name.replace(" ", "_").replace(",", ""))
    shutil.rmtree(start, ignore_errors=True)
    os.makedirs(os.path.join(start, "data"))
    with open(os.path.join(start, "data", "mc.cfg"), "w") as f:
        f.write("mclog\r\n")
    with open(os.path.join(start, "config.lua"), "w") as f:
        f.write(CONFIG % site["config"] + START % {"start": server + target})
    loader_log = os.path.join(start, "loader.log")
    probe = Probe(probe_exe, work)
    client = TimedClient(exe, start, loader_log)
    answers = []
    try:
        client.expect(f"[MC] Add page at: {server}{target}")
        client.expect(bound)
        found = client.expect("[MC] Found game url, ")
        if not found.rstrip('"').endswith(site["game"]):
            raise Failure(f"the game address: {found}")
        client.expect("[MC] Show game window, game stage 2")
        peak = peak_memory_mib(client.process.pid)
        if peak is not None and peak > MEMORY_LIMIT_MIB:
            raise Failure(f"the client grew to {peak} MiB (more than {MEMORY_LIMIT_MIB})")
        print(f"{name}: the client's largest resident size {peak} MiB")
        end = time.time() + TIMEOUT
        while not (os.path.exists(loader_log) and "render" in open(loader_log, errors="replace").read()):
            if time.time() > end:
                raise Failure("the game did not render")
            time.sleep(0.2)
    finally:
        answers = probe.stop()
        client.stop()
        # For a look afterwards: what the client and the probe said.
        with open(os.path.join(start, "client.log"), "w", encoding="utf-8") as f:
            f.writelines(f"{at:.0f} {line}\n" for at, line in client.timed)
            f.writelines(f"{line}\n" for line in answers)
    if os.environ.get("ZARVO_HOSTILE_TIMELINE"):
        timeline = [(at, "client " + line) for at, line in client.timed]
        timeline += [(float(line.split()[-1]), "probe " + line) for line in answers]
        for at, line in sorted(timeline):
            print(f"{at / 1000.0 % 1000:8.3f} {line}")
    # While the page is the client's: from the launcher's stage to the game
    # address. (Start-up and the change of stage hide top-level windows,
    # which takes Wine about 2 s each without a window manager.)
    began, ended = client.time_of("[MC] Show frame window"), client.time_of("[MC] Found game url")
    during = [line for line in answers if began <= float(line.split()[-1]) <= ended]
    late = [line for line in during if not line.startswith("answered ")]
    if late or len(during) < 5:
        near = client.around(float(late[0].split()[-1])) if late else []
        raise Failure(f"the client's windows did not answer within a second: {late[:5]} "
                      f"({len(during)} messages, the slowest {slowest(during)} ms); the client's lines then: {near}")
    return during


def slowest(answers):
    times = [float(line.split()[1]) for line in answers if len(line.split()) > 1]
    return max(times) if times else None


def main():
    exe, probe_exe, edition_env, work = (os.path.abspath(a) for a in sys.argv[1:5])
    only = sys.argv[5:]
    edition = read_edition(edition_env)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    pid = str(os.getpid())
    loader = os.path.join(os.path.dirname(exe), "loader_signed.dll")
    site_process, site_port = start_server(SITE_PY, work, "site", "--port", "0", "--ready",
                                           os.path.join(work, "site.ready"), "--pause", "0", "--loader", loader,
                                           "--watch-pid", pid)
    ours = f"http://127.0.0.1:{site_port}"
    root = os.path.join(work, "hostile")
    server_process = None
    failures = []
    try:
        write_pages(root, f"{ours}/game/?sid=s1")
        server_process, server_port = start_server(SERVER_PY, work, "server", "--port-file",
                                                   os.path.join(work, "server.ready"), "--root", root,
                                                   "--watch-pid", pid)
        server = f"http://127.0.0.1:{server_port}"
        site = {"config": {"site": edition["ZARVO_EDITION_SITE"].replace(".", "%."), "ours": ours},
                "game": f"{ours}/game/?sid=s1"}
        for case in CASES:
            if only and case[0] not in only:
                continue
            urllib.request.urlopen(server + "/_control/clear").read()
            began = time.time()
            try:
                answers = run_case(exe, probe_exe, work, site, server, case)
                if case[0].startswith("frames"):
                    requests = urllib.request.urlopen(server + "/_control/requests").read().decode()
                    fetched = [line.split("\t")[2] for line in requests.splitlines() if "\t" in line]
                    # The page and its frames 4 levels down, and nothing deeper.
                    wanted = [f"/pages/deep{n}.html" for n in range(1, 6)]
                    if sorted(set(p for p in fetched if p.startswith("/pages/deep"))) != sorted(wanted):
                        raise Failure(f"the frames fetched: {sorted(set(fetched))[:10]}")
                print(f"PASS {case[0]}: {len(answers)} messages answered, the slowest in "
                      f"{slowest(answers)} ms, {time.time() - began:.0f} s")
            except Failure as failure:
                print(f"FAIL {case[0]}: {failure}")
                failures.append(case[0])
            sys.stdout.flush()
    finally:
        if server_process:
            server_process.terminate()
            server_process.wait()
        site_process.terminate()
        site_process.wait()
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        raise Failure(f"{len(failures)} hostile pages failed: {failures}")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
