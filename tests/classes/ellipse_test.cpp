// The ellipse class: evaluation against the closed form, the spline's
// control net, the screen nearest point against brute force, the piece, the
// transform and its degenerate lines, point edits, attributes, linearisation
// counts and the end-angle mend.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/ellipse.h"
#include "tests/classes/curves_testing.h"
#include "classes_testing.h"
#include "model/group.h"
#include "tests/kit/checker.h"

namespace {

using namespace classes_testing;

// Tests the ellipse class by setting its answers against results reached another way: closed
// formulas, dense sampling, a checker script or numbers worked out by hand. The fixture builds
// ellipses from a centre or corner, two axis vectors and an angle range, registers them with the
// base fixture and drives them mostly through the general object calls. The curve is C + A cos θ +
// B sin θ, and a parameter t from 0 to 1 maps linearly to the angles t0 to t1. The spline tests
// swap the maker in splineSeams for one that records the control net.
constexpr double kTwoPi = 6.283185307179586476925286766559;

class Ellipses : public Classes {
 protected:
  void SetUp() override {
    // The init hooks must be in place before Classes::SetUp starts the classes, and the procedure
    // can only be defined once that has run.
    curves_testing::wire();
    Classes::SetUp();
    ASSERT_EQ(feExecute("/aEllipseUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    // Closed while the classes still run, hence ahead of the base TearDown. The arc seams are
    // reset here because the scaled circle test points them at the real makers.
    curves_testing::close();
    arcGeomSeamsReset();
    Classes::TearDown();
  }
  // With centred set, p is the centre and a and b are half axes; otherwise p is a corner and a and
  // b are whole sides. Angles are in radians. The object passes through keep, so tests don't free
  // it.
  EllipseObj* make(int32_t centred, std::vector<double> p, std::vector<double> a, std::vector<double> b, double t0,
                   double t1) {
    return ellipseOf(keep(ellipseMake(centred, p.data(), a.data(), b.data(), t0, t1)));
  }
  EllipseObj* full(std::vector<double> c, std::vector<double> a, std::vector<double> b) {
    return make(1, c, a, b, 0, kTwoPi);
  }
  // A random frame: axes of length 0.5 to 5 at least 20 degrees apart.
  EllipseObj* random(std::mt19937& rng, double t0, double t1) {
    std::uniform_real_distribution<double> u(-1, 1), len(0.5, 5);
    // Drawing c inside braces is repeatable, since a braced list is evaluated left to right,
    // unlike the arguments of a call.
    double a[3], b[3], c[3] = {3 * u(rng), 3 * u(rng), 3 * u(rng)};
    for (;;) {
      for (double* v : {a, b}) {
        // One by one, as the arguments' order differs between compilers.
        const double z = u(rng), y = u(rng), x = u(rng);
        vectSet3(v, x, y, z);
        // A draw too short to normalise becomes the x axis, so the scaling below still gives a
        // length from 0.5 to 5.
        if (!vectNorm3(v, v)) vectSet3(v, 1, 0, 0);
        vectScale3(len(rng), v, v);
      }
      // The absolute value rejects axes that nearly oppose each other as well as ones that nearly
      // agree; either would make the frame close to degenerate. Both axes are drawn again on a
      // rejection.
      if (std::fabs(vectDot3(a, b)) < std::cos(20 * kTwoPi / 360) * vectMag3(a) * vectMag3(b)) break;
    }
    return ellipseOf(keep(ellipseMake(1, c, a, b, t0, t1)));
  }
};

// The NAN start makes a coordinate that objEval leaves unwritten fail the later comparison instead
// of passing by chance.
std::vector<double> evalAt(GObj* o, double t, int32_t order = 0) {
  double p[3] = {NAN, NAN, NAN};
  EXPECT_EQ(objEval(o, t, order, 0, p), 0);
  return {p[0], p[1], p[2]};
}

// The smallest squared xy distance from the probe to the arc and its
// parameter, by sampling densely and then finely around the best sample.
std::pair<double, double> bruteNearest(const EllipseObj* e, const double* probe) {
  // Only rows 0 and 1 of the frame enter the sum, so depth plays no part in the distance.
  auto d2At = [&](double t) {
    const double th = e->t0 + t * (e->t1 - e->t0);
    double d = 0;
    for (int k = 0; k < 2; ++k) d += sqr(e->frame[k][0] * std::cos(th) + e->frame[k][1] * std::sin(th) + e->frame[k][2] - probe[k]);
    return d;
  };
  constexpr int kCoarse = 20000, kFine = 4000;
  double best = HUGE_VAL, bestT = 0;
  for (int k = 0; k <= kCoarse; ++k)
    if (const double d = d2At(k / double(kCoarse)); d < best) best = d, bestT = k / double(kCoarse);
  // The fine pass covers one coarse step on each side of the best sample, cut to [0, 1]. Its
  // spacing is at most 2 / 20000 / 4000 = 2.5e-8 in t. The strict comparison keeps the first of
  // equal samples, so t = 0 wins over t = 1 on a closed curve.
  const double lo = std::max(0.0, bestT - 1.0 / kCoarse), hi = std::min(1.0, bestT + 1.0 / kCoarse);
  for (int k = 0; k <= kFine; ++k)
    if (const double t = lo + (hi - lo) * k / kFine, d = d2At(t); d < best) best = d, bestT = t;
  return {best, bestT};
}

// A size mismatch leaves this helper before the loop can index past the shorter vector, but the
// calling test goes on.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " [" << k << "]";
}

TEST_F(Ellipses, EvaluationMatchesTheClosedFormAndFiniteDifferences) {
  std::mt19937 rng(75);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 40; ++i) {
    const double t0 = kTwoPi * u(rng), t1 = t0 + kTwoPi * (0.05 + 0.95 * u(rng));
    EllipseObj* e = random(rng, t0, t1);
    double a[3], b[3], c[3];
    ellipseAxes(e, a, b, c);
    // The angle moves d radians per unit of t, so by the chain rule the first derivative carries a
    // factor d and the second d * d.
    const double t = u(rng), th = t0 + t * (t1 - t0), d = t1 - t0, h = 1e-5;
    std::vector<double> want(3), d1(3), d2(3);
    for (int k = 0; k < 3; ++k) {
      want[k] = c[k] + a[k] * std::cos(th) + b[k] * std::sin(th);
      d1[k] = d * (-a[k] * std::sin(th) + b[k] * std::cos(th));
      d2[k] = -d * d * (a[k] * std::cos(th) + b[k] * std::sin(th));
    }
    expectNear(evalAt(&e->g, t), want, 1e-12, "point");
    expectNear(evalAt(&e->g, t, 1), d1, 1e-12, "first derivative");
    expectNear(evalAt(&e->g, t, 2), d2, 1e-12, "second derivative");
    const auto lo = evalAt(&e->g, t - h), hi = evalAt(&e->g, t + h);
    const auto dl = evalAt(&e->g, t - h, 1), dh = evalAt(&e->g, t + h, 1);
    for (int k = 0; k < 3; ++k) {
      // A central difference errs by about h * h / 6 times the third derivative. With axes up to 5
      // and d up to 2π that is near 3e-8, well inside the tolerance, which also scales with the
      // derivative's size.
      EXPECT_NEAR((hi[k] - lo[k]) / (2 * h), d1[k], 1e-5 * (1 + std::fabs(d1[k])));
      EXPECT_NEAR((dh[k] - dl[k]) / (2 * h), d2[k], 1e-4 * (1 + std::fabs(d2[k])));
    }
  }
  double p[3];
  EXPECT_EQ(objEval(keep(ellipseMake(1, p, p, p, 0, 1)), 0.5, 3, 0, p), -1);
}

// The spline is sent back through the inverse embedding, where it must
// trace the unit circle; the python3 de Boor evaluator measures it.
struct Captured {
  int32_t n = 0;
  // The sizes fit four quarter-turn pieces: 2 * 4 + 1 = 9 points, and 9 + 3 = 12 knots for order
  // 3.
  double x[9], y[9], z[9], w[9], knots[12];
};
// The seam takes a plain function, which can't carry a context, so a test points this at its own
// local before it converts anything.
Captured* captured = nullptr;
// Copies the arrays so that the net can be examined after objToSpline has returned. It hands back
// the address of one static object, which callers must not free or keep.
GObj* captureSpline(int32_t order, int32_t n, int32_t, const double* x, const double* y, const double* z,
                    const double* w, const double* knots) {
  EXPECT_EQ(order, 3);
  captured->n = n;
  std::copy_n(x, n, captured->x);
  std::copy_n(y, n, captured->y);
  std::copy_n(z, n, captured->z);
  std::copy_n(w, n, captured->w);
  std::copy_n(knots, n + 3, captured->knots);
  static GObj dummy{};
  return &dummy;
}

TEST_F(Ellipses, TheSplinesControlNetLiesOnTheEllipse) {
  std::mt19937 rng(357);
  std::uniform_real_distribution<double> u(0, 1);
  Captured cap;
  captured = &cap;
  splineSeams.MakeSpline = captureSpline;
  const std::string in = checker::scratch("ellipse_nurbs_input.txt");
  {
    // The enclosing block ends the stream's life, and so flushes the file, before the checker
    // reads it. Seventeen digits are enough to bring a double back exactly.
    std::ofstream out(in);
    out.precision(17);
    for (int i = 0; i < 40; ++i) {
      const double t0 = kTwoPi * u(rng);
      // The first four rounds take exactly one to four quarter turns, where the number of pieces
      // depends on rounding; the rest are arbitrary sweeps.
      const double sweep = i < 4 ? kTwoPi * 0.25 * (i + 1) : kTwoPi * (0.01 + 0.99 * u(rng));
      EllipseObj* e = random(rng, t0, t0 + sweep);
      GObj* slot = nullptr;
      ASSERT_EQ(objToSpline(&e->g, 0.001, &slot), 0);
      // A quarter turn a piece (one more where rounding puts the sweep just past a quarter).
      const double quarters = 4 * std::min(sweep / kTwoPi, 1.0);
      // A sweep of 0.6 turns is 2.4 quarters, so three pieces and 2 * 3 + 1 = 7 points. The two
      // bounds differ only within 1e-9 of a whole number of quarters.
      ASSERT_GE(cap.n, 2 * std::ceil(quarters - 1e-9) + 1) << i;
      ASSERT_LE(cap.n, 2 * std::ceil(quarters + 1e-9) + 1) << i;
      double m[16], inv[16];
      ASSERT_EQ(xformInvert(4, ellipseEmbedding(e, m), inv, 0), 0);
      out << "0 0 0 1 0 0 1 1000 3 " << cap.n << '\n';
      for (int32_t j = 0; j < cap.n; ++j) {
        const double h[4] = {cap.x[j], cap.y[j], cap.z[j], cap.w[j]};
        // The captured x, y and z are already multiplied by the weight, so the row-major inverse
        // applies to all four coordinates directly, with no division first.
        for (int r = 0; r < 4; ++r) out << inv[4 * r] * h[0] + inv[4 * r + 1] * h[1] + inv[4 * r + 2] * h[2] + inv[4 * r + 3] * h[3] << ' ';
        out << '\n';
      }
      for (int32_t j = 0; j < cap.n + 3; ++j) out << cap.knots[j] << ' ';
      out << '\n';
      // The ends are the ellipse's.
      const auto s = evalAt(&e->g, 0), f = evalAt(&e->g, 1);
      const int last = cap.n - 1;
      // Dividing by the weight turns the first and last control points into plain positions, which
      // must be the curve's own ends.
      expectNear({cap.x[0] / cap.w[0], cap.y[0] / cap.w[0], cap.z[0] / cap.w[0]}, s, 1e-12, "start");
      expectNear({cap.x[last] / cap.w[last], cap.y[last] / cap.w[last], cap.z[last] / cap.w[last]}, f, 1e-12, "end");
    }
  }
  const checker::Run r = checker::python({checker::script("classes/arc_nurbs.py")}, checker::Io::file(in));
  KX_ASSERT_CHECKER(r);
  double radial = -1, planar = -1, ends = -1;
  // The count must be checked first: a value that failed to parse would stay -1 and pass the upper
  // limits below.
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf", &radial, &planar, &ends), 3);
  EXPECT_LE(radial, 1e-12);
  EXPECT_LE(planar, 1e-12);
  EXPECT_LE(ends, 1e-12);
  std::remove(in.c_str());
}

TEST_F(Ellipses, ScreenNearestAgreesWithDenseSampling) {
  std::mt19937 rng(318);
  std::uniform_real_distribution<double> u(0, 1), s(-1, 1);
  int answered = 0;
  for (int i = 0; i < 300; ++i) {
    const double t0 = kTwoPi * u(rng), t1 = t0 + kTwoPi * (i % 3 == 0 ? 1.0 : 0.1 + 0.9 * u(rng));
    // Drawn one by one: the order of a call's arguments differs between compilers.
    const double bx = s(rng) * 0.3, by = 0.5 + 2 * u(rng);
    // The axes can't become parallel: ax * by is at least 0.5 and ay * bx at most 0.3 in size, so
    // the determinant stays at 0.2 or more. Every third ellipse makes a full turn.
    const double ax = 1 + 3 * u(rng), ay = s(rng);
    const double cx = s(rng), cy = s(rng);
    EllipseObj* e = make(1, {cx, cy, 0}, {ax, ay, 0}, {bx, by, 0}, t0, t1);
    // A probe near the curve, on either side.
    const auto at = evalAt(&e->g, u(rng));
    const double probe[3] = {at[0] + 0.4 * s(rng), at[1] + 0.4 * s(rng), 0};
    const double best = bruteNearest(e, probe).first;
    double d2 = -1, t = -1;
    // A refusal is tolerated here and only counted, but more than 280 of the 300 probes have to be
    // answered.
    if (objNearest2d(&e->g, probe, nullptr, nullptr, &d2, &t, nullptr) != 0) continue;
    ++answered;
    // Distances are compared rather than parameters, because different parameters can be equally
    // near, such as 0 and 1 on a closed ellipse. The parameter is then tested by evaluating it and
    // measuring again.
    EXPECT_NEAR(d2, best, 1e-6 + 1e-6 * best) << i;
    EXPECT_GE(t, 0) << i;
    EXPECT_LE(t, 1) << i;
    const auto q = evalAt(&e->g, t);
    EXPECT_NEAR(sqr(q[0] - probe[0]) + sqr(q[1] - probe[1]), d2, 1e-9) << i;
  }
  EXPECT_GT(answered, 280);
}

TEST_F(Ellipses, TheBracketIsSoughtWhenTheNearestChordsEndsAgree) {
  // The probe sits beyond the middle of a chord's arc: the tangent signs at
  // both ends of the chord agree, and the search steps out to find a change.
  EllipseObj* e = full({0, 0, 0}, {4, 0, 0}, {0, 1, 0});
  // The curve point at 22.5 degrees pushed out by 1.3, which gives about (4.80, 0.50).
  const double probe[3] = {4 * std::cos(kTwoPi / 16) * 1.3, std::sin(kTwoPi / 16) * 1.3, 0};
  double d2 = -1, t = -1;
  const auto [best, bestT] = bruteNearest(e, probe);
  ASSERT_EQ(objNearest2d(&e->g, probe, nullptr, nullptr, &d2, &t, nullptr), 0);
  EXPECT_NEAR(d2, best, 1e-7);
  EXPECT_NEAR(t, bestT, 1e-4);
  // Outside the arc the nearer end answers (the end on ties).
  EllipseObj* arc = make(1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, kTwoPi / 4);
  // From here the start (1, 0) is at squared distance 0.64 + 1 = 1.64 and the end (0, 1) at 0.04 +
  // 4 = 4.04.
  const double below[3] = {0.2, -1, 0};
  ASSERT_EQ(objNearest2d(&arc->g, below, nullptr, nullptr, &d2, &t, nullptr), 0);
  EXPECT_EQ(t, 0);
  EXPECT_NEAR(d2, sqr(0.8) + 1, 1e-12);
  // Both ends are at squared distance 5, so this is the tie.
  const double diagonal[3] = {-1, -1, 0};
  ASSERT_EQ(objNearest2d(&arc->g, diagonal, nullptr, nullptr, &d2, &t, nullptr), 0);
  EXPECT_EQ(t, 1);
}

TEST_F(Ellipses, ControlPointsAreNineForAFullEllipseAndElevenForAnArc) {
  struct Case {
    const char* name;
    double t1;
    int index;
  } cases[] = {{"full", kTwoPi, 9}, {"arc", kTwoPi / 3, 11}};
  for (const Case& c : cases) {
    EllipseObj* e = make(1, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0, c.t1);
    // Static, because a lambda passed as a plain callback can't capture a local; it is therefore
    // zeroed for each case.
    static int seen;
    seen = 0;
    EXPECT_EQ(objEnumPts(&e->g, [](void*, void*) { return ++seen, 0; }, nullptr, 0), c.index) << c.name;
    EXPECT_EQ(seen, c.index) << c.name;
    EXPECT_EQ(objIsClosed(&e->g), c.index == 9 ? 1 : 0) << c.name;
  }
}

// Steps per turn of a full ellipse: the angle between the first two points.
int stepsOf(EllipseObj* e, double tol) {
  static std::vector<std::vector<double>> pts;
  pts.clear();
  auto rec = [](const double* p, void*) {
    pts.push_back({p[0], p[1], p[2]});
    return 0;
  };
  // The same callback serves both moves and lines, so pts holds the whole outline in drawing
  // order, starting point included.
  objLinearizeWorld(&e->g, tol, rec, rec, nullptr);
  double a[3], b[3], c[3];
  ellipseAxes(e, a, b, c);
  // Unit-circle angles of the points (the frame is axis-aligned here).
  const double th = std::atan2((pts[1][1] - c[1]) / b[1], (pts[1][0] - c[0]) / a[0]);
  EXPECT_NEAR(pts.back()[0], pts.front()[0], 1e-9);
  // Dividing by the half axes undid the stretch, leaving a step of equal angle: 2π / 20 = 0.314
  // radians gives back 20. Rounding absorbs the error of atan2.
  return static_cast<int>(std::lround(kTwoPi / th));
}

TEST_F(Ellipses, LinearisationTakesFourToAHundredStepsPerTurnInFours) {
  struct Case {
    double size, tol;
    int steps;
  } cases[] = {{1e-3, 0.1, 4}, {1e4, 1e-6, 100}, {1, 0.01, 20}, {1, 0.003, 40}};
  // The first two cases press against the limits. A circle of radius 1e4 held to 1e-6 would need
  // over 200,000 chords, yet 100 are expected; for the tiny one the tolerance exceeds the whole
  // size, yet four remain.
  for (const Case& c : cases) {
    EllipseObj* e = full({0, 0, 0}, {c.size, 0, 0}, {0, c.size / 2, 0});
    const int n = stepsOf(e, c.tol);
    EXPECT_EQ(n, c.steps) << c.size << " " << c.tol;
    EXPECT_EQ(n % 4, 0);
    static int lines;
    lines = 0;
    // Only the line callback counts, so the opening move is left out and the number equals the
    // steps.
    objLinearize(&e->g, c.tol, [](const double*, void*) { return 0; }, [](const double*, void*) { return ++lines, 0; },
                 nullptr);
    EXPECT_EQ(lines, c.steps) << "one line per step, the last closing the turn";
  }
}

TEST_F(Ellipses, AReversedPieceRunsFromTheOldT0PointToTheOldT1Point) {
  EllipseObj* e = make(1, {1, 2, 0}, {3, 1, 0}, {-0.5, 2, 0}, 0.3, 4.0);
  struct Case {
    double t0, t1;
  } cases[] = {{0.8, 0.2}, {1, 0}, {0.2, 0.8}};
  for (const Case& c : cases) {
    GObj* slot = nullptr;
    // Parameters refer to the old piece: 0.8 is the angle 0.3 + 0.8 * 3.7 = 3.26 and 0.2 is 1.04,
    // so the first case runs backwards.
    ASSERT_EQ(objReParam(&e->g, c.t0, c.t1, &slot), 0);
    keep(slot);
    EllipseObj* r = ellipseOf(slot);
    ASSERT_NE(r, nullptr);
    // Angles still increase in a reversed piece, so the reversal has to sit in the new frame and
    // not in swapped angles.
    EXPECT_LT(r->t0, r->t1);
    expectNear(evalAt(slot, 0), evalAt(&e->g, c.t0), 1e-12, "start");
    expectNear(evalAt(slot, 1), evalAt(&e->g, c.t1), 1e-12, "end");
    // The ends alone would also match an arc that goes round the other way; the middle point rules
    // that out.
    expectNear(evalAt(slot, 0.5), evalAt(&e->g, (c.t0 + c.t1) / 2), 1e-12, "middle");
  }
}

TEST_F(Ellipses, FlatteningTransformsGiveLines) {
  struct Case {
    const char* name;
    double sx, sy;
    std::vector<double> a, b;
    double t1;
    std::vector<double> p0, p1;
  } cases[] = {
      {"zero in y: the line through C ± A", 1, 0, {2, 0, 0}, {0, 1, 0}, kTwoPi, {3, 0, 0}, {-1, 0, 0}},
      {"to a point", 0, 0, {2, 0, 0}, {0, 1, 0}, kTwoPi, {0, 0, 0}, {0, 0, 0}},
      // A tilted frame squashed onto the x axis: the axes become parallel.
      {"parallel axes: the extremes of the arc", 1, 0, {2, 1, 0}, {1, 2, 0}, kTwoPi / 4, {2, 0, 0}, {1 + std::sqrt(5.0), 0, 0}},
  };
  // In the last case the quarter arc flattens to x = 1 + 2 cos θ + sin θ. It starts at 3, peaks at
  // 1 + √5 where tan θ = 1/2 and ends at 2, so the line spans 2 to 1 + √5 and neither end is the
  // arc's start.
  for (const Case& c : cases) {
    EllipseObj* e = make(1, {1, 1, 0}, c.a, c.b, 0, c.t1);
    const double m[16] = {c.sx, 0, 0, 0, 0, c.sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GObj* result = nullptr;
    ASSERT_EQ(objSend(&e->g, objmXform, reinterpret_cast<intptr_t>(m), reinterpret_cast<intptr_t>(&result)), 0);
    LineObj* l = lineOf(result);
    ASSERT_NE(l, nullptr) << c.name;
    keep(result);
    std::vector<double> e0 = ends(l), want = c.p0;
    want.insert(want.end(), c.p1.begin(), c.p1.end());
    // The line may run either way, so the expected ends are exchanged when the first x doesn't
    // fit. For the single point both ends are equal and the order is immaterial.
    if (std::fabs(e0[0] - want[0]) > 1e-9) std::swap_ranges(want.begin(), want.begin() + 3, want.begin() + 3);
    expectNear(e0, want, 1e-9, c.name);
  }
}

TEST_F(Ellipses, ACircleScaledByTwoAndOneBecomesAMatchingEllipse) {
  // The arc class reaches the ellipse and line makers through these seams, so they must be set
  // before the transform.
  arcGeomSeams.ellipseArc = elMakeEllipseArc1;
  arcGeomSeams.lineMake = lineMake;
  auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
  double c[3] = {1, -2, 0.5}, s[3] = {1 + 1.5, -2, 0.5}, n[3] = {0, 0, 1};
  vertexSet(c, &a->centre);
  vertexSet(s, &a->start);
  vertexSet(s, &a->end);
  a->flags = kArcFullCircle;
  arcSetNormal(a, n);
  objChanged(&a->g, 0);
  std::vector<std::vector<double>> before;
  // Sampled ahead of the transform, which may work on the arc itself.
  for (int k = 0; k <= 16; ++k) before.push_back(evalAt(&a->g, k / 16.0));
  const double m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* result = &a->g;
  ASSERT_EQ(objXform(&a->g, m, &result, 0), 0);
  EllipseObj* e = ellipseOf(result);
  ASSERT_NE(e, nullptr);
  keep(result);
  // The arc was not given to keep, so the test frees it, but only if the transform answered with
  // another object; otherwise keep already holds it.
  if (result != &a->g) objFree(&a->g);
  for (int k = 0; k <= 16; ++k) {
    std::vector<double> want = before[k];
    // Scaling is about the origin, so the start (2.5, -2, 0.5) goes to (5, -2, 0.5). Comparing at
    // equal parameters checks that the pace along the curve is preserved too, not just the shape.
    want[0] *= 2;
    expectNear(evalAt(result, k / 16.0), want, 1e-12, "scaled circle");
  }
}

TEST_F(Ellipses, CornerDragsKeepTheOppositeCornerUnlessCentred) {
  struct Case {
    int32_t centred;
    std::vector<double> opposite;
  } cases[] = {{1, {-2.5, -1.5, 0}}, {0, {-2, -1, 0}}};
  // The corner goes from (2, 1) to (2.5, 1.5) both times. Centred, the centre stays at the origin
  // and the opposite corner mirrors the move; uncentred, that corner stays at (-2, -1) and the
  // centre shifts to (0.25, 0.25).
  for (const Case& c : cases) {
    EllipseObj* e = full({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
    e->flags = static_cast<uint16_t>(c.centred ? kEllipseCentred : 0);
    e->selected = 4;  // anchor 2, the (1, 1) corner
    objEditBegin(&e->g, 0);
    const double d[3] = {0.5, 0.5, 0};
    objPtMove(&e->g, d, 0, 0);
    objEditEnd(&e->g, 0);
    double p[3];
    ellipseAnchor(e, 2, p);
    expectNear({p[0], p[1], p[2]}, {2.5, 1.5, 0}, 1e-12, "the dragged corner");
    ellipseAnchor(e, 6, p);
    expectNear({p[0], p[1], p[2]}, c.opposite, 1e-12, "the (-1, -1) corner");
    EXPECT_EQ(e->edit, nullptr);
  }
}

TEST_F(Ellipses, TheStartDraggedPastTheEndKeepsTheEndWithinATurn) {
  EllipseObj* e = make(1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, kTwoPi / 4);
  e->selected = kEllipseSelStart;
  objEditBegin(&e->g, 0);
  const double d[3] = {-1, 0.5, 0};  // the start (1, 0) onto the end's direction
  objPtMove(&e->g, d, 0, 0);
  const double d2[3] = {-0.5, 0.1, 0};  // on to (-0.5, 0.6), past the end
  // Moves add up from where the pointer was, not from the point on the curve: (1, 0) + (-1, 0.5) +
  // (-0.5, 0.1) = (-0.5, 0.6). Only its direction sets t0, about 2.27 radians.
  objPtMove(&e->g, d2, 0, 0);
  objEditEnd(&e->g, 0);
  EXPECT_NEAR(e->t0, std::atan2(0.6, -0.5), 1e-12);
  EXPECT_GT(e->t1, e->t0);
  EXPECT_LE(e->t1, e->t0 + kTwoPi);
  // The end keeps its direction but may gain whole turns: π/2 = 1.57 now lies below t0, so it
  // becomes 7.85.
  EXPECT_NEAR(std::remainder(e->t1 - kTwoPi / 4, kTwoPi), 0, 1e-12);
}

TEST_F(Ellipses, Length1IsTheWholeAxisUnlessCentred) {
  for (int32_t centred : {1, 0}) {
    EllipseObj* e = full({0, 0, 0}, {3, 0, 0}, {0, 1, 0});
    e->flags = static_cast<uint16_t>(centred);
    ASSERT_EQ(putReal(&e->g, "length1", 2), 0);
    double a[3], b[3], c[3];
    ellipseAxes(e, a, b, c);
    // Putting 2 sets the half axis to 2 when centred and to 1 when not, while reading gives the
    // whole axis, 4 or 2, in both cases.
    EXPECT_NEAR(vectMag3(a), centred ? 2 : 1, 1e-15);
    EXPECT_NEAR(getReal(&e->g, "length1"), centred ? 4 : 2, 1e-15);
  }
}

TEST_F(Ellipses, AnEndAngleBelowTheStartIsBroughtIntoTheTurnAfterIt) {
  Captured cap;
  captured = &cap;
  splineSeams.MakeSpline = captureSpline;
  EllipseObj* e = make(1, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0, kTwoPi);
  // These keys count in turns, not radians. An end of 0.25 lies before the start at 0.5, so one
  // turn is added and the arc runs from 0.5 to 1.25, three quarters of a turn.
  ASSERT_EQ(putReal(&e->g, "startangle", 0.5), 0);
  ASSERT_EQ(putReal(&e->g, "endangle", 0.25), 0);
  EXPECT_NEAR(getReal(&e->g, "startangle"), 0.5, 1e-15);
  EXPECT_NEAR(getReal(&e->g, "endangle"), 1.25, 1e-15);
  static int lines;
  lines = 0;
  objLinearize(&e->g, 0.01, [](const double*, void*) { return 0; }, [](const double*, void*) { return ++lines, 0; },
               nullptr);
  EXPECT_GT(lines, 2) << "an arc, not a chord";
  GObj* slot = nullptr;
  ASSERT_EQ(objToSpline(&e->g, 0.001, &slot), 0);
  EXPECT_EQ(cap.n, 7);  // three quarter-turn pieces
  expectNear(getPoint(&e->g, "startpt"), {-2, 0, 0}, 1e-12, "startpt");
  expectNear(getPoint(&e->g, "endpt"), {0, 1, 0}, 1e-12, "endpt");
}

TEST_F(Ellipses, KeyedAttributesReadTheFrame) {
  EllipseObj* e = make(0, {0, 0, 0}, {4, 0, 0}, {0, 2, 0}, 0, kTwoPi / 2);
  // The corner (0, 0) and sides 4 and 2 give the centre (2, 1) and half axes 2 and 1.
  expectNear(getPoint(&e->g, "center"), {2, 1, 0}, 1e-15, "center");
  expectNear(getPoint(&e->g, "xaxis"), {4, 1, 0}, 1e-15, "xaxis");
  expectNear(getPoint(&e->g, "yaxis"), {2, 0, 0}, 1e-15, "yaxis");
  expectNear(getPoint(&e->g, "normdir"), {0, 0, 1}, 1e-15, "normdir");
  EXPECT_NEAR(getReal(&e->g, "length2"), 2, 1e-15);
  EXPECT_NEAR(getReal(&e->g, "length"), 4.8442, 1e-3);  // half the perimeter
  // Putting the whole corner shifts the ellipse without resizing it, so the centre moves by (1,
  // 1). Putting corner.x alone resizes instead: the far corner stays at x = 5, the width becomes 5
  // and the half axis 2.5.
  ASSERT_EQ(putPoint(&e->g, "corner", 1, 1, 0), 0);
  expectNear(getPoint(&e->g, "center"), {3, 2, 0}, 1e-15, "corner put");
  ASSERT_EQ(putReal(&e->g, "corner.x", 0), 0);
  double a[3], b[3], c[3];
  ellipseAxes(e, a, b, c);
  EXPECT_NEAR(c[0] + a[0] + b[0], 5, 1e-15) << "the (1, 1) corner stays";
  EXPECT_NEAR(c[0] - a[0] - b[0], 0, 1e-15);
  // An eighth of a turn is 45 degrees; the axis turns and keeps its length of 2.5.
  ASSERT_EQ(putReal(&e->g, "angle1", 0.125), 0);
  ellipseAxes(e, a, b, c);
  EXPECT_NEAR(a[0], 2.5 * std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(a[1], 2.5 * std::sqrt(0.5), 1e-15);
  EXPECT_EQ(infoFieldsOf(&e->g), (std::vector<std::string>{"centered", "corner", "length1", "angle1", "length2",
                                                           "angle2", "startangle", "endangle", "arc length"}));
}

TEST_F(Ellipses, ElMakeEllipseArc1GivesALineForADegenerateFrame) {
  const double c[3] = {1, 1, 0}, a[3] = {2, 0, 0}, zero[3] = {0, 0, 0};
  // A full turn with no second axis sweeps 1 + 2 cos θ in x, back and forth between 3 and -1.
  // Parallel axes collapse likewise, whereas the independent pair at the end must still give an
  // ellipse.
  GObj* made = keep(elMakeEllipseArc1(1, c, a, zero, 0, kTwoPi));
  ASSERT_NE(lineOf(made), nullptr);
  expectNear(ends(lineOf(made)), {3, 1, 0, -1, 1, 0}, 1e-15, "C ± A");
  GObj* kept = keep(elMakeEllipseArc1(1, c, a, a, 0, kTwoPi));
  EXPECT_NE(lineOf(kept), nullptr) << "parallel axes";
  const double b[3] = {0, 1, 0};
  EXPECT_NE(ellipseOf(keep(elMakeEllipseArc1(1, c, a, b, 0, 1))), nullptr);
}

TEST_F(Ellipses, TheEnvelopeHoldsTheArcAndTheWholeParallelogram) {
  EllipseObj* e = make(1, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0, kTwoPi / 4);
  // The piece [0, 1] is the quarter from (2, 0) to (0, 1).
  double box[6];
  ASSERT_EQ(objRangeEnvelope(&e->g, 0, 1, box), 0);
  expectNear({box, box + 6}, {0, 0, 0, 2, 1, 0}, 1e-15, "the quarter");
  // The piece through the top: the extreme at 90 degrees is inside.
  EllipseObj* half = make(1, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0, kTwoPi / 2);
  // Both ends of the half lie on y = 0, so the top of 1 can only come from the extreme inside the
  // piece.
  ASSERT_EQ(objRangeEnvelope(&half->g, 0, 1, box), 0);
  expectNear({box, box + 6}, {-2, 0, 0, 2, 1, 0}, 1e-15, "the half");
  // Unlike the range box, this one must take in all corners ±A ± B even for a quarter arc, so it
  // reaches (-2, -1) and (2, 1). The inequalities leave room for a margin.
  ASSERT_EQ(objEnvelope(&e->g, box), 0);
  EXPECT_LE(box[0], -2);
  EXPECT_LE(box[1], -1);
  EXPECT_GE(box[3], 2);
  EXPECT_GE(box[4], 1);
}

}  // namespace
