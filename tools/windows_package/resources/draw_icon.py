#!/usr/bin/env python3
"""Draws the program's icon at the sizes Windows asks for and writes one PNG per size:
a green rounded square (the main window's green) with a white upward arrow, the bump
that lifts a post. Each size is drawn on its own, sampled 4 x 4 per pixel, so small
sizes stay sharp instead of being shrunk from a large picture.

    draw_icon.py OUTPUT_FOLDER SIZE...   writes OUTPUT_FOLDER/icon-SIZE.png
"""

import os
import struct
import sys
import zlib

GREEN_TOP = (0, 150, 76)
GREEN_BOTTOM = (0, 110, 55)
WHITE = (255, 255, 255)
SAMPLES = 4


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; the square fills the unit square with corners of the radius."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_arrow(x, y):
    """An arrow pointing up: a triangle head over a shaft, centred."""
    head_top, head_bottom, head_half = 0.16, 0.52, 0.32
    if head_top <= y <= head_bottom:
        half = head_half * (y - head_top) / (head_bottom - head_top)
        if abs(x - 0.5) <= half:
            return True
    shaft_half = 0.12
    return head_bottom <= y <= 0.84 and abs(x - 0.5) <= shaft_half


def pixel(size, px, py):
    """Premultiplied coverage of the square and the arrow at one pixel, as RGBA."""
    square = arrow = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_rounded_square(x, y, 0.2):
                square += 1
                if inside_arrow(x, y):
                    arrow += 1
    total = SAMPLES * SAMPLES
    if square == 0:
        return (0, 0, 0, 0)
    t = py / max(1, size - 1)
    green = [round(GREEN_TOP[i] * (1 - t) + GREEN_BOTTOM[i] * t) for i in range(3)]
    white_share = arrow / square
    colour = [round(green[i] * (1 - white_share) + WHITE[i] * white_share) for i in range(3)]
    return (*colour, round(255 * square / total))


def png(size):
    rows = b""
    for py in range(size):
        rows += b"\0" + bytes(v for px in range(size) for v in pixel(size, px, py))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for size in map(int, sys.argv[2:]):
        with open(os.path.join(folder, f"icon-{size}.png"), "wb") as out:
            out.write(png(size))


if __name__ == "__main__":
    main()
