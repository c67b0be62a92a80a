// Arc geometry: parameters, polylines, the B-spline (evaluated by an outside
// de Boor evaluator), intersections against closed forms, transforms and
// arcs centred at a point.
#include "classes/arcgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "model/viewseams.h"
#include "platform/testing.h"
#include "tests/kit/checker.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The class ids are declared anew in each SetUp. live goes up in makeArc and madeObject and down
// in freeArc, so TearDown can demand that it is back at 0.
struct ArcWorld {
  uint16_t arc = 0, arcctr = 0, other = 0;
  int32_t live = 0;
} w;

// Releases the five vertex references before the record that holds them. The pointer is passed by
// value, so uFree(&a) touches only the local copy and the caller must not use its own afterwards.
void freeArc(ArcObj* a) {
  for (Vertex** slot : {&a->start, &a->end, &a->axis, &a->centre, &a->fourth}) vertexRelease(slot);
  uFree(&a);
  --w.live;
}

// Serves all three classes declared in SetUp. Freeing goes through freeArc, so objects released by
// message are counted just like those a test frees itself.
int32_t arcMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg == objmFree) {
    freeArc(static_cast<ArcObj*>(rec));
    return 0;
  }
  return msg == objmChanged ? 0 : OBJ_NO_ANSWER;
}

// An arc of the given class from its centre, start and end about the normal.
ArcObj* makeArc(const double* c, const double* s, const double* e, const double* n, uint16_t flags = 0,
                uint16_t cls = 0) {
  // The normal goes in before arcRecompute because the sweep depends on its direction: the same
  // three points give 0.25 about +z and 0.75 about −z. The points pass through the scratch p, so
  // vertexSet is never handed the caller's const arrays.
  ArcObj* a = nullptr;
  uAllocT(&a, nullptr, 1);
  ++w.live;
  a->g.head.cls = cls ? cls : w.arc;
  a->flags = flags;
  double p[3];
  vertexSet(vectCopy3(c, p), &a->centre);
  vertexSet(vectCopy3(s, p), &a->start);
  vertexSet(vectCopy3(e, p), &a->end);
  vertexSet(vectCopy3(n, p), &a->fourth);
  arcSetNormal(a, n);
  arcRecompute(a);
  // The box is a cube around the whole circle, whatever the normal or sweep, so it is looser than
  // a partial arc needs. Centre (10, 20, 0) with radius 3 gives 7 to 13, 17 to 23 and −3 to 3.
  const double r = PtDistance3(c, s);
  double lo[3] = {c[0] - r, c[1] - r, c[2] - r}, hi[3] = {c[0] + r, c[1] + r, c[2] + r};
  cboxMake(lo, hi, a->g.box);
  return a;
}

// A circle's frame: centre, radius, unit normal, unit start direction u and
// v = n × u; the point at angle phi (turns) is c + R(cos·u + sin·v).
struct Circle {
  double c[3], radius, n[3], u[3], v[3];
  // With n, u and v orthonormal the point lies exactly one radius from c, up to rounding, and the
  // angle grows counterclockwise about n: at(0.25) is c + radius·v.
  void at(double phi, double* out) const {
    const double cs = std::cos(2 * kPi * phi), sn = std::sin(2 * kPi * phi);
    for (int i = 0; i < 3; ++i) out[i] = c[i] + radius * (cs * u[i] + sn * v[i]);
  }
  // The arc from angle 0 through the sweep.
  ArcObj* arc(double sweep) const {
    // At sweep 1 the end misses the start by rounding, since the computed sine of 2π is about
    // −2.4e-16. The flag therefore states the full circle instead of leaving it to a comparison of
    // the points.
    double s[3], e[3];
    at(0, s);
    at(sweep, e);
    return makeArc(c, s, e, n, sweep >= 1 ? kArcFullCircle : 0);
  }
};

// The seed is fixed and each test makes its own Rng, so a failing index i can be reproduced by
// running the test again with the same library.
struct Rng {
  std::mt19937_64 gen{20261215};
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
  // Draws from a cube and rejects vectors shorter than 0.1, so the division in the normalisation
  // stays well conditioned and never meets a zero length.
  void unit(double* out) {
    do {
      for (int i = 0; i < 3; ++i) out[i] = uniform(-1, 1);
    } while (vectMag3(out) < 0.1);
    vectNorm3(out, out);
  }
  // t only supplies a direction off the normal. n × t lies in the circle's plane and is normalised
  // to u; n × u then has unit length already, so v needs no normalising.
  Circle circle() {
    Circle k;
    for (double& x : k.c) x = uniform(-10, 10);
    k.radius = uniform(0.5, 4);
    unit(k.n);
    double t[3], p[3];
    unit(t);
    vectCross(k.n, t, p);
    vectNorm3(p, k.u);
    vectCross(k.n, k.u, k.v);
    return k;
  }
};

// The parameter an arc of this sweep gives the point at angle phi.
double expectedParam(double phi, double sweep) {
  // Angles are taken modulo one turn, so callers may pass negative ones: −0.25 becomes 0.75.
  phi -= std::floor(phi);
  // The start counts as angle 1, not 0. A full circle then gives it parameter 1, while a shorter
  // arc takes the second branch below and gets (1 − 1) / sweep = 0.
  if (phi < 1e-12) phi = 1.0;
  // The gap behind the arc is split at its middle, and each half belongs to the nearer end. For
  // sweep 0.5 the middle is 0.75: angle 0.6 gives 1.2, past the end, and angle 0.9 gives −0.2,
  // before the start.
  return phi <= (sweep + 1) / 2 ? phi / sweep : (phi - 1) / sweep;
}

// Brings the object, transform, vertex and sieve layers up for each test and takes them down
// again. Arcs handed to keep() live until TearDown; other arcs must be freed by the test or by
// whatever owns them, and the live count exposes a leftover.
class ArcGeom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    objInit();
    ctmInit();
    vertexTableInit();
    sieveInit();
    w = ArcWorld{};
    w.arc = objClassDeclare("arc", 0, arcMethod);
    // Declared with w.arc as its parent, so w.arc must already hold its id. The centre count test
    // relies on this subclass link.
    w.arcctr = objClassDeclare("arcctr", w.arc, arcMethod);
    w.other = objClassDeclare("notarc", 0, arcMethod);
  }
  void TearDown() override {
    // Comes first because freeArc releases vertices, which needs the vertex table still open.
    for (ArcObj* a : held) freeArc(a);
    // Tests replace seams with their own recorders; the resets keep these from reaching the next
    // test.
    arcGeomSeamsReset();
    arcGeomClose();
    objSeamsReset();
    viewSeamsReset();
    sieveClose();
    vertexTableClose();
    ctmClose();
    objClose();
    feClose();
    objClassClose();
    EXPECT_EQ(w.live, 0) << "arcs left";
  }
  // Only for arcs the test does not free itself, or TearDown would free them a second time. The
  // loops that call freeArc directly therefore never use it.
  ArcObj* keep(ArcObj* a) {
    held.push_back(a);
    return a;
  }
  // Freed at the end of the test, also when it stops early.
  std::vector<ArcObj*> held;
};

const double kOrigin[3] = {0, 0, 0}, kZ[3] = {0, 0, 1}, kNegZ[3] = {0, 0, -1};

// Covers the plain angle function first, then the parameter an arc assigns to a point, including
// points in the gap between its ends.
TEST_F(ArcGeom, AnglesAndParametersOfPoints) {
  // vectAngle2: turns in [0, 1), y flipped on request.
  struct AngleCase {
    double q[2];
    // Nonzero negates y before the angle is taken: (1, 1) flipped is (1, −1), which is 315° or
    // 0.875 turns.
    int32_t flip;
    double turns;
  } angles[] = {{{1, 0}, 0, 0},          {{0, 1}, 0, 0.25},  {{-1, 0}, 0, 0.5}, {{0, -1}, 0, 0.75},
                {{0, -1}, 1, 0.25},      {{1, -1e-300}, 0, 0}, {{1, -0.0}, 0, 0}, {{1, 1}, 1, 0.875}};
  const double p[2] = {0, 0};
  for (const AngleCase& c : angles) {
    const double t = vectAngle2(p, c.q, c.flip);
    EXPECT_NEAR(t, c.turns, 1e-15) << c.q[0] << "," << c.q[1];
    // The interval is half open. The angle of (1, −1e-300) lies so little below a full turn that
    // it would round to 1, and −0.0 could give a negative zero; both must come out as plain 0.
    EXPECT_TRUE(t >= 0 && t < 1 && !std::signbit(t));
  }
  // The angle is measured about the first point, not the origin: from (3, 4) to (4, 4) the
  // direction is +x, hence 0.
  const double shifted[2] = {3, 4}, right[2] = {4, 4};
  EXPECT_EQ(vectAngle2(shifted, right, 0), 0.0);

  const double r0[3] = {1, 0, 0}, quarterEnd[3] = {0, 1, 0}, halfEnd[3] = {-1, 0, 0};
  ArcObj* quarter = keep(makeArc(kOrigin, r0, quarterEnd, kZ));
  ArcObj* circle = keep(makeArc(kOrigin, r0, r0, kZ));
  ArcObj* half = keep(makeArc(kOrigin, r0, halfEnd, kZ));
  ArcObj* cw = keep(makeArc(kOrigin, r0, quarterEnd, kNegZ));  // three quarters clockwise
  EXPECT_DOUBLE_EQ(quarter->sweep, 0.25);
  EXPECT_DOUBLE_EQ(circle->sweep, 1.0);  // end at the start: a whole turn
  EXPECT_DOUBLE_EQ(cw->sweep, 0.75);
  // The points have radius 2 and z 0.5, off the unit circles and out of their plane, so only the
  // angle about the axis can decide the parameter. The buffer is static, so each result must be
  // used before the next call.
  auto pt = [](double turns) {
    static double p[3];
    p[0] = 2 * std::cos(2 * kPi * turns), p[1] = 2 * std::sin(2 * kPi * turns), p[2] = 0.5;
    return p;
  };
  // Expected values are turns divided by sweep: −0.01 / 0.5 = −0.02 and 0.51 / 0.5 = 1.02. The
  // clockwise arc runs the other way, so −0.25 turns is a quarter of its travel, 0.25 / 0.75 =
  // 1/3. A full circle gives its start 1.
  struct Case {
    const char* name;
    ArcObj* arc;
    double turns;
    double t;
  } cases[] = {
      {"quarter: start", quarter, 0, 0},
      {"quarter: end", quarter, 0.25, 1},
      {"quarter: middle", quarter, 0.125, 0.5},
      {"circle: start", circle, 0, 1},
      {"circle: half", circle, 0.5, 0.5},
      {"half: in the gap near the start", half, -0.01, -0.02},
      {"half: in the gap near the end", half, 0.51, 1.02},
      {"clockwise: a quarter back", cw, -0.25, 1.0 / 3},
  };
  for (const Case& c : cases) EXPECT_NEAR(arcParamOfPoint(c.arc, pt(c.turns)), c.t, 1e-12) << c.name;

  // A sweep of 0 never divides: every point has parameter 0.
  half->sweep = 0;
  for (double turns : {0.0, 0.2, 0.5, 0.9}) EXPECT_EQ(arcParamOfPoint(half, pt(turns)), 0.0) << turns;

  // The flag outweighs the points: they would describe a half turn of radius 1, yet the arc gets
  // sweep 0 and the huge radius.
  ArcObj* flat = keep(makeArc(kOrigin, r0, halfEnd, kZ, kArcDegenerate));
  EXPECT_EQ(flat->sweep, 0.0);
  EXPECT_EQ(flat->radius, kArcHugeRadius);
}

// Checks the read accessors on the same three points about +z, about −z and as a degenerate arc,
// then the change of normal.
TEST_F(ArcGeom, InfoDataAndNormals) {
  const double c[3] = {1, 2, 3}, s[3] = {3, 2, 3}, e[3] = {1, 4, 3}, unchanged[3] = {7, 7, 7};
  ArcObj* ccw = keep(makeArc(c, s, e, kZ));
  ArcObj* cw = keep(makeArc(c, s, e, kNegZ));
  ArcObj* flat = keep(makeArc(c, s, e, kZ, kArcDegenerate));
  double centre[3], radius, a0, sweep;
  EXPECT_EQ(arcInfo(ccw, centre, &radius, &a0, &sweep), 0);
  EXPECT_EQ(radius, 2);
  EXPECT_EQ(a0, 0);
  EXPECT_DOUBLE_EQ(sweep, 0.25);
  EXPECT_EQ(arcIsClockwise(ccw), 0);
  // Outputs the caller does not want may be null.
  EXPECT_EQ(arcInfo(cw, nullptr, nullptr, nullptr, &sweep), 0);
  // arcInfo puts the direction in the sign, whereas the sweep field itself stays positive, 0.75
  // for such an arc.
  EXPECT_DOUBLE_EQ(sweep, -0.75);
  EXPECT_EQ(arcIsClockwise(cw), 1);
  double lo, hi;
  // The two angles come back in ascending order, not in order of travel: the arc runs from 0 to
  // −0.75, so its end is the lower one.
  arcStartEndAngles(cw, nullptr, nullptr, &lo, &hi);
  EXPECT_DOUBLE_EQ(lo, -0.75);
  EXPECT_DOUBLE_EQ(hi, 0);
  vectCopy3(unchanged, centre);
  // A degenerate arc has no centre to report, so the call fails and must leave the output as it
  // was.
  EXPECT_EQ(arcInfo(flat, centre, nullptr, nullptr, nullptr), -1);
  EXPECT_TRUE(vectEq3(centre, unchanged));

  double cc[3], ss[3], ee[3], n[3], ts[3], te[3];
  arcData(ccw, cc, ss, ee, n, ts, te);
  // Both tangents have the radius's length and point against the travel: they are the radius
  // vector crossed with the normal, (2, 0, 0) × z = (0, −2, 0) at the start and (0, 2, 0) × z =
  // (2, 0, 0) at the end.
  const double wantTs[3] = {0, -2, 0}, wantTe[3] = {2, 0, 0};
  EXPECT_TRUE(vectEq3(cc, c) && vectEq3(ss, s) && vectEq3(ee, e) && vectEq3(n, kZ));
  EXPECT_TRUE(vectEq3(ts, wantTs)) << ts[0] << " " << ts[1];
  EXPECT_TRUE(vectEq3(te, wantTe)) << te[0] << " " << te[1];

  // The axis follows a new normal and keeps the radius's length.
  const double tilted[3] = {0, 3, 4};
  // With 0 as the condition the normal has to stay as it is.
  arcSetNormalIf(ccw, 0, tilted);
  EXPECT_TRUE(vectEq3(arcPlaneNormal(ccw, n), kZ));
  arcSetNormalIf(ccw, 1, tilted);
  arcPlaneNormal(ccw, n);
  EXPECT_NEAR(n[1], 0.6, 1e-15);
  EXPECT_NEAR(n[2], 0.8, 1e-15);
  double ax[3];
  arcAxis(ccw, ax);
  // The given normal has length 5, but the axis keeps length 2, the radius; only the direction (0,
  // 0.6, 0.8) is taken over.
  EXPECT_NEAR(vectMag3(ax), 2, 1e-15);
}

// ---- Polyline ------------------------------------------------------------------------

struct Path {
  std::vector<std::vector<double>> pts;  // world points
  int32_t moves = 0;
};
// The callbacks receive points in the coordinates of the current transform; its output matrix
// brings them back to world space, where the tests compare them.
void toWorld(const double* p, double* out) {
  const double* m = ctmCurOut();
  vectXform3(p, m, out);
}
// data is the Path the test passed to arcPolyline. Moves are counted apart from the points so that
// a path broken into several pieces shows up.
int pathMove(const double* p, void* data) {
  auto* path = static_cast<Path*>(data);
  double q[3];
  toWorld(p, q);
  path->pts.push_back({q[0], q[1], q[2]});
  ++path->moves;
  return 0;
}
int pathLine(const double* p, void* data) {
  auto* path = static_cast<Path*>(data);
  double q[3];
  toWorld(p, q);
  path->pts.push_back({q[0], q[1], q[2]});
  return 0;
}

// The counts per turn fit a chord whose bulge stays within e. For R 1 and e 0.001 half a step is
// acos(0.999) = 0.0447 radians, about 70 steps, and the next power of two is 128. R 100 needs
// about 702, hence 1024, which a full circle halves to 512 while a quarter keeps it and uses 256.
TEST_F(ArcGeom, PolylineStepRule) {
  struct Case {
    const char* name;
    double radius, sweep, e;
    int32_t perTurn, steps;
  } cases[] = {
      {"circle R 1 at 0.001", 1, 1, 0.001, 128, 128},
      {"circle R 100 at 0.001, halved", 100, 1, 0.001, 512, 512},
      {"quarter R 100", 100, 0.25, 0.001, 1024, 256},
      {"coarse: fewer than 9", 1, 1, 0.5, 8, 8},
      {"tolerance 0: failed division", 1, 1, 0, 8, 8},
      {"radius 0: failed division", 0, 1, 0.001, 8, 8},
      {"most steps: capped then halved", 1e12, 1, 1e-9, 512, 512},
      {"sweep 0", 1, 0, 0.001, 128, 0},
      {"negative tolerance", 1, 1, -1, 8, 8},
      {"sweep beyond a turn: one turn", 1, 1e9, 0.001, 128, 128},
      {"sweep not a number", 1, NAN, 0.001, 128, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so an output left unwritten fails the comparison.
    int32_t d = -1;
    EXPECT_EQ(arcPolylineSteps(c.radius, c.sweep, c.e, &d), c.steps) << c.name;
    EXPECT_EQ(d, c.perTurn) << c.name;
  }
}

TEST_F(ArcGeom, PolylineFollowsTheArcAndEndsAtItsEnd) {
  Rng rng;
  for (int i = 0; i < 40; ++i) {
    const Circle k = rng.circle();
    // The first round is a whole turn, so the branch for full circles below is certain to run.
    const double sweep = i == 0 ? 1.0 : rng.uniform(0.01, 1.0);
    ArcObj* a = k.arc(sweep);
    // Scaled by the radius, so the tolerance runs from 0.001 to 0.007 radii and the step count
    // does not depend on the circle's size.
    const double tol = 0.001 * k.radius * (1 + i % 7);
    Path path;
    ASSERT_EQ(arcPolyline(a, tol, pathMove, pathLine, &path), 0);
    int32_t d;
    const int32_t n = arcPolylineSteps(a->radius, a->sweep, tol, &d);
    ASSERT_EQ(path.moves, 1);
    // The exact end is added after the steps even if the last step already reaches it: a full
    // circle at 0.001 radii has 128 steps and 130 points.
    ASSERT_EQ(static_cast<int32_t>(path.pts.size()), n + 2) << "moveto, n steps, the end";
    double end[3];
    // A full circle has to close on its start; its stored end was computed at angle 1 and may
    // differ from that by rounding.
    if (a->flags & kArcFullCircle) arcStart(a, end);
    else arcEnd(a, end);
    EXPECT_TRUE(vectEq3(path.pts.back().data(), end));
    double worst = 0;
    // A chord strays furthest from its circle at the midpoint, so vertices and midpoints together
    // bound the error. The distances use the generator's centre and radius, not values read back
    // from the arc.
    for (size_t j = 0; j + 1 < path.pts.size(); ++j) {
      double m[3];
      for (int q = 0; q < 3; ++q) m[q] = (path.pts[j][q] + path.pts[j + 1][q]) / 2;
      worst = std::max(worst, std::fabs(PtDistance3(path.pts[j].data(), k.c) - k.radius));
      worst = std::max(worst, std::fabs(PtDistance3(m, k.c) - k.radius));
    }
    EXPECT_LE(worst, tol) << i;
    freeArc(a);
  }
}

// ---- B-spline ------------------------------------------------------------------------

TEST_F(ArcGeom, NurbsCountsAndKnots) {
  // With the identity frame the curve is the unit circle from (1, 0), counterclockwise in the xy
  // plane, so control points can be checked by hand.
  Xform4 id;
  xformIdentN(4, id);
  double x[9], y[9], z[9], wt[9], knots[12];
  // A piece covers at most a quarter turn and neighbours share a point, so four pieces need 2·4 +
  // 1 = 9 points and 9 + 3 = 12 knots, the largest sizes these arrays have to hold.
  EXPECT_EQ(arcToNurbs(1.0, id, x, y, z, wt, knots), 9);
  const double full[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(knots[i], full[i]) << i;
  EXPECT_EQ(arcToNurbs(0.25, id, x, y, z, wt, knots), 3);
  const double quarter[6] = {0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(knots[i], quarter[i]) << i;
  // The middle weight is the cosine of half the piece's angle, cos 45° for a quarter. Coordinates
  // come back already multiplied by their weight, so readers must divide by it.
  EXPECT_NEAR(wt[1], std::sqrt(0.5), 1e-16);
  EXPECT_NEAR(x[1], wt[1], 1e-16);  // (1, 1) weighted
  EXPECT_NEAR(x[2], 0, 1e-16);
  EXPECT_EQ(y[2], 1);
  // Outside (0, 1]: one piece at most four, never a division by 0 pieces.
  EXPECT_EQ(arcToNurbs(0.0, id, x, y, z, wt, knots), 3);
  // With sweep 0 the last control point falls back on the start, (1, 0).
  EXPECT_EQ(y[2], 0);
  EXPECT_EQ(arcToNurbs(7.0, id, x, y, z, wt, knots), 9);
  EXPECT_EQ(arcToNurbs(NAN, id, x, y, z, wt, knots), 3);
}

// Writes 60 random curves to a file, has an outside script evaluate them, and bounds the three
// deviations it prints.
TEST_F(ArcGeom, NurbsOfRandomArcsLieOnTheirCircles) {
  Rng rng;
  const std::string in = checker::scratch("arc_nurbs_input.txt");
  {
    // The inner scope closes the stream, so the whole file is on disk before the script reads it.
    std::ofstream out(in);
    // 17 significant digits bring a double back unchanged; fewer would add an error larger than
    // the 1e-12 limits below.
    out.precision(17);
    for (int i = 0; i < 60; ++i) {
      const Circle k = rng.circle();
      // The first four sweeps are exact quarters, where the number of pieces changes; the rest are
      // random.
      const double sweep = i < 4 ? 0.25 * (i + 1) : rng.uniform(1e-3, 1.0);
      ArcObj* a = k.arc(sweep);
      Xform4 frame;
      double x[9], y[9], z[9], wt[9], knots[12];
      const int32_t n = arcToNurbs(a->sweep, arcFrame(a, 0, frame), x, y, z, wt, knots);
      out << k.c[0] << ' ' << k.c[1] << ' ' << k.c[2] << ' ' << k.radius << ' ' << k.n[0] << ' ' << k.n[1] << ' '
          << k.n[2] << " 1000 3 " << n << '\n';
      // Points are written still weighted, with the weight as the fourth number; the n + 3 knots
      // follow on one line.
      for (int32_t j = 0; j < n; ++j) out << x[j] << ' ' << y[j] << ' ' << z[j] << ' ' << wt[j] << '\n';
      for (int32_t j = 0; j < n + 3; ++j) out << knots[j] << ' ';
      out << '\n';
      // The curve's ends are the arc's.
      double s[3], e[3];
      arcStart(a, s);
      k.at(sweep, e);
      EXPECT_NEAR(x[0] / wt[0], s[0], 1e-12);
      EXPECT_NEAR(y[n - 1] / wt[n - 1], e[1], 1e-12);
      freeArc(a);
    }
  }
  const checker::Run r = checker::python({checker::script("classes/arc_nurbs.py")}, checker::Io::file(in));
  KX_ASSERT_CHECKER(r) << r.out;
  double radial = -1, planar = -1, ends = -1;
  // All three numbers must be read: a value left at −1 would pass the upper limits below.
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf", &radial, &planar, &ends), 3);
  EXPECT_LE(radial, 1e-12);
  EXPECT_LE(planar, 1e-12);
  EXPECT_LE(ends, 1e-12);
  // Reached only if the assertions above held, so after one of them fails the input file stays
  // there to be looked at.
  std::remove(in.c_str());
}

// ---- Intersections -------------------------------------------------------------------

struct Expected {
  // Measured in units of the direction vector: the point is p + u·d, and d need not have unit
  // length.
  double u;    // line parameter
  double phi;  // angle on the circle, turns
};

// Each line is built from a known point on the circle, so its expected parameters follow from the
// construction and need no second solver. 300 rounds give each of the six kinds 50 turns.
TEST_F(ArcGeom, LineMeetsCircleAsTheClosedFormSays) {
  Rng rng;
  enum Kind { kSecant, kTangent, kMiss, kThroughPlane, kAlongNormal, kNormalAtCentre, kCount };
  const char* names[] = {"secant", "tangent", "miss", "through the plane", "along the normal", "normal at centre"};
  for (int i = 0; i < 300; ++i) {
    const Kind kind = static_cast<Kind>(i % kCount);
    const Circle k = rng.circle();
    const double sweep = rng.uniform(0.05, 1.0);
    ArcObj* a = k.arc(sweep);
    double p[3], d[3], q1[3], q2[3];
    std::vector<Expected> want;
    // The second angle stays at least 0.05 turns away from the first both ways round, so the
    // secant never shrinks to a tangent.
    const double phi1 = rng.uniform(0, 1), phi2 = phi1 + rng.uniform(0.05, 0.95);
    const double scale = rng.uniform(0.5, 3);
    k.at(phi1, q1);
    k.at(phi2, q2);
    switch (kind) {
      case kSecant:  // p = q1 − 0.3·d, d = (q2 − q1)·scale
        // q2 = q1 + d / scale, which puts it at u = 0.3 + 1 / scale: 0.8 for scale 2. The expected
        // roots are listed in ascending u, and the results must come in that order.
        for (int j = 0; j < 3; ++j) d[j] = (q2[j] - q1[j]) * scale, p[j] = q1[j] - 0.3 * d[j];
        want = {{0.3, phi1}, {0.3 + 1 / scale, phi2}};
        break;
      case kTangent:  // along the tangent at q1
        // The radius vector is written to d and then crossed with the normal into the same array,
        // which leaves a tangent as long as the radius.
        vectCross(k.n, vectSub3(q1, k.c, d), d);
        vectScale3(scale, d, d);
        vectExtrapolate3(-0.7, q1, d, p);
        want = {{0.7, phi1}};
        break;
      case kMiss:  // in the plane, 1.5 radii from the centre
        // The line is parallel to the tangent at q1 but 1.5 radii out, so nothing is added to
        // want.
        for (int j = 0; j < 3; ++j) p[j] = k.c[j] + 1.5 * (q1[j] - k.c[j]);
        vectCross(k.n, vectSub3(q1, k.c, d), d);
        break;
      case kThroughPlane:  // through q1 at a slant: the other root is off the plane
        // Seen along the normal this line also passes through q2, but there it is 0.8 radii above
        // the plane. An answer found only in projection would wrongly report two points.
        for (int j = 0; j < 3; ++j) d[j] = (q2[j] - q1[j]) + 0.8 * k.radius * k.n[j];
        vectExtrapolate3(-0.4, q1, d, p);
        want = {{0.4, phi1}};
        break;
      case kAlongNormal:  // perpendicular to the plane through q1
        vectScale3(scale, k.n, d);
        vectExtrapolate3(-2.0, q1, d, p);
        want = {{2.0, phi1}};
        break;
      case kNormalAtCentre:
        // The line pierces the plane at the centre, a full radius from the circle, so no meeting
        // is expected.
        vectScale3(scale, k.n, d);
        vectExtrapolate3(-1.0, k.c, d, p);
        break;
      case kCount: break;
    }
    double t[2], u[2], pts[6];
    // want is not filtered by the random sweep: points on the circle beyond the arc's ends count
    // too, with t outside 0 to 1.
    const int32_t n = arcLineIntersect(a, p, d, t, u, pts);
    // A tangent may come back as a double root: both at the touch.
    if (kind == kTangent && n == 2) want.push_back(want[0]);
    ASSERT_EQ(n, static_cast<int32_t>(want.size())) << names[kind] << " " << i;
    for (int32_t j = 0; j < n; ++j) {
      double at[3];
      k.at(want[j].phi, at);
      // At a tangent the two roots merge, and a rounding error in the discriminant enters the root
      // by its square root, so 1e-16 turns into about 1e-8.
      const double tol = kind == kTangent ? 1e-6 : 1e-9;
      EXPECT_NEAR(u[j], want[j].u, tol) << names[kind] << " " << i;
      EXPECT_LE(PtDistance3(pts + 3 * j, at), tol * 10) << names[kind] << " " << i;
      // The parameter is the angle divided by the sweep, so a short arc magnifies the angle's
      // error by the same factor.
      EXPECT_NEAR(t[j], expectedParam(want[j].phi, a->sweep), tol * 10 / a->sweep) << names[kind] << " " << i;
    }
    EXPECT_EQ(arcLineIntersect2(a, p, d, nullptr, nullptr, nullptr), n);
    freeArc(a);
  }
}

// The segment runs from (0, 0) to (4, 0). The line x = 1 crosses it a quarter of the way along and
// halfway through d; raised to z = 1, the same line passes over it and must give no result.
TEST_F(ArcGeom, DegenerateArcMeetsLinesAsItsSegment) {
  const double s[3] = {0, 0, 0}, e[3] = {4, 0, 0};
  ArcObj* seg = keep(makeArc(kOrigin, s, e, kZ, kArcDegenerate));
  const double p[3] = {1, -1, 0}, d[3] = {0, 2, 0}, skew[3] = {1, -1, 1};
  double t[2], u[2], pts[6];
  ASSERT_EQ(arcLineIntersect(seg, p, d, t, u, pts), 1);
  EXPECT_DOUBLE_EQ(t[0], 0.25);
  EXPECT_DOUBLE_EQ(u[0], 0.5);
  EXPECT_DOUBLE_EQ(pts[0], 1);
  EXPECT_EQ(arcLineIntersect(seg, skew, d, t, u, pts), 0);
}

// Two circles in one plane at distance dist: the closed form of where they
// cross, as angles on each.
void crossings(double r1, double r2, double dist, double* phiA, double* phiB) {
  // x is the distance from the first centre to the chord both circles share, and h is half that
  // chord. Unit circles 1 apart give x = 0.5 and h = √0.75, so the angles are 1/6 turn on the
  // first and 1/3 on the second.
  const double x = (r1 * r1 - r2 * r2 + dist * dist) / (2 * dist);
  // The max keeps the root real when rounding at a near touch leaves a tiny negative value.
  const double h = std::sqrt(std::max(0.0, r1 * r1 - x * x));
  *phiA = std::atan2(h, x) / (2 * kPi);
  *phiB = std::atan2(h, x - dist) / (2 * kPi);
}

// Pairs of full circles in seven arrangements, 40 of each. Those in one plane or in parallel
// planes must be settled without the general routine, which is replaced by a counter.
TEST_F(ArcGeom, CoplanarArcsMeetOnTheirRadicalLine) {
  Rng rng;
  enum Kind { kCrossing, kTouching, kInsideTouching, kConcentric, kApart, kParallelPlanes, kTilted, kCount };
  const char* names[] = {"crossing", "touching", "touching inside", "concentric", "apart", "parallel planes", "tilted"};
  // Static, so that the lambda below can count in it without a capture.
  static int32_t generalAsked;
  generalAsked = 0;
  arcGeomSeams.curveIntersect = [](const ArcObj*, const ArcObj*, uint32_t, ArcIsect*) {
    ++generalAsked;
    return int32_t{0};
  };
  for (int i = 0; i < 280; ++i) {
    const Kind kind = static_cast<Kind>(i % kCount);
    Circle k1 = rng.circle();
    const double r1 = k1.radius;
    double r2 = rng.uniform(0.5, 4), dist = 0;
    switch (kind) {
      // Circles cross only while the distance lies between the difference and the sum of the
      // radii; the 0.05 margin keeps the pair clear of a touch. No radius is below 0.5, so the
      // range is never empty.
      case kCrossing: dist = rng.uniform(std::fabs(r1 - r2) + 0.05, r1 + r2 - 0.05); break;
      case kTouching: dist = r1 + r2; break;
      case kInsideTouching:
        r2 = r1 * rng.uniform(0.2, 0.8);
        // The second circle is the smaller one, and its far side reaches (r1 − r2) + r2 = r1 along
        // u, the first circle's angle 0, just where the outside touch lies too.
        dist = r1 - r2;
        break;
      case kConcentric: dist = 0; break;
      case kApart: dist = (r1 + r2) * 1.02; break;
      case kParallelPlanes:
      case kTilted: dist = rng.uniform(std::fabs(r1 - r2) + 0.05, r1 + r2 - 0.05); break;
      case kCount: break;
    }
    // The second circle along u from the first, its start pointing back at
    // the first centre (angle 0.5 of the first's frame).
    Circle k2 = k1;
    // The second circle keeps the first one's u, so angles on both are measured from the same
    // direction. The expected phiB, taken from atan2(h, x − dist), depends on this.
    k2.radius = r2;
    for (int j = 0; j < 3; ++j) k2.c[j] = k1.c[j] + dist * k1.u[j];
    if (kind == kParallelPlanes)
      for (int j = 0; j < 3; ++j) k2.c[j] += 1e-3 * k1.n[j];
    if (kind == kTilted) {
      // Turned a little about u: the planes meet along a line.
      for (int j = 0; j < 3; ++j) k2.n[j] = k1.n[j] + 0.3 * k1.v[j];
      // v is perpendicular to u, so the tilted normal still is as well; after normalising it, only
      // v has to be rebuilt for an orthonormal frame.
      vectNorm3(k2.n, k2.n);
      vectCross(k2.n, k2.u, k2.v);
    }
    ArcObj* a = k1.arc(1.0);
    ArcObj* b = k2.arc(1.0);
    ArcIsect out;
    const int32_t n = arcArcIntersect(a, b, 0, &out);
    switch (kind) {
      case kCrossing: {
        ASSERT_EQ(n, 2) << names[kind] << " " << i;
        double phiA, phiB;
        crossings(r1, r2, dist, &phiA, &phiB);
        for (int32_t j = 0; j < 2; ++j) {
          // Either crossing may come first; they mirror across u.
          double pa[3], pb[3];
          k1.at(phiA, pa);
          k1.at(-phiA, pb);
          const double da = PtDistance3(out.point[j], pa), db = PtDistance3(out.point[j], pb);
          EXPECT_LE(std::min(da, db), 1e-9) << names[kind] << " " << i;
          // The two crossings mirror each other across u, so both angles change sign together. A
          // negative one wraps round: −1/6 turn has parameter 5/6 on a full circle.
          const double sign = da < db ? 1 : -1;
          EXPECT_NEAR(out.tA[j], expectedParam(sign * phiA, 1.0), 1e-9);
          EXPECT_NEAR(out.tB[j], expectedParam(sign * phiB, 1.0), 1e-9);
        }
        break;
      }
      case kTouching:
      case kInsideTouching: {
        // At a touch, rounding decides whether one root or two close ones are found, so both
        // counts are accepted.
        ASSERT_GE(n, 1) << names[kind] << " " << i;
        ASSERT_LE(n, 2) << names[kind] << " " << i;
        double touch[3];
        k1.at(0, touch);
        for (int32_t j = 0; j < 2 && j < n; ++j) EXPECT_LE(PtDistance3(out.point[j], touch), 1e-6) << names[kind];
        break;
      }
      case kTilted: EXPECT_EQ(n, 0) << names[kind]; break;
      default: EXPECT_EQ(n, 0) << names[kind] << " " << i; break;
    }
    freeArc(a);
    freeArc(b);
  }
  EXPECT_EQ(generalAsked, 40) << "every tilted pair, and only those, goes to the general kernel";
}

// The upper crossing (0.5, √0.75) is at 60° on the first circle and 120° on the second, so it lies
// on a and far but not on b. Without bounds both crossings count, including the lower one.
TEST_F(ArcGeom, ArcEndsBoundTheCrossingsUnlessUnbounded) {
  // Unit circles 1 apart cross at ±60°, seen from the first centre.
  const double c2[3] = {1, 0, 0}, s1[3] = {1, 0, 0}, e1[3] = {0, 1, 0}, s2[3] = {2, 0, 0}, e2[3] = {1, 1, 0};
  ArcObj* a = keep(makeArc(kOrigin, s1, e1, kZ));  // 0 to 90°
  ArcObj* b = keep(makeArc(c2, s2, e2, kZ));        // 0 to 90° about (1, 0)
  ArcObj* far = keep(makeArc(c2, e2, kOrigin, kZ));  // 90° to 180° about (1, 0)
  ArcIsect out;
  EXPECT_EQ(arcArcIntersect(a, b, 0, &out), 0);
  EXPECT_EQ(arcArcIntersect(a, b, kArcIsectUnbounded, &out), 2);
  ASSERT_EQ(arcArcIntersect(a, far, 0, &out), 1);
  EXPECT_NEAR(out.point[0][0], 0.5, 1e-12);
  EXPECT_NEAR(out.point[0][1], std::sqrt(0.75), 1e-12);
  // 60° of a 90° arc is 2/3; on the other arc the point lies 30° past its start at 90°, which
  // gives 1/3.
  EXPECT_NEAR(out.tA[0], (1.0 / 6) / 0.25, 1e-12);
  EXPECT_NEAR(out.tB[0], (1.0 / 12) / 0.25, 1e-12);
  // A degenerate arc meets the other as its segment: s on the segment.
  const double p0[3] = {0.5, -2, 0}, p1[3] = {0.5, 2, 0};
  ArcObj* seg = keep(makeArc(kOrigin, p0, p1, kZ, kArcDegenerate));
  // The segment x = 0.5 also crosses the circle at y = −√0.75, but that point is off the quarter
  // arc. The other crossing lies 2 + √0.75 along a length of 4, and the answer must move from tB
  // to tA when the arguments are swapped.
  ASSERT_EQ(arcArcIntersect(a, seg, 0, &out), 1);
  EXPECT_NEAR(out.tB[0], (2 + std::sqrt(0.75)) / 4, 1e-12);
  ASSERT_EQ(arcArcIntersect(seg, a, 0, &out), 1);
  EXPECT_NEAR(out.tA[0], (2 + std::sqrt(0.75)) / 4, 1e-12);
}

// ---- Transforms ----------------------------------------------------------------------

// The arc moved through m in place, as the class's transform does.
void transform(ArcObj* a, const double* m) {
  // Only vertices move here; radius, sweep and box keep their old values. The axis is handled
  // apart from the four points because it is a direction with the radius's length, not a place.
  for (Vertex** slot : {&a->start, &a->end, &a->centre, &a->fourth}) {
    double p[3];
    vertexPoint(*slot, p);
    vertexSetXform(p, m, slot);
  }
  double ax[3];
  arcAxis(a, ax);
  vertexSetXform0(ax, m, &a->axis);
}

TEST_F(ArcGeom, ConformalTest) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  struct Case {
    const char* name;
    double m[16];
    // 0 means the matrix keeps circles circular and 1 that it does not. Translation, uniform scale
    // and a mirror all give 0. Matrices are row by row, with the translation in the fourth column.
    int conformal;  // xformIsConformal's answer
  } cases[] = {
      {"identity", {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}, 0},
      {"uniform scale 3", {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}, 0},
      {"rotation", {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0},
      {"rotation and scale 2", {2 * c, -2 * s, 0, 0, 2 * s, 2 * c, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, 0},
      {"mirror", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0},
      {"x by 2", {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
      {"projection on x", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1},
      {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1},
      {"shear", {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
  };
  for (const Case& k : cases) EXPECT_EQ(xformIsConformal(k.m), k.conformal) << k.name;
}

// args gets one vector for each recorded call, in order; the projection cases clear it first so
// that index 0 is their own call.
struct Made {
  std::vector<std::vector<double>> args;
  int32_t ellipses = 0, lines = 0;
} made;
GObj* madeObject() {
  // A stand-in object of another class for the replacement.
  ArcObj* o = nullptr;
  uAllocT(&o, nullptr, 1);
  ++w.live;
  // The class must be one declared with arcMethod: the test sends objmFree to the result, and only
  // freeArc brings the live count down again.
  o->g.head.cls = w.other;
  return &o->g;
}
// Flattens the call into twelve numbers: the flag, centre, two semi-axes and the two end angles.
GObj* recordEllipse(int32_t centred, const double* c, const double* a, const double* b, double t0, double t1) {
  ++made.ellipses;
  made.args.push_back({double(centred), c[0], c[1], c[2], a[0], a[1], a[2], b[0], b[1], b[2], t0, t1});
  return madeObject();
}
GObj* recordLine(const double* p0, const double* p1) {
  ++made.lines;
  made.args.push_back({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]});
  return madeObject();
}

// Counts over the whole transcript, so callers compare with an earlier count or a known total.
int32_t boxesShown() {
  int32_t n = 0;
  for (const auto& e : platform::testing::transcript()) n += e.kind == "box";
  return n;
}

// A uniform scale must hand back the same arc, an uneven one an elliptic arc and a flattening one
// a line, each replacement made through the seams.
TEST_F(ArcGeom, TransformsKeepArcsOrMakeEllipsesAndLines) {
  uSetDebugFlags(1);  // the warnings show only then
  platform::testing::clearAnswers();
  // Answers are queued before any box opens. One ellipse warning and a warning for each of the
  // four projected lines are expected, so eight are enough.
  for (int i = 0; i < 8; ++i) platform::testing::pushAnswer("box IDOK");
  const double c[3] = {1, 2, 0}, s[3] = {4, 2, 0};
  const double scale3[16] = {3, 0, 0, 1, 0, 3, 0, 1, 0, 0, 3, 1, 0, 0, 0, 1};
  const double xBy2[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double onX[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

  // Least defaults: no ellipse and no line are made; the arc stays.
  ArcObj* a = keep(makeArc(c, s, s, kZ, kArcFullCircle));
  // The arc's vertices must already be moved when arcFixXform gets the matrix; it repairs the
  // arc's shape and does not apply the transform again.
  transform(a, xBy2);
  EXPECT_EQ(arcFixXform(a, xBy2), &a->g);
  EXPECT_EQ(boxesShown(), 1);

  arcGeomSeams.ellipseArc = recordEllipse;
  arcGeomSeams.lineMake = recordLine;
  ArcObj* kept = keep(makeArc(c, s, s, kZ, kArcFullCircle));
  transform(kept, scale3);
  EXPECT_EQ(arcFixXform(kept, scale3), &kept->g);
  EXPECT_EQ(made.ellipses + made.lines, 0);

  // x·2: the elliptic arc of the two semi-axes; the warning was already given.
  ArcObj* e = keep(makeArc(c, s, s, kZ, kArcFullCircle));
  e->g.color = 5;
  transform(e, xBy2);
  GObj* ell = arcFixXform(e, xBy2);
  ASSERT_NE(ell, &e->g);
  EXPECT_EQ(ell->color, 5) << "the header goes with it";
  ASSERT_EQ(made.ellipses, 1);
  // The centre (1, 2) moves to (2, 2), and radius 3 becomes semi-axes of 6 along x and 3 along y.
  // The end angles are in radians here, not turns.
  const std::vector<double> want = {1, 2, 2, 0, 6, 0, 0, 0, 3, 0, 0, 2 * kPi};
  for (size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(made.args[0][j], want[j], 1e-12) << j;
  EXPECT_EQ(boxesShown(), 1) << "the ellipse warning once per run";
  // The replacement belongs to the caller. The original arc was not freed by the call either and
  // stays in held until TearDown.
  objSend(ell, objmFree);

  // Projection on x: the line spans the extreme x values, from the largest
  // to the smallest; whether the start lies on the extreme or not.
  struct Case {
    const char* name;
    double start[3];
    double x0, x1;
  } lines[] = {{"start at 0°", {4, 2, 0}, 4, -2},
               {"start at 90°", {1, 5, 0}, 4, -2},
               {"start at 135°", {1 - 3 / std::sqrt(2.0), 2 + 3 / std::sqrt(2.0), 0}, 4, -2}};
  // Taken after the earlier warning, so that each projected line has to add exactly one box.
  int32_t shown = boxesShown();
  for (const Case& k : lines) {
    made.args.clear();
    ArcObj* l = keep(makeArc(c, k.start, k.start, kZ, kArcFullCircle));
    transform(l, onX);
    GObj* line = arcFixXform(l, onX);
    ASSERT_NE(line, &l->g) << k.name;
    ASSERT_EQ(made.args.size(), 1u);
    EXPECT_NEAR(made.args[0][0], k.x0, 1e-12) << k.name;
    EXPECT_NEAR(made.args[0][3], k.x1, 1e-12) << k.name;
    EXPECT_EQ(boxesShown(), ++shown) << "the line warning every time";
    objSend(line, objmFree);
  }
  // A half arc from 0° keeps its own extremes: x from 4 to −2 still, and a
  // quarter from 0° spans 4 to 1.
  made.args.clear();
  const double top[3] = {1, 5, 0};
  // This quarter runs from (4, 2) to (1, 5) and never reaches the circle's leftmost x of −2, so
  // its line must stop at 1.
  ArcObj* q = keep(makeArc(c, s, top, kZ));
  transform(q, onX);
  GObj* line = arcFixXform(q, onX);
  ASSERT_EQ(made.args.size(), 1u);
  EXPECT_NEAR(made.args[0][0], 4, 1e-12);
  EXPECT_NEAR(made.args[0][3], 1, 1e-12);
  objSend(line, objmFree);
  uSetDebugFlags(0);
}

// ---- Arcs centred at a point ---------------------------------------------------------

bool docIds(void*, uint8_t* tag, uint32_t** counter) {
  // Static because its address is handed out and must stay valid after the call returns.
  static uint32_t ids = 1;
  *tag = 1;
  *counter = &ids;
  return true;
}

TEST_F(ArcGeom, CentreCountCountsArcsOfTheCurrentModel) {
  // Set before the sieve is made and filled, so that ids are available when objects go in.
  objSeams.docIds = docIds;
  double lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
  CompactBox keys;
  cboxMake(lo, hi, keys);
  Sieve* sieve = sieveMake(0, keys, nullptr, 0);
  // The test holds its own reference until objDeRefT at the end.
  objRef(sieve);
  sieveSetCurrent(sieve);
  const double c[3] = {10, 20, 0}, s[3] = {13, 20, 0}, e[3] = {10, 23, 0};
  const double near[3] = {10 + 1e-9, 20, 0}, s2[3] = {10, 25, 0};
  const double other[3] = {40, 40, 0}, s3[3] = {41, 40, 0};
  // These arcs do not go through keep(): the sieve takes them over, and the live check in TearDown
  // expects them gone once it is released.
  for (ArcObj* a : {makeArc(c, s, e, kZ), makeArc(c, s2, s2, kZ, kArcFullCircle),
                    makeArc(c, s, e, kZ, 0, w.arcctr),            // a subclass counts
                    makeArc(c, s, e, kZ, kArcDegenerate),         // degenerate: no
                    makeArc(near, s, e, kZ),                      // a nanometre off: no
                    makeArc(other, s3, s3, kZ, kArcFullCircle),   // elsewhere
                    makeArc(c, s, e, kZ, 0, w.other)})            // not an arc
    sieveInsert(sieve, &a->g);
  // The quarter, the full circle of radius 5 and the subclass arc; neither radius nor sweep
  // matters, only the centre.
  EXPECT_EQ(arcCentreCount(c), 3);
  EXPECT_EQ(arcCentreCount(other), 1);
  // s is where several of the arcs start, but it is the centre of none.
  EXPECT_EQ(arcCentreCount(s), 0);
  // The current model is cleared before the reference is dropped, so it never points to a released
  // sieve.
  sieveSetCurrent(nullptr);
  EXPECT_EQ(arcCentreCount(c), 0) << "no current model";
  objDeRefT(&sieve);
}

// ---- Drawing -------------------------------------------------------------------------

std::vector<std::vector<double>> plotted;
// Records whether the point was a line or a move, then x and y; z is dropped because the arcs
// drawn here lie in the plane z = 0.
void plotHook(int32_t isLine, const double* p) { plotted.push_back({double(isLine), p[0], p[1]}); }

TEST_F(ArcGeom, DrawingTakesTheDeviceArcElseThePolyline) {
  gxSetHook(kGxPlotHook, plotHook);
  const double s[3] = {3, 0, 0}, e[3] = {0, 3, 0}, same[3] = {1, 1, 0};
  struct Case {
    const char* name;
    ArcObj* arc;
    int32_t lineStyle;
    // The bounds tell the paths apart: a segment has exactly two points, and a polyline has at
    // most 512 steps plus the move and the exact end.
    size_t minPoints, maxPoints;
    double last[2];
  } cases[] = {
      {"solid: the device layer's curve", keep(makeArc(kOrigin, s, e, kZ)), 0, 3, 1000, {0, 3}},
      {"dotted: the polyline", keep(makeArc(kOrigin, s, e, kZ)), 1, 3, 2 + 512, {0, 3}},
      {"degenerate: its segment", keep(makeArc(kOrigin, s, e, kZ, kArcDegenerate)), 0, 2, 2, {0, 3}},
  };
  for (const Case& c : cases) {
    plotted.clear();
    gxLineStyle(c.lineStyle);
    EXPECT_EQ(arcDrawPath(c.arc), 0);
    // Restored right after drawing, so the style does not carry over to the next case.
    gxLineStyle(0);
    EXPECT_GE(plotted.size(), c.minPoints) << c.name;
    EXPECT_LE(plotted.size(), c.maxPoints) << c.name;
    ASSERT_FALSE(plotted.empty());
    EXPECT_NEAR(plotted.back()[1], c.last[0], 1e-9) << c.name;
    EXPECT_NEAR(plotted.back()[2], c.last[1], 1e-9) << c.name;
  }
  // A sweep the device arc cannot draw (0) falls back to the polyline: the chord.
  ArcObj* zero = keep(makeArc(kOrigin, s, e, kZ));
  zero->sweep = 0;
  plotted.clear();
  arcDrawPath(zero);
  // With no steps the polyline is just the move to the start and a line to the end (0, 3).
  ASSERT_EQ(plotted.size(), 2u);
  EXPECT_EQ(plotted[0][0], 0);
  EXPECT_EQ(plotted[1][1], 0);
  EXPECT_EQ(plotted[1][2], 3);
  // A temporary arc: the same start object is a whole circle.
  plotted.clear();
  gxLineStyle(1);
  arcDrawTemp(same, kOrigin, same, kZ);
  gxLineStyle(0);
  ASSERT_GE(plotted.size(), 10u);
  EXPECT_NEAR(plotted.back()[1], 1, 1e-12);
  EXPECT_NEAR(plotted.back()[2], 1, 1e-12);
  double most = 0;
  // The temporary circle passes through (1, 1) about the origin, so its radius is √2; each plotted
  // point must lie within 0.01 of it.
  for (const auto& p : plotted) most = std::max(most, std::fabs(std::hypot(p[1], p[2]) - std::sqrt(2.0)));
  EXPECT_LE(most, 0.01);
  gxSetHook(kGxPlotHook, nullptr);
}

}  // namespace
