#!/usr/bin/env python3
"""Writes documents of light records straight from the light record's
field table, without the program's writer; and damaged ones.

    light_files.py FOLDER    writes FOLDER/light.kx6 and FOLDER/light-bad-*.kx6
                             (the names of the damaged ones are listed in
                             FOLDER/light-bad.txt)

The sound document holds, in its one model, a spot light and an ambient one.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "view"))
from doc_files import counted, d, document, i  # noqa: E402

LIGHT = 4

SPOT = dict(color=3, type=3, intensity=0.75, rgb=(1.0, 0.5, 0.25), origin=(5.0, 0.0, 0.0),
            target=(5.0, 0.0, 4.0), scale=2.0)
AMBIENT = dict(color=1, type=0, intensity=0.4, rgb=(0.2, 0.3, 0.4), origin=(-1.0, 2.0, 3.0),
               target=(0.0, 2.0, 3.0), scale=0.5)


def light_record(r):
    """The gobject header (revision 2: font, weight, colour, flag byte,
    layer, view), then "bd3d3dVd": type, intensity, colour, origin, target,
    scale."""
    return (i(0, 0, r["color"], 0, 0, 0) + i(r["type"]) + d(r["intensity"]) + d(*r["rgb"]) + d(*r["origin"])
            + d(*r["target"]) + d(r["scale"]))


def light_doc(records):
    objects = b"".join(i(LIGHT, len(body)) + body for body in records)
    model = counted("Lights") + i(0) + i(0, -1) + i(len(records)) + objects
    return document(15, 6, counted("lights"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("light", 1)])


def damaged():
    """The file cut at every byte of the spot light's record, a type past
    the four, and a scale no put could have made."""
    body = light_record(SPOT)
    whole = light_doc([body])
    at = whole.index(i(LIGHT, len(body)) + body)
    out = {"cut-%d" % cut: whole[:cut] for cut in range(at + 1, at + 2 + len(body))}
    out["type-7"] = light_doc([light_record(dict(SPOT, type=7))])
    out["scale-0"] = light_doc([light_record(dict(SPOT, scale=0.0))])
    return out


def main(folder):
    with open(os.path.join(folder, "light.kx6"), "wb") as f:
        f.write(light_doc([light_record(SPOT), light_record(AMBIENT)]))
    names = []
    for name, data in damaged().items():
        names.append(name)
        with open(os.path.join(folder, "light-bad-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "light-bad.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
