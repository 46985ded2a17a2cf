#!/usr/bin/env python3
"""The stand-in web site: the pages of a folder, and the advice (complaint) desk.

    serve.py --dir FOLDER [--bind HOST] [--port N] [--port-file PATH] [--advice-log PATH]

The front page "/" is the shop (the hall opens the shop host's front page). "/advice.aspx" is what
the game's 投诉 opens: GET ?gameid=N shows the form, POST takes what the player wrote and keeps it,
one JSON line each, in the advice log. Port 0 lets the system pick; --port-file then names it.
"""

import argparse
import datetime
import html
import http.server
import json
import os
import sys
import threading
import urllib.parse

MAX_BODY = 8192        # bytes of a posted form
MAX_TEXT = 500         # characters of what the player writes
MAX_CONTACT = 64
KINDS = ("投诉", "建议", "其他")

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{title}</title>
<link rel="stylesheet" href="/site.css"></head><body>
<div class="bar">{title}</div>
<div class="box">
{body}
<p class="note">Stand-in advice desk of the local site.</p>
</div>
</body></html>
"""


def parse_game_id(value):
    """The game number of a query or form: 1 to 65535 in decimal digits, else None."""
    if value is None or not (value.isascii() and value.isdigit()) or len(value) > 5:
        return None
    number = int(value)
    return number if 1 <= number <= 65535 else None


def advice_form(game_id, error="", text="", contact="", kind=KINDS[0]):
    options = "".join(
        '<option value="{0}"{1}>{0}</option>'.format(k, " selected" if k == kind else "") for k in KINDS)
    body = (
        ('<p class="error">{}</p>\n'.format(html.escape(error)) if error else "") +
        '<form method="post" action="/advice.aspx">\n'
        '<input type="hidden" name="gameid" value="{gid}">\n'
        '<p>游戏 {gid} · 类别 <select name="kind">{options}</select></p>\n'
        '<p><textarea name="text" rows="8" cols="60" maxlength="{max}">{text}</textarea></p>\n'
        '<p>联系方式 <input name="contact" maxlength="{maxc}" value="{contact}"></p>\n'
        '<p><button type="submit">提交</button></p>\n'
        '</form>').format(gid=game_id, options=options, max=MAX_TEXT, maxc=MAX_CONTACT,
                          text=html.escape(text), contact=html.escape(contact))
    return PAGE.format(title="投诉与建议", body=body)


def error_page(text):
    return PAGE.format(title="投诉与建议", body='<p class="error">{}</p>'.format(html.escape(text)))


class Site(http.server.SimpleHTTPRequestHandler):
    server_version = "zelk-site"
    advice_log = None
    log_lock = threading.Lock()
    quiet = True

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if not self.quiet:
            super().log_message(format, *args)

    def send_page(self, status, page):
        data = page.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def route(self, serve_file):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/advice.aspx":
            try:
                query = urllib.parse.parse_qs(url.query, max_num_fields=8)
            except ValueError:
                query = {}
            game_id = parse_game_id((query.get("gameid") or [None])[0])
            if game_id is None:
                self.send_page(400, error_page("缺少有效的游戏编号 (gameid)。"))
            else:
                self.send_page(200, advice_form(game_id))
            return
        if url.path == "/":
            self.path = "/shop.htm" + ("?" + url.query if url.query else "")
        serve_file()

    def do_GET(self):
        self.route(super().do_GET)

    def do_HEAD(self):
        self.route(super().do_HEAD)

    def do_POST(self):
        if urllib.parse.urlsplit(self.path).path != "/advice.aspx":
            self.send_page(405, error_page("这里不能提交。"))
            return
        length = self.headers.get("Content-Length", "")
        if not length.isdigit():
            self.send_page(411, error_page("提交缺少长度。"))
            return
        if int(length) > MAX_BODY:
            self.send_page(413, error_page("提交的内容太长了。"))
            self.close_connection = True
            return
        kind_header = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        if kind_header != "application/x-www-form-urlencoded":
            self.send_page(415, error_page("提交的格式不对。"))
            return
        raw = self.rfile.read(int(length))
        try:
            form = urllib.parse.parse_qs(raw.decode("utf-8"), keep_blank_values=True, max_num_fields=8,
                                         errors="strict")
        except (UnicodeDecodeError, ValueError):
            self.send_page(400, error_page("提交的内容无法读取。"))
            return
        field = lambda name: (form.get(name) or [""])[0]  # noqa: E731
        game_id = parse_game_id(field("gameid"))
        if game_id is None:
            self.send_page(400, error_page("缺少有效的游戏编号 (gameid)。"))
            return
        kind, text, contact = field("kind"), field("text").strip(), field("contact").strip()
        if kind not in KINDS:
            kind = KINDS[0]
        error = ""
        if not text:
            error = "请写下您的意见。"
        elif len(text) > MAX_TEXT:
            error = "意见最多 {} 个字。".format(MAX_TEXT)
        elif len(contact) > MAX_CONTACT or any(ord(c) < 32 for c in contact):
            error = "联系方式最多 {} 个字，且只有一行。".format(MAX_CONTACT)
        if error:
            self.send_page(400, advice_form(game_id, error, text[:MAX_TEXT], contact[:MAX_CONTACT], kind))
            return
        entry = {"time": datetime.datetime.now().isoformat(timespec="seconds"), "gameid": game_id,
                 "kind": kind, "text": text, "contact": contact}
        try:
            with self.log_lock, open(self.advice_log, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry, ensure_ascii=False) + "\n")
        except OSError as e:
            sys.stderr.write("site: advice not kept: {}\n".format(e))
            self.send_page(500, error_page("意见没有保存，请稍后再试。"))
            return
        self.send_page(200, PAGE.format(title="投诉与建议", body=(
            "<p>已收到您的意见，谢谢！</p>\n"
            '<p><a href="/advice.aspx?gameid={}">再写一条</a></p>').format(game_id)))

    def list_directory(self, path):
        self.send_error(404)
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", required=True, help="the folder of the pages")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21298)
    parser.add_argument("--port-file", help="written with the port once the site listens")
    parser.add_argument("--advice-log", help="where the advice goes (default: advice.log beside the folder)")
    parser.add_argument("--verbose", action="store_true", help="log each request to stderr")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error("--port must be 0 to 65535")
    folder = os.path.abspath(args.dir)
    if not os.path.isdir(folder):
        parser.error("no folder " + folder)
    Site.advice_log = os.path.abspath(args.advice_log or os.path.join(os.path.dirname(folder), "advice.log"))
    Site.quiet = not args.verbose

    def handler(*a, **kw):
        return Site(*a, directory=folder, **kw)

    server = http.server.ThreadingHTTPServer((args.bind, args.port), handler)
    server.daemon_threads = True
    if args.port_file:
        with open(args.port_file + ".part", "w") as out:
            out.write(str(server.server_address[1]) + "\n")
        os.replace(args.port_file + ".part", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
