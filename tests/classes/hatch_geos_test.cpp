// The crosshatch's lines against GEOS: for random polygons with a hole and
// random families, the segments of each scan line equal GEOS's intersection
// of the same line with the polygon, shortened by the inset, within 1e-9.
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tests/classes/geos_rings.h"
#include "classes/hatch.h"
#include "classes_testing.h"
#include "model/group.h"
#include "model/style.h"

namespace {

using namespace classes_testing;

using geos_rings::Ring;
using geos_rings::geosRing;
using geos_rings::star;
using Seg = std::array<double, 3>;  // y, x start, x end in the family's frame

// By scan line, then from left to right: the lines of one scan line differ
// in y by rounding once turned back.
void sortSegs(std::vector<Seg>* v) {
  // Rounding y to 1e-7 puts the pieces of one scan line on equal keys, so 1.0 and 1.00000000001
  // compare by x. Comparing rounded values keeps the ordering consistent, as `std::sort` requires,
  // where a plain tolerance between pairs would not.
  std::sort(v->begin(), v->end(), [](const Seg& a, const Seg& b) {
    const double ya = std::round(a[0] * 1e7), yb = std::round(b[0] * 1e7);
    return ya != yb ? ya < yb : a[1] < b[1];
  });
}

// The pieces of the line at y through the polygon, left to right.
void pieces(GEOSContextHandle_t ctx, const GEOSGeometry* poly, double y, double x0, double x1, std::vector<Seg>* out) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, 2, 2);
  GEOSCoordSeq_setXY_r(ctx, seq, 0, x0, y);
  GEOSCoordSeq_setXY_r(ctx, seq, 1, x1, y);
  GEOSGeometry* line = GEOSGeom_createLineString_r(ctx, seq);
  GEOSGeometry* cut = GEOSIntersection_r(ctx, poly, line);
  const int n = GEOSGetNumGeometries_r(ctx, cut);
  for (int i = 0; i < n; ++i) {
    const GEOSGeometry* part = GEOSGetGeometryN_r(ctx, cut, i);
    // A line that only touches a corner gives a point, which has no length to hatch and is passed
    // over.
    if (GEOSGeomTypeId_r(ctx, part) != GEOS_LINESTRING) continue;
    const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(ctx, part);
    unsigned size = 0;
    if (!s || !GEOSCoordSeq_getSize_r(ctx, s, &size) || size == 0) continue;
    double a = 0, b = 0;
    GEOSCoordSeq_getX_r(ctx, s, 0, &a);
    GEOSCoordSeq_getX_r(ctx, s, size - 1, &b);
    // GEOS does not promise a direction for the piece, so its ends are put in order here.
    out->push_back({y, std::min(a, b), std::max(a, b)});
  }
  // The parts and their coordinates belong to `cut`, so it is destroyed only after the loop has
  // read them. The line owns the sequence it was made from.
  GEOSGeom_destroy_r(ctx, cut);
  GEOSGeom_destroy_r(ctx, line);
}

class HatchGeos : public Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    styleClassInit();
    hatchInit();
    ASSERT_EQ(feExecute("/aCrosshatchUpdateNameArray { } def"), 0);
    ctx = GEOS_init_r();
  }
  void TearDown() override {
    GEOS_finish_r(ctx);
    hatchExit();
    styleClose();
    Classes::TearDown();
  }
  GEOSContextHandle_t ctx = nullptr;
};

TEST_F(HatchGeos, SegmentsEqualGeosOnRandomPolygonsWithHoles) {
  // A fixed seed, so the trial number in a failure message names the same polygon on each run.
  std::mt19937 rng(78);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const double cx = 20 * unit(rng) - 10, cy = 20 * unit(rng) - 10;
    // The hole always lies inside the outer ring. With the fewest points, 5, neighbours are at
    // most 1.6 * 72 = 115.2 degrees apart, so an edge between radii of 3 or more stays at least 3
    // * cos(57.6) = 1.6 from the centre, while the hole reaches no further than 1.5.
    const Ring outer = star(rng, cx, cy, 5 + trial % 30, 3, 6);
    const Ring hole = star(rng, cx, cy, 3 + trial % 7, 0.5, 1.5);
    // The family.
    const double angle = unit(rng), spacing = 0.05 + 0.5 * unit(rng), offset = 2 * unit(rng) - 1;
    // Every third trial has no inset. The space between lines is under a fifth of the spacing, so
    // even a group of three fits within one period.
    const double inset = trial % 3 == 0 ? 0 : 0.3 * unit(rng), lineSpace = 0.2 * unit(rng) * spacing;
    const int perGroup = 1 + trial % 3;
    const bool align = trial % 4 != 1;

    Style* s = nullptr;
    ASSERT_EQ(styleMakeHatch(nullptr, &s), 0);
    stSetLong(s, 1025, 1);
    s->hatch.scale = 1;
    s->hatch.tolerance = 1;
    s->hatch.offset = 0.0625f;
    HatchLineSet& set = s->hatch.sets[0];
    hlsSetFloat(set, kHlsAngle, static_cast<float>(angle));
    hlsSetFloat(set, kHlsSpacing, static_cast<float>(spacing));
    hlsSetFloat(set, kHlsOffset, static_cast<float>(offset));
    hlsSetFloat(set, kHlsInset, static_cast<float>(inset));
    hlsSetFloat(set, kHlsInterLineSpace, static_cast<float>(lineSpace));
    hlsSetShort(set, kHlsLines, static_cast<uint16_t>(perGroup));
    hlsSetShort(set, kHlsLockpoint, align ? 1 : 0);
    styleRef(s);

    // The edges of both rings go into one boundary group with nothing to mark the hole, so the
    // hatch has to find it from the geometry.
    grpBegin();
    for (const Ring* r : {&outer, &hole})
      for (size_t i = 0; i < r->size(); ++i) {
        const auto& p = (*r)[i];
        const auto& q = (*r)[(i + 1) % r->size()];
        const double p0[3] = {p[0], p[1], 0}, p1[3] = {q[0], q[1], 0};
        grpAdd(lineMake(p0, p1));
      }
    Group* boundary = grpEnd();
    Group* made = nullptr;
    ASSERT_EQ(hatchMakeGrp(boundary, s, &made), 0);
    grpFree(boundary);
    HatchObj* h = hatchOf(getObj(made, 0));
    ASSERT_EQ(hatchChange(&h->g), 0);

    // Everything in the family's frame: turned by -angle.
    const double a = static_cast<double>(static_cast<float>(angle));
    double c = 1, sn = 0;
    uCosSin(-a, &c, &sn);
    auto frame = [&](double x, double y) { return std::array<double, 2>{c * x - sn * y, sn * x + c * y}; };
    Ring fo, fh;
    for (const auto& p : outer) fo.push_back(frame(p[0], p[1]));
    for (const auto& p : hole) fh.push_back(frame(p[0], p[1]));
    GEOSGeometry* holes[1] = {geosRing(ctx, fh)};
    // The polygon takes over both rings, so destroying it later frees them too.
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(ctx, geosRing(ctx, fo), holes, 1);

    std::vector<Seg> ours;
    for (const HatchLine& l : h->lines[0]) {
      const auto p = frame(l.start[0], l.start[1]), q = frame(l.end[0], l.end[1]);
      EXPECT_NEAR(p[1], q[1], 1e-9);
      ours.push_back({p[1], std::min(p[0], q[0]), std::max(p[0], q[0])});
    }
    sortSegs(&ours);

    // The scan lines, stepped as a draftsman's hatch steps them.
    double lo = 1e300, hi = -1e300, left = 1e300, right = -1e300;
    // The outer ring alone gives the bounds, since the hole lies within it.
    for (const auto& p : fo) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]), left = std::min(left, p[0]),
                             right = std::max(right, p[0]);
    const double P = static_cast<float>(spacing), f = static_cast<float>(offset);
    const double g = static_cast<float>(lineSpace), cIn = static_cast<float>(inset);
    // When aligned, the start is a multiple of P at or below `lo`, shifted by the offset's
    // remainder. For P = 0.5, lo = 2.3 gives 2.0 and lo = -2.3 gives -2.5. Otherwise it is counted
    // from `lo` itself, with the offset and the remainder of `lo` by 0.0625 added.
    double y = align ? (lo > 0 ? lo - std::fmod(lo, P) : lo - (P - std::fmod(-lo, P))) + std::fmod(f, P)
                     : lo + f + std::fmod(lo, 0.0625);
    int k = 0;
    // Moves on by the line space, and after the last line of a group also by what is left of the
    // period. With three lines, g = 0.1 and P = 1, y goes 0, 0.1, 0.2, 1.0.
    auto step = [&] {
      ++k;
      y += g;
      if (k % perGroup == 0 && perGroup * g < P) y += P - perGroup * g;
    };
    // The aligned start can lie below the polygon. Stepping up to it, and not jumping, keeps k in
    // phase with the groups.
    if (align)
      while (y < lo) step();
    std::vector<Seg> want;
    for (; y <= hi; step()) {
      std::vector<Seg> at;
      // The line runs 1 past the polygon on both sides, so the ends of each piece come from the
      // polygon's edges.
      pieces(ctx, poly, y, left - 1, right + 1, &at);
      // The inset shortens both ends, and a piece with nothing left is dropped. With an inset of
      // 0.3, a piece from 1.0 to 1.5 would run from 1.3 to 1.2, so it goes.
      for (const Seg& sg : at)
        if (sg[1] + cIn < sg[2] - cIn) want.push_back({y, sg[1] + cIn, sg[2] - cIn});
    }
    sortSegs(&want);
    ASSERT_EQ(ours.size(), want.size());
    for (size_t i = 0; i < ours.size(); ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(ours[i][j], want[i][j], 1e-9) << i << " " << j;
    GEOSGeom_destroy_r(ctx, poly);
    grpFree(made);
    styleUnref(s);
  }
}

}  // namespace
