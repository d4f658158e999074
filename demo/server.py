#!/usr/bin/env python3
"""A tiny static server for the demo page (or any folder), on 127.0.0.1 only.

It also takes POST /report: the body, one line of text, is appended to the --report file. The demo
page reports every hook call there, so a script can read what the page saw. GET
/demo-files?what=autostart|shortcut names the files the app writes for that page command in the
profile this server runs in, and whether each is there.
"""
import argparse
import functools
import http.server
import json
import os
import re
import threading
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    report_path = None
    report_lock = threading.Lock()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        if self.path.startswith("/demo-files?"):
            self.send_json(demo_files(urllib.parse.parse_qs(self.path.split("?", 1)[1]).get("what", [""])[0]))
            return
        super().do_GET()

    def send_json(self, value):
        body = json.dumps(value).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if self.path != "/report":
            self.send_error(404)
            return
        length = min(int(self.headers.get("Content-Length") or 0), 65536)
        text = self.rfile.read(length).decode("utf-8", "replace").replace("\n", " ")
        if self.report_path:
            with self.report_lock, open(self.report_path, "a", encoding="utf-8") as out:
                out.write(text + "\n")
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def desktop_folder(home, config_home):
    """XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop, as the app finds it."""
    try:
        with open(os.path.join(config_home, "user-dirs.dirs"), encoding="utf-8") as source:
            for line in source:
                match = re.match(r'\s*XDG_DESKTOP_DIR\s*=\s*"(.*)"', line)
                if match:
                    return match.group(1).replace("$HOME", home)
    except OSError:
        pass
    return os.path.join(home, "Desktop")


def demo_files(what):
    """The files the app writes for a page command in the profile this server runs in (the demo's
    own unless --real-profile), each with whether it is there now."""
    home = os.path.expanduser("~")
    data_home = os.environ.get("XDG_DATA_HOME") or os.path.join(home, ".local", "share")
    config_home = os.environ.get("XDG_CONFIG_HOME") or os.path.join(home, ".config")
    paths = {
        "autostart": [os.path.join(config_home, "autostart", "ZelkVoice.desktop")],
        "shortcut": [os.path.join(data_home, "applications", "ZelkVoice.desktop"),
                     os.path.join(desktop_folder(home, config_home), "ZelkVoice.desktop")],
    }.get(what, [])
    return [{"path": path, "exists": os.path.exists(path)} for path in paths]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--root", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--report", help="file that collects the page's reports")
    args = parser.parse_args()
    Handler.report_path = args.report
    handler = functools.partial(Handler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    print(f"serving {args.root} on http://127.0.0.1:{args.port}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
