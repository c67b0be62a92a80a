"""Outside checks of the EPS writer's files.

eps_check.py dsc FILE      the document structure: header, box, sections in
                           order, balanced layers, line ends
eps_check.py ink A.pgm B.pgm [REACH]
                           every ink pixel of each rendering lies within
                           REACH pixels (2 by default) of ink in the other
Prints what is wrong and exits 1; exits 0 when all is well.
"""
import re
import sys


def fail(why):
    print(why)
    sys.exit(1)


def dsc(path):
    data = open(path, "rb").read()
    if b"\r" in data:
        fail("a carriage return in the file")
    if not data.endswith(b"\n"):
        fail("the last line has no line feed")
    lines = data.decode("latin-1").split("\n")[:-1]
    if lines[0] != "%!PS-Adobe-3.0 EPSF-3.0":
        fail("first line: %r" % lines[0])
    header = lines[: lines.index("%%EndComments")] if "%%EndComments" in lines else fail("no %%EndComments")
    box = [l for l in header if l.startswith("%%BoundingBox: ")]
    hires = [l for l in header if l.startswith("%%HiResBoundingBox: ")]
    if len(box) != 1 or len(hires) != 1:
        fail("one %%BoundingBox and one %%HiResBoundingBox in the header: %r %r" % (box, hires))
    ints = box[0].split()[1:]
    if len(ints) != 4 or not all(re.fullmatch(r"-?\d+", v) for v in ints):
        fail("the box is not four integers: %r" % box[0])
    b = [int(v) for v in ints]
    h = [float(v) for v in hires[0].split()[1:]]
    if not (b[0] <= h[0] and b[1] <= h[1] and b[2] >= h[2] and b[3] >= h[3] and b[0] > h[0] - 1 and b[3] < h[3] + 1):
        fail("the box %r does not round %r outward" % (b, h))
    for key in ("%%Creator: ", "%%CreationDate: ("):
        if not any(l.startswith(key) for l in header):
            fail("no %s line" % key)
    order = ["%%EndComments", "%%BeginProlog", "%%EndProlog", "%%BeginSetup", "%%EndSetup", "%%PageTrailer",
             "%%Trailer", "%%EOF"]
    at = [lines.index(k) if k in lines else fail("no %s" % k) for k in order]
    if at != sorted(at):
        fail("the sections are out of order: %r" % list(zip(order, at)))
    if lines.count("%%EOF") != 1 or any(l.strip() for l in lines[at[-1] + 1:]):
        fail("something follows %%EOF")
    layers = [l for l in lines if l.endswith(" Lb")]
    ends = [i for i, l in enumerate(lines) if l == "LB"]
    begins = [i for i, l in enumerate(lines) if l.endswith(" Lb")]
    if len(begins) != len(ends) or any(e < s for s, e in zip(begins, ends)) or any(
            s < e for s, e in zip(begins[1:], ends)):
        fail("layers are not balanced: %r %r" % (begins, ends))
    if not all(at[4] < s and e < at[5] for s, e in zip(begins, ends)):
        fail("a layer outside the page")
    for i in begins:
        if not re.fullmatch(r"\((?:[^()\\]|\\.)*\) Ln", lines[i + 1]):
            fail("a layer's name line: %r" % lines[i + 1])
    n = [l for l in header if l.startswith("%AI5_NumLayers: ")]
    v = [l for l in header if l.startswith("%AI5_OpenViewLayers: ")]
    if n != ["%%AI5_NumLayers: %d" % len(layers)] or v != ["%AI5_OpenViewLayers: " + "7" * len(layers)]:
        fail("the layer count lines %r %r for %d layers" % (n, v, len(layers)))


def pgm(path):
    data = open(path, "rb").read()
    fields = re.match(rb"P5\s+(?:#.*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not fields:
        fail("%s is no binary PGM" % path)
    w, h = int(fields.group(1)), int(fields.group(2))
    pixels = data[fields.end():]
    return w, h, {(i % w, i // w) for i in range(w * h) if pixels[i] < 128}


def ink(a, b, reach=2):
    wa, ha, ia = pgm(a)
    wb, hb, ib = pgm(b)
    if (wa, ha) != (wb, hb):
        fail("sizes differ: %dx%d and %dx%d" % (wa, ha, wb, hb))
    if not ia or not ib:
        fail("a rendering holds no ink: %d and %d pixels" % (len(ia), len(ib)))
    for mine, other, name in ((ia, ib, a), (ib, ia, b)):
        far = [p for p in mine if not any((p[0] + dx, p[1] + dy) in other
                                          for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1))]
        if far:
            fail("%d ink pixels of %s have no ink within %d pixels in the other, e.g. %r" %
                 (len(far), name, reach, sorted(far)[:5]))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "dsc":
        dsc(sys.argv[2])
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "ink":
        ink(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) == 5 else 2)
    else:
        fail(__doc__)
