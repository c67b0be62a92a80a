// The free-form curve queries: the box measures and sign rule, the snap
// assistant's messages on splines with their edge and degenerate cases, the
// construction lines, and the general intersection of tilted arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/arcsub.h"
#include "fe/class.h"
#include "freeform/mycurve.h"
#include "freeform/spleval.h"
#include "model/gobj.h"
#include "model/vect.h"
#include "tests/freeform/splclass_testing.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MyCurve : public splclass_testing::SplineWorld {
 protected:
  // A cubic Bezier through four control points in the plane z = 0.
  GObj* bezier(std::vector<std::vector<double>> p) {
    double x[4], y[4], z[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) x[i] = p[i][0], y[i] = p[i][1];
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    Spline* s = MakeSpline(4, 4, 0, x, y, z, nullptr, knots);
    EXPECT_NE(s, nullptr);
    return s ? keep(&s->g) : nullptr;
  }
  // A C open to the right: its leftmost point (-5, 0) at t = 0.5.
  GObj* cShape() { return bezier({{10, 10}, {-10, 10}, {-10, -10}, {10, -10}}); }
  static std::vector<double> at(GObj* c, double t) {
    std::vector<double> p(3);
    objEvalPt(c, t, p.data());
    return p;
  }
};

TEST_F(MyCurve, BoxMeasuresAndSignRule) {
  struct Row {
    bool threeD;
    double box[6];
    double measure;
  };
  const Row rows[] = {
      {false, {0, 0, 0, 4, 2, 100}, 5},   // 4 + 2/2; z not counted
      {false, {-1, -3, 0, 1, 3, 0}, 7},   // 6 + 2/2
      {true, {0, 0, 0, 4, 2, 8}, 10.5},   // larger of (5, 8) + 5/2
      {true, {0, 0, 0, 4, 2, 1}, 5.5},    // 5 + 1/2
      {true, {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Row& r : rows) {
    mcState().threeD = r.threeD;
    EXPECT_DOUBLE_EQ(mcBoxMeasure(r.box), r.measure) << r.box[3] << " " << r.box[4] << " " << r.box[5];
  }
  // Distances: 0 inside, per axis to the interval; farthest to the far ends.
  mcState().threeD = false;
  const double box[6] = {0, 0, 0, 2, 2, 0};
  double lo, hi;
  const double inside[3] = {1, 1, 50}, outside[3] = {5, -1, 0};
  mcBoxDist(inside, box, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
  mcBoxDist(outside, box, &lo, &hi);
  EXPECT_EQ(lo, 9 + 1);
  EXPECT_EQ(hi, 25 + 9);
  mcState().threeD = true;
  mcBoxDist(inside, box, &lo, &hi);
  EXPECT_EQ(lo, 2500);

  mcState().tol = 0.5;
  const double xs[] = {-1, -0.5, 0, 0.5, 0.51, kNaN};
  const int32_t signs[] = {-1, 0, 0, 0, 1, 0};
  for (size_t i = 0; i < std::size(xs); ++i) EXPECT_EQ(mcSignTol(xs[i]), signs[i]) << xs[i];
  GObj* c = cShape();
  ASSERT_TRUE(mcSetTolerance(c));
  EXPECT_DOUBLE_EQ(mcState().tol, 1e-7);  // 1e-8 times the largest |coordinate|
}

// The answers the Part's edge cases name, each message through its wrapper.
TEST_F(MyCurve, SnapMessagesOnAC) {
  GObj* c = cShape();
  const auto near = at(c, 0.8);
  struct Row {
    const char* name;
    int32_t msg;
    std::vector<double> in1, in2;
    int rc;
    double t;  // NaN: not checked
  };
  const Row rows[] = {
      // Squared distance 225 from the box's right side (x = 10).
      {"318 beyond 200 of the box", objmNearest2d, {25, 0, 0}, {}, 1, kNaN},
      {"318 within reach", objmNearest2d, {-8, 0, 0}, {}, 0, 0.5},
      {"349 foot from the left", objmPerp, near, {-30, 0, 0}, 1, 0.5},
      {"350 horizontal direction: the leftmost point", objmTanParallel, near, {1, 0, 0}, 0, 0.5},
      // Crossed upright near the top arm: the level tangent there is its end.
      {"350 vertical direction: the top end", objmTanParallel, {8, 12, 0}, {0, 1, 0}, 0, 0},
      {"351 from within 6 units: the nearest point", objmTanFromPt, {-5.5, 0.2, 0}, {-8, 0, 0}, 1, 0.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double t = -1, d = -1, p[3] = {kNaN, kNaN, kNaN};
    int rc;
    if (r.msg == objmNearest2d) {
      double res = 1e-6;
      rc = objNearest2d(c, r.in1.data(), &res, nullptr, &d, &t, nullptr);
      if (rc == 0) objEvalPt(c, t, p);
    } else if (r.msg == objmPerp) {
      rc = objPerp(c, r.in1.data(), r.in2.data(), &t, p, 0);
    } else if (r.msg == objmTanParallel) {
      rc = objTanParallel(c, r.in1.data(), r.in2.data(), &t, p, 0);
    } else {
      rc = objTanFromPt(c, r.in1.data(), r.in2.data(), &t, p, 0);
    }
    EXPECT_EQ(rc, r.rc);
    if (!std::isnan(r.t)) {
      EXPECT_NEAR(t, r.t, 1e-6);
      const auto q = at(c, r.t);
      EXPECT_NEAR(PtDistance3(p, q.data()), 0, 1e-4);
    }
  }
  for (intptr_t a : {intptr_t{0}, intptr_t{1}, intptr_t{-7}}) EXPECT_EQ(objSend(c, objmCompare, a, a, a), -1);
  // The length goes by the general numeric length.
  GObj* straight = bezier({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  double len = 0;
  EXPECT_EQ(objLength(straight, 0, 1, 1e-9, &len), 0);
  EXPECT_NEAR(len, 3, 1e-9);
}

// Degenerate input answers "not found" at once, and frees its copies (the
// sanitizer's leak check).
TEST_F(MyCurve, DegenerateInputIsNotFound) {
  GObj* dot = bezier({{2, 3}, {2, 3}, {2, 3}, {2, 3}});
  GObj* c = cShape();
  GObj* nanCurve = bezier({{0, 0}, {kNaN, 1}, {2, 1}, {3, 0}});
  const std::vector<double> nan3 = {kNaN, kNaN, kNaN}, zero = {0, 0, 0}, p = {2, 4, 0}, q = {-20, 1, 0};
  struct Row {
    const char* name;
    GObj* curve;
    int32_t msg;
    std::vector<double> in1, in2;
    int notFound;
  };
  const Row rows[] = {
      {"318 on a dot", dot, objmNearest2d, p, {}, 1},
      {"349 on a dot", dot, objmPerp, p, q, 0},
      {"350 on a dot", dot, objmTanParallel, p, {1, 0, 0}, -1},
      {"351 on a dot", dot, objmTanFromPt, p, q, 0},
      {"350 zero direction", c, objmTanParallel, at(c, 0.8), zero, -1},
      {"318 NaN probe", c, objmNearest2d, nan3, {}, 1},
      {"349 NaN point", c, objmPerp, nan3, q, 0},
      {"349 NaN outside point", c, objmPerp, at(c, 0.8), nan3, 0},
      {"350 NaN direction", c, objmTanParallel, at(c, 0.8), nan3, -1},
      {"351 NaN outside point", c, objmTanFromPt, at(c, 0.8), nan3, 0},
      {"318 NaN curve", nanCurve, objmNearest2d, p, {}, 1},
      {"349 NaN curve", nanCurve, objmPerp, p, q, 0},
      {"350 NaN curve", nanCurve, objmTanParallel, p, {1, 0, 0}, -1},
      {"351 NaN curve", nanCurve, objmTanFromPt, p, q, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double t = -1, d = -1, out[3];
    ObjTangentBlock b{r.in1.data(), r.in2.empty() ? nullptr : r.in2.data(), &t, out, 0};
    double res = 0.1;
    ObjNearest2dBlock nb{r.in1.data(), &res, nullptr, &d, &t, nullptr};
    const intptr_t block = r.msg == objmNearest2d ? reinterpret_cast<intptr_t>(&nb) : reinterpret_cast<intptr_t>(&b);
    EXPECT_EQ(objSend(r.curve, r.msg, block), r.notFound);
  }
  // A probe on the curve's end: the nearest point is the end itself, and the
  // perpendicular from the end lands on it.
  const auto end = at(c, 1);
  double t = -1, d = -1, out[3];
  double res = 1e-6;
  EXPECT_EQ(objNearest2d(c, end.data(), &res, nullptr, &d, &t, nullptr), 0);
  EXPECT_NEAR(t, 1, 1e-6);
  EXPECT_NEAR(d, 0, 1e-9);
  EXPECT_EQ(objPerp(c, end.data(), end.data(), &t, out, 0), 1);
  EXPECT_NEAR(PtDistance3(out, end.data()), 0, 1e-6);
}

TEST_F(MyCurve, ConstructionLines) {
  GObj* c = cShape();  // box 20 by 20
  const double p[3] = {0, 0, 0}, q[3] = {1, 0, 0};
  struct Row {
    int32_t flags;
    double x0, x1;
  };
  // f = 2 * 20 / 1 = 40.
  const Row rows[] = {{0, 0, 1}, {1, -39, 1}, {2, 0, 40}, {3, -39, 40}};
  for (const Row& r : rows) {
    GObj* l = mcLineAcross(c, p, q, r.flags);
    ASSERT_NE(l, nullptr);
    double a[3], b[3];
    objEvalPt(l, 0, a);
    objEvalPt(l, 1, b);
    EXPECT_DOUBLE_EQ(a[0], r.x0) << r.flags;
    EXPECT_DOUBLE_EQ(b[0], r.x1) << r.flags;
    objFree(l);
  }
  EXPECT_EQ(mcLineAcross(c, p, p, 3), nullptr);
  EXPECT_EQ(mcLongLine(c, p, p, 0), nullptr);
  // f = 2 * 20 / 2 + 1 = 21: from c + 21 (g - c) to g + 21 (c - g).
  const double g[3] = {2, 0, 0};
  GObj* l = mcLongLine(c, g, p, 2);
  ASSERT_NE(l, nullptr);
  double a[3], b[3];
  objEvalPt(l, 0, a);
  objEvalPt(l, 1, b);
  EXPECT_DOUBLE_EQ(a[0], 42);
  EXPECT_DOUBLE_EQ(b[0], -40);
  // The spline crossed with the line: fresh arrays, parameters on each.
  double *ta = nullptr, *tb = nullptr;
  int32_t n = 0;
  EXPECT_EQ(mcIntersect(c, l, &ta, &tb, &n), 1);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(ta[0], 0.5, 1e-7);
  EXPECT_NEAR(a[0] + tb[0] * (b[0] - a[0]), -5, 1e-6);
  uFree(&ta);
  uFree(&tb);
  // Either order.
  EXPECT_EQ(mcIntersect(l, c, &ta, &tb, &n), 1);
  EXPECT_NEAR(tb[0], 0.5, 1e-7);
  uFree(&ta);
  uFree(&tb);
  objFree(l);
}

// Two circles in planes at right angles meet where both pass through the
// planes' common line: x^2 + y^2 = 4 in z = 0, and the circle about
// (0, 0, 1) of radius sqrt 5 in y = 0, meet at (-2, 0, 0) and (2, 0, 0).
TEST_F(MyCurve, TiltedArcsMeetThroughTheGeneralIntersection) {
  const double r2 = std::sqrt(5.0);
  const double c1[3] = {0, 0, 0}, s1[3] = {0, 2, 0}, n1[3] = {0, 0, 1};
  const double c2[3] = {0, 0, 1}, s2[3] = {0, 0, 1 + r2}, n2[3] = {0, 1, 0};
  auto* a = reinterpret_cast<ArcObj*>(keep(circle2Pt(c1, s1, n1)));
  auto* b = reinterpret_cast<ArcObj*>(keep(circle2Pt(c2, s2, n2)));
  ArcIsect out{};
  ASSERT_EQ(mcArcIntersect(a, b, 0, &out), 2);
  double xs[2];
  for (int k = 0; k < 2; ++k) {
    double pa[3], pb[3];
    objEvalPt(&a->g, out.tA[k], pa);
    objEvalPt(&b->g, out.tB[k], pb);
    EXPECT_NEAR(PtDistance3(pa, pb), 0, 1e-4) << k;
    EXPECT_NEAR(PtDistance3(pa, c1), 2, 1e-4) << k;
    EXPECT_NEAR(PtDistance3(pa, c2), r2, 1e-4) << k;
    EXPECT_NEAR(PtDistance3(out.point[k], pa), 0, 1e-4) << k;
    xs[k] = pa[0];
  }
  EXPECT_NEAR(std::fabs(xs[0] - xs[1]), 4, 1e-4);
  // Through the arc geometry's own entry once the seam is filled.
  arcGeomSeams.curveIntersect = mcArcIntersect;
  EXPECT_EQ(arcArcIntersect(a, b, 0, &out), 2);
  arcGeomSeamsReset();
}

}  // namespace
