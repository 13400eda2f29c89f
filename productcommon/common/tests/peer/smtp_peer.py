#!/usr/bin/env python3
"""SMTP peer of the alert mail tests (aiosmtpd) on 127.0.0.1.

Usage: smtp_peer.py <folder>   prints the port, then serves until killed. Each message's bytes as
they came in the DATA phase (dot-stuffing undone, line ends as sent) go to <folder>/mail-<n>.eml and
its recipients, one a line, to <folder>/mail-<n>.rcpt. A recipient whose address begins with
"refused" gets "550 5.1.1 <address>: Recipient address rejected".
"""
import os
import socket
import sys
import time

from aiosmtpd.controller import Controller

FOLDER = sys.argv[1]


class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        base = os.path.join(FOLDER, "mail-%d" % Handler.count)
        # Each file appears whole: a test that waits for it never reads half of it.
        for suffix, data in ((".rcpt", ("\n".join(envelope.rcpt_tos) + "\n").encode()),
                             (".eml", envelope.original_content)):
            with open(base + suffix + ".part", "wb") as f:
                f.write(data)
            os.replace(base + suffix + ".part", base + suffix)
        return "250 Message accepted for delivery"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    port = free_port()
    controller = Controller(Handler(), hostname="127.0.0.1", port=port)
    controller.start()
    print(port, flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
