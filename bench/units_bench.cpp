// Typed values per second: formatting a length in the current units and
// reading one back through the expression evaluator, each beside the C
// library's nearest counterpart over the same values (snprintf "%g" and
// strtod), so that the ratio is measured in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/units.h"

namespace {

constexpr int kValues = 1024;

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    unitDefine("inch inches \"", 13, 1, 25.4);
    unitDefine("millimeter millimeters mm", 25, 1 / 25.4, 1);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> at(-500.0, 500.0);
    std::vector<double> out(kValues);
    for (double& d : out) d = at(rng);
    return out;
  }();
  return v;
}

// The texts the formatter writes for the values.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> out;
    for (double d : values()) {
      char buffer[64];
      unitLengthToStr(d, buffer, sizeof buffer, 255);
      out.emplace_back(buffer);
    }
    return out;
  }();
  return t;
}

void BM_UnitFormat(benchmark::State& state) {
  const std::vector<double>& v = values();
  char buffer[64];
  for (auto _ : state) {
    for (double d : v) {
      unitLengthToStr(d, buffer, sizeof buffer, 255);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_UnitFormat);

void BM_SnprintfG(benchmark::State& state) {
  const std::vector<double>& v = values();
  char buffer[64];
  for (auto _ : state) {
    for (double d : v) {
      std::snprintf(buffer, sizeof buffer, "%g", d);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_SnprintfG);

void BM_UnitParse(benchmark::State& state) {
  const std::vector<std::string>& t = texts();
  for (auto _ : state) {
    for (const std::string& s : t) {
      double d;
      aStringToLength(s.data(), static_cast<int32_t>(s.size()), &d);
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_UnitParse);

void BM_Strtod(benchmark::State& state) {
  const std::vector<std::string>& t = texts();
  for (auto _ : state) {
    for (const std::string& s : t) {
      double d = std::strtod(s.c_str(), nullptr);
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Strtod);

}  // namespace
