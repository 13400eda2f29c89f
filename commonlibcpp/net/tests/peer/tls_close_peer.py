#!/usr/bin/env python3
"""TLS servers of the tests, on 127.0.0.1 (free port, printed on the first line), until killed.

  tls_close_peer.py <certificate> <key> <ca>
      a gateway that refuses everything: it completes the handshake (asking for a client certificate
      of the CA), then closes at once.
  tls_close_peer.py <certificate> <key> <ca> sink
      a TLS 1.3 server that takes its time: after the handshake (which leaves session tickets unread
      on the client) it waits, then reads until the client's close and prints one line per
      connection: "received <bytes> close_notify", or "... eof" (TCP closed without close_notify),
      or "... reset".
"""
import socket
import ssl
import sys
import time

sink = len(sys.argv) > 4 and sys.argv[4] == "sink"
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
context.load_verify_locations(sys.argv[3])
context.verify_mode = ssl.CERT_OPTIONAL if sink else ssl.CERT_REQUIRED
if sink:
    context.minimum_version = ssl.TLSVersion.TLSv1_3
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print(listener.getsockname()[1], flush=True)


def refuse(connection):
    try:
        with context.wrap_socket(connection, server_side=True) as tls:
            tls.unwrap()
    except (ssl.SSLError, OSError):
        connection.close()


def take(connection):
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
    except ConnectionResetError:
        end = "reset"
    except (ssl.SSLError, OSError) as error:
        end = "error %s" % error
    print("received %s %s" % (received.decode(errors="replace"), end), flush=True)
    connection.close()


while True:
    accepted, _ = listener.accept()
    (take if sink else refuse)(accepted)
