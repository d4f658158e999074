"""A web server run inside the test process, with answers fixed per path, that records every
request it gets. Plays a foreign site, or the service where a test needs answers the demo server
does not give (a redirect, a login request, an attachment)."""
import http.server
import threading


class Answer:
    def __init__(self, body="", status=200, headers=None, content_type="text/html; charset=utf-8"):
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.status = status
        self.headers = {"Content-Type": content_type, **(headers or {})}


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        """The engine drops idle connections whenever it likes; nothing to report."""


class ScriptedServer:
    def __init__(self, port, answers, report_path=None):
        """`answers`: path -> Answer, for GET and POST alike. With `report_path`, a POST to /report
        appends its body as one line there, as the demo server does."""
        self.requests = []  # (method, path, body) in the order they arrived
        lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
                if report_path and self.command == "POST" and self.path == "/report":
                    with lock, open(report_path, "a", encoding="utf-8") as out:
                        out.write(body.replace("\n", " ") + "\n")
                    self.send_response(204)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                with lock:
                    server.requests.append((self.command, self.path, body))
                found = answers.get(self.path) or Answer("not here", 404)
                self.send_response(found.status)
                for name, value in found.headers.items():
                    self.send_header(name, value)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(found.body)))
                self.end_headers()
                self.wfile.write(found.body)

            do_GET = do_POST = answer

            def log_message(self, *args):
                pass

        self.httpd = QuietServer(("127.0.0.1", port), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def paths(self):
        return [path for _, path, _ in self.requests]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
