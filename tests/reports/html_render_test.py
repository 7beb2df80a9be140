#!/usr/bin/env python3
"""Renders `brinvale report --html` of the demo node in headless Chromium and
checks the screenshot as a reader would see it: the page loads, the frame's
box drawing runs on from row to row without a gap, and the PC colours show.

    html_render_test.py BRINVALE_BINARY EXAMPLES_DIR

Exits 77 (skipped) when Chromium is not installed.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG as rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is not a PNG")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                fail("unexpected PNG form: depth %d, colour type %d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def main():
    binary, examples = sys.argv[1], sys.argv[2]
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed")
        return SKIP
    work = tempfile.mkdtemp(prefix="brinvale-render-")
    try:
        report = subprocess.run([binary, "report", "--html", "node1"], cwd=examples,
                                capture_output=True, timeout=60)
        if report.returncode != 0:
            fail("the report failed: " + report.stderr.decode())
        page = os.path.join(work, "today.html")
        with open(page, "wb") as f:
            f.write(report.stdout)
        shot = os.path.join(work, "today.png")
        command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                   "--hide-scrollbars", "--force-device-scale-factor=1",
                   "--window-size=900,2200", "--screenshot=" + shot, "file://" + page]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        subprocess.run(command, capture_output=True, timeout=120)
        if not os.path.exists(shot):
            fail("Chromium made no screenshot of the page")
        pixels = read_png(shot)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    black, body = (0, 0, 0), (0x20, 0x20, 0x20)
    height, width = len(pixels), len(pixels[0])
    # The page loaded: the body's grey and the screens' black are both there.
    column = [pixels[y][width // 2] for y in range(height)]
    if body not in column or black not in column:
        fail("the page did not render its screens")

    # The first screen: its rows of black, from the top of the first black
    # run to where the body's grey comes back.
    top = next(y for y in range(height) if pixels[y][width // 2] == black)
    bottom = next(y for y in range(top, height) if pixels[y][width // 2] == body)
    left = next(x for x in range(width) if pixels[top + 5][x] == black)

    # The frame's left edge runs down from the corner on row 2 through the
    # lines of rows 3 to 7 into the dark shade of row 8: in the pixel column
    # of its stem, lit without a break over at least six rows' height.
    def lit(p):
        return max(p) >= 0x40

    row_height = (bottom - top) / 24.0  # 23 rows of text and the padding
    longest = 0
    for x in range(left, left + 40):
        run = 0
        for y in range(top, bottom):
            run = run + 1 if lit(pixels[y][x]) else 0
            longest = max(longest, run)
    if longest < 6 * row_height:
        fail("the frame's edge breaks between rows: the longest unbroken run is %d pixels, "
             "rows are %.1f" % (longest, row_height))

    # The PC colours: light red for the 2400 label, light blue for the frame
    # of the demo configuration.
    seen = set()
    for row in pixels:
        seen.update(row)
    for name, colour in (("light red", (0xFF, 0x55, 0x55)), ("blue", (0x00, 0x00, 0xAA)),
                         ("light cyan", (0x55, 0xFF, 0xFF))):
        if not any(all(abs(a - b) <= 8 for a, b in zip(colour, p)) for p in seen):
            fail("no pixel of the PC's %s" % name)
    print("ok: edge run %d pixels over rows of %.1f" % (longest, row_height))
    return 0


if __name__ == "__main__":
    sys.exit(main())
