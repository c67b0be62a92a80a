// The section analysis of star polygons of 10^3 to 10^6 line edges (a
// five-pointed star whose ten sides are bent into many short edges), against
// GEOS's area and centroid of the same polygon, in the same run. The
// analysis sorts the edges once and sweeps slabs of a few active edges, so
// its time should grow as n log n.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/bench_classes.h"
#include "classes/ver2d.h"
#include "model/group.h"

namespace {

using bench_classes::star;
using bench_classes::World;

void BM_Ver2DAnalyze(benchmark::State& state) {
  World world;
  const std::vector<double> v = star(state.range(0));
  const size_t n = v.size() / 2;
  grpBegin();
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const double p0[3] = {v[2 * i], v[2 * i + 1], 0}, p1[3] = {v[2 * j], v[2 * j + 1], 0};
    grpAdd(lineMake(p0, p1));
  }
  Group* g = grpEnd();
  SectionResults r{};
  int32_t code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(code = ver2DAnalyze(g, 0.01, 1, 0, 1, &r));
  state.counters["area"] = r.v[kSecArea];
  state.counters["status"] = code >> 16;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.SetComplexityN(static_cast<int64_t>(n));
  grpFree(g);
}

void BM_GeosAreaCentroid(benchmark::State& state) {
  const std::vector<double> v = star(state.range(0));
  const size_t n = v.size() / 2;
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(n + 1), 2);
  for (size_t i = 0; i <= n; ++i)
    GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), v[2 * (i % n)], v[2 * (i % n) + 1]);
  GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
  double area = 0, x = 0;
  for (auto _ : state) {
    GEOSArea_r(h, poly, &area);
    GEOSGeometry* c = GEOSGetCentroid_r(h, poly);
    GEOSGeomGetX_r(h, c, &x);
    GEOSGeom_destroy_r(h, c);
    benchmark::DoNotOptimize(x);
  }
  state.counters["area"] = area;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.SetComplexityN(static_cast<int64_t>(n));
  GEOSGeom_destroy_r(h, poly);
  GEOS_finish_r(h);
}

}  // namespace

BENCHMARK(BM_Ver2DAnalyze)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_GeosAreaCentroid)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
