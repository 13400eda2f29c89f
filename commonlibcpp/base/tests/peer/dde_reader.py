#!/usr/bin/env python3
"""A stand-in PDF reader for the DDE tests, written from the socket layout of platform/Ddeml.h.

Serves one Unix-domain socket (its folders made 0700, as a reader of the user's own makes them), accepts conversations on the topic "control" and writes every
execute transaction it receives to the log file, one line each: "<format> <text>" for text ending
with its NUL, "<format> NONUL <text>" otherwise. Modes: "ack" processes every command, "busy"
answers busy, "close" ends the conversation when a command arrives, "noclose" processes every
command but DocClose.
"""
import os
import socket
import struct
import sys


def read_exactly(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_message(conn):
    head = read_exactly(conn, 4)
    if head is None:
        return None
    (length,) = struct.unpack("<I", head)
    return read_exactly(conn, length)


def answer(conn, kind):
    conn.sendall(struct.pack("<I", 1) + kind)


def serve(conn, mode, log):
    while True:
        message = read_message(conn)
        if message is None:
            return
        kind, body = message[:1], message[1:]
        if kind == b"C":
            answer(conn, b"A" if body == b"control" else b"N")
            continue
        if kind != b"X":
            answer(conn, b"N")
            continue
        (fmt,) = struct.unpack("<H", body[:2])
        text = body[2:]
        line = "%d %s" % (fmt, text[:-1].decode()) if text.endswith(b"\0") else "%d NONUL %s" % (fmt, text.decode())
        with open(log, "a") as out:
            out.write(line + "\n")
        if mode == "close":
            return
        if mode == "busy":
            answer(conn, b"B")
        elif mode == "noclose" and text.startswith(b"[DocClose"):
            answer(conn, b"N")
        else:
            answer(conn, b"A")


def main():
    path, mode, log = sys.argv[1], sys.argv[2], sys.argv[3]
    os.umask(0o077)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path + ".tmp")
    server.listen(4)
    os.rename(path + ".tmp", path)  # the socket appears only once it listens
    while True:
        conn, _ = server.accept()
        with conn:
            serve(conn, mode, log)


if __name__ == "__main__":
    main()
