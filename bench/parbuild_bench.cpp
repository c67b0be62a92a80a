// The constraint builder alone: a zigzag chain of n points whose lines share
// their ends (each inner vertex is added twice and merged), at 10^3, 10^4 and
// 10^5 points. Goal: the time per point within 2x across the sizes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dimension/parbuild.h"
#include "dimension/parstore.h"
#include "fe/exec.h"
#include "model/gobj.h"

namespace {

void setUpOnce() {
  static const bool done = [] {
    feInitFresh();
    objInit();
    parClassesInit();
    return true;
  }();
  (void)done;
}

Vertex* vertex(int64_t i) { return reinterpret_cast<Vertex*>((i + 1) * 16); }

void BM_BuildChain(benchmark::State& state) {
  setUpOnce();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    parCleanup();
    for (int64_t i = 0; i + 1 < n; ++i) {
      const double p[2] = {static_cast<double>(i), static_cast<double>(i % 2)};
      const double q[2] = {static_cast<double>(i + 1), static_cast<double>((i + 1) % 2)};
      parAddPoint(p, vertex(2 * i));
      parAddPoint(q, vertex(2 * i + 1));
      parAddLine(p, q);
    }
    const double origin[3] = {0, 0, 0};
    benchmark::DoNotOptimize(parCheckGeometry(origin));
  }
  state.SetItemsProcessed(state.iterations() * n);
  parCleanup();
}
BENCHMARK(BM_BuildChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
