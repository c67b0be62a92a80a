#!/usr/bin/env python3
"""Checks the PDF export's files against the facts pdfexport.fe wrote.

Usage: pdfexport_check.py FACTS
No PDF library: the files are read through their cross references, the
page contents inflated and walked operator by operator. Lines are checked
against the paper mapping of their world ends (world units times 72 times
the plot scale, from the page cell's lower left corner); the program maps
through whole screen pixels of a sheet zoomed to about 1000 pixels per
unit, so positions agree within a tenth of a point. Exits 1 with every
failure on stderr.
"""
import re
import subprocess
import sys
import zlib

TOL = 0.1
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def close(a, b, tol=TOL):
    return all(abs(x - y) <= tol for x, y in zip(a, b)) and len(a) == len(b)


class Pdf:
    def __init__(self, path):
        data = open(path, 'rb').read()
        xref = int(re.search(rb'startxref\n(\d+)\n%%EOF$', data).group(1))
        size = int(re.compile(rb'xref\n0 (\d+)\n').match(data, xref).group(1))
        at = data.index(b'\n', data.index(b'\n', xref) + 1) + 1
        self.objects = {}
        self.streams = {}
        for n in range(size):
            entry = data[at + 20 * n:at + 20 * n + 20]
            if entry[17:18] != b'n':
                continue
            off = int(entry[:10])
            head = data.find(b'stream\n', off)
            end = data.find(b'endobj\n', off)
            if 0 <= head < end:
                text = data[off:head]
                length = re.search(rb'/Length (\d+)( 0 R)?', text)
                self.objects[n] = (length, off, head + 7)
            else:
                self.objects[n] = data[off:end]
        for n, v in list(self.objects.items()):
            if isinstance(v, tuple):
                length, off, start = v
                count = int(length.group(1))
                if length.group(2):
                    count = int(re.search(rb'obj\n(\d+)\n', self.objects[count]).group(1))
                self.objects[n] = data[off:start]
                self.streams[n] = zlib.decompress(data[start:start + count])
        self.catalog = next(t for t in self.objects.values() if b'/Type/Catalog' in t)
        tree = next(t for t in self.objects.values() if b'/Type/Pages' in t)
        self.pages = [self.objects[int(k)] for k in re.findall(rb'(\d+) 0 R', tree.split(b'/Kids', 1)[1])]
        self.groups = {}
        for n, t in self.objects.items():
            m = re.search(rb'/Name\((.*)\)/Type/OCG', t)
            if m:
                self.groups[n] = re.sub(rb'\\(.)', rb'\1', m.group(1)).decode('latin-1')

    def refs(self, key):
        m = re.search(rb'/' + key + rb'\[([^\]]*)\]', self.catalog)
        return {int(r) for r in re.findall(rb'(\d+) 0 R', m.group(1))} if m else set()

    def size(self, page):
        m = re.search(rb'/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]', page)
        return float(m.group(1)), float(m.group(2))

    def content(self, page):
        return self.streams[int(re.search(rb'/Contents (\d+) 0 R', page).group(1))].decode('latin-1')

    def layers(self, page):
        """Marked-content name -> layer name."""
        props = re.search(rb'/Properties<<(.*?)>>', page, re.S).group(1)
        return {'MC' + k.decode(): self.groups.get(int(r)) for k, r in re.findall(rb'/MC(\d+) (\d+) 0 R', props)}


def walk(pdf, page):
    """The page's strokes and clips, in order, with the state they were drawn in."""
    names = pdf.layers(page)
    ops = []
    layer, dash, width, clipped = None, None, None, 0
    operands, path = [], []
    for tok in re.findall(r'\[[^\]]*\]|/\w+|\S+', pdf.content(page)):
        if re.fullmatch(r'-?[\d.]+', tok) or tok.startswith('[') or tok.startswith('/'):
            operands.append(tok)
            continue
        nums = [float(x) for x in operands if re.fullmatch(r'-?[\d.]+', x)]
        if tok == 'BDC':
            layer = names.get(operands[-1][1:], '?' + operands[-1])
        elif tok == 'EMC':
            layer = None
        elif tok == 'd':
            dash = [float(x) for x in operands[0][1:-1].split()]
        elif tok == 'w':
            width = nums[0]
        elif tok in ('m', 'l'):
            path.append(tuple(nums))
        elif tok == 'S':
            if len(path) == 2:
                ops.append(dict(kind='stroke', a=path[0], b=path[1], layer=layer, dash=dash, width=width,
                                clipped=clipped))
            path = []
        elif tok == 'B':
            ops.append(dict(kind='fill', points=path, layer=layer))
            path = []
        elif tok == 're':
            ops.append(dict(kind='clip', rect=tuple(nums)))
        elif tok == 'q':
            clipped += 1
        elif tok == 'Q':
            clipped -= 1
        operands = []
    return ops


def strokes(ops):
    return [o for o in ops if o['kind'] == 'stroke']


def page_cells(sheet):
    left, bottom, right, top, scale, across, down, _ = sheet
    k = 72 * scale
    w, h = (right - left) / across, (top - bottom) / down
    return k, [(left + i * w, bottom, left + (i + 1) * w, top) for i in range(int(across))]


def check_main(path, facts):
    pdf = Pdf(path)
    sheet, sheet2 = facts['sheet'][0], facts['sheet2'][0]
    k, cells = page_cells(sheet)
    check(len(pdf.pages) == len(cells) + 1, '%s: %d pages, not %d' % (path, len(pdf.pages), len(cells) + 1))
    if failures:
        return
    W = int((sheet[2] - sheet[0]) * k / sheet[5])
    H = int((sheet[3] - sheet[1]) * k / sheet[6])
    dashes = [d * k for d in facts['dashes'][0][1:]]
    dashed = int(facts['dashes'][0][0])
    for i, cell in enumerate(cells):
        page = pdf.pages[i]
        check(pdf.size(page) == (W, H), 'page %d is %s, not %d x %d' % (i + 1, pdf.size(page), W, H))
        found = strokes(walk(pdf, page))
        for layer, x0, y0, x1, y1, font in facts['line']:
            if max(x0, x1) < cell[0] or min(x0, x1) > cell[2]:
                continue
            want = ((x0 - cell[0]) * k, (y0 - cell[1]) * k, (x1 - cell[0]) * k, (y1 - cell[1]) * k)
            hits = [s for s in found if close(s['a'] + s['b'], want)]
            if not check(hits, 'page %d: no stroke at %s for the line on %s' % (i + 1, want, layer)):
                continue
            s = hits[0]
            check(s['layer'] == (None if layer.startswith('.') else layer),
                  'page %d: the line on %s is marked %s' % (i + 1, layer, s['layer']))
            want_dash = dashes if int(font) == dashed else []
            check(close(s['dash'], want_dash, 0.01), 'page %d: dash %s, not %s' % (i + 1, s['dash'], want_dash))
    # Arrowheads: at each end of the arrow line, a polygon or edges that
    # reach the end, beside the line's own stroke.
    for x0, y0, x1, y1 in facts.get('arrow', []):
        i = next(n for n, c in enumerate(cells) if c[0] <= x0 <= c[2] and c[0] <= x1 <= c[2])
        cell = cells[i]
        ends = [((x0 - cell[0]) * k, (y0 - cell[1]) * k), ((x1 - cell[0]) * k, (y1 - cell[1]) * k)]
        ops = walk(pdf, pdf.pages[i])
        line = [o for o in strokes(ops) if close(o['a'] + o['b'], ends[0] + ends[1])]
        check(line, 'page %d: no stroke for the arrow line' % (i + 1))
        heads = [o for o in ops if o not in line]
        for end in ends:
            touch = [o for o in heads
                     if any(close(p, end) for p in (o['points'] if o['kind'] == 'fill' else [o.get('a'), o.get('b')])
                            if p)]
            check(touch, 'page %d: no arrowhead at %s' % (i + 1, end))
    # Layers: a group for each named layer but ".temp"; the hidden one off.
    names = {v: n for n, v in pdf.groups.items()}
    check('A' in names and 'B' in names, 'no groups for A and B: %s' % sorted(names))
    check(not any(v.startswith('.') for v in names), 'a layer beginning "." has a group')
    if 'A' in names and 'B' in names:
        on, off = pdf.refs(b'ON'), pdf.refs(b'OFF')
        check(names['A'] in on and names['A'] not in off, 'A is not only shown')
        check(names['B'] in off and names['B'] not in on, 'B is not only hidden')
    # Sheet 2: the view over the corner framed, clipped and drawn into; the
    # view outside the page absent.
    page = pdf.pages[-1]
    ops = walk(pdf, page)
    clips = [o for o in ops if o['kind'] == 'clip']
    if check(len(clips) == 1, 'sheet 2: %d clips, not 1' % len(clips)):
        left, bottom, right, top, scale = sheet2
        k2 = 72 * scale
        x0, y0, x1, y1, pixels = facts['clip'][0]
        want = ((max(x0, left) - left) * k2, (max(y0, bottom) - bottom) * k2,
                (min(x1, right) - max(x0, left)) * k2, (min(y1, top) - max(y0, bottom)) * k2)
        # Each edge was placed on a whole pixel of the sheet as it opened: a
        # width or height may be off by two half pixels.
        near = k2 / pixels + 0.2
        check(close(clips[0]['rect'], want, near), 'sheet 2: clip %s, not %s within %g' % (clips[0]['rect'], want, near))
        at = ops.index(clips[0])
        frame = [o for o in ops[:at] if o['kind'] == 'stroke' and o['dash'] == [0.5, 2.0]]
        check(len(frame) == 4 and all(o['width'] == 0 for o in frame), 'sheet 2: the frame is not four dotted edges')
        x, y, w, h = clips[0]['rect']
        corners = {(round(x, 3), round(y, 3)), (round(x + w, 3), round(y + h, 3))}
        ends = {(round(p[0], 3), round(p[1], 3)) for o in frame for p in (o['a'], o['b'])}
        check(corners <= ends, 'sheet 2: the frame does not run along the clip')
        check(any(o['clipped'] for o in strokes(ops[at:])), 'sheet 2: nothing drawn inside the clip')


def check_tiles(path, down):
    pdf = Pdf(path)
    if not check(len(pdf.pages) == 4, '%s: %d pages, not 4' % (path, len(pdf.pages))):
        return
    widths = []
    for page in pdf.pages:
        s = strokes(walk(pdf, page))
        check(len(s) == 1, '%s: a page with %d strokes' % (path, len(s)))
        widths.append(s[0]['width'] if s else 0)
    # Pens 1 to 4 were given in reading order and grow in width.
    rank = [sorted(widths).index(w) + 1 for w in widths]
    want = [1, 3, 2, 4] if down else [1, 2, 3, 4]
    check(rank == want, '%s: pages show the quarters %s, not %s' % (path, rank, want))


def check_black(path):
    pdf = Pdf(path)
    text = pdf.content(pdf.pages[0])
    head = text.split('B\n')
    check(len(head) >= 2 and '0.000000 0.000000 0.000000 rg' in head[0], '%s: no black paint first' % path)
    out = subprocess.run(['pdftoppm', '-gray', '-r', '9', '-f', '1', '-l', '1', path], capture_output=True)
    if check(out.returncode == 0, 'pdftoppm failed on %s' % path):
        m = re.match(rb'P5\s+(\d+)\s+(\d+)\s+\d+\s', out.stdout)
        w, h = int(m.group(1)), int(m.group(2))
        px = out.stdout[m.end():]
        # A page of 76.5 pixels has a half-covered last column; the rest is black.
        inner = [px[y * w + x] for y in range(h - 1) for x in range(w - 1)]
        check(inner and max(inner) < 16, '%s: the page is not black' % path)


def main():
    facts = {}
    for line in open(sys.argv[1], encoding='latin-1'):
        words = line.split()
        if not words:
            continue
        key, rest = words[0], words[1:]
        if key in ('pdf', 'tiles', 'black', 'objects'):
            facts.setdefault(key, []).append(rest)
        elif key == 'line':
            facts.setdefault(key, []).append([rest[0]] + [float(x) for x in rest[1:]])
        else:
            facts.setdefault(key, []).append([float(x) for x in rest])
    check_main(facts['pdf'][0][0], facts)
    for path, down in facts.get('tiles', []):
        check_tiles(path, down == '1')
    for (path,) in facts.get('black', []):
        check_black(path)
    for f in failures:
        print(f, file=sys.stderr)
    sys.exit(1 if failures else 0)


main()
