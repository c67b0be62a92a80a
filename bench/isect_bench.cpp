// The curve kernels on analytic test curves: the length of an ellipse (and
// its time as a multiple of GSL's elliptic integral for the same perimeter),
// and the intersections of a line with a circle and of a wave crossing a
// line 101 times, each with the curve messages it sends per call.
#include <benchmark/benchmark.h>
#include <gsl/gsl_mode.h>
#include <gsl/gsl_sf_ellint.h>

#include <chrono>

#include "fe/class.h"
#include "model/curvelen.h"
#include "model/isect.h"
#include "tests/model/kernel_curves.h"

namespace {

using namespace kernel_curves;

struct Registered {
  Registered() { defineClasses(); }
};

void countMessages(benchmark::State& state, int64_t before) {
  state.counters["messages/call"] =
      benchmark::Counter(static_cast<double>(sentTotal() - before), benchmark::Counter::kAvgIterations);
}

double nsPerCall(auto&& fn, int n) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) fn();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
}

void BM_SuperLengthEllipse(benchmark::State& state) {
  static Registered registered;
  GObj* e = arc(0, 0, 3, 1, 0, 2 * kPi);
  const double ecc = std::sqrt(1 - 1.0 / 9);
  const double gslNs =
      nsPerCall([&] { benchmark::DoNotOptimize(4 * 3 * gsl_sf_ellint_E(kPi / 2, ecc, GSL_PREC_DOUBLE)); }, 20000);
  const int64_t before = sentTotal();
  double length = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(SuperLength(e, 0, 1, 1e-9, &length));
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                    static_cast<double>(state.iterations());
  countMessages(state, before);
  state.counters["x_gsl"] = ns / gslNs;
  objFree(e);
}
BENCHMARK(BM_SuperLengthEllipse);

void intersectBench(benchmark::State& state, GObj* a, GObj* b, int expected) {
  const int64_t before = sentTotal();
  for (auto _ : state) {
    IsectReq req{};
    req.curveA = a;
    req.curveB = b;
    req.tol = 1e-9;
    if (intersect(&req) != expected) state.SkipWithError("wrong number of intersections");
    if (req.release) req.release(&req);
  }
  countMessages(state, before);
  objFree(a);
  objFree(b);
}

void BM_IntersectLineCircle(benchmark::State& state) {
  static Registered registered;
  intersectBench(state, line(-3, 0.5, 3, 0.5), circle(0, 0, 2), 2);
}
BENCHMARK(BM_IntersectLineCircle);

void BM_IntersectWaveLine(benchmark::State& state) {
  static Registered registered;
  intersectBench(state, wave(1, kPi, 0.5, 300), line(0, 0, 301, 0), 101);
}
BENCHMARK(BM_IntersectWaveLine);

}  // namespace
