#!/usr/bin/env python3
"""Writes the demo node: the files a BBS leaves for Brinvale on one node.

    examples/BRINVALE.CFG          the door's configuration (read from the
                                   current directory, so run the door here)
    examples/node1/DORINFO1.DEF    the drop file: a local caller, speed 0
    examples/node1/EXITINFO.BBS    the caller on line
    examples/bbs/LASTCALL.BBS      the day's caller log, 25 calls

The outputs are committed; run this only to change the demo. With --check it
writes nothing and fails when a committed file differs from what it would
write. Every record is packed field by field, little-endian, as a DOS BBS
writes it; bytes a layout leaves unused are zero.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def text(value, width):
    """A length byte and the characters, in a field of `width` bytes."""
    data = value.encode("cp437")
    if len(data) > width - 1:
        raise ValueError(f"{value!r} does not fit a field of {width} bytes")
    return bytes([len(data)]) + data + bytes(width - 1 - len(data))


def config():
    colours = [
        1,   # frame lines: blue
        9,   # frame brackets and joints: light blue
        11,  # program name and version: light cyan
        15,  # title: white
        14,  # caller number: yellow
        15,  # name: white
        11,  # location: light cyan
        10,  # times: light green
        13,  # log-on: light magenta
        12,  # log-off: light red
        3,   # statistics labels: cyan
        15,  # statistics values: white
        7,   # headings, prompts, brackets: light grey
    ]
    record = b"".join(struct.pack("<h", c) for c in colours)
    record += b"N"                       # list callers by name
    record += struct.pack("<H", 33600)   # highest speed listed
    record += struct.pack("<H", 2400)    # lowest speed listed
    record += text("Brinvale Demo BBS", 20)
    # The caller log's directory, relative to the directory the door runs in.
    record += text("bbs\\", 16)
    assert len(record) == 67
    return record


# Name, city, speed, calls (1 is a new user), log-on, log-off.
CALLS = [
    ("Marty Kessler", "Duluth, MN", 14400, 212, "00:12", "00:41"),
    ("Ruth Abernathy", "Pittsburgh, PA", 2400, 57, "01:05", "01:22"),
    ("Dale Okonkwo", "Lagos", 28800, 19, "02:30", "03:15"),
    ("Ingrid Solheim", "Bergen", 9600, 344, "05:48", "06:02"),
    ("Tom Varga", "Akron, OH", 14400, 1, "06:55", "07:30"),
    ("Priya Raman", "Chennai", 33600, 88, "07:40", "07:58"),
    ("Sysop", "Console", 0, 1203, "08:02", "08:45"),
    ("Lou Ferreira", "Porto", 19200, 41, "08:50", "09:20"),
    ("Hank Delacroix", "New Orleans, LA", 2400, 9, "09:31", "09:47"),
    ("Wendy Tran", "San Jose, CA", 28800, 133, "10:05", "10:50"),
    ("Gus Hallorann", "Boulder, CO", 4800, 2, "10:58", "11:14"),
    ("Mia Kowalczyk", "Krakow", 16800, 1, "11:20", "11:52"),
    ("Otto Brandt", "Hamburg", 12000, 76, "12:01", "12:09"),
    ("Jeanne Morel", "Lyon", 21600, 25, "12:30", "13:25"),
    ("Ray Castellano", "Tucson, AZ", 9600, 460, "13:33", "13:40"),
    ("Sunny Park", "Busan", 33600, 12, "13:55", "14:31"),
    ("Abe Lindqvist", "Uppsala", 7200, 3, "14:40", "15:00"),
    ("Nora Quinlan", "Galway", 26400, 1, "15:12", "15:49"),
    ("Vic Petrenko", "Odesa", 24000, 64, "15:55", "16:10"),
    ("Elsie Marsh", "Halifax, NS", 14400, 118, "16:22", "16:58"),
    ("Kofi Mensah", "Accra", 19200, 7, "17:05", "17:33"),
    ("Dot Whitaker", "Leeds", 2400, 901, "17:45", "18:20"),
    ("Benny Alvarez", "El Paso, TX", 28800, 30, "18:31", "19:02"),
    ("Yuki Tanabe", "Sapporo", 33600, 5, "19:10", "19:44"),
    ("Carl Jessup", "Macon, GA", 9600, 51, "19:52", "20:07"),
]


def last_call(name, city, speed, calls, log_on, log_off):
    record = bytes([1])                  # the node the call came in on
    record += text(name, 36)
    record += text(name.split()[0], 36)  # handle
    record += text(city, 26)
    record += struct.pack("<H", speed)
    record += struct.pack("<i", calls)
    record += text(log_on, 6)
    record += text(log_off, 6)
    record += bytes([0])                 # listed
    assert len(record) == 118
    return record


def exit_info():
    user = bytearray(1016)
    user[0:36] = text("Jamie Newcomer", 36)
    location = text("Your Terminal", 230)
    user[36:36 + len(location)] = location
    handle = text("Jamie", 190)
    user[266:266 + len(handle)] = handle
    user[456:460] = struct.pack("<i", 1)  # first call: shown as NEW!
    record = bytes(241) + bytes(user) + bytes(1106)
    assert len(record) == 2363
    return record


def drop_file():
    lines = [
        "Brinvale Demo BBS",  # BBS name
        "DEMO",               # sysop's first name
        "SYSOP",              # sysop's last name
        "COM1",
        "0 BAUD,N,8,1",       # speed 0: a local session
        "0",
        "JAMIE",              # caller's first name
        "NEWCOMER",           # caller's last name
        "Your Terminal",
        "1",                  # ANSI
        "100",                # security level
        "60",                 # minutes left
    ]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def files():
    return {
        "BRINVALE.CFG": config(),
        "node1/DORINFO1.DEF": drop_file(),
        "node1/EXITINFO.BBS": exit_info(),
        "bbs/LASTCALL.BBS": b"".join(last_call(*call) for call in CALLS),
    }


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        sys.exit("usage: make-node.py [--check]")
    differ = []
    for name, data in files().items():
        path = os.path.join(HERE, name)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        differ.append(name)
            except OSError:
                differ.append(name)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if differ:
        sys.exit("differs from make-node.py: " + ", ".join(differ))


if __name__ == "__main__":
    main()
