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

// Sketch number `seed`: a polygon, all edges but the last measured, and the
// corner angles at vertices 1 to n - 2 unless `dropAngle` of them are left out.
inline GenSketch makeSketch(uint64_t seed, bool full = true) {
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
  std::vector<double> moved = angles;
  for (int i = 0; i < n; ++i) moved[i] += uni(-0.05, 0.05) * gaps[i] / sum * 2 * std::numbers::pi;
  const std::vector<Pt2> copy = polygonOnCircle(moved, r * uni(0.95, 1.05));

  GenSketch g{{}, {}, full, 2 * r};
  Sketch& s = g.sketch;
  s.points = drawn;
  g.want = copy;
  auto length = [](Pt2 a, Pt2 b) { return std::hypot(b[0] - a[0], b[1] - a[1]); };
  for (int i = 0; i < n; ++i) s.lines.push_back({drawn[i], drawn[(i + 1) % n]});
  for (int i = 0; i + 1 < n; ++i)
    s.dims.push_back(aligned(drawn[i], drawn[i + 1], length(copy[i], copy[i + 1]), -1));
  const int skip = full ? -1 : 1 + static_cast<int>(gen() % static_cast<uint64_t>(n - 2));
  for (int i = 1; i + 1 < n; ++i) {
    if (i == skip) continue;
    // The first leg, on the next edge, from a point m a quarter of the edge
    // before the next vertex; the second, longer leg on the previous edge.
    const Pt2 o = drawn[i], a = drawn[i - 1], c = drawn[i + 1];
    const Pt2 m = lerp(o, c, 0.75), q = lerp(o, a, 0.01);
    s.points.push_back(m);
    g.want.push_back(lerp(copy[i], copy[i + 1], 1 - 0.25 * length(o, c) / length(copy[i], copy[i + 1])));
    double v = (angleOf(copy[i], copy[i + 1]) - angleOf(copy[i], copy[i - 1])) * 180 / std::numbers::pi;
    s.dims.push_back({kParDimAngle, v, {lerp(m, q, 0.5), m, q, c, a}});
  }
  return g;
}

}  // namespace par_testing
