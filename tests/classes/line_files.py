#!/usr/bin/env python3
"""Writes documents of line records, one per class version 0 to 5, straight
from the line record's field table, without the program's writer; and
damaged ones.

    line_files.py FOLDER    writes FOLDER/line-v0.kx6 .. line-v5.kx6 and
                            FOLDER/line-bad-*.kx6 (the names of the damaged
                            ones are listed in FOLDER/line-bad.txt)

Each sound document holds, in its one model, a solid line (font 2, no
arrowheads, not in the mid-point form), a dashed one (font 5) with both
arrowheads and the mid-point flag set, a point of style 9 and an origin.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402

ARROW_START, ARROW_END = 0x4000, 0x8000

# The record after the header, in order: (fields, format, first version,
# last version or None, when). Formats: V a vertex (three doubles), b s an
# integer, .s one style-word bit as 0 or 1, f d doubles.
FIELDS = [
    (("start", "end"), "VV", 0, None, lambda r: True),
    (("phase0", "phase1"), "bb", 1, None, lambda r: r["font"] > 3),
    (("start_arrow", "end_arrow"), ".s .s", 2, None, lambda r: True),
    (("kind", "size"), "bf", 2, 3, lambda r: r["start_arrow"] or r["end_arrow"]),
    (("kind", "size", "width", "height"), "bfff", 4, None, lambda r: r["start_arrow"] or r["end_arrow"]),
    (("normal",), "3d", 3, None, lambda r: r["start_arrow"] or r["end_arrow"]),
    (("mid",), "b", 5, None, lambda r: True),
]


def encode(fmt, values):
    out = b""
    for code, v in zip(fmt.replace(".s", "t").replace(" ", "").replace("3d", "P"), values):
        if code == "V" or code == "P":
            out += d(*v)
        elif code in "bst":
            out += i(int(v))
        elif code in "fd":
            out += d(v)
    return out


def header(r):
    # gobject revision 2: font, weight, colour, flag byte, layer, view.
    return i(r["font"], 0, r["color"], 0, 0, 0)


def line_record(r, version):
    body = header(r)
    for names, fmt, first, last, when in FIELDS:
        if version < first or (last is not None and version > last) or not when(r):
            continue
        body += encode(fmt, [r[n] for n in names])
    return body


SOLID = dict(font=2, color=1, start=(1.0, 2.0, 0.0), end=(4.0, 6.0, 0.0), phase0=0x21, phase1=0x13,
             start_arrow=0, end_arrow=0, kind=0, size=0.0, width=0.0, height=0.0, normal=(0.0, 0.0, 1.0), mid=0)
DASHED = dict(font=5, color=2, start=(0.0, 0.0, 0.0), end=(10.0, 0.0, 0.0), phase0=0x21, phase1=0x13,
              start_arrow=1, end_arrow=1, kind=6, size=1.0, width=0.75, height=0.5, normal=(0.0, 1.0, 0.0),
              mid=1)


LINE, POINT, ORIGIN = 4, 5, 6


def point_record(style, at):
    """A point or an origin: the header, then the location."""
    return i(style, 0, 0, 0, 0, 0) + d(*at)


def line_doc(version, records, points=()):
    objects = b"".join(i(LINE, len(body)) + body for body in records)
    objects += b"".join(i(cls, len(body)) + body for cls, body in points)
    model = counted("Lines") + i(0) + i(0, -1) + i(len(records) + len(points)) + objects
    return document(15, 6, counted("lines"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("line", version), ("point", 0), ("origin", 1)])


def sound(version):
    return line_doc(version, [line_record(SOLID, version), line_record(DASHED, version)],
                    [(POINT, point_record(9, (3.0, 4.0, 5.0))), (ORIGIN, point_record(0, (-1.0, 0.5, 2.0)))])


def damaged_styles(record, doc, fields):
    """Damage every record with arrowheads may take: a version-5 record of
    the fields cut short, an arrowhead kind out of range, a size that is no
    number, and a class version from the future."""
    full = record(fields, 5)
    out = {}
    for cut in (1, 7, 20, len(full) - 1):
        out["cut-%d" % cut] = doc(5, [full[:cut]])
    out["huge-kind"] = doc(5, [record(dict(fields, kind=200), 5)])
    out["nan-size"] = doc(5, [record(dict(fields, size=float("nan")), 5)])
    out["version-9"] = doc(9, [record(fields, 5)])
    return out


def damaged():
    """Records cut short or stretched."""
    out = damaged_styles(line_record, line_doc, DASHED)
    out["inf-ends"] = line_doc(5, [line_record(dict(DASHED, end=(float("inf"), 0.0, 0.0)), 5)])
    out["mid-7"] = line_doc(5, [line_record(dict(SOLID, mid=7), 5)])
    return out


def write_set(folder, stem, sound, damaged):
    """FOLDER/STEM-v0.kx6 .. STEM-v5.kx6, FOLDER/STEM-bad-*.kx6 and their list."""
    for v in range(6):
        with open(os.path.join(folder, "%s-v%d.kx6" % (stem, v)), "wb") as f:
            f.write(sound(v))
    names = []
    for name, data in damaged().items():
        names.append(name)
        with open(os.path.join(folder, "%s-bad-%s.kx6" % (stem, name)), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "%s-bad.txt" % stem), "w") as f:
        f.write("\n".join(names) + "\n")


def main(folder):
    write_set(folder, "line", sound, damaged)


if __name__ == "__main__":
    main(sys.argv[1])
