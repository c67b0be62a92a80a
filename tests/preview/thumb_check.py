#!/usr/bin/env python3
"""An independent reader of our thumbnails, with nothing but python, zlib,
struct and Pillow: the document's trailer and CRC, section 0 inflated into
its BMP, the thumbnail computed by coverage weights and compared with the
PNG that KestrunePreview wrote.

    thumb_check.py check DOC PNG SIZE [PILLOW_TOLERANCE]
        the PNG is DOC's thumbnail at SIZE, pixel for pixel; with a
        tolerance, also within it of Pillow's BOX resize of the same BMP
    thumb_check.py make KIND DOC
        writes a document of the given kind (see DOCS) for the tests
"""
import io
import struct
import sys
import zlib

from PIL import Image

MAGIC = b"~Q@d2!h\0"
EPS = 0.0001


def fail(text):
    print(text)
    sys.exit(1)


def crc16_arc(data):
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table.append(c)
    crc = 0
    for b in data:
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def preview_bmp(doc):
    if len(doc) <= 56 or doc[-8:] != MAGIC:
        fail("no trailer")
    lengths = struct.unpack("<10I", doc[-56:-16])
    kind, check = struct.unpack("<II", doc[-16:-8])
    if crc16_arc(doc[:-56]) != check:
        fail("crc mismatch")
    start = len(doc) - 56 - sum(lengths)
    return zlib.decompress(doc[start:start + lengths[0]])


def bmp_rows(bmp):
    """Width, height and the rows of 24-bit pixels, bottom row first."""
    off, = struct.unpack("<I", bmp[10:14])
    w, h, planes, bits, compression = struct.unpack("<iiHHI", bmp[18:34])
    if bits != 24 or compression != 0:
        fail("not a 24-bit BMP")
    stride = (w * 3 + 3) & ~3
    rows = [bmp[off + r * stride: off + r * stride + 3 * w] for r in range(abs(h))]
    if h < 0:
        rows.reverse()
    return w, abs(h), rows


def weights(m, n):
    t, b = [], 0
    if n <= m:
        for _ in range(m):
            c = b + n
            if c > m:
                t.append(((m - b) / m, (c - m) / m))
                b = c - m
            elif c == m:
                t.append((n / m, -1.0))
                b = 0
            else:
                t.append((n / m, 0.0))
                b = c
    else:
        for _ in range(n):
            c = b + m
            if c > n:
                t.append(((n - b) / m, (c - n) / m))
                b = c - n
            elif c == n:
                t.append((1.0, -1.0))
                b = 0
            else:
                t.append((1.0, 0.0))
                b = c
    return t


def byte(v):
    return max(0, min(255, int(v)))


def reduce(rows, w1, h1, w2, h2):
    cols, rws = weights(w1, w2), weights(h1, h2)
    cur, nxt, out = [0.0] * (3 * w2), [0.0] * (3 * w2), []
    for sy in range(h1):
        rw0, rw1 = rws[sy]
        down = rw1 > EPS
        row = rows[sy]
        tx = 0
        for sx in range(w1):
            cw0, cw1 = cols[sx]
            across = cw1 > EPS and tx + 1 < w2
            k00, k01, k10, k11 = rw0 * cw0, rw0 * cw1, rw1 * cw0, rw1 * cw1
            for ch in range(3):
                p = float(row[3 * sx + ch])
                a = 3 * tx + ch
                cur[a] += p * k00
                if across:
                    cur[a + 3] += p * k01
                if down:
                    nxt[a] += p * k10
                    if across:
                        nxt[a + 3] += p * k11
            if abs(cw1) > EPS and tx + 1 < w2:
                tx += 1
        if abs(rw1) > EPS:
            if len(out) < h2:
                out.append(bytes(byte(v) for v in cur))
            cur, nxt = nxt, [0.0] * (3 * w2)
    return out


def enlarge(rows, w1, h1, w2, h2):
    cols, rws = weights(w1, w2), weights(h1, h2)
    out, r = [], 0
    for ty in range(h2):
        rw0, rw1 = rws[ty]
        down = rw1 > EPS
        s0, s1 = rows[r], rows[min(r + 1, h1 - 1)]
        line, c = bytearray(), 0
        for tx in range(w2):
            cw0, cw1 = cols[tx]
            across = cw1 > EPS
            c1 = min(c + 1, w1 - 1)
            for ch in range(3):
                v = cw0 * rw0 * s0[3 * c + ch]
                if across:
                    v += cw1 * rw0 * s0[3 * c1 + ch]
                if down:
                    v += cw0 * rw1 * s1[3 * c + ch]
                    if across:
                        v += cw1 * rw1 * s1[3 * c1 + ch]
                line.append(byte(v))
            if abs(cw1) > EPS:
                c = min(c + 1, w1 - 1)
        out.append(bytes(line))
        if abs(rw1) > EPS:
            r = min(r + 1, h1 - 1)
    return out


def thumbnail(bmp, cx):
    w1, h1, rows = bmp_rows(bmp)
    w2, h2 = cx, max(1, cx * h1 // w1)
    scale = enlarge if w1 < w2 or h1 < h2 else reduce
    out = scale(rows, w1, h1, w2, h2)
    # Top row first, red green blue, as a PNG holds them.
    rgb = bytearray()
    for row in reversed(out):
        for x in range(w2):
            rgb += bytes((row[3 * x + 2], row[3 * x + 1], row[3 * x]))
    return w2, h2, bytes(rgb)


def check(doc_path, png_path, cx, tolerance):
    bmp = preview_bmp(open(doc_path, "rb").read())
    w2, h2, want = thumbnail(bmp, cx)
    png = Image.open(png_path)
    if png.mode != "RGB" or png.size != (w2, h2):
        fail("png %s %r, wanted RGB %dx%d" % (png.mode, png.size, w2, h2))
    got = png.tobytes()
    if got != want:
        at = next(i for i in range(len(got)) if got[i] != want[i])
        fail("pixel %d of row %d differs: %d, wanted %d" % (at // 3 % w2, at // 3 // w2, got[at], want[at]))
    if tolerance is not None:
        box = Image.open(io.BytesIO(bmp)).convert("RGB").resize((w2, h2), Image.BOX).tobytes()
        worst = max(abs(a - b) for a, b in zip(got, box))
        if worst > tolerance:
            fail("differs from Pillow's BOX resize by %d" % worst)


def document(bmp, body=b"\x42" * 300):
    packed = zlib.compress(bmp)
    data = body + packed
    trailer = struct.pack("<10III", len(packed), *([0] * 9), 1, crc16_arc(data)) + MAGIC
    return data + trailer


def bmp_file(w, h, pixel, top_down=False):
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (stride - 3 * w))
    if not top_down:
        rows.reverse()
    bits = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, -h if top_down else h, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return header + info + bits


def noise(x, y):
    v = (x * 7919 + y * 104729 + x * y * 31) & 0xFFFFFF
    return v >> 16, (v >> 8) & 0xFF, v & 0xFF


def blocks(x, y):
    # Flat squares of 4 pixels: a box of whole squares is their mean exactly.
    return ((x // 4) * 40 % 256, (y // 4) * 60 % 256, ((x // 4) ^ (y // 4)) * 25 % 256)


DOCS = {
    # Noise at a ratio that splits pixels, bottom-up and top-down.
    "noise": lambda: document(bmp_file(301, 199, noise)),
    "noise-topdown": lambda: document(bmp_file(301, 199, noise, top_down=True)),
    # Enlarged: 100 x 50 at 150 gives 150 x 75.
    "small": lambda: document(bmp_file(100, 50, noise)),
    # Whole squares at every target pixel (512 x 256 at 128): Pillow agrees.
    "blocks": lambda: document(bmp_file(512, 256, blocks)),
}


def main():
    if sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]) if len(sys.argv) > 5 else None)
    elif sys.argv[1] == "make":
        open(sys.argv[3], "wb").write(DOCS[sys.argv[2]]())
    else:
        fail("unknown command " + sys.argv[1])


main()
