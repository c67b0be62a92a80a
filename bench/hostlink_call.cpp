// A plug-in's call into the program through Hostlink.so: 10^7 calls of
// vectDot3 from a plug-in beside the same loop inside the program, same run.
// Goal: the plug-in's loop within 1.1 times the program's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "model/vect.h"
#include "bench/bench_paths.h"

namespace {

constexpr int32_t kCalls = 10000000;
const double kPoints[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3, 0.5, 0.25, 0.125, 3, 1, 4, 1, 5, 9, 2, 6, 5};
const double kB[3] = {0.3, -0.7, 1.1};

// The same loop as the plug-in's, compiled into the program.
double programDots(const double* points, const double* b, int32_t n) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += vectDot3(points + 3 * (i & 7), b);
  return sum;
}

using Dots = double (*)(const double*, const double*, int32_t);

Dots pluginDots() {
  static Dots dots = [] {
    void* lib = dlopen(benchBuildPath("bench/bench_hostlink_dots.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      std::fprintf(stderr, "%s\n", dlerror());
      std::exit(1);
    }
    return reinterpret_cast<Dots>(dlsym(lib, "hostlinkBenchDots"));
  }();
  return dots;
}

void BM_VectDot3InProgram(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(programDots(kPoints, kB, kCalls));
}
BENCHMARK(BM_VectDot3InProgram)->Unit(benchmark::kMillisecond);

void BM_VectDot3FromPlugin(benchmark::State& state) {
  Dots dots = pluginDots();
  // The program's own function answers, not the library's fallback.
  if (dots(kPoints, kB, 1) != vectDot3(kPoints, kB)) state.SkipWithError("the call did not reach the program");
  for (auto _ : state) benchmark::DoNotOptimize(dots(kPoints, kB, kCalls));
}
BENCHMARK(BM_VectDot3FromPlugin)->Unit(benchmark::kMillisecond);

}  // namespace
