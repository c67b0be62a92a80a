// Planes, lines, circles and the small linear solver.
#include <gtest/gtest.h>

#include <cmath>

#include "model/plane.h"

namespace {

// Exercises the plane, line, circle and linear-solver routines on figures whose answers can be
// worked out by hand. Most tests compare both the return code and the outputs, because several
// routines report failure only through the code. Outputs are often preset to odd values such as 9
// or 99, which shows whether a failing call left them alone. A tolerance of 0 here demands an
// exact match.
void expectNear3(const double* got, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
  EXPECT_NEAR(got[2], z, tol);
}

// Evaluates ax + by + cz + d, taking the point's fourth coordinate as 1. The result is 0 on the
// plane and otherwise signed and scaled by the normal's length, so it is not a distance unless the
// normal is a unit vector.
double onPlane(const double* plane, const double* p) { return vectDot(kVectHomog3, plane, p); }

TEST(Planes, ConstructionsContainTheirPoints) {
  const Vect3 p1 = {1, 0, 2}, p2 = {0, 1, 2}, p3 = {3, 3, 2};
  PlaneEq pl;
  planeFrom3Pt(p1, p2, p3, pl);
  for (const double* p : {p1, p2, p3}) EXPECT_EQ(onPlane(pl, p), 0);
  // (p3 - p2) × (p1 - p2) = (3, 2, 0) × (1, -1, 0) points down.
  EXPECT_EQ(pl[0], 0);
  EXPECT_EQ(pl[1], 0);
  EXPECT_EQ(pl[2], -5);

  const Vect3 n = {0, 2, 0}, q = {7, 3, 1};
  wpMakePlane(n, q, pl);
  // The normal is kept as given, not normalised: d = -(2 x 3) = -6.
  EXPECT_EQ(pl[3], -6);
  // The direction may already sit in the plane's normal slots.
  PlaneEq inPlace = {0, 2, 0, 99};
  planeDirPt(inPlace, q, inPlace);
  EXPECT_EQ(inPlace[3], -6);
  // The point may be the output too.
  double pointAndPlane[4] = {7, 3, 1, 0};
  wpMakePlane(n, pointAndPlane, pointAndPlane);
  // Writing the normal over the point before taking the dot product would give -4 instead.
  EXPECT_EQ(pointAndPlane[3], -6);

  const Vect3 a = {1, 2, 3}, b = {3, 2, -1};
  planeBisect2Pt(a, b, pl);
  // The two points lie equally far on opposite sides, so the values differ only in sign.
  EXPECT_EQ(onPlane(pl, a), -onPlane(pl, b));
  const Vect3 mid = {2, 2, 1};
  EXPECT_EQ(onPlane(pl, mid), 0);

  PlaneEq flat;
  planeFrom3Pt(p1, p2, p2, flat);
  EXPECT_EQ(vectMag3(flat), 0) << "degenerate triple gives a zero normal";
}

TEST(Planes, LineMeetsPlane) {
  const PlaneEq slanted = {1, 2, -1, 4};  // x + 2y - z + 4 = 0
  const Vect3 dir = {0.3, -1, 2}, start = {5, 5, 5};
  Vect3 out;
  // The plane's value at start is 14 and dir · normal is -3.7, so the line is not parallel and a
  // crossing exists.
  ASSERT_EQ(wpLineToPlane(dir, start, slanted, out), 0);
  EXPECT_NEAR(onPlane(slanted, out), 0, 1e-14);
  // out - start is along dir.
  Vect3 d, c;
  vectCross(vectSub3(out, start, d), dir, c);
  EXPECT_NEAR(vectMag3(c), 0, 1e-12);

  // Parallel: -1 and out is the point.
  const Vect3 along = {1, 0, 1};
  ASSERT_EQ(wpLineToPlane(along, start, slanted, out), -1);
  expectNear3(out, 5, 5, 5, 0);

  ASSERT_EQ(wpProjectPt(start, slanted, out), 0);
  // The foot is start minus (14 / 6) times the normal, where 14 is the plane's value at start and
  // 6 the normal's squared length.
  expectNear3(out, 5 - 14.0 / 6, 5 - 28.0 / 6, 5 + 14.0 / 6);
  const PlaneEq tiny = {1e-5, 0, 0, 1};
  // A normal this short is treated as no plane at all; its squared length is only 1e-10.
  EXPECT_EQ(wpProjectPt(start, tiny, out), -1);
}

TEST(Planes, ThreePlanesMeetInAPoint) {
  const PlaneEq a = {1, 0, 0, -1}, b = {0, 1, 0, -2}, c = {0, 0, 1, -3};
  Vect3 p = {9, 9, 9};
  // The planes are passed out of order on purpose: the meeting point does not depend on it.
  ASSERT_EQ(planeIntersect3(c, a, b, p), 0);
  expectNear3(p, 1, 2, 3, 0);
  // Two of the planes parallel: no point.
  const PlaneEq a2 = {2, 0, 0, 5};
  EXPECT_EQ(planeIntersect3(a, a2, c, p), -1);
}

TEST(SolveLinear, ResultsAndFailures) {
  // A row holds the coefficients and then the constant, all summing to zero, so {1, 0, 0, -1}
  // means x - 1 = 0.
  double r0[] = {1, 0, 0, -1}, r1[] = {0, 1, 0, -2}, r2[] = {0, 0, 1, -3};
  double* rows[] = {r0, r1, r2};
  double x[3];
  ASSERT_EQ(geomSolveLinear(3, rows, x), 0);
  expectNear3(x, 1, 2, 3, 0);

  // Needs a row exchange: 2y = 4, x + y = 5, plus z = x.
  double s0[] = {0, 2, 0, -4}, s1[] = {1, 1, 0, -5}, s2[] = {-1, 0, 1, 0};
  // The first row has no x term, so elimination cannot start with it as the pivot row.
  double* rs[] = {s0, s1, s2};
  ASSERT_EQ(geomSolveLinear(3, rs, x), 0);
  expectNear3(x, 3, 2, 3);

  double z0[] = {1, 2, 3}, z1[] = {0, 1e-11, 4};
  double* zr[] = {z0, z1};
  // A pivot that is tiny but not zero has its own code, distinct from the -1 below.
  EXPECT_EQ(geomSolveLinear(2, zr, x), -4);

  double e0[] = {1, 2, 3}, e1[] = {1, 2, 3};
  double* er[] = {e0, e1};
  // Subtracting one row from its equal leaves no pivot for the second unknown.
  EXPECT_EQ(geomSolveLinear(2, er, x), -1);

  double big[9][10] = {};
  double* br[9];
  for (int i = 0; i < 9; ++i) {
    big[i][i] = 1;
    br[i] = big[i];
  }
  // The identity matrix would be easy to solve, so -3 comes from the size alone; eight unknowns,
  // tested next, are accepted.
  EXPECT_EQ(geomSolveLinear(9, br, x), -3);
}

TEST(SolveLinear, EightUnknowns) {
  // A diagonally heavy system with known solution 1..8.
  double m[8][9];
  double* rows[8];
  for (int i = 0; i < 8; ++i) {
    double c = 0;
    for (int j = 0; j < 8; ++j) {
      // Off the diagonal the entries run from -2 to 2, and the 10 added on it keeps the pivots
      // large.
      m[i][j] = (i == j ? 10.0 : 0.0) + ((i + 2 * j) % 5) - 2;
      c += m[i][j] * (j + 1);
    }
    // Negated because the solver expects each row to sum to zero. For row 0 the products add up to
    // 19, so -19 is stored.
    m[i][8] = -c;
    rows[i] = m[i];
  }
  double x[8];
  ASSERT_EQ(geomSolveLinear(8, rows, x), 0);
  for (int j = 0; j < 8; ++j) EXPECT_NEAR(x[j], j + 1, 1e-12);
}

TEST(LinePoint, BoundedUnboundedAndDegenerate) {
  const double a[2] = {0, 0}, b[2] = {4, 0};
  struct Case {
    double px, py;
    int flags;
    int result;
    double t, distSq, fx, fy;
  };
  // Without the flag t is clamped to 0..1 and the result is 0 when clamping was needed. For (6, 3)
  // the raw t is 1.5, so the foot becomes (4, 0) and the squared distance 4 + 9 = 13; unbounded,
  // it stays 9.
  const Case cases[] = {
      {2, 3, 0, 1, 0.5, 9, 2, 0},
      {4, 1, 0, 1, 1, 1, 4, 0},  // the end point itself is still free
      {6, 3, 0, 0, 1, 13, 4, 0},
      {-2, 1, 0, 0, 0, 5, 0, 0},
      {6, 3, kGeomUnbounded, 1, 1.5, 9, 6, 0},
      {-2, 1, kGeomUnbounded, 1, -0.5, 1, -2, 0},
  };
  for (const Case& c : cases) {
    const double p[2] = {c.px, c.py};
    double t = 99, d = 99, foot[2] = {99, 99};
    EXPECT_EQ(geomLinePtDist(2, a, b, p, c.flags, &t, &d, foot), c.result) << c.px << "," << c.py;
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(d, c.distSq);
    EXPECT_EQ(foot[0], c.fx);
    EXPECT_EQ(foot[1], c.fy);
  }
  const double p[2] = {3, 4};
  double t = 99, d = 99;
  // With equal end points there is no direction to follow, so even the unbounded flag gives 0, and
  // the distance is taken to the point itself: 9 + 16 = 25.
  EXPECT_EQ(geomLinePtDist(2, a, a, p, kGeomUnbounded, &t, &d, nullptr), 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(d, 25);
  // The foot may overwrite the query point.
  double q[2] = {2, 3};
  geomLinePtDist(2, a, b, q, 0, nullptr, &d, q);
  EXPECT_EQ(d, 9);
  EXPECT_EQ(q[0], 2);
  EXPECT_EQ(q[1], 0);
}

TEST(LinePoint, MoreDimensionsThanTheLimitStayInBounds) {
  double a[10] = {}, b[10] = {}, p[10] = {};
  // The segment runs along the last axis only, so dropping that coordinate would make it
  // degenerate and change the result.
  b[9] = 2;
  p[9] = 1;
  p[0] = 3;
  double t = 0, d = 0, foot[10];
  EXPECT_EQ(geomLinePtDist(10, a, b, p, 0, &t, &d, foot), 1);
  EXPECT_EQ(t, 0.5);
  EXPECT_EQ(d, 9);
  EXPECT_EQ(foot[9], 1);
}

TEST(LineParams, ProjectionAndPlaneParameters) {
  const Vect3 p = {3, 4, 0}, a = {1, 0, 0}, d = {4, 0, 0};
  double t = 99;
  EXPECT_EQ(geomLinePtParam(3, p, a, d, &t), 0);
  // The fourth argument is a direction, not an end point: t = (2 x 4) / (4 x 4) = 0.5.
  EXPECT_EQ(t, 0.5);
  const Vect3 zero = {0, 0, 0};
  t = 99;
  EXPECT_EQ(geomLinePtParam(3, p, a, zero, &t), -9);
  EXPECT_EQ(t, 99);

  const Vect3 q = {0, 0, 6}, n = {0, 0, 2}, start = {1, 1, 0}, dir = {1, 0, 3};
  EXPECT_EQ(geomLinePlaneParam(3, q, n, start, dir, &t), 0);
  // t = (q - start) · n / (dir · n) = 12 / 6 = 2.
  EXPECT_EQ(t, 2);
  const Vect3 flat = {1, 1, 0};
  t = 99;
  EXPECT_EQ(geomLinePlaneParam(3, q, n, start, flat, &t), -9);
  EXPECT_EQ(t, 99);
}

TEST(LineLine, ClosestPointsOfSkewSegments) {
  // Along x at z = 0 and along y at z = 0.5; closest at both midpoints.
  const Vect3 a = {-1, 0, 0}, da = {2, 0, 0}, b = {0, -1, 0.5}, db = {0, 2, 0};
  double ta = 9, tb = 9;
  Vect3 pa, pb;
  // The gap is 0.5, within the limit of 1 passed as the fifth argument; the limit of 0.1 further
  // down rejects the same pair.
  EXPECT_EQ(geomLineLineClosest(a, da, b, db, 1, 0, &ta, pa, &tb, pb), 1);
  EXPECT_EQ(ta, 0.5);
  EXPECT_EQ(tb, 0.5);
  expectNear3(pa, 0, 0, 0, 0);
  expectNear3(pb, 0, 0, 0.5, 0);

  ta = tb = 9;
  vectZero3(pa);
  EXPECT_EQ(geomLineLineClosest(a, da, b, db, 0.1, 0, &ta, pa, &tb, pb), 0);
  EXPECT_EQ(ta, 0.5) << "the closest points are still written";
  expectNear3(pb, 0, 0, 0.5, 0);

  // Beyond the end of segment A: only the flag lifts the range test.
  const Vect3 farA = {-5, 0, 0};
  EXPECT_EQ(geomLineLineClosest(farA, da, b, db, 1, 0, &ta, nullptr, &tb, nullptr), 0);
  // Segment A starts at x = -5 and moves 2 per unit of t, so it reaches x = 0 at t = 2.5.
  EXPECT_EQ(ta, 2.5);
  EXPECT_EQ(geomLineLineClosest(farA, da, b, db, 1, kGeomFreeA, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(geomLineLineClosest(b, db, farA, da, 1, kGeomFreeB, nullptr, nullptr, nullptr, nullptr), 1);

  // Parallel: 0 and nothing written.
  const Vect3 par = {0, 1, 0}, dpar = {4, 0, 0};
  ta = tb = 9;
  vectSet3(pa, 7, 7, 7);
  // The lines are only 1 apart and the limit is 10, so the 0 comes from their being parallel.
  EXPECT_EQ(geomLineLineClosest(a, da, par, dpar, 10, 3, &ta, pa, &tb, pb), 0);
  EXPECT_EQ(ta, 9);
  EXPECT_EQ(tb, 9);
  expectNear3(pa, 7, 7, 7, 0);
}

TEST(LineLine, SegmentIntersection) {
  const Vect3 a = {0, 0, 0}, da = {2, 2, 0}, b = {0, 2, 0}, db = {2, -2, 0};
  double ta = 9, tb = 9;
  Vect3 pa, pb;
  EXPECT_EQ(geomSegSegIntersect(a, da, b, db, &ta, pa, &tb, pb), 1);
  EXPECT_EQ(ta, 0.5);
  EXPECT_EQ(tb, 0.5);
  expectNear3(pa, 1, 1, 0, 0);
  expectNear3(pb, 1, 1, 0, 0);

  // The lines cross outside both segments.
  const Vect3 a2 = {-4, -4, 0}, b2 = {4, -2, 0};
  // Unlike the parallel case, a crossing outside the segments is still reported: (-4, -4) + 2.5 x
  // (2, 2) and (4, -2) - 1.5 x (2, -2) both give (1, 1).
  EXPECT_EQ(geomSegSegIntersect(a2, da, b2, db, &ta, pa, &tb, pb), 0);
  EXPECT_EQ(ta, 2.5);
  EXPECT_EQ(tb, -1.5);
  expectNear3(pa, 1, 1, 0, 0);

  ta = 9;
  EXPECT_EQ(geomSegSegIntersect(a, da, b, da, &ta, pa, &tb, pb), -1);
  EXPECT_EQ(ta, 9);
}

TEST(Orientation, MirrorsAreLeftHanded) {
  struct Case {
    Xform4 m;
    int mirrored;
  };
  // The result follows the sign of the 3 x 3 part's determinant: one negated axis mirrors, two
  // cancel out, and the move in the fourth column has no effect.
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0},
      {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
      {{0, -1, 0, 4, 1, 0, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1}, 0},   // turn and move
      {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},    // swap x and y
      {{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0},  // half turn
  };
  for (const Case& c : cases) EXPECT_EQ(geomOrient3Pt(c.m), c.mirrored);
}

TEST(Circles, LineCircleRootsAndMisses) {
  const Vect3 c = {1, 1, 0};
  const Vect3 p0 = {-3, 1, 5}, d = {2, 0, 0};
  Vect3 o1 = {0, 0, 7}, o2 = {0, 0, 7};
  // The roots are t = 3 and t = 1, giving x = 3 and x = -1. The line's z of 5 plays no part.
  ASSERT_EQ(geomLineCircle2(p0, d, c, 2, o1, o2), 0);
  expectNear3(o1, 3, 1, 7, 0);  // larger root first; z untouched
  expectNear3(o2, -1, 1, 7, 0);

  const Vect3 touch = {-3, 3, 0};
  ASSERT_EQ(geomLineCircle2(touch, d, c, 2, o1, o2), 0);
  EXPECT_EQ(o1[0], o2[0]);
  EXPECT_EQ(o1[0], 1);

  // At y = 3.5 the line passes 2.5 from the centre, beyond the radius of 2.
  const Vect3 miss = {-3, 3.5, 0}, zero = {0, 0, 0};
  vectSet3(o1, 9, 9, 9);
  EXPECT_EQ(geomLineCircle2(miss, d, c, 2, o1, o2), 1);
  EXPECT_EQ(geomLineCircle2(c, zero, c, 2, o1, o2), 1) << "a zero direction is no line";
  expectNear3(o1, 9, 9, 9, 0);
}

TEST(Circles, CircleCircleIntersections) {
  Vect3 o1 = {0, 0, 0}, o2 = {0, 0, 0};
  const Vect3 c1 = {0, 0, 0}, c2 = {2, 0, 0};
  // Crossing: unit-distance circles of radius sqrt(2) meet at (1, ±1).
  ASSERT_EQ(geomCircleCircle2(c1, std::sqrt(2.0), c2, std::sqrt(2.0), o1, o2), 0);
  EXPECT_NEAR(o1[0], 1, 1e-15);
  EXPECT_NEAR(o1[1], 1, 1e-15) << "out1 lies left of C1 to C2";
  EXPECT_NEAR(o2[1], -1, 1e-15);
  // Swapping the centres swaps sides.
  ASSERT_EQ(geomCircleCircle2(c2, std::sqrt(2.0), c1, std::sqrt(2.0), o1, o2), 0);
  EXPECT_NEAR(o1[1], -1, 1e-15);

  // Different radii: circle r=5 at origin and r=3 at (4, 0) meet at (4, ±3).
  const Vect3 c3 = {4, 0, 0};
  // The chord lies (16 + 25 - 9) / 8 = 4 from the first centre, and half of it is sqrt(25 - 16) =
  // 3.
  ASSERT_EQ(geomCircleCircle2(c1, 5, c3, 3, o1, o2), 0);
  expectNear3(o1, 4, 3, 0);
  expectNear3(o2, 4, -3, 0);

  // Touching from outside gives the touching point twice.
  ASSERT_EQ(geomCircleCircle2(c1, 1, c2, 1, o1, o2), 0);
  EXPECT_EQ(o1[0], 1);
  EXPECT_EQ(o1[1], 0);
  EXPECT_EQ(o2[0], 1);
  EXPECT_EQ(o2[1], 0);

  struct Miss {
    const char* what;
    Vect3 c2;
    double r1, r2;
  };
  // Coinciding circles share endless points, and two zero radii on one centre share exactly one,
  // yet both count as a miss like circles that never meet.
  const Miss misses[] = {
      {"apart", {3, 0, 0}, 1, 1},
      {"inside", {0.5, 0, 0}, 3, 1},
      {"identical", {0, 0, 0}, 1, 1},
      {"concentric", {0, 0, 0}, 1, 2},
      {"points", {0, 0, 0}, 0, 0},
  };
  for (const Miss& m : misses) {
    vectSet3(o1, 9, 9, 9);
    EXPECT_EQ(geomCircleCircle2(c1, m.r1, m.c2, m.r2, o1, o2), 1) << m.what;
    expectNear3(o1, 9, 9, 9, 0);
  }
}

}  // namespace
