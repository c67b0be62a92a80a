// The kernel's fast paths against the reference paths they stand in for:
// the binary span search against the walk, the triangle of Cox-de Boor
// against the whole table, one-pass evaluation against one pass per
// derivative, the span cache's power forms along sweeps, and surface points
// through the kept rows against a curve made across every row. Random
// curves and surfaces, at random parameters and at the boundaries (knots and
// their neighbours, 0, 1, outside, the 0.00001 band); the answers must be
// the same numbers, or where the arithmetic changes (reciprocal knot
// widths, power forms, a surface's iso-curve values) within 1e-12 of the
// net's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "freeform/nurbsurf.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/freeform/nurbsurf_testing.h"

namespace {

using freeform_testing::Rng;

// The parameters worth trying over a knot vector: every knot and the
// doubles either side of it, the ends and past them, the band where the
// surface takes its first or last row, and random ones.
std::vector<double> boundaryAndRandom(Rng& rng, const double* knots, int32_t n, int32_t randoms) {
  std::vector<double> ts = {0.0, 1.0, -0.25, 1.25, 5e-6, 1e-5, 1 - 5e-6, 1 - 1e-5, 1e-300, -0.0};
  for (int32_t i = 0; i < n; ++i) {
    ts.push_back(knots[i]);
    ts.push_back(std::nextafter(knots[i], -1.0));
    ts.push_back(std::nextafter(knots[i], 2.0));
  }
  for (int32_t i = 0; i < randoms; ++i) ts.push_back(rng.uniform(0, 1));
  return ts;
}

// Equal as numbers (a zero's sign aside), NaN matching NaN.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(FastPaths, SpanSearchFindsTheWalksSpan) {
  Rng rng;
  for (int32_t order : {2, 3, 4, 6, 16})
    for (int32_t spans : {1, 2, 7, 60}) {
      const freeform_testing::Arrays a = rng.spline(order, spans, false);
      Spline* p = a.make();
      ASSERT_NE(p, nullptr);
      const Spline* b = splLinkedForm(p);
      const int32_t nk = b->order + b->pointCount;
      for (double t : boundaryAndRandom(rng, b->knots, nk, 200))
        for (int32_t side : {-1, 0, 1}) {
          EXPECT_EQ(splFindSpan(t, b->knots, side, order, b->pointCount - 1),
                    splFindSpanWalk(t, b->knots, side, order, b->pointCount - 1))
              << "B-spline form, order " << order << " t " << t << " side " << side;
          EXPECT_EQ(splFindSpan(t, p->knots, side, 1, p->spanCount - 1),
                    splFindSpanWalk(t, p->knots, side, 1, p->spanCount - 1))
              << "breakpoints, order " << order << " t " << t << " side " << side;
        }
      FreeSpline(p);
    }
  // Knots that stop short of 1 keep both searches on the last span.
  const double shortKnots[] = {0, 0, 0.5, 0.9};
  for (double t : {0.95, 1.0, 3.0}) EXPECT_EQ(splFindSpan(t, shortKnots, 1, 2, 1), splFindSpanWalk(t, shortKnots, 1, 2, 1));
}

TEST(FastPaths, BasisTriangleIsTheWholeTablesRow) {
  Rng rng;
  for (int32_t order : {2, 3, 4, 5, 8, 16}) {
    const freeform_testing::Arrays a = rng.spline(order, 12, false);
    Spline* b = a.makeBSpline();
    ASSERT_NE(b, nullptr);
    const int32_t nk = b->order + b->pointCount;
    for (double t : boundaryAndRandom(rng, b->knots, nk, 30))
      for (int32_t side : {-1, 1})
        for (int32_t k = order; k >= 1; --k) {  // the lower orders derivatives take
          const int32_t j = splFindSpan(t, b->knots, side, order, b->pointCount - 1);
          double fast[kSplMaxOrder], ref[kSplMaxOrder];
          const double tc = std::fmin(std::fmax(t, 0.0), 1.0);
          splBasis(j, b->knots, k, tc, fast);
          splBasisReference(j, b->knots, k, tc, ref);
          for (int32_t m = 0; m < k; ++m)
            EXPECT_TRUE(same(fast[m], ref[m])) << "order " << k << " span " << j << " t " << t << " [" << m << "] "
                                               << fast[m] << " vs " << ref[m];
        }
    FreeSpline(b);
  }
}

// Turns the span cache off for the life of a test, and on again after.
struct NoSpanCache {
  NoSpanCache() { splSpanCacheEnable(false); }
  ~NoSpanCache() { splSpanCacheEnable(true); }
};

// What a point and its first and second derivatives are measured against:
// the diagonal of the control points' box, and for each derivative that
// again times (order - 1) over the narrowest span (times the spread of the
// weights when rational), as a derivative can grow by that much. Spans
// narrower than ignored are left out of the narrowest.
struct Scales {
  double of[3];
};

Scales scalesOf(const Spline* b, double ignored = 0) {
  const bool rational = b->splineFlags & kSplRational;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, wlo = HUGE_VAL, whi = 0;
  for (int32_t i = 0; i < b->pointCount; ++i) {
    const double w = rational ? b->wRow[i] : 1.0;
    const double q[3] = {b->xRow[i] / w, b->yRow[i] / w, b->zRow[i] / w};
    for (int j = 0; j < 3; ++j) lo[j] = std::min(lo[j], q[j]), hi[j] = std::max(hi[j], q[j]);
    wlo = std::min(wlo, w), whi = std::max(whi, w);
  }
  double narrowest = 1;
  for (int32_t i = 1; i < b->order + b->pointCount; ++i)
    if (b->knots[i] - b->knots[i - 1] > ignored) narrowest = std::min(narrowest, b->knots[i] - b->knots[i - 1]);
  const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const double grow = (b->order - 1) / narrowest * (whi / wlo);
  return {{size, size * grow, size * grow * grow}};
}

// A curve's own evaluation with the span cache off: the piecewise form's
// direct path is the reference's arithmetic (the same numbers); the
// B-spline form's takes reciprocal knot widths, within 1e-12 of the net's
// size (scaled for derivatives, as the sweeps below are).
TEST(FastPaths, DirectEvaluationFollowsTheReference) {
  const NoSpanCache direct;
  Rng rng;
  for (int32_t order : {2, 3, 4, 5, 6, 16})
    for (bool rational : {false, true})
      for (int32_t spans : {1, order < 16 ? 30 : 4}) {
        const freeform_testing::Arrays a = rng.spline(order, spans, rational);
        Spline* p = a.make();
        ASSERT_NE(p, nullptr);
        const Spline* b = splLinkedForm(p);
        const Scales scale = scalesOf(b);
        std::vector<double> ts = boundaryAndRandom(rng, b->knots, b->order + b->pointCount, 20);
        for (double t : boundaryAndRandom(rng, p->knots, p->spanCount + 1, 0)) ts.push_back(t);
        for (const Spline* s : {static_cast<const Spline*>(p), b})
          for (double t : ts)
            for (int32_t side : {-1, 0, 1})
              for (int32_t type = 0; type < 3; ++type) {
                double fast[3] = {7, 7, 7}, ref[3] = {7, 7, 7};
                splEval(s, t, type, side, fast);
                splEvalReference(s, t, type, side, ref);
                for (int i = 0; i < 3; ++i) {
                  const bool close = s == p ? same(fast[i], ref[i])
                                            : std::fabs(fast[i] - ref[i]) <= 1e-12 * scale.of[type];
                  ASSERT_TRUE(close) << (s == p ? "piecewise" : "B-spline") << " order " << order
                                     << (rational ? " rational" : "") << " t " << t << " side " << side << " type "
                                     << type << " [" << i << "] " << fast[i] << " vs " << ref[i];
                }
              }
        FreeSpline(p);
      }
}

// Two knots all but equal under huge control values: the second
// derivative's quotient over the narrow span meets the quotient's guard,
// which answers 0 where a reciprocal would not. The B-spline form takes
// the exact path there; measured against the curve's wider spans.
TEST(FastPaths, NearlyRepeatedKnotsTakeTheExactPath) {
  const NoSpanCache direct;
  Rng rng;
  for (double gap : {1e-23, 1e-22}) {
    freeform_testing::Arrays a;
    a.order = 3;
    a.knots = {0, 0, 0, 2e-8, 2e-8 + gap, 0.7, 1, 1, 1};
    a.count = 6;
    for (int32_t i = 0; i < a.count; ++i) {
      a.x.push_back(rng.uniform(-1e38, 1e38)), a.y.push_back(rng.uniform(-1e38, 1e38));
      a.z.push_back(rng.uniform(-1e38, 1e38)), a.w.push_back(1);
    }
    Spline* b = a.makeBSpline();
    ASSERT_NE(b, nullptr);
    const Scales scale = scalesOf(b, 1e-20);
    for (double t : boundaryAndRandom(rng, b->knots, b->order + b->pointCount, 20))
      for (int32_t side : {-1, 1})
        for (int32_t type = 0; type < 3; ++type) {
          double fast[3] = {7, 7, 7}, ref[3] = {7, 7, 7};
          splEval(b, t, type, side, fast);
          splEvalReference(b, t, type, side, ref);
          for (int i = 0; i < 3; ++i)
            ASSERT_LE(std::fabs(fast[i] - ref[i]), 1e-12 * scale.of[type])
                << "gap " << gap << " t " << t << " side " << side << " type " << type << " [" << i << "] "
                << fast[i] << " vs " << ref[i];
        }
    FreeSpline(b);
  }
}

// Sweeps, each through sorted random and boundary parameters, so that runs
// of points fall in every span and its power form is made and then used;
// every point against the reference, both forms, both sides.
TEST(FastPaths, SweepsThroughTheSpanCacheFollowTheReference) {
  Rng rng;
  for (int32_t order : {2, 3, 4, 5, 6, 8})
    for (bool rational : {false, true})
      for (int32_t spans : {1, 3, 30}) {
        const freeform_testing::Arrays a = rng.spline(order, spans, rational);
        Spline* p = a.make();
        ASSERT_NE(p, nullptr);
        const Spline* b = splLinkedForm(p);
        const Scales scale = scalesOf(b);
        std::vector<double> ts = boundaryAndRandom(rng, b->knots, b->order + b->pointCount, 12 * spans);
        for (double t : boundaryAndRandom(rng, p->knots, p->spanCount + 1, 0)) ts.push_back(t);
        std::sort(ts.begin(), ts.end());
        for (const Spline* s : {static_cast<const Spline*>(p), b})
          for (int32_t side : {-1, 1})
            for (int32_t type = 0; type < 3; ++type)
              for (double t : ts) {
                double fast[3] = {7, 7, 7}, ref[3] = {7, 7, 7};
                splEval(s, t, type, side, fast);
                splEvalReference(s, t, type, side, ref);
                for (int i = 0; i < 3; ++i)
                  ASSERT_LE(std::fabs(fast[i] - ref[i]), 1e-12 * scale.of[type])
                      << (s == p ? "piecewise" : "B-spline") << " order " << order << (rational ? " rational" : "")
                      << " spans " << spans << " t " << t << " side " << side << " type " << type << " [" << i
                      << "] " << fast[i] << " vs " << ref[i];
              }
        FreeSpline(p);
      }
}

// A curve edited in place between two points of a sweep, or a point at
// either end after a sweep, is not answered from the span's kept form.
TEST(FastPaths, TheSpanCacheSeesEditsAndLeavesTheEndsExact) {
  Rng rng;
  for (bool rational : {false, true}) {
    const freeform_testing::Arrays a = rng.spline(4, 3, rational);
    Spline* p = a.make();
    ASSERT_NE(p, nullptr);
    Spline* b = splLinkedForm(p);
    // Inside the last span of both forms.
    const double inLast = 0.5 * (p->knots[p->spanCount - 1] + 1);
    for (Spline* s : {p, b}) {
      const Scales scale = scalesOf(b);
      const char* form = s == p ? "piecewise" : "B-spline";
      auto sweepTo = [&](double to) {
        double out[3];
        for (int i = 0; i < 10; ++i) splEval(s, to - (10 - i) * 1e-4, 0, 1, out);
      };
      auto expectReference = [&](double t, int32_t side, const char* what) {
        for (int32_t type = 0; type < 3; ++type) {
          double fast[3], ref[3];
          splEval(s, t, type, side, fast);
          splEvalReference(s, t, type, side, ref);
          for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::fabs(fast[i] - ref[i]), 1e-12 * scale.of[type])
                << what << " " << form << (rational ? " rational" : "") << " type " << type;
        }
      };
      // The last span's form is made, then the curve's end is asked for:
      // the direct path's exact end point.
      sweepTo(1.0);
      double end[3], ref[3];
      splEval(s, 1.0, 0, -1, end);
      splEvalReference(s, 1.0, 0, -1, ref);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(end[i], ref[i]) << form << (rational ? " rational" : "");
      // A control value and a weight of the span under the sweep change.
      sweepTo(inLast);
      s->xRow[s->pointCount - 2] += 2.5;
      if (rational) s->wRow[s->pointCount - 3] *= 1.5;
      expectReference(inLast, 1, "after moving a point");
      // A knot (or a breakpoint) the span's polynomial depends on moves.
      sweepTo(inLast);
      const int32_t knot = s == p ? s->spanCount - 1 : s->pointCount - 1;
      s->knots[knot] = 0.5 * (s->knots[knot] + s->knots[knot - 1]);
      expectReference(inLast, 1, "after moving a knot");
    }
    FreeSpline(p);
  }
}

class FastSurfaces : public nurbsurf_testing::SurfaceWorld {};

// Points through the kept rows, in sweeps along u, along v and at random,
// against the curve made across every row; again after the net is edited
// and the iso-curves rebuilt, so that no kept row outlives its curves. (In
// the 0.00001 band both take a row curve's own evaluation, whose span cache
// would answer one and not the other.)
TEST_F(FastSurfaces, PointsAreTheReferencesToTheBit) {
  const NoSpanCache direct;
  Rng rng;
  for (int32_t ku : {2, 3, 4, 5})
    for (bool rational : {false, true}) {
      const int32_t nu = ku + rng.integer(0, 9), nv = 3 + rng.integer(0, 9);
      NurbSurf* s = made(nurbsurf_testing::randomNet(rng, ku, 3, nu, nv, rational));
      ASSERT_NE(s, nullptr);
      const std::vector<double> us = boundaryAndRandom(rng, s->uKnots, nu + ku, 8);
      const std::vector<double> vs = boundaryAndRandom(rng, s->vKnots, nv + 3, 8);
      auto compare = [&](double u, double v) {
        double fast[3] = {7, 7, 7}, ref[3] = {7, 7, 7};
        ASSERT_EQ(nurbSurfEval(s, u, v, 0, fast), nurbSurfEvalReference(s, u, v, 0, ref));
        for (int i = 0; i < 3; ++i)
          ASSERT_TRUE(same(fast[i], ref[i])) << "order " << ku << (rational ? " rational" : "") << " at (" << u
                                             << ", " << v << ") [" << i << "] " << fast[i] << " vs " << ref[i];
      };
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t j = pass; j < vs.size(); j += 2)
          for (double u : us) compare(u, vs[j]);
        for (size_t i = pass; i < us.size(); i += 2)
          for (double v : vs) compare(us[i], v);
        for (int i = 0; i < 200; ++i) compare(us[rng.integer(0, static_cast<int32_t>(us.size()) - 1)],
                                              vs[rng.integer(0, static_cast<int32_t>(vs.size()) - 1)]);
        // Move a point of the middle row and rebuild, as the end of an edit does.
        s->rows[nu / 2].points[3 * (nv / 2)] += 3.5;
        nurbSurfIsoCurves(s, s->iu, s->iv);
      }
    }
}

// The curves kept over one span at one u (along v) or one v (along u),
// along sweeps in either parameter at random and boundary values of the
// other (knots, the 0.00001 band) and over random and boundary values,
// against the curve made across every row: within 1e-12 of the net's size;
// again after an edit and the rebuild that ends it.
TEST_F(FastSurfaces, SweepsAlongEitherParameterFollowTheReference) {
  Rng rng;
  const std::pair<int32_t, int32_t> orders[] = {{2, 3}, {4, 4}, {6, 2}, {3, 6}};
  for (auto [ku, kv] : orders)
    for (bool rational : {false, true}) {
      const int32_t nu = ku + rng.integer(0, 6), nv = kv + rng.integer(0, 6);
      NurbSurf* s = made(nurbsurf_testing::randomNet(rng, ku, kv, nu, nv, rational));
      ASSERT_NE(s, nullptr);
      // Sorted sweeps over each parameter, and a few values of each to
      // hold fixed: the ends and the band, then every third knot or
      // neighbour.
      auto sweepOver = [&](const double* knots, int32_t count, int32_t n) {
        std::vector<double> all = boundaryAndRandom(rng, knots, count, 6 * n);
        std::sort(all.begin(), all.end());
        return all;
      };
      auto fixedOf = [&](const double* knots, int32_t count) {
        const std::vector<double> all = boundaryAndRandom(rng, knots, count, 3);
        std::vector<double> few(all.begin(), all.begin() + 8);
        for (size_t i = 8; i < all.size(); i += 3) few.push_back(all[i]);
        return few;
      };
      const std::vector<double> us = sweepOver(s->uKnots, nu + ku, nu), vs = sweepOver(s->vKnots, nv + kv, nv);
      const std::vector<double> uFixed = fixedOf(s->uKnots, nu + ku), vFixed = fixedOf(s->vKnots, nv + kv);
      for (int pass = 0; pass < 2; ++pass) {
        double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int32_t i = 0; i < nu; ++i)
          for (int32_t j = 0; j < nv; ++j)
            for (int c = 0; c < 3; ++c) {
              const double w = rational ? s->rows[i].weights[j] : 1.0;
              lo[c] = std::min(lo[c], s->rows[i].points[3 * j + c] / w);
              hi[c] = std::max(hi[c], s->rows[i].points[3 * j + c] / w);
            }
        const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
        auto compare = [&](double u, double v) {
          double fast[3] = {7, 7, 7}, ref[3] = {7, 7, 7};
          ASSERT_EQ(nurbSurfEval(s, u, v, 0, fast), nurbSurfEvalReference(s, u, v, 0, ref));
          for (int i = 0; i < 3; ++i)
            ASSERT_LE(std::fabs(fast[i] - ref[i]), 1e-12 * size)
                << "orders " << ku << ", " << kv << (rational ? " rational" : "") << " at (" << u << ", " << v
                << ") [" << i << "] " << fast[i] << " vs " << ref[i];
        };
        for (double u : uFixed)
          for (double v : vs) compare(u, v);
        for (double v : vFixed)
          for (double u : us) compare(u, v);
        s->rows[nu / 2].points[3 * (nv / 2)] += 3.5;
        nurbSurfIsoCurves(s, s->iu, s->iv);
      }
    }
}

}  // namespace
