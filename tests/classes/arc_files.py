#!/usr/bin/env python3
"""Writes documents of arc records, one per class version 0 to 5, straight
from the arc record's field table, without the program's writer; and
damaged ones.

    arc_files.py FOLDER    writes FOLDER/arc-v0.kx6 .. arc-v5.kx6 and
                           FOLDER/arc-bad-*.kx6 (the names of the damaged
                           ones are listed in FOLDER/arc-bad.txt)

Each sound document holds, in its one model, a quarter arc (font 5, both
arrowheads from version 4) and a full circle (font 2, no arrowheads).
Version 0 keeps centre, radius, start angle and signed sweep: the quarter
arc is stored turning clockwise (sweep -0.25).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, document, i  # noqa: E402
from line_files import damaged_styles, encode, header, write_set  # noqa: E402

# The record after the header, in order: (fields, format, first version,
# last version or None, when).
FIELDS = [
    (("centre", "radius", "a0", "signed"), "Vddd", 0, 0, lambda r: True),
    (("centre", "start", "end", "axis"), "VVVV", 1, None, lambda r: True),
    (("fourth",), "V", 2, None, lambda r: True),
    (("full",), "b", 3, None, lambda r: True),
    (("start_arrow", "end_arrow"), ".s .s", 4, None, lambda r: True),
    (("kind", "size", "normal"), "bf3d", 4, 4, lambda r: r["start_arrow"] or r["end_arrow"]),
    (("kind", "size", "normal", "width", "height"), "bf3dff", 5, None,
     lambda r: r["start_arrow"] or r["end_arrow"]),
]


def arc_record(r, version):
    body = header(r)
    for names, fmt, first, last, when in FIELDS:
        if version < first or (last is not None and version > last) or not when(r):
            continue
        body += encode(fmt, [r[n] for n in names])
    return body


QUARTER = dict(font=5, color=1, centre=(1.0, 1.0, 0.0), start=(3.0, 1.0, 0.0), end=(1.0, 3.0, 0.0),
               axis=(0.0, 2.0, 0.0), fourth=(0.0, 0.0, 1.0), full=0, radius=2.0, a0=0.0, signed=-0.25,
               start_arrow=1, end_arrow=1, kind=6, size=1.0, width=0.75, height=0.5, normal=(0.0, 1.0, 0.0))
CIRCLE = dict(font=2, color=2, centre=(0.0, 0.0, 5.0), start=(2.0, 0.0, 5.0), end=(2.0, 0.0, 5.0),
              axis=(0.0, 2.0, 0.0), fourth=(0.0, 0.0, 1.0), full=1, radius=2.0, a0=0.0, signed=1.0,
              start_arrow=0, end_arrow=0, kind=0, size=0.0, width=0.0, height=0.0, normal=(0.0, 0.0, 1.0))

ARC = 4


def arc_doc(version, records):
    objects = b"".join(i(ARC, len(body)) + body for body in records)
    model = counted("Arcs") + i(0) + i(0, -1) + i(len(records)) + objects
    return document(15, 6, counted("arcs"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("arc", version)])


def sound(version):
    return arc_doc(version, [arc_record(QUARTER, version), arc_record(CIRCLE, version)])


def damaged():
    """Records cut short or stretched."""
    out = damaged_styles(arc_record, arc_doc, QUARTER)
    out["inf-centre"] = arc_doc(5, [arc_record(dict(QUARTER, centre=(float("inf"), 0.0, 0.0)), 5)])
    out["nan-axis"] = arc_doc(5, [arc_record(dict(QUARTER, axis=(float("nan"), 0.0, 0.0)), 5)])
    out["start-at-centre"] = arc_doc(5, [arc_record(dict(QUARTER, start=(1.0, 1.0, 0.0)), 5)])
    out["v0-nan-radius"] = arc_doc(0, [arc_record(dict(QUARTER, radius=float("nan")), 0)])
    out["v0-huge-sweep"] = arc_doc(0, [arc_record(dict(QUARTER, signed=1e300), 0)])
    out["full-7"] = arc_doc(5, [arc_record(dict(CIRCLE, full=7), 5)])
    return out


def main(folder):
    write_set(folder, "arc", sound, damaged)


if __name__ == "__main__":
    main(sys.argv[1])
