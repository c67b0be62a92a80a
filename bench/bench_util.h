// What several benchmarks share: the headless user interface they start,
// and a ratio of two pieces of work timed in turn.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/uistart.h"
#include "fe/exec.h"

// The user interface on the headless back-end, as the program starts it.
inline void benchUiStart() {
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  uiConnectFrame();
  if (feInitFresh() != 0) std::abort();
  uiInit();
}

// Runs `work` and then `base` in each iteration and puts work ÷ base under
// `counter`: both in turn, so that the ratio is read from one machine state.
// `after` runs untimed at the end of each iteration.
template <class Work, class Base, class After>
void benchRatio(benchmark::State& state, const char* counter, Work work, Base base, After after) {
  using Clock = std::chrono::steady_clock;
  double worked = 0, based = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    work();
    auto t1 = Clock::now();
    base();
    auto t2 = Clock::now();
    after();
    worked += std::chrono::duration<double>(t1 - t0).count();
    based += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters[counter] = based > 0 ? worked / based : 0;
}

template <class Work, class Base>
void benchRatio(benchmark::State& state, const char* counter, Work work, Base base) {
  benchRatio(state, counter, work, base, [] {});
}
