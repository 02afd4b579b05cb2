#!/usr/bin/env python3
"""The folder include rule: which folders each folder's sources may include.

    tools/layers.py [ROOT]

Prints one line "FILE:LINE: FOLDER may not include OTHER/NAME" for every
include that breaks the rule and exits 1; exits 0 when there is none. Only
quoted includes naming one of the project's folders count (system and
library headers are not the rule's business).
"""
import os
import re
import sys

# Below to above: a folder includes only itself and the ones named here.
# ui/, web/ and game/ are the parts: they never include client/ or one
# another; net/ and storage/ serve below them; client/ (the core) meets the
# parts only through launcher/ (roles.h, client_events.h); app/ builds them all.
ALLOWED = {
    "core": set(),
    "script": {"core"},
    "storage": {"core"},
    "launcher": {"core", "script"},
    "net": {"core", "script", "launcher"},
    "ui": {"core", "script", "launcher", "net", "storage"},
    "web": {"core", "script", "launcher", "net", "storage"},
    "game": {"core", "script", "launcher", "net", "storage"},
    "client": {"core", "script", "launcher"},
    "app": {"core", "script", "storage", "net", "launcher", "ui", "web", "game", "client"},
}
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"')


def breaches(root):
    found = []
    for folder in sorted(ALLOWED):
        top = os.path.join(root, folder)
        for where, _dirs, files in sorted(os.walk(top)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(where, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or m.group(1) not in ALLOWED:
                            continue
                        other = m.group(1)
                        if other != folder and other not in ALLOWED[folder]:
                            found.append("%s:%d: %s may not include %s/%s"
                                         % (os.path.relpath(path, root), number, folder, other, m.group(2)))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    lines = breaches(root)
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
