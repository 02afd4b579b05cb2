#!/usr/bin/env python3
"""./zarvo edition as an operator runs it, on tests/editions/sample and on
broken copies of it:

1. each broken folder stops with exit code 1 and one line naming the file
   and the fault, and OUT holds no executable afterwards;
2. the sample folder builds OUT/zarvosample.exe and OUT/zarvopage.dll (the
   page engine the client loads from beside itself), warning about the skin
   its script names but lacks; the executable's resources are the folder's
   bytes (script, config, skins, icon) and its settings (EDITION.TXT), and
   its version resource carries the edition's title, description and
   version;
3. a second run with the folder unchanged builds nothing and rewrites no
   file of OUT;
4. under Wine (tools/winenv.sh: winenv_start --display) the executable
   shows the sample's launcher: the folder's background on screen, the
   edition's title as its caption, and its start page (the edition's site,
   read by its launcher.lua from the table "edition") requested from a
   server of the test's own through the page engine beside it;
5. a copy whose config.lua fails: the client shows a box with the edition's
   title, ends with exit code 1 when it is answered, and its error log
   (turned on by "mc.cfg") holds config.lua's line and reason;
6. after a skin of a copy of the folder is redrawn and one is added, the
   next run's executable carries both; so does a run after the build
   tree's files of the edition were deleted.

    edition_test.py SOURCE_DIR WORK_DIR
"""
import getpass
import http.server
import os
import shutil
import subprocess
import sys
import threading
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import pe_resources  # noqa: E402
import zblock  # noqa: E402
from tests.screen_pixels import close, screenshot  # noqa: E402

TIMEOUT = 60  # seconds for the window to appear; Wine on a loaded machine is slow

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def edition(top, folder, out):
    r = subprocess.run([os.path.join(top, "zarvo"), "edition", folder, out], cwd=top, capture_output=True,
                       text=True)
    return r.returncode, r.stdout.splitlines(), r.stderr.splitlines()


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def read(path):
    with open(path, "rb") as f:
        return f.read()


def without_line(text, prefix):
    return "".join(line for line in text.splitlines(True) if not line.startswith(prefix))


# name, how the copy is broken, what the one error line must say
def break_conf_app_name(d):
    with open(os.path.join(d, "edition.conf")) as f:
        text = f.read()
    with open(os.path.join(d, "edition.conf"), "w") as f:
        f.write(without_line(text, "appName"))


def break_conf_key(d):
    with open(os.path.join(d, "edition.conf"), "a") as f:
        f.write("tilte = typo\n")


def break_png(d):
    with open(os.path.join(d, "skins", "broken.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + b"\0\0\0\rIHDR" + b"not a picture" * 4)


def break_skin_name(d):
    shutil.copy(os.path.join(d, "skins", "bg.png"), os.path.join(d, "skins", "2nd bg.png"))


def break_icon(d):
    shutil.copy(os.path.join(d, "skins", "bg.png"), os.path.join(d, "icon.ico"))


def break_script(d):
    with open(os.path.join(d, "launcher.lua"), "a") as f:
        f.write("local = 1\n")


def break_config(d):
    with open(os.path.join(d, "config.lua"), "a") as f:
        f.write("if then\n")


def break_run_config(d):
    with open(os.path.join(d, "config.lua"), "a") as f:
        f.write("error('boom')\n")


def break_run_launcher(d):
    with open(os.path.join(d, "launcher.lua"), "a") as f:
        f.write("_launcher:noSuchMethod()\n")


def conf_line(line):
    def spoil(d):
        with open(os.path.join(d, "edition.conf")) as f:
            text = f.read()
        key = line.split("=")[0].strip()
        with open(os.path.join(d, "edition.conf"), "w") as f:
            f.write(without_line(text, key) + line + "\n")
    return spoil


def count_lines(path):
    with open(path) as f:
        return len(f.read().splitlines())


def break_app_name(d):
    with open(os.path.join(d, "edition.conf")) as f:
        text = f.read()
    with open(os.path.join(d, "edition.conf"), "w") as f:
        f.write(without_line(text, "appName") + "appName = ../outside\n")


BAD = [
    ("missing appName", break_conf_app_name, lambda d: "edition.conf: appName is missing"),
    ("appName that leads out of its folder", break_app_name,
     lambda d: "edition.conf: appName '../outside' must be"),
    ("misspelt setting", break_conf_key,
     lambda d: f"edition.conf:{count_lines(os.path.join(d, 'edition.conf'))}: unknown setting 'tilte'"),
    ("PNG that does not decode", break_png, lambda d: "skins/broken.png: does not decode as a PNG"),
    ("skin name that is no resource name", break_skin_name,
     lambda d: "skins/2nd bg.png: a skin's file name must begin with a letter"),
    ("icon that is not an .ico", break_icon, lambda d: "icon.ico: not an .ico file"),
    ("launcher.lua that does not compile", break_script,
     lambda d: f"launcher.lua: does not compile: line {count_lines(os.path.join(d, 'launcher.lua'))}:"),
    ("config.lua that does not compile", break_config,
     lambda d: f"config.lua: does not compile: line {count_lines(os.path.join(d, 'config.lua'))}:"),
    ("site that is not http", conf_line("site = ftp:/oops"),
     lambda d: "edition.conf: site 'ftp:/oops' is not an http or https address"),
    ("malformed address", conf_line("site = http://exa mple.com/a b"),
     lambda d: "edition.conf: site 'http://exa mple.com/a b' is not an address"),
    ("version part above 65535", conf_line("version = 2.70000"),
     lambda d: "edition.conf: version '2.70000': each of its first four numbers must be at most 65535"),
    ("config.lua that fails when it runs", break_run_config,
     lambda d: f"config.lua:{count_lines(os.path.join(d, 'config.lua'))}: boom"),
    ("launcher.lua calling a method _launcher lacks", break_run_launcher,
     lambda d: f"launcher.lua:{count_lines(os.path.join(d, 'launcher.lua'))}: attempt to call method 'noSuchMethod'"),
]


def bad_folders(top, sample, work):
    for name, spoil, expected in BAD:
        folder = os.path.join(work, "bad")
        out = os.path.join(work, "bad-out")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(out, ignore_errors=True)
        shutil.copytree(sample, folder)
        spoil(folder)
        want = expected(folder)
        code, stdout, stderr = edition(top, folder, out)
        errors = [line for line in stderr + stdout if line.startswith("edition: ") and "warning" not in line]
        check(code == 1, f"{name}: exit code 1 (got {code})")
        check(len(errors) == 1 and want in errors[0], f"{name}: one line with {want!r} (got {errors})")
        check(files_in(out) == [], f"{name}: nothing in OUT (got {files_in(out)})")


def built_client(top, sample, work):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    code, stdout, stderr = edition(top, sample, out)
    if not check(code == 0, f"sample: built (exit code {code}: {stderr[-5:]})"):
        return None
    exe = os.path.join(out, "zarvosample.exe")
    check(files_in(out) == ["zarvopage.dll", "zarvosample.exe"],
          f"sample: OUT holds the executable and the page engine ({files_in(out)})")
    check(read(os.path.join(out, "zarvopage.dll")) == read(os.path.join(top, "build", "win32", "bin", "zarvopage.dll")),
          "sample: OUT's zarvopage.dll is the build's")
    warnings = [line for line in stderr if "warning" in line]
    check(len(warnings) == 1 and warnings[0].endswith("names skins the edition lacks: min1.png"),
          f"sample: the skin the script names but lacks is reported ({warnings})")

    res = pe_resources.resources(exe)
    ours = {name for kind, name in res if kind == "ZARVORES"}
    check(ours == {"LAUNCHER.LUA", "CONFIG.LUA", "BG.PNG", "CLOSE1.PNG", "TRUST.TXT", "EDITION.TXT"},
          f"sample: ZARVORES resources {ours}")
    settings = dict(line.split("=", 1) for line in
                    res.get(("ZARVORES", "EDITION.TXT"), b"").decode("utf-8").splitlines())
    check(settings.get("appName") == "zarvosample" and settings.get("title") == "Sample Edition 样例"
          and settings.get("site") == "http://127.0.0.1:9" and settings.get("entry") == "http://127.0.0.1:9/login",
          f"sample: EDITION.TXT carries the settings ({settings})")
    # The trust lists the program reads at run time, as edition.conf names them.
    trust = res.get(("ZARVORES", "TRUST.TXT"), b"").decode("utf-8")
    check(trust == "publisherKey=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff Sample Publisher\n"
          "publisherKey=ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100 Sample Publisher, second key\n"
          "loaderDigest=0123456789abcdef0123456789ABCDEF\nstartFolderConfig=no\n", f"sample: TRUST.TXT {trust!r}")
    check(zblock.unpack(res.get(("ZARVORES", "LAUNCHER.LUA"), b"")) == read(os.path.join(sample, "launcher.lua")),
          "sample: LAUNCHER.LUA is the folder's launcher.lua")
    check(res.get(("ZARVORES", "CONFIG.LUA")) == read(os.path.join(sample, "config.lua")),
          "sample: CONFIG.LUA is the folder's config.lua")
    for skin in ("bg.png", "close1.png"):
        check(res.get(("ZARVORES", skin.upper())) == read(os.path.join(sample, "skins", skin)),
              f"sample: {skin.upper()} is the folder's skin")
    group = res.get((14, 101))
    images = pe_resources.icon_images(os.path.join(sample, "icon.ico"))
    check(group is not None and [res.get((3, i)) for i in pe_resources.group_icon_ids(group)] == images,
          "sample: icon 101 holds the images of icon.ico")
    version = res.get((16, 1), b"")
    strings = pe_resources.version_strings(version) if version else {}
    want = {"ProductName": "Sample Edition 样例", "FileDescription": 'Zarvo sample edition "for tests"',
            "FileVersion": "2.3.4 beta", "ProductVersion": "2.3.4 beta", "CompanyName": "Sample Operator",
            "InternalName": "zarvosample", "OriginalFilename": "zarvosample.exe"}
    check(strings == want, f"sample: version strings {strings}")
    check(version and pe_resources.fixed_version(version) == (2, 3, 4, 0), "sample: file version 2.3.4.0")

    before = [os.stat(os.path.join(out, name)).st_mtime_ns for name in files_in(out)]
    code, stdout, stderr = edition(top, sample, out)
    with open(os.path.join(top, "build", "edition.log")) as f:
        log = f.read()
    check(code == 0 and sum("is up to date" in line for line in stdout) == 2, f"second run: up to date ({stdout})")
    check("ninja: no work to do" in log, f"second run: the build did nothing ({log.strip()[-300:]})")
    check([os.stat(os.path.join(out, name)).st_mtime_ns for name in files_in(out)] == before,
          "second run: no file of OUT was rewritten")
    return exe


def changed_folder(top, sample, work):
    """A copy of the folder, built, then with one skin redrawn and one added:
    the next run carries both."""
    folder, out = os.path.join(work, "changed"), os.path.join(work, "changed-out")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(sample, folder)
    code, _, stderr = edition(top, folder, out)
    if not check(code == 0, f"changed: first build ({stderr[-3:]})"):
        return
    bg = Image.open(os.path.join(folder, "skins", "bg.png")).convert("RGBA")
    bg.putpixel((0, 0), (1, 2, 3, 255))
    bg.save(os.path.join(folder, "skins", "bg.png"))
    shutil.copy(os.path.join(folder, "skins", "close1.png"), os.path.join(folder, "skins", "min1.png"))
    code, _, stderr = edition(top, folder, out)
    check(code == 0 and not any("warning" in line for line in stderr),
          f"changed: rebuilt, the added skin ends the warning ({stderr[-3:]})")
    res = pe_resources.resources(os.path.join(out, "zarvosample.exe"))
    check(res.get(("ZARVORES", "BG.PNG")) == read(os.path.join(folder, "skins", "bg.png")),
          "changed: BG.PNG holds the redrawn skin")
    check(res.get(("ZARVORES", "MIN1.PNG")) == read(os.path.join(folder, "skins", "min1.png")),
          "changed: the added MIN1.PNG is in")
    # The build tree's own files of the edition deleted (as a clean-up
    # does) and the tree configured again without them: the next run
    # registers the edition again and builds it.
    tree = os.path.join(top, "build", "win32")
    shutil.rmtree(os.path.join(tree, "editions", "zarvosample"), ignore_errors=True)
    subprocess.run(["cmake", tree], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bg.putpixel((1, 0), (4, 5, 6, 255))
    bg.save(os.path.join(folder, "skins", "bg.png"))
    code, _, stderr = edition(top, folder, out)
    check(code == 0, f"changed: built again after the tree's edition files were deleted ({stderr[-3:]})")
    res = pe_resources.resources(os.path.join(out, "zarvosample.exe"))
    check(res.get(("ZARVORES", "BG.PNG")) == read(os.path.join(folder, "skins", "bg.png")),
          "changed: BG.PNG holds the skin redrawn after the tree's edition files were deleted")


def visible_window(classname, size):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", classname],
                         capture_output=True, text=True).stdout
    for w in out.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], capture_output=True,
                                  text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        if "WIDTH" in values and (int(values["WIDTH"]), int(values["HEIGHT"])) == size:
            return int(values["X"]), int(values["Y"])
    return None


def background_mismatches(shot, bg, x0, y0):
    """Sampled points of the background (away from the buttons and the start
    page) whose screen pixel is not the picture's."""
    points = [(x, y) for y in range(4, bg.height, 12) for x in range(4, bg.width, 12)
              if not (y < 40 and x > 400) and not (40 <= x < 200 and 200 <= y < 300)]
    wrong = [p for p in points if not close(shot.getpixel((x0 + p[0], y0 + p[1])), bg.getpixel(p)[:3], 8)]
    return wrong, len(points)


class Site:
    """An HTTP server on 127.0.0.1 that notes the paths asked of it."""

    def __init__(self):
        paths = self.paths = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                paths.append(self.path)
                body = b"<html><head><title>sample</title></head><body>sample start</body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def data_folder(app):
    user = os.environ.get("USER") or getpass.getuser()
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "zarvo", app)


def window_name(classname, size):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", classname],
                         capture_output=True, text=True).stdout
    for w in out.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], capture_output=True,
                                  text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        if "WIDTH" in values and (int(values["WIDTH"]), int(values["HEIGHT"])) == size:
            return subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
    return None


def set_site(folder, site):
    conf = os.path.join(folder, "edition.conf")
    with open(conf, encoding="utf-8") as f:
        text = f.read()
    with open(conf, "w", encoding="utf-8") as f:
        f.write(without_line(text, "site") + f"site = {site}\n")


def shows_launcher(top, sample, work):
    """A copy of the sample whose site is the test's server, built into an OUT
    of its own and started from there."""
    folder, out = os.path.join(work, "served"), os.path.join(work, "served-out")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(sample, folder)
    site = Site()
    try:
        set_site(folder, f"http://127.0.0.1:{site.port}")
        code, _, stderr = edition(top, folder, out)
        if check(code == 0, f"served: built ({stderr[-3:]})"):
            run_launcher(os.path.join(out, "zarvosample.exe"), sample, work, site)
    finally:
        site.stop()


def run_launcher(exe, sample, work, site):
    start = os.path.join(work, "run")
    shutil.rmtree(start, ignore_errors=True)
    os.makedirs(start)
    bg = Image.open(os.path.join(sample, "skins", "bg.png")).convert("RGBA")
    client = subprocess.Popen(["wine", exe, "/noshortcut"], cwd=start, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        end, at, wrong, total = time.time() + TIMEOUT, None, None, 0
        while time.time() < end and client.poll() is None:
            at = visible_window("zarvosample.exe", bg.size)
            if at:
                wrong, total = background_mismatches(screenshot(), bg, *at)
                if len(wrong) <= total * 0.02:
                    break
            time.sleep(0.5)
        check(at is not None, "Wine: the sample's 480 x 320 launcher window shows")
        if at:
            check(wrong is not None and len(wrong) <= total * 0.02,
                  f"Wine: the launcher shows the folder's background ({len(wrong or [])}/{total} points differ)")
            name = window_name("zarvosample.exe", bg.size)
            check(name == "Sample Edition 样例", f"Wine: the launcher's caption is the edition's title ({name!r})")
        while time.time() < end and "/sample-start" not in site.paths:
            time.sleep(0.2)
        check("/sample-start" in site.paths,
              f"Wine: the start page on the edition's site was requested through zarvopage.dll ({site.paths})")
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
    shutil.rmtree(data_folder("zarvosample"), ignore_errors=True)


def box_drawing(box):
    """The box draws its caption and its close button itself: the caption's
    text on the caption bar, and a cross (not a letter) in the close button,
    the square at the bar's right end."""
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", box], capture_output=True,
                              text=True).stdout
    v = {k: int(n) for k, n in (line.split("=", 1) for line in geometry.split() if "=" in line) if n.isdigit()}
    if not check("WIDTH" in v, f"Wine: the box's place is known ({geometry!r})"):
        return
    shot = screenshot()
    x0, y0, w = v["X"] + 1, v["Y"] + 1, v["WIDTH"] - 2  # inside its one-pixel border
    bar = shot.getpixel((x0 + w - 34, y0 + 3))
    def cross_at(cx, cy):
        ink = [(cx + dx, cy + dy) for dx, dy in ((-4, -4), (4, 4), (4, -4), (-4, 4), (0, 0))]
        clear = [(cx + dx, cy + dy) for dx, dy in ((0, -5), (0, 5), (-5, 0), (5, 0), (-9, -9), (9, 9))]
        return all(not close(shot.getpixel(p), bar, 40) for p in ink) and \
            all(close(shot.getpixel(p), bar, 40) for p in clear)

    # Where the frame puts the client area differs a little: the cross is
    # looked for near the middle of the bar's last 30 pixels.
    found = [(dx, dy) for dx in range(-6, 7) for dy in range(-6, 7) if cross_at(x0 + w - 15 + dx, y0 + 15 + dy)]
    check(bool(found), "Wine: the box's close button is a drawn cross")
    text = sum(1 for x in range(x0 + 10, x0 + w - 40) for y in range(y0 + 6, y0 + 24)
               if not close(shot.getpixel((x, y)), bar, 60))
    check(text > 30, f"Wine: the box's caption is drawn ({text} pixels of text)")


def script_error_box(top, sample, work):
    """A copy whose config.lua fails at run time (built past the check by
    failing only under the client: it reads the program's own name)."""
    folder, out = os.path.join(work, "failing"), os.path.join(work, "failing-out")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(sample, folder)
    with open(os.path.join(folder, "config.lua"), "a") as f:
        f.write("if _launcher.exeName == 'zarvosample.exe' then error('boom at start') end\n")
    line = count_lines(os.path.join(folder, "config.lua"))
    code, _, stderr = edition(top, folder, out)
    if not check(code == 0, f"failing: built ({stderr[-3:]})"):
        return
    data = data_folder("zarvosample")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    with open(os.path.join(data, "mc.cfg"), "w") as f:
        f.write("mclog\n")
    start = os.path.join(work, "run-failing")
    shutil.rmtree(start, ignore_errors=True)
    os.makedirs(start)
    client = subprocess.Popen(["wine", os.path.join(out, "zarvosample.exe"), "/noshortcut"], cwd=start,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        r = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Sample Edition 样例$"],
                           capture_output=True,
                           text=True, timeout=TIMEOUT)
        boxes = r.stdout.split()
        check(len(boxes) >= 1, "Wine: a box with the edition's title shows the script error")
        if boxes:
            time.sleep(1)
            box_drawing(boxes[0])
        logs = [n for n in os.listdir(data) if n.endswith("[Error].log")]
        text = ""
        for name in logs:
            with open(os.path.join(data, name), "rb") as f:
                text += f.read().decode("utf-16", "replace")
        check(f"config.lua:{line}: boom at start" in text, f"Wine: the error log holds the script's error ({logs})")
        for box in boxes:
            subprocess.run(["xdotool", "key", "--window", box, "Return"], capture_output=True)
        code = client.wait(timeout=TIMEOUT)
        check(code == 1, f"Wine: the client ends with exit code 1 after the box (got {code})")
    except subprocess.TimeoutExpired:
        check(False, "Wine: the script error's box appears and the client ends")
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
        shutil.rmtree(data, ignore_errors=True)


def main():
    top, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    sample = os.path.join(top, "tests", "editions", "sample")
    os.makedirs(work, exist_ok=True)
    bad_folders(top, sample, work)
    built_client(top, sample, work)
    shows_launcher(top, sample, work)
    script_error_box(top, sample, work)
    changed_folder(top, sample, work)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
