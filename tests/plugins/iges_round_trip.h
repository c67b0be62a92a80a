// The IGES round trip's shared parts: the differences our writer and reader
// are known to leave between a drawing and its file read back (listed once,
// each with the behaviour that causes it), the seeds, and the distance
// between two curves by their points.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "model/gobj.h"

namespace iges_round_trip {

// The drawings are generated from these seeds; a failure names its seed.
inline constexpr uint64_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

// What comes back other than it went out, and why. The tests look their
// exceptions up here by key, so that each one is stated a single time.
struct Loss {
  std::string_view key, what, because;
};
inline constexpr Loss kLosses[] = {
    {"ellipse axes", "an ellipse returns with its principal axes and its own parameter; only its points are compared",
     "the writer gives an ellipse as a conic arc (104) in the frame of its principal axes, and the reader makes the "
     "ellipse from the conic's coefficients"},
    {"ellipse precision",
     "a large ellipse's points agree only within a quarter of a unit in the last written decimal times the cube of its "
     "larger semi-axis",
     "the writer gives the conic's coefficients as 1/a^2 and 1/b^2 with the precision's fixed decimals, so their "
     "significant digits fall with the square of the axes"},
    {"text lines", "a text of several laid-out lines returns as one text per line",
     "the writer gives each laid-out line of a text its own note (212)"},
    {"leader arrowheads", "a leader returns as its segments without arrowheads",
     "the reader makes a leader (214) into its segments and leaves the arrowhead out"},
    {"rect and point", "rects and points are not written",
     "the writer has no entity for the rect and point classes and passes over them"},
    {"top-level point", "a point entity on its own is not read", "the reader makes points only as parts of others"},
    {"clumps", "a clump returns as its members, each on its own",
     "the writer flattens a clump into the entities of its members and writes no group around them"},
    {"levels", "every object returns on the layer of level 0",
     "the writer gives every entity level 0, so layer names do not travel"},
};

inline const Loss& loss(std::string_view key) {
  for (const Loss& l : kLosses)
    if (l.key == key) return l;
  std::abort();
}

using P3 = std::array<double, 3>;

struct Rng {
  std::mt19937_64 g;
  explicit Rng(uint64_t seed) : g(seed * 7919 + 11) {}
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
  int32_t integer(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(g); }
  P3 point(double size) { return {uniform(-size, size), uniform(-size, size), uniform(-size, size)}; }
  // A random unit vector, not too close to any one axis's plane pair.
  P3 unit() {
    for (;;) {
      const P3 v = point(1);
      const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (l > 0.2 && l <= 1) return {v[0] / l, v[1] / l, v[2] / l};
    }
  }
};

inline P3 cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dist(const P3& a, const P3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// A unit vector at right angles to n.
inline P3 across(const P3& n) {
  const P3 t = std::fabs(n[0]) < 0.6 ? P3{1, 0, 0} : P3{0, 1, 0};
  P3 x = cross(n, t);
  const double l = std::hypot(x[0], x[1], x[2]);
  return {x[0] / l, x[1] / l, x[2] / l};
}

inline P3 at(GObj* o, double t) {
  P3 p{NAN, NAN, NAN};
  objEvalPt(o, t, p.data());
  return p;
}

// The largest distance from a point of a (sampled at 41 parameters) to the
// curve b: each of the four nearest local minima among 500 samples of b
// refined over its neighbouring spans.
inline double farthest(GObj* a, GObj* b) {
  constexpr int32_t kCoarse = 500;
  std::vector<P3> bs(kCoarse + 1);
  for (int32_t i = 0; i <= kCoarse; ++i) bs[static_cast<size_t>(i)] = at(b, static_cast<double>(i) / kCoarse);
  double worst = 0;
  for (int32_t k = 0; k <= 40; ++k) {
    const P3 p = at(a, k / 40.0);
    std::vector<std::pair<double, int32_t>> minima;
    for (int32_t i = 0; i <= kCoarse; ++i) {
      const double d = dist(p, bs[static_cast<size_t>(i)]);
      if ((i == 0 || d <= dist(p, bs[static_cast<size_t>(i - 1)])) &&
          (i == kCoarse || d <= dist(p, bs[static_cast<size_t>(i + 1)])))
        minima.emplace_back(d, i);
    }
    std::sort(minima.begin(), minima.end());
    double best = minima.front().first;
    for (size_t m = 0; m < std::min<size_t>(4, minima.size()); ++m) {
      const int32_t i = minima[m].second;
      // Ten samples of the interval, the nearest one's neighbours the next
      // interval: no need for the distance to fall to one side only.
      double t = static_cast<double>(i) / kCoarse, step = 1.0 / kCoarse;
      for (int32_t it = 0; it < 12; ++it) {
        double at_t = t, d = dist(p, at(b, t));
        for (int32_t j = -5; j <= 5; ++j) {
          const double u = std::clamp(t + step * j / 5, 0.0, 1.0), du = dist(p, at(b, u));
          if (du < d) at_t = u, d = du;
        }
        t = at_t;
        step /= 5;
        best = std::min(best, d);
      }
    }
    worst = std::max(worst, best);
  }
  return worst;
}

}  // namespace iges_round_trip
