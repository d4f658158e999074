#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1 at a free port for the download tests.

usage: http-server.py FOLDER PORT_FILE REQUEST_LOG [CERTIFICATE KEY]
With a certificate and its key it serves HTTPS. Writes the port to PORT_FILE once listening and appends every request path (with its query) to
REQUEST_LOG.
"""
import functools
import http.server
import os
import ssl
import sys

folder, port_file, request_log = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        with open(request_log, "a") as log:
            log.write(self.path + "\n")
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
if len(sys.argv) == 6:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
