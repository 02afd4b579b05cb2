#!/usr/bin/env python3
"""The client's pages under Wine with the scripted page engine, against the
demo operator site started on a free port: the start page floats over the
launcher once its scripts start, the login page sends its form by itself,
the server list picks a server, and the game address ends the frame stage
("[MC] Found game url") with the page kept hidden. In the game the demo
edition asks the site for the login's server information (with the
login's HTTP-only cookie), which opens the IM window, and the demo loader
sends its page commands to its own window: "logindone", the platform
helper's message (1281) and "openvideo" (the popup page opens). Then, as a
player would:
- with the IM window (opened under its title-bar item by a click on it,
  from where it waited minimised) and the popup page on
  screen, the boss key hides both with the main window; pressed again it
  brings back the main window and the IM window where they were and as
  they looked, and not the popup, which it closed;
- the title bar's drop-down item opens the test edition's server panel
  under it, whose combo box lists the servers of the server information
  with the current one chosen; choosing the other one and the panel's
  change button (1124) start that server's game (its page, its server
  information, its loader set up for it);
- the panel's log-off button (1125) brings back the launcher in place of
  the main window on the log-off address of the server information (the
  login page), which logs in again and starts a third game;
- that game's "refresh" moves the start page to the server list and the
  launcher comes back.
window_probe.exe reads the windows and combo boxes; screenshots show what is
on screen over a backdrop of one colour. The built-in script names the
site's fixed port; config.lua points its addresses at the port the test's
site got and declares the server panel.

    flow_test.py ZARVOMC.exe EDITION_ENV WORK_DIR WINDOW_PROBE.exe SKIN_DIR
"""
import getpass
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from screen_pixels import BACKDROP, mean_difference, screenshot  # noqa: E402

TIMEOUT = 90
SERVERS = ["一区 天际", "二区 星河"]
# The server panel of the test edition (config.lua below): where its combo
# box and buttons are inside it.
COMBO_ID, COMBO_FONT = 7, 14
CHANGE_AT, LOGOFF_AT = (180 + 35, 36 + 13), (180 + 35, 68 + 13)


class Failure(Exception):
    pass


def wait_until(check, what, timeout=TIMEOUT, every=0.2):
    end = time.time() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.time() > end:
            raise Failure(what)
        time.sleep(every)


def read_edition(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = value.strip("'")
    return values


def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True).stdout


def visible_windows(classname="zarvomc.exe"):
    windows = []
    for w in xdotool("search", "--onlyvisible", "--classname", classname).split():
        values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", w).split()
                      if "=" in line)
        if "WIDTH" in values:
            windows.append((int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])))
    return windows


# Every string argument of these methods gets the test site's address.
CONFIG = r'''
_launcher:setEnvironment("[ZARVO-DEBUG]", "YES")
local from, to = "%(site)s", "%(ours)s"
for _, name in ipairs({"addWebWindow", "setFrameURLs", "setQuietURLs", "setExitURL", "checkMC", "setInfoServer"}) do
  local real = _launcher[name]
  _Launcher[name] = function(self, ...)
    local args = {...}
    for i = 1, select("#", ...) do
      if type(args[i]) == "string" then args[i] = (string.gsub(args[i], from, to)) end
    end
    return real(self, unpack(args, 1, select("#", ...)))
  end
end
_launcher:createTencentClient("demo")
'''

# The test edition's IM window size and its server panel.
SERVER_PANEL = r'''
-- An IM window of 240 x 320 under its title-bar item.
_launcher:setIMParams(0, 0, 240, 320, 0x806142, 0xffffff, "黑体", "")
-- The server panel the title bar's drop-down item opens: the current server,
-- the server list, a button that changes to the chosen server and one that
-- logs off.
_launcher:newFrameWin(1, "servers", 0, 0, 260, 100, 2)
_launcher:setBackground("setboss_bg.png", 1)
_launcher:addLabel(0, 10, 8, 240, 20, "", "黑体", 0xffffff, 14, 0, 1)
_launcher:addComboBox(%(combo)d, 10, 36, 160, 200, "黑体", 0, %(font)d, 0, 1)
local change = _launcher:addUserButton(180, 36, 70, 26, "set_ok1.png", "set_ok2.png", "set_ok1.png", 1, 1)
change.onClick = function() _launcher:sendMsg(1024 + 100, 1, %(combo)d) end
local logoff = _launcher:addUserButton(180, 68, 70, 26, "set_ok1.png", "set_ok2.png", "set_ok1.png", 1, 1)
logoff.onClick = function() _launcher:sendMsg(1024 + 101, 0, 0) end
'''


class Screen:
    """What the player sees: the client's windows as window_probe.exe reads
    them, and screenshots."""

    def __init__(self, probe_exe, skins):
        self.probe_exe = probe_exe
        self.skins = skins

    def windows(self):
        out = subprocess.run(["wine", self.probe_exe], capture_output=True, text=True, encoding="utf-8",
                             errors="replace", env=dict(os.environ, WINEDEBUG="-all")).stdout
        windows = []
        for line in out.splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "window":
                v = rest.split(" ", 7)
                windows.append({"kind": v[0], "visible": v[1] == "1", "minimised": v[2] == "1",
                                "rect": tuple(int(x) for x in v[3:7]), "caption": v[7] if len(v) > 7 else "",
                                "combos": []})
            elif kind == "combo" and windows:
                v = rest.split()
                windows[-1]["combos"].append({"visible": v[0] == "1", "rect": tuple(int(x) for x in v[1:5]),
                                              "selected": int(v[5]), "items": []})
            elif kind == "item" and windows and windows[-1]["combos"]:
                windows[-1]["combos"][-1]["items"].append(rest)
        return windows

    def shown(self, kind, caption=None, size=None):
        """The visible windows of that kind (and caption, and size)."""
        found = []
        for w in self.windows():
            l, t, r, b = w["rect"]
            if w["kind"] == kind and w["visible"] and (caption is None or w["caption"] == caption) and \
                    (size is None or (r - l, b - t) == size):
                found.append(w)
        return found

    def wait(self, check, what, timeout=TIMEOUT):
        """The windows once check(windows) holds."""
        seen = []

        def look():
            seen[:] = [self.windows()]
            return check(seen[0])
        try:
            wait_until(look, what, timeout, every=0.5)
        except Failure:
            raise Failure(f"{what}; the windows: {seen[0] if seen else None}")
        return seen[0]

    def find_image(self, name, box):
        """The screen position of a skin image's opaque pixels inside box
        (l, t, r, b), or None."""
        skin = Image.open(os.path.join(self.skins, name)).convert("RGBA")
        solid = [(x, y, skin.getpixel((x, y))[:3]) for y in range(skin.height) for x in range(skin.width)
                 if skin.getpixel((x, y))[3] == 255]
        shot = screenshot()
        l, t, r, b = max(box[0], 0), max(box[1], 0), min(box[2], shot.width), min(box[3], shot.height)
        area = shot.crop((l, t, r, b)).load()
        first_x, first_y, first = solid[0]
        for y in range(0, b - t - skin.height + 1):
            for x in range(0, r - l - skin.width + 1):
                if not near(area[x + first_x, y + first_y], first):
                    continue
                if all(near(area[x + dx, y + dy], c) for dx, dy, c in solid):
                    return l + x, t + y
        return None


def near(p, q, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))


def web(windows, caption):
    return [w for w in windows if w["kind"] == "web" and w["caption"] == caption]


def ims(windows):
    """The IM window (its caption is the game server's name the IM page
    reports)."""
    return [w for w in windows if w["kind"] == "web" and w["caption"] in ["VIP专线"] + SERVERS]


def main_window(windows):
    found = [w for w in windows if w["kind"] == "main"]
    return found[0] if found else None


def x_window_at(rect):
    """The X window of the client's with that screen rectangle."""
    l, t, r, b = rect
    for w in xdotool("search", "--onlyvisible", "--classname", "zarvomc.exe").split():
        g = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", w).split() if "=" in line)
        if "WIDTH" in g and (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])) == (l, t, r - l, b - t):
            return w
    return None


def inner(rect, margin):
    """The part of rect on the 1280 x 1024 screen, margin pixels in."""
    l, t, r, b = rect
    return max(l, 0) + margin, max(t, 0) + margin, min(r, 1280) - margin, min(b, 1024) - margin


def boss_key(screen):
    """With the IM window and the popup page on screen the boss key hides
    them with the main window; pressed again it brings back the main window
    and the IM window where they were, and not the popup, which was
    closed."""
    # The IM window waits minimised for the player, who opens it with the
    # title bar's IM item.
    def im_open(ws):
        return [w for w in ims(ws) if w["visible"] and not w["minimised"]]
    windows = screen.wait(lambda ws: main_window(ws) and main_window(ws)["visible"] and ims(ws) and
                          web(ws, "video") and web(ws, "video")[0]["visible"],
                          "the main window, the IM window and the popup page")
    if not im_open(windows):
        main = main_window(windows)
        l, t, r, _ = main["rect"]
        item = wait_until(lambda: screen.find_image("button_im_up.png", (l, t, r, t + 80)),
                          "no IM item on the title bar")
        xdotool("mousemove", item[0] + 11, item[1] + 11, "sleep", 0.3, "click", 1)
        windows = screen.wait(im_open, "the IM item did not open the IM window")
        l, t = im_open(windows)[0]["rect"][:2]
        if l != item[0] or abs(t - (item[1] + 22)) > 4:
            raise Failure(f"the IM window at {(l, t)} is not under its item at {item}")
    main, im, popup = main_window(windows), im_open(windows)[0], web(windows, "video")[0]
    print(f"flow: before the boss key: main window {main['rect']}, IM window {im['rect']}, popup {popup['rect']}")
    time.sleep(1)  # the pages have drawn
    before = screenshot()
    key_to = x_window_at(main["rect"])
    if not key_to:
        raise Failure(f"no X window for the main window at {main['rect']}")

    def all_hidden(ws):
        return not main_window(ws)["visible"] and not any(w["visible"] for w in ims(ws)) and not web(ws, "video")
    # Wine hands a hot key only to a process whose window has the X
    # keyboard focus, which a click into the game gives for sure; a key
    # lost on the way to X is pressed once more.
    xdotool("mousemove", 550, 600, "click", 1)
    time.sleep(0.5)
    xdotool("windowfocus", key_to)
    time.sleep(0.3)
    xdotool("key", "ctrl+alt+b")
    try:
        hidden = screen.wait(all_hidden, "the boss key left windows on screen", timeout=10)
    except Failure:
        if not main_window(screen.windows())["visible"]:
            raise
        xdotool("windowfocus", key_to)
        time.sleep(0.3)
        xdotool("key", "ctrl+alt+b")
        hidden = screen.wait(all_hidden, "the boss key left windows on screen")
    # The screen shows the backdrop where the three were.
    shot = screenshot()
    for what, rect in (("main window", main["rect"]), ("IM window", im["rect"]), ("popup page", popup["rect"])):
        box = inner(rect, 10)
        if mean_difference(shot.crop(box), Image.new("RGB", (box[2] - box[0], box[3] - box[1]), BACKDROP)) > 3:
            raise Failure(f"the {what} is still on screen after the boss key at {box}")
    if not ims(hidden):
        raise Failure("the boss key closed the IM window")
    backdrop = visible_windows("bare_window.exe")
    for w in xdotool("search", "--onlyvisible", "--classname", "bare_window.exe").split():
        xdotool("windowfocus", w)
    time.sleep(0.3)
    xdotool("key", "ctrl+alt+b")
    shown = screen.wait(lambda ws: main_window(ws)["visible"] and any(w["visible"] for w in ims(ws)),
                        f"the second boss key did not bring the windows back (backdrop {backdrop})")
    if main_window(shown)["rect"] != main["rect"] or [w["rect"] for w in ims(shown)] != [im["rect"]]:
        raise Failure(f"the windows came back elsewhere: {shown}, before {windows}")
    if web(shown, "video"):
        raise Failure(f"the popup page came back: {shown}")
    # The IM window looks as it did.
    time.sleep(1)
    box = inner(im["rect"], 0)
    d = mean_difference(screenshot().crop(box), before.crop(box))
    if d > 6:
        raise Failure(f"the IM window came back looking different (mean difference {d:.1f})")
    print("flow: the boss key hid the main window, the IM window and the popup page and brought back the first two")


def launcher_shown(windows):
    return any(w["kind"] == "frame" and w["visible"] and w["rect"][2] - w["rect"][0] == 1200 for w in windows)


def panel_of(windows):
    """The visible frame window with the server combo box."""
    for w in windows:
        if w["kind"] == "frame" and w["visible"] and w["combos"]:
            return w
    return None


def open_panel(screen):
    """A click on the title bar's drop-down item: the server panel under it."""
    main = main_window(screen.windows())
    l, t, r, _ = main["rect"]
    item = wait_until(lambda: screen.find_image("drop01.png", (l, t, r, t + 80)), "no drop-down item on the title bar")
    xdotool("mousemove", item[0] + 11, item[1] + 11, "sleep", 0.3, "click", 1)
    windows = screen.wait(panel_of, "the drop-down item showed no server panel")
    panel = panel_of(windows)
    if panel["rect"][0] != item[0] or abs(panel["rect"][1] - (item[1] + 22)) > 4:
        raise Failure(f"the server panel at {panel['rect']} is not under the drop-down item at {item}")
    return panel


def server_list_and_change(client, screen, ours, log, loader_log):
    """The drop-down panel lists the servers of the server information with
    the current one chosen; choosing the other and the change button start
    its game."""
    xdotool("mousemove", 2, 2)
    panel = open_panel(screen)
    combo = panel["combos"][0]
    if not combo["visible"] or combo["items"] != SERVERS or combo["selected"] != 0:
        raise Failure(f"the server combo box: {combo}")
    # The list drops with a click under the box, one entry of the font's
    # height each; the player clicks the second.
    l, t = panel["rect"][:2]
    cl, ct, cr, cb = combo["rect"]
    xdotool("mousemove", (cl + cr) // 2, (ct + cb) // 2, "sleep", 0.3, "click", 1)
    time.sleep(0.5)
    xdotool("mousemove", cl + 40, cb + COMBO_FONT + COMBO_FONT // 2, "sleep", 0.3, "click", 1)
    screen.wait(lambda ws: panel_of(ws) and panel_of(ws)["combos"][0]["selected"] == 1,
                "the second server was not chosen")
    xdotool("mousemove", l + CHANGE_AT[0], t + CHANGE_AT[1], "sleep", 0.3, "click", 1)
    # (The console shows the log in the system's code page, without the
    # server's Chinese name.)
    client.expect("[MC] Change server to ")
    client.expect(f"[MC] Switch location to: {ours}/game/?sid=s2, restart 1")
    # The game of the second server: its page, its server information and
    # its loader.
    client.expect_all(["[MC] Show game window, game stage 2", f"[MC] Start download server info from {ours}/info?sid=s2"])
    wait_until(lambda: "setup [server] [s2]" in open(loader_log, errors="replace").read(),
               "the loader was not set up for the second server")
    requests = open(log).read().split("\n")
    for wanted in ("GET /game/?sid=s2 200", "GET /info?sid=s2 200"):
        if not any(wanted in line for line in requests):
            raise Failure(f"the site saw no {wanted!r}: {requests[-20:]}")
    screen.wait(lambda ws: main_window(ws)["visible"] and not launcher_shown(ws),
                "the main window did not stay on screen through the server change")
    print(f"flow: the server panel listed {SERVERS}, and the change started the game of {SERVERS[1]}")


def log_off(client, screen, ours, log):
    """The panel's log-off button leaves the game for the log-off address of
    the server information: the launcher with the login page."""
    xdotool("mousemove", 2, 2)
    panel = panel_of(screen.windows())
    if not panel:
        panel = open_panel(screen)
    combo = panel["combos"][0]
    if combo["items"] != SERVERS or combo["selected"] != 1:
        raise Failure(f"the server combo box in the second game: {combo}")
    requests_before = len(open(log).read().split("\n"))
    l, t = panel["rect"][:2]
    xdotool("mousemove", l + LOGOFF_AT[0], t + LOGOFF_AT[1], "sleep", 0.3, "click", 1)
    client.expect(f"[MC] Logoff to {ours}/login")
    client.expect(f"[MC] Switch location to: {ours}/login, restart 0")
    client.expect("[MC] Show frame window")
    screen.wait(lambda ws: not main_window(ws)["visible"] and launcher_shown(ws),
                "the launcher did not come back in place of the main window", timeout=20)
    requests = open(log).read().split("\n")[requests_before - 1:]
    if not any(line.startswith("GET /login 200") for line in requests):
        raise Failure(f"the site saw no log-off to the login page: {requests}")
    # The login goes on by itself to the server list and a third game.
    client.expect("[MC] Found game url, ")
    print("flow: the log-off brought back the launcher with the login page")


class Client:
    def __init__(self, exe, start_dir, loader_log, helper_log=None, commands=""):
        # Lines before "mc.cfg" is read go to the debugger output, which Wine
        # shows on its standard error with warn+seh; later ones to the console.
        # The demo loader notes its calls in loader_log.
        windows_log = subprocess.run(["winepath", "-w", loader_log], capture_output=True, text=True).stdout.strip()
        # The platform helper substitute notes its calls in helper_log; the
        # demo loader sends the page commands listed in commands.
        env = dict(os.environ, ZARVO_PAGE_ENGINE="scripted", WINEDEBUG="-all,warn+seh", ZARVO_LOADER_LOG=windows_log,
                   ZARVO_LOADER_COMMANDS=commands)
        if helper_log:
            env["ZARVO_HELPER_LOG"] = subprocess.run(["winepath", "-w", helper_log], capture_output=True,
                                                     text=True).stdout.strip()
        self.process = subprocess.Popen(["wine", exe, "/noshortcut"], cwd=start_dir, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, encoding="utf-8", errors="replace")
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            if "dispatch_exception" not in line:  # the same text once more
                self.lines.put(line.rstrip("\r\n"))

    def expect(self, text, timeout=TIMEOUT):
        end = time.time() + timeout
        while time.time() < end:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                if self.process.poll() is not None and self.lines.empty():
                    break
                continue
            self.seen.append(line)
            if text in line:
                return line
        raise Failure(f"no output line with {text!r}; saw {self.seen[-25:]}")

    def expect_all(self, texts, timeout=TIMEOUT):
        """Lines with each of texts, in any order, seen already or still to
        come; the lines found."""
        wanted, found = list(texts), {}
        for line in self.seen:
            for text in list(wanted):
                if text in line:
                    found[text] = line
                    wanted.remove(text)
        end = time.time() + timeout
        while wanted and time.time() < end:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                if self.process.poll() is not None and self.lines.empty():
                    break
                continue
            self.seen.append(line)
            for text in list(wanted):
                if text in line:
                    found[text] = line
                    wanted.remove(text)
        if wanted:
            raise Failure(f"no output lines with {wanted!r}; saw {self.seen[-25:]}")
        return found

    def save(self, path):
        """What the client wrote, for a look after a failure."""
        while not self.lines.empty():
            self.seen.append(self.lines.get())
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(self.seen) + "\n")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def start_site(work, *options):
    """The demo site on a free port with its request log in WORK: the
    process, its address and the log's path."""
    ready, log = os.path.join(work, "site.ready"), os.path.join(work, "site.log")
    site_py = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "demo", "site.py")
    site = subprocess.Popen([sys.executable, site_py, "--port", "0", "--ready", ready, "--log", log,
                             "--watch-pid", str(os.getpid()), *options])
    for _ in range(100):
        if os.path.exists(ready):
            return site, "http://127.0.0.1:%d" % int(open(ready).read().strip()), log
        time.sleep(0.1)
    site.kill()
    raise Failure("the demo site did not start")


def prepare_start(start, config_folders, site_base, ours):
    """The start folder's "data\\mc.cfg" that logs to the console, and a
    config.lua in each folder that points the script's addresses at ours."""
    with open(os.path.join(start, "data", "mc.cfg"), "w") as f:
        f.write("mclog\r\n")
    for folder in config_folders:
        with open(os.path.join(folder, "config.lua"), "w") as f:
            f.write(CONFIG % {"site": site_base.replace(".", "%."), "ours": ours} +
                    SERVER_PANEL % {"combo": COMBO_ID, "font": COMBO_FONT})


def forget_installation(edition):
    """No install marker from an earlier client of the edition in the
    profile: the client takes the start folder's "data" folder (with the
    test's mc.cfg and mcconfig.ini) as its data folder."""
    user = os.environ.get("USER") or getpass.getuser()
    shutil.rmtree(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "zarvo",
                               edition["ZARVO_EDITION_APPNAME"]), ignore_errors=True)


def main():
    exe, edition_env, work, probe_exe, skins = sys.argv[1:6]
    edition = read_edition(edition_env)
    site_base = edition["ZARVO_EDITION_SITE"]
    forget_installation(edition)
    shutil.rmtree(work, ignore_errors=True)
    start = os.path.join(work, "start")
    os.makedirs(os.path.join(start, "data"))
    # The game page offers the signed demo loader's parameters.
    loader = os.path.join(os.path.dirname(exe), "loader_signed.dll")
    site, ours, log = start_site(work, "--pause", "300", "--loader", loader)
    client = backdrop = None
    try:
        prepare_start(start, [start], site_base, ours)
        # The boss key the player set before: Ctrl+Alt+B, enabled.
        with open(os.path.join(start, "data", "mcconfig.ini"), "wb") as f:
            f.write(bytes([ord("B"), 0x06, 0, 0, 1, 0, 0, 0]))
        loader_log, helper_log = os.path.join(work, "loader.log"), os.path.join(work, "helper.log")
        # The platform helper substitute, found by name in the start folder.
        shutil.copy(os.path.join(os.path.dirname(exe), "QQGameProcMsgHelper.dll"), start)
        # A window of one colour under the client's: what the screen shows
        # where the client's windows are not, and a Wine window to take the
        # keyboard while all of the client's are hidden.
        backdrop = subprocess.Popen(["wine", os.path.join(os.path.dirname(exe), "bare_window.exe"),
                                     "%02x%02x%02x" % BACKDROP], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: (1280, 1024) in [w[2:] for w in visible_windows("bare_window.exe")], "the backdrop")
        xdotool("mousemove", 2, 2)
        # The first game sends its page commands, the second (after the
        # server change) none, the third (after the log-off and a new login)
        # the refresh back to the server list.
        commands = f"logindone,helper,openvideo={ours}/video;;refresh={ours}/servers?_t=1"
        client = Client(exe, start, loader_log, helper_log, commands)
        screen = Screen(probe_exe, skins)
        client.expect(f"[MC] Add page at: {ours}/login?_t=")
        client.expect("[MC] Show frame window, 0, 0")
        # The login page shows once its scripts start, over the launcher.
        client.expect("done in window")
        deadline = time.time() + TIMEOUT
        while (680, 370) not in [w[2:] for w in visible_windows()]:
            if time.time() > deadline:
                raise Failure(f"no page window 680x370 over the launcher: {visible_windows()}")
            time.sleep(0.2)
        # Leaving the login page hides it; the server list shows.
        client.expect("[MC] Onload called")
        client.expect("done in window")
        found = client.expect("[MC] Found game url, ")
        if not found.rstrip('"').endswith(f"{ours}/game/?sid=s1"):
            raise Failure(f"the game address: {found}")
        # The main window waits for the game page's parameters, then the game
        # stage begins.
        client.expect("[MC] No game window, continue loop main window.")
        client.expect("[MC] Show game window, game stage 2, mc type 1")
        # The downloaded, checked loader runs the game frame by frame.
        end = time.time() + TIMEOUT
        while not (os.path.exists(loader_log) and "render" in open(loader_log, errors="replace").read()):
            if time.time() > end:
                calls = open(loader_log).read() if os.path.exists(loader_log) else "no call"
                raise Failure(f"the game did not render; the loader saw: {calls!r}")
            time.sleep(0.2)
        requests = open(log).read().split("\n")
        for wanted in ("GET /login?_t=", "POST /login 302", "GET /servers 200", "GET /game/?sid=s1 200"):
            if not any(line.startswith(wanted) or wanted in line for line in requests):
                raise Failure(f"the site saw no {wanted!r}: {requests}")
        # The game page itself was never shown by its navigation.
        shown_after = client.seen[client.seen.index(found) + 1:]
        if any("[MC] Show page" in line for line in shown_after[:3]):
            raise Failure(f"the game page was shown: {shown_after[:3]}")
        # The server information of the login, asked with the login's
        # HTTP-only cookie (the user name is the cookie's), opens the IM
        # window; the loader's page commands reach the dispatcher, each with
        # its effect.
        found = client.expect_all([
            f"[MC] Start download server info from {ours}/info?sid=s1", '"user_name":"demo"',
            f"[MC] Open IM window: {ours}/im", "[MC] _WM_INVOKE called, logindone",
            "[MC] Send msg to tencent client success!", "[MC] _WM_INVOKE called, openvideo"])
        if "[MC] Server data: " not in found['"user_name":"demo"']:
            raise Failure(f"the server data: {found}")
        wait_until(lambda: "sent openvideo" in open(loader_log, errors="replace").read(), "no openvideo sent")
        calls = open(loader_log, errors="replace").read()
        for wanted in ("sent logindone", "sent helper", "sent openvideo 2"):
            if wanted not in calls:
                raise Failure(f"the loader's page command: no {wanted!r} in {calls!r}")
        helper_calls = open(helper_log, errors="replace").read() if os.path.exists(helper_log) else ""
        if "slot4" not in helper_calls:
            raise Failure(f"the platform helper got no message: {helper_calls!r}")
        requests = open(log).read().split("\n")
        for wanted in ("GET /info?sid=s1 200", "GET /im 200", "GET /video 200"):
            if not any(wanted in line for line in requests):
                raise Failure(f"the site saw no {wanted!r}: {requests[-20:]}")
        boss_key(screen)
        server_list_and_change(client, screen, ours, log, loader_log)
        log_off(client, screen, ours, log)
        # The third game's "refresh" moves the start page to the server list
        # and ends the game: the launcher comes back.
        client.expect_all(["[MC] _WM_INVOKE called, refresh", f"[MC] Switch location to: {ours}/servers?_t=1, restart 0"])
        client.expect("[MC] Show frame window")
        wait_until(lambda: "sent refresh" in open(loader_log, errors="replace").read(), "no refresh sent")
        print("flow: login, server list, game address, server information, page commands, boss key, "
              "server change, log-off and refresh passed")
    finally:
        if client:
            client.stop()
            client.save(os.path.join(work, "client.log"))
        if backdrop and backdrop.poll() is None:
            backdrop.kill()
            backdrop.wait()
        site.terminate()
        site.wait()
    forged_loader(exe, site_base, work)


def forged_loader(exe, site_base, work):
    """The same flow with a loader signed with a fresh key under the trusted
    publisher's own name: the client refuses it, and its DllMain never runs."""
    start = os.path.join(work, "forged")
    os.makedirs(os.path.join(start, "data"))
    loader = os.path.join(os.path.dirname(exe), "loader_forged.dll")
    site, ours, _ = start_site(start, "--pause", "0", "--loader", loader)
    client = None
    try:
        prepare_start(start, [start], site_base, ours)
        loader_log = os.path.join(start, "loader.log")
        client = Client(exe, start, loader_log)
        client.expect("[MC] Show game window, game stage 2")
        refused = client.expect("refused: ")
        if "signer's key not on the publisher list" not in refused or "Zarvo Test Publisher" not in refused:
            raise Failure(f"the forged loader's refusal: {refused}")
        client.expect("[MC] Loader ")
        time.sleep(2)  # a load by mistake would have run its DllMain by now
        if os.path.exists(loader_log) and open(loader_log, errors="replace").read().strip():
            raise Failure(f"the forged loader ran: {open(loader_log).read()!r}")
        print("flow: the forged loader was refused before it ran")
    finally:
        if client:
            client.stop()
        site.terminate()
        site.wait()


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
