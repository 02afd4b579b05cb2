#!/usr/bin/env python3
"""The demo operator site: the login, server-list, download-landing, game,
forum, payment and help pages the demo edition's built-in script points at,
on 127.0.0.1 (the port of the edition's address). Standard library only.

    site.py --port PORT [--title TEXT] [--ready FILE] [--watch-pid PID] [--loader DLL]

With --loader the game pages offer the loader parameters ("libmd5",
"liburl", "size" and the "param" pairs) and /lib/zarvo3d.lod serves that
module as a compressed block; /dev/bl is the (empty) loader block list.

Writes "PORT\\n" to FILE once it accepts connections and stops when the
process PID has ended (so a demo that is interrupted leaves nothing behind).
"""
import argparse
import hashlib
import html
import http.server
import os
import socketserver
import struct
import threading
import time
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import zblock  # noqa: E402  (tools/zblock.py)

PAGES = {
    "/login": ("登录", "请输入帐号和密码登录游戏。", [("服务器列表", "/servers")]),
    "/servers": ("选择服务器", "推荐服务器：", [("一区 天际", "/game/?sid=s1"), ("二区 星河", "/game/?sid=s2")]),
    "/download/": ("下载", "微端下载页。", [("登录", "/login")]),
    "/game/": ("进入游戏", "游戏载入中……", []),
    "/play/": ("进入游戏", "游戏载入中……", []),
    "/bbs/": ("论坛", "玩家论坛。", [("官网", "/")]),
    "/pay/": ("充值", "充值中心。", [("官网", "/")]),
    "/faq/": ("客服", "常见问题。", [("官网", "/")]),
    "/": ("官网", "欢迎来到演示运营站。", [("登录", "/login"), ("论坛", "/bbs/")]),
}


def engine_digest(data):
    """MD5 in the client's text form: the four words D, C, B, A as %.8x."""
    a, b, c, d = struct.unpack("<4I", hashlib.md5(data).digest())
    return "%08x%08x%08x%08x" % (d, c, b, a)


def page(site_title, title, text, links, params=()):
    items = "".join(f'<li><a href="{html.escape(href)}">{html.escape(name)}</a></li>' for name, href in links)
    objects = "".join(f'<param name="{html.escape(n)}" value="{html.escape(v)}">' for n, v in params)
    if objects:
        objects = f'<object id="game" type="application/zarvo-npruntime-zarvo3d-plugin">{objects}</object>'
    return (f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>{html.escape(site_title)} - '
            f'{html.escape(title)}</title></head><body style="background:#101830;color:#dec08a;'
            f'font-family:sans-serif"><h1>{html.escape(title)}</h1><p>{html.escape(text)}</p>'
            f'<ul>{items}</ul>{objects}</body></html>').encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    site_title = "Zarvo"
    loader_plain = None   # the loader module
    loader_block = None   # the same as a compressed block

    def send_bytes(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def game_params(self, query):
        if self.loader_plain is None:
            return ()
        host = self.headers.get("Host", "127.0.0.1")
        sid = urllib.parse.parse_qs(query).get("sid", ["s1"])[0]
        return (("libmd5", engine_digest(self.loader_plain)), ("liburl", f"http://{host}/lib/zarvo3d.lod"),
                ("size", "50"), ("param1", f"server={sid}"), ("param2", "foaparam=demo"))

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        path = parts.path
        if path == "/lib/zarvo3d.lod" and self.loader_block is not None:
            return self.send_bytes(self.loader_block, "application/octet-stream")
        if path == "/dev/bl":
            return self.send_bytes(b"", "application/octet-stream")
        key = path
        if key not in PAGES:
            for prefix in ("/download/", "/game/", "/play/", "/bbs/", "/pay/", "/faq/"):
                if path.startswith(prefix):
                    key = prefix
        if key not in PAGES:
            self.send_error(404)
            return
        params = self.game_params(parts.query) if key in ("/game/", "/play/") else ()
        body = page(self.site_title, *PAGES[key], params)
        self.send_bytes(body, "text/html; charset=utf-8")

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--title", default="Zarvo")
    parser.add_argument("--ready")
    parser.add_argument("--watch-pid", type=int, default=0)
    parser.add_argument("--loader")
    args = parser.parse_args()
    Handler.site_title = args.title
    if args.loader:
        with open(args.loader, "rb") as f:
            Handler.loader_plain = f.read()
        Handler.loader_block = zblock.pack(Handler.loader_plain, False)
    server = Server(("127.0.0.1", args.port), Handler)
    if args.ready:
        with open(args.ready + ".tmp", "w") as f:
            f.write(f"{server.server_address[1]}\n")
        os.replace(args.ready + ".tmp", args.ready)
    if args.watch_pid:
        def watch():
            while True:
                try:
                    os.kill(args.watch_pid, 0)
                except OSError:
                    server.shutdown()
                    return
                time.sleep(0.5)
        threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
