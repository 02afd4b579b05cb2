#!/usr/bin/env python3
"""The edition tool: tools/edition_tool.py holds it and its usage.

This starts it from its code as compiled once into the build tree
(build/pycache): the build runs the tool for every rebuild of an edition's
resources, and compiling it anew each time (PYTHONDONTWRITEBYTECODE set, or
a checkout Python may not write to) costs about as much as its own work."""
import marshal
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "edition_tool.py")
CACHE = os.path.join(os.path.dirname(HERE), "build", "pycache", "edition_tool.code")


def code():
    st = os.stat(SOURCE)
    key = f"{st.st_mtime_ns} {st.st_size} {sys.hexversion}"
    try:
        with open(CACHE, "rb") as f:
            cached_key, cached = marshal.load(f)
        if cached_key == key:
            return cached
    except (OSError, EOFError, ValueError, TypeError):
        pass
    with open(SOURCE, "rb") as f:
        compiled = compile(f.read(), SOURCE, "exec")
    try:
        os.makedirs(os.path.dirname(CACHE), exist_ok=True)
        with open(CACHE + f".{os.getpid()}", "wb") as f:
            marshal.dump((key, compiled), f)
        os.replace(CACHE + f".{os.getpid()}", CACHE)
    except OSError:
        pass  # a tree it cannot write to compiles it each time
    return compiled


if __name__ == "__main__":
    tool = type(sys)("edition_tool")
    tool.__file__ = SOURCE
    sys.modules["edition_tool"] = tool
    exec(code(), tool.__dict__)
    sys.exit(tool.main(sys.argv))
