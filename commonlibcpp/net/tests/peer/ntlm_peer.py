#!/usr/bin/python3
"""An NTLM-authenticating HTTP proxy, and a checker of NTLM authenticate messages, written from
MS-NLMP with impacket's NT hash and HMAC-MD5 (independent of the code under test).

  ntlm_peer.py proxy <report file> <user> <password>
      listens on 127.0.0.1 (free port, printed on the first line), serves one connection: expects a
      CONNECT with an NTLM negotiate message, answers 407 with a fixed challenge and an HTML body,
      verifies the authenticate message of the second CONNECT, answers 200 (and then echoes the
      tunnel's bytes) or 407. Writes "type1 <hex>" and "verdict <text>" lines to the report.
  ntlm_peer.py check <base64 type 3> <challenge hex> <target info hex> <user> <password> <nonce hex> <time>
      prints "ok" or the first difference found.
"""
import base64
import socket
import struct
import sys
import time

from impacket import ntlm

CHALLENGE = bytes.fromhex("0123456789abcdef")


def av_pair(kind, text):
    value = text.encode("utf-16le")
    return struct.pack("<HH", kind, len(value)) + value


TARGET_INFO = av_pair(2, "DOM") + av_pair(1, "SERVER") + av_pair(4, "dom.test") + struct.pack("<HH", 0, 0)


def challenge_message():
    name = "DOM".encode("utf-16le")
    header_size = 48
    flags = 0xA2898205
    message = b"NTLMSSP\0" + struct.pack("<I", 2)
    message += struct.pack("<HHI", len(name), len(name), header_size)
    message += struct.pack("<I", flags) + CHALLENGE + b"\0" * 8
    message += struct.pack("<HHI", len(TARGET_INFO), len(TARGET_INFO), header_size + len(name))
    return message + name + TARGET_INFO


def field(message, at):
    length, _, offset = struct.unpack_from("<HHI", message, at)
    if offset + length > len(message):
        raise ValueError("field at %d runs past the message" % at)
    return message[offset:offset + length]


def check(message, challenge, target_info, user, password, nonce=None, stamp=None):
    """None when the message is a correct NTLMv2 answer, else the reason."""
    if message[:8] != b"NTLMSSP\0" or struct.unpack_from("<I", message, 8)[0] != 3:
        return "not an authenticate message"
    lm, nt = field(message, 12), field(message, 20)
    domain = field(message, 28).decode("utf-16le")
    name = field(message, 36).decode("utf-16le")
    key_length, _, key_offset = struct.unpack_from("<HHI", message, 52)
    if key_length != 0 or key_offset != len(message):
        return "session key field %d at %d, message %d" % (key_length, key_offset, len(message))
    if struct.unpack_from("<I", message, 60)[0] != 0x201:
        return "flags"
    if name != user.upper():
        return "user %r" % name
    blob = nt[16:]
    if blob[:8] != b"\x01\x01" + b"\0" * 6 or blob[24:28] != b"\0" * 4 or blob[-4:] != b"\0" * 4:
        return "blob layout"
    if blob[28:-4] != target_info:
        return "target information not echoed"
    client_time, client_nonce = struct.unpack_from("<Q", blob, 8)[0], blob[16:24]
    if nonce is not None and client_nonce != nonce:
        return "nonce %s" % client_nonce.hex()
    if stamp is not None and client_time != stamp:
        return "time stamp %d" % client_time
    if stamp is None and abs(client_time / 10**7 - 11644473600 - time.time()) > 300:
        return "time stamp far from now"
    key = ntlm.NTOWFv2(name, password, domain)
    if ntlm.hmac_md5(key, challenge + blob) != nt[:16]:
        return "NTLMv2 response"
    if lm != ntlm.hmac_md5(key, challenge + client_nonce) + client_nonce:
        return "LMv2 response"
    return None


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            raise EOFError("closed")
        data += piece
    return data.decode("latin-1")


def ntlm_value(request):
    for line in request.split("\r\n"):
        if line.lower().startswith("proxy-authorization: ntlm "):
            return base64.b64decode(line.split(" ", 2)[2])
    raise ValueError("no NTLM Proxy-Authorization line")


def proxy(report_path, user, password):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    with open(report_path, "w") as report:
        type1 = ntlm_value(read_request(conn))
        report.write("type1 %s\n" % type1.hex())
        body = b"<html><body>" + b"Proxy authentication required. " * 20 + b"</body></html>"
        conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                     b"Proxy-Authenticate: NTLM " + base64.b64encode(challenge_message()) + b"\r\n"
                     b"Content-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        reason = check(ntlm_value(read_request(conn)), CHALLENGE, TARGET_INFO, user, password)
        report.write("verdict %s\n" % (reason or "ok"))
        report.flush()
        if reason:
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
            return
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        while True:
            data = conn.recv(4096)
            if not data:
                return
            conn.sendall(data.upper())


def main():
    if sys.argv[1] == "proxy":
        proxy(*sys.argv[2:5])
        return
    message, challenge, target_info, user, password, nonce, stamp = sys.argv[2:9]
    reason = check(base64.b64decode(message), bytes.fromhex(challenge), bytes.fromhex(target_info), user, password,
                   bytes.fromhex(nonce), int(stamp))
    print(reason or "ok")


if __name__ == "__main__":
    main()
