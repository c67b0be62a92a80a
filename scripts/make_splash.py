#!/usr/bin/env python3
"""Draws the start-up splash picture: a drafting sketch on a blue field above
a light band that carries the splash text. Writes a 4-bit BMP."""
import math
import struct
import sys

W, H = 420, 340
BAND = 262  # the light band for the text starts here

PALETTE = [
    (0x10, 0x1C, 0x3C), (0x14, 0x24, 0x4C), (0x18, 0x2C, 0x5C), (0x1C, 0x34, 0x6C),
    (0x20, 0x3C, 0x7C), (0x24, 0x44, 0x8C), (0x30, 0x54, 0x9C), (0x5A, 0x7C, 0xB4),
    (0xFF, 0xFF, 0xFF), (0xF4, 0xF6, 0xFA), (0xB8, 0xD8, 0xF0), (0x60, 0xC8, 0xF0),
    (0xF0, 0x90, 0x28), (0xC8, 0xCC, 0xD4), (0x80, 0x88, 0x98), (0x00, 0x00, 0x00),
]
WHITE, PAPER, PALE, CYAN, ORANGE, RULE, GREY = 8, 9, 10, 11, 12, 13, 14

px = [[0] * W for _ in range(H)]


def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = c


def line(x0, y0, x1, y1, c, width=1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i / n
        y = y0 + (y1 - y0) * i / n
        for dx in range(width):
            for dy in range(width):
                put(int(round(x)) + dx, int(round(y)) + dy, c)


def arc(cx, cy, r, a0, a1, c, width=1):
    steps = int(abs(a1 - a0) * r / 40) + 8
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        for dr in range(width):
            put(int(round(cx + (r + dr) * math.cos(a))), int(round(cy - (r + dr) * math.sin(a))), c)


for y in range(H):
    for x in range(W):
        px[y][x] = PAPER if y >= BAND else min(6, (BAND - 1 - y) * 7 // BAND)
# Grid of the drawing sheet.
for x in range(10, W, 20):
    for y in range(10, BAND - 4, 2):
        put(x, y, 7)
for y in range(10, BAND - 4, 20):
    for x in range(10, W, 2):
        put(x, y, 7)
# A part: a plate with a bore, a slot and centre lines, with dimensions.
line(70, 70, 290, 70, WHITE, 2)
line(70, 70, 70, 200, WHITE, 2)
line(70, 200, 250, 200, WHITE, 2)
arc(250, 160, 40, -90, 0, WHITE, 2)
line(290, 160, 290, 70, WHITE, 2)
arc(150, 135, 34, 0, 360, CYAN, 2)
arc(150, 135, 18, 0, 360, PALE, 1)
for x in range(100, 202, 8):
    line(x, 135, x + 4, 135, PALE)
for y in range(86, 186, 8):
    line(150, y, 150, y + 4, PALE)
line(215, 110, 255, 110, WHITE, 2)
line(215, 150, 255, 150, WHITE, 2)
arc(215, 130, 20, 90, 270, WHITE, 2)
arc(255, 130, 20, -90, 90, WHITE, 2)
line(70, 222, 290, 222, ORANGE)
for (x, d) in ((70, 1), (290, -1)):
    line(x, 222, x + 8 * d, 218, ORANGE)
    line(x, 222, x + 8 * d, 226, ORANGE)
    line(x, 206, x, 230, RULE)
line(312, 70, 312, 200, ORANGE)
for (y, d) in ((70, 1), (200, -1)):
    line(312, y, 308, y + 8 * d, ORANGE)
    line(312, y, 316, y + 8 * d, ORANGE)
# The program's mark: a kestrel's wing as three arcs.
for k, c in enumerate((ORANGE, WHITE, CYAN)):
    arc(372, 80 + 6 * k, 36 - 6 * k, 25, 155, c, 2)
line(0, BAND, W, BAND, ORANGE, 3)
line(0, H - 1, W, H - 1, RULE)

row = (W * 4 + 31) // 32 * 4
bits = bytearray()
for y in range(H - 1, -1, -1):
    r = bytearray()
    for x in range(0, W, 2):
        r.append(px[y][x] << 4 | (px[y][x + 1] if x + 1 < W else 0))
    bits += r + bytes(row - len(r))
pal = b"".join(struct.pack("<BBBB", b, g, r_, 0) for (r_, g, b) in PALETTE)
offset = 14 + 40 + len(pal)
data = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
data += struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(bits), 3780, 3780, 16, 16)
open(sys.argv[1], "wb").write(data + pal + bits)
