// The spline kernel's hot paths: a point or derivative of the piecewise
// form (what drawing and searching evaluate thousands of times), the same
// on the B-spline form, and building the piecewise form of a long cubic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "freeform/spleval.h"
#include "freeform/spline.h"

namespace {

// A clamped curve of the order with the spans, knots evenly spread, the
// control points on a wave.
struct Curve {
  std::vector<double> x, y, z, w, knots;
  int32_t order, count;
  Curve(int32_t k, int32_t spans, bool rational) : order(k), count(spans + k - 1) {
    for (int32_t i = 0; i < k; ++i) knots.push_back(0);
    for (int32_t s = 1; s < spans; ++s) knots.push_back(s);
    for (int32_t i = 0; i < k; ++i) knots.push_back(spans);
    for (int32_t i = 0; i < count; ++i) {
      const double wt = rational ? 1 + 0.5 * std::sin(i) : 1;
      x.push_back(i * wt);
      y.push_back(std::sin(0.3 * i) * wt);
      z.push_back(0);
      w.push_back(wt);
    }
  }
  Spline* make(bool rational) const {
    return MakeSpline(order, count, 0, x.data(), y.data(), z.data(), rational ? w.data() : nullptr, knots.data());
  }
};

void evaluate(benchmark::State& state, bool piecewise) {
  splTablesInit();
  const int32_t order = static_cast<int32_t>(state.range(0)), type = static_cast<int32_t>(state.range(1));
  const bool rational = state.range(2) != 0;
  Spline* p = Curve(order, 100, rational).make(rational);
  const Spline* s = piecewise ? p : splLinkedForm(p);
  double out[3];
  int i = 0;
  for (auto _ : state) {
    splEval(s, (i++ % 997) / 997.0, type, 1, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  FreeSpline(p);
}

void BM_EvalPiecewise(benchmark::State& state) { evaluate(state, true); }
void BM_EvalBSpline(benchmark::State& state) { evaluate(state, false); }
BENCHMARK(BM_EvalPiecewise)->ArgsProduct({{2, 4, 16}, {0, 1, 2}, {0, 1}});
BENCHMARK(BM_EvalBSpline)->ArgsProduct({{2, 4, 16}, {0, 1, 2}, {0, 1}});

void BM_MakeSplineLongCubic(benchmark::State& state) {
  const Curve c(4, static_cast<int32_t>(state.range(0)), true);
  for (auto _ : state) FreeSpline(c.make(true));
  state.SetItemsProcessed(state.iterations() * c.count);
}
BENCHMARK(BM_MakeSplineLongCubic)->Arg(100)->Arg(10000);

void BM_DeCasteljau(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> v(n), left(n), right(n);
  for (int32_t i = 0; i < n; ++i) v[i] = std::sin(i);
  for (auto _ : state) {
    splDeCasteljau(v.data(), n, 0.37, left.data(), right.data());
    benchmark::DoNotOptimize(left.data());
  }
}
BENCHMARK(BM_DeCasteljau)->Arg(4)->Arg(16);

}  // namespace
