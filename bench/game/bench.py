#!/usr/bin/env python3
"""The game tick's CPU per frame and the start of a cached, signed loader,
against a bare program doing the same calls (game_bench.exe, both in one
process under Wine, alternating rounds). Runs on a private Xvfb.

    bench.py [BIN_DIR]     (default build/win32/bin)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import wine_bench  # noqa: E402

wine_bench.run("game_bench.exe")
