#!/usr/bin/env python3
"""Checks a PDF written by the writer without any PDF library.

Usage: pdf_structure.py FILE
Every cross-reference entry is 20 bytes and an in-use one points at its
"N 0 obj"; no free object is referenced; every stream's /Length (direct or
through a length object) is its byte count. Prints, one per line:
  size N / free N... / object N OFFSET / stream N INFLATED-HEX
and exits 1 with the reason on the first fault.
"""
import re
import sys
import zlib


def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)


data = open(sys.argv[1], 'rb').read()
if not data.startswith(b'%PDF-1.5\n'):
    fail('no header')
m = re.search(rb'startxref\n(\d+)\n%%EOF$', data)
if not m:
    fail('no startxref at the end')
xref = int(m.group(1))
head = re.compile(rb'xref\n0 (\d+)\n').match(data, xref)
if not head:
    fail('startxref does not point at "xref"')
size = int(head.group(1))
at = head.end()
entries = []
for n in range(size):
    entry = data[at:at + 20]
    if not re.fullmatch(rb'\d{10} \d{5} [nf] \n', entry):
        fail('entry %d is not 20 bytes: %r' % (n, entry))
    entries.append((int(entry[:10]), entry[17:18]))
    at += 20
if not data.startswith(b'trailer\n', at):
    fail('no trailer after the entries')
trailer = data[at:]
if not re.search(rb'/Size %d\b' % size, trailer):
    fail('trailer /Size is not %d' % size)

free = [n for n in range(1, size) if entries[n][1] == b'f']
objects = {}
for n in range(1, size):
    off, kind = entries[n]
    if kind == b'f':
        if off != 0:
            fail('free entry %d has offset %d' % (n, off))
        continue
    if not data.startswith(b'%d 0 obj\n' % n, off):
        fail('entry %d points at %r' % (n, data[off:off + 20]))
    end = data.find(b'endobj\n', off)
    objects[n] = data[off:end + 7]

body = data[:xref]
for n in free:
    if re.search(rb'(?<!\d)%d 0 R' % n, body):
        fail('free object %d is referenced' % n)
for ref in re.findall(rb'(?<!\d)(\d+) 0 R', data):
    if int(ref) not in objects:
        fail('reference to missing object %s' % ref.decode())

print('size', size)
print('free', *free)
streams = []
for n, text in sorted(objects.items()):
    print('object', n, entries[n][0])
    s = text.find(b'stream\n')
    if s < 0 or b'/Length' not in text[:s]:
        continue
    ln = re.search(rb'/Length (\d+)( 0 R)?', text[:s])
    length = int(ln.group(1))
    if ln.group(2):
        lobj = objects.get(length)
        if lobj is None:
            fail('length object %d missing' % length)
        length = int(re.match(rb'\d+ 0 obj\n(\d+)\nendobj\n$', lobj).group(1))
    start = entries[n][0] + s + 7
    if not data.startswith(b'\nendstream\nendobj\n', start + length):
        fail('object %d: /Length %d is not its stream' % (n, length))
    raw = zlib.decompress(data[start:start + length])
    streams.append((n, raw))
for n, raw in streams:
    print('stream', n, raw.hex())
