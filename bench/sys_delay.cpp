// "aDelay" on the real clock: the wall time of each wait and the share of it
// the processor spends busy (goal: under a tenth), as the counter cpu_share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

#include "fe/exec.h"
#include "platform/testing.h"
#include "app/sysops.h"

namespace {

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Delay(benchmark::State& state) {
  static bool ready = [] {
    feInitFresh();
    uiSysInit();
    uiBuiltinsInit();
    platform::testing::useRealClock(true);
    return true;
  }();
  benchmark::DoNotOptimize(ready);
  std::string script = std::to_string(state.range(0)) + " aDelay";
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double c0 = processSeconds();
    auto w0 = std::chrono::steady_clock::now();
    feExecute(script.c_str());
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    cpu += processSeconds() - c0;
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_Delay)->Arg(5)->Arg(50)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
