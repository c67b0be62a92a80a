#!/usr/bin/env python3
"""Documents of NURBS surface records written straight from the record's
field table, without the program's writer: damaged ones; and a reader of the
surface records of a document the program wrote.

    nurbsurf_files.py FOLDER        writes FOLDER/nurbsurf-sound.kx6 (the
                                    unit square, order 2 both ways),
                                    FOLDER/nurbsurf-v3-trimmed.kx6 (the same
                                    marked trimmed, version 3: no regions) and
                                    FOLDER/nurbsurf-bad-*.kx6 (listed in
                                    FOLDER/nurbsurf-bad.txt)
    nurbsurf_files.py decode FILE   prints the class's stored version, then
                                    each top-level surface record, one a
                                    line: orders, counts, IU, IV, flags, then
                                    per point its flag byte, the homogeneous
                                    point and (rational) its weight, then
                                    the u and v knots, and for a trimmed
                                    surface the region count and per region
                                    its flags and loops' curve counts

A surface record is the gobject header, then "iiiiiib" (order u, order v,
nu, nv, IU, IV, flags), per point "b3d" and "d" when rational, the u and v
knots, and when trimmed "i" regions, per region "s" flags and "i" loops, per
loop "i" curves followed by each curve's whole record.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "view"))
sys.path.insert(0, os.path.join(HERE, "..", "classes"))
from doc_files import counted, d, document, i  # noqa: E402
from symb_files import Reader  # noqa: E402
from volume_files import class_names, header, records  # noqa: E402

NURBSURF = 4  # the first class after the file's own


def surface(ku=2, kv=2, nu=2, nv=2, iu=4, iv=4, flags=0, points=None, knots=True, tail=b""):
    # gobject revision 2: font, weight, colour, flag byte, layer, view.
    body = i(0, 0, 3, 0, 0, 0) + i(ku, kv, nu, nv, iu, iv, flags)
    if points is None:
        points = [(x, y, 0.0) for x in (0.0, 1.0) for y in (0.0, 1.0)]
    for p in points:
        body += i(0) + d(*p)
        if flags & 1:
            body += d(1.0)
    if knots:
        body += d(*([0.0] * ku + [1.0] * (nu + ku - 2 * ku) + [1.0] * ku))
        body += d(*([0.0] * kv + [1.0] * (nv + kv - 2 * kv) + [1.0] * kv))
    body += tail
    return i(NURBSURF, len(body)) + body


def surface_doc(objects, version=4):
    model = counted("Surfaces") + i(0) + i(0, -1) + i(len(objects)) + b"".join(objects)
    return document(15, 6, counted("surfaces"), [model], [], extra_head=i(2, 0, 0) + i(0), flags=0,
                    more_classes=[("nurbsurf", version)])


def damaged():
    return {
        "order-0": surface_doc([surface(ku=0)]),
        "order-17": surface_doc([surface(kv=17)]),
        "net-past-record": surface_doc([surface(nu=30000, nv=30000, points=[], knots=False)]),
        "iu-billion": surface_doc([surface(iu=10 ** 9)]),
        "iv-negative": surface_doc([surface(iv=-3)]),
        "regions-past-record": surface_doc([surface(flags=2, tail=i(10 ** 9))]),
        "loops-past-record": surface_doc([surface(flags=2, tail=i(1) + i(0, 10 ** 9))]),
        "curves-past-record": surface_doc([surface(flags=2, tail=i(1) + i(0, 1) + i(10 ** 9))]),
        "falling-knots": surface_doc([surface(knots=False, tail=d(1.0, 1.0, 0.0, 0.0) + d(0.0, 0.0, 1.0, 1.0))]),
    }


# ---- Reading a written document --------------------------------------------------------

def surface_at(data, at, end, names, revision):
    """The surface whose body runs from at to end, or None when the bytes
    are not one."""
    r = Reader(data, at)
    try:
        header(r, revision)
        ku, kv, nu, nv, iu, iv, flags = (r.long() for _ in range(7))
        if not (2 <= ku <= 16 and 2 <= kv <= 16 and 0 < nu * nv <= end - r.at):
            return None
        out = ["%d %d %d %d %d %d %d" % (ku, kv, nu, nv, iu, iv, flags)]
        for _ in range(nu * nv):
            f = r.long()
            p = [r.double() for _ in range(3)]
            if flags & 1:
                p.append(r.double())
            out.append("%d %s" % (f, " ".join("%.17g" % x for x in p)))
        out.append(" ".join("%.17g" % r.double() for _ in range(ku + nu)))
        out.append(" ".join("%.17g" % r.double() for _ in range(kv + nv)))
        if flags & 2:
            regions = r.long()
            if regions < 0 or regions > end - r.at:
                return None
            parts = [str(regions)]
            for _ in range(regions):
                rflags, loops = r.long(), r.long()
                counts = []
                for _ in range(loops):
                    n = r.long()
                    counts.append(str(n))
                    r.skip_records(n)
                parts.append("%d [%s]" % (rflags, " ".join(counts)))
            out.append(" ".join(parts))
    except (IndexError, struct.error):
        return None
    if r.at != end:
        return None
    return " | ".join(out)


def decode(path):
    with open(path, "rb") as f:
        data = f.read()
    prefix = 0 if struct.unpack(">I", data[:4])[0] & ~0xF == 0x00ABCDE0 else 128
    print("version %d" % dict(class_names(data, prefix)).get("nurbsurf", -1))
    for rec in records(path, "nurbsurf", surface_at):
        print(rec)


def main(argv):
    if argv[1] == "decode":
        decode(argv[2])
        return
    folder = argv[1]
    with open(os.path.join(folder, "nurbsurf-sound.kx6"), "wb") as f:
        f.write(surface_doc([surface()]))
    with open(os.path.join(folder, "nurbsurf-v3-trimmed.kx6"), "wb") as f:
        f.write(surface_doc([surface(flags=2)], version=3))
    bad = damaged()
    for name, data in bad.items():
        with open(os.path.join(folder, "nurbsurf-bad-%s.kx6" % name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "nurbsurf-bad.txt"), "w") as f:
        f.write("\n".join(bad) + "\n")


if __name__ == "__main__":
    main(sys.argv)
