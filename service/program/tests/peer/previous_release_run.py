#!/usr/bin/python3
"""A run of the print service as the previous release made it, for the tests of the run lock.

Usage:
  previous_release_run.py LOCK MODE MARKER PORT...
      makes LOCK with MODE (octal) unless it exists, holds it by flock alone (the previous release took
      no fcntl lock), listens on each PORT of 127.0.0.1, creates MARKER once all is held, and waits
      until it is ended by a signal
"""
import fcntl
import os
import signal
import socket
import sys


def main():
    lock, mode, marker = sys.argv[1], int(sys.argv[2], 8), sys.argv[3]
    os.makedirs(os.path.dirname(lock), mode=0o755, exist_ok=True)
    fd = os.open(lock, os.O_RDWR | os.O_CREAT, mode)
    os.fchmod(fd, mode)
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    listeners = []
    for port in sys.argv[4:]:
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", int(port)))
        listener.listen()
        listeners.append(listener)
    open(marker, "w").close()
    while True:
        signal.pause()


if __name__ == "__main__":
    main()
