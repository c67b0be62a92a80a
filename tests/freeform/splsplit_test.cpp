// Pieces, splits, reversal, order raising and joins: the stated cases, and
// properties over random splines of orders 2 to 6, rational and not, each
// result sampled against the curve it came from.
#include "freeform/splsplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/log.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/gobj.h"
#include "tests/freeform/freeform_testing.h"

namespace {

using freeform_testing::Arrays;

// The last argument is the side from which t is approached: callers pass 1 for the curve leaving t
// and -1 for the curve arriving at it. It matters at a breakpoint and at the end t = 1, which has
// only a curve arriving.
std::vector<double> at(const Spline* s, double t, int32_t side) {
  double p[3] = {NAN, NAN, NAN};
  splEval(s, t, 0, side, p);
  return {p[0], p[1], p[2]};
}

double apart(const std::vector<double>& a, const std::vector<double>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The size of the curve: the diagonal of the box of its sampled points.
double sizeOf(const Spline* s) {
  // The box starts inside out, so the first sample sets both bounds on each axis.
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (int i = 0; i <= 200; ++i) {
    // The samples run from 0 to 1 in steps of 0.005, and the last is taken from the left because
    // no span begins at 1.
    const std::vector<double> p = at(s, i / 200.0, i == 200 ? -1 : 1);
    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
  }
  return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

// The largest distance, relative to the original's size, between the
// piece at s and the original at a + s (b - a), over both ends and a
// spread of parameters between.
double worstApart(const Spline* piece, const Spline* original, double a, double b) {
  double worst = 0;
  for (int i = 0; i <= 64; ++i) {
    // The shift moves the inner samples off round fractions where breakpoints tend to sit: i = 32
    // gives 0.5037 instead of 0.5. The two ends stay exactly 0 and 1, so the piece's end points
    // are compared as well.
    const double s = i / 64.0 + (i > 0 && i < 64 ? 0.0037 : 0);
    const int32_t side = i == 64 ? -1 : 1;
    // When b < a the piece runs against the original, so leaving a point on the piece means
    // arriving at it on the original. With a = 0.7 and b = 0.2, s = 0 is taken from the right on
    // the piece and at 0.7 from the left on the original.
    const int32_t sideOrig = (b >= a) == (side > 0) ? 1 : -1;
    worst = std::max(worst, apart(at(piece, s, side), at(original, a + s * (b - a), sideOrig)));
  }
  // The divisor is the extent of the whole original, even for a short piece, so the tolerances in
  // the tests are fractions of that size. The original must not be a single point.
  return worst / sizeOf(original);
}

std::string logged;
// The text is appended by its length and collects over calls, so a test that compares the log
// exactly has to clear it first.
bool captureLog(const char* text, int32_t length) {
  logged.append(text, length);
  return true;
}

class Splitting : public ::testing::Test {
 protected:
  void SetUp() override {
    splTablesInit();
    logged.clear();
    // The seam is shared by the whole process, so TearDown has to put it back, or later tests
    // would go on writing into this file's string.
    logSeams.consoleWrite = captureLog;
  }
  void TearDown() override { logSeamsReset(); }
  // GoogleTest builds a new fixture object for each test, so the draws made in one test do not
  // shift those of another.
  freeform_testing::Rng rng;

  // A random spline of each order and both kinds.
  template <typename Fn>
  void forRandomSplines(Fn fn) {
    // Five orders, two kinds and three span counts give 30 splines for each call.
    for (int32_t order = 2; order <= 6; ++order)
      for (bool rational : {false, true})
        for (int32_t spans : {1, 2, 7}) {
          SCOPED_TRACE("order " + std::to_string(order) + (rational ? " rational" : "") + ", spans " +
                       std::to_string(spans));
          Spline* s = rng.spline(order, spans, rational).make();
          ASSERT_NE(s, nullptr);
          // The callback only borrows s and must not free it. An ASSERT that fails inside it
          // leaves just the callback, so s is still freed below and the next shape is still tried.
          fn(s);
          FreeSpline(s);
        }
  }
};

// A cubic of two spans over knots 0, 0.5, 1 (before normalising: 0, 2, 4).
Spline* twoSpanCubic() {
  const double x[5] = {0, 1, 3, 5, 6}, y[5] = {0, 2, -1, 2, 0}, z[5] = {0, 0, 1, 0, 0};
  // Nine knots are five points plus order 4. The fourfold end knots hold the curve to its first
  // and last points, (0, 0, 0) and (6, 0, 0), which the join tests rely on, and the single 2 makes
  // the only inner breakpoint.
  const double knots[9] = {0, 0, 0, 0, 2, 4, 4, 4, 4};
  return MakeSpline(4, 5, 0, x, y, z, nullptr, knots);
}

TEST_F(Splitting, APieceAcrossAKnotHasTwoSpansMeetingOnTheCurve) {
  Spline* s = twoSpanCubic();
  Spline* piece = nullptr;
  ASSERT_EQ(splineReParam(s, 0.25, 0.75, &piece), 0);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->spanCount, 2);
  // The original's breakpoint 0.5 falls at (0.5 - 0.25) / (0.75 - 0.25) = 0.5 of the piece, so the
  // piece's breakpoints are again 0, 0.5 and 1.
  EXPECT_EQ(std::vector<double>(piece->knots, piece->knots + 3), (std::vector<double>{0, 0.5, 1}));
  // In the piecewise form each cubic span has four points and shares its last with the next span:
  // points 0 to 3, then 3 to 6. Point 3 is therefore the joint, and it must lie on the curve
  // itself.
  const std::vector<double> shared = {piece->xRow[3], piece->yRow[3], piece->zRow[3]};
  EXPECT_LE(apart(shared, at(s, 0.5, 1)), 1e-14);
  EXPECT_LE(worstApart(piece, s, 0.25, 0.75), 1e-14);
  FreeSpline(piece);
  FreeSpline(s);
}

TEST_F(Splitting, ABackwardPieceRunsFromTheLaterParameter) {
  Spline* s = twoSpanCubic();
  Spline* piece = nullptr;
  // The first parameter is the larger one, and the piece keeps that direction: its 0 is the
  // original's 0.7 and its 1 the original's 0.2.
  ASSERT_EQ(splineReParam(s, 0.7, 0.2, &piece), 0);
  ASSERT_NE(piece, nullptr);
  EXPECT_LE(apart(at(piece, 0, 1), at(s, 0.7, 1)), 1e-14);
  EXPECT_LE(apart(at(piece, 1, -1), at(s, 0.2, 1)), 1e-14);
  EXPECT_LE(worstApart(piece, s, 0.7, 0.2), 1e-14);
  FreeSpline(piece);
  FreeSpline(s);
}

TEST_F(Splitting, ParametersNearAKnotSnapOntoIt) {
  Spline* s = twoSpanCubic();
  struct Case {
    double t0, t1;
    int16_t spans;
    // The parameters the piece should really run between once its ends have snapped. The rows put
    // the snapping distance between 9e-6, which still snaps, and 2e-5, which does not.
    double from, to;
  } cases[] = {
      {0.5 + 4e-6, 1, 1, 0.5, 1},     // no sliver span after the knot
      {0, 0.5 - 9e-6, 1, 0, 0.5},     // nor before it
      {1e-6, 1 - 1e-6, 2, 0, 1},      // the ends are knots too
      {0.5 + 2e-5, 1, 1, 0.5 + 2e-5, 1},  // further off, the parameter stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t0);
    Spline* piece = nullptr;
    ASSERT_EQ(splineReParam(s, c.t0, c.t1, &piece), 0);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->spanCount, c.spans);
    // The comparison uses the snapped parameters, since at a tolerance of 1e-14 a shift of 4e-6
    // along the curve would show.
    EXPECT_LE(worstApart(piece, s, c.from, c.to), 1e-14);
    FreeSpline(piece);
  }
  // Equal parameters, clamped or snapped together, make nothing.
  Spline* untouched = nullptr;
  // The pairs in turn: 5e-9 apart, which counts as equal; 1.2 clamped to 1; both sides of 0.5
  // snapped onto it; and -1 clamped to 0.
  for (auto [t0, t1] : {std::pair{0.3, 0.3 + 5e-9}, {1.2, 1.0}, {0.5 - 5e-6, 0.5 + 5e-6}, {-1.0, 0.0}}) {
    // An empty piece is no error: the call returns 0 and leaves the output null, so callers have
    // to test the pointer as well as the result.
    EXPECT_EQ(splineReParam(s, t0, t1, &untouched), 0);
    EXPECT_EQ(untouched, nullptr) << t0 << ' ' << t1;
  }
  FreeSpline(s);
}

TEST_F(Splitting, APiecewiseFormSnapsOnlyToItsBreakpoints) {
  Spline* s = twoSpanCubic();
  // What an earlier, longer shape left after the three breakpoints.
  ASSERT_GT(s->order + s->rowCapacity, 6);
  // The two spans use knots[0] to knots[2] only. These leftovers lie 4e-6 and 3e-6 from the
  // parameters asked for below, near enough to snap, so a search running past the last breakpoint
  // would move both ends of the piece.
  s->knots[3] = 0.300004;
  s->knots[4] = 0.9;
  Spline* piece = nullptr;
  ASSERT_EQ(splineReParam(s, 0.3, 0.9 + 3e-6, &piece), 0);
  ASSERT_NE(piece, nullptr);
  // The piece is held to the parameters as given, so an end that had snapped to a leftover would
  // miss the tolerance.
  EXPECT_LE(worstApart(piece, s, 0.3, 0.9 + 3e-6), 1e-14);
  FreeSpline(piece);
  FreeSpline(s);
}

TEST_F(Splitting, SplittingAtTheEndsGivesOnePartAndACopy) {
  Spline* s = twoSpanCubic();
  // The flag is set on the source to see that splSplitAt carries it to its parts, while
  // splSplitBSplineAt below does not.
  s->g.flags |= kGobjSelected;
  struct Case {
    double t;
    bool before, after;
  } cases[] = {{0, false, true}, {-0.5, false, true}, {1, true, false}, {1.5, true, false}, {0.4, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    // Starting from pointers that are not null shows that the call itself writes null for a part
    // that does not exist.
    Spline* before = reinterpret_cast<Spline*>(1);
    Spline* after = reinterpret_cast<Spline*>(1);
    ASSERT_EQ(splSplitAt(s, c.t, &before, &after), 0);
    EXPECT_EQ(before != nullptr, c.before);
    EXPECT_EQ(after != nullptr, c.after);
    // A parameter outside the range acts as the nearer end: -0.5 becomes 0, so the part after it
    // is the whole curve.
    const double t = std::clamp(c.t, 0.0, 1.0);
    for (Spline* part : {before, after}) {
      if (!part) continue;
      EXPECT_TRUE(part->splineFlags & kSplPiecewise);
      EXPECT_TRUE(part->g.flags & kGobjSelected);
      EXPECT_LE(worstApart(part, s, part == before ? 0 : t, part == before ? t : 1), 1e-14);
    }
    // At the ends one of the two is null, so this relies on FreeSpline accepting null.
    FreeSpline(before);
    FreeSpline(after);
  }
  // The bare forms carry no selected flag and no piecewise form.
  Spline *b0 = nullptr, *b1 = nullptr;
  ASSERT_EQ(splSplitBSplineAt(s, 0.4, &b0, &b1), 0);
  for (Spline* part : {b0, b1}) {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->splineFlags & kSplPiecewise, 0);
    // A bare part is the B-spline itself, with no second form hanging from it.
    EXPECT_EQ(part->linked, nullptr);
    EXPECT_FALSE(part->g.flags & kGobjSelected);
  }
  EXPECT_LE(worstApart(b0, s, 0, 0.4), 1e-14);
  FreeSpline(b0);
  FreeSpline(b1);
  FreeSpline(s);
}

TEST_F(Splitting, PiecesAndHalvesSampleTheOriginal) {
  forRandomSplines([&](Spline* s) {
    for (int i = 0; i < 4; ++i) {
      // The two are not sorted, so backward pieces are tried too.
      const double a = rng.uniform(0, 1), b = rng.uniform(0, 1);
      Spline* piece = nullptr;
      ASSERT_EQ(splTrimBSpline(s, a, b, &piece), 0);
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(piece->splineFlags & kSplPiecewise, 0);
      EXPECT_LE(worstApart(piece, s, a, b), 1e-10) << a << ' ' << b;
      FreeSpline(piece);

      const double t = rng.uniform(0, 1);
      Spline *before = nullptr, *after = nullptr;
      ASSERT_EQ(splSplitAt(s, t, &before, &after), 0);
      ASSERT_NE(before, nullptr);
      ASSERT_NE(after, nullptr);
      EXPECT_LE(worstApart(before, s, 0, t), 1e-10) << t;
      EXPECT_LE(worstApart(after, s, t, 1), 1e-10) << t;
      FreeSpline(before);
      FreeSpline(after);
    }
    // Message 310's pieces, at parameters clear of every breakpoint.
    for (int i = 0; i < 3; ++i) {
      double a, b;
      // A parameter within the snapping distance of a breakpoint would be moved onto it and the
      // piece would miss the 1e-10 below. The margin of 2e-5 is one that
      // ParametersNearAKnotSnapOntoIt shows not to snap.
      auto clear = [&](double t) {
        for (int32_t j = 0; j <= s->spanCount; ++j)
          if (std::fabs(s->knots[j] - t) <= 2e-5) return false;
        return true;
      };
      // Both are drawn again until neither is near a breakpoint, so a good value may be thrown
      // away with a bad one.
      do {
        a = rng.uniform(0, 1);
        b = rng.uniform(0, 1);
      } while (!clear(a) || !clear(b));
      Spline* piece = nullptr;
      ASSERT_EQ(splineReParam(s, a, b, &piece), 0);
      ASSERT_NE(piece, nullptr);
      EXPECT_TRUE(piece->splineFlags & kSplPiecewise);
      EXPECT_LE(worstApart(piece, s, a, b), 1e-10) << a << ' ' << b;
      FreeSpline(piece);
    }
  });
}

TEST_F(Splitting, ReversingTwiceGivesTheSameSpline) {
  forRandomSplines([&](Spline* s) {
    Spline* once = nullptr;
    Spline* twice = nullptr;
    ASSERT_EQ(splReverse(s, &once), 0);
    ASSERT_EQ(splReverse(once, &twice), 0);
    // Running the original from 1 to 0 is what the reversed spline should trace from 0 to 1.
    EXPECT_LE(worstApart(once, s, 1, 0), 1e-12);
    EXPECT_EQ(once->splineFlags & kSplThrough, 0);
    const Spline* b = splLinkedForm(s);
    const Spline* r = splLinkedForm(twice);
    ASSERT_EQ(r->pointCount, b->pointCount);
    const int32_t n = b->pointCount, k = b->order;
    // Reversing only changes the order of the coordinates, so two reversals must give back the
    // same numbers exactly.
    EXPECT_EQ(std::vector<double>(r->xRow, r->xRow + n), std::vector<double>(b->xRow, b->xRow + n));
    EXPECT_EQ(std::vector<double>(r->yRow, r->yRow + n), std::vector<double>(b->yRow, b->yRow + n));
    EXPECT_EQ(std::vector<double>(r->zRow, r->zRow + n), std::vector<double>(b->zRow, b->zRow + n));
    if (b->wRow) {
      EXPECT_EQ(std::vector<double>(r->wRow, r->wRow + n), std::vector<double>(b->wRow, b->wRow + n));
    }
    // The knots are mirrored by arithmetic, which can round, so they get a tolerance where the
    // rows have none.
    for (int32_t i = 0; i < n + k; ++i) EXPECT_NEAR(r->knots[i], b->knots[i], 1e-15) << i;
    FreeSpline(once);
    FreeSpline(twice);
  });
}

TEST_F(Splitting, RaisingTheOrderTracesTheSameCurve) {
  forRandomSplines([&](Spline* s) {
    Spline* raised = splRaiseOrder(s);
    const int32_t order = splLinkedForm(s)->order;
    // Above order 3 nothing is raised and the spline itself comes back. It must not be freed here,
    // because forRandomSplines frees it.
    if (order > 3) {
      EXPECT_EQ(raised, s);
      return;
    }
    ASSERT_NE(raised, nullptr);
    ASSERT_NE(raised, s);
    EXPECT_EQ(raised->order, order + 1);
    EXPECT_EQ(raised->splineFlags & kSplRational, s->splineFlags & kSplRational);
    EXPECT_LE(worstApart(raised, s, 0, 1), 1e-12);
    // As many spans: the junctions stay where the knots were.
    EXPECT_EQ(raised->spanCount, s->spanCount);
    FreeSpline(raised);
  });
  // A quadratic with simple knots keeps its smoothness: every interior
  // knot of the cubic is double, and the junctions are no control points.
  const double x[5] = {0, 1, 3, 4, 6}, y[5] = {0, 2, 2, 0, 1}, z[5] = {};
  // The inner knots 1 and 2 become 1/3 and 2/3 when normalised, which gives three spans.
  const double knots[8] = {0, 0, 0, 1, 2, 3, 3, 3};
  Spline* quad = MakeSpline(3, 5, 0, x, y, z, nullptr, knots);
  Spline* cubic = splRaiseOrder(quad);
  ASSERT_NE(cubic, nullptr);
  const Spline* b = splLinkedForm(cubic);
  // Four knots at each end and two double inner ones make 12, and 12 less the order 4 leaves 8
  // points.
  EXPECT_EQ(b->pointCount, 8);
  EXPECT_NEAR(b->knots[4], 1.0 / 3, 1e-15);
  EXPECT_EQ(b->knots[5], b->knots[4]);
  EXPECT_LE(worstApart(cubic, quad, 0, 1), 1e-14);
  FreeSpline(cubic);
  FreeSpline(quad);
}

TEST_F(Splitting, ALineJoinedToACubicIsOneCubicBrokenAtTheJunction) {
  Spline* cubic = twoSpanCubic();
  // The line runs from (-4, -3, 0) to the cubic's start at the origin, so its length is 5, the 5
  // in the junction below.
  const double x[2] = {-4, 0}, y[2] = {-3, 0}, z[2] = {0, 0}, knots[4] = {0, 0, 1, 1};
  Spline* line = MakeSpline(2, 2, 0, x, y, z, nullptr, knots);
  Spline* joined = splJoin(line, cubic);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->order, 4);
  EXPECT_EQ(joined->splineFlags & kSplRational, 0);
  // The junction sits at the line's share of the two polygons' lengths.
  const Spline* b = splLinkedForm(joined);
  const Spline* cb = splLinkedForm(cubic);
  double l2 = 0;
  for (int i = 1; i < cb->pointCount; ++i)
    l2 += std::hypot(cb->xRow[i] - cb->xRow[i - 1], cb->yRow[i] - cb->yRow[i - 1], cb->zRow[i] - cb->zRow[i - 1]);
  const double junction = 5 / (5 + l2);
  // The line raised to a cubic has four points and the cubic five, and the point at the junction
  // is counted once.
  EXPECT_EQ(b->pointCount, 4 + 5 - 1);
  EXPECT_NEAR(b->knots[4], junction, 1e-15);
  EXPECT_EQ(b->knots[5], b->knots[4]);
  // Three equal knots in a cubic leave only the position continuous, which lets the joined curve
  // keep the corner between line and cubic.
  EXPECT_EQ(b->knots[6], b->knots[4]);
  // One span comes from the line and two from the cubic.
  ASSERT_EQ(joined->spanCount, 3);
  EXPECT_NEAR(joined->knots[1], junction, 1e-15);
  EXPECT_LE(worstApart(line, joined, 0, junction), 1e-12);
  EXPECT_LE(worstApart(cubic, joined, junction, 1), 1e-12);
  EXPECT_TRUE(logged.empty()) << logged;
  FreeSpline(joined);
  FreeSpline(line);
  FreeSpline(cubic);
}

TEST_F(Splitting, JoinsSampleBothSplinesEvenWithDifferentWeightsAtTheJunction) {
  for (int32_t order = 2; order <= 6; ++order) {
    for (bool ra : {false, true})
      for (bool rb : {false, true}) {
        SCOPED_TRACE(std::to_string(order) + (ra ? " rational" : "") + (rb ? " then rational" : ""));
        Arrays a = rng.spline(order, 3, ra), b = rng.spline(order, 2, rb);
        Spline* sa = a.make();
        // b moved so that it starts where a ends, its weights scaled apart.
        const std::vector<double> end = at(sa, 1, -1);
        const double w0 = b.w.empty() ? 1 : b.w[0];
        for (int32_t i = 0; i < b.count; ++i) {
          const double w = b.w.empty() ? 1 : b.w[i];
          b.x[i] += (end[0] - b.x[0] / w0) * w;
          b.y[i] += (end[1] - b.y[0] / w0) * w;
          b.z[i] += (end[2] - b.z[0] / w0) * w;
        }
        Spline* sb = b.make();
        Spline* joined = splJoin(sa, sb);
        ASSERT_NE(joined, nullptr);
        // Sample each half through the junction's breakpoint.
        const double j = splLinkedForm(joined)->knots[splLinkedForm(sa)->pointCount];
        EXPECT_LE(worstApart(sa, joined, 0, j), 1e-10);
        EXPECT_LE(worstApart(sb, joined, j, 1), 1e-10);
        FreeSpline(joined);
        FreeSpline(sa);
        FreeSpline(sb);
      }
  }
}

TEST_F(Splitting, SplinesThatDoNotMeetOrCannotShareAnOrderDoNotJoin) {
  Spline* cubic = twoSpanCubic();
  struct Case {
    const char* what;
    int32_t order;
    // The distance from the cubic's end at (6, 0, 0) to the start of the other spline. The first
    // case has none, so it is refused for its order alone.
    double gap;
  } cases[] = {
      {"order 5 after a cubic", 5, 0},
      {"a gap over 0.001", 4, 0.0011},
      {"a line with a gap", 2, 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logged.clear();
    // The knots start as zeros and the loop sets the upper half to 1, which makes a single span
    // with as many points as its order.
    std::vector<double> x(c.order), y(c.order, 0.0), z(c.order, 0.0), knots(2 * c.order);
    for (int32_t i = 0; i < c.order; ++i) {
      x[i] = 6 + c.gap + i;
      knots[c.order + i] = 1;
    }
    Spline* other = MakeSpline(c.order, c.order, 0, x.data(), y.data(), z.data(), nullptr, knots.data());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(splJoin(cubic, other), nullptr);
    // The whole log is compared, so the refusal must write this line once and nothing else.
    EXPECT_EQ(logged, "Splines don't join\n");
    FreeSpline(other);
  }
  // Within 0.001 they join.
  const double x[2] = {6.0009, 7}, yz[2] = {0, 0}, knots[4] = {0, 0, 1, 1};
  // The gap is 0.0009, and a line can be raised to the cubic's order, so neither reason for
  // refusal applies.
  Spline* near = MakeSpline(2, 2, 0, x, yz, yz, nullptr, knots);
  Spline* joined = splJoin(cubic, near);
  EXPECT_NE(joined, nullptr);
  FreeSpline(joined);
  FreeSpline(near);
  FreeSpline(cubic);
}

}  // namespace
