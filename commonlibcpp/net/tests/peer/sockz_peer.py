#!/usr/bin/python3
"""A stand-in print service speaking the framed protocol, for the integration tests.

Frame: a header of six little-endian 32-bit fields (connection number, sequence number,
compressed flag, inflated size, payload size, command) followed by the payload, which is
zlib data when the flag is 1 and the data as they are when it is 0.

Usage: sockz_peer.py WORKDIR   prints the listening port on its first line, serves until killed.
Files created, written and read by the client live in WORKDIR; every frame received is logged
as one line "command compressed inflated payload" in WORKDIR/frames.log. A file whose name begins
with "endless" never ends when read (full blocks), one beginning with "slowendless" neither (a small
block every 0.2 s).

JSON requests (command 501): the data is the request's text with one NUL; each request is appended
to WORKDIR/json.log as one line, the JSON list of its [member, value] pairs in the order they came,
and the latest request's bytes are kept in WORKDIR/json-request.bin.
"setRegistryValue" keeps the value text under (key, subKey, valueName), "getRegistryValue" answers
it; the reply is a command 1 frame holding the reply's text and one NUL. A request for the value
name "LateValue" is answered after PEER_LATE_SECONDS (2.5 by default), later than a client waits.
The archived file of an id (52) is PEER_ARCHIVED_NAME (served.bin by default); a file opened as
"trickle.bin" is never read to its end: each read answers 1 KiB after 10 ms, never an empty block.
"""
import json
import os
import socket
import struct
import sys
import threading
import time
import zlib

HEADER = struct.Struct("<IIIIIi")
MAX_DATA = 0x40000
OK, KO = 1, 0

sequence = 0


def recv_exact(conn, count):
    data = b""
    while len(data) < count:
        piece = conn.recv(count - len(data))
        if not piece:
            return None
        data += piece
    return data


def send_frame(conn, command, data=b"", compress=False, payload_size=None):
    global sequence
    sequence += 1
    if data and compress:
        payload, flag = zlib.compress(data), 1
    else:
        payload, flag = data, 0
    size = len(payload) if payload_size is None else payload_size
    conn.sendall(HEADER.pack(77, sequence, flag, len(data), size, command) + payload)


def text(value):
    return value.encode("utf-8") + b"\0"


def name_of(payload):
    return os.path.basename(payload.rstrip(b"\0").decode("utf-8").replace("\\", "/"))


class Trickle:
    def read(self, _count):
        time.sleep(0.01)
        return b"e" * 1024

    def close(self):
        pass


class Session:
    def __init__(self, conn, workdir):
        self.conn, self.workdir = conn, workdir
        self.writing = self.reading = None
        self.endless = self.slow = False
        self.registry = {}

    def serve(self):
        while True:
            header = recv_exact(self.conn, HEADER.size)
            if header is None:
                return
            _, _, flag, inflated, size, command = HEADER.unpack(header)
            payload = recv_exact(self.conn, size) if size else b""
            if payload is None:
                return
            data = zlib.decompress(payload) if flag else payload
            assert len(data) == inflated, "inflated size differs from the data"
            with open(os.path.join(self.workdir, "frames.log"), "a") as log:
                log.write("%d %d %d %d\n" % (command, flag, inflated, size))
            self.handle(command, data)

    def answer_json(self, data):
        assert data.endswith(b"\0") and b"\0" not in data[:-1], "a JSON request is one text and its NUL"
        pairs = json.loads(data[:-1].decode("utf-8"), object_pairs_hook=lambda items: items)
        with open(os.path.join(self.workdir, "json.log"), "a") as log:
            log.write(json.dumps(pairs) + "\n")
        with open(os.path.join(self.workdir, "json-request.bin"), "wb") as raw:
            raw.write(data)
        request = dict(pairs)
        where = (request.get("key"), request.get("subKey"), request.get("valueName"))
        reply = {}
        if request.get("valueName") == "LateValue":
            time.sleep(float(os.environ.get("PEER_LATE_SECONDS", "2.5")))
        if request.get("command") == "setRegistryValue":
            self.registry[where] = request["value"]
            reply["result"] = True
        elif request.get("command") == "getRegistryValue" and where in self.registry:
            reply["value"] = self.registry[where]
            reply["result"] = True
        else:
            reply["result"] = False
        reply["msg"] = "OK"
        send_frame(self.conn, OK, text(json.dumps(reply)))

    def handle(self, command, data):
        conn = self.conn
        if command == 501:
            self.answer_json(data)
        elif command == 9:  # get version
            send_frame(conn, OK, text("5.4.3.2|2026/11/30 10:20:30|PEERHOST|86400"))
        elif command == 10:  # create file
            name = name_of(data)
            if name.startswith("refused"):
                send_frame(conn, KO, text("access denied to " + name))
                return
            self.writing = open(os.path.join(self.workdir, name), "wb")
            send_frame(conn, OK, text("created"))
        elif command == 13:  # write file: no reply
            self.writing.write(data)
        elif command == 11:  # open file
            name = name_of(data)
            self.read_ko = name.startswith("ko")
            self.endless = name.startswith(("endless", "slowendless"))
            self.slow = name.startswith("slow")
            if name == "trickle.bin":
                self.reading = Trickle()
            elif not self.endless:
                self.reading = open(os.path.join(self.workdir, name.removeprefix("ko")), "rb")
            send_frame(conn, OK, text("opened"))
        elif command == 14 and self.endless:  # read a file that never ends: full blocks, or small ones slowly
            if self.slow:
                time.sleep(0.2)
            send_frame(conn, OK, b"x" * (4096 if self.slow else MAX_DATA), compress=True)
        elif command == 14:  # read file
            block = self.reading.read(MAX_DATA)
            if self.read_ko and block:
                send_frame(conn, KO, text("disk error while reading"))
            else:
                send_frame(conn, OK, block, compress=True)
        elif command == 12:  # close file
            for f in (self.writing, self.reading):
                if f:
                    f.close()
            self.writing = self.reading = None
            send_frame(conn, OK, text("closed"))
        elif command == 62:  # destroy one user's printer: its parameter files to fetch
            send_frame(conn, OK, text("destroyed|C:\\Work\\p1.tvc;C:\\Work\\p2.tvc"))
        elif command in (51, 60, 90):  # save archive infos, PDF print: the payload is kept
            with open(os.path.join(self.workdir, "request-%d.txt" % command), "wb") as f:
                f.write(data)
            send_frame(conn, OK, text("queued"))
        elif command == 50:  # archive file name
            send_frame(conn, OK, text("C:\\Archive\\" + data.rstrip(b"\0").decode() + "-0001.pdf"))
        elif command == 52:  # archived file of an id
            send_frame(conn, OK, text("C:\\Archive\\" + os.environ.get("PEER_ARCHIVED_NAME", "served.bin")))
        elif command == 302:  # get user name: a header announcing too much
            send_frame(conn, OK, b"", payload_size=0x46667)
        elif command == 301:  # set user name: refused
            send_frame(conn, KO, text("user " + data.rstrip(b"\0").decode() + " unknown"))
        elif command == 39:  # printers list: late, after the client's time-out
            time.sleep(float(os.environ.get("PEER_LATE_SECONDS", "2.5")))
            send_frame(conn, OK, text("LATE!late reply"))
        else:
            send_frame(conn, KO, text("unknown command %d" % command))


def main():
    workdir = sys.argv[1]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(5)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=Session(conn, workdir).serve, daemon=True).start()


if __name__ == "__main__":
    main()
