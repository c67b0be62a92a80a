#!/usr/bin/env python3
"""Documents holding GD&T labels ("label"), written straight from the file
layout, without the program's writer.

    label_files.py FOLDER

writes FOLDER/label-v0.kx6, label-v1.kx6 and label-v2.kx6, format-6
documents whose model holds two labels at that class revision:

label 1: colour 4, kind 0, A (1, 1, 0), T (3.5, 2, 0), B (3, 2, 0); arrow word
         type 3 with point bit 2 (revision 1 on); a frame of height 0.5, corner
         (3.5, 2.75, 0), P a shift by (10, 20, 0), L identity, one tolerance
         row; arrow sizes 0.125, 0.25, 0.0625 (revision 2).
label 2: kind 5 (no frame is built for it), A (0, 0, 0), T = B (2, 0, 0),
         arrow type 1, the same frame at P identity.

and FOLDER/label-bad.kx6, the revision-2 document with label 2's frame row
of kind 4.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402

IDENTITY = [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]
SHIFT = [1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1]
ROW = bytes([128, 131, 128]) + b"0.1" + bytes([128]) + b"A" + bytes([128])

LABELS = [
    dict(colour=4, kind=0, a=(1, 1, 0), t=(3.5, 2, 0), b=(3, 2, 0), word=3 | (2 << 16), placement=SHIFT),
    dict(colour=0, kind=5, a=(0, 0, 0), t=(2, 0, 0), b=(2, 0, 0), word=1, placement=IDENTITY),
]


def frame_part(placement, row_kind):
    # The frame's own part at class revision 3, without a parent part.
    out = i(1) + d(0.5, 3.5, 2.75, 0) + d(*placement) + d(*IDENTITY)
    return out + i(row_kind, len(ROW)) + i(*ROW)


def label(rec, version, row_kind):
    # gobject revision 2: font, weight, colour, flags, layer, view.
    body = i(0, 0, rec["colour"], 0, 0, 0)
    body += d(*rec["a"]) + d(*rec["t"]) + d(*rec["b"]) + i(rec["kind"])
    if version >= 1:
        body += i(rec["word"])
    body += frame_part(rec["placement"], row_kind)
    if version >= 2:
        body += d(0.125, 0.25, 0.0625)
    return i(7, len(body)) + body  # "label" is the document's eighth class


def write(path, version, last_row_kind=0):
    records = [label(LABELS[0], version, 0), label(LABELS[1], version, last_row_kind)]
    model = counted("Labels") + i(0) + i(0, -1) + i(len(records)) + b"".join(records)
    data = document(15, 6, counted("labels"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("contain", 0), ("supGDT", 0), ("gdt", 3), ("label", version)])
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    for v in range(3):
        write(os.path.join(sys.argv[1], "label-v%d.kx6" % v), v)
    write(os.path.join(sys.argv[1], "label-bad.kx6"), 2, 4)
