// Interning 10^4 character styles with repeats against a std::unordered_set
// of the same keys (size, flag): the table's linear search is what the
// ratio shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "fe/exec.h"
#include "model/style.h"

namespace {

constexpr int32_t kStyles = 10000;
constexpr int32_t kDistinct = 200;

int32_t keyOf(int32_t i) { return (i * 7919) % kDistinct; }

void BM_StyleIntern(benchmark::State& state) {
  feInitFresh();
  styleClassInit();
  for (auto _ : state) {
    std::vector<Style*> held;
    held.reserve(kStyles);
    for (int32_t i = 0; i < kStyles; ++i) {
      Style* s = styleNew(kStyleChar);
      s->chr.size = static_cast<float>(keyOf(i) % 40 + 6);
      s->chr.flag = static_cast<uint16_t>(keyOf(i) / 40);
      styleRef(s);
      held.push_back(styleIntern(s));
    }
    for (Style* s : held) styleUnref(s);
  }
  styleClose();
  feClose();
}
BENCHMARK(BM_StyleIntern);

void BM_UnorderedSet(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_set<uint64_t> set;
    for (int32_t i = 0; i < kStyles; ++i) {
      const uint64_t key = static_cast<uint64_t>(keyOf(i) % 40 + 6) << 16 | static_cast<uint64_t>(keyOf(i) / 40);
      benchmark::DoNotOptimize(set.insert(key));
    }
  }
}
BENCHMARK(BM_UnorderedSet);

}  // namespace
