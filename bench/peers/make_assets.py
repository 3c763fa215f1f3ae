#!/usr/bin/env python3
"""Writes the pictures of the side-by-side scene: a 1280x720 background and
a 400x600 character with transparency, as PNG files (no libraries needed)."""
import math
import struct
import sys
import zlib


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 6))
                + chunk(b"IEND", b""))


def background(x, y):
    # A dawn sky over a green field.
    if y < 430:
        t = y / 430
        return (int(60 + 150 * t), int(90 + 110 * t), int(170 + 40 * t), 255)
    t = (y - 430) / 290
    return (int(70 - 30 * t), int(140 - 50 * t), int(60 - 20 * t), 255)


def character(x, y):
    # A simple figure: head and body, soft-edged, transparent elsewhere.
    head = math.hypot(x - 200, y - 120) - 80
    body = max(abs(x - 200) - (90 + (y - 210) * 0.25), abs(y - 420) - 200)
    d = min(head, body)
    if d > 1.5:
        return (0, 0, 0, 0)
    alpha = 255 if d < -1.5 else int(255 * (1.5 - d) / 3)
    shade = 230 if head < body else 180
    return (shade, int(shade * 0.8), int(shade * 0.9), alpha)


if __name__ == "__main__":
    out = sys.argv[1]
    png(out + "/bg.png", 1280, 720, background)
    png(out + "/chara.png", 400, 600, character)
