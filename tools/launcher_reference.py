#!/usr/bin/env python3
"""Writes docs/launcher.md, the operator's reference of _launcher, from the
binding's registration table (launcher/launcher_script.cpp: every constant,
property and method in the order scripts see them) and the C++ declarations
the table binds (arguments and results, from launcher/*.h). What each one
does is said below, by name: a name the table registers without a text here,
or a text for a name it no longer registers, stops the tool.

    launcher_reference.py [--check] [SOURCE_DIR]

--check writes nothing and exits 1 when docs/launcher.md is not what the
table gives (the tests run it so), naming the first difference.
"""
import difflib
import os
import re
import sys

# Properties: (type is read from the record or the accessor) what they hold.
PROPERTIES = {
    "exeName": "the file name of the running executable, with its extension",
    "cmd": "the command line after the program name, at most 1023 characters",
    "screenWidth": "the width of the primary screen in pixels, read at each access",
    "screenHeight": "the height of the primary screen in pixels, read at each access",
    "tick": "the system's millisecond timer, 0 to 4294967295 (it wraps after about 49.7 days)",
    "appName": "short name of the edition: the data folder `zarvo\\<appName>` and the pack files; starts as "
               "edition.conf's appName; a start with it empty is refused",
    "title": "the game's title: captions of the launcher and the main window, tray tip, shortcut and Run-key "
             "names; starts as edition.conf's title",
    "titleFont": "font face of the main window's title",
    "titleColor": "colour of the main window's title text (0xRRGGBB)",
    "borderWidth": "border width of the main window in pixels",
    "borderColor": "border colour of the main window (0xRRGGBB; a top byte is cleared)",
    "resizable": "whether the main window can be resized (default true)",
    "width": "width of the main window in pixels (default 1200)",
    "height": "height of the main window in pixels (default 900)",
    "maximAtStart": "maximise the main window when the game stage shows it",
    "useCurrentPath": "keep the data in a hidden \"data\" folder of the start directory instead of the profile",
    "appSize": "megabytes the game's data needs, when the game page gives no size (default 900)",
    "appTimeout": "milliseconds to wait for the game page's parameters before it is refreshed (default 3000)",
    "appAutoStart": "register the client in the user's Run key at start-up",
    "passArgs": "arguments handed on to a copy of the client this one starts",
    "pageDocumentMode": "the Internet Explorer control's document mode for the pages (7000 ... 11001; 0: IE 11's "
                        "standards mode, 11000)",
    "newWindowsInBrowser": "a page's new windows (a link with a target, window.open) open in the system's browser "
                           "instead of the client's popup page",
    "onClick": "the function a user button calls when it is clicked (reading it gives 0)",
}

METHODS = {
    "abort": "ends the client right after the start-up scripts, with exit code 1 and no window",
    "startGame": "opens url as a full-window page in the main window (the web stage)",
    "setLoader": "extracts the loader resource name into the data folder when it is missing (or force is set); "
                 "with force the client uses that file as its loader",
    "startLoader": "goes straight to the game stage with the loader resource name; the other texts are handed to "
                   "the loader",
    "setMinSize": "the smallest size the main window can be given",
    "newFrameWin": "makes skinned frame window slot (0 launcher, 1 drop-down, 2 boss key, 3 confirmation, 4 and 5 "
                   "plug-in prompts, 6 start-up progress) with a caption, position, size and type",
    "resize": "moves and sizes frame window slot",
    "setBackground": "the skin image (a PNG the edition carries) drawn as the background of frame window slot",
    "setBackgroundLogo": "a skin image drawn over the main window's background",
    "setCustomTitleBarBackground": "the three skin images of the main window's custom title bar: left, middle, "
                                   "right",
    "setCustomTitleBarIcon": "the skin image at the left end of the custom title bar",
    "setCustomMenuBarMargins": "margins and spacing of the custom title bar's items",
    "setCustomMenuTextColor": "text colours of the title bar's items, normal and under the pointer",
    "setupRegion": "gives frame window slot the shape stored in a region resource",
    "createShortcut": "allows desktop shortcuts and makes one, named name, for the client",
    "browse": "opens url in the player's web browser",
    "cleanCache": "asks the player and, on Yes, deletes the game's cached files in the data folder",
    "sendMsg": "sends a window message to the main window (when visible) or the launcher",
    "setCleanCachePrompt": "caption and text of the clean-cache question",
    "setPrompts": "texts of the quit question, the IM item, the boss-key warning and the same-server question; "
                  "an empty text keeps its default",
    "getIniValue": "the value of key in section of an INI file, or \"\"",
    "createTencentClient": "loads the game-platform helper library and connects it; true on success",
    "installPreloadPack": "copies or merges the preload pack named dir into the data folder; false when an "
                          "archive cannot be merged",
    "enableMaxButton": "whether the main window has a maximise button",
    "enableMinButton": "whether the main window has a minimise button",
    "enableSystemButton": "whether the main window has a system menu and close button",
    "addCloseButton": "a close button on frame window slot, with its normal, hover and pressed images",
    "addMinimizeButton": "a minimise button on frame window slot",
    "addComboBox": "a drop-down list on frame window slot",
    "addLabel": "a text on frame window slot",
    "addCheckBox": "a check box on frame window slot",
    "addHotkeyBox": "a hot-key field on frame window slot (the boss key's)",
    "addProgressBar": "a progress bar on frame window slot",
    "addUserButton": "a button on frame window slot whose onClick function the script sets; nil when the slot "
                     "holds no frame window",
    "addWebWindow": "the start page of the launcher (frame window slot): its place, address and kind; the client "
                    "starts in the frame stage with it",
    "addGameMenu": "a title-bar menu item that returns to the game",
    "addURLMenu": "a title-bar menu item that opens url",
    "addRefreshMenu": "a title-bar menu item that reloads the game",
    "addClearMenu": "a title-bar menu item that cleans the cache",
    "addShortcutMenu": "a title-bar menu item that makes a desktop shortcut to url",
    "addCustomURLMenu": "a custom title-bar item with images that opens url",
    "addCustomGameMenu": "a custom title-bar item that returns to the game",
    "addCustomUserMenu": "a custom title-bar item that shows the player's name from the server information",
    "addCustomDropDownMenu": "a custom title-bar item that opens the server list (frame window 1)",
    "addCustomIMMenu": "a custom title-bar item that opens the IM window",
    "addCustomBossMenu": "a custom title-bar item that opens the boss-key settings (frame window 2)",
    "addCustomRefreshMenu": "a custom title-bar item that reloads the game",
    "addCustomCleanMenu": "a custom title-bar item that cleans the cache",
    "addCustomCloseButton": "the custom title bar's close button",
    "addCustomMaxButton": "the custom title bar's maximise button",
    "addCustomRestoreButton": "the custom title bar's restore button",
    "addCustomMinButton": "the custom title bar's minimise button",
    "addCustomTrayButton": "the custom title bar's button that hides the client to the tray",
    "setEnvironment": "sets an environment variable of the client (\"[ZARVO-DEBUG]\" = \"YES\" sends the logs to "
                      "a console)",
    "setFrameURLs": "adds up to four address prefixes that keep a page in the launcher (the frame stage)",
    "setExitURL": "the page the launcher shows when the game stage is left",
    "setKickFunc": "the page script function called when the player is sent back to the login",
    "setQuietURLs": "adds up to four address prefixes of game pages: a page that reaches one starts the game",
    "setupPlugin": "where the browser plug-in's setup program is downloaded from",
    "setIMParams": "place, size and colours of the IM window",
    "setIMTitleBg": "the skin image of the IM window's title",
    "setIMCloseButton": "the IM window's close button images and place",
    "setInfoServer": "the server-information request: address template, server-id names, status field and "
                     "value, signature template",
    "checkMC": "where the newest client and its digest are published (self-upgrade)",
    "copyTo": "at start-up, copy the client to path and start the copy",
    "deleteFile": "at start-up, delete the file at path (the old client after an upgrade)",
    "getMACAddress": "the MAC address of the computer's first network adapter, or \"\"",
    "reportChannel": "an address the upgrade check requests once (a channel report)",
    "download": "downloads and later starts \"hall.exe\" with args, unless the registry key exists",
}

CONSTANTS = {"typeid": "the class's number", "typestr": "the class's name"}

EXAMPLE = '''-- launcher.lua of an edition: a 480 x 320 launcher with its own background,
-- a close button and the operator's login page; the game starts when a page
-- reaches the game address.
local L = _launcher
print("starting", L.appName, L.title)          -- from edition.conf
L:resize(L.screenWidth / 2 - 240, L.screenHeight / 2 - 160, 480, 320)
L:setBackground("bg.png", 0)                   -- skins/bg.png of the edition
L:addCloseButton(448, 8, 24, 24, "close1.png", "close1.png", "close1.png", 0)
L:addWebWindow(40, 60, 400, 240, edition.entry, 2, true)
L:setFrameURLs(edition.entry, edition.servers)
L:setQuietURLs(edition.gamepage)
'''

TYPES = [(r"const _char\*", "text"), (r"WString", "text"), (r"bool", "boolean"), (r"double|float", "number"),
         (r"_long|_dword|int|_qword|long", "integer"), (r"ZarvoLauncherButton\*", "_LauncherButton or nil"),
         (r"ScriptArg", "function"), (r"void", "nothing")]


def kind(ctype):
    ctype = ctype.replace("static ", "").strip()
    for pattern, name in TYPES:
        if re.fullmatch(pattern, ctype):
            return name
    raise SystemExit(f"launcher_reference: no script type for C++ type '{ctype}'")


def declarations(top):
    """{function name: (result type, [(argument type, name)])} of launcher/*.h."""
    found = {}
    folder = os.path.join(top, "launcher")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".h"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = re.sub(r"//[^\n]*", "", f.read())
        for m in re.finditer(r"([A-Za-z_][\w:<>]*\s*\**)\s+(\w+)\(([^()]*)\)\s*(?:const\s*)?(?:override\s*)?[;{]", text):
            result, function, args = m.group(1).strip(), m.group(2), m.group(3)
            params = []
            for a in [a.strip() for a in args.split(",") if a.strip()]:
                a = re.sub(r"\s*=.*$", "", a)
                am = re.fullmatch(r"(.+?)\s*\b(\w+)", a)
                if not am:
                    params.append((a, ""))
                    continue
                params.append((am.group(1).strip(), am.group(2)))
            if params and re.search(r"Launcher(Config|Host)\b", params[0][0]):
                params = params[1:]
            found.setdefault(function, (result, params))
    return found


def fields(top):
    """{LauncherConfig field: C++ type}."""
    with open(os.path.join(top, "launcher", "launcher_config.h"), encoding="utf-8") as f:
        text = f.read()
    body = text[text.index("struct LauncherConfig"):]
    return {m.group(2): m.group(1) for m in re.finditer(r"^\s+([\w:<>]+)\s+(\w+)(?:\s*=[^;]*)?;", body, re.M)}


def registrations(top):
    """[(class, kind, name, detail)] in the table's order."""
    with open(os.path.join(top, "launcher", "launcher_script.cpp"), encoding="utf-8") as f:
        text = f.read()
    text = text[text.index("void RegisterLauncherClasses"):]
    out, current = [], None
    pattern = re.compile(r'ScriptClass<\w+> \w+\([^,()]+, "(\w+)"[^;]*?\);|\.(Constant|ReadOnlyField|Field|Property|'
                         r'ReadOnlyProperty|Method|Action)(?:<&S::(\w+)>)?\("(\w+)"(?:,\s*([^;]*?))?\)\s*(?=[.;\n])')
    for m in pattern.finditer(text):
        if m.group(1):
            current = m.group(1)
            continue
        out.append((current, m.group(2), m.group(4), m.group(3) or m.group(5) or ""))
    return out


def signature_of(decls, detail):
    names = re.findall(r"&(?:\w+::)?(\w+)", detail)
    if not names or names[0] not in decls:
        raise SystemExit(f"launcher_reference: no declaration for {detail!r} in launcher/*.h")
    return decls[names[0]], names


def generate(top):
    decls, record = declarations(top), fields(top)
    table = registrations(top)
    used_p, used_m = set(), set()
    lines = ["# `_launcher`: the operator's reference", "",
             "<!-- Written by tools/launcher_reference.py from the binding's registration table "
             "(launcher/launcher_script.cpp); the tests check that it is current. Edit the tool, not this file. -->",
             "",
             "Every script of an edition (\"config.lua\", then \"launcher.lua\" or the built-in script) sees one "
             "global object, `_launcher`, of the class `_Launcher`; `addUserButton` makes objects of the class "
             "`_LauncherButton`. Properties are read and assigned (`_launcher.title = \"My Game\"`); methods are "
             "called with a colon (`_launcher:resize(0, 0, 480, 320, 0)`). Arguments are taken by position: a "
             "missing one reads as \"\", false or 0, and a method reports failure by its result and a log line, "
             "never by a script error. Colours are 0xRRGGBB; images are the PNG files of the edition's `skins/` "
             "folder, by name.",
             "",
             "Before \"config.lua\" runs, `_launcher.appName` and `_launcher.title` hold the edition's values, "
             "and the read-only global table `edition` holds every setting of its edition.conf by key "
             "(`edition.site`, `edition.entry`, ...; the addresses filled in from `site`). "
             "`zarvotool run-script --launcher --edition EDITION.TXT config.lua launcher.lua` runs scripts "
             "against `_launcher` with nothing shown, as `./zarvo edition` does.",
             "", "## Example", "", "```lua", EXAMPLE.rstrip("\n"), "```", ""]
    classes = []
    for cls, _, _, _ in table:
        if cls not in classes:
            classes.append(cls)
    for cls in classes:
        rows = [r for r in table if r[0] == cls]
        lines += [f"## `{cls}`", ""]
        consts = [r for r in rows if r[1] == "Constant"]
        if consts:
            lines += ["| constant | value | meaning |", "|---|---|---|"]
            for _, _, name, detail in consts:
                value = re.search(r"Variable\((.*)\)", detail).group(1).replace('u"', '"')
                lines.append(f"| `{name}` | `{value}` | {CONSTANTS[name]} |")
            lines.append("")
        props = [r for r in rows if r[1] in ("ReadOnlyField", "Field", "Property", "ReadOnlyProperty")]
        if props:
            lines += ["| property | type | access | what it holds |", "|---|---|---|---|"]
            for _, how, name, detail in props:
                if name not in PROPERTIES:
                    raise SystemExit(f"launcher_reference: property {name} is registered but not described here")
                used_p.add(name)
                if how in ("Field", "ReadOnlyField"):
                    ctype = record.get(detail)
                    if not ctype:
                        raise SystemExit(f"launcher_reference: no LauncherConfig field {detail}")
                else:
                    (result, _), names = signature_of(decls, detail)
                    ctype = result
                    # A property whose setter takes any script value holds a function.
                    setter = decls.get(names[1]) if len(names) > 1 else None
                    if setter and setter[1] and setter[1][0][0] == "ScriptArg":
                        ctype = "ScriptArg"
                access = "read" if how.startswith("ReadOnly") else "read, write"
                lines.append(f"| `{name}` | {kind(ctype)} | {access} | {PROPERTIES[name]} |")
            lines.append("")
        methods = [r for r in rows if r[1] in ("Method", "Action")]
        if methods:
            lines += ["| method | arguments | result | what it does |", "|---|---|---|---|"]
            for _, how, name, detail in methods:
                if name not in METHODS:
                    raise SystemExit(f"launcher_reference: method {name} is registered but not described here")
                used_m.add(name)
                (result, params), _ = signature_of(decls, detail)
                args = ", ".join(f"{p} ({kind(t)})" for t, p in params) or "—"
                call = f"`:{name}({', '.join(p for _, p in params)})`"
                result_text = "nothing" if how == "Action" else kind(result)
                lines.append(f"| {call} | {args} | {result_text} | {METHODS[name]} |")
            lines.append("")
    stale = sorted((set(PROPERTIES) - used_p) | (set(METHODS) - used_m))
    if stale:
        raise SystemExit(f"launcher_reference: described but not registered: {', '.join(stale)}")
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    rest = [a for a in argv[1:] if a != "--check"]
    top = os.path.abspath(rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    text = generate(top)
    path = os.path.join(top, "docs", "launcher.md")
    if check:
        try:
            with open(path, encoding="utf-8") as f:
                old = f.read()
        except OSError:
            old = ""
        if old != text:
            diff = list(difflib.unified_diff(old.splitlines(), text.splitlines(), "docs/launcher.md",
                                             "the registration table", lineterm="", n=0))
            print("launcher_reference: docs/launcher.md is not current (run tools/launcher_reference.py):",
                  *diff[:12], sep="\n", file=sys.stderr)
            return 1
        return 0
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
