#!/usr/bin/env python3
"""Work-plane sections of document files, written straight from the file
layout with the field coding of doc_files.py:

    plane_files.py FOLDER   writes into FOLDER
      planes.kx6            a document whose model stores five planes
      planes-written.bin    the section a new model's planes make, alone in a
                            stream after the class "file" (so "wplane" is
                            class 1), from its first byte after the header
      <case>.kx6            the damaged documents planes-corrupt.txt lists,
                            each with the read's result
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doc_files import counted, d, document, i, record, segment  # noqa: E402

TSEG = 1
WPLANE = 4  # after doc_files' own four classes

# title, flags, normal, offset, origin, y axis
WORLD = ("World", 0x04, (0.0, 0.0, 1.0), 0.0, (0.0, 0.0, 0.0), (0.0, 1.0, 0.0))
TOP = ("Top", 0x02, (0.0, 0.0, 1.0), 0.0, (0.0, 0.0, 0.0), (0.0, 1.0, 0.0))
FRONT = ("Front", 0x02, (0.0, -1.0, 0.0), 0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0))
RIGHT = ("Right", 0x02, (1.0, 0.0, 0.0), 0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0))
# Through (1, 2, 3), facing the world's x axis: its x axis is y × normal = (0, 1, 0).
BENCH = ("Bench", 0x01, (1.0, 0.0, 0.0), -1.0, (1.0, 2.0, 3.0), (0.0, 0.0, 1.0))
# Its y axis along its normal: no frame at all.
FLAT = ("Flat", 0, (0.0, 0.0, 1.0), 0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0))


def plane(fields, type_index=WPLANE):
    title, flags, normal, offset, origin, y = fields
    return record(type_index, counted(title) + i(flags) + d(*normal, offset) + d(*origin) + d(*y))


def section(planes, current, count=None, type_index=WPLANE):
    n = len(planes) if count is None else count
    return i(n, current) + b"".join(p if isinstance(p, bytes) else plane(p, type_index) for p in planes)


def planes_document(planes_section):
    model = counted("Body") + i(0) + planes_section + i(1) + record(TSEG, segment((0, 0, 0), (1, 1, 0), 0))
    return document(15, 6, counted("planes"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("wplane", 0)])


STORED = [TOP, FRONT, RIGHT, BENCH, WORLD]

BAD_DATA = -4139
CORRUPT = [
    ("planes-not-a-plane", section([TOP, record(TSEG, segment((0, 0, 0), (1, 1, 0), 0))], 0), BAD_DATA),
    ("planes-current-beyond", section([TOP, FRONT, RIGHT, WORLD], 9), 0),
    ("planes-current-negative", section([TOP, FRONT, RIGHT, WORLD], -7), 0),
    ("planes-no-frame", section([TOP, FLAT, FRONT, RIGHT, WORLD], 1), 0),
    ("planes-count-negative", section([TOP], 0, count=-1), BAD_DATA),
    ("planes-count-huge", section([TOP], 0, count=1 << 24), BAD_DATA),
    ("planes-count-beyond", section([TOP, FRONT], 0, count=3), BAD_DATA),
]

if __name__ == "__main__":
    folder = sys.argv[1]
    open(folder + "/planes.kx6", "wb").write(planes_document(section(STORED, 3)))
    open(folder + "/planes-written.bin", "wb").write(section([WORLD, TOP, FRONT, RIGHT], 0, type_index=1))
    with open(folder + "/planes-corrupt.txt", "w") as cases:
        for name, body, rc in CORRUPT:
            open(folder + "/" + name + ".kx6", "wb").write(planes_document(body))
            cases.write("%s %d\n" % (name, rc))
