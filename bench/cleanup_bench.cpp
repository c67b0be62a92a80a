// "aCleanUp" of 100 000 lines of which 10 % repeat another, against a
// std::unordered_set keyed by the same boxes (x and y of both corners), in
// the same run. The goal is within 3 times the set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <unordered_set>
#include <vector>

#include "app/objops.h"
#include "bench/bench_classes.h"
#include "classes/classesc.h"
#include "model/gobj.h"
#include "model/group.h"

namespace {

// Measures the program's duplicate removal and a hash set on identical input: both benchmarks call
// segments(), whose fixed seed yields the same coordinates each time. BM_CleanUp turns them into a
// group of line objects and times aCleanUp on it; BM_UnorderedSet turns them into ordered boxes
// and times filling a set. Each reports its surviving count as "kept", so the two results can be
// compared.
constexpr int kLines = 100000;

// x0 y0 x1 y1 per line; every tenth repeats an earlier line.
std::vector<double> segments() {
  std::mt19937 rng(4711);
  std::uniform_real_distribution<double> coord(0, 10000);
  std::vector<double> s;
  for (int i = 0; i < kLines; ++i) {
    if (i % 10 == 9) {
      // Picks any earlier line, perhaps itself a repeat, and scales to its first coordinate: at i
      // = 9 the draw is 0 to 8, so j is at most 32.
      const size_t j = std::uniform_int_distribution<size_t>(0, static_cast<size_t>(i) - 1)(rng) * 4;
      s.insert(s.end(), {s[j], s[j + 1], s[j + 2], s[j + 3]});
    } else {
      s.insert(s.end(), {coord(rng), coord(rng), coord(rng), coord(rng)});
    }
  }
  return s;
}

using bench_classes::World;

Group* makeLines(const std::vector<double>& s) {
  grpBegin();
  for (size_t i = 0; i < s.size(); i += 4) {
    const double a[3] = {s[i], s[i + 1], 0}, b[3] = {s[i + 2], s[i + 3], 0};
    grpAdd(lineMake(a, b));
  }
  return grpEnd();
}

void BM_CleanUp(benchmark::State& state) {
  World world;
  const std::vector<double> s = segments();
  int64_t kept = 0;
  for (auto _ : state) {
    // Building the group and, further down, counting and freeing stay off the clock, so that only
    // aCleanUp is measured.
    state.PauseTiming();
    Group* g = makeLines(s);
    state.ResumeTiming();
    void* out = nullptr;
    aCleanUp(g, &out);
    state.PauseTiming();
    kept = CountGroup(static_cast<Group*>(out));
    grpFree(static_cast<Group*>(out));
    grpFree(g);
    state.ResumeTiming();
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * kLines);
}

struct Box {
  double v[4];
  // Comparing bytes is enough because the repeats are exact copies; it would tell 0.0 from -0.0.
  bool operator==(const Box& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
struct BoxHash {
  size_t operator()(const Box& b) const {
    double c[6] = {b.v[0], b.v[1], 0, b.v[2], b.v[3], 0};
    return objOpsBoxHash(c);
  }
};

void BM_UnorderedSet(benchmark::State& state) {
  const std::vector<double> s = segments();
  std::vector<Box> boxes;
  // Ordering the corners gives a line and its reverse the same box; the two diagonals of one
  // rectangle also coincide.
  for (size_t i = 0; i < s.size(); i += 4)
    boxes.push_back(Box{{std::min(s[i], s[i + 2]), std::min(s[i + 1], s[i + 3]), std::max(s[i], s[i + 2]),
                         std::max(s[i + 1], s[i + 3])}});
  int64_t kept = 0;
  for (auto _ : state) {
    std::unordered_set<Box, BoxHash> seen;
    // Room for 125002 boxes up front, so that no rehash falls into the timing.
    seen.reserve(boxes.size() + boxes.size() / 4 + 2);
    for (const Box& b : boxes) seen.insert(b);
    kept = static_cast<int64_t>(seen.size());
    benchmark::DoNotOptimize(seen);
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(BM_CleanUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet)->Unit(benchmark::kMillisecond);
