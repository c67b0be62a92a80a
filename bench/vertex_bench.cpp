// Interning vertices against a std::unordered_map keyed on the 24 coordinate
// bytes, on the same stream of 10^6 points (30% repeats of recent points).
// "Ring": each point replaces the oldest of 10 000 held slots, as editing a
// drawing does. "HoldAll": every point stays held until the end, then all
// are released.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "model/vertex.h"

namespace {

constexpr size_t kCalls = 1000000;
constexpr size_t kRing = 10000;

struct Point {
  double p[3];
};

// Built on the first call from a fixed seed and then shared. The benchmarks call it before their
// timed loops, so generating the points is not measured.
const std::vector<Point>& stream() {
  static std::vector<Point> points = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(-500, 500);
    std::vector<Point> v;
    v.reserve(kCalls);
    for (size_t i = 0; i < kCalls; ++i) {
      // A repeat copies a point 1 to 5000 places back: at i = 10 the index is 9 minus 0 to 9. That
      // is less than kRing, so in the ring runs the copied point is still held. The i > 0 test
      // avoids a remainder by zero.
      if (i > 0 && rng() % 10 < 3) v.push_back(v[i - 1 - rng() % std::min<size_t>(i, 5000)]);
      else v.push_back(Point{{coord(rng), coord(rng), coord(rng)}});
    }
    return v;
  }();
  return points;
}

using Key = std::array<uint64_t, 3>;
struct KeyHash {
  size_t operator()(const Key& k) const {
    // The multipliers make the coordinate's position count. With a plain XOR, swapped coordinates
    // would collide and two equal ones would cancel.
    return std::hash<uint64_t>()(k[0] ^ (k[1] * 0x9E3779B97F4A7C15ull) ^ (k[2] * 0xC2B2AE3D27D4EB4Full));
  }
};
using Map = std::unordered_map<Key, uint32_t, KeyHash>;

Key keyOf(const Point& pt) {
  Key k;
  // Keys compare as raw bits, so 0.0 and -0.0 would be different keys.
  std::memcpy(k.data(), pt.p, sizeof k);
  return k;
}

void mapRelease(Map& m, Map::iterator& slot, bool& held) {
  if (held && --slot->second == 0) m.erase(slot);
  held = false;
}

void BM_VertexRing(benchmark::State& state) {
  const auto& pts = stream();
  for (auto _ : state) {
    vertexTableInit();
    std::vector<Vertex*> slots(kRing, nullptr);
    for (size_t i = 0; i < kCalls; ++i) {
      Point p = pts[i];
      // The copy p keeps the shared stream unchanged whatever the call does to its argument. Once
      // i reaches kRing, the slot already holds the vertex from kRing calls earlier.
      vertexSet(p.p, &slots[i % kRing]);
    }
    // The slots still hold vertices after the last point, and they are released before the table
    // closes.
    for (Vertex*& s : slots) vertexRelease(&s);
    vertexTableClose();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_VertexRing)->Unit(benchmark::kMillisecond);

void BM_MapRing(benchmark::State& state) {
  const auto& pts = stream();
  for (auto _ : state) {
    Map m;
    std::vector<Map::iterator> slots(kRing);
    std::vector<bool> held(kRing, false);
    for (size_t i = 0; i < kCalls; ++i) {
      size_t s = i % kRing;
      auto it = m.try_emplace(keyOf(pts[i]), 0).first;
      // A new entry starts at 0 and becomes 1 here. Counting up before the old slot is released
      // matters when both are the same key: the count goes 1, 2, 1 and the entry is not erased and
      // lost.
      ++it->second;
      // std::vector<bool> has no real bool to bind to mapRelease's reference, so a local copy is
      // passed and held[s] is set by hand afterwards.
      bool h = held[s];
      mapRelease(m, slots[s], h);
      slots[s] = it;
      held[s] = true;
    }
    for (size_t s = 0; s < kRing; ++s) {
      bool h = held[s];
      mapRelease(m, slots[s], h);
    }
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_MapRing)->Unit(benchmark::kMillisecond);

void BM_VertexHoldAll(benchmark::State& state) {
  const auto& pts = stream();
  // Allocated once outside the loop. Each iteration overwrites all the entries before releasing
  // them.
  std::vector<Vertex*> held(kCalls);
  for (auto _ : state) {
    vertexTableInit();
    for (size_t i = 0; i < kCalls; ++i) {
      Point p = pts[i];
      held[i] = vertexIntern(p.p);
    }
    for (Vertex*& v : held) vertexRelease(&v);
    vertexTableClose();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_VertexHoldAll)->Unit(benchmark::kMillisecond);

void BM_MapHoldAll(benchmark::State& state) {
  const auto& pts = stream();
  std::vector<Map::iterator> held(kCalls);
  for (auto _ : state) {
    Map m;
    for (size_t i = 0; i < kCalls; ++i) {
      held[i] = m.try_emplace(keyOf(pts[i]), 0).first;
      ++held[i]->second;
    }
    for (auto& it : held)
      if (--it->second == 0) m.erase(it);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_MapHoldAll)->Unit(benchmark::kMillisecond);

}  // namespace
