// pointInPolygon (one atan2 per edge) against Boost.Geometry's within on the
// same 1000-vertex polygon and the same 100 000 points, in one run.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tools/polysel.h"

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint, false, false>;

constexpr int kVertices = 1000;
constexpr int kPoints = 100000;

// A star-like outline around (500, 500), its radius wavering so that it is
// not convex, and points spread over its box.
struct Data {
  std::vector<double> vertices;
  std::vector<double> points;
  BgPolygon polygon;
  Data() {
    std::mt19937 rng(84);
    std::uniform_real_distribution<double> wobble(300, 450), spread(0, 1000);
    for (int i = 0; i < kVertices; ++i) {
      const double a = 2 * std::numbers::pi * i / kVertices, r = wobble(rng);
      const double x = 500 + r * std::cos(a), y = 500 + r * std::sin(a);
      vertices.insert(vertices.end(), {x, y});
      polygon.outer().push_back(BgPoint(x, y));
    }
    for (int i = 0; i < kPoints; ++i) points.insert(points.end(), {spread(rng), spread(rng)});
  }
};

const Data& data() {
  static const Data d;
  return d;
}

void BM_PointInPolygon(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    int inside = 0;
    for (int i = 0; i < kPoints; ++i) inside += pointInPolygon(kVertices, d.vertices.data(), &d.points[2 * i]) == 0;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PointInPolygon)->Unit(benchmark::kMillisecond);

void BM_BoostWithin(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    int inside = 0;
    for (int i = 0; i < kPoints; ++i) inside += bg::within(BgPoint(d.points[2 * i], d.points[2 * i + 1]), d.polygon);
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BoostWithin)->Unit(benchmark::kMillisecond);

}  // namespace
