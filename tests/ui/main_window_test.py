#!/usr/bin/env python3
"""Screen test of the main window's custom title bar under Wine on an X
display (tools/winenv.sh starts one). Runs main_window_demo.exe (the window
with the demo skin and the real core), then checks by screenshots and by what
the program prints:

1. the title strip, icon, caption buttons and items are drawn with their
   images at the rectangles the layout gives (normal window);
2. pointing at an item shows its hover image; a click reaches the command
   handler (the boss-key item opens its panel, a second click closes it);
3. a double click on the item row does not maximise, one above it does; the
   maximised window covers the work area grown by the sizing frame and shows
   the restore button where the maximise button was; the restore button
   restores;
4. the boss key (Ctrl+Alt+B) hides the main window and the open panel and
   takes the tray icon away; pressed again it brings back the main window
   only, with its tray icon;
5. the tray button hides the main window and keeps the tray icon; a click on
   the icon brings it back;
6. the close button asks and, on Yes, ends the program with exit code 0.

    main_window_test.py MAIN_WINDOW_DEMO.exe SKIN_DIR [SCREENSHOT_DIR]
"""
import os
import queue
import subprocess
import sys
import threading
import time

from PIL import Image, ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from screen_pixels import mean_difference, screenshot  # noqa: E402

TIMEOUT = 40
BORDER = (0x80, 0x61, 0x42)
# The normal and hover images of the items the demo declares.
IMAGES = {
    1007: ("gameclose01.png", "gameclose02.png"),
    1008: ("max01.png", "max02.png"),
    1009: ("restore01.png", "restore02.png"),
    1010: ("mini01.png", "mini02.png"),
    1011: ("tray01.png", "tray02.png"),
    1017: ("BUTTON_BOSS_UP.png", "BUTTON_BOSS_hover.png"),
    1001: ("button_refresh_up.png", "button_refresh_hover.png"),
    "user": ("user.png", "user.png"),
    "bbs": ("button_bbs_up.png", "button_bbs_hover.png"),
}


class Failure(Exception):
    pass


def unmanaged(exe):
    """Without a window manager Wine cannot maximise a managed window (it
    asks the missing manager and then takes the old size back): the demo's
    windows are positioned by Wine itself."""
    key = r"HKCU\Software\Wine\AppDefaults\%s\X11 Driver" % os.path.basename(exe)
    subprocess.run(["wine", "reg", "add", key, "/v", "Managed", "/t", "REG_SZ", "/d", "N", "/f"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Program:
    def __init__(self, exe):
        unmanaged(exe)
        self.process = subprocess.Popen(["wine", exe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, encoding="utf-8", errors="replace")
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\r\n"))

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
        raise Failure(f"no line starting with {prefix!r}; saw {self.seen[-30:]}")

    def layout(self, state, timeout=TIMEOUT):
        """The next ITEMS report of the state with its items."""
        end = time.time() + timeout
        while True:
            head = self.expect("ITEMS ", max(0.5, end - time.time()))
            items = []
            while True:
                line = self.expect("")
                if line == "END":
                    break
                if line.startswith("ITEM "):
                    v = line.split()
                    items.append((int(v[1]), tuple(int(x) for x in v[2:6])))
            v = head.split()
            if v[1] == state:
                return {
                    "window": tuple(int(x) for x in v[2:6]),
                    "work": tuple(int(x) for x in v[7:11]),
                    "frame": (int(v[12]), int(v[13])),
                    "t": int(v[15]),
                    "items": items,
                }
            if time.time() > end:
                raise Failure(f"no {state} layout")

    def quiet(self, prefix, seconds):
        """True when no line starting with prefix comes within seconds."""
        try:
            self.expect(prefix, seconds)
            return False
        except Failure:
            return True


def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True).stdout


def visible(name):
    return xdotool("search", "--onlyvisible", "--name", f"^{name}$").split()


def wait_for(check, what, timeout=TIMEOUT):
    end = time.time() + timeout
    while time.time() < end:
        if check():
            return
        time.sleep(0.25)
    raise Failure(what)


class Test:
    def __init__(self, exe, skins, shots):
        self.skins = skins
        self.shots = shots
        self.program = Program(exe)
        self.last_shot = None

    def skin(self, name):
        return Image.open(os.path.join(self.skins, name.lower())).convert("RGBA")

    def save(self, shot, name):
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            shot.save(os.path.join(self.shots, f"{name}.png"))

    def image_of(self, command, rect, hover=False):
        if command == 0:
            command = "user" if rect[0] < 500 else "bbs"
        return self.skin(IMAGES[command][1 if hover else 0])

    def strip(self, layout, hover=None):
        """The title area as it should be: strip images, icon and item images."""
        left, top, right, bottom = layout["window"]
        w, t = right - left, layout["t"]
        lw = self.skin("bg_top_l.png")
        mw, rw = self.skin("bg_top_m.png"), self.skin("bg_top_r.png")
        out = Image.new("RGBA", (w, lw.height + t), BORDER + (255,))
        out.alpha_composite(lw, (t, t))
        n = (w - 2 * t - lw.width - rw.width) // mw.width + 1
        for i in range(max(n, 0)):
            out.alpha_composite(mw, (t + lw.width + i * mw.width, t))
        out.alpha_composite(rw, (w - rw.width - t, t))
        out.alpha_composite(self.skin("logo.png"), (t + 4, t + 4))
        for command, rect in layout["items"]:
            out.alpha_composite(self.image_of(command, rect, hover == command), (rect[0], rect[1]))
        return out.convert("RGB")

    def check_items(self, layout, name, hover=None):
        """Every item's image area and a bare piece of the strip match."""
        left, top = layout["window"][:2]
        want = self.strip(layout, hover)

        def check():
            shot = screenshot()
            self.last_shot = shot
            got = shot.crop((left, top, left + want.width, top + want.height))
            bad = []
            areas = [("strip", (layout["t"] + 250, layout["t"] + 2, layout["t"] + 400, layout["t"] + 20))]
            for command, rect in layout["items"]:
                image = self.image_of(command, rect)
                areas.append((command, (rect[0], rect[1], rect[0] + image.width, rect[1] + image.height)))
            for what, box in areas:
                d = mean_difference(got.crop(box), want.crop(box))
                if d > 10:
                    bad.append(f"{what} at {box} differs by {d:.1f}")
            return bad

        end = time.time() + TIMEOUT
        while True:
            bad = check()
            if not bad:
                self.save(self.last_shot, name)
                return
            if time.time() > end:
                raise Failure(f"{name}: " + "; ".join(bad))
            time.sleep(0.3)

    def item(self, layout, command):
        for c, rect in layout["items"]:
            if c == command:
                return rect
        raise Failure(f"no item {command} in {layout['items']}")

    def point(self, layout, rect):
        left, top = layout["window"][:2]
        return left + (rect[0] + rect[2]) // 2, top + (rect[1] + rect[3]) // 2

    def click(self, layout, command):
        x, y = self.point(layout, self.item(layout, command))
        xdotool("mousemove", x, y, "sleep", 0.3, "click", 1)

    def tray(self):
        """The shell's tray window as (x, y, width, height) and its pixels;
        None while there is none (the shell hides it without icons). It may
        hold icons of earlier programs, which look like ours."""
        for window in visible("Wine System Tray"):
            g = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split()
                     if "=" in line)
            if all(k in g for k in ("X", "Y", "WIDTH", "HEIGHT")):
                box = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
                x, y, w, h = box
                # Hiding the main window activates the backdrop, which then
                # lies over the tray.
                xdotool("windowraise", window)
                # The icon row only: the caption Wine draws changes with
                # activation. Two looks alike: the raise has been drawn.
                row = None
                end = time.time() + 3
                while True:
                    time.sleep(0.1)
                    now = screenshot().crop((x, y + h - 22, x + w, y + h))
                    if (row is not None and mean_difference(row, now) == 0) or time.time() > end:
                        return box, now
                    row = now
        return None

    def tray_as(self, before):
        now = self.tray()
        return now is not None and now[0] == before[0] and mean_difference(now[1], before[1]) < 1

    def run(self):
        # The pointer may still rest where an earlier program had a button
        # (a hover image would then spoil the first picture).
        xdotool("mousemove", 1279, 1023)
        self.program.expect("READY")
        normal = self.program.layout("normal")
        main = visible("Zarvo Main")
        if len(main) != 1:
            raise Failure(f"main window not found once: {main}")
        self.main = main[0]

        # The tray window appears once the shell has taken the icon.
        wait_for(lambda: self.tray(), "no tray window")

        # 1
        self.check_items(normal, "normal")

        # 2: hover over the boss item, then a click on it opens its panel.
        boss = self.item(normal, 1017)
        x, y = self.point(normal, boss)
        xdotool("mousemove", x - 20, y, "sleep", 0.3, "mousemove", x - 21, y)
        self.check_items(normal, "hover", hover=1017)
        xdotool("click", 1)
        self.program.expect("COMMAND 1017")
        wait_for(lambda: visible("Zarvo Boss"), "the boss-key panel did not show")

        # 3: double clicks.
        left, top = normal["window"][:2]
        xdotool("mousemove", left + 500, top + 36, "sleep", 0.3, "click", "--repeat", 2, "--delay", 60, 1)
        if not self.program.quiet("ITEMS maximised", 3):
            raise Failure("a double click on the item row maximised the window")
        xdotool("mousemove", left + 500, top + 10, "sleep", 0.3, "click", "--repeat", 2, "--delay", 60, 1)
        maximised = self.program.layout("maximised")
        fx, fy = maximised["frame"]
        wl, wt, wr, wb = maximised["work"]
        if maximised["window"] != (wl - fx, wt - fy, wr + fx, wb + fy):
            raise Failure(f"maximised to {maximised['window']}, work area {maximised['work']}, frame {fx} {fy}")
        commands = [c for c, _ in maximised["items"]]
        if 1009 not in commands or 1008 in commands:
            raise Failure(f"maximised caption buttons {commands}")
        # The restore button takes the maximise button's place (both laid out from the right edge).
        w_normal = normal["window"][2] - normal["window"][0]
        w_max = maximised["window"][2] - maximised["window"][0]
        was = self.item(normal, 1008)
        now = self.item(maximised, 1009)
        if (w_normal - normal["t"] - was[0], was[1] - normal["t"]) != (w_max - maximised["t"] - now[0],
                                                                        now[1] - maximised["t"]):
            raise Failure(f"restore button at {now}, maximise button was at {was}")
        self.check_items(maximised, "maximised")
        self.click(maximised, 1009)
        self.program.expect("COMMAND 1009")
        normal = self.program.layout("normal")

        # 4: the boss key with the panel open.
        xdotool("windowactivate", self.main)
        xdotool("windowfocus", self.main)
        time.sleep(0.3)
        with_icon = self.tray()
        if with_icon is None:
            raise Failure("no tray icon before the boss key")
        xdotool("key", "ctrl+alt+b")
        self.program.expect("HOTKEY")
        shown = self.program.expect("SHOWN")
        if shown != "SHOWN main 0 boss 0":
            raise Failure(f"after the boss key: {shown}")
        wait_for(lambda: not visible("Zarvo Main") and not visible("Zarvo Boss"), "windows still on screen")
        wait_for(lambda: not self.tray_as(with_icon), "the tray icon stayed")
        # Where our icon was: what changed in the tray (all of it when the
        # tray went away with our only icon).
        (tx, ty, tw, th), pixels = with_icon
        without = self.tray()
        box = None
        if without is not None and without[0] == with_icon[0]:
            box = ImageChops.difference(pixels, without[1]).getbbox()
        icon_at = (tx + (box[0] + box[2]) // 2, ty + th - 22 + (box[1] + box[3]) // 2) if box else (tx + 12, ty + th - 10)
        backdrop = visible("Zarvo Backdrop")
        if backdrop:
            xdotool("windowfocus", backdrop[0])
        time.sleep(0.3)
        xdotool("key", "ctrl+alt+b")
        self.program.expect("HOTKEY")
        shown = self.program.expect("SHOWN")
        if shown != "SHOWN main 1 boss 0":
            raise Failure(f"after the second boss key: {shown}")
        wait_for(lambda: visible("Zarvo Main"), "the main window did not come back")
        wait_for(lambda: self.tray_as(with_icon), "the tray icon did not come back")

        # 5: the tray button keeps the icon; a click on it brings the window back.
        self.click(normal, 1011)
        self.program.expect("COMMAND 1011")
        if self.program.expect("SHOWN") != "SHOWN main 0 boss 0":
            raise Failure("the tray button did not hide the main window")
        # The tray may be caught mid-redraw by one look: a few looks, each of
        # which would see the icon gone for good had the button removed it.
        end = time.time() + 5
        while not self.tray_as(with_icon) and time.time() < end:
            time.sleep(0.25)
        if not self.tray_as(with_icon):
            now = self.tray()
            if now is not None and self.shots:
                with_icon[1].save(os.path.join(self.shots, "tray-before.png"))
                now[1].save(os.path.join(self.shots, "tray-now.png"))
            raise Failure(f"no tray icon after the tray button: tray {now and now[0]}, before {with_icon[0]}")
        xdotool("mousemove", *icon_at, "sleep", 0.3, "click", 1)
        self.program.expect("TRAY pressed")
        if self.program.expect("SHOWN") != "SHOWN main 1 boss 0":
            raise Failure("a click on the tray icon did not bring the main window back")

        # 6: close, answered Yes.
        wait_for(lambda: visible("Zarvo Main"), "the main window did not come back")
        self.click(normal, 1007)
        self.program.expect("COMMAND 1007")
        self.program.expect("[MC] Exit to ")
        # A key sent while the box is still being made is lost: it is sent
        # again until the program says it is ending.
        end = time.time() + TIMEOUT
        answered, boxes = False, []
        while not answered and time.time() < end:
            boxes = [w for w in visible("Zarvo Main") if w != self.main]
            if boxes:
                xdotool("key", "--window", boxes[0], "Return")
                answered = not self.program.quiet("BYE", 1.5)
            else:
                time.sleep(0.25)
        if not answered:
            raise Failure("no question box" if not boxes else "the question box took no answer")
        code = self.program.process.wait(timeout=TIMEOUT)
        if code != 0:
            raise Failure(f"exit code {code}")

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
    print("main window screen test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
