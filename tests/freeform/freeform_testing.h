// Random clamped splines for the kernel's tests: orders, spans, repeated
// interior knots and weights from a seeded generator, as MakeSpline takes
// them.
#pragma once

#include <random>
#include <vector>

#include "freeform/spline.h"

namespace freeform_testing {

struct Arrays {
  int32_t order = 0, count = 0;
  std::vector<double> x, y, z, w, knots;  // w empty when not rational; rows homogeneous
  const double* weights() const { return w.empty() ? nullptr : w.data(); }
  Spline* make() const { return MakeSpline(order, count, 0, x.data(), y.data(), z.data(), weights(), knots.data()); }
  Spline* makeBSpline() const {
    return splMakeBSpline(order, count, 0, x.data(), y.data(), z.data(), weights(), knots.data());
  }
};

struct Rng {
  std::mt19937_64 g{20261216};
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
  int32_t integer(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(g); }

  // Spans well apart (a fifth to one unit each, over an offset range), one
  // interior knot in five repeated up to order - 1 times.
  Arrays spline(int32_t order, int32_t spans, bool rational) {
    Arrays a;
    a.order = order;
    double at = uniform(-5, 5);
    for (int32_t i = 0; i < order; ++i) a.knots.push_back(at);
    for (int32_t s = 1; s < spans; ++s) {
      at += uniform(0.2, 1.0);
      const int32_t m = order > 2 && integer(0, 4) == 0 ? integer(2, order - 1) : 1;
      for (int32_t i = 0; i < m; ++i) a.knots.push_back(at);
    }
    at += uniform(0.2, 1.0);
    for (int32_t i = 0; i < order; ++i) a.knots.push_back(at);
    a.count = static_cast<int32_t>(a.knots.size()) - order;
    for (int32_t i = 0; i < a.count; ++i) {
      const double w = rational ? uniform(0.5, 2.0) : 1.0;
      a.x.push_back(uniform(-10, 10) * w);
      a.y.push_back(uniform(-10, 10) * w);
      a.z.push_back(uniform(-10, 10) * w);
      if (rational) a.w.push_back(w);
    }
    return a;
  }
};

}  // namespace freeform_testing
