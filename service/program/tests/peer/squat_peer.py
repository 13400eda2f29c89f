#!/usr/bin/python3
"""Another account taking the print service's ports (on IPv6; capture also on IPv4), for the tests of its
listeners and of who the mobile server reaches.

Usage:
  squat_peer.py binds PORT:TYPE...
      tries to bind each port (TYPE tcp or udp) on [::] (IPv6 only, and dual-stack) and on ::1, each
      without and with SO_REUSEADDR and SO_REUSEPORT (and TCP listening); prints one line for each bind
      the system let through: "bound <address> <port> <type> <options>"
  squat_peer.py capture ADDRESS PORT MARKER
      binds and listens on ADDRESS:PORT (IPv4 or IPv6 only; SO_REUSEADDR and SO_REUSEPORT), writes "listening" or
      "refused" to MARKER; once listening, prints what the first connection sends within 20 s
"""
import os
import socket
import sys

OPTIONS = {"none": (), "reuseaddr": (socket.SO_REUSEADDR,), "reuseport": (socket.SO_REUSEPORT,),
           "both": (socket.SO_REUSEADDR, socket.SO_REUSEPORT)}


def take(address, port, kind, options, v6only):
    ipv6 = ":" in address
    sock = socket.socket(socket.AF_INET6 if ipv6 else socket.AF_INET,
                         socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM)
    for option in options:
        sock.setsockopt(socket.SOL_SOCKET, option, 1)
    if ipv6:
        sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1 if v6only else 0)
    try:
        sock.bind((address, port))
        if kind == "tcp":
            sock.listen(5)
    except OSError:
        sock.close()
        return None
    return sock


def binds(items):
    for item in items:
        port, kind = item.split(":")
        for address, v6only in (("::", True), ("::", False), ("::1", True)):
            for name, options in OPTIONS.items():
                sock = take(address, int(port), kind, options, v6only)
                if sock:
                    shown = address + ("" if address != "::" else " v6only" if v6only else " dual-stack")
                    print("bound %s %s %s %s" % (shown, port, kind, name), flush=True)
                    sock.close()


def capture(address, port, marker):
    sock = take(address, int(port), "tcp", OPTIONS["both"], True)
    with open(marker + ".tmp", "w") as out:
        out.write("listening" if sock else "refused")
    os.rename(marker + ".tmp", marker)
    if not sock:
        return
    sock.settimeout(20)
    try:
        connection, _ = sock.accept()
        connection.settimeout(5)
        print(connection.recv(65536).decode("latin-1"), flush=True)
    except OSError:
        pass


if __name__ == "__main__":
    if sys.argv[1] == "binds":
        binds(sys.argv[2:])
    else:
        capture(*sys.argv[2:5])
