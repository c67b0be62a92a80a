// Crossings of cubic splines with segments: the cases that decide what the
// snaps see, the splines refused, bad coordinates, and what a search allocates.
#include "freeform/splcross.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/alloc.h"
#include "fe/class.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/gobj.h"
#include "tests/alloc_count.h"

namespace {

struct Pt {
  double x, y;
};

// A piecewise cubic whose spans are Bezier pieces through the given points
// (3 n + 1 of them), spans evenly spaced in the parameter.
Spline* bezierChain(const std::vector<Pt>& pts) {
  const int32_t n = static_cast<int32_t>(pts.size()), spans = (n - 1) / 3;
  std::vector<double> x, y, z(n, 0.0), knots = {0, 0, 0, 0};
  for (const Pt& p : pts) x.push_back(p.x), y.push_back(p.y);
  for (int32_t s = 1; s < spans; ++s) knots.insert(knots.end(), 3, double(s) / spans);
  knots.insert(knots.end(), 4, 1.0);
  return MakeSpline(4, n, 0, x.data(), y.data(), z.data(), nullptr, knots.data());
}

struct Found {
  int rc = -1;
  std::vector<double> t, u;
};

Found cross(const Spline* s, Pt a, Pt b) {
  Found f;
  const double p0[3] = {a.x, a.y, 0}, p1[3] = {b.x, b.y, 0};
  double *ts = nullptr, *us = nullptr;
  int32_t n = -1;
  f.rc = splSegmentIntersect(s, p0, p1, &ts, &us, &n);
  if (n > 0) {
    f.t.assign(ts, ts + n);
    f.u.assign(us, us + n);
  }
  uFree(&ts);
  uFree(&us);
  return f;
}

std::vector<double> at(const Spline* s, double t) {
  double p[3];
  splEval(s, t, 0, 1, p);
  return {p[0], p[1], p[2]};
}

// An S across y = 0: it crosses at t = 0.5 and once on each side.
const std::vector<Pt> kS = {{0, -5}, {10, 40}, {20, -40}, {30, 5}};

TEST(SplCross, TheEdgeCases) {
  // Two spans meeting at (3, 0), a third span away from the joint.
  const std::vector<Pt> joined = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, -1}, {6, 0}};
  struct Case {
    const char* name;
    std::vector<Pt> spline;
    Pt a, b;
    size_t want;
  } cases[] = {
      {"a line through the middle of an S", kS, {-5, 0}, {35, 0}, 3},
      {"the same line reversed", kS, {35, 0}, {-5, 0}, 3},
      {"a steep line", kS, {15, -30}, {15.5, 30}, 1},
      {"a crossing at the end shared by two spans", joined, {3, -5}, {3, 5}, 1},
      {"a segment that stops short", kS, {-10, 0}, {-5, 0}, 0},
      {"a segment ending before the third crossing", kS, {-5, 0}, {20, 0}, 2},
      {"a degenerate segment on the curve", kS, {15, 0}, {15, 0}, 0},
      {"a line that misses", kS, {-5, 100}, {35, 100}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spline* s = bezierChain(c.spline);
    ASSERT_NE(s, nullptr);
    const Found f = cross(s, c.a, c.b);
    EXPECT_EQ(f.rc, 0);
    ASSERT_EQ(f.t.size(), c.want);
    for (size_t i = 0; i < f.t.size(); ++i) {
      if (i > 0) {
        EXPECT_GT(f.t[i], f.t[i - 1] + 1e-6);
      }
      EXPECT_GE(f.u[i], 0);
      EXPECT_LE(f.u[i], 1);
      // The point at t lies on the segment at u.
      const std::vector<double> p = at(s, f.t[i]);
      EXPECT_NEAR(p[0], c.a.x + f.u[i] * (c.b.x - c.a.x), 1e-6);
      EXPECT_NEAR(p[1], c.a.y + f.u[i] * (c.b.y - c.a.y), 1e-6);
    }
    FreeSpline(s);
  }
}

TEST(SplCross, TheSCrossingsAndAnEndOnTheLine) {
  Spline* s = bezierChain(kS);
  const Found f = cross(s, {-5, 0}, {35, 0});
  ASSERT_EQ(f.t.size(), 3u);
  EXPECT_NEAR(f.t[1], 0.5, 1e-8);
  EXPECT_NEAR(f.u[1], 0.5, 1e-8);
  // The line through the S's first control point records t = 0 once.
  const Found g = cross(s, {0, -5}, {30, -5});
  ASSERT_FALSE(g.t.empty());
  EXPECT_EQ(g.t[0], 0);
  EXPECT_EQ(g.u[0], 0);
  FreeSpline(s);
}

TEST(SplCross, SplinesThatAreNotPiecewiseNonRationalCubicsAreRefused) {
  const double x[4] = {0, 10, 20, 30}, y[4] = {-5, 40, -40, 5}, z[4] = {}, w[4] = {1, 2, 2, 1};
  const double cubic[8] = {0, 0, 0, 0, 1, 1, 1, 1}, quad[7] = {0, 0, 0, 0.5, 1, 1, 1};
  Spline* rational = MakeSpline(4, 4, 0, x, y, z, w, cubic);
  Spline* quadratic = MakeSpline(3, 4, 0, x, y, z, nullptr, quad);
  Spline* plain = MakeSpline(4, 4, 0, x, y, z, nullptr, cubic);
  ASSERT_TRUE(rational && quadratic && plain);
  const double p0[3] = {-5, 0, 0}, p1[3] = {35, 0, 0};
  for (const Spline* s : {rational, quadratic, splLinkedForm(plain), static_cast<Spline*>(nullptr)}) {
    double* ts = reinterpret_cast<double*>(&ts);
    int32_t n = 7;
    EXPECT_EQ(splSegmentIntersect(s, p0, p1, &ts, nullptr, &n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ts, nullptr);
  }
  int32_t n = 0;
  EXPECT_EQ(splSegmentIntersect(plain, p0, p1, nullptr, nullptr, &n), 0);
  EXPECT_EQ(n, 3);
  FreeSpline(rational);
  FreeSpline(quadratic);
  FreeSpline(plain);
}

TEST(SplCross, SpansWithCoordinatesThatAreNotFiniteAreSkipped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {nan, 1e300, -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    // The S, then a span with the bad value, then a span crossing y = 0.
    Spline* s = bezierChain({{0, -5}, {10, 40}, {20, -40}, {30, 5}, {40, bad}, {50, 10}, {60, 5}, {70, -5}, {80, -5},
                             {90, -5}});
    ASSERT_NE(s, nullptr);
    const Found f = cross(s, {-5, 0}, {105, 0});
    EXPECT_EQ(f.rc, 0);
    for (size_t i = 0; i < f.t.size(); ++i) {
      EXPECT_TRUE(std::isfinite(f.t[i]) && std::isfinite(f.u[i]));
      EXPECT_GE(f.u[i], 0);
      EXPECT_LE(f.u[i], 1);
    }
    if (!std::isfinite(bad)) {
      EXPECT_EQ(f.t.size(), 4u) << "the S and the last span";
    }
    FreeSpline(s);
  }
  Spline* s = bezierChain(kS);
  EXPECT_TRUE(cross(s, {nan, 0}, {35, 0}).t.empty());
  EXPECT_TRUE(cross(s, {-1e300, 0}, {1e300, 1e-300}).t.size() <= 3);
  FreeSpline(s);
}

TEST(SplCross, ASearchAllocatesOnlyItsResultArrays) {
  // Zigzags whose spans each cross y = 0 once in their middle. The two
  // arrays grow by 10 at first (three steps each for 25), then by half.
  struct Case {
    int spans;
    long most;
  } cases[] = {{25, 6}, {3000, 2 * 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spans);
    std::vector<Pt> pts = {{0, -10}};
    for (int i = 0; i < c.spans; ++i) {
      const double x = 30.0 * i, sign = i % 2 ? -1 : 1;
      pts.insert(pts.end(), {{x + 10, -10 * sign}, {x + 20, 10 * sign}, {x + 30, 10 * sign}});
    }
    Spline* s = bezierChain(pts);
    ASSERT_NE(s, nullptr);
    const double p0[3] = {-5, 0, 0}, p1[3] = {30.0 * c.spans + 5, 0, 0};
    double *ts = nullptr, *us = nullptr;
    int32_t n = 0;
    const long made = alloc_count::countAllocations([&] { splSegmentIntersect(s, p0, p1, &ts, &us, &n); });
    EXPECT_EQ(n, c.spans);
    if (made >= 0) {
      EXPECT_LE(made, c.most);
    }
    for (int i = 1; i < n; ++i) ASSERT_GT(ts[i], ts[i - 1]);
    uFree(&ts);
    uFree(&us);
    FreeSpline(s);
  }
}

TEST(SplCross, ASegmentAlongAStraightSpanRecordsNothing) {
  // It runs parallel to every leg of the span.
  Spline* straight = bezierChain({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const Found along = cross(straight, {-1, 0}, {4, 0});
  EXPECT_EQ(along.rc, 0);
  EXPECT_TRUE(along.t.empty());
  FreeSpline(straight);
}

// A curve class whose points at 0 and 1 are the segment's ends.
double segmentEnds[2][3];
int32_t segmentMethod(void*, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  if (msg != objmEval) return -1;
  auto* block = reinterpret_cast<ObjEvalBlock*>(a);
  for (int i = 0; i < 3; ++i) block->out[i] = segmentEnds[block->t < 0.5 ? 0 : 1][i];
  return 0;
}

TEST(SplCross, TheOtherCurveCountsThroughItsEnds) {
  GObj other{};
  other.head.cls = objClassDefD("kxsegm", 0, segmentMethod);
  other.head.ref = 1;
  const double ends[2][3] = {{-5, 0, 3}, {35, 0, -3}};
  std::copy_n(&ends[0][0], 6, &segmentEnds[0][0]);
  Spline* s = bezierChain(kS);
  double* ts = nullptr;
  int32_t n = 0;
  EXPECT_EQ(splLineIntersect(s, &other, &ts, nullptr, &n), 0);
  EXPECT_EQ(n, 3);
  ASSERT_NE(ts, nullptr);
  EXPECT_NEAR(ts[1], 0.5, 1e-8);
  uFree(&ts);
  FreeSpline(s);
  objClassClose();
}

}  // namespace
