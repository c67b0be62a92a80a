#!/usr/bin/env python3
"""Checks an IGES file's fixed-format layout, from the format's rules alone:

  iges_check.py FILE [--counts] [--strings]

Every line 80 columns ending in CR LF; no byte 0xFF; the sections S, G, D,
P, T in that order, each numbered from 1 without gaps; the Terminate line
counting the lines of each section; Directory Entries in pairs of the same
type, each entity's parameter pointer and line count covering exactly its
Parameter Data lines, whose columns 65-72 point back at the entity's odd
Directory Entry line and whose record starts with the entity type. With
--counts, prints "TYPE COUNT" per entity type. Every record is read as free
format: blanks outside strings are skipped, a count followed by "H" is a
Hollerith string of that many characters, which a delimiter must follow;
with --strings, prints "STRING POINTER TEXT" for each string of a note (212).
Exit 0 when the file passes; otherwise each fault on stderr and exit 1."""
import sys


def fail(faults, text):
    faults.append(text)


def parameters(record):
    """The record's parameters (strings as ('H', text)) and the faults."""
    params, faults, i, n = [], [], 0, len(record)
    while i < n:
        while i < n and record[i] == ' ':
            i += 1
        start = i
        while i < n and record[i].isdigit():
            i += 1
        if i > start and i < n and record[i] == 'H':
            count = int(record[start:i])
            text = record[i + 1:i + 1 + count]
            if len(text) < count:
                faults.append('a string of %d characters runs past the record' % count)
            params.append(('H', text))
            i += 1 + count
            while i < n and record[i] == ' ':
                i += 1
            if i < n and record[i] not in ',;':
                faults.append('string %r not followed by a delimiter' % text)
                while i < n and record[i] not in ',;':
                    i += 1
        else:
            while i < n and record[i] not in ',;':
                i += 1
            params.append(record[start:i].strip())
        if i < n and record[i] == ';':
            break
        i += 1
    return params, faults


def check(path, counts, strings=False):
    data = open(path, 'rb').read()
    faults = []
    if b'\xff' in data:
        fail(faults, 'a byte 0xFF in the file')
    if not data.endswith(b'\r\n'):
        fail(faults, 'the file does not end with CR LF')
    raw = data.split(b'\r\n')[:-1]
    lines = []
    for n, line in enumerate(raw, 1):
        if b'\n' in line or b'\r' in line:
            fail(faults, 'line %d: a line end other than CR LF' % n)
        if len(line) != 80:
            fail(faults, 'line %d: %d columns' % (n, len(line)))
        lines.append(line.decode('latin-1').ljust(80))
    order = 'SGDPT'
    sections = {k: [] for k in order}
    last = -1
    for n, line in enumerate(lines, 1):
        letter = line[72]
        if letter not in order:
            fail(faults, 'line %d: section letter %r' % (n, letter))
            continue
        at = order.index(letter)
        if at < last:
            fail(faults, 'line %d: section %s after %s' % (n, letter, order[last]))
        last = max(last, at)
        try:
            seq = int(line[73:80])
        except ValueError:
            fail(faults, 'line %d: sequence number %r' % (n, line[73:80]))
            continue
        if seq != len(sections[letter]) + 1:
            fail(faults, 'line %d: sequence %d, expected %d' % (n, seq, len(sections[letter]) + 1))
        sections[letter].append(line)
    if len(sections['T']) != 1:
        fail(faults, '%d Terminate lines' % len(sections['T']))
    else:
        t = sections['T'][0]
        for i, letter in enumerate('SGDP'):
            field = t[i * 8:(i + 1) * 8]
            if field[0] != letter or int(field[1:]) != len(sections[letter]):
                fail(faults, 'Terminate field %r for %d %s lines' % (field, len(sections[letter]), letter))
    d, p = sections['D'], sections['P']
    if len(d) % 2:
        fail(faults, 'an odd number of Directory Entry lines')
    types = {}
    used = [False] * len(p)
    for i in range(0, len(d) - 1, 2):
        first, second = d[i], d[i + 1]
        pointer = i + 1
        try:
            kind = int(first[0:8])
            start = int(first[8:16])
            count = int(second[24:32])
        except ValueError:
            fail(faults, 'entity %d: fields not integers' % pointer)
            continue
        if int(second[0:8]) != kind:
            fail(faults, 'entity %d: types %d and %s' % (pointer, kind, second[0:8]))
        xform = first[48:56].strip()
        if xform and int(xform) != 0 and (int(xform) % 2 == 0 or int(xform) > len(d)):
            fail(faults, 'entity %d: transformation pointer %s' % (pointer, xform))
        types[kind] = types.get(kind, 0) + 1
        if count < 1 or start < 1 or start + count - 1 > len(p):
            fail(faults, 'entity %d: parameter lines %d+%d of %d' % (pointer, start, count, len(p)))
            continue
        record = ''
        for k in range(start - 1, start - 1 + count):
            if used[k]:
                fail(faults, 'P line %d used twice' % (k + 1))
            used[k] = True
            if int(p[k][64:72]) != pointer:
                fail(faults, 'P line %d points at %s, not %d' % (k + 1, p[k][64:72].strip(), pointer))
            record += p[k][:64]
        params, found = parameters(record)
        for f in found:
            fail(faults, 'entity %d: %s' % (pointer, f))
        if strings and kind == 212:
            for p_ in params:
                if isinstance(p_, tuple):
                    print('STRING %d %s' % (pointer, p_[1]))
        if not record.startswith('%d,' % kind) and not record.startswith('%d, ' % kind):
            fail(faults, 'entity %d: record %r does not start with its type' % (pointer, record[:16]))
        if ';' not in record:
            fail(faults, 'entity %d: record without ";"' % pointer)
        # Pointers inside records are odd Directory Entry numbers.
        if kind in (102, 142, 144, 230):
            fields = record.split(';')[0].replace(' ', '').split(',')[1:]
            refs = {102: fields[1:], 142: fields[1:4], 144: [fields[0]] + fields[3:], 230: fields[0:1]}[kind]
            for r in refs:
                if r and r != '0' and (int(r) % 2 == 0 or int(r) > len(d)):
                    fail(faults, 'entity %d: pointer %s' % (pointer, r))
    if not all(used):
        fail(faults, 'P lines owned by no entity: %s' % [k + 1 for k, u in enumerate(used) if not u][:5])
    for f in faults:
        print(f, file=sys.stderr)
    if counts:
        for kind in sorted(types):
            print(kind, types[kind])
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(check(sys.argv[1], '--counts' in sys.argv[2:], '--strings' in sys.argv[2:]))
