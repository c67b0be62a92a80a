// Trimming in the parameter plane: the arrangement's node order, closed
// curves, regions and holes from given loops, the regions of random
// polygons with holes against GEOS's faces, the surface built-ins' refusals
// and log, and a patch trimmed, picked and untrimmed.
#include <geos_c.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/classes/geos_rings.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "classes/clump.h"
#include "fe/api.h"
#include "fe/stack.h"
#include "freeform/nurbsurfop.h"
#include "freeform/nurbtrim.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/group.h"
#include "tests/freeform/nurbsurf_testing.h"
#include "view/vwview.h"

namespace {

using namespace nurbsurf_testing;
using Pt = std::array<double, 2>;
using geos_rings::Ring;
using geos_rings::geosRing;
using geos_rings::star;

// Walks the next links and keeps their order, so a chain can be counted and indexed; a null head
// gives an empty vector. No references are taken, so the pointers last only as long as whatever
// holds the chain.
std::vector<GObj*> linked(GObj* first) {
  std::vector<GObj*> out;
  for (GObj* c = first; c; c = c->next) out.push_back(c);
  return out;
}

// Evaluates the curve at t and drops z, which is how the tests read starts (t = 0) and ends (t =
// 1) in the parameter plane. A failed evaluation is reported but does not stop the test.
Pt endOf(GObj* c, double t) {
  double p[3] = {0, 0, 0};
  EXPECT_EQ(objEvalPt(c, t, p), 0);
  return {p[0], p[1]};
}

// What the log receives while it lives.
struct LogCapture {
  // The hook below captures nothing, so it reaches the text through this static. Only one capture
  // can be alive at a time: a second would take over the lines meant for the first.
  static inline std::string* sink = nullptr;
  std::string text;
  LogCapture() {
    sink = &text;
    logSeams.consoleWrite = [](const char* t, int32_t n) {
      sink->append(t, static_cast<size_t>(n));
      return true;
    };
  }
  // The hook has to go before text is destroyed, since sink still points at it; a destructor's
  // body runs before the members are torn down, which gives that order.
  ~LogCapture() { logSeamsReset(); }
};

// Builds lines, rings and splines in the parameter plane and passes them as loops to
// nurbSurfTrimByLoopedCurves. The curve makers all end in held, so a test can hand the same curve
// to an arrangement or a group and still use it afterwards.
class Trimming : public SurfaceWorld {
 protected:
  // Held once, so that the arrangement's own reference coming and going
  // leaves them to the fixture.
  GObj* held(GObj* o) {
    objRef(o);
    return keep(o);
  }
  GObj* segment(Pt a, Pt b) {
    const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
    return held(lineMake(p0, p1));
  }
  // One line per side in the ring's own direction, the modulo closing it: with four corners, k = 3
  // joins corner 3 to corner 0. The ring's turning sense therefore reaches the trimming unchanged.
  std::vector<GObj*> polygon(const Ring& ring) {
    std::vector<GObj*> out;
    for (size_t k = 0; k < ring.size(); ++k) out.push_back(segment(ring[k], ring[(k + 1) % ring.size()]));
    return out;
  }
  // Takes control points in plain coordinates and multiplies them by their weights, because the
  // maker is given weighted ones: 0.8 with weight 0.7071 goes in as about 0.5657. An empty w means
  // no weights and passes null. The knots must number order plus control points, such as 3 + 9 =
  // 12 for the circle.
  GObj* spline(int32_t order, const std::vector<Pt>& ctl, const std::vector<double>& w, const std::vector<double>& knots) {
    std::vector<double> x, y, z(ctl.size(), 0.0);
    for (size_t k = 0; k < ctl.size(); ++k) {
      const double wk = w.empty() ? 1.0 : w[k];
      x.push_back(ctl[k][0] * wk);
      y.push_back(ctl[k][1] * wk);
    }
    Spline* b = splMakeBSpline(order, static_cast<int32_t>(ctl.size()), 0, x.data(), y.data(), z.data(),
                               w.empty() ? nullptr : w.data(), knots.data());
    EXPECT_NE(b, nullptr);
    Spline* c = splToPiecewise(b);
    EXPECT_NE(c, nullptr);
    return held(&c->g);
  }
  // The circle as one closed rational quadratic curve.
  GObj* circle(double cx, double cy, double r, bool ccw) {
    // The points alternate between the circle and the corners of its bounding square, the last
    // repeating the first to close it. Reversing them is enough to turn the direction, because the
    // weights and knots below read the same from either end.
    std::vector<Pt> ctl = {{cx + r, cy},     {cx + r, cy + r}, {cx, cy + r}, {cx - r, cy + r}, {cx - r, cy},
                           {cx - r, cy - r}, {cx, cy - r},     {cx + r, cy - r}, {cx + r, cy}};
    if (!ccw) std::reverse(ctl.begin(), ctl.end());
    // The cosine of 45 degrees as the weight of each corner point makes every quarter an exact
    // circular arc.
    const double s = std::sqrt(0.5);
    return spline(3, ctl, {1, s, 1, s, 1, s, 1, s, 1}, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1});
  }
  // The arrays only point into the caller's vectors, so loops must outlive the call. A null s is
  // passed on as a null surface, which lets a test check the refusal; no loops at all means a
  // count of zero.
  static int trim(NurbSurf* s, const std::vector<std::vector<GObj*>>& loops) {
    std::vector<GObj* const*> arrays;
    std::vector<int32_t> counts;
    for (const auto& l : loops) {
      arrays.push_back(l.data());
      counts.push_back(static_cast<int32_t>(l.size()));
    }
    return nurbSurfTrimByLoopedCurves(s ? &s->g : nullptr, arrays.data(), counts.data(),
                                      static_cast<int32_t>(loops.size()));
  }
};

// Up the left side first, hence clockwise. Direction matters here: as the cases below show, a
// counter-clockwise square on its own makes no region.
const Ring kUnitCw = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// The corners are listed counter-clockwise and reversed on request. The side is hi - lo, so
// square(0.05, 0.95, true) has side 0.9 and area 0.81.
Ring square(double lo, double hi, bool ccw) {
  Ring r = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  if (!ccw) std::reverse(r.begin(), r.end());
  return r;
}

// ---- Regions and holes from given loops ---------------------------------------------------

TEST_F(Trimming, LoopsGivenBothWaysBecomeRegionsWithTheHolesTheyEnclose) {
  // Loop areas are compared doubled, as area2 holds them: 2 * pi * 0.0625 is about 0.3927 for this
  // circle, and 2 for the unit square.
  const double circleArea2 = 2 * M_PI * 0.25 * 0.25;
  // Twice the signed areas expected of one region: the outer loop is positive and its holes
  // negative, since they run the other way round.
  struct Region {
    double outer2;
    std::vector<double> holes2;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<GObj*>> loops;
    std::vector<Region> want;
    // Cases with a circle allow 0.01 and those with straight sides alone 1e-12. Where no region is
    // expected, nothing is compared with it.
    double tolerance;
  };
  // The last two cases sit on either side of the hole limit, 1 / 1.01 or about 0.9901 of the
  // region. A square of side 0.998 covers 0.996 of the unit square and is left out; one of side
  // 0.9 covers 0.81 and becomes a hole of doubled area -1.62. In both, the inner square is also a
  // region of its own.
  const std::vector<Case> cases = {
      {"clockwise square, counter-clockwise circle inside",
       {polygon(kUnitCw), {circle(0.5, 0.5, 0.25, true)}},
       {{2, {-circleArea2}}, {circleArea2, {}}},
       0.01},
      {"a single counter-clockwise loop", {polygon(square(0, 1, true))}, {}, 0},
      {"a loop of one closed curve alone", {{circle(0.5, 0.5, 0.25, true)}}, {}, 0},
      {"a hole candidate above 1/1.01 of the region is left out",
       {polygon(kUnitCw), polygon(square(0.001, 0.999, true))},
       {{2, {}}, {2 * 0.998 * 0.998, {}}},
       1e-12},
      {"a smaller one is the hole",
       {polygon(kUnitCw), polygon(square(0.05, 0.95, true))},
       {{2, {-2 * 0.81}}, {2 * 0.81, {}}},
       1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NurbSurf* s = made(plane(), 5, 5);
    ASSERT_EQ(trim(s, c.loops), 0);
    EXPECT_EQ(nurbSurfIsTrimmed(s), 1);
    // Stops the test on a mismatch, because the loop below uses r to index the expected regions as
    // well.
    ASSERT_EQ(s->regionCount, static_cast<int32_t>(c.want.size()));
    for (int32_t r = 0; r < s->regionCount; ++r) {
      const TrimRegion& reg = s->regions[r];
      // Loop 0 is the outer boundary and the holes follow it, hence one more loop than holes, and
      // h - 1 as the index into holes2 below.
      ASSERT_EQ(reg.loopCount, static_cast<int32_t>(c.want[r].holes2.size() + 1)) << r;
      EXPECT_NEAR(reg.loops[0].area2, c.want[r].outer2, c.tolerance) << r;
      for (int32_t h = 1; h < reg.loopCount; ++h) {
        EXPECT_NEAR(reg.loops[h].area2, c.want[r].holes2[h - 1], c.tolerance) << r;
        // holeOf gives the index of the region that the hole was cut from.
        EXPECT_EQ(reg.loops[h].holeOf, r);
      }
    }
  }
}

// The square is given as up, right, down, left. Reversing each side and starting from the last
// gives (0,0) to (1,0), then (1,1), (0,1) and back, which is counter-clockwise and has a positive
// area.
TEST_F(Trimming, TheSquareRegionIsItsReversedChainFromTheLastSideBack) {
  NurbSurf* s = made(plane(), 5, 5);
  ASSERT_EQ(trim(s, {polygon(kUnitCw), {circle(0.5, 0.5, 0.25, true)}}), 0);
  ASSERT_EQ(s->regionCount, 2);
  const std::vector<GObj*> outer = linked(s->regions[0].loops[0].first);
  const Ring want = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  ASSERT_EQ(outer.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(endOf(outer[k], 0), want[k]) << k;
    EXPECT_EQ(endOf(outer[k], 1), want[(k + 1) % 4]) << k;
    // A count of one means that the region's chain alone holds the curve; a curve shared with the
    // fixture would carry the fixture's reference too.
    EXPECT_EQ(outer[k]->head.ref, 1);
  }
  // The hole's leftmost point is the circle's.
  EXPECT_NEAR(s->regions[0].loops[1].leftmost[0], 0.25, 1e-9);
  EXPECT_NEAR(s->regions[0].loops[1].leftmost[1], 0.5, 1e-9);
}

// ---- The arrangement ------------------------------------------------------------------------

TEST_F(Trimming, AClosedCurveIsTwoEdgesAndOneOfNoLengthIsLeftOut) {
  TrimArrangement a{};
  ASSERT_EQ(trimAddCurve(&a, circle(0.5, 0.5, 0.25, true)), 0);
  int links = 0, nodes = 0;
  for (TrimLink* l = a.links; l; l = l->next) ++links;
  for (TrimNode* n = a.nodes; n; n = n->next) ++nodes;
  // The closed curve is cut into halves, so that each edge runs between two different nodes.
  EXPECT_EQ(links, 2);
  EXPECT_EQ(nodes, 2);
  // A curve of no length splits into halves that close again: dropped.
  ASSERT_EQ(trimAddCurve(&a, segment({0.2, 0.2}, {0.2, 0.2})), 0);
  links = 0;
  for (TrimLink* l = a.links; l; l = l->next) ++links;
  EXPECT_EQ(links, 2);
  TrimLoopSet set{};
  trimTraceLoops(&a, &set);
  // The arrangement goes before the loops are read, so the traced set has to stand on its own; it
  // is released separately by trimLoopSetFree.
  trimArrangementFree(&a);
  // The two halves are walked once on each side, giving the inside and the outside of the same
  // circle, each made of both halves.
  ASSERT_EQ(set.count, 2);
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(linked(set.loops[k].first).size(), 2u);
    EXPECT_NEAR(std::fabs(set.loops[k].area2), 2 * M_PI / 16, 0.01);
  }
  // A negative product says that the two loops turn opposite ways without fixing which is traced
  // first.
  EXPECT_LT(set.loops[0].area2 * set.loops[1].area2, 0);
  trimLoopSetFree(&set);

  // Given to a surface the zero-length curve makes loops of no area.
  NurbSurf* s = made(plane(), 5, 5);
  // Such a curve is no error: the call succeeds and leaves the surface with no region.
  EXPECT_EQ(trim(s, {{segment({0.3, 0.3}, {0.3, 0.3})}}), 0);
  EXPECT_EQ(s->regionCount, 0);
}

TEST_F(Trimming, TheFrameIsSplitAtEveryNodeOnItsSidesLinesEvenBeyondIt) {
  struct Case {
    const char* name;
    Pt a, b;
    // The curve itself, the frame's four sides, and one more link for each split. Inside: 1 + 4 =
    // 5. From side to side, both ends lie on a side: 7. In the last case (1, 2) lies on the line x
    // = 1 and splits the right side, while (0.5, 2) lies on no side's line: 6.
    int wantLinks;
  };
  const Case cases[] = {
      {"a curve inside touches nothing", {0.2, 0.2}, {0.6, 0.7}, 5},
      {"a curve from side to side splits both", {0, 0.5}, {1, 0.25}, 7},
      {"a node on the right side's line above the frame", {1, 2}, {0.5, 2}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrimArrangement a{};
    ASSERT_EQ(trimAddCurve(&a, segment(c.a, c.b)), 0);
    const double rect[4] = {0, 0, 1, 1};
    trimAddFrame(&a, rect);
    int links = 0;
    for (TrimLink* l = a.links; l; l = l->next) ++links;
    EXPECT_EQ(links, c.wantLinks);
    trimArrangementFree(&a);
  }
}

TEST_F(Trimming, EdgesLeavingANodeTogetherAreOrderedByWhereTheyGo) {
  // Each leaves (0, 0) along +x, or arrives there along -x.
  GObj* straight = segment({0, 0}, {2, 0});
  // The first two control points lie on the x axis, so the curve starts in the same direction as
  // the straight line and only its later bend tells them apart. The curves bending down and
  // arriving are built the same way.
  GObj* up = spline(3, {{0, 0}, {1, 0}, {1, 1}}, {}, {0, 0, 0, 1, 1, 1});
  GObj* down = spline(3, {{0, 0}, {1, 0}, {1, -1}}, {}, {0, 0, 0, 1, 1, 1});
  GObj* upArriving = spline(3, {{1, 1}, {1, 0}, {0, 0}}, {}, {0, 0, 0, 1, 1, 1});
  // This one leaves along +y, so its angle alone puts it first.
  GObj* steep = segment({0, 0}, {0, 2});
  struct Case {
    const char* name;
    GObj* added;
    GObj* other;
    int want;
  };
  const Case cases[] = {
      {"bending left ranks above straight", up, straight, 1},
      {"straight ranks below bending left", straight, up, -1},
      {"bending right ranks below", down, straight, -1},
      {"arriving at the node as its end", upArriving, straight, 1},
      {"steeper angle first", steep, up, 1},
      {"the same curve twice ranks equal", straight, segment({0, 0}, {2, 0}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrimArrangement a{};
    ASSERT_EQ(trimAddCurve(&a, c.other), 0);
    ASSERT_EQ(trimAddCurve(&a, c.added), 0);
    TrimNode* origin = trimNodeAt(&a, 0, 0);
    // New links go to the head of the list, so the curve added last comes first and the earlier
    // one follows it.
    TrimLink* added = a.links;
    TrimLink* other = a.links->next;
    EXPECT_EQ(trimLinkOrder(origin, added, other), c.want);
    // Swapping the two edges must flip the sign, and a tie must stay a tie; otherwise a node's
    // order would depend on which edge was added first.
    EXPECT_EQ(trimLinkOrder(origin, other, added), -c.want);
    // The node's list: higher first, a tie after the one already there.
    EXPECT_EQ(origin->edges, c.want > 0 ? added : other);
    trimArrangementFree(&a);
  }
}

// ---- Against GEOS --------------------------------------------------------------------------

GEOSGeometry* geosPolygon(GEOSContextHandle_t ctx, const Ring& shell, const std::vector<Ring>& holes) {
  // The polygon takes over the shell and hole rings it is built from, so callers destroy only the
  // polygon.
  std::vector<GEOSGeometry*> inner;
  for (const Ring& h : holes) inner.push_back(geosRing(ctx, h));
  return GEOSGeom_createPolygon_r(ctx, geosRing(ctx, shell), inner.data(), static_cast<unsigned>(inner.size()));
}

// The region's curves joined end to start into rings, the one of largest
// area first; twice the signed area of all of them.
std::vector<Ring> ringsOf(GObj* clump, double* area2) {
  // Each member is reduced to its two ends, which loses nothing here because the random polygons
  // have straight sides only.
  std::vector<std::array<Pt, 2>> segs;
  for (GObj* m = clumpOf(clump)->first; m; m = m->next) segs.push_back({endOf(m, 0), endOf(m, 1)});
  *area2 = 0;
  // A trapezoid sum that needs no particular order of segments. For the counter-clockwise unit
  // square only the top side counts, (1 - 0) * (1 + 1) = 2; holes run clockwise and subtract.
  for (const auto& s : segs) *area2 += (s[0][0] - s[1][0]) * (s[0][1] + s[1][1]);
  std::vector<bool> used(segs.size(), false);
  std::vector<Ring> rings;
  for (size_t k = 0; k < segs.size(); ++k) {
    if (used[k]) continue;
    Ring ring;
    size_t at = k;
    // Follows the ends until no unused segment starts where the last one stopped; at then stays on
    // a used segment and the loop ends. The ends are matched by exact equality, so the trimming
    // must carry corner coordinates through unchanged.
    while (!used[at]) {
      used[at] = true;
      ring.push_back(segs[at][0]);
      for (size_t j = 0; j < segs.size(); ++j)
        if (!used[j] && segs[j][0] == segs[at][1]) {
          at = j;
          break;
        }
    }
    rings.push_back(ring);
  }
  auto size = [](const Ring& r) {
    double a = 0;
    for (size_t k = 0; k < r.size(); ++k) a += r[k][0] * r[(k + 1) % r.size()][1] - r[(k + 1) % r.size()][0] * r[k][1];
    return std::fabs(a);
  };
  // A shell is larger than any hole inside it, so sorting by size without the sign puts it first,
  // and the caller takes rings[0] as the shell.
  std::stable_sort(rings.begin(), rings.end(), [&](const Ring& a, const Ring& b) { return size(a) > size(b); });
  return rings;
}

// Each trial scatters star polygons with holes over a 3 by 3 grid, feeds their sides in as loose
// lines, and requires the returned regions to match the expected faces one to one. The fixed seed
// repeats the same sequence on each run with the same standard library.
TEST_F(Trimming, RegionsOfRandomPolygonsWithHolesAreGeosFaces) {
  GEOSContextHandle_t ctx = GEOS_init_r();
  std::mt19937 rng(160);
  std::uniform_int_distribution<int> coin(0, 1), holesN(0, 2), outerN(6, 13), holeN(3, 7);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    struct Face {
      Ring shell;
      std::vector<Ring> holes;
    };
    std::vector<Face> faces;
    std::vector<GObj*> lines;
    auto addRing = [&](const Ring& ring) {
      for (size_t k = 0; k < ring.size(); ++k) {
        Pt a = ring[k], b = ring[(k + 1) % ring.size()];
        // Sides are turned round at random, so the regions must come from the arrangement and not
        // from the direction in which the lines were drawn.
        if (coin(rng)) std::swap(a, b);
        lines.push_back(segment(a, b));
      }
    };
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The first trial fills all nine cells, since trial > 0 is tested before the coin is
        // tossed; later trials leave out about half of them.
        if (trial > 0 && coin(rng)) continue;
        const double cx = 3 * i + 1.5, cy = 3 * j + 1.5;
        Face f{star(rng, cx, cy, outerN(rng), 0.95, 1.4), {}};
        // None, one hole about the centre, or two smaller ones set 0.4 to the left and right of
        // it.
        const int nh = holesN(rng);
        if (nh == 1) f.holes.push_back(star(rng, cx, cy, holeN(rng), 0.15, 0.5));
        for (int h = 0; nh == 2 && h < 2; ++h) f.holes.push_back(star(rng, cx + (h ? 0.4 : -0.4), cy, holeN(rng), 0.08, 0.2));
        addRing(f.shell);
        for (const Ring& h : f.holes) {
          addRing(h);
          // The inside of a hole is bounded by lines as well, so it is expected back as a plain
          // face next to the shell that has it as a hole.
          faces.push_back({h, {}});
        }
        faces.push_back(f);
      }
    Group* g = group(lines);
    FeArgSlot rect[4];
    const double bounds[4] = {-0.5, -0.25, 9.5, 9.75};
    for (int k = 0; k < 4; ++k) rect[k].r = bounds[k];
    void* out = nullptr;
    ASSERT_EQ(aNurbSurfTrimLoops(g, rect, &out), 0);
    // The input group is freed before the result is read, so the returned regions must not depend
    // on it.
    freeGroupKeeping(g, lines);
    auto* result = static_cast<Group*>(out);
    ASSERT_NE(result, nullptr);
    std::vector<int> matched(faces.size(), 0);
    int regions = 0;
    grpForEach(result, [&](GObj* o) {
      ++regions;
      EXPECT_NE(clumpOf(o), nullptr);
      if (!clumpOf(o)) return 0;
      double area2 = 0;
      const std::vector<Ring> rings = ringsOf(o, &area2);
      GEOSGeometry* ours = geosPolygon(ctx, rings[0], std::vector<Ring>(rings.begin() + 1, rings.end()));
      for (size_t f = 0; f < faces.size(); ++f) {
        GEOSGeometry* theirs = geosPolygon(ctx, faces[f].shell, faces[f].holes);
        // The comparison is of shape, so the starting corner and direction of a ring do not
        // matter. The call can also answer 2 for an error, hence the test for exactly 1.
        if (GEOSEquals_r(ctx, ours, theirs) == 1) {
          ++matched[f];
          double area = 0;
          GEOSArea_r(ctx, theirs, &area);
          EXPECT_EQ(static_cast<int>(rings.size()) - 1, GEOSGetNumInteriorRings_r(ctx, theirs));
          // The tolerance is relative to the area. As GEOS gives a positive area, this also checks
          // that the shell runs counter-clockwise and the holes clockwise.
          EXPECT_NEAR(area2 / 2, area, 1e-12 * area);
        }
        GEOSGeom_destroy_r(ctx, theirs);
      }
      GEOSGeom_destroy_r(ctx, ours);
      return 0;
    });
    // The face between the frame and the shells is not among those returned. Together with one
    // match for each face below, an equal count rules out extra and repeated regions.
    EXPECT_EQ(regions, static_cast<int>(faces.size()));
    for (size_t f = 0; f < faces.size(); ++f) EXPECT_EQ(matched[f], 1) << "face " << f;
    grpFree(result);
  }
  GEOS_finish_r(ctx);
}

// ---- The built-ins -------------------------------------------------------------------------

TEST_F(Trimming, MakingFromArraysRefusesWrongArgumentsWithTheirLines) {
  // A 2 by 2 net needs 4 * 3 = 12 coordinates, and each knot vector 2 + 2 = 4 numbers, the order
  // plus the count.
  const std::string xyz = "[0 0 0 0 1 0 1 0 1 1 1 1]", k = "[0 0 1 1]";
  struct Case {
    std::string script;
    int rc;
    // The exact text logged; an empty string requires that nothing is logged.
    const char* line;
  };
  // Arrays of the wrong length are refused with a line naming the array. Something that is no
  // array, or an empty weight array, is refused with -1 and no line, while a string among the
  // coordinates gives the type error.
  const Case cases[] = {
      {"2 2 2 2 " + xyz + k + k + " 0 0 aNurbSurfMake", 0, ""},
      {"2 2 2 2 " + xyz + "[1 1 1 1]" + k + k + " 0 0 aNurbSurfMakeR", 0, ""},
      {"2 2 2 2 5 " + k + k + " 0 0 aNurbSurfMake", -1, ""},
      {"2 2 2 2 " + xyz + k + " (x) 0 0 aNurbSurfMake", -1, ""},
      {"2 2 2 2 [0 0 0]" + k + k + " 0 0 aNurbSurfMake", -1, "nurbSurfMake: xyz array wrong length\n"},
      {"2 2 2 2 " + xyz + "[0 0 1]" + k + " 0 0 aNurbSurfMake", -1, "nurbSurfMake: uknot vector wrong length\n"},
      {"2 2 2 2 " + xyz + k + "[0 0 1 1 1]" + " 0 0 aNurbSurfMake", -1, "nurbSurfMake: vknot vector wrong length\n"},
      {"2 2 2 2 " + xyz + "[]" + k + k + " 0 0 aNurbSurfMakeR", -1, ""},
      {"2 2 2 2 " + xyz + "[1 1]" + k + k + " 0 0 aNurbSurfMakeR", -1, "nurbSurfMake: w array wrong length\n"},
      {"2 2 2 2 " + xyz + "7" + k + k + " 0 0 aNurbSurfMakeR", -1, ""},
      {"2 2 2 2 [0 0 0 0 1 0 1 0 1 1 1 (x)]" + k + k + " 0 0 aNurbSurfMake", FE_TYPECHECK, ""},
      // The knots decrease: the kernel cannot build it.
      {"2 2 2 2 " + xyz + "[1 1 0 0]" + k + " 0 0 aNurbSurfMake", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    LogCapture log;
    EXPECT_EQ(feExecute(c.script.c_str()), c.rc);
    EXPECT_EQ(log.text, c.line);
    if (c.rc == 0) {
      // On success the script leaves a group on the operand stack whose first object must be the
      // surface.
      FeObj v;
      fePop(feOperandStack, &v);
      void* rec = nullptr;
      ASSERT_EQ(feFobConvert(&v, "group", &rec), 0);
      EXPECT_NE(nurbSurfOf(getObj(static_cast<Group*>(rec), 0)), nullptr);
      feFree(&v);
    }
    // Drops whatever a refused call left behind, so that the next case starts from an empty stack.
    feStackClear(feOperandStack);
  }
}

TEST_F(Trimming, GettingARationalSurfaceLogsItsNetKnotsAndCounts) {
  LogCapture log;
  ASSERT_EQ(feExecute("2 2 2 3 [0 0 0 2 0 4 2 0 0 0 1 1 0.5 0.5 0.5 2 1 0] [1 2 1 1 0.5 1] [0 0 2 2] [1 1 2 3 3] "
                      "3 4 aNurbSurfMakeR aNurbSurfGet"),
            0);
  // Each point is shown with its coordinates as given and its weight as a fourth number. The knots
  // come back scaled to 0..1: in [1 1 2 3 3] the middle one becomes (2 - 1) / (3 - 1) = 0.5.
  EXPECT_EQ(log.text,
            "uorder:2 vorder:2\n"
            "m:2 n:3\n"
            "control points (rational)\n"
            " [0,0,0,1] [2,0,4,2] [2,0,0,1]\n"
            " [0,1,1,1] [0.5,0.5,0.5,0.5] [2,1,0,1]\n"
            "uknots\n"
            " 0 0 1 1\n"
            "vknots\n"
            " 0 0 0.5 1 1\n"
            "nuc:3 nvc:4\n");
}

TEST_F(Trimming, TheRegionsAreReachedFromScripts) {
  // A circle in the unit square: the square less the circle is the first
  // face walked, so only the circle's inside comes back.
  Group* g = group({circle(0.5, 0.5, 0.25, false)});
  objRef(g);  // the script's value comes and goes
  ASSERT_EQ(feFobPush(g), 0);
  ASSERT_EQ(feExecute("[0 0 1 1] aNurbSurfTrimLoops"), 0);
  FeObj v;
  fePop(feOperandStack, &v);
  void* rec = nullptr;
  ASSERT_EQ(feFobConvert(&v, "group", &rec), 0);
  ASSERT_EQ(CountGroup(static_cast<Group*>(rec)), 1);
  ClumpObj* k = clumpOf(getObj(static_cast<Group*>(rec), 0));
  ASSERT_NE(k, nullptr);
  // The region's boundary is the circle's two halves, as the arrangement cut them.
  EXPECT_EQ(linked(k->first).size(), 2u);
  feFree(&v);
  objDeRef(&g);
}

// ---- A patch trimmed, picked and untrimmed -------------------------------------------------

TEST_F(Trimming, APatchTrimmedByASquareAndACircleLosesThePickedRegionAndComesBackWhole) {
  // The plane z = x over the unit square, x being u and y v: any curve
  // through points of it stays on it.
  const Net slope{2, 2, 2, 2, {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1}, {}, {0, 0, 1, 1}, {0, 0, 1, 1}};
  NurbSurf* s = made(slope, 9, 9);
  const double cx = 0.5, cy = 0.45, r = 0.3;
  ASSERT_EQ(trim(s, {polygon(kUnitCw), {circle(cx, cy, r, true)}}), 0);
  ASSERT_EQ(s->regionCount, 2);
  // The square less the circle, and the circle: pieces inside, with the
  // linearised boundary's slack.
  auto inside = [&](int32_t region, const double* p) {
    const double d = std::hypot(p[0] - cx, p[1] - cy);
    if (region == 1) return d <= r + 0.005;
    // Only the circle gets the slack, here 0.295 instead of 0.3; the square's straight sides are
    // held to 1e-9.
    return d >= r - 0.005 && p[0] >= -1e-9 && p[0] <= 1 + 1e-9 && p[1] >= -1e-9 && p[1] <= 1 + 1e-9;
  };
  for (int32_t reg = 0; reg < 2; ++reg) {
    const std::vector<GObj*> pieces = linked(s->regions[reg].pieces);
    EXPECT_FALSE(pieces.empty());
    // Points between the ends are sampled too, since a piece could start and stop in the right
    // region and still cross the hole.
    for (GObj* c : pieces)
      for (double t : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        double p[3];
        ASSERT_EQ(objEvalPt(c, t, p), 0);
        EXPECT_TRUE(inside(reg, p)) << reg << ' ' << p[0] << ' ' << p[1];
        EXPECT_NEAR(p[2], p[0], 1e-9);
      }
    // The square's four sides and the circle for the first region, the circle alone for the
    // second; it counts as one curve here although the arrangement cuts it in two.
    EXPECT_EQ(linked(s->regions[reg].trimCurves).size(), reg == 0 ? 5u : 1u);
    for (GObj* c : linked(s->regions[reg].trimCurves))
      for (double t : {0.0, 0.3, 0.7, 1.0}) {
        double p[3];
        ASSERT_EQ(objEvalPt(c, t, p), 0);
        EXPECT_NEAR(p[2], p[0], 1e-9);
      }
  }
  // A copy holds regions of its own.
  NurbSurf* copy = nurbSurfOf(keep(objDup(&s->g)));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->regionCount, 2);

  // A click nearest a piece of the circle's region. Splines answer no pick
  // in 2D yet: a line stands in for each region's pieces.
  for (int32_t reg = 0; reg < 2; ++reg) {
    for (GObj* c : linked(s->regions[reg].pieces)) {
      // linked has already gathered the whole chain, so cutting each piece loose does not lose the
      // ones after it.
      c->next = nullptr;
      objDeRef(&c);
    }
    // The circle reaches down to y = 0.15, so the line at 0.05 lies in the first region and the
    // one at 0.45 passes through the circle's centre.
    const double y = reg == 0 ? 0.05 : 0.45, p0[3] = {0.3, y, 0}, p1[3] = {0.7, y, 0};
    GObj* l = lineMake(p0, p1);
    objRef(l);
    s->regions[reg].pieces = l;
  }
  const double click[3] = {0.5, 0.44, 0};
  double screen[3];
  // The built-in takes the click in screen coordinates. In the plane it is 0.01 from the circle's
  // line and 0.39 from the other, so the circle's region is the one picked.
  vwWorldToScreen(click, screen);
  Group* g = group({&s->g});
  FeArgSlot at[2];
  at[0].r = screen[0];
  at[1].r = screen[1];
  EXPECT_EQ(aNurbSurfRemoveRegion(g, at, 0.1), 0);
  EXPECT_TRUE(s->regions[1].flags & kTrimRegionRemoved);
  EXPECT_FALSE(s->regions[0].flags & kTrimRegionRemoved);
  // A removed region still answers: the other stays.
  EXPECT_EQ(aNurbSurfRemoveRegion(g, at, 0.1), 0);
  EXPECT_FALSE(s->regions[0].flags & kTrimRegionRemoved);
  freeGroupKeeping(g, {&s->g});
  GObj* flat = nullptr;
  ASSERT_EQ(objFlatten(&s->g, &flat), 0);
  // The removed region adds nothing to the flattened group: one line placed above and five trim
  // curves, six objects in all.
  EXPECT_EQ(CountGroup(reinterpret_cast<Group*>(flat)),
            static_cast<int32_t>(linked(s->regions[0].pieces).size() + linked(s->regions[0].trimCurves).size()));
  grpFree(reinterpret_cast<Group*>(flat));
  // Nothing to pick without a surface.
  Group* none = group({segment({0, 0}, {1, 1})});
  EXPECT_EQ(aNurbSurfRemoveRegion(none, at, 0.1), -1);
  grpFree(none);

  // Trimmed anew by nothing: whole again.
  ASSERT_EQ(trim(s, {}), 0);
  EXPECT_EQ(nurbSurfIsTrimmed(s), 0);
  EXPECT_EQ(s->regionCount, 0);
  EXPECT_EQ(s->regions, nullptr);
  const char* name = nullptr;
  objSend(&s->g, objmTypeName, reinterpret_cast<intptr_t>(&name));
  EXPECT_STREQ(name, "nurbsurf");
  // 9 + 9, the two numbers the patch was made with.
  EXPECT_EQ(s->iu + s->iv, 18);

  // The copy re-trimmed by the circle alone; no surface at all is refused.
  EXPECT_EQ(trim(copy, {polygon(kUnitCw)}), 0);
  // A new trim replaces the earlier one: the square alone leaves a single region and nothing of
  // the circle.
  EXPECT_EQ(copy->regionCount, 1);
  LogCapture log;
  EXPECT_EQ(trim(nullptr, {polygon(kUnitCw)}), -1);
  EXPECT_EQ(log.text, "No nurbsurf in group\n");
}

}  // namespace

namespace {

using namespace nurbsurf_testing;

// A curved quadratic patch filling most of the scene.
Net wideBowl() {
  // Order 3 with three points each way, so each knot vector holds 3 + 3 = 6 numbers; the empty
  // weights make it non-rational.
  Net n{3, 3, 3, 3, {}, {}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Points are pushed with j running fastest. The middle ones are shifted to curve the patch:
      // without the shifts the centre would be (8, 5.5), and with them it is (9.5, 6.5).
      n.pts.push_back(1.5 + 6.5 * i + (j == 1 ? 1.5 : 0.0));
      n.pts.push_back(1 + 4.5 * j + (i == 1 ? 1.0 : 0.0));
      n.pts.push_back(0);
    }
  return n;
}

TEST_F(Trimming, ATrimmedPatchDrawsItsRegionsAndNothingOfARemovedOne) {
  NurbSurf* s = made(wideBowl(), 12, 12);
  ASSERT_EQ(trim(s, {polygon(kUnitCw), {circle(0.5, 0.5, 0.3, true)}}), 0);
  ASSERT_EQ(s->regionCount, 2);
  s->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  const GxRect all{0, 0, vwdraw_testing::kSceneW, vwdraw_testing::kSceneH};
  // The order of the names matters: the first pass draws both regions, and the flag set at the end
  // of its body leaves the circle's out of the second. Nothing is trimmed again in between, so the
  // drawing itself must heed the flag.
  for (const char* name : {"nurbsurf_trimmed_regions", "nurbsurf_trimmed_region_removed"}) {
    SCOPED_TRACE(name);
    // Each pass draws into a new store, so the second picture cannot keep traces of the first.
    gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
    gxtest::PortOn port(m.dc);
    Group* g = group({&s->g});
    vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, &all, kGxCopy);
    freeGroupKeeping(g, {&s->g});
    EXPECT_EQ(classes_testing::goldenMatches(m, name), "");
    // The circle's region goes.
    s->regions[1].flags |= kTrimRegionRemoved;
  }
}

}  // namespace
