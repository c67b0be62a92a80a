// Clipping a hatched star of 10^4 line edges with four square holes to a
// rectangle that cuts it (hatchClipToBox: the split, the outline walk, the
// new hatch and its lines), against GEOS intersecting the same polygon and
// rectangle, in turn in each iteration: "clip/geos" is the ratio of their
// times (the goal: within 3).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <vector>

#include "bench/bench_classes.h"
#include "bench/bench_util.h"
#include "classes/hatch.h"
#include "model/group.h"
#include "model/style.h"
#include "tests/tools/clip_style.h"
#include "tests/tools/snap_world.h"
#include "tools/clip.h"

namespace {

// Builds one shape twice, as a hatch from a boundary group and as a GEOS polygon, both from the
// coordinate lists of rings(). This setup happens once; benchRatio then gets three callbacks: the
// clip, the GEOS cut, and a last one that records the clip's member count and frees its group. The
// hatch, the polygon and the rectangle serve all iterations and are released only at the end.
constexpr int64_t kEdges = 10000;
constexpr double kBox[4] = {-55, 70, 75, -35};
// Square holes: lower-left corners, side 8.
constexpr double kHoles[4][2] = {{-30, -10}, {10, -10}, {-30, 20}, {10, 20}};
constexpr double kHoleSide = 8;

// The star comes first and the holes after it: the benchmark takes element 0 as the shell and the
// rest as holes.
std::vector<std::vector<double>> rings() {
  std::vector<std::vector<double>> out = {bench_classes::star(kEdges)};
  for (const auto& h : kHoles)
    out.push_back({h[0], h[1], h[0], h[1] + kHoleSide, h[0] + kHoleSide, h[1] + kHoleSide, h[0] + kHoleSide, h[1]});
  return out;
}

GEOSGeometry* ring(GEOSContextHandle_t ctx, const std::vector<double>& v) {
  const size_t n = v.size() / 2;
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(n + 1), 2);
  // GEOS wants a closed ring, so i runs up to n and the modulo brings back the first point: with n
  // = 4, i = 4 reads v[0] and v[1].
  for (size_t i = 0; i <= n; ++i) GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), v[2 * (i % n)], v[2 * (i % n) + 1]);
  return GEOSGeom_createLinearRing_r(ctx, seq);
}

void BM_HatchClipAgainstGeos(benchmark::State& state) {
  snap_world::World world(600, 600);
  if (!world.ok) {
    state.SkipWithError("the sheet did not start");
    return;
  }
  styleClassInit();
  hatchInit();
  // Defines the name as an empty procedure, so that running it does nothing here.
  feExecute("/aCrosshatchUpdateNameArray { } def");
  const auto rs = rings();
  grpBegin();
  for (const auto& v : rs) clip_style::addPolygon(v);
  Group* boundary = grpEnd();
  Style* s = clip_style::oneFamily(0.125, 1);
  Group* made = nullptr;
  hatchMakeGrp(boundary, s, &made);
  grpFree(boundary);
  GObj* h = getObj(made, 0);
  hatchChange(h);

  GEOSContextHandle_t ctx = GEOS_init_r();
  std::vector<GEOSGeometry*> holes;
  for (size_t i = 1; i < rs.size(); ++i) holes.push_back(ring(ctx, rs[i]));
  // The polygon takes over the shell and the hole rings, so only poly is destroyed later.
  GEOSGeometry* poly =
      GEOSGeom_createPolygon_r(ctx, ring(ctx, rs[0]), holes.data(), static_cast<unsigned>(holes.size()));
  GEOSGeometry* rect = GEOSGeom_createRectangle_r(ctx, kBox[kClipLeft], kBox[kClipBottom], kBox[kClipRight], kBox[kClipTop]);

  Group* out = nullptr;
  double area = 0;
  benchRatio(
      state, "clip/geos",
      [&] {
        grpBegin();
        hatchClipToBox(h, kBox);
        out = grpEnd();
      },
      [&] {
        GEOSGeometry* cut = GEOSIntersection_r(ctx, poly, rect);
        GEOSArea_r(ctx, cut, &area);
        GEOSGeom_destroy_r(ctx, cut);
      },
      [&] {
        // An empty result has no object 0 to ask, and the member count is then 0.
        const HatchObj* k = CountGroup(out) ? hatchOf(getObj(out, 0)) : nullptr;
        state.counters["members"] = k ? CountGroup(k->boundary) : 0;
        grpFree(out);
      });
  state.counters["geos area"] = area;
  // The geometries go before the context they were made in, and the hatch group before its style
  // and the class shutdowns.
  GEOSGeom_destroy_r(ctx, rect);
  GEOSGeom_destroy_r(ctx, poly);
  GEOS_finish_r(ctx);
  grpFree(made);
  styleUnref(s);
  hatchExit();
  styleClose();
}

BENCHMARK(BM_HatchClipAgainstGeos)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
