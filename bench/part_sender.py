#!/usr/bin/env python3
"""A baseline sender that minds XOFF only between chunks: before each chunk of 24 bytes it
drains what the laptop sent and, on XOFF, waits for XON; the chunk then goes whole, one byte a
character time (the line rate); at the end the byte 26 follows directly. With --per-byte it
drains and waits before every byte (the byte 26 too): a sender at the line rate that stops
within one byte of an XOFF.
    part_sender.py [--per-byte] PORT FILE [SPEED]"""
import os
import select
import sys
import termios
import time

XON, XOFF, EOF = 17, 19, 26
CHUNK = 24
SPEEDS = {9600: termios.B9600, 19200: termios.B19200}


def open_raw(path, speed):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    attrs = termios.tcgetattr(fd)
    attrs[0] = 0  # no IXON: the sender itself minds XOFF
    attrs[1] = 0
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[3] = 0
    attrs[4] = attrs[5] = SPEEDS[speed]
    attrs[6][termios.VMIN] = 0
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def read_now(fd):
    return os.read(fd, 4096) if select.select([fd], [], [], 0)[0] else b""


def wait_for_xon(fd, pending):
    """The bytes after an XOFF up to its XON are dropped; returns what came after the XON."""
    while True:
        at = pending.find(bytes([XON]))
        if at >= 0:
            return pending[at + 1:]
        select.select([fd], [], [])
        pending = os.read(fd, 4096)


def drain(fd):
    pending = read_now(fd)
    while pending:
        at = pending.find(bytes([XOFF]))
        if at < 0:
            pending = read_now(fd)
            continue
        pending = wait_for_xon(fd, pending[at + 1:])
        pending += read_now(fd)


class LinePacer:
    """One byte a character time; a late wake-up does not slow a run of bytes down."""

    def __init__(self, speed):
        self.char_time = 10.0 / speed
        self.free_at = time.monotonic()

    def write(self, fd, byte):
        delay = self.free_at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        os.write(fd, bytes([byte]))
        now = time.monotonic()
        back_to_back = now - self.free_at < self.char_time / 2
        self.free_at = (self.free_at if back_to_back else now) + self.char_time


def main():
    args = sys.argv[1:]
    chunk = CHUNK
    if args and args[0] == "--per-byte":
        chunk = 1
        args = args[1:]
    port, path = args[0], args[1]
    speed = int(args[2]) if len(args) > 2 else 19200
    with open(path, "rb") as f:
        data = f.read()
    fd = open_raw(port, speed)
    pacer = LinePacer(speed)
    for start in range(0, max(len(data), 1), chunk):
        drain(fd)
        for byte in data[start:start + chunk]:
            pacer.write(fd, byte)
    if chunk == 1:
        drain(fd)
    pacer.write(fd, EOF)
    termios.tcdrain(fd)
    os.close(fd)


if __name__ == "__main__":
    main()
