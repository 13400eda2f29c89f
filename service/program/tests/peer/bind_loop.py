#!/usr/bin/python3
"""An account that loops on binding the listeners of a service, for the integration tests.

Usage: bind_loop.py LOOPING STOP KIND:HOST:PORT...
Binds each listener (KIND tcp or udp) over and over with SO_REUSEADDR and SO_REUSEPORT, as any local
program may, until the file STOP exists. Creates the file LOOPING once every listener was tried once.
Prints "took KIND:HOST:PORT" for each bind it gets and "received on KIND:HOST:PORT: <bytes>" for what
reaches a socket it holds (a TCP peer's first bytes), then ends.
"""
import os
import select
import socket
import sys


def bind(kind, host, port):
    s = socket.socket(type=socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    try:
        s.bind((host, port))
        if kind == "tcp":
            s.listen()
    except OSError:
        s.close()
        return None
    return s


def read(s):
    if s.type == socket.SOCK_DGRAM:
        return s.recv(65536)
    peer = s.accept()[0]
    peer.settimeout(2)
    try:
        return peer.recv(65536)
    except OSError:
        return b""
    finally:
        peer.close()


def main():
    looping, stop = sys.argv[1], sys.argv[2]
    wanted = [(kind, host, int(port)) for kind, host, port in (a.split(":") for a in sys.argv[3:])]
    held = {}
    while not os.path.exists(stop):
        for listener in wanted:
            if listener in held:
                continue
            s = bind(*listener)
            if s:
                held[listener] = s
                print("took %s:%s:%d" % listener, flush=True)
        if not os.path.exists(looping):
            open(looping, "w").close()
        for listener, s in held.items():
            if select.select([s], [], [], 0)[0]:
                print("received on %s:%s:%d: %r" % (*listener, read(s)), flush=True)


main()
