#!/usr/bin/env python3
"""Turns an edition folder into the inputs of a branded client build.

    edition.py check DIR [--zarvotool TOOL] [--register TREE]
                                              every check (scripts compiled by TOOL, then run once
                                              against its _launcher stand-in); warnings and
                                              the first error on stderr; then registers the folder's
                                              client target in the Windows build tree TREE and
                                              prints "TARGET EXE"
    edition.py prepare DIR GEN [--drawn DIR] [--depfile FILE]
                                              writes GEN/resources.rc (scripts, skins, animation,
                                              icon, version resource) and GEN/edition.env
    edition.py settings DIR OUT               the filled built-in script, edition.h, edition.env
    edition.py draw DIR OUT                   the drawn skin of a "drawnSkin = yes" edition
    edition.py install OUT FILE...            copies each FILE into the folder OUT when its bytes differ
    edition.py build DIR --zarvotool TOOL --tree TREE --log FILE [--out OUT] [--jobs N]
                                              check (registering in TREE), build the client target
                                              in TREE (its output in FILE), install into OUT
                                              (default build/editions/<appName>/)

The folder (see README.md, "Editions"):
    edition.conf   "key = value" lines (UTF-8, "#" starts a comment); the only required key is
                   appName; "publisherKey", "publisherCert", "publisher" and "loaderDigest"
                   may be given more than once
    launcher.lua   optional: compiled in as LAUNCHER.LUA instead of the built-in script
    config.lua     optional: compiled in as CONFIG.LUA
    skins/*.png    each one compiled in under its file name
                   (the trust lists, when named, go in as TRUST.TXT)
    loading.gif    optional: IDR_LOADING
    icon.ico       optional: icon 101

A bad folder stops with one line "edition: FILE: reason" and exit code 1.
Outputs are written only when their bytes change, so an unchanged folder
rebuilds nothing.
"""
import hashlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import png_check  # noqa: E402
import zblock  # noqa: E402

# subprocess, tempfile, shutil, shlex and publisher_key are imported where
# they are needed: the build runs this script for every rebuild of an
# edition's resources, and Python's start-up is most of what that costs.

TEMPLATE = os.path.join(TOP, "launcher", "builtin", "launcher.lua.in")
DRAW = os.path.join(TOP, "tools", "skins", "draw_skins.py")

# The built-in script's addresses, by the local names it gives them.
URL_KEYS = ["dlurl", "entry", "logout", "servers", "servers2", "gamepage", "gamepage2", "gamepage3", "weburl",
            "bbsurl", "chargeurl", "faqurl", "pluginurl", "mcurl", "channelurl", "infourl"]
# Defaults below "site" for an edition that gives only its base address.
SITE_PATHS = {"dlurl": "/download/", "entry": "/login", "logout": "/login", "servers": "/servers",
              "gamepage": "/game/", "gamepage2": "/play/", "weburl": "/", "bbsurl": "/bbs/", "chargeurl": "/pay/",
              "faqurl": "/faq/", "pluginurl": "/files/zarvosetup.exe", "mcurl": "/files/zarvomc.exe"}
SINGLE_KEYS = ["appName", "title", "version", "description", "company", "exeName", "site", "drawnSkin",
               "blockListUrl", "supportUrl", "startFolderConfig"] + URL_KEYS
LIST_KEYS = ["publisher", "publisherKey", "publisherCert", "loaderDigest"]

APP_NAME = re.compile(r"[a-z0-9][a-z0-9_-]{0,31}\Z")
EXE_NAME = re.compile(r"[A-Za-z0-9_][A-Za-z0-9_.\-]{0,59}\.exe\Z", re.I)
# What the client loads from its own folder, built beside it in the Windows
# build tree's bin/: OUT gets these with the executable.
BESIDE = ["zarvopage.dll"]
# Resource names in a windres script: a word that begins with a letter or "_".
SKIN_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.\-]*\.png\Z", re.I)
DIGEST = re.compile(r"[0-9a-fA-F]{32}\Z")
# A pinned publisher: the SHA-256 of its certificate's SubjectPublicKeyInfo,
# then optionally its name for messages.
PUBLISHER_KEY = re.compile(r"([0-9a-fA-F]{64})(?:[ \t]+(.*))?\Z")
CONTROL = re.compile(r"[\x00-\x1f\x7f]")
SKIN_LITERAL = re.compile(r"""["']([^"'\\\r\n]+\.png)["']""", re.I)


class EditionError(Exception):
    pass


def fail(where, reason):
    raise EditionError(f"{where}: {reason}")


# ---- reading the folder -----------------------------------------------------

class Edition:
    def __init__(self, folder):
        self.dir = os.path.abspath(folder)
        self.label = folder.rstrip("/") or "/"
        if not os.path.isdir(self.dir):
            fail(self.label, "no such folder")
        self.settings = self.read_settings()
        s = self.settings
        self.app_name = s["appName"]
        self.title = s.get("title") or self.app_name
        self.version = s.get("version") or "1.0"
        self.description = s.get("description") or self.title
        self.exe_name = s.get("exeName") or self.app_name + ".exe"
        self.drawn = s.get("drawnSkin", "no") == "yes"
        self.urls = {}
        site = s.get("site", "").rstrip("/")
        for key in URL_KEYS:
            default = site + SITE_PATHS[key] if site and key in SITE_PATHS else ""
            self.urls[key] = s.get(key, default)

        check_settings(self)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def where(self, *parts):
        return os.path.join(self.label, *parts)

    def read_settings(self):
        conf = self.path("edition.conf")
        where = self.where("edition.conf")
        if not os.path.isfile(conf):
            fail(where, "missing (every edition folder needs one, with at least appName)")
        try:
            with open(conf, encoding="utf-8-sig") as f:
                lines = f.read().splitlines()
        except UnicodeDecodeError:
            fail(where, "not UTF-8 text")
        settings = {key: [] for key in LIST_KEYS}
        for n, raw in enumerate(lines, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            key, eq, value = line.partition("=")
            key, value = key.strip(), value.strip()
            if not eq or not key:
                fail(f"{where}:{n}", "expected key = value")
            if key not in SINGLE_KEYS and key not in LIST_KEYS:
                fail(f"{where}:{n}", f"unknown setting '{key}'")
            if CONTROL.search(value):
                fail(f"{where}:{n}", f"{key} holds a control character")
            if key in LIST_KEYS:
                settings[key].append(value)
            elif key in settings:
                fail(f"{where}:{n}", f"{key} is set twice")
            else:
                settings[key] = value
        if not settings.get("appName"):
            fail(where, "appName is missing")
        if not APP_NAME.match(settings["appName"]):
            fail(where, f"appName '{settings['appName']}' must be lower-case letters, digits, '_' or '-' "
                        "(at most 32): it names the client's data folder")
        if settings.get("exeName") and not EXE_NAME.match(settings["exeName"]):
            fail(where, f"exeName '{settings['exeName']}' must be a plain file name ending in .exe: at most 64 "
                        "characters, letters, digits, '_', '-' and '.', beginning with a letter, digit or '_'")
        if settings.get("drawnSkin", "no") not in ("yes", "no"):
            fail(where, "drawnSkin must be yes or no")
        if settings.get("startFolderConfig", "yes") not in ("yes", "no"):
            fail(where, "startFolderConfig must be yes or no")
        for digest in settings["loaderDigest"]:
            if not DIGEST.match(digest):
                fail(where, f"loaderDigest '{digest}' is not 32 hexadecimal digits")
        settings["publishers"] = self.read_publishers(settings, where)
        return settings

    def read_publishers(self, settings, where):
        """[(64 lower-case hex digits, name)]: publisherKey lines, then the keys
        of the publisherCert files (relative to the folder). A "publisher" name
        names the keys that bring none of their own; a name alone trusts
        nothing, so it stops the build."""
        names = settings["publisher"]
        for key in ("publisher", "publisherKey", "publisherCert"):
            if any(not v for v in settings[key]):
                fail(where, f"{key} is empty")
        keys = []
        if settings["publisherCert"]:
            import publisher_key
        for text in settings["publisherKey"]:
            m = PUBLISHER_KEY.match(text)
            if not m:
                fail(where, f"publisherKey '{text}' is not 64 hexadecimal digits (the SHA-256 of the certificate's "
                            "public key), optionally followed by the publisher's name")
            keys.append((m.group(1).lower(), (m.group(2) or "").strip()))
        for cert in settings["publisherCert"]:
            path = cert if os.path.isabs(cert) else self.path(cert)
            try:
                key, common_name = publisher_key.certificate_key(path)
            except (publisher_key.CertificateError, OSError) as e:
                fail(self.where(cert), f"publisherCert: not a readable certificate ({e})")
            keys.append((key, common_name))
        named = [n for n in names if n]  # an empty line is the settings check's to name
        if named and not keys:
            fail(where, f"publisher '{named[0]}' names no key: a name trusts nothing; pin its certificate's key "
                        "with publisherKey or publisherCert")
        for i, (key, name) in enumerate(keys):
            if not name:
                keys[i] = (key, names[min(i, len(names) - 1)] if names else "")
        return keys

    def skins(self):
        """{lower-case name: (name, path)} of the folder's skins/*.png."""
        found = {}
        folder = self.path("skins")
        if not os.path.isdir(folder):
            return found
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not name.lower().endswith(".png") or not os.path.isfile(path):
                continue
            if not SKIN_NAME.match(name):
                fail(self.where("skins", name), "a skin's file name must begin with a letter or '_' and hold only "
                                                      "letters, digits, '_', '-' and '.'")
            if name.lower() in found:
                fail(self.where("skins", name), f"same name as {found[name.lower()][0]} (names ignore case)")
            found[name.lower()] = (name, path)
        return found

    def optional(self, name):
        path = self.path(name)
        return path if os.path.isfile(path) else None


# The pages the built-in script cannot do without: where it starts, where
# the player picks a server, and the addresses that start the game.
BUILTIN_NEEDS = {"entry": "the login page", "servers": "the server list", "gamepage": "the game page"}
ADDRESS_KEYS = ["site", "blockListUrl"] + URL_KEYS
HOST = re.compile(r"(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)*[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.?\Z"
                  r"|\[[0-9A-Fa-f:.]+\]\Z")
URL_BAD = re.compile(r"[\s\"<>\\^`{|}]")


def address_problem(value):
    """Why value is no address the client can fetch, or None."""
    m = re.match(r"([A-Za-z][A-Za-z0-9+.-]*):", value)
    if not m or m.group(1).lower() not in ("http", "https"):
        return "is not an http or https address"
    rest = value[len(m.group(0)):]
    if not rest.startswith("//"):
        return "is not an address (expected http://host/...)"
    if URL_BAD.search(value):
        return "is not an address: it holds a blank or a character an address cannot hold"
    authority = re.split(r"[/?#]", rest[2:], maxsplit=1)[0]
    if "@" in authority:
        return "must not carry a user name or password"
    host, port = authority, ""
    m = re.match(r"(.*?)(?::(\d*))?\Z", authority) if not authority.startswith("[") else \
        re.match(r"(\[[^\]]*\])(?::(\d*))?\Z", authority)
    if m:
        host, port = m.group(1), m.group(2) or ""
    if not host or not HOST.match(host):
        return "is not an address: no valid host name"
    if port and not (1 <= int(port) <= 65535):
        return "is not an address: its port is outside 1...65535"
    return None


def check_settings(edition):
    """What makes a client that cannot work: a bad address, a page the
    built-in script needs and has no address for, a version the version
    resource cannot carry, an empty list entry."""
    s, where = edition.settings, edition.where("edition.conf")
    for key in ADDRESS_KEYS:
        value = s.get(key, "")
        problem = value and address_problem(value)
        if problem:
            fail(where, f"{key} '{value}' {problem}")
    if not os.path.isfile(edition.path("launcher.lua")):
        for key, what in BUILTIN_NEEDS.items():
            if not edition.urls.get(key):
                fail(where, f"the built-in launcher script needs {what}: set site (or {key})")
    version = s.get("version")
    if version is not None:
        m = re.match(r"\d+(?:\.\d+)*", version)
        if not m:
            fail(where, f"version '{version}' must begin with a number (such as 1.2.3)")
        if any(int(n) > 65535 for n in m.group(0).split(".")[:4]):
            fail(where, f"version '{version}': each of its first four numbers must be at most 65535")
    for key, value in s.items():
        if isinstance(value, list) and any(not v for v in value):
            fail(where, f"{key} is empty")


# The trust settings an edition may name; without any, it inherits the build's.
TRUST_KEYS = ("publisher", "publisherKey", "publisherCert", "loaderDigest")
BUILD_TRUST = {"ZARVO_TEST_PUBLISHER_KEY": "- Zarvo Test Publisher",
               "ZARVO_BLOCKLIST_URL": "http://zarvo.example/dev/bl", "ZARVO_SUPPORT_ADDRESS": "support@zarvo.example"}


def build_trust(tree):
    """The build tree's trust settings (its CMakeCache.txt), else the defaults."""
    values = dict(BUILD_TRUST)
    try:
        with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"(ZARVO_TRUST_PUBLISHER_KEY\d|ZARVO_TEST_PUBLISHER_KEY|ZARVO_BLOCKLIST_URL|ZARVO_SUPPORT_ADDRESS):[A-Z]+=(.*)", line)
                if m:
                    values[m.group(1)] = m.group(2).strip()
    except OSError:
        pass
    return values


def trust_warning(edition, tree):
    """The warning for an edition that names no trust list of its own, or None."""
    s = edition.settings
    if any(s.get(key) for key in TRUST_KEYS):
        return None
    build = build_trust(tree) if tree else dict(BUILD_TRUST)
    # The first pinned key is the build's test certificate's unless the build names its own.
    publishers = [v for k, v in sorted(build.items()) if k.startswith("ZARVO_TRUST_PUBLISHER_KEY") and v]
    if not build.get("ZARVO_TRUST_PUBLISHER_KEY1") and build.get("ZARVO_TEST_PUBLISHER_KEY"):
        publishers.insert(0, build["ZARVO_TEST_PUBLISHER_KEY"])

    def named(entry):  # "HEX NAME" ("-" for a build tree not yet configured): the name, then its key
        key, _, name = entry.partition(" ")
        key = "of the build's test certificate" if key == "-" else key
        return f"{name!r} (key {key})" if name else f"key {key}"
    inherited = [f"the publisher {', '.join(named(p) for p in publishers) or '(none)'}"]
    if not s.get("blockListUrl"):
        inherited.append(f"the block list {build['ZARVO_BLOCKLIST_URL'] or '(none)'}")
    if not s.get("supportUrl"):
        inherited.append(f"the support address {build['ZARVO_SUPPORT_ADDRESS'] or '(none)'}")
    return (f"edition: warning: {edition.where('edition.conf')} names no trust list, so the client inherits the "
            f"build's: {'; '.join(inherited)}. The build's test publisher is for the demo only: an edition for "
            "players pins its own publisherKey (or loaderDigest), blockListUrl and supportUrl")


def check_png(path, where):
    with open(path, "rb") as f:
        data = f.read()
    reason = png_check.problem(data)
    if reason is None:
        return
    other = png_check.kind(data)
    if other:
        fail(where, f"is {other}, not a PNG")
    fail(where, f"does not decode as a PNG ({reason})")


def check_gif(path, where):
    from PIL import Image
    try:
        with Image.open(path) as image:
            kind = image.format
            image.load()
    except Exception as e:
        fail(where, f"does not decode as a GIF ({type(e).__name__})")
    if kind != "GIF":
        fail(where, f"is {kind}, not a GIF")


def check_ico(path, where):
    with open(path, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:6], "little") if len(data) >= 6 else 0
    if len(data) < 6 or data[0:4] != b"\0\0\1\0" or count == 0 or len(data) < 6 + 16 * count:
        fail(where, "not an .ico file")
    for i in range(count):
        entry = data[6 + 16 * i: 22 + 16 * i]
        size = int.from_bytes(entry[8:12], "little")
        offset = int.from_bytes(entry[12:16], "little")
        if size == 0 or offset + size > len(data):
            fail(where, f"not an .ico file (image {i + 1} lies outside the file)")


# ---- the script -------------------------------------------------------------

def lua_text(value):
    return value.replace("\\", "\\\\").replace('"', '\\"')


def fill_builtin(edition):
    """The built-in script with the edition's settings in place of its @...@ names."""
    with open(TEMPLATE, encoding="utf-8") as f:
        text = f.read()
    # The channel address is Lua code: nil when the edition has none.
    channel = edition.urls["channelurl"]
    text = text.replace("@ZARVO_EDITION_CHANNELURL_LUA@", f'"{lua_text(channel)}"' if channel else "nil")
    values = {"TITLE": edition.title, "APPNAME": edition.app_name}
    values.update({key.upper(): value for key, value in edition.urls.items()})
    for key, value in values.items():
        text = text.replace(f"@ZARVO_EDITION_{key}@", lua_text(value))
    left = re.search(r"@ZARVO_EDITION_\w+@", text)
    if left:
        fail(TEMPLATE, f"no edition setting for {left.group(0)}")
    return text.encode("utf-8")


def launcher_script(edition):
    """(bytes, where) of the script the client will run as launcher.lua."""
    own = edition.optional("launcher.lua")
    if own:
        with open(own, "rb") as f:
            return f.read(), edition.where("launcher.lua")
    return fill_builtin(edition), "the built-in launcher script"


def missing_skins(script, available):
    named = {m.group(1) for m in SKIN_LITERAL.finditer(script.decode("utf-8", "replace"))}
    return sorted((n for n in named if n.lower() not in available), key=str.lower)


def compile_check(tool, scripts):
    """scripts: [(bytes, where)]. Compiles each with zarvotool check-script."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        for i, (data, where) in enumerate(scripts):
            path = os.path.join(tmp, f"script{i}.lua")
            with open(path, "wb") as f:
                f.write(data)
            r = subprocess.run([tool, "check-script", path], capture_output=True, text=True)
            if r.returncode != 0:
                message = (r.stderr.strip().splitlines() or ["does not compile"])[-1]
                message = message.replace("zarvotool: ", "", 1).replace(path + ":", "line ", 1)
                fail(where, f"does not compile: {message}")


RUN_ERROR = re.compile(r"(config|launcher)\.lua:(\d+): (.*)")


def run_check(tool, edition, contents):
    """Runs config.lua and then the launcher script once, in one state, against
    the client's own _launcher binding with nothing shown (zarvotool
    run-script --launcher), with the settings the program will carry. A run
    error stops the build as FILE:LINE: reason."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        wheres = {"launcher.lua": contents.script_where}
        if contents.config is not None:
            names.append("config.lua")
            wheres["config.lua"] = edition.where("config.lua")
            with open(os.path.join(tmp, "config.lua"), "wb") as f:
                f.write(contents.config)
        names.append("launcher.lua")
        with open(os.path.join(tmp, "launcher.lua"), "wb") as f:
            f.write(contents.script)
        with open(os.path.join(tmp, "EDITION.TXT"), "wb") as f:
            f.write(edition_text(edition))
        r = subprocess.run([os.path.abspath(tool), "run-script", "--launcher", "--edition", "EDITION.TXT"] + names,
                           cwd=tmp, capture_output=True, text=True)
        if r.returncode == 0:
            return
        lines = r.stderr.strip().splitlines() or ["the scripts failed"]
        for line in lines:
            m = RUN_ERROR.match(line)
            if m:
                fail(f"{wheres[m.group(1) + '.lua']}:{m.group(2)}", m.group(3))
        fail(wheres[names[-1]], lines[0].replace("zarvotool: ", "", 1))


def scripts_stamp(tool, edition, contents):
    """What the script checks' verdict depends on: the scripts, the settings
    they see, the tool that runs them and this checker. The same stamp as
    after the last clean check means the same verdict, so a rebuild for a
    changed skin runs neither again."""
    digest = hashlib.sha256()
    for path in (tool, os.path.abspath(__file__)):
        st = os.stat(path)
        digest.update(f"{os.path.abspath(path)}|{st.st_size}|{st.st_mtime_ns}\n".encode())
    for data, where in contents.scripts():
        digest.update(f"{where}|{len(data)}\n".encode() + data)
    digest.update(edition_text(edition))
    return digest.hexdigest()


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except (OSError, UnicodeDecodeError):
        return None


# ---- the drawn skin -----------------------------------------------------------

def is_demo(edition):
    return os.path.realpath(edition.dir) == os.path.realpath(os.path.join(TOP, "editions", "demo"))


def draw(edition, out):
    """Draws the project's skin lettered with the edition's title and version
    (the demo edition's with its own texts too) into out, unless it is there
    already for this painter and these texts."""
    demo = is_demo(edition)
    with open(DRAW, "rb") as f:
        stamp = hashlib.sha256(f.read() + b"|" + edition.title.encode() + b"|" + edition.version.encode() +
                               (b"|demo" if demo else b"")).hexdigest()
    stamp_file = os.path.join(out, "skins.stamp")
    try:
        with open(stamp_file) as f:
            if f.read() == stamp and os.path.isfile(os.path.join(out, "skins.list")):
                return
    except OSError:
        pass
    import subprocess
    r = subprocess.run([sys.executable, DRAW, out, "--title", edition.title,
                        "--version", edition.settings.get("version", "")] + (["--demo"] if demo else []))
    if r.returncode != 0:
        fail(DRAW, "failed (python3-pil missing? run tools/setup.sh)")
    with open(stamp_file, "w") as f:
        f.write(stamp)


def drawn_files(out):
    """{lower-case name: (name, path)} of a drawn skin's PNGs, and its animation and icon."""
    skins, extra = {}, {}
    for name in sorted(os.listdir(out)):
        path = os.path.join(out, name)
        if name.endswith(".png"):
            skins[name.lower()] = (name, path)
    # draw_skins.py names its files in lower case; its list keeps the script's spelling.
    with open(os.path.join(out, "skins.list"), encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) >= 2 and words[1].lower() in skins:
                skins[words[1].lower()] = (words[0], os.path.join(out, words[1]))
    extra["loading.gif"] = os.path.join(out, "loading.gif")
    extra["icon.ico"] = os.path.join(out, "zarvo.ico")
    return skins, extra


# ---- the whole folder ---------------------------------------------------------

class Contents:
    """What goes into the executable, checked."""

    def __init__(self, edition, drawn_dir=None, warn=True):
        self.edition = edition
        skins, extra = {}, {}
        if edition.drawn:
            if not drawn_dir:
                fail(edition.where("edition.conf"), "drawnSkin needs a folder to draw into")
            draw(edition, drawn_dir)
            skins, extra = drawn_files(drawn_dir)
        own = edition.skins()
        if warn and os.path.isdir(edition.path("skins")):
            others = sorted(n for n in os.listdir(edition.path("skins")) if n.lower() not in own)
            if others:
                print(f"edition: warning: {edition.where('skins')} holds files that are not PNGs, left out: "
                      f"{', '.join(others)}", file=sys.stderr)
        for key, (name, path) in own.items():
            check_png(path, edition.where("skins", name))
        skins.update(own)
        self.skins = skins
        self.loading = edition.optional("loading.gif") or extra.get("loading.gif")
        if edition.optional("loading.gif"):
            check_gif(self.loading, edition.where("loading.gif"))
        self.icon = edition.optional("icon.ico") or extra.get("icon.ico")
        if edition.optional("icon.ico"):
            check_ico(self.icon, edition.where("icon.ico"))
        self.script, self.script_where = launcher_script(edition)
        self.config = None
        if edition.optional("config.lua"):
            with open(edition.path("config.lua"), "rb") as f:
                self.config = f.read()
        if warn:
            absent = missing_skins(self.script + b"\n" + (self.config or b""), self.skins)
            if absent:
                where = self.script_where + (" or config.lua" if self.config else "")
                print(f"edition: warning: {where} names skins the edition lacks: {', '.join(absent)}",
                      file=sys.stderr)

    def scripts(self):
        out = [(self.script, self.script_where)]
        if self.config is not None:
            out.append((self.config, self.edition.where("config.lua")))
        return out

    def inputs(self):
        """Every file and folder the outputs depend on, for the build's depfile."""
        e = self.edition
        paths = [e.dir, e.path("edition.conf"), TEMPLATE, DRAW, os.path.abspath(__file__)]
        paths += [e.path(n) for n in ("skins", "launcher.lua", "config.lua", "loading.gif", "icon.ico")]
        paths += [p for _, p in self.skins.values()]
        paths += [c if os.path.isabs(c) else e.path(c) for c in e.settings["publisherCert"]]
        return [p for p in dict.fromkeys(paths) if os.path.exists(p)]


def rc_text(value):
    return value.replace("\\", "\\\\").replace('"', '""')


def version_numbers(text):
    m = re.match(r"(\d+)(?:\.(\d+))?(?:\.(\d+))?(?:\.(\d+))?", text)
    numbers = [int(g) if g else 0 for g in m.groups()] if m else [0, 0, 0, 0]
    return [min(n, 65535) for n in numbers]


def version_resource(edition):
    v = ",".join(str(n) for n in version_numbers(edition.version))
    strings = [("CompanyName", edition.settings.get("company", "")), ("FileDescription", edition.description),
               ("FileVersion", edition.version), ("InternalName", edition.app_name),
               ("OriginalFilename", edition.exe_name), ("ProductName", edition.title),
               ("ProductVersion", edition.version)]
    values = "".join(f'      VALUE "{k}", "{rc_text(s)}"\n' for k, s in strings if s)
    # FILEOS VOS_NT_WINDOWS32, FILETYPE VFT_APP; the strings in US English, UTF-16.
    return (f"1 VERSIONINFO\nFILEVERSION {v}\nPRODUCTVERSION {v}\nFILEFLAGSMASK 0x3f\nFILEFLAGS 0\n"
            f"FILEOS 0x40004\nFILETYPE 1\nFILESUBTYPE 0\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n"
            f"    BLOCK \"040904b0\"\n    BEGIN\n{values}    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n"
            f"    VALUE \"Translation\", 0x409, 1200\n  END\nEND\n")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)
    return True


def env_text(edition):
    import shlex
    values = {"TITLE": edition.title, "APPNAME": edition.app_name, "EXENAME": edition.exe_name,
              "VERSION": edition.version, "SITE": edition.settings.get("site", "")}
    values.update({key.upper(): value for key, value in edition.urls.items()})
    values["PUBLISHERS"] = "\n".join(f"{key} {name}".rstrip() for key, name in edition.settings["publishers"])
    values["LOADERDIGESTS"] = " ".join(edition.settings["loaderDigest"])
    values["BLOCKLISTURL"] = edition.settings.get("blockListUrl", "")
    values["SUPPORTURL"] = edition.settings.get("supportUrl", "")
    return "".join(f"ZARVO_EDITION_{k}={shlex.quote(v)}\n" for k, v in values.items()).encode("utf-8")


def edition_text(edition):
    """The settings every script reads (EDITION.TXT): "key=value" lines,
    UTF-8, the addresses filled in from site as the built-in script gets them."""
    values = {"appName": edition.app_name, "title": edition.title, "version": edition.version,
              "description": edition.description, "company": edition.settings.get("company", ""),
              "exeName": edition.exe_name, "site": edition.settings.get("site", "")}
    values.update(edition.urls)
    return "".join(f"{k}={v}\n" for k, v in values.items()).encode("utf-8")


def trust_text(edition):
    """The edition's trust lists as the program reads them at run time
    (TRUST.TXT): "key=value" lines, UTF-8; empty when it names none."""
    lines = [f"publisherKey={key} {name}".rstrip() for key, name in edition.settings["publishers"]]
    lines += [f"loaderDigest={d}" for d in edition.settings["loaderDigest"]]
    lines += [f"{key}={edition.settings[key]}" for key in ("blockListUrl", "supportUrl") if edition.settings.get(key)]
    if edition.settings.get("startFolderConfig") == "no":
        lines.append("startFolderConfig=no")
    return "".join(line + "\n" for line in lines).encode("utf-8")


def prepare(edition, gen, drawn_dir, depfile):
    contents = Contents(edition, drawn_dir or os.path.join(gen, "drawn"), warn=False)
    items = [("LAUNCHER.LUA", zblock.pack(contents.script, False))]
    if contents.config is not None:
        # Start-up runs config.lua as it finds it (it unpacks only launcher.lua).
        items.append(("CONFIG.LUA", contents.config))
    for key in sorted(contents.skins):
        name, path = contents.skins[key]
        with open(path, "rb") as f:
            items.append((name, f.read()))
    if contents.loading:
        with open(contents.loading, "rb") as f:
            items.append(("IDR_LOADING", f.read()))
    items.append(("EDITION.TXT", edition_text(edition)))
    trust = trust_text(edition)
    if trust:
        items.append(("TRUST.TXT", trust))
    lines = ["#pragma code_page(65001)\n"]
    res = os.path.join(gen, "res")
    for i, (name, data) in enumerate(items):
        blob = os.path.join(res, f"res{i}.bin")
        write_if_changed(blob, data)
        # The digest makes the script change with the bytes, so the resource
        # object is rebuilt when only a file's content changed.
        lines.append(f'// {hashlib.sha1(data).hexdigest()}\n{name} ZARVORES "{blob}"\n')
    if contents.icon:
        with open(contents.icon, "rb") as f:
            data = f.read()
        blob = os.path.join(res, "icon.ico")
        write_if_changed(blob, data)
        lines.append(f'// {hashlib.sha1(data).hexdigest()}\n101 ICON "{blob}"\n')
    lines.append(version_resource(edition))
    rc = os.path.join(gen, "resources.rc")
    write_if_changed(rc, "".join(lines).encode("utf-8"))
    write_if_changed(os.path.join(gen, "edition.env"), env_text(edition))
    if depfile:
        deps = " ".join(p.replace(" ", "\\ ") for p in contents.inputs())
        write_if_changed(depfile, f"{rc}: {deps}\n".encode())


def settings(edition, out):
    """The filled built-in script and the settings as a C++ header, for the
    programs and tests that carry the built-in edition."""
    write_if_changed(os.path.join(out, "launcher.lua"), fill_builtin(edition))
    values = {"TITLE": edition.title, "APPNAME": edition.app_name, "SITE": edition.settings.get("site", "")}
    values.update({key.upper(): value for key, value in edition.urls.items()})
    header = "".join(f'const _char* const k{k} = u"{lua_text(v)}";\n' for k, v in values.items())
    write_if_changed(os.path.join(out, "edition.h"), (
        "// The edition's settings as the build fixed them.\n#pragma once\n\n#include \"core/base.h\"\n\n"
        f"namespace ZarvoEdition {{\n{header}}}  // namespace ZarvoEdition\n").encode("utf-8"))
    write_if_changed(os.path.join(out, "edition.env"), env_text(edition))


def register_dir(edition, tree):
    return os.path.join(os.path.abspath(tree), "editions", edition.app_name)


def register(edition, tree, write=True):
    """Names the folder's client target in the Windows build tree (the tree
    includes the editions/*/edition.cmake listed in editions/editions.cmake):
    (target, executable, files
    beside it, whether the tree named it so already). write=False only
    looks."""
    target = "edition_" + edition.app_name
    gen = register_dir(edition, tree)
    name = edition.exe_name[:-4]
    # Bracket arguments keep any folder name literal.
    text = (f"# Written by ./zarvo edition for {edition.dir}\n"
            f"zarvo_edition({target} DIR [==[{edition.dir}]==] GEN [==[{gen}]==] OUTPUT_NAME [==[{name}]==] "
            "EXCLUDE_FROM_ALL)\n")
    if "]==]" in edition.dir:
        fail(edition.label, "folder name not usable in a build file")
    path, data = os.path.join(gen, "edition.cmake"), text.encode("utf-8")
    # The tree includes the editions named in one list (app/CMakeLists.txt).
    index = os.path.join(os.path.abspath(tree), "editions", "editions.cmake")
    entry = f"include([==[{path}]==] OPTIONAL)\n"
    listed = read_text(index) or "# The editions ./zarvo edition registered in this tree.\n"
    known = read_bytes(path) == data and entry in listed
    if write and not known:
        write_if_changed(path, data)
        # The list changes, or is touched, so the tree is configured again
        # with the new file (one whose folder was gone was left out, and
        # nothing else tells the tree it is back).
        if not write_if_changed(index, (listed + entry if entry not in listed else listed).encode("utf-8")):
            os.utime(index)
    beside = [os.path.join(os.path.abspath(tree), "bin", name) for name in BESIDE]
    return target, os.path.join(gen, "bin", edition.exe_name), beside, known


def install_one(built, target):
    """Copies through a temporary file in the target's folder, so the target is
    either the old file or the whole new one. True when it was written."""
    import shutil
    import tempfile
    try:
        with open(built, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(built, f"cannot be read ({e.strerror})")
    try:
        with open(target, "rb") as f:
            if f.read() == data:
                return False
    except OSError:
        pass
    folder = os.path.dirname(os.path.abspath(target))
    try:
        os.makedirs(folder, exist_ok=True)
        fd, tmp = tempfile.mkstemp(prefix=".edition-", dir=folder)
    except OSError as e:
        fail(folder, f"cannot be written ({e.strerror})")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        shutil.copymode(built, tmp)
        os.replace(tmp, target)
    except BaseException as e:
        os.unlink(tmp)
        if isinstance(e, OSError):
            fail(target, f"cannot be written ({e.strerror})")
        raise
    return True


def install(out, built):
    """Every file of the client into out, each whole, only when it changed.
    All are read and checked before the first is written."""
    for path in built:
        if not os.path.isfile(path):
            fail(path, "was not built")
    for path in built:
        target = os.path.join(out, os.path.basename(path))
        if install_one(path, target):
            print(f"edition: wrote {target}")
        else:
            print(f"edition: {target} is up to date")


def check_folder(edition, tool, tree):
    """Every check of the folder (the scripts only when they or what they
    depend on changed since the last clean check in tree); with tree, the
    folder's client target registered there: (target, executable, files
    beside it)."""
    import shutil
    import tempfile
    # A drawn skin is drawn where the build will look for it.
    gen = register_dir(edition, tree) if tree else tempfile.mkdtemp(prefix="edition-")
    contents = Contents(edition, os.path.join(gen, "drawn"))
    warning = trust_warning(edition, tree)
    if warning:
        print(warning, file=sys.stderr)
    if tool:
        stamp = scripts_stamp(tool, edition, contents) if tree else None
        stamp_file = os.path.join(gen, "scripts.stamp")
        if not stamp or read_text(stamp_file) != stamp:
            compile_check(tool, contents.scripts())
            run_check(tool, edition, contents)
            if stamp:
                write_if_changed(stamp_file, stamp.encode())
    if not tree:
        shutil.rmtree(gen, ignore_errors=True)
        return None
    return register(edition, tree)[:3]


def build(folder, tool, tree, out, jobs, log):
    """check, the client target built in tree (its output in log), then
    install into out (default build/editions/<appName>/): ./zarvo edition in
    one process, which Python starts once. A folder the tree knows already
    is built while it is checked; nothing is installed unless both pass."""
    import shutil
    import subprocess
    jobs = [f"-j{jobs}"] if jobs else []
    edition = Edition(folder)
    target, built, beside, known = register(edition, tree, write=False)
    # ninja by itself in a tree of ninja's: cmake --build in front of it
    # costs as much again as a rebuild's own steps before the link.
    if os.path.isfile(os.path.join(tree, "build.ninja")) and shutil.which("ninja"):
        command = ["ninja", "-C", tree] + jobs + [target]
    else:
        command = ["cmake", "--build", tree, "--target", target] + jobs
    early = known and not edition.drawn
    if early:
        # The resources the build would write in its first step, written here
        # by the process already running: the build then finds them current
        # and goes straight to the resource compiler and the link, without a
        # Python and a CMake start of its own. A folder it cannot prepare is
        # left to the build and the check, which say what is wrong.
        gen = register_dir(edition, tree)
        try:
            prepare(edition, gen, None, os.path.join(gen, "resources.d"))
            if command[0] == "ninja":
                # ninja judges an output by the time its log holds for it:
                # the log learns the new one (under both names it knows the
                # script by).
                rc = os.path.join(gen, "resources.rc")
                subprocess.run(["ninja", "-C", tree, "-t", "restat", rc, os.path.relpath(rc, tree)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except EditionError:
            pass
    with open(log, "wb") as f:
        # A drawn skin is drawn by the check and by the build: not both at once.
        running = subprocess.Popen(command, stdout=f, stderr=subprocess.STDOUT) if early else None
        try:
            check_folder(edition, tool, tree)
        except BaseException:
            if running:
                running.wait()
            raise
        code = running.wait() if running else subprocess.run(command, stdout=f, stderr=subprocess.STDOUT).returncode
    if code != 0:
        with open(log, encoding="utf-8", errors="replace") as f:
            lines = [line.rstrip("\n") for line in f if "edition: " in line or "error" in line]
        for line in lines[:20]:
            print(line, file=sys.stderr)
        print(f"edition: building {target} failed, see {os.path.relpath(log)}")
        return 1
    install(out or os.path.join("build", "editions", target[len("edition_"):]), [built] + beside)
    return 0


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command, args = argv[1], argv[2:]

    def option(name):
        if name in args:
            i = args.index(name)
            value = args[i + 1]
            del args[i:i + 2]
            return value
        return None

    try:
        if command == "check":
            tool, tree = option("--zarvotool"), option("--register")
            registered = check_folder(Edition(args[0]), tool, tree)
            if registered:
                target, built, beside = registered
                print(target, built, *beside)
        elif command == "build":
            tool, tree, out = option("--zarvotool"), option("--tree"), option("--out")
            jobs, log = option("--jobs"), option("--log")
            if not (tool and tree and log) or len(args) != 1:
                sys.exit(__doc__)
            return build(args[0], tool, tree, out, jobs, log)
        elif command == "prepare":
            drawn, depfile = option("--drawn"), option("--depfile")
            prepare(Edition(args[0]), os.path.abspath(args[1]), drawn, depfile)
        elif command == "settings":
            settings(Edition(args[0]), args[1])
        elif command == "draw":
            edition = Edition(args[0])
            if edition.drawn:
                draw(edition, args[1])
        elif command == "install":
            if len(args) < 2:
                sys.exit(__doc__)
            install(args[0], args[1:])
        else:
            sys.exit(__doc__)
    except EditionError as e:
        print(f"edition: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
