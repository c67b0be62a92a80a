#!/usr/bin/env python3
"""A reader of the spline records of a document the program wrote, and their
curves evaluated by its own de Boor algorithm.

    spline_files.py decode FILE T...   prints, for each top-level spline
                                       record of FILE, one line per
                                       parameter T: the point of its B-spline
                                       form at T (x y z, repr)

A spline record is the gobject header, then "sss sss l" (order, dimension,
count, row capacity, span count, flags, link word), the x, y and z rows (and
w when flag 0x01 is set) of count values, order + count knots, and when the
link word is set the linked B-spline form the same way with a link word of 0.
The B-spline form is the linked one, or the record itself when it is not
piecewise (flag 0x02).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "classes"))
from symb_files import Reader  # noqa: E402
from volume_files import header, records  # noqa: E402

RATIONAL, PIECEWISE = 0x01, 0x02


def form(r, end):
    order, dimension, count, _capacity, spans, flags, link = (r.long() for _ in range(7))
    if not 2 <= order <= 16 or dimension != 3 or not order <= count <= end - r.at:
        raise ValueError("not a spline form")
    rows = [[r.double() for _ in range(count)] for _ in range(4 if flags & RATIONAL else 3)]
    knots = [r.double() for _ in range(order + count)]
    return {"order": order, "count": count, "spans": spans, "flags": flags, "rows": rows, "knots": knots,
            "link": link}


def spline_at(data, at, end, names, revision):
    """The B-spline form of the spline whose body runs from at to end, or
    None when the bytes are not one."""
    r = Reader(data, at)
    try:
        header(r, revision)
        outer = form(r, end)
        inner = form(r, end) if outer["link"] else None
    except (IndexError, ValueError, struct.error):
        return None
    if r.at != end:
        return None
    if inner is not None:
        return inner
    return None if outer["flags"] & PIECEWISE else outer


def de_boor(f, t):
    k, n, u = f["order"], f["count"], f["knots"]
    t = min(max(t, u[k - 1]), u[n])
    j = k - 1
    while j < n - 1 and u[j + 1] <= t:
        j += 1
    while j > k - 1 and u[j] == u[j + 1]:
        j -= 1
    point = []
    for row in f["rows"]:
        d = [row[j - k + 1 + i] for i in range(k)]
        for level in range(1, k):
            for i in range(k - 1, level - 1, -1):
                lo = u[j - k + 1 + i]
                hi = u[j + 1 + i - level]
                a = 0.0 if hi == lo else (t - lo) / (hi - lo)
                d[i] = (1 - a) * d[i - 1] + a * d[i]
        point.append(d[k - 1])
    if len(point) == 4:
        point = [c / point[3] for c in point[:3]]
    return point


def main(argv):
    if argv[1] != "decode":
        raise SystemExit(__doc__)
    params = [float(t) for t in argv[3:]]
    for f in records(argv[2], "spline", spline_at):
        for t in params:
            print(" ".join(repr(c) for c in de_boor(f, t)))


if __name__ == "__main__":
    main(sys.argv)
