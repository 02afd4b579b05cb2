#!/usr/bin/env python3
"""The client's pages under Wine with the scripted page engine, against the
demo operator site started on a free port: the start page floats over the
launcher once its scripts start, the login page sends its form by itself,
the server list picks a server, and the game address ends the frame stage
("[MC] Found game url") with the page kept hidden. In the game the demo
edition asks the site for the login's server information (with the
login's HTTP-only cookie), which opens the IM window, and the demo loader
sends its page commands to its own window: "logindone", the platform
helper's message (1281), "openvideo" (the popup page opens) and "refresh"
(the start page moves to the server list and the launcher comes back).
The built-in script names the site's fixed port; config.lua points its
addresses at the port the test's site got.

    flow_test.py ZARVOMC.exe EDITION_ENV WORK_DIR
"""
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

TIMEOUT = 90


class Failure(Exception):
    pass


def read_edition(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = value.strip("'")
    return values


def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True).stdout


def visible_windows():
    windows = []
    for w in xdotool("search", "--onlyvisible", "--classname", "zarvomc.exe").split():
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
            f.write(CONFIG % {"site": site_base.replace(".", "%."), "ours": ours})


def main():
    exe, edition_env, work = sys.argv[1:4]
    edition = read_edition(edition_env)
    site_base = edition["ZARVO_EDITION_SITE"]
    shutil.rmtree(work, ignore_errors=True)
    start = os.path.join(work, "start")
    os.makedirs(os.path.join(start, "data"))
    # The game page offers the signed demo loader's parameters.
    loader = os.path.join(os.path.dirname(exe), "loader_signed.dll")
    site, ours, log = start_site(work, "--pause", "300", "--loader", loader)
    client = None
    try:
        prepare_start(start, [start], site_base, ours)
        loader_log, helper_log = os.path.join(work, "loader.log"), os.path.join(work, "helper.log")
        # The platform helper substitute, found by name in the start folder.
        shutil.copy(os.path.join(os.path.dirname(exe), "QQGameProcMsgHelper.dll"), start)
        commands = f"logindone,helper,openvideo={ours}/video,refresh={ours}/servers?_t=1"
        client = Client(exe, start, loader_log, helper_log, commands)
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
        # its effect; "refresh" moves the start page and ends the game.
        found = client.expect_all([
            f"[MC] Start download server info from {ours}/info?sid=s1", '"user_name":"demo"',
            f"[MC] Open IM window: {ours}/im", "[MC] _WM_INVOKE called, logindone",
            "[MC] Send msg to tencent client success!", "[MC] _WM_INVOKE called, openvideo",
            "[MC] _WM_INVOKE called, refresh", f"[MC] Switch location to: {ours}/servers?_t=1, restart 0"])
        if "[MC] Server data: " not in found['"user_name":"demo"']:
            raise Failure(f"the server data: {found}")
        client.expect("[MC] Show frame window")
        calls = open(loader_log, errors="replace").read()
        for wanted in ("sent logindone", "sent helper", "sent openvideo 2", "sent refresh"):
            if wanted not in calls:
                raise Failure(f"the loader's page command: no {wanted!r} in {calls!r}")
        helper_calls = open(helper_log, errors="replace").read() if os.path.exists(helper_log) else ""
        if "slot4" not in helper_calls:
            raise Failure(f"the platform helper got no message: {helper_calls!r}")
        requests = open(log).read().split("\n")
        for wanted in ("GET /info?sid=s1 200", "GET /im 200", "GET /video 200"):
            if not any(wanted in line for line in requests):
                raise Failure(f"the site saw no {wanted!r}: {requests[-20:]}")
        print("flow: login, server list, game address, server information and page commands passed")
    finally:
        if client:
            client.stop()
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
