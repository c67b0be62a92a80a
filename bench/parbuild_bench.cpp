// The constraint builder alone: a zigzag chain of n points whose lines share
// their ends (each inner vertex is added twice and merged), at 10^3, 10^4 and
// 10^5 points. Goal: the time per point of the whole build (BM_BuildChain)
// within 2x across the sizes. BM_BuildSteps parts it: the points only (0),
// with the lines (1), with the geometric check (2).
//
// One build at the largest size runs first: the store keeps its handle
// table and index from problem to problem (and as much record memory as the
// last problem used), so in a running program a resolve after the first
// large one finds them grown; without it whichever size ran first would pay
// for the growing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dimension/parbuild.h"
#include "dimension/parstore.h"
#include "fe/exec.h"
#include "model/gobj.h"

namespace {

Vertex* vertex(int64_t i) { return reinterpret_cast<Vertex*>((i + 1) * 16); }

void buildChain(int64_t n, int64_t steps) {
  parCleanup();
  for (int64_t i = 0; i + 1 < n; ++i) {
    const double p[2] = {static_cast<double>(i), static_cast<double>(i % 2)};
    const double q[2] = {static_cast<double>(i + 1), static_cast<double>((i + 1) % 2)};
    parAddPoint(p, vertex(2 * i));
    parAddPoint(q, vertex(2 * i + 1));
    if (steps >= 1) parAddLine(p, q);
  }
  const double origin[3] = {0, 0, 0};
  if (steps >= 2) benchmark::DoNotOptimize(parCheckGeometry(origin));
}

void setUpOnce() {
  static const bool done = [] {
    feInitFresh();
    objInit();
    parClassesInit();
    buildChain(100000, 2);
    return true;
  }();
  (void)done;
}

void BM_BuildChain(benchmark::State& state) {
  setUpOnce();
  for (auto _ : state) buildChain(state.range(0), 2);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  parCleanup();
}
BENCHMARK(BM_BuildChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildSteps(benchmark::State& state) {
  setUpOnce();
  for (auto _ : state) buildChain(state.range(0), state.range(1));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  parCleanup();
}
BENCHMARK(BM_BuildSteps)->ArgsProduct({{1000, 100000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
