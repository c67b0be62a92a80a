#!/usr/bin/env python3
"""Reads what tests/exchange/pictfile.fe wrote, with its own decoders of the
published layouts and with outside tools:

    pictfile_check.py DIR

facts.txt holds the screen points of the group's line ends ("point x y"),
the arc's centre ("centre x y"), the sizes the imports gave ("linesize",
"bmpsize", "monosize", inches), the dimension-edit bitmap's and a handle's
size, the view's pixels a unit ("ppi") and the display's pixels per inch
("screenppi").
"""
import os
import re
import struct
import subprocess
import sys

failures = []


def expect(ok, text):
    if not ok:
        failures.append(text)


def facts(folder):
    out = {}
    for line in open(os.path.join(folder, "facts.txt")):
        words = line.split()
        if words:
            out.setdefault(words[0], []).append([float(w) for w in words[1:]])
    return out


def placeable(path):
    """The placeable header's fields and the metafile's records."""
    data = open(path, "rb").read()
    key, handle, left, top, right, bottom, units, reserved, check = struct.unpack_from("<IHhhhhHIH", data)
    xor = 0
    for (w,) in struct.iter_unpack("<H", data[:20]):
        xor ^= w
    name = os.path.basename(path)
    expect(key == 0x9AC6CDD7, name + ": placeable key")
    expect(handle == 0 and reserved == 0, name + ": handle and reserved 0")
    expect(check == xor, name + ": checksum %x, the words give %x" % (check, xor))
    kind, header_words, version, size, objects, most, params = struct.unpack_from("<HHHIHIH", data, 22)
    expect(kind in (1, 2) and header_words == 9, name + ": metafile header")
    expect(size * 2 == len(data) - 22, name + ": size field %d words for %d bytes" % (size, len(data) - 22))
    records, at = [], 22 + 18
    while at + 6 <= len(data):
        words, function = struct.unpack_from("<IH", data, at)
        expect(words >= 3 and at + words * 2 <= len(data), name + ": a record past the end")
        if words < 3 or at + words * 2 > len(data):
            break
        params = struct.unpack_from("<%dh" % (words - 3), data, at + 6)
        records.append((function, params))
        at += words * 2
        if function == 0:
            break
    expect(records and records[-1][0] == 0, name + ": ends with the end record")
    return (left, top, right, bottom), units, records


def drawn_points(records):
    points = []
    for function, p in records:
        if function in (0x0214, 0x0213):  # MoveTo, LineTo: y, x
            points.append((p[1], p[0]))
        elif function in (0x0325, 0x0324):  # Polyline, Polygon: count, x y ...
            points += [(p[1 + 2 * i], p[2 + 2 * i]) for i in range(p[0])]
    return points


def tool(args):
    return subprocess.run(args, capture_output=True)


def pnm(path):
    """bmptopnm's pixels: width, height, rows of (r, g, b) or 0/1."""
    made = tool(["bmptopnm", path])
    expect(made.returncode == 0, "bmptopnm " + path + ": " + made.stderr.decode())
    data = made.stdout
    magic = data[:2]
    fields, at = [], 2
    want = 3 if magic in (b"P6", b"P5") else 2
    while len(fields) < want:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[at:end]))
        at = end
    at += 1
    w, h = fields[0], fields[1]
    rows = []
    for y in range(h):
        if magic == b"P6":
            rows.append([tuple(data[at + 3 * (y * w + x):at + 3 * (y * w + x) + 3]) for x in range(w)])
        else:
            stride = (w + 7) // 8
            line = data[at + y * stride:at + (y + 1) * stride]
            rows.append([(line[x // 8] >> (7 - x % 8)) & 1 for x in range(w)])
    return magic, w, h, rows


def inked_near(rows, x, y, back):
    """Ink at the pixel or one beside it (the end is rounded)."""
    return any(rows[y + j][x + i] != back for j in (-1, 0, 1) for i in (-1, 0, 1)
               if 0 <= y + j < len(rows) and 0 <= x + i < len(rows[0]))


def svg_shapes(path):
    """wmf2svg's lines (x1, y1, x2, y2, stroke width) and ellipses (cx, cy,
    rx, ry, stroke width)."""
    text = open(path).read()
    number = r'"(-?[\d.]+)"'
    width = r'[^>]*stroke-width:(-?[\d.]+)'
    lines = re.findall(r"<line x1=%s y1=%s x2=%s y2=%s%s" % (number, number, number, number, width), text)
    ellipses = re.findall(r"<ellipse cx=%s cy=%s rx=%s ry=%s%s" % (number, number, number, number, width), text)
    return [tuple(map(float, t)) for t in lines], [tuple(map(float, t)) for t in ellipses]


def check_svg(path, box, points, centre, radius):
    """wmf2svg draws the lines at our screen points and the arc about its
    centre, all through one scale and offset an axis, with thin pens. It
    stretches what is drawn over the picture's size, so each scale lies
    between 1 and the box over the drawing's extent."""
    lines, ellipses = svg_shapes(path)
    name = os.path.basename(path)
    expect(len(lines) == 2 and len(ellipses) == 1, name + ": two lines and the arc's ellipse: %s %s" % (lines, ellipses))
    if len(lines) != 2 or len(ellipses) != 1:
        return
    for shape in lines + ellipses:
        expect(0 < shape[4] <= 2, name + ": a thin pen, not stroke-width %g" % shape[4])
    ends = [(l[0], l[1]) for l in lines] + [(l[2], l[3]) for l in lines]
    scale, offset = [], []
    for axis in (0, 1):
        ours = [p[axis] for p in points]
        theirs = [e[axis] for e in ends]
        k = (max(theirs) - min(theirs)) / (max(ours) - min(ours))
        most = (box[axis + 2] - box[axis]) / (max(ours) - min(ours))
        expect(1 <= k <= most + 0.02, name + ": scale %g along axis %d, not within 1 to %g" % (k, axis, most))
        scale.append(k)
        offset.append(min(theirs) - k * min(ours))
    mapped = lambda p: (scale[0] * p[0] + offset[0], scale[1] * p[1] + offset[1])
    near = lambda a, b, d: abs(a[0] - b[0]) <= d and abs(a[1] - b[1]) <= d
    for p in points:
        expect(any(near(mapped(p), e, 1) for e in ends), name + ": a line end at %s, mapped %s: %s" % (p, mapped(p), ends))
    for e in ends:
        expect(any(near(mapped(p), e, 1) for p in points), name + ": the line end %s is none of ours" % (e,))
    cx, cy, rx, ry, _ = ellipses[0]
    expect(near(mapped(centre), (cx, cy), 1.5), name + ": the arc about %s, drawn about %s" % (mapped(centre), (cx, cy)))
    expect(abs(rx - scale[0] * radius) <= 1.5 and abs(ry - scale[1] * radius) <= 1.5,
           name + ": the arc's radii %g %g for %g" % (rx, ry, radius))


def bmp_header(path):
    data = open(path, "rb").read()
    key, size, _, offset, header, width, height, planes, bits = struct.unpack_from("<HIIIIiiHH", data)
    name = os.path.basename(path)
    expect(key == 19778 and size == len(data) and header == 40, name + ": BMP file header")
    expect(offset <= len(data) and (len(data) - offset) >= ((bits * width + 31) // 32) * 4 * height,
           name + ": rows padded to 4 bytes")
    return width, height, bits


def main():
    folder = sys.argv[1]
    f = facts(folder)
    ppi = f["ppi"][0][0]
    # The view's pixels a unit (ppi) place the selection; the display's
    # pixels per inch measure the pictures.
    screen = f["screenppi"][0][0]
    points = [tuple(p) for p in f["point"]]

    # ---- Metafiles of the group: the same through both ways.
    lines = os.path.join(folder, "lines.wmf")
    expect(open(lines, "rb").read() == open(os.path.join(folder, "xlate.wmf"), "rb").read(),
           "aXlateOut with MetaFiles writes what aPictExport writes")
    box, units, records = placeable(lines)
    expect(units == round(screen), "lines.wmf: units %d, not %g" % (units, screen))
    drawn = drawn_points(records)
    for x, y in points:
        expect(box[0] + 5 <= x <= box[2] - 5 and box[1] + 5 <= y <= box[3] - 5,
               "lines.wmf: the point %s inside the box %s with its margin" % ((x, y), box))
        expect(any(abs(x - a) <= 1 and abs(y - b) <= 1 for a, b in drawn),
               "lines.wmf: a line end at the screen point %s; drawn %s" % ((x, y), drawn))
    size = f["linesize"][0]
    expect(abs(size[0] - (box[2] - box[0]) / units) < 1e-4 and abs(size[1] - (box[3] - box[1]) / units) < 1e-4,
           "lines.wmf reads back at its box's size: %s" % size)

    wide = os.path.join(folder, "wide.wmf")
    wbox, wunits, wrecords = placeable(wide)
    expect(0 < wunits < screen, "wide.wmf: units per inch lowered, %d" % wunits)
    # The whole line, scaled with the units, though it passes the view's
    # edge far.
    wdrawn = drawn_points(wrecords)
    expect(wdrawn and min(x for x, _ in wdrawn) <= wbox[0] + 12 and max(x for x, _ in wdrawn) >= wbox[2] - 12
           and all(wbox[1] <= y <= wbox[3] for _, y in wdrawn),
           "wide.wmf: the line drawn across its box: %s %s" % (wbox, wdrawn))
    expect(wbox[2] - wbox[0] >= 40000 * wunits / screen, "wide.wmf: its box holds the line")

    for path in (lines, wide):
        kind = tool(["file", "-b", path]).stdout.decode()
        expect("Windows metafile" in kind, path + " is named " + kind)
        svg = path + ".svg"
        made = tool(["wmf2svg", "-o", svg, path])
        expect(made.returncode == 0 and os.path.exists(svg) and b"<line" in open(svg, "rb").read(),
               "wmf2svg converts " + path + ": " + made.stderr.decode())
    if os.path.exists(lines + ".svg"):
        check_svg(lines + ".svg", box, points, f["centre"][0], f["radius"][0][0])
    # Pens: width 0 (one pixel at any scale) or more; a negative width is
    # drawn by readers as a pen 65535 units wide. (wmf2svg's stroke widths
    # are checked for lines.wmf only: it gives the 2000 to 1 wide.wmf a
    # taller picture than its box and stretches its pen with it.)
    for name, recs in (("lines.wmf", records), ("wide.wmf", wrecords)):
        widths = [p[1] for function, p in recs if function == 0x02FA]
        expect(widths and min(widths) >= 0, name + ": pen widths %s" % widths)

    # ---- Bitmaps of the group.
    gw, gh, gbits = bmp_header(os.path.join(folder, "group.bmp"))
    expect(gbits == 24, "group.bmp: 24 bits, not %d" % gbits)
    expect((gw, gh) == (box[2] - box[0] - 2, box[3] - box[1] - 2), "group.bmp: the group's screen box, %dx%d" % (gw, gh))
    expect("PC bitmap" in tool(["file", "-b", os.path.join(folder, "group.bmp")]).stdout.decode(), "file: PC bitmap")
    _, w, h, rows = pnm(os.path.join(folder, "group.bmp"))
    back = rows[0][0]
    left, top = box[0] + 1, box[1] + 1
    for x, y in points:
        expect(inked_near(rows, round(x) - left, round(y) - top, back), "group.bmp: ink at the line end %s" % ((x, y),))
    mw, mh, mbits = bmp_header(os.path.join(folder, "mono.bmp"))
    expect(mbits == 1 and (mw, mh) == (gw, gh), "mono.bmp: 1 bit at the group's size")
    _, _, _, mono = pnm(os.path.join(folder, "mono.bmp"))
    for x, y in points:
        expect(inked_near(mono, round(x) - left, round(y) - top, mono[0][0]), "mono.bmp: ink at the line end %s" % ((x, y),))

    pw, ph, pbits = bmp_header(os.path.join(folder, "preview.bmp"))
    expect(pw == ph + 1 or (pw - 1) * 4 > ph * 4, "preview.bmp: the larger side / 4 + 1 wide, %dx%d" % (pw, ph))
    _, _, _, prow = pnm(os.path.join(folder, "preview.bmp"))
    expect(all(r[0] == (255, 255, 255) for r in prow), "preview.bmp: a white left column")

    ww, wh, wbits = bmp_header(os.path.join(folder, "wh.bmp"))
    expect((ww, wh, wbits) == (300, 200, 24), "wh.bmp: 300 x 200 at 24 bits")
    _, _, _, wrows = pnm(os.path.join(folder, "wh.bmp"))
    inked = [(x, y) for y in range(wh) for x in range(ww) if wrows[y][x] != wrows[0][0]]
    expect(inked, "wh.bmp: the group drawn")
    if inked:
        cx = (min(x for x, _ in inked) + max(x for x, _ in inked)) / 2
        cy = (min(y for _, y in inked) + max(y for _, y in inked)) / 2
        # The group's own middle, mapped as the box is mapped.
        k = min(300 / gw, 200 / gh)
        gx = (min(p[0] for p in points) + max(p[0] for p in points)) / 2 - left
        gy = (min(p[1] for p in points) + max(p[1] for p in points)) / 2 - top
        want = ((300 - k * gw) / 2 + k * gx, (200 - k * gh) / 2 + k * gy)
        expect(abs(cx - want[0]) <= 3 and abs(cy - want[1]) <= 3,
               "wh.bmp: drawn about %s, mapped isotropically about %s" % ((cx, cy), want))

    # ---- Imports and handles.
    for name, fact, (w, h) in (("in24.bmp", "bmpsize", (37, 21)), ("in1.bmp", "monosize", (16, 9))):
        got = f[fact][0]
        expect(abs(got[0] - (w + 4) / screen) < 1e-6 and abs(got[1] - (h + 4) / screen) < 1e-6,
               "%s imports (w + 4) / %g in wide: %s" % (name, screen, got))
    expect(f["dimedit"][0] == [32, 16], "the dimension-edit bitmap is 32 x 16: %s" % f["dimedit"])
    expect(f["handle"][0] == [37, 21], "aBmpHandle answers the size: %s" % f["handle"])
    expect(pnm(os.path.join(folder, "saved.bmp"))[3] == pnm(os.path.join(folder, "in24.bmp"))[3],
           "aSaveBitmap writes the pixels read")

    for text in failures:
        print(text)
    sys.exit(1 if failures else 0)


main()
