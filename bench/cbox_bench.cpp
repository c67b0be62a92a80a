// Boxes per second through the compact-box path (cboxMake, then cboxUnion
// into a running box) against the plainest alternative over the same
// points: a cast to single precision with per-coordinate min and max. Both
// keep every object's box, as the object headers do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/cbox.h"

namespace {

constexpr int kBoxes = 4096;

// Corner pairs in drawing-sized ranges, half of them given the wrong way
// round so that ordering has work to do.
const std::vector<double>& corners() {
  static const std::vector<double> points = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> at(-500.0, 500.0);
    std::uniform_real_distribution<double> size(0.0, 40.0);
    std::vector<double> v;
    for (int i = 0; i < kBoxes; ++i) {
      double p[3];
      double q[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = at(rng);
        q[k] = p[k] + size(rng);
      }
      if (i % 2) std::swap(p, q);
      v.insert(v.end(), p, p + 3);
      v.insert(v.end(), q, q + 3);
    }
    return v;
  }();
  return points;
}

void BM_CboxMakeUnion(benchmark::State& state) {
  const std::vector<double>& points = corners();
  std::vector<int16_t> boxes(kBoxes * 6);
  for (auto _ : state) {
    CompactBox all;
    cboxEmpty(all);
    for (int i = 0; i < kBoxes; ++i) {
      double p[3];
      double q[3];
      std::copy_n(&points[i * 6], 3, p);
      std::copy_n(&points[i * 6 + 3], 3, q);
      int16_t* box = &boxes[i * 6];
      cboxMake(p, q, box);
      cboxUnion(box, all);
    }
    benchmark::DoNotOptimize(all);
    benchmark::DoNotOptimize(boxes.data());
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_CboxMakeUnion);

void BM_FloatCastMinMax(benchmark::State& state) {
  const std::vector<double>& points = corners();
  std::vector<float> boxes(kBoxes * 6);
  for (auto _ : state) {
    float all[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int i = 0; i < kBoxes; ++i) {
      const double* p = &points[i * 6];
      const double* q = p + 3;
      float* box = &boxes[i * 6];
      for (int k = 0; k < 3; ++k) {
        box[k] = static_cast<float>(std::min(p[k], q[k]));
        box[3 + k] = static_cast<float>(std::max(p[k], q[k]));
        all[k] = std::min(all[k], box[k]);
        all[3 + k] = std::max(all[3 + k], box[3 + k]);
      }
    }
    benchmark::DoNotOptimize(all);
    benchmark::DoNotOptimize(boxes.data());
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_FloatCastMinMax);

}  // namespace

namespace {
// The key conversion alone, six keys a box: most of cboxMake's time.
void BM_KeysOnly(benchmark::State& state) {
  const std::vector<double>& points = corners();
  for (auto _ : state) {
    int16_t keys[6];
    int sum = 0;
    for (int i = 0; i < kBoxes; ++i) {
      cboxFromDoubles(-1, 3, &points[i * 6], keys);
      cboxFromDoubles(+1, 3, &points[i * 6 + 3], keys + 3);
      sum += keys[0] + keys[5];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_KeysOnly);
}  // namespace
