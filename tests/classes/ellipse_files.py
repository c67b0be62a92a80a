#!/usr/bin/env python3
"""Writes documents of ellipse and chain records straight from their field
tables, without the program's writer; and damaged ones.

    ellipse_files.py FOLDER    writes FOLDER/ellipse-v1.kx6 (an elliptic arc
                               and a full ellipse), FOLDER/chain-v0.kx6 (an
                               open chain of three points) and the damaged
                               FOLDER/curves-bad-*.kx6, named in
                               FOLDER/curves-bad.txt
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402
from line_files import header  # noqa: E402

CLASS = 4  # the first class after the file's own
TWO_PI = 6.283185307179586


def ellipse_record(r):
    # The frame row by row (A_i, B_i, C_i), the two angles, flags and mask.
    return header(r) + d(*r["frame"]) + d(r["t0"], r["t1"]) + i(r["flags"], r["selected"])


def chain_record(r, count=None):
    pts = [v for p in r["points"] for v in p]
    return header(r) + i(len(r["points"]) if count is None else count) + d(*pts)


ARC = dict(font=3, color=1, frame=(2.0, 0.5, 1.0, 0.0, 1.0, -2.0, 0.0, 0.0, 0.5), t0=0.25, t1=2.0,
           flags=1, selected=0x200)
FULL = dict(font=4, color=2, frame=(3.0, 0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 0.0, 0.0), t0=0.0, t1=TWO_PI,
            flags=0, selected=0)
CHAIN = dict(font=2, color=3, points=[(0.0, 0.0, 0.0), (3.0, 0.0, 0.0), (3.0, 4.0, 0.0)])


def doc(name, cls, records):
    objects = b"".join(i(CLASS, len(body)) + body for body in records)
    model = counted("Curves") + i(0) + i(0, -1) + i(len(records)) + objects
    return document(15, 6, counted(name), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[cls])


def main(folder):
    files = {
        "ellipse-v1": doc("ellipses", ("ellipse", 1), [ellipse_record(ARC), ellipse_record(FULL)]),
        "chain-v0": doc("chains", ("chain", 0), [chain_record(CHAIN)]),
    }
    bad = {
        "chain-billion": doc("chains", ("chain", 0), [chain_record(CHAIN, 10 ** 9)]),
        "chain-negative": doc("chains", ("chain", 0), [chain_record(CHAIN, -5)]),
        "chain-short": doc("chains", ("chain", 0), [chain_record(CHAIN, 4)]),
        "ellipse-cut": doc("ellipses", ("ellipse", 1), [ellipse_record(ARC)[:-12]]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name + ".kx6"), "wb") as f:
            f.write(data)
    for name, data in bad.items():
        with open(os.path.join(folder, "curves-bad-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "curves-bad.txt"), "w") as f:
        f.write("\n".join(bad) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
