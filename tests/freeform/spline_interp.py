#!/usr/bin/python3
"""Builds the cubic through a point list as one dense linear system from its
own B-spline basis and solves it by Gaussian elimination with partial
pivoting, then reports how far the program's spline strays from it.

The unknowns are all n + 2 control points. The equations: the curve at the
normalised chord length of each point equals the point (n rows), and either
zero second derivatives at both ends or the given second and second-to-last
control points (2 rows).

Input, one case after another, whitespace-separated numbers:
  n e                      (e = 0 natural ends, 1 given ends)
  n points  x y z
  when e = 1: the second control point, then the second-to-last
  m                        (the program's control point count)
  m control points  x y z, then m + 4 knots
  n lines  t x y z         (the program's parameter of each point and its
                            piecewise curve there)
Output: the worst control-point difference, the worst knot difference and
the worst distance of the program's curve from a point at its parameter,
each relative to the size of the point set.
"""
import sys
from math import sqrt


def chord_knots(points):
    sums = [0.0]
    for a, b in zip(points, points[1:]):
        sums.append(sums[-1] + sqrt(sum((x - y) ** 2 for x, y in zip(a, b))))
    total = sums[-1]
    params = [s / total for s in sums]
    params[-1] = 1.0
    return params, [0.0] * 4 + params[1:-1] + [1.0] * 4


def span_of(knots, count, t):
    """The span [knots[j], knots[j+1]) holding t; the last one for t = 1."""
    if t >= 1.0:
        return count - 1
    j = 3
    while knots[j + 1] <= t:
        j += 1
    return j


def basis_all(knots, j, t, deg):
    """Values of N(j - deg .. j, deg) at t (the de Boor triangle)."""
    n = [1.0]
    for p in range(1, deg + 1):
        nxt = [0.0] * (p + 1)
        for r in range(p):
            # N(i, p - 1) is n[r]; it rises in N(i, p), at r + 1, and
            # falls in N(i - 1, p), at r, over the same knot interval.
            i = j - p + 1 + r
            den = knots[i + p] - knots[i]
            if den != 0:
                nxt[r + 1] += (t - knots[i]) / den * n[r]
                nxt[r] += (knots[i + p] - t) / den * n[r]
        n = nxt
    return n


def second_derivative_row(knots, count, t):
    """Coefficients of the control points in C''(t), from the derivative
    of the basis: N'(i, p) = p / (u(i+p) - u(i)) N(i, p-1)
    - p / (u(i+p+1) - u(i+1)) N(i+1, p-1), applied twice."""
    j = span_of(knots, count, t)
    low = basis_all(knots, j, t, 1)  # N(j-1 .. j, 1)

    def coef(i, p):
        d = knots[i + p] - knots[i]
        return p / d if d != 0 else 0.0

    def n1(i):
        return low[i - (j - 1)] if j - 1 <= i <= j else 0.0

    def d1(i):  # N'(i, 2)
        return coef(i, 2) * n1(i) - coef(i + 1, 2) * n1(i + 1)

    row = [0.0] * count
    for i in range(max(0, j - 3), j + 1):  # N''(i, 3)
        row[i] = coef(i, 3) * d1(i) - coef(i + 1, 3) * d1(i + 1)
    return row


def solve(rows, rhs):
    """Gaussian elimination with partial pivoting; entries that are zero
    are skipped, so the banded system costs little."""
    n = len(rows)
    a = [r[:] + [v] for r, v in zip(rows, rhs)]
    width = len(rhs[0])
    for c in range(n):
        p = max(range(c, min(n, c + 4)), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        piv = a[c]
        last = max(k for k in range(c, n) if piv[k] != 0)
        for r in range(c + 1, min(n, c + 4)):
            f = a[r][c] / piv[c]
            if f == 0:
                continue
            row = a[r]
            for k in range(c, last + 1):
                row[k] -= f * piv[k]
            row[n] = [x - f * y for x, y in zip(row[n], piv[n])]
    x = [None] * n
    for c in range(n - 1, -1, -1):
        acc = list(a[c][n])
        for k in range(c + 1, n):
            if a[c][k] != 0:
                acc = [v - a[c][k] * w for v, w in zip(acc, x[k])]
        x[c] = [v / a[c][c] for v in acc]
    assert width == 3
    return x


def interpolate(points, e, s, q):
    n = len(points)
    params, knots = chord_knots(points)
    count = n + 2
    rows, rhs = [], []
    if e == 1:
        rows.append([1.0 if i == 1 else 0.0 for i in range(count)])
        rhs.append(s)
    else:
        rows.append(second_derivative_row(knots, count, 0.0))
        rhs.append([0.0, 0.0, 0.0])
    for t, p in zip(params, points):
        j = span_of(knots, count, t)
        vals = basis_all(knots, j, t, 3)
        row = [0.0] * count
        for r, v in enumerate(vals):
            row[j - 3 + r] = v
        rows.append(row)
        rhs.append(p)
    if e == 1:
        rows.append([1.0 if i == n else 0.0 for i in range(count)])
        rhs.append(q)
    else:
        rows.append(second_derivative_row(knots, count, 1.0))
        rhs.append([0.0, 0.0, 0.0])
    return solve(rows, rhs), knots, params


def main():
    data = sys.stdin.read().split()
    at = 0

    def take(k):
        nonlocal at
        v = [float(x) for x in data[at:at + k]]
        at += k
        return v

    worst_points = worst_knots = worst_pass = 0.0
    while at < len(data):
        n, e = (int(v) for v in take(2))
        points = [take(3) for _ in range(n)]
        s = q = None
        if e == 1:
            s, q = take(3), take(3)
        m = int(take(1)[0])
        control = [take(3) for _ in range(m)]
        knots = take(m + 4)
        passes = [take(4) for _ in range(n)]
        size = max(max(p[c] for p in points) - min(p[c] for p in points) for c in range(3))
        if m != n + 2:
            print("case of %d points: %d control points, not %d" % (n, m, n + 2))
            sys.exit(1)
        ref, ref_knots, params = interpolate(points, e, s, q)
        for a, b in zip(control, ref):
            worst_points = max(worst_points, max(abs(x - y) for x, y in zip(a, b)) / size)
        worst_knots = max(worst_knots, max(abs(x - y) for x, y in zip(knots, ref_knots)))
        for (t, x, y, z), p, t_ref in zip(passes, points, params):
            worst_knots = max(worst_knots, abs(t - t_ref))
            worst_pass = max(worst_pass, max(abs(x - p[0]), abs(y - p[1]), abs(z - p[2])) / size)
    print("%.3e %.3e %.3e" % (worst_points, worst_knots, worst_pass))


main()
