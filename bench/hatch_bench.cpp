// Crosshatching a star of 10^4 line edges at the tightest spacing a hatch
// allows (0.0002 of the boundary's size) with four families, against GEOS
// clipping the same scan lines with the same polygon, in turn in each
// iteration: "hatch/geos" is the ratio of their times (the goal: below 2).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <vector>

#include "bench/bench_classes.h"
#include "bench/bench_util.h"
#include "classes/hatch.h"
#include "fe/exec.h"
#include "model/group.h"
#include "model/style.h"
#include "model/vect.h"

namespace {

// Puts one star into two forms: a group of line objects that bounds a hatch, and a GEOS polygon
// for each family, turned so that the family's lines are level. The hatch is made once from the
// boundary and a style; the timed work is hatchChange on it against GeosFrames::clip. Both sides
// use the same angles and spacing, and the counters report how many lines and pieces the last runs
// gave.
constexpr int64_t kEdges = 10000;
constexpr double kTurns[4] = {0, 0.125, 0.25, 0.375};

// The diagonal of the bounding box of flat x, y pairs: a box 30 by 40 gives 50.
double size(const std::vector<double>& v) {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (size_t i = 0; i < v.size(); i += 2)
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], v[i + k]), hi[k] = std::max(hi[k], v[i + k]);
  return std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
}

// The star turned into each family's frame, as GEOS polygons, and their
// lowest and highest y.
struct GeosFrames {
  GEOSContextHandle_t ctx = GEOS_init_r();
  std::vector<GEOSGeometry*> polys;
  std::vector<double> lows, highs;
  explicit GeosFrames(const std::vector<double>& v) {
    const size_t n = v.size() / 2;
    for (double t : kTurns) {
      double c = 1, s = 0;
      // Turning by the negative angle brings lines at the family's angle level, so a scan line is
      // a single y.
      uCosSin(-t, &c, &s);
      GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(n + 1), 2);
      double lo = 1e300, hi = -1e300;
      // The index runs to n and wraps, repeating the first point at the end, because GEOS needs a
      // closed ring.
      for (size_t i = 0; i <= n; ++i) {
        const double x = v[2 * (i % n)], y = v[2 * (i % n) + 1], fy = s * x + c * y;
        GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), c * x - s * y, fy);
        lo = std::min(lo, fy), hi = std::max(hi, fy);
      }
      // The ring takes over the sequence and the polygon the ring, so destroying the polygon frees
      // all three.
      polys.push_back(GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0));
      lows.push_back(lo);
      highs.push_back(hi);
    }
  }
  ~GeosFrames() {
    for (GEOSGeometry* p : polys) GEOSGeom_destroy_r(ctx, p);
    GEOS_finish_r(ctx);
  }
  // The pieces of every scan line of every family.
  size_t clip(double spacing) {
    size_t pieces = 0;
    for (size_t f = 0; f < polys.size(); ++f)
      for (double y = lows[f] - std::fmod(lows[f], spacing); y <= highs[f]; y += spacing) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, 2, 2);
        // The line must reach past the turned star on both sides, or pieces would be cut short.
        GEOSCoordSeq_setXY_r(ctx, seq, 0, -200, y);
        GEOSCoordSeq_setXY_r(ctx, seq, 1, 200, y);
        GEOSGeometry* line = GEOSGeom_createLineString_r(ctx, seq);
        GEOSGeometry* cut = GEOSIntersection_r(ctx, polys[f], line);
        pieces += static_cast<size_t>(GEOSGetNumGeometries_r(ctx, cut));
        GEOSGeom_destroy_r(ctx, cut);
        GEOSGeom_destroy_r(ctx, line);
      }
    return pieces;
  }
};

void BM_HatchAgainstGeos(benchmark::State& state) {
  bench_classes::World world;
  hatchInit();
  feExecute("/aCrosshatchUpdateNameArray { } def");
  const std::vector<double> v = bench_classes::star(kEdges);
  const size_t n = v.size() / 2;
  grpBegin();
  for (size_t i = 0; i < n; ++i) {
    // The last edge returns to point 0 and closes the boundary.
    const size_t j = (i + 1) % n;
    const double p0[3] = {v[2 * i], v[2 * i + 1], 0}, p1[3] = {v[2 * j], v[2 * j + 1], 0};
    grpAdd(lineMake(p0, p1));
  }
  Group* boundary = grpEnd();
  Style* s = nullptr;
  styleMakeHatch(nullptr, &s);
  stSetLong(s, 1025, 4);
  s->hatch.scale = 1;
  s->hatch.tolerance = 1;
  // The factor keeps the spacing just above the tightest allowed even after rounding to float: a
  // size of 100 gives 0.020002 against 0.02.
  const float spacing = static_cast<float>(0.0002 * size(v) * 1.0001);
  for (int f = 0; f < 4; ++f) {
    hlsSetFloat(s->hatch.sets[f], kHlsAngle, static_cast<float>(kTurns[f]));
    hlsSetFloat(s->hatch.sets[f], kHlsSpacing, spacing);
    hlsSetShort(s->hatch.sets[f], kHlsLines, 1);
    hlsSetShort(s->hatch.sets[f], kHlsLockpoint, 1);
  }
  Group* made = nullptr;
  hatchMakeGrp(boundary, s, &made);
  grpFree(boundary);
  GObj* h = getObj(made, 0);
  GeosFrames geos(v);
  size_t lines = 0, pieces = 0;
  benchRatio(
      state, "hatch/geos", [&] { hatchChange(h); }, [&] { pieces = geos.clip(spacing); });
  // Counted after the timing, from what the last hatchChange left in the hatch, so the group
  // holding it is freed later.
  for (int f = 0; f < 4; ++f) lines += hatchOf(h)->lines[f].size();
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["geos pieces"] = static_cast<double>(pieces);
  grpFree(made);
  hatchExit();
}

// The count is fixed at three, so the library does not choose how often to repeat this long run.
BENCHMARK(BM_HatchAgainstGeos)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
