#!/usr/bin/python3
"""Evaluates tensor-product NURBS surfaces by de Boor's algorithm, row by
row in v and then across the rows in u, in homogeneous coordinates, and
reports how far the program's values stray from them.

Input, whitespace-separated numbers: the surface count, then per surface
  orderU orderV nu nv
  nu*nv rows (row i, point j) of homogeneous points  x*w y*w z*w w
  nu + orderU u knots, nv + orderV v knots (as the program normalised them)
  samples, then per sample: u v and the program's point x y z
Within 0.00001 of either end in u the program takes the end row itself;
the reference does the same.
Output: the worst distance relative to the size of the net (the diagonal of
the box of its points).
"""
import sys


def span_of(knots, n, k, t):
    lo, hi = k - 1, n - 1
    if t >= knots[hi + 1]:
        return hi
    for s in range(hi, lo - 1, -1):
        if knots[s] <= t:
            return s
    return lo


def de_boor(k, knots, ctrl, t):
    n = len(ctrl)
    p = k - 1
    s = span_of(knots, n, k, t)
    d = [list(ctrl[j + s - p]) for j in range(p + 1)]
    for r in range(1, p + 1):
        for j in range(p, r - 1, -1):
            lo = knots[j + s - p]
            hi = knots[j + 1 + s - r]
            a = 0.0 if hi == lo else (t - lo) / (hi - lo)
            d[j] = [(1 - a) * x + a * y for x, y in zip(d[j - 1], d[j])]
    return d[p]


def main():
    vals = sys.stdin.read().split() if len(sys.argv) < 2 else open(sys.argv[1]).read().split()
    at = 0

    def take(n=1):
        nonlocal at
        out = vals[at:at + n]
        at += n
        return [float(v) for v in out]

    worst = 0.0
    for _ in range(int(take()[0])):
        ku, kv, nu, nv = (int(v) for v in take(4))
        net = [[take(4) for _ in range(nv)] for _ in range(nu)]
        uk, vk = take(nu + ku), take(nv + kv)
        pts = [[c[0] / c[3], c[1] / c[3], c[2] / c[3]] for row in net for c in row]
        lo = [min(p[a] for p in pts) for a in range(3)]
        hi = [max(p[a] for p in pts) for a in range(3)]
        size = sum((h - l) ** 2 for h, l in zip(hi, lo)) ** 0.5 or 1.0
        for _ in range(int(take()[0])):
            u, v, x, y, z = take(5)
            if abs(u) < 0.00001:
                u = 0.0
            elif abs(u - 1) < 0.00001:
                u = 1.0
            rows = [de_boor(kv, vk, net[i], v) for i in range(nu)]
            h = de_boor(ku, uk, rows, u)
            ref = [h[0] / h[3], h[1] / h[3], h[2] / h[3]]
            dist = sum((a - b) ** 2 for a, b in zip(ref, (x, y, z))) ** 0.5
            worst = max(worst, dist / size)
    print("%.3g" % worst)


if __name__ == "__main__":
    main()
