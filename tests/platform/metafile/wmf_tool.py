"""Outside oracle for the layer's Windows metafiles, written from the
published layout with struct alone.

  check FILE            walks a metafile (no placeable header): header
                        fields, record sizes, the end record, object slots
                        taken lowest first; prints the record counts
  svg FILE.svg SPEC     finds lines, polygons and ellipses that wmf2svg drew
                        where SPEC (JSON) says ours are, after fitting the
                        SVG's scale and offset from the first line
  foreign FOLDER        writes small foreign metafiles (placeable) that use
                        records our recorder never writes
"""
import json
import os
import re
import struct
import sys

CREATES = {0x02FA: 'pen', 0x02FC: 'brush', 0x0142: 'dibbrush', 0x02FB: 'font', 0x06FF: 'region',
           0x00F7: 'palette', 0x01F9: 'patternbrush'}


def fail(msg):
    print(msg)
    sys.exit(1)


def check(path):
    data = open(path, 'rb').read()
    if len(data) < 18:
        fail('short header')
    mtype, hsize, version, size, objects, maxrec, params = struct.unpack_from('<HHHIHIH', data, 0)
    if mtype not in (1, 2) or hsize != 9 or version not in (0x100, 0x300) or params != 0:
        fail('bad header %r' % ((mtype, hsize, version, params),))
    if size * 2 != len(data):
        fail('size %d words, file %d bytes' % (size, len(data)))
    at, biggest, counts, slots, ended = 18, 0, {}, [], False
    while at < len(data):
        rsize, fn = struct.unpack_from('<IH', data, at)
        if rsize < 3 or at + rsize * 2 > len(data):
            fail('record at %d: size %d' % (at, rsize))
        biggest = max(biggest, rsize)
        counts[fn] = counts.get(fn, 0) + 1
        if fn in CREATES:
            free = [i for i, s in enumerate(slots) if s is None]
            if free:
                slots[free[0]] = fn
            else:
                slots.append(fn)
        elif fn in (0x012D, 0x01F0):  # select, delete: a live slot
            index = struct.unpack_from('<H', data, at + 6)[0]
            if index >= len(slots) or slots[index] is None:
                fail('record at %d names slot %d, not live' % (at, index))
            if fn == 0x01F0:
                slots[index] = None
        at += rsize * 2
        if fn == 0:
            ended = True
            break
    if not ended or at != len(data):
        fail('no end record at the end')
    if biggest != maxrec:
        fail('largest record %d words, header says %d' % (biggest, maxrec))
    if len(slots) > objects:
        fail('%d slots used, header says %d' % (len(slots), objects))
    print(' '.join('%04x:%d' % (k, counts[k]) for k in sorted(counts)))


def svg(path, specpath):
    text = open(path).read()
    spec = json.load(open(specpath))
    nums = lambda s: [float(v) for v in re.findall(r'-?[0-9.]+', s)]
    lines = [[float(v) for v in m] for m in re.findall(r'<line x1="([^"]*)" y1="([^"]*)" x2="([^"]*)" y2="([^"]*)"', text)]
    polys = [nums(m) for m in re.findall(r'<polygon[^>]*points="([^"]*)"', text)]
    ells = [[float(v) for v in m] for m in
            re.findall(r'<ellipse cx="([^"]*)" cy="([^"]*)" rx="([^"]*)" ry="([^"]*)"', text)]
    if not lines:
        fail('no line in the SVG')
    # The first line of ours fixes the scale and offset on each axis.
    (ax1, ay1, ax2, ay2), (sx1, sy1, sx2, sy2) = spec['lines'][0], lines[0]
    kx, ky = (sx2 - sx1) / (ax2 - ax1), (sy2 - sy1) / (ay2 - ay1)
    ox, oy = sx1 - kx * ax1, sy1 - ky * ay1
    tol = 1.5 * max(abs(kx), abs(ky))
    near = lambda a, b: all(abs(p - q) <= tol for p, q in zip(a, b))
    X = lambda x: kx * x + ox
    Y = lambda y: ky * y + oy
    for l in spec['lines']:
        want = [X(l[0]), Y(l[1]), X(l[2]), Y(l[3])]
        if not any(near(want, g) for g in lines):
            fail('line %r not found at %r in %r' % (l, want, lines))
    for p in spec['polygons']:
        want = [v for x, y in p for v in (X(x), Y(y))]
        if not any(len(g) == len(want) and near(want, g) for g in polys):
            fail('polygon %r not found at %r in %r' % (p, want, polys))
    for e in spec['ellipses']:
        l, t, r, b = e
        want = [X((l + r) / 2), Y((t + b) / 2), abs(kx) * (r - l) / 2, abs(ky) * (b - t) / 2]
        if not any(near(want, g) for g in ells):
            fail('ellipse %r not found at %r in %r' % (e, want, ells))
    print('ok')


def rec(fn, payload=b''):
    if len(payload) % 2:
        payload += b'\0'
    return struct.pack('<IH', 3 + len(payload) // 2, fn) + payload


def words(*v):
    return struct.pack('<%dh' % len(v), *v)


def placeable(records, objects, box):
    records += rec(0)
    biggest, at = 0, 0
    while at < len(records):
        size = struct.unpack_from('<I', records, at)[0]
        biggest = max(biggest, size)
        at += size * 2
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, 9 + len(records) // 2, objects, biggest, 0)
    p = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, box[0], box[1], box[2], box[3], 96, 0)
    check = 0
    for i in range(10):
        check ^= struct.unpack_from('<H', p, 2 * i)[0]
    return p + struct.pack('<H', check) + header + records


def pen(style, width, colour):
    return rec(0x02FA, struct.pack('<HhhI', style, width, 0, colour))


def brush(colour):
    return rec(0x02FC, struct.pack('<HIH', 0, colour, 0))


def select(i):
    return rec(0x012D, words(i))


def dib24(w, h, pixel):
    row = (w * 3 + 3) // 4 * 4
    bits = bytearray()
    for y in range(h):  # bottom-up
        line = bytearray()
        for x in range(w):
            line += bytes(pixel(x, h - 1 - y))
        bits += line + b'\0' * (row - len(line))
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(bits), 0, 0, 0, 0) + bytes(bits)


def foreign(folder):
    os.makedirs(folder, exist_ok=True)
    # Chord, pie and a two-ring poly-polygon in a window moved by offsets.
    shapes = (rec(0x020C, words(100, 100)) + rec(0x020B, words(-10, -10)) + rec(0x020F, words(10, 10)) +
              pen(0, 2, 0x000000) + select(0) + brush(0x40C0F0) + select(1) +
              rec(0x0830, words(60, 10, 10, 45, 45, 45, 5, 5)) +       # chord
              rec(0x081A, words(45, 90, 5, 90, 45, 95, 5, 55)) +       # pie
              rec(0x0106, words(1)) +
              rec(0x0538, words(2, 4, 4, 10, 55, 45, 55, 45, 95, 10, 95, 20, 65, 35, 65, 35, 85, 20, 85)) +
              rec(0x0211, words(0, 0)))
    # A 24-bit DIB stretched, and another given as a DIB, in a window whose extent is then doubled.
    img = dib24(4, 4, lambda x, y: (40 * x, 60 * y, 255 - 50 * x))
    dib = (rec(0x020C, words(50, 50)) + rec(0x0410, words(1, 2, 1, 2)) +
           rec(0x0B41, struct.pack('<I', 0x00CC0020) + words(4, 4, 0, 0, 60, 80, 10, 10) + img) +
           rec(0x0F43, struct.pack('<I', 0x00CC0020) + words(0, 2, 2, 0, 0, 20, 20, 70, 70) + img))
    # A clip region of two bands, an escape and an unknown record, then a fill.
    region = struct.pack('<HHIHHH', 0, 6, 0, 0, 2, 4) + words(10, 10, 90, 90)
    region += words(2, 10, 40, 10, 90, 2) + words(4, 60, 90, 10, 40, 60, 90, 4)
    clip = (rec(0x020C, words(100, 100)) + rec(0x06FF, region) + rec(0x012C, words(0)) +
            rec(0x0626, words(15, 4) + b'abcd') + rec(0x0777, words(1, 2, 3)) +
            brush(0x2060A0) + select(1) + rec(0x041B, words(95, 95, 5, 5)))
    files = {'shapes': (shapes, 2), 'dib': (dib, 0), 'clip': (clip, 2)}
    for name, (records, objects) in files.items():
        open(os.path.join(folder, name + '.wmf'), 'wb').write(placeable(records, objects, (0, 0, 100, 100)))
    print(' '.join(sorted(files)))


if __name__ == '__main__':
    cmd = sys.argv[1]
    if cmd == 'check':
        check(sys.argv[2])
    elif cmd == 'svg':
        svg(sys.argv[2], sys.argv[3])
    elif cmd == 'foreign':
        foreign(sys.argv[2])
    else:
        fail('unknown command ' + cmd)
