#!/usr/bin/python3
"""Checks the solver's rules against exact geometry.

Reads one JSON case a line: the node being placed and the other nodes (their
drawn and solved geometry, every number the double the program used), the
values of each matched constraint, and what the program answered: the result
key and the node's solved geometry. For each case the answer is worked out
here with sympy in exact arithmetic: the solutions of the rule's constraint
equations, the drawn side that chooses among two of them, or the failure when
there is none. Prints one line per disagreement and "ok N" at the end.
"""
import json
import sys

import sympy
from sympy import Rational, sqrt, symbols

X, Y = symbols('x y', real=True)
OK = ''
# The solver's distance and angle tolerances.
EPS = Rational(1, 1000)
DELTA = Rational(1, 100000)
AMBIGUOUS = 'evaluation is ambiguous\r'
PARABOLA = 'Cannot generate circle - 2 lines and point incompatible\r'


def q(v):
    return Rational(v)  # the double exactly


def pt(p):
    return (q(p[0]), q(p[1]))


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1]


def cross(a, b):
    return a[0] * b[1] - a[1] * b[0]


def coincide(a, b):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) < EPS


def norm(a):
    return sqrt(dot(a, a))


class Node:
    def __init__(self, d):
        self.kind = d['kind']
        if self.kind == 'point':
            self.drawn, self.solved = pt(d['drawn']), pt(d['solved'])
        elif self.kind == 'line':
            self.p1, self.p2 = pt(d['p1']), pt(d['p2'])
            self.eq = tuple(q(v) for v in d['eq'])
            self.s = tuple(q(v) for v in d['solved'])
            self.u = sub(self.p2, self.p1)
        elif self.kind == 'circle':
            self.c, self.r = pt(d['centre']), q(d['radius'])
            self.sc, self.sr = pt(d['solvedCentre']), q(d['solvedRadius'])


def real_solutions(eqs):
    out = []
    for s in sympy.solve(eqs, [X, Y], dict=True):
        x, y = s[X], s[Y]
        if x.is_real and y.is_real:
            out.append((x, y))
    return out


def on_line(l):  # a solved line's equation in X, Y
    return l[0] * X + l[1] * Y + l[2]


def on_circle(c, r):
    return (X - c[0]) ** 2 + (Y - c[1]) ** 2 - r ** 2


def by_side(sols, side_of, drawn_side, strict=False):
    """The solution on the drawn side: side_of(s) >= 0 goes with a drawn side
    >= 0 (> 0 when strict). None when the side cannot tell them apart."""
    want = drawn_side > 0 if strict else drawn_side >= 0
    picks = [s for s in sols if (side_of(s) > 0) == want]
    if len(sols) == 1:
        return sols[0]
    return picks[0] if len(picks) == 1 else None


def line_through(p, d):
    """The equation of the line through p with direction d (normal on its left)."""
    n = (-d[1] / norm(d), d[0] / norm(d))
    return (n[0], n[1], -dot(n, p))


def rotate(n, deg):
    a = sympy.pi * deg / 180
    return (n[0] * sympy.cos(a) - n[1] * sympy.sin(a), n[0] * sympy.sin(a) + n[1] * sympy.cos(a))


def radius_of(vals):
    v = abs(q(vals[0]))
    return v / 2 if int(float(vals[1])) == 1 else v


# ---- Points: each gives the result key and the placed point ----

def point_rule(i, n, o, v):
    P = n.drawn
    if i == 0:
        return OK, (q(v[0][0]), q(v[0][1]))
    if i == 1:
        s = real_solutions([on_line(o[0].s), on_line(o[1].s)])
        return (OK, s[0]) if len(s) == 1 else ('lines do not intersect\r', None)
    if i == 2:
        l, k = o
        s = real_solutions([on_line(l.s), on_circle(k.sc, k.sr)])
        if not s:
            return 'line does not intersect circle\r', None
        t = (l.s[1], -l.s[0])
        return OK, by_side(s, lambda x: dot(t, sub(x, k.sc)), dot(l.u, sub(P, k.c)))
    if i == 3:
        k1, k2 = o
        if coincide(k1.sc, k2.sc) and abs(k1.sr - k2.sr) < EPS:
            return AMBIGUOUS, None
        s = real_solutions([on_circle(k1.sc, k1.sr), on_circle(k2.sc, k2.sr)])
        if not s:
            return 'circles do not intersect\r', None
        return OK, by_side(s, lambda x: cross(sub(k2.sc, k1.sc), sub(x, k1.sc)), cross(sub(k2.c, k1.c), sub(P, k1.c)))
    if i == 4:
        return OK, o[0].sc
    if i == 5:
        l, p = o
        s = real_solutions([on_line(l.s), on_circle(p.solved, q(v[1][0]))])
        if not s:
            return 'line too far from point\r', None
        t = (l.s[1], -l.s[0])
        return OK, by_side(s, lambda x: dot(t, sub(x, p.solved)), dot(l.u, sub(P, p.drawn)))
    if i == 6:
        k, p = o
        s = real_solutions([on_circle(k.sc, k.sr), on_circle(p.solved, q(v[1][0]))])
        if not s:
            return 'circle and point too far apart\r', None
        return OK, by_side(s, lambda x: cross(sub(p.solved, k.sc), sub(x, k.sc)), cross(sub(p.drawn, k.c), sub(P, k.c)))
    if i == 7:
        a, b = o
        s = real_solutions([on_circle(a.solved, q(v[0][0])), on_circle(b.solved, q(v[1][0]))])
        if not s:
            return 'two points too far apart\r', None
        return OK, by_side(s, lambda x: cross(sub(b.solved, a.solved), sub(x, a.solved)),
                           cross(sub(b.drawn, a.drawn), sub(P, a.drawn)))
    raise ValueError(i)


# ---- Lines: each gives the result key and the solved equation ----

def line_rule(i, n, o, v):
    u = n.u
    if i == 0:
        a, b, d = (q(x) for x in v[0])
        return OK, (a / norm((a, b)), b / norm((a, b)), d / norm((a, b)))
    if i in (1, 2):
        p = o[0].solved
        d = (1 if n.p1[0] < n.p2[0] else -1, 0) if i == 1 else (0, 1 if n.p1[1] < n.p2[1] else -1)
        return OK, line_through(p, d)
    if i == 3:
        a, b = o
        d = sub(b.solved, a.solved)
        if dot(u, sub(b.drawn, a.drawn)) < 0:
            d = (-d[0], -d[1])
        return OK, line_through(a.solved, d)
    if i == 4:
        p, k = o
        # Tangent points T: on the circle, with T - C perpendicular to T - Q.
        s = real_solutions([on_circle(k.sc, k.sr), (X - k.sc[0]) * (X - p.solved[0]) + (Y - k.sc[1]) * (Y - p.solved[1])])
        if not s:
            return 'line cannot be tangent to circle\r', None
        kq = sub(k.c, p.drawn)
        xx, yy = cross(u, kq), dot(u, kq)
        t = by_side(s, lambda x: cross(sub(k.sc, p.solved), sub(x, p.solved)), -xx * yy)
        if t is None:
            return OK, None
        return OK, line_through(p.solved, sub(t, p.solved) if yy > 0 else sub(p.solved, t))
    if i in (6, 7, 8, 9, 14, 15):
        through = o[1] if i >= 14 else o[0]
        base = o[1].s if i in (8, 9, 14, 15) else (0, 1)
        sign = -1 if i in (6, 8, 14) else 1
        nn = rotate(base, sign * q(v[1][0]))
        if q(v[1][1]) != 0:
            nn = (-nn[0], -nn[1])
        if i >= 14:
            k = o[0]
            c = -dot(nn, k.sc) + (k.sr if dot(n.eq[:2], k.c) + n.eq[2] >= 0 else -k.sr)
            return OK, (nn[0], nn[1], c)
        return OK, (nn[0], nn[1], -dot(nn, through.solved))
    if i == 10:
        p, m = o
        e = (m.s[0], m.s[1], -dot(m.s, p.solved))
        return OK, tuple(-x for x in e) if dot(u, m.u) < 0 else e
    if i == 11:
        m = o[0]
        d = q(v[0][0])
        # On the drawn side of m, at distance d.
        side = 1 if cross(m.u, sub(n.p1, m.p1)) >= 0 else -1
        e = (m.s[0], m.s[1], m.s[2] - side * d)
        return OK, tuple(-x for x in e) if dot(u, m.u) < 0 else e
    if i in (12, 13):
        k = o[0]
        d = (1 if n.p1[0] < n.p2[0] else -1, 0) if i == 12 else (0, 1 if n.p1[1] < n.p2[1] else -1)
        e = line_through(k.sc, d)
        shift = k.sr if dot(n.eq[:2], k.c) + n.eq[2] >= 0 else -k.sr
        return OK, (e[0], e[1], e[2] + shift)
    if i == 5:
        k1, k2 = o
        big = k2 if k2.sr > k1.sr else k1
        small = k2 if big is k1 else k1
        same = (dot(n.eq[:2], k1.c) + n.eq[2]) * (dot(n.eq[:2], k2.c) + n.eq[2]) >= 0
        # The touching point on the big circle's offset circle, seen from the
        # small centre: a right angle over the two centres.
        m = ((small.sc[0] + big.sc[0]) / 2, (small.sc[1] + big.sc[1]) / 2)
        reach = big.sr - small.sr if same else big.sr + small.sr
        s = real_solutions([on_circle(m, norm(sub(m, small.sc))), on_circle(big.sc, reach)])
        if not s:
            return 'line cannot be tangent to the two circles\r', None
        a = dot(u, sub(big.c, small.c))
        second = a * cross(u, sub(big.c, n.p1)) >= 0
        t = by_side(s, lambda x: cross(sub(big.sc, m), sub(x, m)), -1 if second else 1)
        e = line_through(small.sc, sub(t, small.sc))
        e = (e[0], e[1], e[2] + (small.sr if second == same else -small.sr))
        return OK, tuple(-x for x in e) if a < 0 else e
    raise ValueError(i)


# ---- Circles: each gives the result key and (centre, radius) ----

def circle_rule(i, n, o, v):
    C = n.c
    if i == 0:
        return OK, (o[0].solved, radius_of(v[1]))
    if i == 1:
        return OK, (o[0].solved, norm(sub(o[1].solved, o[0].solved)))
    if i == 2:
        m = o[1]
        return OK, (o[0].solved, abs(dot(m.s[:2], o[0].solved) + m.s[2]))
    if i == 3:
        k = o[1]
        d = norm(sub(o[0].solved, k.sc))
        return OK, (o[0].solved, abs(d - k.sr) if norm(sub(C, k.c)) > n.r else abs(d + k.sr))
    r = radius_of(v[0]) if i <= 9 else None
    if i == 4:
        a, b = o[1], o[2]
        s = real_solutions([on_circle(a.solved, r), on_circle(b.solved, r)])
        if not s:
            return 'Cannot generate circle - points too far apart\r', None
        c = by_side(s, lambda x: cross(sub(b.solved, a.solved), sub(x, a.solved)), cross(sub(b.drawn, a.drawn), sub(C, a.drawn)), True)
        return OK, (c, r)
    if i == 5:
        p, m = o[1], o[2]
        e = dot(m.s[:2], p.solved) + m.s[2]
        side = 1 if e >= 0 else -1
        s = real_solutions([on_line(m.s) - side * r, on_circle(p.solved, r)])
        if not s:
            return 'Cannot generate circle - point too far from line\r', None
        t = (m.s[1], -m.s[0])
        c = by_side(s, lambda x: -dot(t, sub(x, p.solved)), cross(m.eq[:2], sub(C, p.drawn)))
        return OK, (c, r)
    if i == 6:
        p, k = o[1], o[2]
        f = k.sr - norm(sub(p.solved, k.sc))
        rho = k.sr - r if f >= 0 else k.sr + r
        s = real_solutions([on_circle(k.sc, rho), on_circle(p.solved, r)])
        if not s:
            return 'Cannot generate circle - point too far from circle\r', None
        c = by_side(s, lambda x: cross(sub(p.solved, k.sc), sub(x, k.sc)), cross(sub(p.drawn, k.c), sub(C, k.c)))
        return OK, (c, r)
    if i == 7:
        m1, m2 = o[1], o[2]
        if abs(cross(m1.s, m2.s)) < DELTA:
            if abs(abs(m1.s[2] - m2.s[2]) - 2 * r) < EPS:
                return AMBIGUOUS, None
            return 'Cannot generate circle - 2 defining lines parallel\r', None
        # The centre at distance r from both, on the drawn sides.
        s1 = 1 if dot(m1.eq[:2], C) + m1.eq[2] >= 0 else -1
        s2 = 1 if dot(m2.eq[:2], C) + m2.eq[2] >= 0 else -1
        if cross(m1.s, m2.s) * cross(m1.eq, m2.eq) < 0:
            s1, s2 = -s1, -s2
        s = real_solutions([on_line(m1.s) - s1 * r, on_line(m2.s) - s2 * r])
        return OK, (s[0], r)
    if i == 8:
        m, k = o[1], o[2]
        f = k.r - norm(sub(C, k.c))
        rho = k.sr - r if f >= 0 else k.sr + r
        side = 1 if dot(m.eq[:2], C) + m.eq[2] >= 0 else -1
        s = real_solutions([on_line(m.s) - side * r, on_circle(k.sc, rho)])
        if not s:
            return 'Cannot generate circle - line too far from circle\r', None
        t = (m.s[1], -m.s[0])
        c = by_side(s, lambda x: -dot(t, sub(x, k.sc)), -cross(sub(C, k.c), m.eq[:2]), True)
        return OK, (c, r)
    if i == 9:
        k1, k2 = o[1], o[2]
        if coincide(k1.sc, k2.sc):
            if abs(abs(k1.sr - k2.sr) - 2 * r) < EPS:
                return AMBIGUOUS, None
            return 'Cannot generate circle - 2 defining circles concentric\r', None

        def rho(k):
            touching = abs(k.r + n.r - norm(sub(C, k.c))) < EPS
            return k.sr + r if touching else abs(k.sr - r)
        s = real_solutions([on_circle(k1.sc, rho(k1)), on_circle(k2.sc, rho(k2))])
        if not s:
            return 'Cannot generate circle - circles too far apart\r', None
        c = by_side(s, lambda x: cross(sub(k2.sc, k1.sc), sub(x, k1.sc)), cross(sub(k2.c, k1.c), sub(C, k1.c)), True)
        return OK, (c, r)
    if i == 10:
        a, b, c = (p.solved for p in o)
        s = real_solutions([on_circle(a, 0) - on_circle(b, 0), on_circle(b, 0) - on_circle(c, 0)])
        if len(s) != 1:
            return 'Cannot generate circle - 3 points colinear\r', None
        return OK, (s[0], norm(sub(a, s[0])))
    if i == 11:
        a, b, m = o
        # Centres equally far from both points and from the line.
        s = real_solutions([on_circle(a.solved, 0) - on_circle(b.solved, 0), on_circle(a.solved, 0) - on_line(m.s) ** 2])
        if not s:
            return PARABOLA, None
        c = by_side(s, lambda x: cross(sub(b.solved, a.solved), sub(x, a.solved)), cross(sub(b.drawn, a.drawn), sub(C, a.drawn)), True)
        return OK, (c, None if c is None else norm(sub(a.solved, c)))
    if i == 12:
        p, m1, m2 = o
        same = (dot(m1.eq[:2], C) + m1.eq[2]) * (dot(m2.eq[:2], C) + m2.eq[2]) >= 0
        # On the bisector of the two lines between which the drawn centre
        # lies, as far from the point as from the lines.
        bis = on_line(m1.s) - on_line(m2.s) if same else on_line(m1.s) + on_line(m2.s)
        s = real_solutions([bis, on_circle(p.solved, 0) - on_line(m2.s) ** 2])
        if not s:
            return PARABOLA, None
        c = by_side(s, lambda x: cross(m1.s[:2], sub(x, p.solved)), cross(m1.eq[:2], sub(C, p.drawn)), True)
        return OK, (c, None if c is None else norm(sub(p.solved, c)))
    if i == 13:
        m1, m2, m3 = o
        def bis(a, b):
            same = (dot(a.eq[:2], C) + a.eq[2]) * (dot(b.eq[:2], C) + b.eq[2]) >= 0
            return on_line(a.s) - on_line(b.s) if same else on_line(a.s) + on_line(b.s)
        s = real_solutions([bis(m1, m2), bis(m2, m3)])
        if len(s) != 1:
            return 'Cannot generate circle - 3 lines parallel\r', None
        return OK, (s[0], abs(dot(m1.s[:2], s[0]) + m1.s[2]))
    raise ValueError(i)


def close(a, b):
    return abs(float(sympy.N(a, 30)) - b) <= 1e-9 * max(1.0, abs(b))


def main():
    bad = 0
    count = 0
    untold = 0
    for line in sys.stdin:
        if not line.strip():
            continue
        case = json.loads(line)
        n = Node(case['node'])
        o = [Node(d) if d else None for d in case['others']]
        v = case['values']
        rule = {'point': point_rule, 'line': line_rule, 'circle': circle_rule}[n.kind]
        want = rule(case['rule'], n, o, v)
        if want is None:
            continue
        count += 1
        key, geom = want
        name = case['name']
        if key != case['result']:
            print(f'{name}: result {case["result"]!r}, exact {key!r}')
            bad += 1
            continue
        if key != OK or geom is None:
            continue
        got = case['answer']
        if n.kind == 'point':
            wanted = list(geom)
        elif n.kind == 'line':
            wanted = list(geom)
        elif geom[0] is None:
            untold += 1  # the drawn side does not tell the two answers apart
            continue
        else:
            wanted = [geom[0][0], geom[0][1]] + ([geom[1]] if geom[1] is not None else [])
        for k, w in enumerate(wanted):
            if not close(w, got[k]):
                print(f'{name}: value {k} is {got[k]!r}, exact {float(sympy.N(w, 20))!r}')
                bad += 1
    print(f'ok {count} ({untold} choices untold)' if bad == 0 else f'failed {bad} of {count}')


if __name__ == '__main__':
    main()
