#!/usr/bin/env python3
"""Screen test of the skinned frame windows under Wine on an X display with a
compositing manager (tools/winenv.sh starts one). Runs frame_demo.exe, then
checks by the pixels of screenshots (import -window root) and by what the
program prints:

1. the layered launcher shows its background with per-pixel alpha over the
   known-colour backdrop (half-transparent pixels are blended, clear ones
   show the backdrop, opaque ones the skin);
2. the ordinarily painted progress window shows the filled and empty images
   split at 30% with the percentage between;
3. pointing at a user button shows its hover image;
4. a click on it reaches the button handler;
5. a press exactly on its left edge drags the window instead;
6. a click on the close button ends the program with exit code 0.

    screen_test.py FRAME_DEMO.exe SKIN_DIR [SCREENSHOT_DIR]
"""
import os
import queue
import subprocess
import sys
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from screen_pixels import (BACKDROP, alpha_mismatches, alpha_samples, blend, close, composite,  # noqa: E402
                           mean_difference, screenshot)

TIMEOUT = 40  # seconds for anything to appear; Wine on a loaded machine is slow


class Failure(Exception):
    pass


class Program:
    def __init__(self, exe):
        env = dict(os.environ)
        self.process = subprocess.Popen(["wine", exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                                        text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def expect(self, prefix, timeout=TIMEOUT):
        end = time.time() + timeout
        while time.time() < end:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            self.seen.append(line)
            if line.startswith(prefix):
                return line
        raise Failure(f"no line starting with {prefix!r}; saw {self.seen}")

    def drain(self):
        while True:
            try:
                self.seen.append(self.lines.get_nowait())
            except queue.Empty:
                return


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def poll(check, what, timeout=TIMEOUT):
    end = time.time() + timeout
    last = None
    while time.time() < end:
        shot = screenshot()
        result = check(shot)
        if result is True:
            return shot
        last = result
        time.sleep(0.3)
    raise Failure(f"{what}: {last}")


class Test:
    def __init__(self, exe, skins, shots):
        self.skin = lambda name: Image.open(os.path.join(skins, name)).convert("RGBA")
        self.shots = shots
        self.program = Program(exe)
        self.last_shot = None

    def run(self):
        ready = self.program.expect("READY").split()
        self.x0, self.y0, self.x6, self.y6 = (int(v) for v in (ready[2], ready[3], ready[5], ready[6]))
        xdotool("mousemove", 3, 3)  # over the backdrop, away from any button
        self.background_alpha()
        self.progress()
        self.hover_and_click()
        self.edge_drags()
        self.close_ends()

    # 1
    def background_alpha(self):
        bg = self.skin("bg.png")
        buttons = [(1146, 148, 1202, 193), (1106, 132, 1146, 170), (978, 692, 1054, 721), (632, 222, 1102, 257)]
        covered = (self.x6 - self.x0, self.y6 - self.y0)  # frame 6 lies over the bottom right

        def free(x, y):
            if x >= covered[0] - 2 and y >= covered[1] - 2:
                return False
            return not any(l - 2 <= x <= r + 2 and t - 2 <= y <= b + 2 for l, t, r, b in buttons)

        samples = alpha_samples(bg, 7, free)
        for kind, points in samples.items():
            if len(points) < 50:
                raise Failure(f"too few {kind} pixels in bg.png to test")
        # Blending must be visible: the half-transparent samples differ from both layers.
        visible = [p for p in samples["half"] if not close(blend(bg.getpixel(p), BACKDROP), BACKDROP, 24)
                   and not close(blend(bg.getpixel(p), BACKDROP), bg.getpixel(p)[:3], 24)]
        if len(visible) < 30:
            raise Failure("bg.png has too few pixels where blending shows")

        def check(shot):
            report = alpha_mismatches(shot, bg, samples, self.x0, self.y0)
            self.last_shot = shot
            return True if not report else "; ".join(report)

        self.save(poll(check, "launcher background with per-pixel alpha"), "launcher")

    # 2
    def progress(self):
        bg, filled, empty = self.skin("copybg.png"), self.skin("copypg1.png"), self.skin("copypg2.png")
        left, top, width, height = 283, 162, 165, 14
        split = int(width * 0.3)  # 49
        under = bg.crop((left, top, left + width, top + height))
        want = under.copy()
        want.alpha_composite(filled.crop((0, 0, split, height)), (0, 0))
        want.alpha_composite(empty.crop((split, 0, width, height)), (split, 0))
        want = want.convert("RGB")

        def check(shot):
            got = shot.crop((self.x6 + left, self.y6 + top, self.x6 + left + width, self.y6 + top + height))
            self.last_shot = shot
            for x0, x1, what in ((1, split - 5, "filled"), (split + 60, width - 2, "empty")):
                diff = mean_difference(got.crop((x0, 0, x1, height)), want.crop((x0, 0, x1, height)))
                if diff > 8:
                    return f"{what} part differs by {diff:.1f}"
            # Around the split: left columns are the filled image, right ones the empty one.
            for x in (split - 3, split + 2):
                column, expected = got.crop((x, 0, x + 1, height)), want.crop((x, 0, x + 1, height))
                if mean_difference(column, expected) > 12:
                    return f"column {x} is not the expected side of the split"
            # The text " 30%", centred in white: bright pixels in the middle only.
            bright = [x for x in range(width) for y in range(height)
                      if min(got.getpixel((x, y))) > 200 and min(want.getpixel((x, y))) < 170]
            if len(bright) < 12:
                return f"no percentage text ({len(bright)} text pixels)"
            if min(bright) < width * 0.25 or max(bright) > width * 0.75:
                return f"text not centred: {min(bright)}..{max(bright)}"
            return True

        self.save(poll(check, "progress bar at 30%"), "progress")

    # 3 and 4
    def hover_and_click(self):
        bg = self.skin("bg.png")
        rect = (632, 222, 742, 257)
        normal = composite(bg.crop(rect), (self.skin("web1.png"), (0, 0)))
        hover = composite(bg.crop(rect), (self.skin("web2.png"), (0, 0)))
        if mean_difference(normal, hover) < 6:
            raise Failure("web1.png and web2.png look alike")
        xdotool("mousemove", self.x0 + 687, self.y0 + 239)

        def check(shot):
            got = shot.crop((self.x0 + rect[0], self.y0 + rect[1], self.x0 + rect[2], self.y0 + rect[3]))
            self.last_shot = shot
            d = mean_difference(got, hover)
            return True if d < 5 else f"hover image differs by {d:.1f} (normal by {mean_difference(got, normal):.1f})"

        self.save(poll(check, "hover image"), "hover")
        xdotool("click", 1)
        line = self.program.expect("BUTTON")
        if line != "BUTTON 2 2 slot 0":
            raise Failure(f"click reached the handler as {line!r}")

    # 5
    def edge_drags(self):
        x, y = self.x0 + 632, self.y0 + 239  # exactly on the web button's left edge
        self.program.drain()
        before = len(self.program.seen)
        xdotool("mousemove", x, y)
        time.sleep(0.3)
        xdotool("mousedown", 1)
        for step in range(1, 7):
            time.sleep(0.1)
            xdotool("mousemove", x + 10 * step, y + 5 * step)
        time.sleep(0.3)
        xdotool("mouseup", 1)
        line = self.program.expect("MOVED")
        self.program.drain()
        if any(s.startswith("BUTTON") for s in self.program.seen[before:]):
            raise Failure(f"the edge press reached the button handler: {self.program.seen}")
        moved = [int(v) for v in line.split()[1:]]
        if abs(moved[0] - (self.x0 + 60)) > 3 or abs(moved[1] - (self.y0 + 30)) > 3:
            raise Failure(f"window moved to {moved}, expected about {(self.x0 + 60, self.y0 + 30)}")
        self.x0, self.y0 = moved

    # 6
    def close_ends(self):
        xdotool("mousemove", self.x0 + 1174, self.y0 + 170)
        time.sleep(0.5)
        xdotool("click", 1)
        line = self.program.expect("BUTTON")
        if line != "BUTTON 0 0 slot 0":
            raise Failure(f"close click reached the handler as {line!r}")
        self.program.expect("BYE")
        try:
            code = self.program.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its close button")
        if code != 0:
            raise Failure(f"exit code {code}")

    def save(self, shot, name):
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            shot.save(os.path.join(self.shots, f"{name}.png"))

    def stop(self):
        if self.program.process.poll() is None:
            self.program.process.kill()
            self.program.process.wait()


def main():
    if not os.environ.get("DISPLAY"):
        print("no X display: run under tools/winenv.sh (winenv_start --display)")
        return 1
    exe, skins = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    test = Test(exe, skins, shots)
    try:
        test.run()
    except Failure as failure:
        print(f"FAILED: {failure}")
        if test.last_shot is not None and shots:
            test.save(test.last_shot, "failure")
            print(f"last screenshot: {os.path.join(shots, 'failure.png')}")
        return 1
    finally:
        test.stop()
    print("screen test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
