// Random sketches for the solver: convex polygons of 3 to 12 sides whose base
// runs from the origin along +x, dimensioned by edge lengths and corner angles
// measured on a copy perturbed by up to 5 %. Shared by the property test and
// the benchmarks.
#pragma once

#include <cmath>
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

}  // namespace par_testing
