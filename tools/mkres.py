#!/usr/bin/env python3
"""Turns resource lists into a windres script (Windows) or a C++ table
(native build), so both builds carry the same bytes.

    mkres.py --rc|--cpp LIST... OUT_DIR
    mkres.py --deps LIST...

List lines:  NAME  FILE  [zlib|lzma]  [type=TYPE]
FILE is relative to its list. zlib/lzma store the file as a compressed block.
"""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zblock  # noqa: E402


def parse(path):
    base = os.path.dirname(os.path.abspath(path))
    items = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if len(words) < 2:
                sys.exit(f"{path}:{n}: expected NAME FILE")
            name, file = words[0], os.path.join(base, words[1])
            pack, rtype = None, "ZARVORES"
            for w in words[2:]:
                if w in ("zlib", "lzma"):
                    pack = w
                elif w.startswith("type="):
                    rtype = w[5:]
                else:
                    sys.exit(f"{path}:{n}: unknown word {w}")
            items.append((name, file, pack, rtype))
    return items


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    if sys.argv[1] == "--deps":
        print(";".join(i[1] for listfile in sys.argv[2:] for i in parse(listfile)))
        return
    mode, lists, out = sys.argv[1], sys.argv[2:-1], sys.argv[-1]
    os.makedirs(out, exist_ok=True)
    items = []
    for name, file, pack, rtype in (i for listfile in lists for i in parse(listfile)):
        with open(file, "rb") as f:
            data = f.read()
        if pack:
            data = zblock.pack(data, pack == "lzma")
        items.append((name, rtype, data))
    if mode == "--rc":
        lines = []
        for i, (name, rtype, data) in enumerate(items):
            blob = os.path.join(out, f"res{i}.bin")
            write_if_changed(blob, data)
            # The digest makes the script change with the bytes, so the
            # resource object is rebuilt when only a file's content changed.
            lines.append(f'// {hashlib.sha1(data).hexdigest()}\n{name} {rtype} "{blob}"\n')
        write_if_changed(os.path.join(out, "resources.rc"), "".join(lines).encode())
    else:
        src = ['#include "core/resource_table.h"\n', "namespace {\n"]
        for i, (name, rtype, data) in enumerate(items):
            body = ",".join(str(b) for b in data) or "0"
            src.append(f"const unsigned char kRes{i}[] = {{{body}}};\n")
        src.append("const Zarvo::ResourceEntry kTable[] = {\n")
        for i, (name, rtype, data) in enumerate(items):
            src.append(f'  {{"{name}", "{rtype}", kRes{i}, {len(data)}u}},\n')
        if not items:
            src.append('  {"", "", nullptr, 0u},\n')
        src.append("};\n")
        src.append("struct Register { Register() { Zarvo::RegisterResourceTable(kTable, %d); } } gRegister;\n" % len(items))
        src.append("}  // namespace\n")
        write_if_changed(os.path.join(out, "resources.cpp"), "".join(src).encode())


if __name__ == "__main__":
    main()
