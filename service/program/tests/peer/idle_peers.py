#!/usr/bin/python3
"""Idle peers of the print service's listeners, for the tests of its limits.

Usage:
  idle_peers.py hold HOST PORT COUNT SECONDS MARKER
      opens COUNT connections that send nothing, creates MARKER once they are all made, holds them for
      SECONDS, then prints "held <opened> closed <closed by the service>"
  idle_peers.py probe HOST PORT
      one connection asking the version (command 9 of the framed protocol): prints "answered" (a reply
      frame), "refused" (closed without one) or "silent" (nothing within 60 s)
"""
import socket
import struct
import sys
import time


def closed_by_peer(conn):
    # Without a time-out: a socket with one waits for it before any receive.
    conn.setblocking(False)
    try:
        return conn.recv(1) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def hold(host, port, count, seconds, marker):
    held = []
    for _ in range(count):
        conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        conn.settimeout(10)
        try:
            conn.connect((host, port))
            held.append(conn)
        except OSError:
            conn.close()
    open(marker, "w").close()
    time.sleep(seconds)
    closed = sum(closed_by_peer(conn) for conn in held)
    print("held %d closed %d" % (len(held), closed), flush=True)


def probe(host, port):
    conn = socket.create_connection((host, port), timeout=60)
    conn.sendall(struct.pack("<6I", 1, 1, 0, 0, 0, 9))
    try:
        print("answered" if len(conn.recv(24)) > 0 else "refused")
    except socket.timeout:
        print("silent")
    except OSError:
        print("refused")


def main():
    mode, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if mode == "hold":
        hold(host, port, int(sys.argv[4]), float(sys.argv[5]), sys.argv[6])
    else:
        probe(host, port)


if __name__ == "__main__":
    main()
