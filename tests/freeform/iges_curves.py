#!/usr/bin/python3
"""IGES parametric splines (entity 112) and rational B-spline curves (entity
126), evaluated from the entity's own numbers, against the program's
conversions of them.

Input, whitespace-separated, one entity after another:
  112 n / n + 1 breakpoints / 12 n coefficients (AX BX CX DX AY ... DZ per
    segment) / m / m samples: segment s x y z (the program's point of
    segment i at s, s from 0 to the segment's width)
  126 K M polynomial / K + M + 2 knots / K + 1 weights / 3 (K + 1)
    coordinates (not multiplied by the weights) / V0 V1 / m / m samples:
    t x y z (the program's point at t, the entity's at V0 + t (V1 - V0))

  iges_curves.py            prints the worst error of each kind relative to
                            the entity's size: "e112 e126"
  iges_curves.py igs F P    writes the entities as the IGES file F (fixed
                            80-column records) and the program's points as
                            P: per entity its size, its point count, the
                            points
"""
import sys


def read_entities(words):
    at = 0

    def take(n=1):
        nonlocal at
        out = words[at:at + n]
        at += n
        return out

    entities = []
    while at < len(words):
        kind = int(take()[0])
        if kind == 112:
            n = int(take()[0])
            t = [float(v) for v in take(n + 1)]
            c = [float(v) for v in take(12 * n)]
            m = int(take()[0])
            samples = [[float(v) for v in take(5)] for _ in range(m)]
            entities.append({"kind": 112, "n": n, "t": t, "c": c, "samples": samples})
        else:
            k, m_, poly = (int(v) for v in take(3))
            knots = [float(v) for v in take(k + m_ + 2)]
            w = [float(v) for v in take(k + 1)]
            p = [float(v) for v in take(3 * (k + 1))]
            v0, v1 = (float(v) for v in take(2))
            m = int(take()[0])
            samples = [[float(v) for v in take(4)] for _ in range(m)]
            entities.append({"kind": 126, "K": k, "M": m_, "poly": poly, "T": knots, "W": w,
                             "P": [p[3 * i:3 * i + 3] for i in range(k + 1)], "V": (v0, v1),
                             "samples": samples})
    return entities


def seg112(e, i, s):
    c = e["c"][12 * i:12 * i + 12]
    return [c[4 * k] + s * (c[4 * k + 1] + s * (c[4 * k + 2] + s * c[4 * k + 3])) for k in range(3)]


def size112(e, i):
    d = e["t"][i + 1] - e["t"][i]
    c = e["c"][12 * i:12 * i + 12]
    return max(abs(c[4 * k + 1] * d) + abs(c[4 * k + 2] * d * d) + abs(c[4 * k + 3] * d ** 3) for k in range(3))


def de_boor(e, x):
    """The rational curve at x by de Boor's algorithm on the homogeneous
    points, in the span k with T[k] <= x < T[k + 1] (the last span at its
    end)."""
    t, p, m, kk = e["T"], e["P"], e["M"], e["K"]
    w = e["W"] if e["poly"] == 0 else [1.0] * (kk + 1)
    span = m
    for j in range(m, kk + 1):
        if t[j] <= x and t[j] < t[j + 1]:
            span = j
    d = [[p[j][0] * w[j], p[j][1] * w[j], p[j][2] * w[j], w[j]] for j in range(span - m, span + 1)]
    for r in range(1, m + 1):
        for j in range(m, r - 1, -1):
            i = span - m + j
            a = (x - t[i]) / (t[i + m + 1 - r] - t[i])
            d[j] = [(1 - a) * d[j - 1][q] + a * d[j][q] for q in range(4)]
    return [d[m][q] / d[m][3] for q in range(3)]


def size126(e):
    lo = [min(q[c] for q in e["P"]) for c in range(3)]
    hi = [max(q[c] for q in e["P"]) for c in range(3)]
    return max(hi[c] - lo[c] for c in range(3))


def dist(a, b):
    return max(abs(a[c] - b[c]) for c in range(3))


def oracle(entities):
    worst = {112: 0.0, 126: 0.0}
    for e in entities:
        if e["kind"] == 112:
            for i, s, x, y, z in e["samples"]:
                i = int(i)
                worst[112] = max(worst[112], dist(seg112(e, i, s), [x, y, z]) / size112(e, i))
        else:
            v0, v1 = e["V"]
            for t, x, y, z in e["samples"]:
                worst[126] = max(worst[126], dist(de_boor(e, v0 + t * (v1 - v0)), [x, y, z]) / size126(e))
    print("%.3e %.3e" % (worst[112], worst[126]))


def real(v):
    return "%.17E" % v


def parameters(e):
    if e["kind"] == 112:
        n, t, c = e["n"], e["t"], e["c"]
        out = [112, 3, 0, 3, n] + t + c
        d = t[n] - t[n - 1]
        last = c[12 * (n - 1):12 * n]
        for k in range(3):
            a, b, cc, dd = last[4 * k:4 * k + 4]
            # the terminal point: value, first derivative, second over 2!, third over 3!
            out += [a + d * (b + d * (cc + d * dd)), b + d * (2 * cc + 3 * dd * d), cc + 3 * dd * d, dd]
        return out
    p = []
    for q in e["P"]:
        p += q
    return [126, e["K"], e["M"], 0, 0, e["poly"], 0] + e["T"] + e["W"] + p + list(e["V"]) + [0.0, 0.0, 1.0]


def write_iges(entities, path, points):
    def record(text, section, number):
        return "%-72s%s%7d\n" % (text, section, number)

    start = ["Curves converted by the program, read back by another."]
    glob = ("1H,,1H;,4HTEST,8Htest.igs,4HTEST,4HTEST,32,38,6,308,15,4HTEST,1.,2,2HMM,1,0.01,"
            "15H20260101.000000,1E-08,1000.,4HTEST,4HTEST,11,0,15H20260101.000000;")
    glines = [glob[i:i + 72] for i in range(0, len(glob), 72)]
    directory, param = [], []
    for index, e in enumerate(entities):
        de = 2 * index + 1
        words = [str(v) if isinstance(v, int) else real(v) for v in parameters(e)]
        lines, line = [], ""
        for j, wd in enumerate(words):
            piece = wd + (";" if j == len(words) - 1 else ",")
            if len(line) + len(piece) > 64:
                lines.append(line)
                line = ""
            line += piece
        lines.append(line)
        first = len(param) + 1
        for ln in lines:
            param.append("%-64s%8d" % (ln, de))
        directory.append("%8d%8d%8d%8d%8d%8d%8d%8d%8s" % (e["kind"], first, 0, 0, 0, 0, 0, 0, "00000000"))
        directory.append("%8d%8d%8d%8d%8d%8s%8s%8s%8d" % (e["kind"], 0, 0, len(lines), 0, "", "", "", 0))
    with open(path, "w") as f:
        for i, s in enumerate(start):
            f.write(record(s, "S", i + 1))
        for i, g in enumerate(glines):
            f.write(record(g, "G", i + 1))
        for i, d in enumerate(directory):
            f.write(record(d, "D", i + 1))
        for i, p in enumerate(param):
            f.write(record(p, "P", i + 1))
        f.write(record("S%7dG%7dD%7dP%7d" % (len(start), len(glines), len(directory), len(param)), "T", 1))
    with open(points, "w") as f:
        for e in entities:
            if e["kind"] == 112:
                size = max(size112(e, i) for i in range(e["n"]))
                pts = [s[2:] for s in e["samples"]]
            else:
                size = size126(e)
                pts = [s[1:] for s in e["samples"]]
            f.write("%r %d\n" % (size, len(pts)))
            for q in pts:
                f.write("%r %r %r\n" % tuple(q))


def main():
    entities = read_entities(sys.stdin.read().split())
    if len(sys.argv) > 1 and sys.argv[1] == "igs":
        write_iges(entities, sys.argv[2], sys.argv[3])
    else:
        oracle(entities)


main()
