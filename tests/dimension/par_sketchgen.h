// Random sketches for the solver: convex polygons of 3 to 12 sides whose base
// runs from the origin along +x, dimensioned by edge lengths and corner angles
// measured on a copy perturbed by up to 5 %; and chains of cells, one family
// per kind of constraint, at any number of cells. Shared by the property test
// and the benchmarks.
#pragma once

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <numbers>
#include <random>
#include <vector>

#include "tests/dimension/par_sketch.h"

namespace par_testing {

struct GenSketch {
  Sketch sketch;
  std::vector<Pt2> want;  // where each sketch point must land when fully dimensioned
  bool full;              // every degree of freedom is dimensioned
  double size;
};

inline Pt2 lerp(Pt2 a, Pt2 b, double t) { return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])}; }
inline double angleOf(Pt2 from, Pt2 to) { return std::atan2(to[1] - from[1], to[0] - from[0]); }

// Vertices counter-clockwise on a circle of radius r, moved so that the first
// is at the origin and the second on the +x axis.
inline std::vector<Pt2> polygonOnCircle(const std::vector<double>& angles, double r) {
  std::vector<Pt2> v;
  for (double a : angles) v.push_back({r * std::cos(a), r * std::sin(a)});
  const double turn = -angleOf(v[0], v[1]);
  const Pt2 o = v[0];
  for (Pt2& p : v) {
    const double x = p[0] - o[0], y = p[1] - o[1];
    p = {x * std::cos(turn) - y * std::sin(turn), x * std::sin(turn) + y * std::cos(turn)};
  }
  v[1][1] = 0;
  return v;
}

inline double length(Pt2 a, Pt2 b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }
inline Pt2 unit(Pt2 a, Pt2 b) { return {(b[0] - a[0]) / length(a, b), (b[1] - a[1]) / length(a, b)}; }
inline Pt2 along(Pt2 p, Pt2 u, double t) { return {p[0] + t * u[0], p[1] + t * u[1]}; }
// Where the line through p along u meets the line through q along w.
inline Pt2 meet(Pt2 p, Pt2 u, Pt2 q, Pt2 w) {
  const double t = ((q[0] - p[0]) * w[1] - (q[1] - p[1]) * w[0]) / (u[0] * w[1] - u[1] * w[0]);
  return along(p, u, t);
}

// The angle at o, between the edges to a (before) and to c (after): its first
// leg runs from a point m three quarters of the way to c, the second, longer
// one, along the edge to a. m is added to the sketch and lands where the
// quarter edge before c' keeps its drawn length.
inline void cornerAngle(GenSketch& g, Pt2 o, Pt2 a, Pt2 c, Pt2 o2, Pt2 a2, Pt2 c2) {
  const Pt2 m = lerp(o, c, 0.75), q = lerp(o, a, 0.01);
  g.sketch.points.push_back(m);
  g.want.push_back(lerp(o2, c2, 1 - 0.25 * length(o, c) / length(o2, c2)));
  const double v = (angleOf(o2, c2) - angleOf(o2, a2)) * 180 / std::numbers::pi;
  g.sketch.dims.push_back({kParDimAngle, v, {lerp(m, q, 0.5), m, q, c, a}});
}

// A polygon whose last corner is rounded by a tangent arc with a radius
// dimension; the copy keeps the edges' directions and perturbs the lengths
// and the radius. Angles at corners 0 to n - 2 fix the directions.
inline GenSketch roundedSketch(const std::vector<Pt2>& drawn, std::mt19937_64& gen) {
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const size_t n = drawn.size();
  std::vector<Pt2> copy(n);
  copy[0] = drawn[0];
  for (size_t i = 0; i + 2 < n; ++i)
    copy[i + 1] = along(copy[i], unit(drawn[i], drawn[i + 1]), length(drawn[i], drawn[i + 1]) * uni(0.95, 1.05));
  const Pt2 uIn = unit(drawn[n - 2], drawn[n - 1]), uOut = unit(drawn[n - 1], drawn[0]);
  copy[n - 1] = meet(copy[n - 2], uIn, copy[0], uOut);
  const double turn = std::acos(-(uIn[0] * uOut[0] + uIn[1] * uOut[1]));  // the inner angle
  const double r = 0.15 * std::fmin(length(drawn[n - 2], drawn[n - 1]), length(drawn[n - 1], drawn[0]));
  const double r2 = r * uni(0.95, 1.05);
  auto fillet = [&](Pt2 o, double radius, Pt2* t1, Pt2* t2, Pt2* k) {
    const double tl = radius / std::tan(turn / 2);
    *t1 = along(o, uIn, -tl);
    *t2 = along(o, uOut, tl);
    *k = along(*t1, {-uIn[1], uIn[0]}, radius);
  };
  Pt2 t1, t2, k, t1c, t2c, kc;
  fillet(drawn[n - 1], r, &t1, &t2, &k);
  fillet(copy[n - 1], r2, &t1c, &t2c, &kc);
  GenSketch g{{}, {}, true, 20};
  Sketch& s = g.sketch;
  s.points.assign(drawn.begin(), drawn.end() - 1);
  g.want.assign(copy.begin(), copy.end() - 1);
  for (Pt2 p : {t1, t2, k}) s.points.push_back(p);
  for (Pt2 p : {t1c, t2c, kc}) g.want.push_back(p);
  for (size_t i = 0; i + 2 < n; ++i) s.lines.push_back({drawn[i], drawn[i + 1]});
  s.lines.push_back({drawn[n - 2], t1});
  s.lines.push_back({t2, drawn[0]});
  s.arcs.push_back({k, r, angleOf(k, t1), angleOf(k, t2)});
  for (size_t i = 0; i + 2 < n; ++i) s.dims.push_back(aligned(drawn[i], drawn[i + 1], length(copy[i], copy[i + 1]), -1));
  s.dims.push_back({kParDimRadius, r2, {lerp(k, t1, 0.5), k, t1, {}, {}}});
  cornerAngle(g, drawn[0], t2, drawn[1], copy[0], t2c, copy[1]);
  for (size_t i = 1; i + 1 < n; ++i) {
    const Pt2 c = i + 2 < n ? drawn[i + 1] : t1, c2 = i + 2 < n ? copy[i + 1] : t1c;
    cornerAngle(g, drawn[i], drawn[i - 1], c, copy[i], copy[i - 1], c2);
  }
  return g;
}

// Sketch number `seed`: a polygon, all edges but the last measured, and the
// corner angles at vertices 1 to n - 2, one of them left out unless full;
// or, rounded, the polygon of roundedSketch.
inline GenSketch makeSketch(uint64_t seed, bool full = true, bool rounded = false) {
  std::mt19937_64 gen(seed);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const int n = 3 + static_cast<int>(gen() % 10);
  const double r = 10;
  // Angular gaps kept within a factor 2 of each other, so that edges stay
  // comparable and every corner convex.
  std::vector<double> gaps(n), angles(n);
  double sum = 0;
  for (double& g : gaps) sum += g = uni(1, 2);
  double at = uni(0, 2 * std::numbers::pi);
  for (int i = 0; i < n; ++i) angles[i] = at, at += gaps[i] / sum * 2 * std::numbers::pi;
  const std::vector<Pt2> drawn = polygonOnCircle(angles, r);
  if (rounded) return roundedSketch(drawn, gen);
  std::vector<double> moved = angles;
  for (int i = 0; i < n; ++i) moved[i] += uni(-0.05, 0.05) * gaps[i] / sum * 2 * std::numbers::pi;
  const std::vector<Pt2> copy = polygonOnCircle(moved, r * uni(0.95, 1.05));

  GenSketch g{{}, {}, full, 2 * r};
  Sketch& s = g.sketch;
  s.points = drawn;
  g.want = copy;
  for (int i = 0; i < n; ++i) s.lines.push_back({drawn[i], drawn[(i + 1) % n]});
  for (int i = 0; i + 1 < n; ++i)
    s.dims.push_back(aligned(drawn[i], drawn[i + 1], length(copy[i], copy[i + 1]), -1));
  const int skip = full ? -1 : 1 + static_cast<int>(gen() % static_cast<uint64_t>(n - 2));
  for (int i = 1; i + 1 < n; ++i) {
    if (i == skip) continue;
    cornerAngle(g, drawn[i], drawn[i - 1], drawn[i + 1], copy[i], copy[i - 1], copy[i + 1]);
  }
  return g;
}

// ---- Chains of cells ----
//
// One family per kind of constraint, each a chain of cells in which
// neighbours share a corner or an edge and whose first corner lies at the
// origin (the reference point while none is set). The copy the dimensions are
// measured on moves every point by a few per cent, so that a solve moves the
// whole chain; it keeps the drawing's right angles where the drawing relies
// on them. Every family is dimensioned exactly: no degree of freedom left,
// none dimensioned twice.

enum class Family { Distances, Straight, Angles, Rounded, Merges };
inline constexpr std::array<Family, 5> kFamilies = {Family::Distances, Family::Straight, Family::Angles,
                                                    Family::Rounded, Family::Merges};
inline const char* familyName(Family f) {
  switch (f) {
    case Family::Distances: return "distances";
    case Family::Straight: return "horizontal_vertical";
    case Family::Angles: return "angles";
    case Family::Rounded: return "radii_tangency";
    case Family::Merges: return "merges";
  }
  return "";
}
// The cells (islands for the merges) and seeds the benchmark and the
// property test share.
inline constexpr std::array<int, 4> kFamilyCells = {1, 10, 100, 1000};
inline constexpr std::array<uint64_t, 3> kFamilySeeds = {1, 2, 3};
inline bool familyRuns(Family f, int cells) { return f != Family::Merges || cells >= 10; }

namespace family_detail {

constexpr double kDeg = std::numbers::pi / 180;

inline Pt2 rot(Pt2 u, double a) {
  return {u[0] * std::cos(a) - u[1] * std::sin(a), u[0] * std::sin(a) + u[1] * std::cos(a)};
}
inline Pt2 add(Pt2 p, Pt2 u, double s, Pt2 v = {}, double t = 0) {
  return {p[0] + s * u[0] + t * v[0], p[1] + s * u[1] + t * v[1]};
}
// An angle modulo a quarter turn, in [0, pi/2).
inline double quarter(double angle) {
  const double q = std::fmod(angle, std::numbers::pi / 2);
  return q < 0 ? q + std::numbers::pi / 2 : q;
}
inline double quarterOf(Pt2 a, Pt2 b) { return quarter(angleOf(a, b)); }
// Whether two directions (each modulo a quarter turn) are neither parallel
// nor square to each other, with a margin far above the solver's angle
// tolerance: otherwise extension lines would merge with edges.
inline bool apart(double q1, double q2) {
  const double d = std::fabs(q1 - q2);
  return std::fmin(d, std::numbers::pi / 2 - d) > 1e-3;
}

struct Chain {
  GenSketch g{{}, {}, true, 0};
  std::mt19937_64 gen;
  // Per point: the quarter-turn directions of its edges and aligned dimensions.
  std::vector<std::vector<double>> dirs;

  explicit Chain(uint64_t seed) : gen(seed) {}
  double uni(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
  size_t point(Pt2 drawn, Pt2 want) {
    g.sketch.points.push_back(drawn);
    g.want.push_back(want);
    dirs.emplace_back();
    return g.sketch.points.size() - 1;
  }
  void pop() {
    g.sketch.points.pop_back();
    g.want.pop_back();
    dirs.pop_back();
  }
  Pt2 at(size_t i) const { return g.sketch.points[i]; }
  // Whether edges or aligned dimensions joining these pairs of points fit
  // together and with what meets the points already: slanted (but for the
  // first when it is level) and apart from each other.
  bool joinsFit(std::initializer_list<std::pair<size_t, size_t>> joins, bool firstLevel = false) const {
    std::vector<std::pair<size_t, double>> added;
    for (auto [a, b] : joins) {
      const double q = quarterOf(at(a), at(b));
      if (!(firstLevel && added.empty()) && !apart(q, 0)) return false;
      for (size_t p : {a, b}) {
        for (double o : dirs[p])
          if (!apart(q, o)) return false;
        for (auto [n, o] : added)
          if (n == p && !apart(q, o)) return false;
      }
      added.push_back({a, q});
      added.push_back({b, q});
    }
    return true;
  }
  void note(size_t a, size_t b) {
    const double q = quarterOf(at(a), at(b));
    dirs[a].push_back(q);
    dirs[b].push_back(q);
  }
  void line(size_t a, size_t b) { g.sketch.lines.push_back({at(a), at(b)}); }
  void distance(size_t a, size_t b) { distance(a, b, length(g.want[a], g.want[b])); }
  void distance(size_t a, size_t b, double value) { g.sketch.dims.push_back(aligned(at(a), at(b), value, -1)); }
  void edge(size_t a, size_t b) {
    note(a, b);
    line(a, b);
    distance(a, b);
  }
  // Horizontal (kind 1) or vertical (kind 2) measure from a to b, its
  // extension lines running to the placement point's height or abscissa.
  void linear(int32_t kind, size_t a, size_t b, Pt2 place) {
    const Pt2 p = at(a), q = at(b);
    const double value = kind == kParDimHorizontal ? std::fabs(g.want[b][0] - g.want[a][0])
                                                   : std::fabs(g.want[b][1] - g.want[a][1]);
    const Pt2 p4 = kind == kParDimHorizontal ? Pt2{p[0], place[1]} : Pt2{place[0], p[1]};
    const Pt2 p5 = kind == kParDimHorizontal ? Pt2{q[0], place[1]} : Pt2{place[0], q[1]};
    g.sketch.dims.push_back({kind, value, {place, p, q, p4, p5}});
  }
  GenSketch done() {
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const Pt2& p : g.sketch.points)
      for (int i = 0; i < 2; ++i) lo[i] = std::fmin(lo[i], p[i]), hi[i] = std::fmax(hi[i], p[i]);
    g.size = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
    return std::move(g);
  }
};

// Tries fresh positions for a new point until its joins to the partners fit.
template <class Draw>
size_t placeFitting(Chain& c, Draw draw, std::initializer_list<size_t> partners, bool firstLevel = false) {
  for (int attempt = 0;; ++attempt) {
    const auto [drawn, want] = draw();
    const size_t k = c.point(drawn, want);
    std::pair<size_t, size_t> joins[2];
    size_t n = 0;
    for (size_t p : partners) joins[n++] = {p, k};
    const bool ok = n == 1 ? c.joinsFit({joins[0]}, firstLevel) : c.joinsFit({joins[0], joins[1]}, firstLevel);
    if (ok || attempt == 100) return k;
    c.pop();
  }
}

// Triangles in a strip: points alternately low and high, each joined to the
// two before it; every edge measured point to point; the first low edge level.
inline void triangleStrip(Chain& c, int cells) {
  c.point({0, 0}, {0, 0});
  for (int k = 1; k <= cells + 1; ++k) {
    auto draw = [&] {
      const Pt2 d = {5.0 * k + c.uni(-1, 1), (k % 2) * 8 + (k == 2 ? 0 : c.uni(-1, 1))};
      const Pt2 w = {d[0] + c.uni(-0.1, 0.1), d[1] + (k == 2 ? 0 : c.uni(-0.1, 0.1))};
      return std::pair{d, w};
    };
    const size_t n = k == 1 ? placeFitting(c, draw, {0}) : placeFitting(c, draw, {size_t(k - 2), size_t(k - 1)}, k == 2);
    c.edge(n - 1, n);
    if (k >= 2) c.edge(n - 2, n);
  }
}

inline GenSketch distances(int cells, uint64_t seed) {
  Chain c(seed);
  triangleStrip(c, cells);
  return c.done();
}

// The strip of triangles, and above each cell a triangle of its own with a
// level base, tied to the strip only by two distances from one strip point:
// the solve reaches it from no group but its own, and joins it late.
inline GenSketch merges(int islands, uint64_t seed) {
  Chain c(seed ^ 0x6d657267ULL);
  triangleStrip(c, islands);
  for (int j = 0; j < islands; ++j) {
    const size_t r = static_cast<size_t>(j);
    for (int attempt = 0;; ++attempt) {
      const Pt2 x0 = {5.0 * j - 1 + c.uni(-0.5, 0.5), 20 + c.uni(-1, 1)};
      const Pt2 x1 = {x0[0] + 2 + c.uni(-0.2, 0.2), x0[1]};
      const Pt2 x2 = {x0[0] + 1 + c.uni(-0.3, 0.3), x0[1] + 2 + c.uni(-0.3, 0.3)};
      auto moved = [&](Pt2 p) { return Pt2{p[0] + c.uni(-0.05, 0.05), p[1]}; };
      const Pt2 w0 = moved(x0), w1 = {w0[0] + (x1[0] - x0[0]) * c.uni(0.98, 1.02), w0[1]};
      const Pt2 w2 = {x2[0] + c.uni(-0.05, 0.05), x2[1] + c.uni(-0.05, 0.05)};
      const size_t a = c.point(x0, w0), b = c.point(x1, w1), t = c.point(x2, w2);
      if (attempt < 100 && !c.joinsFit({{a, b}, {a, t}, {b, t}, {r, a}, {r, b}})) {
        c.pop(), c.pop(), c.pop();
        continue;
      }
      c.edge(a, b);
      c.edge(a, t);
      c.edge(b, t);
      c.note(r, a);
      c.distance(r, a);
      c.note(r, b);
      c.distance(r, b);
      break;
    }
  }
  return c.done();
}

// Axis-aligned rectangles climbing a stair: each starts at the top right
// corner of the one before, so its bottom and left edges run on with that
// one's top and right edges. Width and height by a horizontal and a vertical
// measure; with round set, the lower right and upper left corners are
// rounded by tangent arcs with radius dimensions.
inline GenSketch stairs(int cells, uint64_t seed, bool round) {
  Chain c(seed ^ (round ? 0x726f756eULL : 0x73747261ULL));
  size_t corner = c.point({0, 0}, {0, 0});
  for (int i = 0; i < cells; ++i) {
    const Pt2 p = c.at(corner), pw = c.g.want[corner];
    const double w = c.uni(6, 12), h = c.uni(4, 8), w2 = w * c.uni(0.95, 1.05), h2 = h * c.uni(0.95, 1.05);
    const Pt2 right = {1, 0}, up = {0, 1};
    const size_t next = c.point(add(p, right, w, up, h), add(pw, right, w2, up, h2));
    if (!round) {
      const size_t d = c.point(add(p, right, w), add(pw, right, w2));
      const size_t e = c.point(add(p, up, h), add(pw, up, h2));
      c.line(corner, d), c.line(d, next), c.line(next, e), c.line(e, corner);
      c.linear(kParDimHorizontal, corner, d, add(p, right, w / 2, up, -1));
      c.linear(kParDimVertical, d, next, add(p, right, w + 1, up, h / 2));
    } else {
      const double r = c.uni(0.5, 1.5), s = c.uni(0.5, 1.5), r2 = r * c.uni(0.95, 1.05), s2 = s * c.uni(0.95, 1.05);
      const size_t u1 = c.point(add(p, right, w - r), add(pw, right, w2 - r2));
      const size_t u2 = c.point(add(p, right, w, up, r), add(pw, right, w2, up, r2));
      const size_t kd = c.point(add(p, right, w - r, up, r), add(pw, right, w2 - r2, up, r2));
      const size_t t2 = c.point(add(p, right, s, up, h), add(pw, right, s2, up, h2));
      const size_t t1 = c.point(add(p, up, h - s), add(pw, up, h2 - s2));
      const size_t ke = c.point(add(p, right, s, up, h - s), add(pw, right, s2, up, h2 - s2));
      c.line(corner, u1), c.line(u2, next), c.line(next, t2), c.line(t1, corner);
      const double q = std::numbers::pi / 2;
      c.g.sketch.arcs.push_back({c.at(kd), r, -q, 0});
      c.g.sketch.arcs.push_back({c.at(ke), s, q, 2 * q});
      c.g.sketch.dims.push_back({kParDimRadius, r2, {lerp(c.at(kd), c.at(u1), 0.5), c.at(kd), c.at(u1), {}, {}}});
      c.g.sketch.dims.push_back({kParDimRadius, s2, {lerp(c.at(ke), c.at(t1), 0.5), c.at(ke), c.at(t1), {}, {}}});
      c.linear(kParDimHorizontal, corner, next, add(p, right, w / 2, up, -1));
      c.linear(kParDimVertical, corner, next, add(p, right, w + 1, up, h / 2));
    }
    corner = next;
  }
  return c.done();
}

// Rectangles turning along a chain, each starting at the far corner of the
// one before; the first is axis-aligned and measured by width and height,
// every later one by its four sides and a diagonal, and its turn by one
// angular dimension from the edge before it to its first edge.
inline GenSketch angles(int cells, uint64_t seed) {
  Chain c(seed ^ 0x616e676cULL);
  Pt2 u = {1, 0}, uw = {1, 0};
  double turned = 0;
  size_t a = c.point({0, 0}, {0, 0}), before = 0;
  double before2 = 0;  // the last rectangle's diagonal, from its first edge
  for (int i = 0; i < cells; ++i) {
    double phi = 0, diag = 0, w = 0, h = 0;
    for (int attempt = 0; i > 0 && attempt < 1000; ++attempt) {
      phi = (i % 2 ? 1 : -1) * c.uni(10, 30) * kDeg;
      w = c.uni(8, 12), h = c.uni(4, 7), diag = std::atan2(h, w);
      bool ok = true;
      for (double q : {turned + phi, turned + phi + diag})
        for (double o : {0.0, turned, turned + before2}) ok = ok && apart(quarter(q), quarter(o));
      if (ok) break;
    }
    before2 = i > 0 ? diag : 0;
    if (i == 0) w = c.uni(8, 12), h = c.uni(4, 7);
    const double phi2 = phi * c.uni(0.95, 1.05), w2 = w * c.uni(0.95, 1.05), h2 = h * c.uni(0.95, 1.05);
    turned += phi;
    u = rot(u, phi);
    uw = rot(uw, phi2);
    const Pt2 v = rot(u, std::numbers::pi / 2), vw = rot(uw, std::numbers::pi / 2);
    const Pt2 p = c.at(a), pw = c.g.want[a];
    const size_t b = c.point(add(p, u, w), add(pw, uw, w2));
    const size_t k = c.point(add(p, u, w, v, h), add(pw, uw, w2, vw, h2));
    const size_t d = c.point(add(p, v, h), add(pw, vw, h2));
    c.line(a, b), c.line(b, k), c.line(k, d), c.line(d, a);
    // A side's extension lines run on along the sides next to it: opposite
    // sides are given one value, or the second would conflict with the first.
    c.distance(a, b, w2);
    c.distance(b, k, h2);
    if (i > 0) {
      c.distance(k, d, w2);
      c.distance(d, a, h2);
      c.distance(a, k);
      cornerAngle(c.g, p, c.at(before), c.at(b), pw, c.g.want[before], c.g.want[b]);
      c.dirs.emplace_back();
    }
    before = b;
    a = k;
  }
  return c.done();
}

}  // namespace family_detail

// Sketch `seed` of the family with the given number of cells.
inline GenSketch familySketch(Family f, int cells, uint64_t seed) {
  switch (f) {
    case Family::Distances: return family_detail::distances(cells, seed);
    case Family::Straight: return family_detail::stairs(cells, seed, false);
    case Family::Angles: return family_detail::angles(cells, seed);
    case Family::Rounded: return family_detail::stairs(cells, seed, true);
    case Family::Merges: return family_detail::merges(cells, seed);
  }
  return {};
}

}  // namespace par_testing
