#!/usr/bin/env python3
"""What each library and object adds to a program, from the GNU linker's map
(the Windows build writes build/win32/maps/<target>.map): code (.text),
read-only data (.rdata), unwind tables (.eh_frame) and data, in KB, the
largest first.

    mapsize.py MAP [COUNT]      (COUNT lines, default 30)
"""
import collections
import re
import sys

KINDS = (".text", ".rdata", ".eh_frame", ".data")


def contributions(path):
    sizes = collections.Counter()
    pending = None
    with open(path, errors="replace") as f:
        # What the linker dropped is listed first; the program's sections
        # follow the memory map heading.
        for line in f:
            if line.startswith("Linker script and memory map"):
                break
        for line in f:
            m = re.match(r"^ (\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
            if m:
                name, size, obj = m.groups()
                pending = None
            else:
                # A long section name stands alone; its address, size and
                # object follow on the next line.
                m = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line) if pending else None
                if not m:
                    alone = re.match(r"^ (\.\S+)\s*$", line)
                    pending = alone.group(1) if alone else None
                    continue
                name, (size, obj) = pending, m.groups()
                pending = None
            kind = next((k for k in KINDS if name.split("$")[0].startswith(k)), None)
            if kind:
                owner = re.sub(r"\(.*\)$", "", obj).rsplit("/", 1)[-1]
                sizes[(owner, kind)] += int(size, 16)
    return sizes


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    sizes = contributions(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    totals = collections.Counter()
    for (owner, _), size in sizes.items():
        totals[owner] += size
    print(f"{'KB':>6} {'text':>6} {'rdata':>6} {'eh':>6} {'data':>6}  library or object")
    for owner, size in totals.most_common(count):
        parts = " ".join(f"{sizes[(owner, k)] / 1024:6.0f}" for k in KINDS)
        print(f"{size / 1024:6.0f} {parts}  {owner}")
    print(f"{sum(totals.values()) / 1024:6.0f} in all")
    return 0


if __name__ == "__main__":
    sys.exit(main())
