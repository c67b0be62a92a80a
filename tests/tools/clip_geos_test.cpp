// Hatch clipping against GEOS: for random hatched polygons with a hole and
// random rectangles, the clipped hatch encloses GEOS's intersection of the
// polygon and the rectangle, and its lines are the original's, clipped.
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tests/tools/clip_world.h"
#include "tools/clip.h"

namespace {

using clip_world::Pts;

// Compares two independent answers for the same random shapes: the hatch clipper's and GEOS's.
// Each trial builds an outer ring and a hole, hatches them and clips the hatch to a random
// rectangle, while the same rings go to GEOS as a polygon to intersect. The areas must agree, and
// so must the scan lines, once the original's lines have been cut by plain arithmetic. The
// generator's seed is fixed, so the sequence of trials repeats from run to run with the same
// library.
Pts star(std::mt19937& rng, double cx, double cy, int n, double rMin, double rMax, bool clockwise) {
  std::uniform_real_distribution<double> r(rMin, rMax), jitter(-0.3, 0.3);
  Pts ring;
  for (int i = 0; i < n; ++i) {
    // Jitter moves a point by at most 0.3 of a step, so neighbours stay at least 0.4 of a step
    // apart and keep their angular order.
    const double t = 2 * M_PI * (i + jitter(rng)) / n, radius = r(rng);
    ring.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
  }
  if (clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

GEOSGeometry* geosRing(GEOSContextHandle_t ctx, const Pts& ring) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(ring.size() + 1), 2);
  for (size_t i = 0; i <= ring.size(); ++i) {
    // GEOS needs a ring's last point to equal its first, hence the extra coordinate; with 6
    // points, index 6 wraps to point 0.
    const auto& p = ring[i % ring.size()];
    GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), p[0], p[1]);
  }
  return GEOSGeom_createLinearRing_r(ctx, seq);
}

class ClipGeos : public clip_world::ClipWorld {
 protected:
  void SetUp() override {
    ClipWorld::SetUp();
    ctx = GEOS_init_r();
  }
  void TearDown() override {
    GEOS_finish_r(ctx);
    ClipWorld::TearDown();
  }
  GEOSContextHandle_t ctx = nullptr;
};

// Each line as y, x start, x end, ordered.
using Seg = std::array<double, 3>;
std::vector<Seg> segs(const HatchObj* h, const double* box) {
  std::vector<Seg> out;
  if (!h->lines) return out;
  for (const HatchLine& l : h->lines[0]) {
    double a = std::min(l.start[0], l.end[0]), b = std::max(l.start[0], l.end[0]);
    if (box) {
      if (l.start[1] <= box[kClipBottom] || l.start[1] >= box[kClipTop]) continue;
      a = std::max(a, box[kClipLeft]);
      b = std::min(b, box[kClipRight]);
      // Also drops lines wholly beside the box, where the cut ends swap: 2 to 6 against a left
      // side of 7 gives a = 7, b = 6.
      if (b - a < 1e-9) continue;
    }
    out.push_back({l.start[1], a, b});
  }
  std::sort(out.begin(), out.end(), [](const Seg& p, const Seg& q) {
    // Pieces of one scan line split by the hole may differ in y by rounding; snapping to 1e-7
    // makes them tie, so x decides.
    const double yp = std::round(p[0] * 1e7), yq = std::round(q[0] * 1e7);
    return yp != yq ? yp < yq : p[1] < q[1];
  });
  return out;
}

TEST_F(ClipGeos, AreaAndLinesEqualGeosOnRandomPolygonsAndRectangles) {
  std::mt19937 rng(88);
  std::uniform_real_distribution<double> unit(0, 1);
  int compared = 0;
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    const Pts outer = star(rng, 0, 0, 6 + trial % 20, 4, 8, false);
    // The hole stays inside the outer ring: with 6 points the widest gap is 96 degrees, so an edge
    // comes no nearer than 4 cos 48°, about 2.68, against a largest hole radius of 2.5.
    const Pts hole = star(rng, 0, 0, 3 + trial % 6, 1, 2.5, true);
    Group* made = hatched({outer, hole}, 0.37);
    HatchObj* h = hatchOf(getObj(made, 0));
    // The rectangle's sides, away from the scan lines (multiples of 0.37).
    const double x0 = -9 + 12 * unit(rng), y0 = -9 + 12 * unit(rng);
    const double box[4] = {x0, y0 + 1 + 8 * unit(rng), x0 + 1 + 8 * unit(rng), y0};

    grpBegin();
    hatchClipToBox(&h->g, box);
    Group* out = grpEnd();
    HatchObj* k = CountGroup(out) ? hatchOf(getObj(out, 0)) : nullptr;

    GEOSGeometry* holes[1] = {geosRing(ctx, hole)};
    // The polygon takes ownership of both rings, so destroying it later frees them too.
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(ctx, geosRing(ctx, outer), holes, 1);
    GEOSGeometry* rect = GEOSGeom_createRectangle_r(ctx, box[kClipLeft], box[kClipBottom], box[kClipRight], box[kClipTop]);
    GEOSGeometry* cut = GEOSIntersection_r(ctx, poly, rect);
    double want = 0;
    GEOSArea_r(ctx, cut, &want);
    const double got = k ? area(k->boundary) : 0;
    EXPECT_NEAR(got, want, 1e-9 * std::max(want, 1.0));
    if (k) {
      ++compared;
      const std::vector<Seg> a = segs(k, nullptr), b = segs(h, box);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-9) << i << " " << j;
    }
    GEOSGeom_destroy_r(ctx, cut);
    GEOSGeom_destroy_r(ctx, rect);
    GEOSGeom_destroy_r(ctx, poly);
    grpFree(out);
    grpFree(made);
  }
  // Trials that clip to nothing compare no lines; this keeps the test from passing with too few
  // real comparisons.
  EXPECT_GE(compared, 15);
}

}  // namespace
