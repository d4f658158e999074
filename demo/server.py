#!/usr/bin/env python3
"""A tiny static server for the demo page (or any folder), on 127.0.0.1 only.

It also takes POST /report: the body, one line of text, is appended to the --report file. The demo
page reports every hook call there, so a script can read what the page saw.
"""
import argparse
import functools
import http.server
import os
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    report_path = None
    report_lock = threading.Lock()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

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
