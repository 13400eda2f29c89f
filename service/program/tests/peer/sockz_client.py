#!/usr/bin/python3
"""A client of the print service's framed protocol, for the integration tests, written from the frame
layout (sockz_peer.py's header and frame helpers): the bytes the service sends are checked here, not by
our own endpoint.

Usage: sockz_client.py HOST PORT STEP [ARG...] [-- STEP [ARG...]]...
Every step prints one line "<step> <result...>" and runs on the same connection, in order:
  call CMD [TEXT]             a request (TEXT with its NUL, none when absent): "call <reply cmd> <reply text>"
  send CMD [TEXT]             a request without reply (data commands): "send <cmd>"
  roundtrip PATH SIZE         random bytes up through 10/13/12 and back through 11/14/12: "roundtrip <bytes>
                              <largest reply> <equal> <second create reply>"
  rawprint PRINTER USER SIZE  30/32/34.../33/31: "rawprint <md5 of the data> <replies of 30 32 33 31>"
  netprint HOSTPORT SIZE      40/42.../41: "netprint <md5 of the data> <replies of 40 41>"
  json TEXT                   a JSON administration request (501): "json <reply cmd> <reply as compact JSON>"
                              (parsed here, member order kept; the reply must be one JSON text and its NUL)
  wait SECONDS                sleeps: "wait"
  port                        the connection's own port: "port <number>"
  partial CMD SIZE SENT       a header announcing SIZE bytes and only SENT of them: "partial"
  closed                      whether the service closes the connection (within the time-out): "closed <True|False>"
  hold COUNT                  COUNT more connections at once, each asking 9, then one more while they are held:
                              "hold <answered> <reply of the one more: 1, 0 or closed>"
  busy COUNT MARKER            COUNT more connections, each answered 9 and then sending half of a frame; MARKER
                              is created once all are held, then each is read until the service closes it:
                              "busy <answered> <closed>"
The source address can be chosen with SOCKZ_CLIENT_SOURCE (an address to bind before connecting).
"""
import hashlib
import json
import os
import socket
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../commonlibcpp/net/tests/peer"))
from sockz_peer import HEADER, MAX_DATA, recv_exact  # noqa: E402

sequence = 0


def send(conn, command, data=b"", compress=False):
    global sequence
    sequence += 1
    payload, flag = (zlib.compress(data), 1) if data and compress else (data, 0)
    conn.sendall(HEADER.pack(7, sequence, flag, len(data), len(payload), command) + payload)


def receive(conn):
    header = recv_exact(conn, HEADER.size)
    if header is None:
        return None, b""
    _, _, flag, inflated, size, command = HEADER.unpack(header)
    payload = recv_exact(conn, size) if size else b""
    data = zlib.decompress(payload) if flag else payload
    assert len(data) == inflated, "inflated size differs from the data"
    assert len(data) <= MAX_DATA, "reply larger than a frame"
    return command, data


def text(value):
    return value.encode("utf-8") + b"\0"


def shown(data):
    return data.rstrip(b"\0").decode("utf-8", "replace").replace("\n", "\\n")


def call(conn, command, data=b""):
    send(conn, command, data)
    reply, answer = receive(conn)
    return reply, answer


def blocks(data):
    for at in range(0, len(data), MAX_DATA):
        yield data[at:at + MAX_DATA]


def roundtrip(conn, path, size):
    data = os.urandom(size)
    create, _ = call(conn, 10, text(path))
    assert create == 1, "create refused"
    for i, block in enumerate(blocks(data)):
        send(conn, 13, block, compress=i % 2 == 1)
    second, second_text = call(conn, 10, text(path))
    close, _ = call(conn, 12)
    assert close == 1, "close refused"
    opened, _ = call(conn, 11, text(path))
    assert opened == 1, "open refused"
    back, largest = b"", 0
    while True:
        reply, block = call(conn, 14)
        assert reply == 1, "read refused"
        largest = max(largest, len(block))
        if not block:
            break
        back += block
    call(conn, 12)
    return "%d %d %s %d:%s" % (len(back), largest, back == data, second, shown(second_text))


def rawprint(conn, printer, user, size):
    data = os.urandom(size)
    replies = [call(conn, 30, text(printer + "|" + user)), call(conn, 32, text("test document"))]
    for block in blocks(data):
        send(conn, 34, block)
    replies += [call(conn, 33), call(conn, 31)]
    return "%s %s" % (hashlib.md5(data).hexdigest(), ",".join("%d:%s" % (c, shown(t)) for c, t in replies))


def netprint(conn, hostport, size):
    data = os.urandom(size)
    replies = [call(conn, 40, text(hostport))]
    for block in blocks(data):
        send(conn, 42, block)
    replies.append(call(conn, 41))
    return "%s %s" % (hashlib.md5(data).hexdigest(), ",".join("%d:%s" % (c, shown(t)) for c, t in replies))


def partial(conn, command, size, sent):
    global sequence
    sequence += 1
    conn.sendall(HEADER.pack(7, sequence, 0, size, size, command) + os.urandom(sent))


def closed(conn):
    try:
        return conn.recv(1) == b""
    except socket.timeout:
        return False
    except ConnectionResetError:
        return True


def connect(host, port):
    conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if os.environ.get("SOCKZ_CLIENT_SOURCE"):
        conn.bind((os.environ["SOCKZ_CLIENT_SOURCE"], 0))
    conn.settimeout(300)
    conn.connect((host, port))
    return conn


def hold(conn, count):
    host, port = conn.getpeername()
    held = [connect(host, port) for _ in range(count)]
    for each in held:
        send(each, 9)
    answered = 0
    # One deadline for all: a connection the service never answers costs no more than the rest.
    deadline = time.monotonic() + 120
    for each in held:
        try:
            each.settimeout(max(0.1, deadline - time.monotonic()))
            reply, _ = receive(each)
            answered += reply == 1
        except OSError:
            pass
    extra = connect(host, port)
    try:
        send(extra, 9)
        reply, _ = receive(extra)
    except OSError:
        reply = None
    extra.close()
    for each in held:
        each.close()
    return "%d %s" % (answered, "closed" if reply is None else reply)


def busy(conn, count, marker):
    host, port = conn.getpeername()
    held = [connect(host, port) for _ in range(count)]
    answered = 0
    for each in held:
        send(each, 9)
    for each in held:
        try:
            reply, _ = receive(each)
            answered += reply == 1
            each.sendall(HEADER.pack(0, 0, 0, 5000, 5000, 13) + b"x" * 1200)
        except OSError:
            pass
    open(marker, "w").close()
    ended = 0
    deadline = time.monotonic() + 120
    for each in held:
        try:
            each.settimeout(max(0.1, deadline - time.monotonic()))
            ended += each.recv(1) == b""
        except ConnectionResetError:
            ended += 1
        except OSError:
            pass
        each.close()
    return "%d %d" % (answered, ended)


def run(conn, step, args):
    if step == "call":
        reply, answer = call(conn, int(args[0]), text(args[1]) if len(args) > 1 else b"")
        return "%s %s" % (reply, shown(answer))
    if step == "send":
        send(conn, int(args[0]), text(args[1]) if len(args) > 1 else b"")
        return args[0]
    if step == "roundtrip":
        return roundtrip(conn, args[0], int(args[1]))
    if step == "rawprint":
        return rawprint(conn, args[0], args[1], int(args[2]))
    if step == "netprint":
        return netprint(conn, args[0], int(args[1]))
    if step == "json":
        reply, answer = call(conn, 501, text(args[0]))
        assert answer.endswith(b"\0") and b"\0" not in answer[:-1], "reply is not one text and its NUL"
        parsed = json.loads(answer[:-1].decode("utf-8"))
        return "%s %s" % (reply, json.dumps(parsed, separators=(",", ":"), ensure_ascii=False))
    if step == "partial":
        partial(conn, int(args[0]), int(args[1]), int(args[2]))
        return ""
    if step == "closed":
        return str(closed(conn))
    if step == "hold":
        return hold(conn, int(args[0]))
    if step == "port":
        return str(conn.getsockname()[1])
    if step == "busy":
        return busy(conn, int(args[0]), args[1])
    if step == "wait":
        time.sleep(float(args[0]))
        return ""
    raise SystemExit("unknown step " + step)


def main():
    host, port, rest = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    conn = connect(host, port)
    steps, current = [], []
    for item in rest:
        if item == "--":
            steps.append(current)
            current = []
        else:
            current.append(item)
    steps.append(current)
    for step in steps:
        print(step[0], run(conn, step[0], step[1:]), flush=True)
    conn.close()


if __name__ == "__main__":
    main()
