#!/usr/bin/env python3
"""zarvomc.exe as a whole under Wine, on an X display with a compositing
manager (tools/winenv.sh: winenv_start --display):

1. a script's abort ends the program with exit code 1 after "launcher.lua"
   (the built-in script) still ran, and so does the "/regserver" switch;
2. with a "data" folder in the start directory the data folder moves there
   and "install.inf" names it; "mc.cfg" with "mclog" and "[ZARVO-DEBUG]" =
   "YES" logs to the console; the launcher shows its background with
   per-pixel alpha over the backdrop; pointing at a user button shows its
   hover image; a click runs its onClick; the close button asks, and Yes
   ends the program with exit code 0;
3. a copy without "zarvopage.dll" beside it, on a system that needs the
   scripted page engine, says so in a message box, logs it and ends with
   exit code 1 once the box is answered (no launcher is shown);
4. the start-up integrity check of the program's own file: signed with the
   build's test key it starts; the same file with one signed byte changed,
   or signed under the same name with another key, says why in a message
   box and ends with exit code 1; an unsigned build starts with one log
   line;
5. under a "Program Files" start directory the "data" folder is not used;
   "mc.cfg" turns on the log files "zarvomc-mc<pid>-[Trace].log" and
   "...[Error].log" (UTF-16LE with a byte-order mark) in the profile's data
   folder, and "mcconfig.ini" is read but left as it was.

    program_test.py ZARVOMC.exe BARE_WINDOW.exe SKIN_DIR EDITION_ENV WORK_DIR TEST_SIGNING_DIR

WORK_DIR must not contain "windows" or "program": start directories there
would not be allowed a "data" folder.
"""
import getpass
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from screen_pixels import BACKDROP, alpha_mismatches, alpha_samples, composite, mean_difference, screenshot  # noqa: E402

TIMEOUT = 60  # seconds for anything to appear; Wine on a loaded machine is slow


class Failure(Exception):
    pass


def read_edition(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = value.strip("'")
    return values


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def utf16(text):
    return text.encode("utf-16-le")


def xdotool(*args, check=True):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True, check=check).stdout


def visible_windows(classname):
    out = xdotool("search", "--onlyvisible", "--classname", classname, check=False)
    windows = []
    for w in out.split():
        geometry = xdotool("getwindowgeometry", "--shell", w, check=False)
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        if "WIDTH" in values:
            windows.append((w, int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])))
    return windows


def wait_for(check, what, timeout=TIMEOUT, interval=0.3):
    end = time.time() + timeout
    last = None
    while time.time() < end:
        result = check()
        if result is True or (result and not isinstance(result, str)):
            return result
        last = result
        time.sleep(interval)
    raise Failure(f"{what}: {last}")


class Client:
    """zarvomc.exe started in a directory, its standard output read by lines."""

    def __init__(self, exe, start_dir, args=(), env=None, debug_output=False):
        environment = dict(os.environ)
        environment.update(env or {})
        if debug_output:
            environment["WINEDEBUG"] = "-all,warn+seh"
        self.process = subprocess.Popen(["wine", exe, *args], cwd=start_dir, env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        encoding="utf-8", errors="replace")
        self.lines = queue.Queue()
        self.seen = []
        self.errors = []
        threading.Thread(target=self._read, args=(self.process.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.put(line.rstrip("\r\n"))

    def _read_errors(self):
        for line in self.process.stderr:
            self.errors.append(line.rstrip("\r\n"))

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
        raise Failure(f"no output line with {text!r}; saw {self.seen[-20:]}")

    def wait(self, timeout=TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the client did not end")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Test:
    def __init__(self, exe, bare, skins, edition, work, signing):
        self.exe, self.bare, self.skins, self.work, self.signing = exe, bare, skins, work, signing
        self.edition = read_edition(edition)
        self.title = self.edition["ZARVO_EDITION_TITLE"]
        user = os.environ.get("USER") or getpass.getuser()
        self.profile = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "zarvo",
                                    self.edition["ZARVO_EDITION_APPNAME"])
        self.clients = []
        self.backdrop = None

    def skin(self, name):
        return Image.open(os.path.join(self.skins, name)).convert("RGBA")

    def fresh_dir(self, *parts):
        path = os.path.join(self.work, *parts)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def client(self, start_dir, args=("/noshortcut",), **kw):
        c = Client(self.exe, start_dir, args, **kw)
        self.clients.append(c)
        return c

    def reset_profile(self):
        shutil.rmtree(self.profile, ignore_errors=True)

    # 1
    def abort_exit_code(self):
        self.reset_profile()
        start = self.fresh_dir("abort")
        with open(os.path.join(start, "config.lua"), "w") as f:
            f.write("_launcher:abort()\n")
        c = self.client(start, debug_output=True)
        code = c.wait()
        if code != 1:
            raise Failure(f"abort: exit code {code}")
        page = f"[MC] Add page at: {self.edition['ZARVO_EDITION_ENTRY']}?_t="
        if not any(page in line for line in c.errors):
            raise Failure(f"abort: no {page!r} from the built-in script in {c.errors[-10:]}")
        if os.path.isdir(self.profile):
            raise Failure("abort: a data folder was made")
        os.remove(os.path.join(start, "config.lua"))
        code = self.client(start, args=("/regserver", "/noshortcut")).wait()
        if code != 1:
            raise Failure(f"/regserver: exit code {code}")

    # 3
    def missing_page_module(self):
        self.reset_profile()
        start = self.fresh_dir("no_page_module")
        exe = os.path.join(start, os.path.basename(self.exe))
        shutil.copy(self.exe, exe)
        c = Client(exe, start, ("/noshortcut",), env={"ZARVO_PAGE_ENGINE": "scripted"}, debug_output=True)
        self.clients.append(c)

        def box():
            for w in visible_windows(os.path.basename(exe)):
                if w[3:] != (1200, 780):
                    return w
            return None
        found = wait_for(box, "the message box about the missing page engine")
        line = "[MC] Page engine module missing or not loadable: zarvopage.dll"
        wait_for(lambda: any(line in e for e in c.errors), "the log line of the missing module", timeout=10)
        if c.process.poll() is not None:
            raise Failure("the client ended before the box was answered")
        self.last_shot = screenshot()
        xdotool("key", "--window", found[0], "Return")
        code = c.wait()
        if code != 1:
            raise Failure(f"missing page module: exit code {code}")
        if any(w[3:] == (1200, 780) for w in visible_windows(os.path.basename(exe))):
            raise Failure("missing page module: the launcher was shown")

    # 4
    def integrity(self):
        start = self.fresh_dir("integrity")
        name = os.path.basename(self.exe)
        ours = [os.path.join(self.signing, "zarvo_test_publisher_%s.pem" % part) for part in ("cert", "key")]
        forged = [os.path.join(start, "forged_%s.pem" % part) for part in ("cert", "key")]
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                        "-subj", "/CN=Zarvo Test Publisher", "-keyout", forged[1], "-out", forged[0]],
                       check=True, capture_output=True)

        module = os.path.join(os.path.dirname(self.exe), "zarvopage.dll")

        def signed_copy(folder, cert_key):
            path = os.path.join(self.fresh_dir("integrity", folder), name)
            shutil.copy(module, os.path.dirname(path))  # the pages' engine, as shipped
            subprocess.run(["osslsigncode", "sign", "-certs", cert_key[0], "-key", cert_key[1], "-in", self.exe,
                            "-out", path], check=True, capture_output=True)
            return path
        signed = signed_copy("signed", ours)
        forged_exe = signed_copy("forged", forged)
        tampered = os.path.join(self.fresh_dir("integrity", "tampered"), name)
        data = bytearray(open(signed, "rb").read())
        data[0x50] ^= 0x20  # a letter of the DOS stub's text: signed bytes, never run
        with open(tampered, "wb") as f:
            f.write(data)

        def starts(exe, line):
            self.reset_profile()
            c = Client(exe, os.path.dirname(exe), ("/noshortcut",), debug_output=True)
            self.clients.append(c)
            wait_for(lambda: any(line in e for e in c.errors), f"{line!r} of {exe}")
            wait_for(lambda: any("[MC] Show frame window" in e for e in c.errors), f"the launcher stage of {exe}")
            c.stop()

        def refused(exe, reason):
            self.reset_profile()
            c = Client(exe, os.path.dirname(exe), ("/noshortcut",), debug_output=True)
            self.clients.append(c)
            line = "[MC] The client cannot start: This copy of the client has been changed or damaged: "
            wait_for(lambda: any(line in e and reason in e for e in c.errors), f"{line!r} with {reason!r}")

            def box():
                return next(iter(visible_windows(name)), None)
            found = wait_for(box, f"the message box of {exe}")
            self.last_shot = screenshot()
            xdotool("key", "--window", found[0], "Return")
            code = c.wait()
            if code != 1:
                raise Failure(f"{exe}: exit code {code}")
            if any("[MC] Show frame window" in e for e in c.errors):
                raise Failure(f"{exe}: the launcher stage began")

        starts(signed, "[FG] Integrity of ")
        refused(tampered, "signature does not verify")
        refused(forged_exe, "signer's key not on the publisher list")
        unsigned = os.path.join(self.fresh_dir("integrity", "unsigned"), name)
        shutil.copy(self.exe, unsigned)
        shutil.copy(module, os.path.dirname(unsigned))
        starts(unsigned, "[FG] Unsigned build: the integrity of ")

    def launcher_window(self):
        def find():
            for w in visible_windows("zarvomc.exe"):
                if w[3:] == (1200, 780):
                    return w
            return None
        return wait_for(find, "the launcher window")

    def close_with_yes(self, client, launcher):
        _, x0, y0, _, _ = launcher
        xdotool("mousemove", x0 + 1174, y0 + 170)
        time.sleep(0.4)
        xdotool("click", 1)

        def question():
            for w in visible_windows("zarvomc.exe"):
                if w[0] != launcher[0] and w[3:] != (1200, 780):
                    return w
            return None
        box = wait_for(question, "the quit question")
        if client.process.poll() is not None:
            raise Failure("the client ended before the question was answered")
        xdotool("key", "--window", box[0], "Return")
        code = client.wait()
        if code != 0:
            raise Failure(f"Yes to the quit question: exit code {code}")

    # 2
    def data_folder_console_and_screen(self):
        self.reset_profile()
        start = self.fresh_dir("start")
        data = os.path.join(start, "data")
        os.makedirs(data)
        with open(os.path.join(data, "mc.cfg"), "w") as f:
            f.write("mclog\r\n")
        # config.lua sets "[ZARVO-DEBUG]" (Wine does not pass bracketed names
        # on from the Unix side), and a class member it defines answers the
        # button's browse call.
        with open(os.path.join(start, "config.lua"), "w") as f:
            f.write('_launcher:setEnvironment("[ZARVO-DEBUG]", "YES")\n'
                    'function _Launcher.browse(self, url) print("browse " .. url) end\n')
        c = self.client(start)
        c.expect("[MC] Show frame window, 0, 0")
        marker = os.path.join(self.profile, "install.inf")
        with open(marker, "rb") as f:
            if f.read() != utf16(windows_path(data)):
                raise Failure("install.inf does not hold the data folder's path as UTF-16LE")
        if not os.path.exists(os.path.join(data, "zarvomc.exe")):
            raise Failure("the program did not install its copy in the data folder")
        launcher = self.launcher_window()
        _, x0, y0, _, _ = launcher
        self.background_alpha(x0, y0)
        self.hover_and_click(c, x0, y0)
        self.close_with_yes(c, launcher)

    def background_alpha(self, x0, y0):
        bg = self.skin("bg.png")
        # The buttons, and the page area (446, 284, 680 x 370), where the start
        # page is drawn over the skin as soon as it has something to show.
        buttons = [(1146, 148, 1202, 193), (1106, 132, 1146, 170), (978, 692, 1054, 721), (632, 222, 1102, 257),
                   (446, 284, 1126, 654)]
        samples = alpha_samples(
            bg, 9, lambda x, y: not any(l - 3 <= x <= r + 3 and t - 3 <= y <= b + 3 for l, t, r, b in buttons))
        for kind, points in samples.items():
            if len(points) < 30:
                raise Failure(f"too few {kind} pixels in bg.png to test")

        def check():
            shot = screenshot()
            self.last_shot = shot
            report = alpha_mismatches(shot, bg, samples, x0, y0)
            return True if not report else "; ".join(report)
        wait_for(check, "the launcher's background with per-pixel alpha")
        self.save("launcher")

    def hover_and_click(self, client, x0, y0):
        bg = self.skin("bg.png")
        rect = (632, 222, 742, 257)  # the official-site button

        normal = composite(bg.crop(rect), (self.skin("web1.png"), (0, 0)))
        hover = composite(bg.crop(rect), (self.skin("web2.png"), (0, 0)))
        if mean_difference(normal, hover) < 6:
            raise Failure("web1.png and web2.png look alike")
        xdotool("mousemove", x0 + 687, y0 + 240)

        def check():
            shot = screenshot()
            self.last_shot = shot
            got = shot.crop((x0 + rect[0], y0 + rect[1], x0 + rect[2], y0 + rect[3]))
            d = mean_difference(got, hover)
            return True if d < 6 else f"differs from the hover image by {d:.1f}, from the normal one by " \
                                      f"{mean_difference(got, normal):.1f}"
        wait_for(check, "the hover image")
        self.save("hover")
        xdotool("click", 1)
        client.expect("browse " + self.edition["ZARVO_EDITION_WEBURL"])

    # 3
    def log_files(self):
        self.reset_profile()
        start = self.fresh_dir("Program Files", "game")
        os.makedirs(os.path.join(start, "data"))
        os.makedirs(self.profile)
        with open(os.path.join(self.profile, "mc.cfg"), "wb") as f:
            f.write(b"\xff\xfe" + utf16("mclog"))
        settings = b"\x42\x06\x00\x00\x01\x00\x00\x00"
        with open(os.path.join(self.profile, "mcconfig.ini"), "wb") as f:
            f.write(settings)
        c = self.client(start)
        names = re.compile(r"^zarvomc-mc(\d+)-\[(Trace|Error)\]\.log$")
        shown = utf16("[MC] Show frame window, 0, 0\r\n")

        def trace_file():
            for name in os.listdir(self.profile):
                m = names.match(name)
                if m and m.group(2) == "Trace":
                    with open(os.path.join(self.profile, name), "rb") as f:
                        if shown in f.read():
                            return int(m.group(1))
            return None
        pid = wait_for(trace_file, "a trace log file showing the frame stage")
        self.close_with_yes(c, self.launcher_window())
        files = sorted(n for n in os.listdir(self.profile) if names.match(n))
        if files != [f"zarvomc-mc{pid}-[Error].log", f"zarvomc-mc{pid}-[Trace].log"]:
            raise Failure(f"log files {files}")
        with open(os.path.join(self.profile, f"zarvomc-mc{pid}-[Trace].log"), "rb") as f:
            trace = f.read()
        if not trace.startswith(b"\xff\xfe") or not trace.endswith(b"\r\x00\n\x00"):
            raise Failure("the trace file is not UTF-16LE with a mark and CR LF line ends")
        if re.search(rb"\d\x00\d\x00\d\x00\d\x00/\x00\d\x00\d\x00/\x00", trace) is None:
            raise Failure("no time stamps in the trace file")
        with open(os.path.join(self.profile, f"zarvomc-mc{pid}-[Error].log"), "rb") as f:
            if not f.read().startswith(b"\xff\xfe"):
                raise Failure("the error file has no byte-order mark")
        if os.listdir(os.path.join(start, "data")):
            raise Failure("the data folder under Program Files was used")
        if os.path.exists(os.path.join(self.profile, "install.inf")):
            raise Failure("an install.inf was written")
        with open(os.path.join(self.profile, "mcconfig.ini"), "rb") as f:
            if f.read() != settings:
                raise Failure("mcconfig.ini changed")

    def save(self, name):
        if getattr(self, "last_shot", None) is not None:
            os.makedirs(os.path.join(self.work, "screens"), exist_ok=True)
            self.last_shot.save(os.path.join(self.work, "screens", f"{name}.png"))

    def run(self):
        shutil.rmtree(os.path.join(self.work, "screens"), ignore_errors=True)
        self.abort_exit_code()
        self.missing_page_module()
        self.integrity()
        self.backdrop = subprocess.Popen(["wine", self.bare, "%02x%02x%02x" % BACKDROP],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: bool(visible_windows("bare_window.exe")), "the backdrop")
        xdotool("mousemove", 2, 2)
        self.data_folder_console_and_screen()
        self.log_files()

    def stop(self):
        for c in self.clients:
            c.stop()
        if self.backdrop and self.backdrop.poll() is None:
            self.backdrop.kill()
            self.backdrop.wait()
        self.reset_profile()


def main():
    if not os.environ.get("DISPLAY") or not os.environ.get("WINEPREFIX"):
        print("needs Wine and an X display: run under tools/winenv.sh (winenv_start --display)")
        return 1
    test = Test(*sys.argv[1:7])
    try:
        test.run()
    except Failure as failure:
        print(f"FAILED: {failure}")
        test.save("failure")
        return 1
    finally:
        test.stop()
    print("program test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
