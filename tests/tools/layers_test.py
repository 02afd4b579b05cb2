#!/usr/bin/env python3
"""The folder include rule holds for the checkout, and each kind of breach
of it is named with its file and line."""
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
checker = os.path.join(root, "tools", "layers.py")
failures = 0


def check(what, ok):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1


def run(tree):
    p = subprocess.run([sys.executable, checker, tree], capture_output=True, text=True)
    return p.returncode, p.stdout.splitlines()


code, lines = run(root)
check("the checkout keeps the rule: %s" % (lines or "no breach"), code == 0 and lines == [])

# A small tree per breach: the folder, the file, the include, and the line
# the checker must print.
cases = [
    ("a part includes the core", "game/x.cpp", '#include "client/client.h"',
     "game/x.cpp:2: game may not include client/client.h"),
    ("a part includes another part", "web/y.h", '#include "ui/ui.h"', "web/y.h:2: web may not include ui/ui.h"),
    ("the core includes a part", "client/z.cpp", '#include "web/page_manager.h"',
     "client/z.cpp:2: client may not include web/page_manager.h"),
    ("a folder includes one above it", "core/w.cpp", '  #  include "launcher/roles.h"',
     "core/w.cpp:2: core may not include launcher/roles.h"),
    ("net/ includes a part", "net/v.cpp", '#include "game/loader.h"', "net/v.cpp:2: net may not include game/loader.h"),
]
for what, path, include, expected in cases:
    with tempfile.TemporaryDirectory() as tree:
        os.makedirs(os.path.join(tree, os.path.dirname(path)))
        with open(os.path.join(tree, path), "w") as f:
            f.write('#include "core/strings.h"\n%s\n#include <windows.h>\n#include "own.h"\n' % include)
        code, lines = run(tree)
        check("%s: exit 1 and one line (got %d, %s)" % (what, code, lines), code == 1 and lines == [expected])

# What is allowed stays quiet: the entry includes everything, a library's
# own folder is not the rule's business.
with tempfile.TemporaryDirectory() as tree:
    os.makedirs(os.path.join(tree, "app"))
    os.makedirs(os.path.join(tree, "game"))
    with open(os.path.join(tree, "app", "main.cpp"), "w") as f:
        f.write('#include "client/startup.h"\n#include "web/page_manager.h"\n')
    with open(os.path.join(tree, "game", "g.cpp"), "w") as f:
        f.write('#include "launcher/roles.h"\n#include "net/download.h"\n#include "rapidjson/document.h"\n')
    code, lines = run(tree)
    check("allowed includes: exit 0 (got %d, %s)" % (code, lines), code == 0 and lines == [])

print("%d failed" % failures)
sys.exit(1 if failures else 0)
