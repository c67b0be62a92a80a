// The spline's hot paths past evaluation: flattening a long cubic and a
// rational quadratic at drawing and output tolerances (message 337), and
// the crossings of a long cubic with a segment that cuts it many times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/alloc.h"
#include "freeform/splcross.h"
#include "freeform/spldraw.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"

namespace {

// A clamped curve of the order over 100 spans, its control points on a wave.
Spline* wave(int32_t k, bool rational) {
  const int32_t spans = 100, count = spans + k - 1;
  std::vector<double> x, y, z, w, knots;
  for (int32_t i = 0; i < k; ++i) knots.push_back(0);
  for (int32_t s = 1; s < spans; ++s) knots.push_back(s);
  for (int32_t i = 0; i < k; ++i) knots.push_back(spans);
  for (int32_t i = 0; i < count; ++i) {
    const double wt = rational ? 1 + 0.5 * std::sin(i) : 1;
    x.push_back(10 * i * wt);
    y.push_back(30 * std::sin(0.7 * i) * wt);
    z.push_back(0);
    w.push_back(wt);
  }
  return MakeSpline(k, count, 0, x.data(), y.data(), z.data(), rational ? w.data() : nullptr, knots.data());
}

int countPoint(const double*, void* data) {
  ++*static_cast<int64_t*>(data);
  return 0;
}

void flatten(benchmark::State& state) {
  splTablesInit();
  const bool rational = state.range(0) != 0;
  const double tol = std::pow(10.0, -static_cast<double>(state.range(1)));
  Spline* s = wave(rational ? 3 : 4, rational);
  int64_t points = 0;
  for (auto _ : state) splineLinearize(s, tol, countPoint, countPoint, &points);
  state.SetItemsProcessed(points);
  FreeSpline(s);
}
BENCHMARK(flatten)->ArgsProduct({{0, 1}, {2, 4, 6}});

void crossings(benchmark::State& state) {
  splTablesInit();
  Spline* s = wave(4, false);
  const double p0[3] = {-10, 0.5, 0}, p1[3] = {1100, -0.5, 0};
  int64_t found = 0;
  for (auto _ : state) {
    double *ts = nullptr, *us = nullptr;
    int32_t n = 0;
    splSegmentIntersect(s, p0, p1, &ts, &us, &n);
    found += n;
    uFree(&ts);
    uFree(&us);
  }
  state.SetItemsProcessed(found);
  FreeSpline(s);
}
BENCHMARK(crossings);

}  // namespace
