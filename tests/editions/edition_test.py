#!/usr/bin/env python3
"""./zarvo edition as an operator runs it, on tests/editions/sample and on
broken copies of it:

1. each broken folder stops with exit code 1 and one line naming the file
   and the fault, and OUT holds no executable afterwards;
2. the sample folder builds OUT/zarvosample.exe, warning about the skin its
   script names but lacks; the executable's resources are the folder's
   bytes (script, config, skins, icon) and its version resource carries the
   edition's title, description and version;
3. a second run with the folder unchanged builds nothing and leaves the
   executable as it was;
4. under Wine (tools/winenv.sh: winenv_start --display) the executable
   shows the sample's launcher: the folder's background on screen;
5. after a skin of a copy of the folder is redrawn and one is added, the
   next run's executable carries both.

    edition_test.py SOURCE_DIR WORK_DIR
"""
import getpass
import os
import shutil
import subprocess
import sys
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
          f"sample: OUT holds the executable and the page engine module, nothing else ({files_in(out)})")
    warnings = [line for line in stderr if "warning" in line]
    check(len(warnings) == 1 and warnings[0].endswith("names skins the edition lacks: min1.png"),
          f"sample: the skin the script names but lacks is reported ({warnings})")

    res = pe_resources.resources(exe)
    ours = {name for kind, name in res if kind == "ZARVORES"}
    check(ours == {"LAUNCHER.LUA", "CONFIG.LUA", "BG.PNG", "CLOSE1.PNG", "TRUST.TXT"}, f"sample: ZARVORES resources {ours}")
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

    before = os.stat(exe).st_mtime_ns
    code, stdout, stderr = edition(top, sample, out)
    with open(os.path.join(top, "build", "edition.log")) as f:
        log = f.read()
    check(code == 0 and any("is up to date" in line for line in stdout), f"second run: up to date ({stdout})")
    check("ninja: no work to do" in log, f"second run: the build did nothing ({log.strip()[-300:]})")
    check(os.stat(exe).st_mtime_ns == before, "second run: the executable was not rewritten")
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


def shows_launcher(exe, sample, work):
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
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
    user = os.environ.get("USER") or getpass.getuser()
    shutil.rmtree(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", user, "zarvo", "zarvosample"),
                  ignore_errors=True)


def main():
    top, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    sample = os.path.join(top, "tests", "editions", "sample")
    os.makedirs(work, exist_ok=True)
    bad_folders(top, sample, work)
    exe = built_client(top, sample, work)
    if exe:
        shows_launcher(exe, sample, work)
    changed_folder(top, sample, work)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
