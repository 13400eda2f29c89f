#!/usr/bin/env python3
"""A TLS 1.3 server that takes its time: after the handshake (which leaves session tickets unread on
the client) it waits, then reads until the client's close and prints one line per connection:
"received <bytes> close_notify", or "... eof" (TCP closed without close_notify), or "... reset".

Usage: tls_sink_peer.py <certificate> <key> <ca>   prints the port, then serves until killed.
"""
import socket
import ssl
import sys
import time

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_3
context.load_cert_chain(sys.argv[1], sys.argv[2])
context.load_verify_locations(sys.argv[3])
context.verify_mode = ssl.CERT_OPTIONAL
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print(listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    received, end = b"", "eof"
    try:
        tls = context.wrap_socket(connection, server_side=True, suppress_ragged_eofs=False)
        time.sleep(0.3)
        while True:
            chunk = tls.recv(4096)
            if not chunk:
                end = "close_notify"
                break
            received += chunk
    except ssl.SSLEOFError:
        end = "eof"
    except (ConnectionResetError, ssl.SSLError, OSError) as error:
        end = "reset" if isinstance(error, ConnectionResetError) else "error %s" % error
    print("received %s %s" % (received.decode(errors="replace"), end), flush=True)
    connection.close()
