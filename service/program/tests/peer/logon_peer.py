#!/usr/bin/python3
"""Log-on tries against the mobile API of the print service, for the integration tests.

Usage: logon_peer.py PORT MODE ...
  repeat USER PASSWORD STOP  one try after another, 5 a second, until the file STOP exists; prints each
                             reply's "<successToken> <message>" on a line
  spray COUNT MARKER         COUNT tries, each for its own account name "sprayed<i>" with a wrong password,
                             each from its own loopback address 127.0.0.<i+2>, each request sent and the
                             sending shut down at once; MARKER is created once all are sent, then every reply
                             is read and printed as for repeat
  rounds USER PASSWORDS COUNT FREE
                             COUNT tries one after another from each address of LOGON_PEER_SOURCES (separated
                             by commas) in turn, with the PASSWORDS (separated by commas) in turn over all
                             tries, the sources after the first FREE each after a pause that
                             doubles from 1.2 s (an attacker that waits out a brake of 1 s doubling per held
                             source); prints each reply as for repeat
The service is asked at 127.0.0.1 unless LOGON_PEER_HOST names another address; LOGON_PEER_SOURCE, when
set, is the address repeat binds before connecting.
"""
import json
import os
import socket
import sys
import time


def request(user, password):
    body = json.dumps({"username": user, "password": password, "deviceId": "dev-1", "lang": "en"}).encode()
    return (b"POST /tvmobile/login HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
            % len(body)) + body


def answer(connection):
    connection.settimeout(300)
    data = b""
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    connection.close()
    reply = json.loads(data.split(b"\r\n\r\n", 1)[1])
    return "%d %s" % (reply["successToken"], reply["message"])


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    if mode == "repeat":
        user, password, stop = sys.argv[3:6]
        host = os.environ.get("LOGON_PEER_HOST", "127.0.0.1")
        source = os.environ.get("LOGON_PEER_SOURCE")
        while not os.path.exists(stop):
            connection = socket.create_connection((host, port), source_address=(source, 0) if source else None)
            connection.sendall(request(user, password))
            print(answer(connection), flush=True)
            time.sleep(0.2)
    elif mode == "rounds":
        user, passwords, count, free = sys.argv[3], sys.argv[4].split(","), int(sys.argv[5]), int(sys.argv[6])
        host = os.environ.get("LOGON_PEER_HOST", "127.0.0.1")
        tries = 0
        for index, source in enumerate(os.environ["LOGON_PEER_SOURCES"].split(",")):
            if index >= free:
                time.sleep(1.2 * 2 ** (index - free))
            for _ in range(count):
                connection = socket.create_connection((host, port), source_address=(source, 0))
                connection.sendall(request(user, passwords[tries % len(passwords)]))
                tries += 1
                print(answer(connection), flush=True)
    elif mode == "spray":
        count, marker = int(sys.argv[3]), sys.argv[4]
        held = []
        for i in range(count):
            connection = socket.socket()
            connection.bind(("127.0.0.%d" % (i + 2), 0))
            connection.connect(("127.0.0.1", port))
            connection.sendall(request("sprayed%d" % i, "wrong"))
            connection.shutdown(socket.SHUT_WR)
            held.append(connection)
        open(marker, "w").close()
        for connection in held:
            print(answer(connection), flush=True)


if __name__ == "__main__":
    main()
