#!/usr/bin/python3
"""Evaluates B-splines by the Cox-de Boor recursion, with derivatives of the
basis functions and the quotient rule for rational curves, and reports how
far the program's values stray from them.

Input, one curve after another, whitespace-separated numbers:
  order count
  count rows of homogeneous control points  x*w y*w z*w w
  order + count knots (as the program normalised them)
  samples, then per sample: t side, then the program's point, first and
  second derivative from the B-spline form (9 numbers) and from the
  piecewise form (9 numbers)
  spans, then spans*(order-1)+1 homogeneous rows and spans+1 breakpoints
  refined count, then its rows and order + count knots
Output: the worst evaluation error relative to its scale (the control
polygon's size for points, the largest reference value of that derivative
on the curve for derivatives), the worst distance between the piecewise
form's Bezier spans and the B-spline, and between the refined B-spline and
the original, both relative to the polygon's size.
"""
import sys
from math import comb


def span_of(knots, n, k, t, side):
    """The span holding t: the one starting at t for side > 0 (t < 1), else
    the one ending there; within the spans k-1 .. n-1."""
    lo, hi = k - 1, n - 1
    if side > 0 and t < 1:
        j = lo
        for i in range(lo, hi + 1):
            if knots[i] <= t:
                j = i
        return j
    for i in range(lo, hi + 1):
        if knots[i] < t <= knots[i + 1]:
            return i
    return lo if t <= knots[lo + 1] else hi


def basis(knots, span, i, p, d, t, memo):
    """The d-th derivative of N(i, p) (degree p) at t, with span's
    half-open choice at the knots."""
    key = (i, p, d)
    if key in memo:
        return memo[key]
    if d > p:
        v = 0.0
    elif p == 0:
        v = 1.0 if i == span else 0.0
    elif d == 0:
        v = 0.0
        den = knots[i + p] - knots[i]
        if den != 0:
            v += (t - knots[i]) / den * basis(knots, span, i, p - 1, 0, t, memo)
        den = knots[i + p + 1] - knots[i + 1]
        if den != 0:
            v += (knots[i + p + 1] - t) / den * basis(knots, span, i + 1, p - 1, 0, t, memo)
    else:
        v = 0.0
        den = knots[i + p] - knots[i]
        if den != 0:
            v += p / den * basis(knots, span, i, p - 1, d - 1, t, memo)
        den = knots[i + p + 1] - knots[i + 1]
        if den != 0:
            v -= p / den * basis(knots, span, i + 1, p - 1, d - 1, t, memo)
    memo[key] = v
    return v


def homogeneous(k, knots, ctrl, t, side):
    """A, A', A'' of the homogeneous rows at t."""
    n = len(ctrl)
    s = span_of(knots, n, k, t, side)
    memo = {}
    out = []
    for d in range(3):
        h = [0.0] * 4
        for i in range(s - k + 1, s + 1):
            b = basis(knots, s, i, k - 1, d, t, memo)
            for m in range(4):
                h[m] += b * ctrl[i][m]
        out.append(h)
    return out


def point_and_derivatives(k, knots, ctrl, t, side):
    a0, a1, a2 = homogeneous(k, knots, ctrl, t, side)
    w0, w1, w2 = a0[3], a1[3], a2[3]
    p = [a0[m] / w0 for m in range(3)]
    d1 = [(a1[m] * w0 - a0[m] * w1) / w0 ** 2 for m in range(3)]
    d2 = [(a2[m] * w0 - 2 * a1[m] * w1 - a0[m] * w2) / w0 ** 2 + 2 * a0[m] * w1 ** 2 / w0 ** 3 for m in range(3)]
    return [p, d1, d2]


def bezier(rows, t):
    k = len(rows)
    h = [0.0] * 4
    for i in range(k):
        b = comb(k - 1, i) * t ** i * (1 - t) ** (k - 1 - i)
        for m in range(4):
            h[m] += b * rows[i][m]
    return [h[m] / h[3] for m in range(3)]


def dist(a, b):
    return sum((a[m] - b[m]) ** 2 for m in range(3)) ** 0.5


class Reader:
    def __init__(self, text):
        self.vals = text.split()
        self.i = 0

    def more(self):
        return self.i < len(self.vals)

    def num(self):
        self.i += 1
        return float(self.vals[self.i - 1])

    def int(self):
        return int(self.num())

    def rows(self, n):
        return [[self.num() for _ in range(4)] for _ in range(n)]

    def list(self, n):
        return [self.num() for _ in range(n)]


def main():
    r = Reader(sys.stdin.read())
    worst_eval = worst_piece = worst_insert = 0.0
    while r.more():
        k = r.int()
        n = r.int()
        ctrl = r.rows(n)
        knots = r.list(n + k)
        pts = [[c[m] / c[3] for m in range(3)] for c in ctrl]
        size = max(max(abs(p[m] - pts[0][m]) for p in pts) for m in range(3)) or 1.0
        samples = r.int()
        refs, got = [], []
        for _ in range(samples):
            t = r.num()
            side = r.int()
            refs.append(point_and_derivatives(k, knots, ctrl, t, side))
            got.append([[r.list(3) for _ in range(3)] for _ in range(2)])
        scale = [size] + [max(size, max(max(abs(x) for x in ref[d]) for ref in refs)) for d in (1, 2)]
        for ref, forms in zip(refs, got):
            for form in forms:
                for d in range(3):
                    worst_eval = max(worst_eval, dist(ref[d], form[d]) / scale[d])
        spans = r.int()
        prow = r.rows(spans * (k - 1) + 1)
        bp = r.list(spans + 1)
        for b in range(spans):
            rows = prow[b * (k - 1):b * (k - 1) + k]
            for s in range(5):
                u = s / 4
                t = bp[b] + (bp[b + 1] - bp[b]) * u
                ref = point_and_derivatives(k, knots, ctrl, t, 1)[0]
                worst_piece = max(worst_piece, dist(ref, bezier(rows, u)) / size)
        m = r.int()
        fine = r.rows(m)
        fknots = r.list(m + k)
        for s in range(201):
            t = s / 200
            a = point_and_derivatives(k, knots, ctrl, t, 1)[0]
            b = point_and_derivatives(k, fknots, fine, t, 1)[0]
            worst_insert = max(worst_insert, dist(a, b) / size)
    print("%.17g %.17g %.17g" % (worst_eval, worst_piece, worst_insert))


main()
