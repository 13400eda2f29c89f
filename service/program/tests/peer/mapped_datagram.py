#!/usr/bin/python3
"""Discovery requests over IPv6 from an IPv4-mapped source, for the tests of the discovery answer. The
IPv6 and UDP headers are written here and sent through a raw socket (root, in a namespace of the test).

Usage:
  mapped_datagram.py forge SERVICE6 PORT SOURCE4 SOURCEPORT
      sends the discovery request to [SERVICE6]:PORT over IPv6 from [::ffff:SOURCE4]:SOURCEPORT
  mapped_datagram.py named SERVICE6 SERVICE4 PORT HOST4
      binds a UDP socket on HOST4 (the host the forged source names), forges the request from its address
      and port, then at once sends the same request over IPv4 to SERVICE4:PORT from another socket of
      HOST4; prints "named <n> real <n>": the datagrams each socket received (the real sender's answer
      waited for up to 10 s, then the named socket looked at)
"""
import select
import socket
import struct
import sys

REQUEST = b'{"request":"whoareyou","version":1}'


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (~total & 0xFFFF) or 0xFFFF


def forge(service, port, source, source_port):
    source6 = socket.inet_pton(socket.AF_INET6, "::ffff:" + source)
    target6 = socket.inet_pton(socket.AF_INET6, service)
    length = 8 + len(REQUEST)
    pseudo = source6 + target6 + struct.pack("!I3xB", length, socket.IPPROTO_UDP)
    udp = struct.pack("!HHHH", source_port, port, length, 0) + REQUEST
    udp = udp[:6] + struct.pack("!H", checksum(pseudo + udp)) + udp[8:]
    header = struct.pack("!IHBB", 6 << 28, length, socket.IPPROTO_UDP, 64) + source6 + target6
    raw = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_RAW)
    raw.sendto(header + udp, (service, 0))
    raw.close()


def count(sock, seconds):
    got = 0
    while select.select([sock], [], [], seconds)[0]:
        sock.recv(65536)
        got += 1
        seconds = 0
    return got


def reach(service6, port):
    # One exchange with the service's host first (a TCP connect to the datagram port, refused), so that the
    # forged packet does not wait for the neighbour's address while the IPv4 request passes it.
    probe = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    probe.settimeout(10)
    try:
        probe.connect((service6, port))
    except OSError:
        pass
    probe.close()


def named(service6, service4, port, host):
    reach(service6, port)
    victim = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    victim.bind((host, 0))
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((host, 0))
    forge(service6, port, host, victim.getsockname()[1])
    sender.sendto(REQUEST, (service4, port))
    real = count(sender, 10)
    print("named %d real %d" % (count(victim, 0), real))


if __name__ == "__main__":
    if sys.argv[1] == "forge":
        forge(sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
    else:
        named(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
