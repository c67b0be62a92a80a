// The kernel's numbers on small fixtures: the tolerance, knots, the span
// search, the basis, de Casteljau, the piecewise form, insertion, one-sided
// derivatives, and evaluation without allocation.
#include "freeform/spleval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "freeform/spline.h"
#include "tests/alloc_count.h"
#include "tests/freeform/freeform_testing.h"

namespace {

// The caller gives n because the two forms hold different numbers of knots: a piecewise form has
// spanCount + 1 breakpoints, a B-spline form has order + pointCount knots.
std::vector<double> knotsOf(const Spline* s, int32_t n) { return std::vector<double>(s->knots, s->knots + n); }

std::vector<double> at(const Spline* s, double t, int32_t type = 0, int32_t side = 1) {
  // NAN compares unequal to every number, so an evaluation that leaves the output unwritten fails
  // the caller's comparison instead of passing on a leftover value.
  double p[3] = {NAN, NAN, NAN};
  EXPECT_EQ(splEval(s, t, type, side, p), 0);
  return {p[0], p[1], p[2]};
}

// Compares the first three entries and no more, so both vectors must hold at least a whole point.
void expectSame(const std::vector<double>& a, const std::vector<double>& b, double tol, const char* what) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " [" << i << "]";
}

// The clamped cubic of six points with knots 0.3 and 0.6.
struct SixPoints {
  double x[6] = {0, 1, 2, 3, 4, 5}, y[6] = {0, 2, -1, 3, 0, 1}, z[6] = {0, 0, 1, 0, 0, 2};
  // Six points of order 4 need 6 + 4 = 10 knots. The fourfold ends clamp the curve to its first
  // and last points, and the two interior knots cut it into three spans.
  double knots[10] = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
};

TEST(SplEval, ToleranceComparisons) {
  struct Case {
    double a, b;
    int32_t want;
  } cases[] = {{1.0, 1.0 + 5e-9, 0}, {1.0, 1.0 + 2e-8, -1}, {1.0 + 2e-8, 1.0, 1}, {0, -5e-9, 0}, {-3, 3, -1}};
  // The cases bracket the tolerance: a difference of 5e-9 counts as equal and one of 2e-8 does
  // not. Swapping the operands flips the sign of the answer.
  for (const Case& c : cases) EXPECT_EQ(FPCmp(c.a, c.b), c.want) << c.a << " " << c.b;
  EXPECT_EQ(splSign(-2e-8), -1);
  EXPECT_EQ(splSign(9e-9), 0);
}

TEST(SplEval, KnotNormalisation) {
  // Knots are shifted by the first and divided by the range. For {-1, -1, 0, 1e-3} the range is
  // 1.001, so the knot 0 becomes 1 / 1.001 = 1000 / 1001.
  struct Case {
    std::vector<double> in, want;
    int32_t rc;
  } cases[] = {
      {{2, 2, 3, 4}, {0, 0, 0.5, 1}, 0},
      {{0, 50, 200}, {0, 0.25, 1}, 0},
      {{-1, -1, 0, 1e-3}, {0, 0, 1000.0 / 1001, 1}, 0},
      {{3, 3, 3}, {0, 0, 0}, -9},  // all knots equal: nothing to scale
  };
  for (Case& c : cases) {
    EXPECT_EQ(splNormalizeKnots(c.in.data(), static_cast<int32_t>(c.in.size())), c.rc);
    // The refused case is compared as well: {3, 3, 3} comes back as zeros, so the input array is
    // altered even when the answer is -9.
    for (size_t i = 0; i < c.in.size(); ++i) EXPECT_NEAR(c.in[i], c.want[i], 1e-15) << i;
    if (c.rc == 0) {
      // The last knot has to be exactly 1, not merely within rounding of it, hence EXPECT_EQ here
      // where the other knots have a tolerance.
      EXPECT_EQ(c.in.back(), 1.0);
    }
  }
  EXPECT_EQ(splNormalizeKnots(nullptr, 0), -1);
}

TEST(SplEval, SpanSearchAndMultiplicity) {
  const double u[] = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
  struct Case {
    double t;
    int32_t side, want;
  } cases[] = {{0, 1, 3},    {0, -1, 3}, {-2, 1, 3}, {0.3, 1, 4}, {0.3, -1, 3},
               {0.5, -1, 4}, {1, 1, 5},  {1, -1, 5}, {7, 1, 5}};
  // The answer is the index of the knot that opens the span. At the knot 0.3, side 1 takes the
  // span that starts there (index 4) and side -1 the one that ends there (index 3). Parameters
  // outside the range are held to the first span, 3, or the last, 5, and at either end both sides
  // give the same span.
  for (const Case& c : cases) EXPECT_EQ(splFindSpan(c.t, u, c.side, 4, 5), c.want) << c.t << " " << c.side;
  // Knots that stop short of 1 never take the search past the last span.
  const double shortKnots[] = {0, 0, 0.5, 0.9};
  EXPECT_EQ(splFindSpan(1, shortKnots, 1, 2, 1), 1);
  const double v[] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  struct Mult {
    double t;
    int32_t want;
  } mults[] = {{0.5, 2}, {0.5 + 5e-9, 2}, {0.25, 0}, {0, 3}, {-3, 3}, {1, 3}};
  // Knots are counted within the tolerance, so 0.5 + 5e-9 still finds both knots at 0.5. A
  // parameter below the range counts as the start: -3 gives the three zeros.
  for (const Mult& m : mults) EXPECT_EQ(splKnotMultiplicity(v, 8, m.t), m.want) << m.t;
  EXPECT_EQ(splHasMultipleKnots(v, 8), 1);
  // The fourfold ends of u do not count as multiple knots; just a repeated interior knot, such as
  // the 0.5 in v, makes the answer 1.
  EXPECT_EQ(splHasMultipleKnots(u, 10), 0);
}

TEST(SplEval, BasisOfABezierSpan) {
  const double u[] = {0, 0, 0, 0, 1, 1, 1, 1};
  double n[4];
  // Span 3 of these knots is the whole interval, so the four functions are the cubic Bernstein
  // polynomials: at 0.5 they are 1, 3, 3 and 1 eighths.
  splBasis(3, u, 4, 0.5, n);
  const double want[] = {0.125, 0.375, 0.375, 0.125};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(n[i], want[i]);
  // The Cox-de Boor table of a repeated knot takes no 0/0.
  const double r[] = {0, 0, 0, 0.4, 0.4, 1, 1, 1};
  // Span 4 runs from the second 0.4 to 1. The three functions that are not zero there must sum to
  // 1 whatever the knots.
  splBasis(4, r, 3, 0.7, n);
  EXPECT_NEAR(n[0] + n[1] + n[2], 1, 1e-15);
  EXPECT_NEAR(n[2], 0.25, 1e-15);  // ((0.7 - 0.4) / 0.6)^2
}

TEST(SplEval, DeCasteljauSplitsAndMayWriteOverItsInput) {
  double v[4] = {0, 1, 2, 3}, left[4];
  // The right half goes into v itself, so the routine must not lose input it still needs. Evenly
  // spaced values stay evenly spaced: the left half steps by 0.25 up to 0.75, the right by 0.75
  // from there to 3.
  splDeCasteljau(v, 4, 0.25, left, v);
  const double wantLeft[] = {0, 0.25, 0.5, 0.75}, wantRight[] = {0.75, 1.5, 2.25, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(left[i], wantLeft[i]);
    EXPECT_DOUBLE_EQ(v[i], wantRight[i]);
  }
  double q[3] = {0, 4, 0}, l[3], r[3];
  // Halving 0, 4, 0 averages neighbours to 2 and 2, then those to 2. That last value ends the left
  // half and starts the right one.
  splHalve(q, 3, l, r);
  EXPECT_EQ(l[2], 2);
  EXPECT_EQ(r[0], 2);
  // Past the buffers' order nothing is written.
  double many[17] = {}, out[17] = {5};
  splDeCasteljau(many, 17, 0.5, out, nullptr);
  EXPECT_EQ(out[0], 5);
}

TEST(SplEval, PiecewiseFormOfSixPoints) {
  SixPoints f;
  Spline* p = MakeSpline(4, 6, 0, f.x, f.y, f.z, nullptr, f.knots);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->spanCount, 3);
  // Neighbouring cubic spans share an end point, so three spans take 3 * 3 + 1 = 10 points and
  // breakpoint i lies at point 3 * i.
  EXPECT_EQ(p->pointCount, 10);
  EXPECT_EQ(knotsOf(p, 4), (std::vector<double>{0, 0.3, 0.6, 1}));
  EXPECT_EQ(p->splineFlags & kSplPiecewise, kSplPiecewise);
  Spline* b = splLinkedForm(p);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->linked, p);
  EXPECT_EQ(b->pointCount, 6);
  EXPECT_EQ(knotsOf(b, 10), std::vector<double>(f.knots, f.knots + 10));
  // The spans share their ends, which lie on the curve.
  for (int i = 0; i < 4; ++i)
    expectSame(at(b, p->knots[i]), {p->xRow[3 * i], p->yRow[3 * i], p->zRow[3 * i]}, 1e-14, "span end");
  // Knots that compare as one run longer than order - 1 (here an interior
  // knot a hair from 0) have no piecewise form.
  const double hair[10] = {0, 0, 0, 0, 4e-9, 0.6, 1, 1, 1, 1};
  std::copy_n(hair, 10, b->knots);
  // Both links are cut so that b stands alone for the conversion and each record is released by
  // its own FreeSpline below; a linked pair goes with a single call.
  b->linked = nullptr;
  p->linked = nullptr;
  EXPECT_EQ(splToPiecewise(b), nullptr);
  FreeSpline(b);
  FreeSpline(p);
}

TEST(SplEval, InsertingAKnotAtFullMultiplicityChangesNothing) {
  double x[7] = {0, 1, 2, 3, 4, 5, 6}, y[7] = {0, 1, 0, 1, 0, 1, 0}, z[7] = {};
  // Three knots at 0.5 is full multiplicity for order 4, that is order - 1. One more would leave a
  // run that no piecewise form can hold, so the insertion succeeds but adds neither a knot nor a
  // point.
  double knots[11] = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
  Spline* b = splMakeBSpline(4, 7, 0, x, y, z, nullptr, knots);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(splInsertKnot(b, 0.5), b);
  EXPECT_EQ(b->pointCount, 7);
  EXPECT_EQ(knotsOf(b, 11), std::vector<double>(knots, knots + 11));
  EXPECT_EQ(std::vector<double>(b->yRow, b->yRow + 7), std::vector<double>(y, y + 7));
  // At the ends too.
  ASSERT_EQ(splInsertKnot(b, 1.0), b);
  EXPECT_EQ(b->pointCount, 7);
  Spline* p = splToPiecewise(b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(knotsOf(p, 3), (std::vector<double>{0, 0.5, 1}));
  FreeSpline(p);
}

TEST(SplEval, OneSidedDerivativesAtACorner) {
  // A cubic with a triple knot at 0.5: a corner at point 3.
  double x[7] = {0, 1, 2, 3, 3, 3, 3}, y[7] = {0, 0, 0, 0, 1, 2, 3}, z[7] = {};
  double knots[11] = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
  Spline* p = MakeSpline(4, 7, 0, x, y, z, nullptr, knots);
  ASSERT_NE(p, nullptr);
  // Both forms must answer alike: the piecewise form has separate spans meeting at 0.5, while the
  // B-spline form has to pick the right side of its triple knot.
  for (const Spline* s : {static_cast<const Spline*>(p), static_cast<const Spline*>(splLinkedForm(p))}) {
    // 3 (P3 - P2) / 0.5 before, 3 (P4 - P3) / 0.5 after.
    expectSame(at(s, 0.5, 1, -1), {6, 0, 0}, 1e-12, "ending span");
    expectSame(at(s, 0.5, 1, 1), {0, 6, 0}, 1e-12, "starting span");
    // The corner breaks the derivative but not the curve, so the position at 0.5 is point 3 from
    // either side.
    expectSame(at(s, 0.5, 0, -1), {3, 0, 0}, 1e-14, "point");
  }
  FreeSpline(p);
}

TEST(SplEval, RationalEndsAreTheControlPointsOverTheirWeights) {
  freeform_testing::Rng rng;
  const freeform_testing::Arrays a = rng.spline(5, 7, true);
  Spline* p = a.make();
  ASSERT_NE(p, nullptr);
  const int32_t last = a.count - 1;
  const double w = a.w[last];
  // The comparison is exact, so the expected value is formed as x * (1 / w): plain division can
  // round differently in the last bit.
  EXPECT_EQ(at(p, 1.0), (std::vector<double>{a.x[last] * (1 / w), a.y[last] * (1 / w), a.z[last] * (1 / w)}));
  expectSame(at(splLinkedForm(p), 1.0), at(p, 1.0), 1e-12, "B-spline form");
  // Types outside 0 to 2 leave the output alone.
  double out[3] = {7, 8, 9};
  // The call still returns 0, so a caller cannot tell from the answer that nothing was written.
  EXPECT_EQ(splEval(p, 0.5, 3, 1, out), 0);
  EXPECT_EQ(out[0], 7);
  FreeSpline(p);
}

TEST(SplEval, SplittingASpanKeepsTheCurve) {
  freeform_testing::Rng rng;
  const freeform_testing::Arrays a = rng.spline(4, 3, true);
  Spline* p = a.make();
  ASSERT_NE(p, nullptr);
  Spline* before = nullptr;
  // splSplitSpan changes p in place, so a copy is taken first to compare the curve with.
  splineCopy(p, &before);
  const int32_t spans = p->spanCount;
  const double t = 0.5 * (p->knots[1] + p->knots[2]);
  ASSERT_EQ(splSplitSpan(p, t), 0);
  EXPECT_EQ(p->spanCount, spans + 1);
  // Splitting one cubic span adds three control points: with three spans at first, 3 * 3 + 1 = 10
  // points become 3 * 4 + 1 = 13.
  EXPECT_EQ(p->pointCount, 3 * (spans + 1) + 1);
  EXPECT_EQ(p->knots[2], t);
  for (int i = 0; i <= 50; ++i) expectSame(at(p, i / 50.0), at(before, i / 50.0), 1e-12, "point");
  // At a breakpoint nothing changes.
  ASSERT_EQ(splSplitSpan(p, t), 0);
  ASSERT_EQ(splSplitSpan(p, 1.0), 0);
  EXPECT_EQ(p->spanCount, spans + 1);
  FreeSpline(before);
  FreeSpline(p);
}

TEST(SplEval, EvaluationAllocatesNothing) {
#ifndef KX_COUNT_ALLOCS
  GTEST_SKIP() << "allocation counting needs the sanitizer build";
#else
  // This must come before the counted block, so that setting up the tables is not charged to
  // evaluation.
  splTablesInit();
  freeform_testing::Rng rng;
  const freeform_testing::Arrays a = rng.spline(16, 5, true);
  Spline* p = a.make();
  ASSERT_NE(p, nullptr);
  const Spline* b = splLinkedForm(p);
  // The span cache keeps orders up to 6.
  Spline* c = rng.spline(6, 5, true).make();
  ASSERT_NE(c, nullptr);
  double out[4], n[16], left[16], right[16];
  // Everything the block writes to is a local array made beforehand, sized for order 16, so an
  // allocation counted here comes from the kernel. Both forms, the three derivative types and both
  // sides are exercised.
  const long made = alloc_count::countAllocations([&] {
    for (int i = 0; i <= 100; ++i) {
      const double t = i / 100.0;
      for (int32_t type = 0; type < 3; ++type) {
        splEval(p, t, type, 1, out);
        splEval(b, t, type, -1, out);
        splEvalHomogeneous(p, t, type, 1, out);
        splEvalHomogeneous(b, t, type, 1, out);
      }
      splBasis(splSpanOf(b, t, 1), b->knots, 16, t, n);
      splDeCasteljau(p->xRow, 16, t, left, right);
    }
    // Sweeps of one form, which make and use the span cache's power forms.
    for (const Spline* s : {c, splLinkedForm(c)})
      for (int i = 0; i <= 100; ++i)
        for (int32_t type = 0; type < 3; ++type) splEval(s, i / 100.0, type, 1, out);
  });
  EXPECT_EQ(made, 0);
  FreeSpline(p);
  FreeSpline(c);
#endif
}

}  // namespace
