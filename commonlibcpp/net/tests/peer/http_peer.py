#!/usr/bin/env python3
"""HTTP peer of the client tests: serves fixed pages on 127.0.0.1 and keeps what uploads send.

Usage: http_peer.py <folder>   prints the port, then serves until killed. Uploads are written to
<folder>/upload.body (the body) and <folder>/upload.headers (the request's header block).
"""
import http.server
import os
import sys
import urllib.parse

FOLDER = sys.argv[1]
BIG = bytes((i * 7 + (i >> 11)) & 0xFF for i in range(3 * 1024 * 1024 + 17))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/page":
            self.answer(200, b"hello page", [("Content-Type", "text/plain")])
        elif self.path == "/redirect":
            self.answer(302, b"", [("Location", "/page")])
        elif self.path == "/short":
            self.wfile.write(b"HTTP/1.0 200\r\nContent-Length: 2\r\n\r\nok")
        elif self.path.startswith("/download/"):
            name = urllib.parse.unquote(self.path[len("/download/"):])
            self.answer(200, BIG, [("Content-Disposition", "attachment; filename=" + name)])
        elif self.path == "/nodisposition":
            self.answer(200, b"data")
        elif self.path == "/agent":
            self.answer(200, self.headers.get("User-Agent", "").encode())
        else:
            self.answer(404, b"not here")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with open(os.path.join(FOLDER, "upload.body"), "wb") as out:
            out.write(body)
        with open(os.path.join(FOLDER, "upload.headers"), "w") as out:
            out.write(str(self.headers))
        self.answer(200, b"stored")


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that stops reading early (a refused download) is expected


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
