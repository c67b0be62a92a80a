// Curve editing over a sheet window: "aTrim" of one long line by 10 000
// lines crossing it (time per cutter, all cuts collected and sorted once),
// and "aSubDivide" of 1 000 arcs into 8 pieces each (time per piece).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "classes/arcsub.h"
#include "model/group.h"
#include "tests/tools/snap_world.h"
#include "tools/subdiv.h"
#include "tools/trim.h"

namespace {

constexpr int kWidth = 1200, kHeight = 900;
constexpr int kCutters = 10000;
constexpr int kArcs = 1000;
constexpr int kPieces = 8;

// Takes both ends in window coordinates and lets the world turn them into the three-coordinate
// points lineMake needs.
GObj* lineAt(double x0, double y0, double x1, double y1) {
  double a[3], b[3];
  snap_world::World::at(x0, y0, a);
  snap_world::World::at(x1, y1, b);
  return lineMake(a, b);
}

void BM_TrimByManyCutters(benchmark::State& state) {
  snap_world::World world(kWidth, kHeight);
  if (!world.ok) {
    state.SkipWithError("the sheet did not start");
    return;
  }
  GObj* curve = lineAt(20, kHeight / 2.0, kWidth - 20, kHeight / 2.0);
  grpBegin();
  for (int i = 0; i < kCutters; ++i) {
    // Cutters start 0.114 apart, from 30 to 1169.886, and lean 7 to the right. They meet the curve
    // halfway up, at x + 3.5, so the crossings run from 33.5 to 1173.386, all inside the curve's
    // 20 to 1180.
    const double x = 30 + (kWidth - 60.0) * i / kCutters;
    grpAdd(lineAt(x, kHeight / 2.0 - 40, x + 7, kHeight / 2.0 + 40));
  }
  Group* cutters = grpEnd();
  Group* one = grpObj(curve);
  // The 0.3 puts the click between two crossings instead of on one: cutter 4971 crosses at 600.194
  // and cutter 4972 at 600.308, with the click at 600.3.
  const double click[2] = {kWidth / 2.0 + 0.3, kHeight / 2.0};
  double ns = 0;
  for (auto _ : state) {
    Group* picked = nullptr;
    Group* rest = nullptr;
    const auto start = std::chrono::steady_clock::now();
    trimRun(click, one, cutters, 0, &picked, &rest);
    // Only trimRun lies between the two clock readings. Freeing the results counts in the
    // benchmark's own time but not in "us/cutter".
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    grpFree(picked);
    grpFree(rest);
  }
  state.counters["us/cutter"] = ns / 1000 / static_cast<double>(state.iterations()) / kCutters;
  grpFree(one);
  grpFree(cutters);
}
BENCHMARK(BM_TrimByManyCutters)->Unit(benchmark::kMillisecond);

void BM_SubDivideArcs(benchmark::State& state) {
  snap_world::World world(kWidth, kHeight);
  if (!world.ok) {
    state.SkipWithError("the sheet did not start");
    return;
  }
  grpBegin();
  for (int i = 0; i < kArcs; ++i) {
    // Forty columns 28 apart and 25 rows 32 apart: centres reach (1132, 808), so arcs of radius 12
    // stay inside the window and clear of their neighbours.
    const double cx = 40 + (i % 40) * 28.0, cy = 40 + (i / 40) * 32.0;
    double c[3], s[3], e[3];
    snap_world::World::at(cx, cy, c);
    snap_world::World::at(cx + 12, cy, s);
    snap_world::World::at(cx, cy - 12, e);
    const double n[3] = {0, 0, 1};
    // Start and end both lie 12 from the centre, at right angles to each other, so one radius fits
    // both.
    grpAdd(makeArc(s, c, e, n));
  }
  Group* arcs = grpEnd();
  double ns = 0;
  for (auto _ : state) {
    Group* out = nullptr;
    const auto start = std::chrono::steady_clock::now();
    subDivideGroup(arcs, kPieces, &out);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    grpFree(out);
  }
  // Divides by the 8000 pieces of a round, 1000 arcs times 8.
  state.counters["us/piece"] = ns / 1000 / static_cast<double>(state.iterations()) / (kArcs * kPieces);
  grpFree(arcs);
}
BENCHMARK(BM_SubDivideArcs)->Unit(benchmark::kMillisecond);

}  // namespace
