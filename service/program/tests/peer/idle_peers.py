#!/usr/bin/python3
"""Idle peers of the print service's listeners, for the tests of its limits.

Usage:
  idle_peers.py hold HOST PORT COUNT SECONDS MARKER
      opens COUNT connections that send nothing, creates MARKER once they are all made, holds them for
      SECONDS, then prints "held <opened> closed <closed by the service>"
  idle_peers.py probe HOST PORT
      one connection asking the version (command 9 of the framed protocol): prints "answered" (a reply
      frame), "refused" (closed without one) or "silent" (nothing within 60 s)
  idle_peers.py send HOST PORT TEXT
      one raw job: sends TEXT; prints "refused" when the service closes the connection within 3 s, else
      closes its sending, waits for the service's close and prints "sent"

IDLE_PEERS_SOURCES (addresses separated by commas) are bound in turn before connecting; IDLE_PEERS_SEND
(hexadecimal) is sent by each held connection once it is made.
"""
import os
import select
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


SOURCES = [a for a in os.environ.get("IDLE_PEERS_SOURCES", "").split(",") if a]


def connect(host, port, index=0, timeout=10):
    conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    conn.settimeout(timeout)
    if SOURCES:
        conn.bind((SOURCES[index % len(SOURCES)], 0))
    try:
        conn.connect((host, port))
    except OSError:
        conn.close()
        raise
    return conn


def hold(host, port, count, seconds, marker):
    first = bytes.fromhex(os.environ.get("IDLE_PEERS_SEND", ""))
    held = []
    for index in range(count):
        try:
            conn = connect(host, port, index)
            held.append(conn)
            if first:
                conn.sendall(first)
        except OSError:
            pass
    open(marker, "w").close()
    time.sleep(seconds)
    closed = sum(closed_by_peer(conn) for conn in held)
    print("held %d closed %d" % (len(held), closed), flush=True)


def probe(host, port):
    conn = connect(host, port, timeout=60)
    conn.sendall(struct.pack("<6I", 1, 1, 0, 0, 0, 9))
    try:
        print("answered" if len(conn.recv(24)) > 0 else "refused")
    except socket.timeout:
        print("silent")
    except OSError:
        print("refused")


def send(host, port, text):
    conn = connect(host, port, timeout=60)
    try:
        conn.sendall(text.encode())
        if select.select([conn], [], [], 3)[0] and conn.recv(1) == b"":
            print("refused")
            return
        conn.shutdown(socket.SHUT_WR)
        conn.recv(1)
        print("sent")
    except OSError:
        print("refused")


def main():
    mode, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if mode == "hold":
        hold(host, port, int(sys.argv[4]), float(sys.argv[5]), sys.argv[6])
    elif mode == "send":
        send(host, port, sys.argv[4])
    else:
        probe(host, port)


if __name__ == "__main__":
    main()
