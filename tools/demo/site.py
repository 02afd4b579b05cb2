#!/usr/bin/env python3
"""The demo operator site: the login, server-list, download-landing, game,
forum, payment and help pages the demo edition's built-in script points at,
on 127.0.0.1 (the port of the edition's address). Standard library only.

    site.py --port PORT [--title TEXT] [--ready FILE] [--watch-pid PID]
            [--pause MS] [--loader FILE] [--client FILE] [--log FILE]

The login page waits for the player to type an account and a password and
send them; the site takes any account with a password and notes in the
--log file the account and the length of the password it received. With
--pause MS (what the soak and the tests use) the login page fills in its
form and sends it by itself after MS milliseconds (0 sends at once), and
the server list then picks the first server after the same pause, so the
client runs without input; the server list as the client's exit page
("?_t=") always waits for the player. With
--loader the game pages offer the loader parameters ("libmd5", "liburl",
"size" and the "param" pairs) and /lib/zarvo3d.lod serves that module as a
compressed block; /dev/bl is the (empty) loader block list. Without it the
game page has no parameters (the client waits and reloads it). /im is the
IM page (it reports the server name and a new message through
window.external), /video a popup page, /exit/ an exit page. /info?sid=ID
is the server information of the login (JSON: "status" "ok", and in "data"
the user name from the login's HTTP-only cookie, the server of ID, the
log-off and IM addresses; "list" the servers), "nologin" without the cookie. With --client
the site publishes that file as the newer client: /files/zarvomc.exe and
its digest text at /files/zarvomc.exe.md5 (without it both are missing, so
the client finds no upgrade).

Writes "PORT\\n" to FILE once it accepts connections and stops when the
process PID has ended (so a demo that is interrupted leaves nothing behind).
"""
import argparse
import hashlib
import html
import http.cookies
import http.server
import json
import os
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import zblock  # noqa: E402  (tools/zblock.py)

SERVERS = (("一区 天际", "s1"), ("二区 星河", "s2"))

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


# Links a player can read on the pages' dark ground (the default blue is not).
LINK_STYLE = "<style>a:link, a:visited { color: #9fd0ff }</style>"


def page(site_title, title, text, links):
    items = "".join(f'<li><a href="{html.escape(href)}">{html.escape(name)}</a></li>' for name, href in links)
    return (f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>{html.escape(site_title)} - '
            f'{html.escape(title)}</title>{LINK_STYLE}</head><body style="background:#101830;color:#dec08a;'
            f'font-family:sans-serif"><h1>{html.escape(title)}</h1><p>{html.escape(text)}</p>'
            f'<ul>{items}</ul></body></html>').encode("utf-8")


def engine_digest(data):
    """MD5 in the client's text form: the four words D, C, B, A as %.8x."""
    a, b, c, d = struct.unpack("<4I", hashlib.md5(data).digest())
    return "%08x%08x%08x%08x" % (d, c, b, a)


def script_page(site_title, title, head, body, script):
    return (f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>{html.escape(site_title)} - '
            f'{html.escape(title)}</title>{LINK_STYLE}{head}</head><body style="background:#101830;color:#dec08a;'
            f'font-family:sans-serif"><h1>{html.escape(title)}</h1>{body}'
            f'<script>{script}</script></body></html>').encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    site_title = "Zarvo"
    pause_ms = None       # None: the pages wait for the player
    loader_plain = None   # the loader module
    loader_block = None   # the same as a compressed block
    client = None         # the published newer client

    def send_bytes(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_page(self, body, status=200, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        length = int(self.headers.get("Content-Length") or 0)
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("utf-8", "replace"))
        if path != "/login":
            self.send_error(404)
            return
        user = (form.get("user") or [""])[0]
        password = (form.get("pass") or [""])[0]
        self.note(f"login account={user!r} password={len(password)} characters")
        if not user or not password:
            self.send_response(302)
            self.send_header("Location", "/?e=1")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(302)
        self.send_header("Location", "/servers")
        # The session cookie no page script can read: the client hands it
        # on to the server information itself.
        self.send_header("Set-Cookie", "demo_user=" + urllib.parse.quote(user) + "; Path=/; HttpOnly")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def note(self, line):
        if self.log_file:
            with open(self.log_file, "a", encoding="utf-8") as log:
                log.write(line + "\n")

    def login(self):
        body = ('<p>请输入帐号和密码登录游戏。</p><form method="post" action="/login">'
                '<p>帐号 <input name="user" value="" autofocus></p>'
                '<p>密码 <input name="pass" type="password" value=""></p>'
                '<p><input type="submit" value="登录"></p></form>')
        script = ""
        if self.pause_ms is not None:
            script = ('var f = document.forms[0];'
                      'document.getElementsByName("user")[0].setAttribute("value", "demo");'
                      'document.getElementsByName("pass")[0].setAttribute("value", "demo");'
                      f'setTimeout(function () {{ f.submit(); }}, {self.pause_ms});')
        return script_page(self.site_title, "登录", "", body, script)

    def servers(self, query):
        links = "".join(f'<li><a href="/game/?sid={sid}">{html.escape(name)}</a></li>'
                        for name, sid in SERVERS)
        body = f"<p>推荐服务器：</p><ul>{links}</ul>"
        # Opened by the client itself ("_t"), the list is the exit page of a
        # player who closed the game: it waits for the player, or closing
        # the game would lead straight back into it.
        script = ""
        if self.pause_ms is not None and "_t" not in urllib.parse.parse_qs(query):
            script = f'setTimeout(function () {{ location.href = "/game/?sid=s1"; }}, {self.pause_ms});'
        return script_page(self.site_title, "选择服务器", "", body, script)

    def game_params(self, query):
        if self.loader_plain is None:
            return ()
        host = self.headers.get("Host", "127.0.0.1")
        sid = urllib.parse.parse_qs(query).get("sid", ["s1"])[0]
        return (("libmd5", engine_digest(self.loader_plain)), ("liburl", f"http://{host}/lib/zarvo3d.lod"),
                ("size", "50"), ("param1", f"server={sid}"), ("param2", "foaparam=demo"))

    def game(self, query):
        items = "".join(f'<param name="{html.escape(n)}" value="{html.escape(v)}">'
                        for n, v in self.game_params(query))
        if items:
            items = f'<object id="game" type="application/zarvo-npruntime-zarvo3d-plugin">{items}</object>'
        body = f"<p>游戏载入中……</p>{items}"
        return script_page(self.site_title, "进入游戏", "", body, 'window.external.consoleMsg("game page");')

    def server_info(self, query):
        """The login's server information as the client asks for it (the
        edition's "infourl"): the user from the login's cookie, the server
        of the game page, the server list and the IM address."""
        host = self.headers.get("Host", "127.0.0.1")
        sid = urllib.parse.parse_qs(query).get("sid", [""])[0]
        cookie = http.cookies.SimpleCookie(self.headers.get("Cookie", ""))
        user = urllib.parse.unquote(cookie["demo_user"].value) if "demo_user" in cookie else ""
        if not user:
            return json.dumps({"status": "nologin"}, separators=(",", ":")).encode("ascii")
        servers = [{"server_name": name, "server_url": f"http://{host}/game/?sid={s}"} for name, s in SERVERS]
        current = next((name for name, s in SERVERS if s == sid), "")
        data = {"user_name": user, "server_name": current, "logout_url": f"http://{host}/login",
                "gsurl": f"http://{host}/im"}
        return json.dumps({"status": "ok", "data": data, "list": servers}, separators=(",", ":")).encode("ascii")

    def im(self):
        body = "<p>VIP专线：有新消息。</p>"
        script = ('if (window.external.ismc) { window.external.getGsName("一区 天际");'
                  ' window.external.getNewMsg(); }')
        return script_page(self.site_title, "VIP专线", "", body, script)

    def do_GET(self):
        split = urllib.parse.urlsplit(self.path)
        path = split.path
        if path == "/login":
            self.send_page(self.login())
            return
        if path == "/servers":
            self.send_page(self.servers(split.query))
            return
        if path.startswith("/game/") or path.startswith("/play/"):
            self.send_page(self.game(split.query))
            return
        if path == "/im":
            self.send_page(self.im())
            return
        if path == "/info":
            self.send_bytes(self.server_info(split.query), "application/json")
            return
        if path == "/video":
            self.send_page(script_page(self.site_title, "视频", "", "<p>宣传视频。</p>", ""))
            return
        if path.startswith("/exit/"):
            self.send_page(script_page(self.site_title, "再见", "", "<p>欢迎再来。</p>", ""))
            return
        if path == "/lib/zarvo3d.lod" and self.loader_block is not None:
            self.send_bytes(self.loader_block, "application/octet-stream")
            return
        if path == "/files/zarvomc.exe" and self.client is not None:
            self.send_bytes(self.client, "application/octet-stream")
            return
        if path == "/files/zarvomc.exe.md5" and self.client is not None:
            self.send_bytes(engine_digest(self.client).encode(), "text/plain")
            return
        if path == "/dev/bl":
            self.send_bytes(b"", "application/octet-stream")
            return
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

    log_file = None

    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        # One line per request, for tests and the demo: "METHOD PATH CODE".
        if self.log_file:
            with open(self.log_file, "a", encoding="utf-8") as f:
                f.write(f"{self.command} {self.path} {code}\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--title", default="Zarvo")
    parser.add_argument("--ready")
    parser.add_argument("--watch-pid", type=int, default=0)
    parser.add_argument("--pause", type=int, default=None)
    parser.add_argument("--loader")
    parser.add_argument("--client")
    parser.add_argument("--log")
    args = parser.parse_args()
    Handler.log_file = args.log
    Handler.site_title = args.title
    Handler.pause_ms = None if args.pause is None else max(0, args.pause)
    if args.loader:
        with open(args.loader, "rb") as f:
            Handler.loader_plain = f.read()
        Handler.loader_block = zblock.pack(Handler.loader_plain, False)
    if args.client:
        with open(args.client, "rb") as f:
            Handler.client = f.read()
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
