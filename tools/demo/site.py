#!/usr/bin/env python3
"""The demo operator site: the login, server-list, download-landing, game,
forum, payment and help pages the demo edition's built-in script points at,
on 127.0.0.1 (the port of the edition's address). Standard library only.

    site.py --port PORT [--title TEXT] [--ready FILE] [--watch-pid PID]

Writes "PORT\\n" to FILE once it accepts connections and stops when the
process PID has ended (so a demo that is interrupted leaves nothing behind).
"""
import argparse
import html
import http.server
import os
import socketserver
import threading
import time
import urllib.parse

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


def page(site_title, title, text, links):
    items = "".join(f'<li><a href="{html.escape(href)}">{html.escape(name)}</a></li>' for name, href in links)
    return (f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>{html.escape(site_title)} - '
            f'{html.escape(title)}</title></head><body style="background:#101830;color:#dec08a;'
            f'font-family:sans-serif"><h1>{html.escape(title)}</h1><p>{html.escape(text)}</p>'
            f'<ul>{items}</ul></body></html>').encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    site_title = "Zarvo"

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        key = path
        if key not in PAGES:
            for prefix in ("/download/", "/game/", "/play/", "/bbs/", "/pay/", "/faq/"):
                if path.startswith(prefix):
                    key = prefix
        if key not in PAGES:
            self.send_error(404)
            return
        body = page(self.site_title, *PAGES[key])
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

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
    args = parser.parse_args()
    Handler.site_title = args.title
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
