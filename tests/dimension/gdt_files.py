#!/usr/bin/env python3
"""Documents holding feature-control frames ("gdt"), written straight from
the file layout, without the program's writer.

    gdt_files.py FOLDER

writes FOLDER/gdt.kx6, a format-6 document whose model holds two frames at
class revision 3:

frame 1: height 0.25, corner (1, 4, 0), P and L identity, one row of kind 0:
         a diameter with modifier "M" on the tolerance, datum "A" with "L".
frame 2: height 0.5, corner (2, 1, 0), P a shift by (7, -2, 0), L a quarter
         turn about z and a shift by (3, 1, 0.5); five rows: a text "T", two
         tolerance rows, a projected zone "3", the datum identifier "-D-".

and FOLDER/gdt-bad.kx6, the same document with frame 2's last row of kind 4.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402

IDENTITY = [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]
SHIFT = [1, 0, 0, 7, 0, 1, 0, -2, 0, 0, 1, 0, 0, 0, 0, 1]
TURN = [0, -1, 0, 3, 1, 0, 0, 1, 0, 0, 1, 0.5, 0, 0, 0, 1]

FRAME1 = [(0, bytes([128, 142, 128, 148]) + b"0.05" + bytes([144, 128]) + b"A" + bytes([146, 128]))]
FRAME2 = [(1, b"T"),
          (0, bytes([128, 131, 128]) + b"1" + bytes([128])),
          (0, bytes([128, 130, 128]) + b"2" + bytes([128])),
          (2, bytes([128]) + b"3" + bytes([147, 128])),
          (3, bytes([128]) + b"-D-" + bytes([128]))]


def frame(height, corner, placement, local, rows):
    # gobject revision 2: font, weight, colour, flags, layer, view.
    body = i(0, 0, 3, 0, 0, 0)
    body += i(len(rows)) + d(height, *corner) + d(*placement) + d(*local)
    for kind, cells in rows:
        # Each byte of the cell string is a number of its own.
        body += i(kind, len(cells)) + i(*cells)
    return i(6, len(body)) + body  # "gdt" is the document's seventh class


def write(path, last_kind):
    rows2 = FRAME2[:-1] + [(last_kind, FRAME2[-1][1])]
    records = [frame(0.25, (1, 4, 0), IDENTITY, IDENTITY, FRAME1), frame(0.5, (2, 1, 0), SHIFT, TURN, rows2)]
    model = counted("Frames") + i(0) + i(0, -1) + i(len(records)) + b"".join(records)
    data = document(15, 6, counted("frames"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("contain", 0), ("supGDT", 0), ("gdt", 3)])
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write(os.path.join(sys.argv[1], "gdt.kx6"), 3)
    write(os.path.join(sys.argv[1], "gdt-bad.kx6"), 4)
