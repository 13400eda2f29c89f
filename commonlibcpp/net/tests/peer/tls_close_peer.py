#!/usr/bin/env python3
"""A TLS gateway that refuses everything: it completes the handshake (asking for a client
certificate of the CA), then closes at once.

Usage: tls_close_peer.py <certificate> <key> <ca>   prints the port, then serves until killed.
"""
import socket
import ssl
import sys

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
context.load_verify_locations(sys.argv[3])
context.verify_mode = ssl.CERT_REQUIRED
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print(listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    try:
        with context.wrap_socket(connection, server_side=True) as tls:
            tls.unwrap()
    except (ssl.SSLError, OSError):
        connection.close()
