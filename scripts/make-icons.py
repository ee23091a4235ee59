#!/usr/bin/env python3
"""Draws the program's icon (IDR_MAINFRAME): a memory unit with a small
green screen, a direction pad and two buttons, in the four sizes the
program and the desktop use. Standard library only, so the PNGs come out
byte for byte the same on every machine.

Usage: scripts/make-icons.py [data folder]   (default: data/ of the repo)
"""

import os
import struct
import sys
import zlib

DESIGN = 256  # shapes are drawn on a 256 x 256 design grid
SIZES = (256, 128, 48, 40)
SUBSAMPLES = 4  # per axis, for anti-aliased edges

OUTLINE = (74, 90, 140)
BODY = (242, 244, 251)
BEZEL = (59, 69, 112)
SCREEN = (191, 232, 166)
INK = (46, 94, 53)
CORAL = (242, 120, 107)
SUN = (246, 196, 69)
PILL = (154, 163, 194)


def rounded_rect(x0, y0, x1, y1, radius, colour):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return (x0, y0, x1, y1), inside, colour


def circle(cx, cy, radius, colour):
    def inside(x, y):
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return (cx - radius, cy - radius, cx + radius, cy + radius), inside, colour


# A smiling face on the screen, one cell per design-grid square of 8.
FACE = (
    "..X.....X..",
    "..X.....X..",
    "...........",
    ".X.......X.",
    "..X.....X..",
    "...XXXXX...",
)


def shapes():
    """The picture, bottom shape first."""
    drawn = [
        rounded_rect(48, 16, 208, 240, 40, OUTLINE),
        rounded_rect(56, 24, 200, 232, 32, BODY),
        rounded_rect(70, 44, 186, 132, 12, BEZEL),
        rounded_rect(80, 54, 176, 122, 6, SCREEN),
    ]
    for row, cells in enumerate(FACE):
        for column, cell in enumerate(cells):
            if cell == "X":
                x, y = 84 + 8 * column, 64 + 8 * row
                drawn.append(rounded_rect(x, y, x + 8, y + 8, 1, INK))
    drawn += [
        rounded_rect(70, 170, 122, 192, 4, OUTLINE),
        rounded_rect(85, 155, 107, 207, 4, OUTLINE),
        circle(158, 170, 12, CORAL),
        circle(182, 194, 12, SUN),
        rounded_rect(100, 214, 124, 222, 4, PILL),
        rounded_rect(132, 214, 156, 222, 4, PILL),
    ]
    return drawn


def render(size):
    picture = list(reversed(shapes()))  # topmost first
    scale = DESIGN / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            red = green = blue = alpha = 0
            for sy in range(SUBSAMPLES):
                y = (py + (sy + 0.5) / SUBSAMPLES) * scale
                for sx in range(SUBSAMPLES):
                    x = (px + (sx + 0.5) / SUBSAMPLES) * scale
                    for (x0, y0, x1, y1), inside, colour in picture:
                        if x0 <= x <= x1 and y0 <= y <= y1 and inside(x, y):
                            red += colour[0]
                            green += colour[1]
                            blue += colour[2]
                            alpha += 1
                            break
            if alpha:
                # Every shape is opaque, so the colour is the mean of the
                # samples that hit one and the coverage is their share.
                row += bytes((round(red / alpha), round(green / alpha), round(blue / alpha),
                              round(255 * alpha / SUBSAMPLES ** 2)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data"))
    for size in SIZES:
        folder = os.path.join(data, "icons", "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "pavlune.png")
        with open(path, "wb") as out:
            out.write(png(size, render(size)))
        print(path)


if __name__ == "__main__":
    main()
