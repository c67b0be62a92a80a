// The snap assistant over 50 000 random short lines and circles in a sheet
// window, the cursor along a scripted path: the median and 99th percentile
// of one snap with the default string, and the candidate gathering alone
// (the "n" string gathers, then takes the free point) against a
// Boost.Geometry R-tree box query of the same objects' boxes around the
// same cursor, and the spatial index's walk of that rectangle alone (gathering
// also asks each object whether the cursor's aperture hits it). Goal: within
// 3x of the R-tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/tools/snap_world.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using RTree = bgi::rtree<std::pair<BBox, int>, bgi::quadratic<16>>;

constexpr int kWidth = 1200, kHeight = 900;
constexpr int kObjects = 50000;
constexpr int kPathPoints = 2000;
constexpr int kRadius = 8;

BBox worldBox(double x0, double y0, double x1, double y1) {
  double a[3], b[3];
  snap_world::World::at(x0, y0, a);
  snap_world::World::at(x1, y1, b);
  return BBox(BPoint(std::min(a[0], b[0]), std::min(a[1], b[1])), BPoint(std::max(a[0], b[0]), std::max(a[1], b[1])));
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_SnapAlongAPath(benchmark::State& state) {
  snap_world::World world(kWidth, kHeight);
  if (!world.ok) {
    state.SkipWithError("the sheet did not start");
    return;
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(10, kWidth - 10), y(10, kHeight - 10), len(4, 24), turn(0, 2 * M_PI),
      radius(2, 10);
  std::vector<std::pair<BBox, int>> boxes;
  for (int i = 0; i < kObjects; ++i) {
    const double px = x(rng), py = y(rng);
    if (i % 4 == 3) {
      const double r = radius(rng);
      world.circle(px, py, r);
      boxes.emplace_back(worldBox(px - r, py - r, px + r, py + r), i);
    } else {
      const double l = len(rng), t = turn(rng);
      world.line(px, py, px + l * std::cos(t), py + l * std::sin(t));
      boxes.emplace_back(worldBox(px, py, px + l * std::cos(t), py + l * std::sin(t)), i);
    }
  }
  world.endCommand();
  const RTree tree(boxes.begin(), boxes.end());
  // A slow spiral over the window, as a hand moves the mouse.
  std::vector<std::pair<int32_t, int32_t>> path;
  for (int i = 0; i < kPathPoints; ++i) {
    const double t = 12 * M_PI * i / kPathPoints, r = 40 + 360.0 * i / kPathPoints;
    path.emplace_back(static_cast<int32_t>(kWidth / 2 + r * std::cos(t)), static_cast<int32_t>(kHeight / 2 + r * std::sin(t)));
  }

  using Clock = std::chrono::steady_clock;
  auto snapEach = [&](const char* letters, std::vector<double>* times) {
    SnapState s{};
    daBegin(&s);
    for (const auto& [px, py] : path) {
      s.hitRadius = kRadius;
      std::strncpy(s.snapStr, letters, sizeof s.snapStr - 1);
      s.screen[0] = px;
      s.screen[1] = py;
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(daSnap(&s));
      times->push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    daEnd(&s);
    std::free(s.dirs);
  };
  // The spatial index's walk alone over the same rectangle, every object in it counted.
  auto walkEach = [&](std::vector<double>* times) {
    Sieve* sieve = world.model->sieve;
    size_t found = 0;
    for (const auto& [px, py] : path) {
      const RECT r{px - kRadius, py - kRadius, px + kRadius, py + kRadius};
      const auto t0 = Clock::now();
      sieveEnum(sieve, [](GObj*, void* n) { return ++*static_cast<size_t*>(n), 0; }, &found, 0, &r, 0, 0);
      times->push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    benchmark::DoNotOptimize(found);
  };
  std::vector<double> full, gather, walk, rtree;
  size_t hits = 0;
  for (auto _ : state) {
    snapEach("ecqxm%vtpi rbai Ai gi o", &full);
    snapEach("n", &gather);
    walkEach(&walk);
    for (const auto& [px, py] : path) {
      std::vector<std::pair<BBox, int>> found;
      const auto t0 = Clock::now();
      tree.query(bgi::intersects(worldBox(px - kRadius, py - kRadius, px + kRadius, py + kRadius)),
                 std::back_inserter(found));
      rtree.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
      hits += found.size();
    }
  }
  state.counters["snap_p50_us"] = percentile(full, 0.5) / 1000;
  state.counters["snap_p99_us"] = percentile(full, 0.99) / 1000;
  state.counters["gather_p50_us"] = percentile(gather, 0.5) / 1000;
  state.counters["walk_p50_us"] = percentile(walk, 0.5) / 1000;
  state.counters["walk_vs_rtree"] = percentile(walk, 0.5) / percentile(rtree, 0.5);
  state.counters["rtree_p50_us"] = percentile(rtree, 0.5) / 1000;
  state.counters["gather_vs_rtree"] = percentile(gather, 0.5) / percentile(rtree, 0.5);
  state.counters["rtree_hits_per_query"] = static_cast<double>(hits) / static_cast<double>(rtree.size());
}
BENCHMARK(BM_SnapAlongAPath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
