#!/usr/bin/env python3
"""The 4276-byte configuration record of a port of the product's port monitor, built from its layout
(offsets, sizes, little-endian numbers, UTF-16LE texts with their NUL inside the field).

usage: port_config_info.py OUT NAME TYPE DESCRIPTION NETPRINTING USELOCALNAME NOCOMPRESSION
                           REMOTEHOSTS REMOTEPRINTER ARCHIVED MAXBANDWIDTH DYNAMIC IDENTIFIER SPOOLFILE
"""
import struct
import sys


def text(value, chars):
    data = value.encode("utf-16-le")
    assert len(data) // 2 <= chars - 1
    return data + b"\0" * (2 * chars - len(data))


def main():
    (out, name, ptype, description, net, local, nocomp, hosts, printer, archived, bandwidth, dynamic,
     identifier, spool) = sys.argv[1:]
    record = b"".join([
        text(name, 64),                                   # 0
        struct.pack("<III", 1, 4276, 0),                  # 128 version, 132 size, 136 reserved
        text(description, 1024),                          # 140
        text(hosts, 132),                                 # 2188
        struct.pack("<7I", int(ptype), int(nocomp), int(net), int(local), int(archived), int(bandwidth),
                    int(dynamic)),                        # 2452 .. 2476
        text(printer, 512),                               # 2480
        text(identifier, 128),                            # 3504
        struct.pack("<I", int(spool)),                    # 3760
        b"\0" * 512,                                      # 3764 reserved
    ])
    assert len(record) == 4276
    with open(out, "wb") as f:
        f.write(record)


if __name__ == "__main__":
    main()
