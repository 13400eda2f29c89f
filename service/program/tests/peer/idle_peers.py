#!/usr/bin/python3
"""Idle peers of the print service's listeners, for the tests of its limits.

Usage:
  idle_peers.py hold HOST PORT COUNT SECONDS MARKER
      opens COUNT connections that send nothing, creates MARKER once they are all made, holds them for
      SECONDS, then prints "held <opened> closed <closed by the service>"
  idle_peers.py keep HOST PORT COUNT MARKER STOP
      keeps COUNT connections open: opens them (creates MARKER once each was opened), then opens again
      each one the service closes, until STOP exists; prints "opened <connections opened in all>"
  idle_peers.py slow HOST PORT TEXT GO
      sends TEXT but its last byte, waits until GO exists, sends the last byte and prints the reply
  idle_peers.py drip HOST PORT TEXT SECONDS [PARTS]
      sends TEXT a byte at a time (or in PARTS pieces), spread over SECONDS, and prints the reply
      ("failed: ..." when the service ends the connection before)
  idle_peers.py probe HOST PORT
      one connection asking the version (command 9 of the framed protocol): prints "answered" (a reply
      frame), "refused" (closed without one) or "silent" (nothing within 60 s)
  idle_peers.py send HOST PORT TEXT
      one raw job: sends TEXT; prints "refused" when the service closes the connection within 3 s, else
      closes its sending, waits for the service's close and prints "sent"

HOST may be addresses separated by commas, each tried when the one before refuses, as a client of a name
with addresses of both families does ("::1,127.0.0.1" for localhost); a link-local one carries its zone
("fe80::1%eth0"). IDLE_PEERS_SOURCES (addresses separated by commas) are bound in turn before connecting; IDLE_PEERS_SEND
(hexadecimal) is sent by each held or kept connection once it is made; with IDLE_PEERS_TLS set, kept
connections speak TLS (no certificate check); with IDLE_PEERS_ONCE set, a kept connection the service
closes is not opened again; IDLE_PEERS_DRIP (hexadecimal) is sent by each kept connection every second
after its first bytes.
"""
import os
import select
import socket
import ssl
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


def socket_address(address, port):
    # getaddrinfo keeps a link-local address's zone ("fe80::1%eth0") as its scope id.
    return socket.getaddrinfo(address, port, type=socket.SOCK_STREAM, flags=socket.AI_NUMERICHOST)[0][4]


def connect(host, port, index=0, timeout=10):
    addresses = host.split(",")
    for address in addresses:
        conn = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET, socket.SOCK_STREAM)
        conn.settimeout(timeout)
        if SOURCES:
            conn.bind(socket_address(SOURCES[index % len(SOURCES)], 0))
        try:
            conn.connect(socket_address(address, port))
            return conn
        except ConnectionRefusedError:
            conn.close()
            if address == addresses[-1]:
                raise
        except OSError:
            conn.close()
            raise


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


def open_kept(host, port, index, first):
    conn = connect(host, port, index)
    if os.environ.get("IDLE_PEERS_TLS"):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        conn = context.wrap_socket(conn)
    if first:
        conn.sendall(first)
    conn.setblocking(False)
    return conn


def kept_closed(conn):
    try:
        return conn.recv(1) == b""
    except (BlockingIOError, ssl.SSLWantReadError):
        return False
    except OSError:
        return True


def drip_kept(kept, text):
    for conn in kept:
        try:
            if conn is not None:
                conn.send(text)
        except OSError:
            pass


def keep(host, port, count, marker, stop):
    first = bytes.fromhex(os.environ.get("IDLE_PEERS_SEND", ""))
    dripped = bytes.fromhex(os.environ.get("IDLE_PEERS_DRIP", ""))
    once = bool(os.environ.get("IDLE_PEERS_ONCE"))
    kept = [None] * count
    made = [False] * count
    opened = 0
    dripped_at = time.monotonic()
    while not os.path.exists(stop):
        if dripped and time.monotonic() - dripped_at >= 1:
            drip_kept(kept, dripped)
            dripped_at = time.monotonic()
        for index in range(count):
            if kept[index] is not None and not kept_closed(kept[index]):
                continue
            if kept[index] is not None:
                kept[index].close()
                kept[index] = None
            if once and made[index]:
                continue
            made[index] = True
            try:
                kept[index] = open_kept(host, port, index, first)
                opened += 1
            except OSError:
                pass
        if not os.path.exists(marker):
            open(marker, "w").close()
        time.sleep(0.05)
    print("opened %d" % opened, flush=True)


def slow(host, port, text, go):
    conn = connect(host, port, timeout=60)
    data = text.encode()
    conn.sendall(data[:-1])
    while not os.path.exists(go):
        time.sleep(0.05)
    try:
        conn.sendall(data[-1:])
        with conn.makefile("rb") as reply:
            print(reply.read().decode(errors="replace"), flush=True)
    except OSError as error:
        print("failed: %s" % error, flush=True)


def drip(host, port, text, seconds, parts=0):
    conn = connect(host, port, timeout=60)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    data = text.encode()
    parts = parts or len(data)
    try:
        for part in range(parts):
            if part:
                time.sleep(seconds / (parts - 1))
            conn.sendall(data[len(data) * part // parts:len(data) * (part + 1) // parts])
        with conn.makefile("rb") as reply:
            print(reply.read().decode(errors="replace") or "failed: closed", flush=True)
    except OSError as error:
        print("failed: %s" % error, flush=True)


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
    elif mode == "keep":
        keep(host, port, int(sys.argv[4]), sys.argv[5], sys.argv[6])
    elif mode == "slow":
        slow(host, port, sys.argv[4], sys.argv[5])
    elif mode == "drip":
        drip(host, port, sys.argv[4], float(sys.argv[5]), int(sys.argv[6]) if len(sys.argv) > 6 else 0)
    else:
        probe(host, port)


if __name__ == "__main__":
    main()
