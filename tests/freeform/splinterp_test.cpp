// Interpolation's own cases: the small buffers, the given end vectors,
// repeated points taken out of the caller's buffer with one beep, the last
// resort that drops the buffer's end, and the buffers it refuses.
#include "freeform/splinterp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/xpoly.h"
#include "model/gobj.h"
#include "platform/testing.h"
#include "platform/win/user.h"

namespace {

namespace pt = platform::testing;
using Points = std::vector<std::vector<double>>;

// A buffer holding the points as given: repeats are not refused.
XPolyLine* bufferOf(const Points& points) {
  XPolyLine* b = AllocXPolyLine(static_cast<int32_t>(points.size()), 2);
  // Writes straight into the buffer's array and sets the count by hand, so equal neighbours get in
  // as a test needs them.
  for (size_t i = 0; i < points.size(); ++i) std::copy_n(points[i].data(), 3, b->points + 3 * i);
  b->pointCount = static_cast<int16_t>(points.size());
  return b;
}

Points pointsOf(const XPolyLine* b) {
  Points out;
  for (int32_t i = 0; i < b->pointCount; ++i) out.push_back({b->points[3 * i], b->points[3 * i + 1], b->points[3 * i + 2]});
  return out;
}

std::vector<double> at(const Spline* s, double t, int32_t side = 1) {
  // Starts as NaN, so a coordinate that splEval leaves unwritten equals no expected number.
  double p[3] = {NAN, NAN, NAN};
  splEval(s, t, 0, side, p);
  return {p[0], p[1], p[2]};
}

// The largest distance from a point of the buffer to the curve at its knot.
double worstMiss(Spline* s, const Points& points) {
  const Spline* b = splLinkedForm(s);
  const int32_t n = static_cast<int32_t>(points.size());
  double worst = 0;
  for (int32_t i = 0; i < n; ++i) {
    // With n points the knots are four zeros, n - 2 inner values and four ones. For n = 5, points
    // 1 to 3 use knots[4] to knots[6]; the ends use 0 and 1 directly.
    const double t = i == 0 ? 0.0 : i == n - 1 ? 1.0 : b->knots[3 + i];
    const std::vector<double> p = at(s, t, i == n - 1 ? -1 : 1);
    worst = std::max(worst, std::hypot(p[0] - points[i][0], p[1] - points[i][1], p[2] - points[i][2]));
  }
  return worst;
}

class Interpolation : public ::testing::Test {
 protected:
  void SetUp() override {
    splTablesInit();
    // The beep history outlives a single test, so it is emptied on both sides of each one;
    // otherwise earlier beeps would count in the next check.
    pt::clearBeeps();
  }
  void TearDown() override { pt::clearBeeps(); }
};

TEST_F(Interpolation, ThreeCollinearPointsGiveAStraightCubicWithHalfwayKnot) {
  XPolyLine* buf = bufferOf({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}});
  Spline* s = MakeInterpolatingSpline(buf, 3);
  ASSERT_NE(s, nullptr);
  const Spline* b = splLinkedForm(s);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pointCount, 5);
  // Both chords have length 1 out of a total of 2, so the middle knot is 1/2, which a double holds
  // exactly and can be compared with ==.
  EXPECT_EQ(std::vector<double>(b->knots, b->knots + 9), (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(b->yRow[i], 0) << i;
    EXPECT_NEAR(b->zRow[i], 1, 1e-15) << i;
  }
  EXPECT_EQ(s->splineFlags, kSplPiecewise | kSplThrough);
  EXPECT_EQ(b->splineFlags, kSplThrough);
  EXPECT_TRUE(s->g.flags & kGobjSelected);
  EXPECT_EQ(s->order, 4);
  EXPECT_EQ(s->spanCount, 2);
  // With natural ends and even spacing the curve is x = 2t, so t = 0.25 gives 0.5.
  EXPECT_NEAR(at(s, 0.25)[0], 0.5, 1e-15);
  EXPECT_TRUE(pt::beepHistory().empty());
  FreeSpline(s);
  FreeXPolyLine(buf);
}

TEST_F(Interpolation, GivenEndVectorsAreTheSecondAndSecondToLastControlPoints) {
  const Points points = {{0, 0, 0}, {3, 1, 0}, {5, -2, 1}, {9, 0, 2}, {10, 4, 0}};
  XPolyLine* buf = bufferOf(points);
  const double s[3] = {0.7, 1.3, -0.2}, q[3] = {9.1, 3.3, 0.4};
  Spline* made = splInterpolate(buf, 3, kSplGivenEnds, s, q);
  ASSERT_NE(made, nullptr);
  const Spline* b = splLinkedForm(made);
  const int32_t n = b->pointCount;
  ASSERT_EQ(n, 7);
  // Compared exactly: the given vectors are positions that go in as control points 1 and n - 2,
  // not results of the solve that could carry rounding.
  EXPECT_EQ((std::vector<double>{b->xRow[1], b->yRow[1], b->zRow[1]}), (std::vector<double>{0.7, 1.3, -0.2}));
  EXPECT_EQ((std::vector<double>{b->xRow[n - 2], b->yRow[n - 2], b->zRow[n - 2]}),
            (std::vector<double>{9.1, 3.3, 0.4}));
  EXPECT_LE(worstMiss(made, points), 1e-12);
  FreeSpline(made);
  // Natural ends: the second derivative vanishes at both ends.
  Spline* natural = MakeInterpolatingSpline(buf, 3);
  for (double t : {0.0, 1.0}) {
    double d2[3];
    // The third argument asks for the second derivative. The side points inward at each end: right
    // of 0 and left of 1.
    splEval(natural, t, 2, t == 0 ? 1 : -1, d2);
    EXPECT_LE(std::hypot(d2[0], d2[1], d2[2]), 1e-9) << t;
  }
  FreeSpline(natural);
  FreeXPolyLine(buf);
}

TEST_F(Interpolation, RepeatedPointsLeaveTheBufferWithOneBeep) {
  Points twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back({double(i), std::sin(i * 0.7) * 3, 0.1 * i * i});
  struct Case {
    const char* what;
    Points points;
    Points kept;
  };
  std::vector<Case> cases;
  {
    // An equal pair at the end: the last point goes.
    Points p = {{0, 0, 0}, {2, 1, 0}, {4, 0, 1}, {4, 0, 1}};
    cases.push_back({"a pair at the end", p, Points(p.begin(), p.end() - 1)});
  }
  {
    Points p = twenty;
    // The inserted point lies 4e-9 from its neighbour, so nearly equal points count as repeats
    // too. The expected result is the untouched twenty, so the later point of the pair must go.
    p.insert(p.begin() + 10, {p[9][0] + 4e-9, p[9][1], p[9][2]});
    cases.push_back({"a pair in the middle of 20", p, twenty});
  }
  {
    Points p = twenty;
    // Points 4, 5 and 6 are now equal; two of the 22 must leave.
    p.insert(p.begin() + 5, 2, p[4]);
    cases.push_back({"three equal points in a row", p, twenty});
  }
  {
    Points p = twenty;
    p.insert(p.begin() + 1, p[0]);
    // The first insertion has moved everything up by one, so p[14] here is the original point 13.
    p.insert(p.begin() + 15, p[14]);
    cases.push_back({"two pairs apart", p, twenty});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pt::clearBeeps();
    XPolyLine* buf = bufferOf(c.points);
    // A mark on the last vertex moves down with it.
    buf->markCount = 1;
    // With three equal points in a row the mark starts at 21 and must end at 19, still on the last
    // vertex.
    buf->markVertices[0] = static_cast<int16_t>(c.points.size() - 1);
    Spline* s = MakeInterpolatingSpline(buf, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pointsOf(buf), c.kept);
    EXPECT_EQ(buf->markVertices[0], static_cast<int16_t>(c.kept.size() - 1));
    // One beep for the whole call, however many points were removed.
    EXPECT_EQ(pt::beepHistory(), (std::vector<uint32_t>{MB_OK}));
    // Each interpolated point gives one control point, and the two end conditions add two more.
    EXPECT_EQ(splLinkedForm(s)->pointCount, static_cast<int32_t>(c.kept.size()) + 2);
    EXPECT_LE(worstMiss(s, c.kept), 1e-12);
    FreeSpline(s);
    FreeXPolyLine(buf);
  }
}

TEST_F(Interpolation, AStepLostAgainstTheRunningLengthCountsAsARepeat) {
  // 1e80 is below the rounding of 1e100: both points would get one knot.
  XPolyLine* buf = bufferOf({{0, 0, 0}, {1e100, 0, 0}, {1e100, 1e80, 0}, {2e100, 1e99, 0}, {3e100, 0, 0}});
  Spline* s = MakeInterpolatingSpline(buf, 3);
  ASSERT_NE(s, nullptr);
  const Points kept = {{0, 0, 0}, {1e100, 0, 0}, {2e100, 1e99, 0}, {3e100, 0, 0}};
  EXPECT_EQ(pointsOf(buf), kept);
  EXPECT_EQ(pt::beepHistory().size(), 1u);
  // The tolerance is scaled to the size of the coordinates: at 3e100, an absolute 1e-12 would be
  // far below rounding.
  EXPECT_LE(worstMiss(s, kept), 1e-12 * 3e100);
  FreeSpline(s);
  FreeXPolyLine(buf);
}

TEST_F(Interpolation, SmallBuffersGiveSegments) {
  struct Case {
    Points points;
    std::vector<double> end;
  } cases[] = {
      {{{1, 2, 3}}, {1, 2, 3}},             // one point: a segment of zero length
      {{{1, 2, 3}, {4, 6, 3}}, {4, 6, 3}},  // two: the straight segment
      {{{1, 2, 3}, {1, 2, 3}}, {1, 2, 3}},  // a repeat leaves one
  };
  for (const Case& c : cases) {
    XPolyLine* buf = bufferOf(c.points);
    Spline* s = MakeInterpolatingSpline(buf, 3);
    ASSERT_NE(s, nullptr);
    // Order 2 is a straight segment: fewer than three distinct points do not make a cubic here.
    EXPECT_EQ(s->order, 2);
    EXPECT_EQ(s->splineFlags, kSplPiecewise | kSplThrough);
    EXPECT_TRUE(s->g.flags & kGobjSelected);
    EXPECT_EQ(at(s, 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(at(s, 1, -1), c.end);
    FreeSpline(s);
    FreeXPolyLine(buf);
  }
}

TEST_F(Interpolation, AnUnsolvableSystemDropsTheLastPointsOneBeepEach) {
  // Chord lengths that overflow cannot be normalised: the buffer shrinks
  // from its end down to the two points that make a segment.
  XPolyLine* buf = bufferOf({{0, 0, 0}, {1e308, 0, 0}, {-1e308, 0, 0}, {1e308, 1, 0}});
  // The leg from 1e308 to -1e308 is 2e308 long, beyond the largest double. It is still there with
  // three points, so two points must go before the remaining length of 1e308 is finite. The
  // temporary vectors live until the call returns.
  Spline* s = splInterpolate(buf, 3, kSplGivenEnds, std::vector<double>{1, 1, 1}.data(),
                             std::vector<double>{2, 2, 2}.data());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(buf->pointCount, 2);
  EXPECT_EQ(pt::beepHistory(), (std::vector<uint32_t>{MB_OK, MB_OK}));
  // Once two points are left, the result is a plain segment even though end vectors were given.
  EXPECT_EQ(s->order, 2);
  EXPECT_EQ(at(s, 1, -1), (std::vector<double>{1e308, 0, 0}));
  FreeSpline(s);
  FreeXPolyLine(buf);
}

TEST_F(Interpolation, RefusedBuffersGiveNullAndKeepTheirPoints) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  XPolyLine* empty = bufferOf({});
  EXPECT_EQ(MakeInterpolatingSpline(empty, 3), nullptr);
  EXPECT_EQ(MakeInterpolatingSpline(nullptr, 3), nullptr);
  // Holds a repeat on purpose: a refusal must come before repeats are removed, so the count stays
  // 4 and no beep sounds.
  XPolyLine* buf = bufferOf({{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}});
  for (int32_t stride : {2, 4}) EXPECT_EQ(MakeInterpolatingSpline(buf, stride), nullptr) << stride;
  // The given-ends mode needs both vectors, so null ones are refused.
  EXPECT_EQ(splInterpolate(buf, 3, kSplGivenEnds, nullptr, nullptr), nullptr);
  EXPECT_EQ(buf->pointCount, 4);
  XPolyLine* bad = bufferOf({{0, 0, 0}, {1, nan, 0}, {2, 0, 0}});
  EXPECT_EQ(MakeInterpolatingSpline(bad, 3), nullptr);
  EXPECT_EQ(bad->pointCount, 3);
  EXPECT_TRUE(pt::beepHistory().empty());
  FreeXPolyLine(empty);
  FreeXPolyLine(buf);
  FreeXPolyLine(bad);
}

TEST_F(Interpolation, TheLargestBufferFitsTheCountsAndOneMoreIsRefused) {
  for (int32_t n : {kSplMaxThroughPoints, kSplMaxThroughPoints + 1}) {
    Points points;
    for (int32_t i = 0; i < n; ++i) points.push_back({i * 0.5, std::cos(i * 0.01), 0});
    XPolyLine* buf = bufferOf(points);
    Spline* s = MakeInterpolatingSpline(buf, 3);
    if (n == kSplMaxThroughPoints) {
      ASSERT_NE(s, nullptr);
      // The piecewise form has 3(n - 1) + 1 points, so n = 10923 gives 32767, the largest signed
      // 16-bit value. One more point would need 32770.
      EXPECT_EQ(s->pointCount, 32767);
      EXPECT_EQ(splLinkedForm(s)->pointCount, n + 2);
    } else {
      EXPECT_EQ(s, nullptr);
    }
    // In the refused pass s is null, so FreeSpline has to accept null.
    FreeSpline(s);
    FreeXPolyLine(buf);
  }
}

TEST(ChordKnots, RunningLengthsOrEvenStepsBetweenOrderZerosAndOnes) {
  const Vect3 points[4] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 5}};
  double knots[10];
  ASSERT_EQ(splChordKnots(points, 4, 4, knots, 0), 0);
  // The chords are 5, 0 and 5, so the running lengths over 10 give 0.5 twice. The repeated point
  // keeps its knot here; removing repeats is not this function's job.
  EXPECT_EQ(std::vector<double>(knots, knots + 10), (std::vector<double>{0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
  ASSERT_EQ(splChordKnots(points, 4, 3, knots, 1), 0);
  // Order 3 fills 3 + 2 + 3 = 8 knots. The last argument now asks for even steps, so the repeated
  // point no longer matters.
  const std::vector<double> uniform(knots, knots + 8);
  EXPECT_EQ(uniform.size(), 8u);
  EXPECT_NEAR(uniform[3], 1.0 / 3, 1e-15);
  EXPECT_NEAR(uniform[4], 2.0 / 3, 1e-15);
  EXPECT_EQ(uniform[5], 1);
  const Vect3 same[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  // The total length is zero, so there is nothing to divide the running lengths by.
  EXPECT_NE(splChordKnots(same, 3, 4, knots, 0), 0) << "points that do not spread";
}

TEST(Tridiagonal, FactorAndSolveMatchAKnownSystem) {
  // 2x + y = 4, x + 3y + z = 10, y + 4z = 14 holds for x, y, z = 1, 2, 3.
  double m[3][3] = {{0, 2, 1}, {1, 3, 1}, {1, 4, 0}};
  const double rhs[3] = {4, 10, 14};
  double out[3];
  ASSERT_EQ(splTridiagFactor(m, 3), 0);
  // The factor step works in place, so the solve must be given the same m afterwards.
  ASSERT_EQ(splTridiagSolve(m, out, rhs, 3), 0);
  EXPECT_NEAR(out[0], 1, 1e-15);
  EXPECT_NEAR(out[1], 2, 1e-15);
  EXPECT_NEAR(out[2], 3, 1e-15);
  // These rows mean y = a and x + y = b, which has a solution, but the first pivot is zero. The
  // factor step must report failure, not exchange rows.
  double singular[2][3] = {{0, 0, 1}, {1, 1, 0}};
  EXPECT_NE(splTridiagFactor(singular, 2), 0);
}

}  // namespace
