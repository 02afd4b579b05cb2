#!/usr/bin/env python3
"""page_render (bench/web/page_render_win32.cpp): the scripted page engine from
a page's bytes to its first paint, against a bare program laying out and
drawing the same page with the same litehtml build (page_render.exe, both in
one process under Wine, alternating rounds). Runs on a private Xvfb.

    bench.py [BIN_DIR]     (default build/win32/bin)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import wine_bench  # noqa: E402

wine_bench.run("page_render.exe")
