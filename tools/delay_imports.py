#!/usr/bin/env python3
"""Delay-import libraries for the Windows link: for each system DLL named,
lib<name>.a in OUT_DIR takes the place of mingw-w64's import library of
that name (the client's link looks in OUT_DIR first), so the DLL is loaded
on the first call of one of its functions instead of before the program
starts. The functions are the import library's own, with its stdcall
decorations kept for the linker and taken off the names looked up in the
DLL (dlltool -k); what the import library holds besides imports (constants
such as in6addr_any, GUIDs) is copied over. The thunks call
__delayLoadHelper2, which the program provides (core/system_win32.cpp: by
full path from the system folder).
OUT_DIR/delay_thunks.ld names every function's thunk (EXTERN) for the link:
GNU ld drops the thunk of an import library member whose function is only
called through its __imp_ slot (every dllimport call), and a delay-import
slot starts out pointing at that thunk, so without it the first call would
jump to address 0.

    delay_imports.py --compiler CC --dlltool DLLTOOL --ar AR --nm NM OUT_DIR NAME...
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True, text=True).stdout


def main():
    parser = argparse.ArgumentParser()
    for tool in ("compiler", "dlltool", "ar", "nm"):
        parser.add_argument("--" + tool, required=True)
    parser.add_argument("out")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    thunks = []
    for name in args.names:
        original = run(args.compiler, f"-print-file-name=lib{name}.a").strip()
        if not os.path.isabs(original) or not os.path.exists(original):
            sys.exit(f"delay_imports: no import library lib{name}.a")
        imports, others = [], []
        member = None
        symbols = {}
        for line in run(args.nm, "-A", original).splitlines():
            # "lib.a:member.o:00000000 I __imp__socket@12"
            parts = line.rsplit(":", 1)
            if len(parts) != 2:
                continue
            member = parts[0].rsplit(":", 1)[-1]
            fields = parts[1].split()
            symbols.setdefault(member, []).append(fields)
        for member, fields in symbols.items():
            kinds = [f for f in fields if len(f) == 3]
            imp = [f[2] for f in kinds if f[1] == "I" and f[2].startswith("__imp__")]
            code = {f[2] for f in kinds if f[1] == "T"}
            if imp:
                # Only functions (an import with its jump thunk): data read
                # through its slot cannot wait for a first call, and with no
                # entry here the link says so.
                imports.extend(s[len("__imp__"):] for s in imp if "_" + s[len("__imp__"):] in code)
            elif not any(f[2].startswith("__head_") or f[2].endswith("_iname") for f in kinds) and \
                    any(f[1] in "TDRB" for f in kinds):
                others.append(member)
        dll = f"{name}.dll"
        out = os.path.join(args.out, f"lib{name}.a")
        with tempfile.TemporaryDirectory() as work:
            definition = os.path.join(work, f"{name}.def")
            with open(definition, "w") as f:
                f.write(f"LIBRARY {dll}\nEXPORTS\n" + "".join(f"{s}\n" for s in sorted(set(imports))))
            made = os.path.join(work, f"lib{name}.a")
            # Run in the work folder: the members' symbols are named after the
            # output's path.
            run(args.dlltool, "-k", "--input-def", f"{name}.def", "--output-delaylib", f"lib{name}.a",
                "--dllname", dll, cwd=work)
            if others:
                extracted = os.path.join(work, "members")
                os.makedirs(extracted)
                run(args.ar, "x", original, *others, cwd=extracted)
                run(args.ar, "rcs", made, *(os.path.join(extracted, m) for m in others))
            shutil.move(made, out + ".new")
            os.replace(out + ".new", out)
        thunks.extend("_" + s for s in sorted(set(imports)))
    script = os.path.join(args.out, "delay_thunks.ld")
    with open(script + ".new", "w") as f:
        f.write("/* The delay-import thunks kept for their slots (tools/delay_imports.py). */\n")
        for i in range(0, len(thunks), 8):
            f.write("EXTERN(" + " ".join(f'"{t}"' for t in thunks[i:i + 8]) + ")\n")
    os.replace(script + ".new", script)
    return 0


if __name__ == "__main__":
    sys.exit(main())
