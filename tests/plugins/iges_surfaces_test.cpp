// The IGES reader's surface entities: rational B-spline surfaces and
// trimmed surfaces with their boundaries, run in this process over small
// files the tests write (and files of another writer), with the drawing
// and surface classes started: the surfaces the import leaves are
// evaluated and their kept regions classified.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "classes/classesc.h"
#include "freeform/nurbsurf.h"
#include "model/group.h"
#include "model/units.h"
#include "platform/testing.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesplace.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"
#include "plugins/IgesImport/igestrim.h"
#include "tests/app/misc_testing.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_files.h"
#include "tests/plugins/iges_import_fixture.h"
#include "tests/plugins/iges_world.h"
#include "tests/required_tool.h"

namespace {

namespace pt = platform::testing;
using namespace iges_files;
using iges_world::keepPrint;
using iges_world::printed;

using iges_world::readBytes;

// A rational B-spline surface: its counts, degrees, knots, weights, points
// (u index fastest) and parameter range.
struct Surf {
  // k1 and k2 are upper indices, one less than the number of points, and m1 and m2 are degrees. A
  // full knot vector has k + m + 2 entries: k1 = 2 and m1 = 2 need 6.
  int k1, k2, m1, m2;
  std::vector<double> uk, vk, w, pts;
  double range[4];
  // The third of the five flags after the degrees: plainSurface sets 0 for a rational surface and
  // 1 for a polynomial one.
  int prop3 = 0;

  // The counts are written as they stand and are not checked against the vectors. The tests of bad
  // input rely on this when they change a count or degree alone.
  std::string params() const {
    std::string p = "128," + std::to_string(k1) + "," + std::to_string(k2) + "," + std::to_string(m1) + "," +
                    std::to_string(m2) + ",0,0," + std::to_string(prop3) + ",0,0";
    return p + list(uk) + list(vk) + list(w) + list(pts) + list({range[0], range[1], range[2], range[3]}) + ";";
  }
  // The surface at (u, v) of its range by de Boor's blossoms on the
  // homogeneous net.
  std::vector<double> at(double u, double v) const {
    // Values of the n basis functions at t, found by raising the degree from 0 to deg in one
    // array.
    auto basis = [](const std::vector<double>& kn, int deg, int n, double t) {
      std::vector<double> b(static_cast<size_t>(n), 0.0);
      // Cox-de Boor, the last span closed at the end.
      std::vector<double> N(kn.size() - 1, 0.0);
      // Spans are half open, so with knots 0 0 0 2 2 2 none of them would hold t = 2. The second
      // condition then picks i = 2, the span from 0 to 2.
      for (size_t i = 0; i + 1 < kn.size(); ++i)
        if ((t >= kn[i] && t < kn[i + 1]) || (t == kn.back() && kn[i] < t && kn[i + 1] == t)) N[i] = 1;
      for (int d = 1; d <= deg; ++d)
        for (size_t i = 0; i + d + 1 < kn.size(); ++i) {
          // The array is updated in place with i going up, so N[i + 1] still holds the lower
          // degree when N[i] is made from it. Where knots repeat, the term stays 0 and no division
          // by zero takes place.
          double a = 0, c = 0;
          if (kn[i + d] != kn[i]) a = (t - kn[i]) / (kn[i + d] - kn[i]) * N[i];
          if (kn[i + d + 1] != kn[i + 1]) c = (kn[i + d + 1] - t) / (kn[i + d + 1] - kn[i + 1]) * N[i + 1];
          N[i] = a + c;
        }
      // After the last pass the first n entries are the functions of full degree; those behind
      // them are left over from lower degrees.
      for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = N[static_cast<size_t>(i)];
      return b;
    };
    const std::vector<double> bu = basis(uk, m1, k1 + 1, u), bv = basis(vk, m2, k2 + 1, v);
    double x[4] = {0, 0, 0, 0};
    for (int j = 0; j <= k2; ++j)
      for (int i = 0; i <= k1; ++i) {
        // With 3 points in u, the point i = 1, j = 2 is number 2 * 3 + 1 = 7.
        const size_t at = static_cast<size_t>(j * (k1 + 1) + i);
        const double f = bu[static_cast<size_t>(i)] * bv[static_cast<size_t>(j)] * w[at];
        // The points are listed without their weights, so the weight comes in through f, and the
        // sum of the f divides it out at the end.
        for (int c = 0; c < 3; ++c) x[c] += f * pts[3 * at + static_cast<size_t>(c)];
        x[3] += f;
      }
    return {x[0] / x[3], x[1] / x[3], x[2] / x[3]};
  }
};

// A biquadratic net of 3 x 4 points over u in [0, 2] and v in [0, 3],
// rational, not symmetric in u and v.
Surf plainSurface(bool rational = true) {
  // The vectors fit the counts: 6 knots for k1 = 2, 7 for k2 = 3, and 12 weights and points from
  // the loops.
  Surf s{2, 3, 2, 2, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 1.5, 3, 3, 3}, {}, {}, {0, 2, 0, 3}};
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 2; ++i) {
      // Gives weights of 1, 1.25 and 1.5: i = 1, j = 2 has 5 % 3 = 2 and so 1.5.
      s.w.push_back(rational ? 1.0 + 0.25 * ((i + 2 * j) % 3) : 1.0);
      s.pts.insert(s.pts.end(), {5.0 * i + 0.5 * j, 4.0 * j, 0.3 * i * j + 0.1 * j * j});
    }
  s.prop3 = rational ? 0 : 1;
  return s;
}

class IgesSurfaces : public iges_world::ImportFixture {
 protected:
  void import(const Doc& d, int boxes = 0) { importBytes(joined(d.file.lines(), "\n"), boxes); }

  // The one surface made.
  NurbSurf* surface() {
    // Any other number of objects fails the test and gives null, which callers must check before
    // they use the result.
    EXPECT_EQ(objs_.size(), 1u) << printed();
    return objs_.size() == 1 ? nurbSurfOf(objs_[0]) : nullptr;
  }
};

// A closed polygon with the boxes of its runs of segments, so that a
// point far from a run passes it over.
struct Polygon {
  // Segments to a box: a polygon of 130 points has runs of 64, 64 and 2.
  static constexpr size_t kRun = 64;
  std::vector<std::pair<double, double>> p;
  std::vector<std::array<double, 4>> boxes;  // u0, u1, v0, v1 of each run

  // Segment i runs from point i to the next (the last back to the first).
  const std::pair<double, double>& to(size_t i) const { return p[(i + 1) % p.size()]; }
  // Must run once, after the last point is in: inside and distance look at segments through the
  // boxes, and without boxes they see none.
  void close() {
    for (size_t at = 0; at < p.size(); at += kRun) {
      // The bounds start inverted, so the first point sets all four.
      std::array<double, 4> b{INFINITY, -INFINITY, INFINITY, -INFINITY};
      // Both ends of a segment are taken in, because the end of a run's last segment is the first
      // point of the next run.
      for (size_t i = at; i < std::min(at + kRun, p.size()); ++i)
        for (const auto& q : {p[i], to(i)}) {
          b[0] = std::min(b[0], q.first), b[1] = std::max(b[1], q.first);
          b[2] = std::min(b[2], q.second), b[3] = std::max(b[3], q.second);
        }
      boxes.push_back(b);
    }
  }
  // Even-odd rule: counts the segments crossed by a ray from (u, v) towards larger u. An odd
  // number means inside, whichever way the polygon runs.
  bool inside(double u, double v) const {
    bool in = false;
    for (size_t r = 0; r < boxes.size(); ++r) {
      // A run wholly to the left, above or below cannot meet the ray. A run wholly to the right
      // can, so it must not be skipped.
      if (boxes[r][2] > v || boxes[r][3] < v || boxes[r][1] < u) continue;
      for (size_t i = r * kRun; i < std::min((r + 1) * kRun, p.size()); ++i) {
        const auto &a = p[i], &b = to(i);
        // One end counts as above and the other as not above, so a corner shared by two segments
        // is not counted twice for a crossing. Level segments fail the test, which also keeps the
        // division from being by zero.
        if ((a.second > v) != (b.second > v) &&
            u < (b.first - a.first) * (v - a.second) / (b.second - a.second) + a.first)
          in = !in;
      }
    }
    return in;
  }
  // best is a limit from the caller: the result is the smaller of it and the true distance, so
  // results can be chained over several polygons.
  double distance(double u, double v, double best) const {
    for (size_t r = 0; r < boxes.size(); ++r) {
      // Distance from the point to the box along each axis, 0 within its extent. No segment of the
      // run can be nearer than the box.
      const double du = std::max({boxes[r][0] - u, 0.0, u - boxes[r][1]});
      const double dv = std::max({boxes[r][2] - v, 0.0, v - boxes[r][3]});
      if (std::hypot(du, dv) >= best) continue;
      for (size_t i = r * kRun; i < std::min((r + 1) * kRun, p.size()); ++i) {
        const double ax = p[i].first, ay = p[i].second, bx = to(i).first - ax, by = to(i).second - ay;
        const double len = bx * bx + by * by;
        // Place of the nearest point along the segment, held between its ends. A segment of no
        // length uses its start.
        const double t = std::clamp(len > 0 ? ((u - ax) * bx + (v - ay) * by) / len : 0.0, 0.0, 1.0);
        best = std::min(best, std::hypot(u - ax - t * bx, v - ay - t * by));
      }
    }
    return best;
  }
};

// A loop's curves sampled densely in the parameter plane.
Polygon loopPolygon(const TrimLoop& l) {
  // The samples of a curve stop at 1999/2000, since its end is the start of the next curve. The
  // curves must therefore follow each other head to tail in the list; three of them give 6000
  // points.
  Polygon p;
  for (GObj* c = l.first; c; c = c->next)
    for (int i = 0; i < 2000; ++i) {
      double q[3] = {0, 0, 0};
      objEvalPt(c, i / 2000.0, q);
      p.p.push_back({q[0], q[1]});
    }
  p.close();
  return p;
}

// The kept regions of a trimmed surface as polygons, to classify points.
struct Kept {
  // Removed regions are missing here but their loops are in all, so a point near any boundary can
  // be left out of a comparison whatever became of the region.
  std::vector<std::vector<Polygon>> regions;  // the outer loop first
  std::vector<Polygon> all;                   // every loop of every region

  explicit Kept(const NurbSurf* s) {
    for (int32_t r = 0; r < s->regionCount; ++r) {
      std::vector<Polygon> loops;
      for (int32_t l = 0; l < s->regions[r].loopCount; ++l) loops.push_back(loopPolygon(s->regions[r].loops[l]));
      all.insert(all.end(), loops.begin(), loops.end());
      if (!(s->regions[r].flags & kTrimRegionRemoved)) regions.push_back(loops);
    }
  }
  // A point is kept when it is inside the outer loop of a kept region and outside that region's
  // holes.
  bool at(double u, double v) const {
    for (const auto& loops : regions) {
      bool in = loops[0].inside(u, v);
      for (size_t h = 1; h < loops.size() && in; ++h) in = !loops[h].inside(u, v);
      if (in) return true;
    }
    return false;
  }
  double boundaryDistance(double u, double v) const {
    // The limit is passed from loop to loop and lets distant runs be skipped. It must stay above
    // the thresholds callers compare with, which are 1e-3 and 1e-6.
    double d = 0.01;  // farther is far enough
    for (const Polygon& p : all) d = p.distance(u, v, d);
    return d;
  }
};

// Follows the list from first through next until null; an empty loop gives 0.
int32_t curvesIn(const TrimLoop& l) {
  int32_t n = 0;
  for (GObj* c = l.first; c; c = c->next) ++n;
  return n;
}

// The net, weights and knots come through in the program's order, and the
// knots' range is remembered for the curves on the surface (a sender's
// quirk replaces it by the unit square).
TEST_F(IgesSurfaces, ASurfaceIsReadWithItsNetWeightsAndRange) {
  struct Case {
    const char* name;
    bool rational, quirk;
    double range[4];  // in the file
  } cases[] = {{"rational", true, false, {0, 2, 0, 3}},
               {"polynomial", false, false, {0, 2, 0, 3}},
               {"a part of the knots' range", true, false, {0.5, 1.5, 1, 2}},
               {"quirk C", true, true, {0, 2, 0, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surf s = plainSurface(c.rational);
    // Changes the range written in the file alone. The knots still run over 0 to 2 and 0 to 3, and
    // the checks below expect that range and the whole surface even for the partial case.
    std::copy_n(c.range, 4, s.range);
    Doc d;
    // Replaces the document's global section; the quirk case differs from the first one in nothing
    // else.
    if (c.quirk) d.file.global = "1H,,1H;,4HTEST,8HTEST.IGS,5HCIDAS,4HTEST,32,38,6,308,15,4HTEST,1.,1,2HIN,1,0.02;";
    d.add(128, s.params(), false);
    import(d);
    NurbSurf* made = surface();
    ASSERT_NE(made, nullptr);
    // An order is the degree plus one, and nu and nv are the upper indices plus one: 2 and 3 in
    // the file become 3 and 4.
    EXPECT_EQ(made->orderU, 3);
    EXPECT_EQ(made->orderV, 3);
    EXPECT_EQ(made->nu, 3);
    EXPECT_EQ(made->nv, 4);
    EXPECT_EQ(made->iu, 4);
    EXPECT_EQ(made->iv, 4);
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= 4; ++j) {
        // NAN makes the comparison fail if the call leaves a coordinate unwritten.
        double p[3] = {NAN, NAN, NAN};
        ASSERT_EQ(nurbSurfEval(made, i / 4.0, j / 4.0, 0, p), 0);
        // The surface made runs over the unit square and the reference over the file's knots, so i
        // = 2 compares u = 0.5 with u = 1.
        const std::vector<double> want = s.at(2.0 * i / 4.0, 3.0 * j / 4.0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], want[static_cast<size_t>(k)], 1e-9) << i << " " << j;
      }
    const double range[4] = {igesState.u0, igesState.u1, igesState.v0, igesState.v1};
    const double want[4] = {0, c.quirk ? 1.0 : 2.0, 0, c.quirk ? 1.0 : 3.0};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(range[k], want[k]) << k;
    EXPECT_NE(logText().find("< 1 / 1 entities read >"), std::string::npos) << logText();
  }
}

TEST_F(IgesSurfaces, SurfacesOutOfBoundsAreNotRead) {
  // Degrees above 3 have a message of their own, while bad counts and degree 0 end in the general
  // reading error. An upper index of 2147483647 is the largest 32-bit value, so adding one for the
  // count would not fit.
  struct Case {
    const char* name;
    int k1, m1, m2;
    const char* printed;
    const char* log;
  } cases[] = {
      {"degree 4 in u", 4, 4, 2, "[ratBSplineSurf] degree is over for tarvin !!!\n",
       "Infomation of reading Rational B-Spline Surface : \n     degree is over 3. skip reading this entity\n"},
      {"degree 4 in v", 2, 2, 4, "[ratBSplineSurf] degree is over for tarvin !!!\n",
       "degree is over 3. skip reading this entity"},
      {"an upper index of 5000 in u", 5000, 2, 2, "not read", "reading error entity type : 128"},
      {"the largest upper index", 2147483647, 2, 2, "not read", "reading error entity type : 128"},
      {"degree 0 in u", 2, 0, 2, "not read", "reading error entity type : 128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surf s = plainSurface();
    // The knots, weights and points keep the plain surface's lengths, so the file claims more data
    // than it holds in several cases.
    s.k1 = c.k1;
    s.m1 = c.m1;
    s.m2 = c.m2;
    Doc d;
    d.add(128, s.params(), false);
    import(d);
    EXPECT_TRUE(objs_.empty());
    EXPECT_NE(printed().find(c.printed), std::string::npos) << printed();
    EXPECT_NE(logText().find(c.log), std::string::npos) << logText();
    EXPECT_NE(logText().find("< 0 / 1 entities read >"), std::string::npos) << logText();
  }
}

// Trimmed surfaces: which regions stay, how many curves each boundary
// reaches the trimming with, and the kept area against the expected one.
TEST_F(IgesSurfaces, TrimmedSurfacesKeepTheRightRegions) {
  struct Case {
    const char* name;
    // Builds the 144's boundaries into the document; the outer one (0 for
    // none) and the inner ones.
    void (*build)(Doc& d, int* outer, std::vector<int>* inner);
    // Counts removed regions too: an outer boundary on the square's edge with one hole makes 2,
    // while one inside the square leaves a strip around it and makes 3.
    int32_t regions;
    std::vector<int32_t> curvesPerLoop;  // of the kept region, outer loop first
    bool (*in)(double u, double v);      // the kept area in the unit square
  } cases[] = {
      {"outer on the square's edge, one closed B-spline hole",
       [](Doc& d, int* outer, std::vector<int>* inner) {
         *outer = d.onSurface(d.box(0, 0, 2, 3));
         // In the unit square u is divided by 2 and v by 3, so the centre (1, 1.5) becomes (0.5,
         // 0.5) and the radii 0.5 and 0.75 both become 0.25.
         inner->push_back(d.onSurface(d.circle(1.0, 1.5, 0.5, 0.75, true)));
       },
       2, {4, 3}, [](double u, double v) { return std::hypot(u - 0.5, v - 0.5) > 0.25; }},
      {"outer inside the square, a polygon of degree 1 as hole",
       [](Doc& d, int* outer, std::vector<int>* inner) {
         *outer = d.onSurface(d.box(0.4, 0.6, 1.6, 2.4));
         // A curve of degree 1 through five points, the last equal to the first, is expected as
         // four curves in the trimmed loop.
         inner->push_back(d.onSurface(d.bspline(4, 1, 1, {0, 0, .25, .5, .75, 1, 1}, {1, 1, 1, 1, 1},
                                                {{0.8, 1.2}, {0.8, 1.8}, {1.2, 1.8}, {1.2, 1.2}, {0.8, 1.2}}, 0, 1)));
       },
       3, {4, 4},
       [](double u, double v) {
         const bool outer = u > 0.2 && u < 0.8 && v > 0.2 && v < 0.8;
         const bool hole = u > 0.4 && u < 0.6 && v > 0.4 && v < 0.6;
         return outer && !hole;
       }},
      {"outer inside the square, a polynomial hole with a corner where its knots repeat",
       [](Doc& d, int* outer, std::vector<int>* inner) {
         *outer = d.onSurface(d.box(0.4, 0.6, 1.6, 2.4));
         // The double knot at 0.5 lets the curve turn a corner there, and the loop is expected as
         // two curves.
         inner->push_back(d.onSurface(d.bspline(4, 2, 1, {0, 0, 0, .5, .5, 1, 1, 1}, {1, 1, 1, 1, 1},
                                                {{0.8, 1.2}, {1.0, 1.8}, {1.2, 1.2}, {1.0, 0.9}, {0.8, 1.2}}, 0, 1)));
       },
       3, {4, 2},
       [](double u, double v) {
         const bool outer = u > 0.2 && u < 0.8 && v > 0.2 && v < 0.8;
         // Two parabolic arcs over x from 0.8 to 1.2 in the file's range.
         const double s = (2 * u - 0.8) / 0.4, y = 3 * v;
         // Each arc is a parabola whose middle lies halfway to its control point: at s = 0.5 the
         // upper one reaches 1.5 (control 1.8) and the lower one 1.05 (control 0.9).
         const bool hole = s > 0 && s < 1 && y > 1.2 - 0.6 * s * (1 - s) && y < 1.2 + 1.2 * s * (1 - s);
         return outer && !hole;
       }},
      {"no outer boundary, two holes",
       [](Doc& d, int* outer, std::vector<int>* inner) {
         *outer = 0;
         // With no outer boundary the kept region is bounded by the square's own four sides, hence
         // the first 4 in the curves expected.
         inner->push_back(d.onSurface(d.box(0.2, 0.3, 0.6, 0.9, true)));
         inner->push_back(d.onSurface(d.circle(1.4, 2.0, 0.4, 0.6, true)));
       },
       3, {4, 4, 3},
       [](double u, double v) {
         const bool box = u > 0.1 && u < 0.3 && v > 0.1 && v < 0.3;
         return !box && std::hypot(u - 0.7, v - 2.0 / 3.0) > 0.2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    const int s = d.add(128, plainSurface().params());
    int outer = 0;
    std::vector<int> inner;
    c.build(d, &outer, &inner);
    d.trimmed(s, outer ? 1 : 0, inner, outer);
    import(d);
    NurbSurf* made = surface();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(printed().find("[GTrimmedNurbSurf144] igesNurbSurfTrim rc = 0\n"), std::string::npos) << printed();
    EXPECT_TRUE(nurbSurfIsTrimmed(made));
    ASSERT_EQ(made->regionCount, c.regions);
    std::vector<int32_t> kept;
    for (int32_t r = 0; r < made->regionCount; ++r)
      if (!(made->regions[r].flags & kTrimRegionRemoved)) {
        // The curve counts of all kept regions go into one list, so a second kept region has to be
        // reported apart.
        EXPECT_TRUE(kept.empty()) << "a second kept region " << r;
        for (int32_t l = 0; l < made->regions[r].loopCount; ++l) kept.push_back(curvesIn(made->regions[r].loops[l]));
      }
    EXPECT_EQ(kept, c.curvesPerLoop);
    const Kept area(made);
    int compared = 0;
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 40; ++j) {
        const double u = (i + 0.5) / 40, v = (j + 0.5) / 40;
        // The loops are sampled polygons, so points nearer than 1e-3 to a boundary are not judged.
        if (area.boundaryDistance(u, v) < 1e-3) continue;
        ++compared;
        EXPECT_EQ(area.at(u, v), c.in(u, v)) << u << " " << v;
      }
    // Of the 1600 points more than 1400 must have been judged, so that skipping cannot hollow out
    // the test.
    EXPECT_GT(compared, 1400);
    // The range goes back to the unit square after the surface.
    EXPECT_EQ(igesState.u1, 1.0);
    EXPECT_EQ(igesState.v1, 1.0);
    // The total is 1 although the surface and its curves are entities too: the 144 is the one
    // counted.
    EXPECT_NE(logText().find("< 1 / 1 entities read >"), std::string::npos) << logText();
  }
}

// Every way a trimmed surface fails or falls back: its code in the error
// log, the lines printed on the way, and whether a surface comes out.
TEST_F(IgesSurfaces, TrimFailuresGiveTheirCodes) {
  struct Case {
    const char* name;
    // Builds the 144 into the document.
    void (*build)(Doc& d);
    std::vector<const char*> printed;
    const char* log;  // null: nothing logged for the entity
    // 0 where the entity is given up; 1 where the surface survives, with trimmed telling whether
    // some boundary still took effect.
    size_t objects;
    bool trimmed;
    int boxes = 0;
  } cases[] = {
      {"the surface is a 126",
       [](Doc& d) {
         const int curve = d.circle(0.5, 0.5, 0.2, 0.2, false);
         d.trimmed(curve, 0, {}, 0);
       },
       {"[trimmedSurf] sptr entity isn't 128 !!! skip\n"},
       "Untrimmed surface isn't R-Bspline Surface.\n     skip reading this entity.\n", 0, false},
      {"the surface is of degree 4",
       [](Doc& d) {
         Surf s = plainSurface();
         s.m1 = 4;
         d.trimmed(d.add(128, s.params()), 0, {}, 0);
       },
       {"[ratBSplineSurf] degree is over for tarvin !!!\n", "[trimmedSurf] ratBSplineSurf error return\n"},
       "reading error entity type : 144", 0, false},
      {"the surface is refused by the program",
       [](Doc& d) {
         Surf s = plainSurface();
         // Six knots as the counts ask, but all equal, so the range is empty and no surface comes
         // of it.
         s.uk = {0, 0, 0, 0, 0, 0};
         d.trimmed(d.add(128, s.params()), 0, {}, 0);
       },
       {"[ksetup] skip a gobject !!!\n", "[GTrimmedNurbSurf144] made nurbsurf is disapear !!!\n",
        "[trimmedSurf] sptr entity isn't 128 !!! skip\n"},
       "Untrimmed surface isn't R-Bspline Surface.", 0, false},
      {"the outer boundary is a line",
       [](Doc& d) { d.trimmed(d.add(128, plainSurface().params()), 1, {}, d.line(0, 0, 1, 1)); },
       {"[trimmedSurf] invalid entity num in entity144 !!!\n"}, "reading error entity type : 144", 0, false},
      {"an inner boundary is a line",
       [](Doc& d) { d.trimmed(d.add(128, plainSurface().params()), 0, {d.line(0, 0, 1, 1)}, 0); },
       {"[trimmedSurf] invalid entity num in entity144 !!!\n"}, "reading error entity type : 144", 0, false},
      {"too many inner boundaries",
       [](Doc& d) {
         d.add(128, plainSurface().params());
         // Written by hand so that it can claim 5000 inner boundaries without listing them.
         d.add(144, "144,1,0,5000,0;", false);
       },
       {"[trimmedSurf] too many entities on 144 !!!\n"}, "reading error entity type : 144", 0, false},
      {"a 142 without a parameter-plane curve",
       [](Doc& d) { d.trimmed(d.add(128, plainSurface().params()), 1, {}, d.onSurface(0)); },
       {"[curveOnSurf] no uv-curve in 142 !!!\n", "[trimmedSurf] curveOnSurf error return\n"},
       "reading error entity type : 144", 0, false},
      {"a 142 of a point",
       [](Doc& d) {
         const int s = d.add(128, plainSurface().params());
         d.trimmed(s, 1, {}, d.onSurface(d.add(116, "116,0.,0.,0.;")));
       },
       {"[curveOnSurf] no support 116 entity in 142 on 144 !!!\n", "[trimmedSurf] curveOnSurf error return\n"},
       "reading error entity type : 144", 0, false},
      {"a composite in a 142 holding a point",
       [](Doc& d) {
         const int s = d.add(128, plainSurface().params());
         const int c = d.composite({d.line(0, 0, 2, 0), d.add(116, "116,0.,0.,0.;")});
         d.trimmed(s, 1, {}, d.onSurface(c));
       },
       {"[compositeEntityIn142] no support 116 entity in 102 in 142 on 144 !!!\n",
        "[curveOnSurf] 102 entity's subroutine error return !!!\n", "[trimmedSurf] curveOnSurf error return\n"},
       "reading error entity type : 144", 0, false},
      {"a composite in a 142 holding a B-spline too long",
       [](Doc& d) {
         const int s = d.add(128, plainSurface().params());
         // The 126 has an upper index of 5000 and ends after its flags, with no knots or points
         // behind them.
         const int c = d.composite({d.line(0, 0, 2, 0), d.add(126, "126,5000,3,0,0,1,0;")});
         d.trimmed(s, 1, {}, d.onSurface(c));
       },
       {"[compositeEntityIn142] 126 entity's subroutine error return !!!\n",
        "[curveOnSurf] 102 entity's subroutine error return !!!\n"},
       "reading error entity type : 144", 0, false, 1},
      {"no boundary at all",
       [](Doc& d) { d.trimmed(d.add(128, plainSurface().params()), 0, {}, 0); },
       {"[GTrimmedNurbSurf144: LINE 1370]\n 144 has no inner boundary surface.\n"}, nullptr, 1, false},
      {"an outer boundary with a gap",
       [](Doc& d) {
         const int s = d.add(128, plainSurface().params());
         const int gap = d.gappedBox();
         // The outer loop cannot be closed but the circle can, so the surface is expected to come
         // out trimmed by the hole.
         d.trimmed(s, 1, {d.onSurface(d.circle(1.0, 1.5, 0.2, 0.2, true))}, d.onSurface(gap));
       },
       {"[makeObjectTableLine] can't find loop of uvcurves!!!\n", "igesNurbSurfTrim rc = -7\n"},
       "can't make some uvcurve loops and indicated outer loop,", 1, true},
      {"the only inner boundary has a gap",
       [](Doc& d) {
         const int s = d.add(128, plainSurface().params());
         const int gap = d.gappedBox();
         // The good outer boundary covers the whole range, and the one hole does not close, so an
         // untrimmed surface is expected.
         d.trimmed(s, 1, {d.onSurface(gap)}, d.onSurface(d.box(0, 0, 2, 3)));
       },
       {"igesNurbSurfTrim rc = -1\n"}, "translate to Untrimmed Surface.", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    c.build(d);
    import(d, c.boxes);
    // The lines are looked for one by one; their order in the output is not checked.
    for (const char* line : c.printed) EXPECT_NE(printed().find(line), std::string::npos) << line << printed();
    ASSERT_EQ(objs_.size(), c.objects) << printed();
    if (c.objects) {
      NurbSurf* s = nurbSurfOf(objs_[0]);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(nurbSurfIsTrimmed(s) != 0, c.trimmed);
    }
    const std::string log = logText();
    if (c.log) EXPECT_NE(log.find(c.log), std::string::npos) << log;
    else EXPECT_EQ(log.find("Infomation"), std::string::npos) << log;
    // The number read is left open, since it differs between the cases that give up and those that
    // fall back.
    EXPECT_NE(log.find(" / 1 entities read >"), std::string::npos) << log;
  }
}

// The fuzz target's seed of a trimmed surface reads as one: an outer
// boundary of lines, a closed B-spline hole and a mirrored circle as hole.
TEST_F(IgesSurfaces, TheFuzzSeedIsATrimmedSurfaceWithTwoHoles) {
  importBytes(readBytes(kxPath(KX_SOURCE_DIR, "/fuzz/corpus/iges_read/surfaces_trimmed.igs")));
  NurbSurf* s = surface();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(printed().find("igesNurbSurfTrim rc = 0\n"), std::string::npos) << printed();
  // The outside of the outer boundary, the kept face and the two holes. The checks below go by
  // index: region 0 is removed, and region 1 is kept with the outer loop and two holes as its 3
  // loops.
  ASSERT_EQ(s->regionCount, 4);
  EXPECT_TRUE(s->regions[0].flags & kTrimRegionRemoved);
  EXPECT_FALSE(s->regions[1].flags & kTrimRegionRemoved);
  EXPECT_EQ(s->regions[1].loopCount, 3);
  const Kept area(s);
  EXPECT_TRUE(area.at(0.3, 0.3));
  EXPECT_FALSE(area.at(0.5, 0.5));  // the B-spline hole
  EXPECT_FALSE(area.at(0.5, 0.3));  // the circle, mirrored to v = 0.8 / 3
  EXPECT_FALSE(area.at(0.1, 0.5));  // outside the outer boundary
}

// In a parameter square a curve is mapped into the unit square by the
// surface's range after its own transformations, and noted in the open
// boundary; an empty range drops it.
TEST_F(IgesSurfaces, CurvesInAParameterSquareAreMappedIntoTheUnitSquare) {
  struct Case {
    const char* name;
    // For the first case u = (2 - 1) / 2 = 0.5 and v = (0 + 1) / 2 = 0.5 at the start, and (1, 1)
    // at the end. Mirrored first, the end's v of 1 becomes -1 and is mapped to 0. A width of 1e-10
    // counts as empty.
    double range[4];
    bool flipped;  // a transformation mirroring v on the stack
    size_t noted;
    double start[2], end[2];
  } cases[] = {
      {"the range", {1, 3, -1, 1}, false, 1, {0.5, 0.5}, {1, 1}},
      {"its own mirror first", {1, 3, -1, 1}, true, 1, {0.5, 0.5}, {1, 0}},
      {"an empty range in u", {1, 1, -1, 1}, false, 0, {}, {}},
      {"an empty range in v", {1, 3, 2, 2 + 1e-10}, false, 0, {}, {}},
  };
  // The file's line index stays open for the transformation.
  Doc d;
  d.add(124, "124,1.,0.,0.,0.,0.,-1.,0.,0.,0.,0.,1.,0.;");
  std::string path = home_ + "/xform.igs";
  std::ofstream(path, std::ios::binary) << joined(d.file.lines(), "\n");
  igesStateReset();
  // The reader's state borrows the string's buffer, so path must outlive its use; the pointer is
  // cleared at the end of the test.
  igesState.path = path.data();
  // The file must be read before the loop, because the flipped case refers to the transformation
  // by its number in that file.
  ASSERT_EQ(igesReadFile(), kIgesScanOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IgesReader& r = igesState;
    r.u0 = c.range[0], r.u1 = c.range[1], r.v0 = c.range[2], r.v1 = c.range[3];
    r.paramSpace = true;
    r.depth = 0;
    // 1 is the directory number of the 124, the first entity of the file.
    if (c.flipped) r.stack[r.depth++] = 1;
    IgesBoundary b{};
    // The boundary must be open while ksetup runs, since that is when the mapped curve is noted in
    // it.
    igesBoundaryOpen(&b);
    const double p0[3] = {2, 0, 0}, p1[3] = {3, 1, 0};
    ksetup(lineMake(p0, p1), 0, 0);
    igesBoundaryClose(&b);
    // igesState is shared by the whole reader, so the parameter mode and the stack are put back
    // before the checks, which may leave the test early.
    r.paramSpace = false;
    r.depth = 0;
    ASSERT_EQ(static_cast<size_t>(b.count), c.noted);
    int32_t inGroup = -1;
    grpCount(b.group, &inGroup);
    // The list of curves and the group must agree, also when the curve was dropped and both are
    // empty.
    EXPECT_EQ(inGroup, b.count);
    if (b.count) {
      double s[3], e[3];
      ASSERT_EQ(objEvalPt(b.curves[0], 0, s), 0);
      ASSERT_EQ(objEvalPt(b.curves[0], 1, e), 0);
      EXPECT_NEAR(s[0], c.start[0], 1e-12);
      EXPECT_NEAR(s[1], c.start[1], 1e-12);
      EXPECT_NEAR(e[0], c.end[0], 1e-12);
      EXPECT_NEAR(e[1], c.end[1], 1e-12);
    }
    igesBoundaryFree(&b);
  }
  igesCleanup();
  igesState.path = nullptr;
}

// Surfaces with one and two holes and a face trimmed inside its square,
// written by OpenCASCADE: each surface agrees with the library's on a grid
// of its range, and every point of a finer grid away from the boundaries is
// kept or removed as the library classifies it.
TEST_F(IgesSurfaces, TrimmedFacesOfAnotherWriterAgreeWithIt) {
#ifndef KX_IGES_OCCT
  KX_TOOL_MISSING("OpenCASCADE's data-exchange library (libocct-data-exchange-dev)");
#else
  const std::string out = home_ + "/occt.igs", samples = home_ + "/occt.txt";
  // The other library runs in a process of its own, which writes the IGES file and the samples. It
  // has 60 seconds, and its log is shown if it fails.
  const pid_t pid =
      start_spawn::spawn(kxPath(KX_TEST_BIN_DIR, "/KxIgesOcct"), {out, "trimmed faces", "MM", samples}, {}, home_, home_ + "/log.txt");
  ASSERT_EQ(start_spawn::waitExit(pid, 60000), 0) << readBytes(home_ + "/log.txt");
  // Points come from a 10 x 10 grid and states from a 50 x 50 one, both with the v index running
  // fastest.
  struct Face {
    double range[4];
    std::vector<std::vector<double>> points;
    std::string states;
  };
  std::vector<Face> faces;
  std::ifstream in(samples);
  std::string letter;
  while (in >> letter) {
    // F starts a face and is followed by its range; the points and states after it belong to that
    // face, so F has to come first.
    if (letter == "F") {
      faces.emplace_back();
      for (double& r : faces.back().range) in >> r;
    } else if (letter == "P") {
      std::vector<double> p(3);
      in >> p[0] >> p[1] >> p[2];
      faces.back().points.push_back(p);
    } else {
      char s = 0;
      in >> s;
      faces.back().states += s;
    }
  }
  ASSERT_EQ(faces.size(), 5u);

  // Set before the import, as the helper is asked for a file in MM and the points are compared
  // without scaling.
  unitSetMetric(1);
  importBytes(readBytes(out));
  ASSERT_EQ(objs_.size(), faces.size()) << printed();
  EXPECT_NE(logText().find("< 5 / 5 entities read >"), std::string::npos) << logText();
  for (size_t f = 0; f < faces.size(); ++f) {
    SCOPED_TRACE("face " + std::to_string(f));
    NurbSurf* s = nurbSurfOf(objs_[f]);
    ASSERT_NE(s, nullptr);
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& p : faces[f].points) {
      lo = std::min({lo, p[0], p[1], p[2]});
      hi = std::max({hi, p[0], p[1], p[2]});
    }
    // Relative to the spread of the coordinates: a face reaching from 0 to 100 is compared within
    // 1e-7.
    const double tol = 1e-9 * (hi - lo);
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 10; ++j) {
        double p[3] = {NAN, NAN, NAN};
        ASSERT_EQ(nurbSurfEval(s, i / 9.0, j / 9.0, 0, p), 0);
        const std::vector<double>& want = faces[f].points[static_cast<size_t>(10 * i + j)];
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], want[static_cast<size_t>(k)], tol) << i << " " << j;
      }
    ASSERT_TRUE(nurbSurfIsTrimmed(s));
    const Kept area(s);
    int compared = 0;
    for (int i = 0; i < 50; ++i)
      for (int j = 0; j < 50; ++j) {
        const double u = (i + 0.5) / 50, v = (j + 0.5) / 50;
        const char state = faces[f].states[static_cast<size_t>(50 * i + j)];
        // Points marked N are not compared. The margin is narrower than the 1e-3 used for the
        // small files.
        if (state == 'N' || area.boundaryDistance(u, v) <= 1e-6) continue;
        ++compared;
        EXPECT_EQ(area.at(u, v), state == 'I') << u << " " << v;
      }
    // At most 99 of the 2500 points may be skipped.
    EXPECT_GT(compared, 2400);
  }
#endif
}

}  // namespace
