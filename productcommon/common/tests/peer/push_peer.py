#!/usr/bin/env python3
"""HTTPS peer of the Google push tests on 127.0.0.1.

Usage: push_peer.py <folder> <certificate> <key>   prints the port, then serves until killed. A POST
to /fcm/send is kept in <folder>/push.headers and <folder>/push.body and answered with the JSON text
of <folder>/push.reply (a success by default).
"""
import http.server
import os
import ssl
import sys

FOLDER, CERTIFICATE, KEY = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path != "/fcm/send":
            self.send_response(404)
            self.end_headers()
            return
        with open(os.path.join(FOLDER, "push.headers"), "w") as f:
            f.write(str(self.headers))
        with open(os.path.join(FOLDER, "push.body"), "wb") as f:
            f.write(body)
        reply_file = os.path.join(FOLDER, "push.reply")
        reply = b'{"multicast_id":1,"success":1,"failure":0,"results":[{"message_id":"m1"}]}'
        if os.path.exists(reply_file):
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERTIFICATE, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
