// The spline class among the classes start-up registers: lines, arcs and
// ellipses turned into splines (message 357) lie on their curves, and a
// spline answers evaluation, copies and freeing as an object.
#include "freeform/splclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classes/arc.h"
#include "classes/ellipse.h"
#include "fe/class.h"
#include "freeform/mycurve.h"
#include "freeform/spline.h"
#include "tests/classes/classes_testing.h"
#include "tests/classes/curves_testing.h"

namespace {

using namespace classes_testing;

constexpr double kTwoPi = 6.283185307179586476925286766559;

class SplineClass : public Classes {
 protected:
  // No test registers a class itself, yet the first test finds both by name, so registration
  // happens in here. The myCurve hook is therefore set before the base set-up runs, while the two
  // spline makers are wired after it.
  void SetUp() override {
    curves_testing::wire();
    gobjectSeams.myCurveInit = myCurveInit;
    Classes::SetUp();
    splineSeams.MakeSpline = splMakeSplineObj;
    splineSeams.splMakeSegment = splMakeSegmentObj;
    // Defines the name as an empty procedure, so that code which executes it finds something that
    // does nothing.
    ASSERT_EQ(feExecute("/aEllipseUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    curves_testing::close();
    Classes::TearDown();
    splSetClass(0);
  }
  // The slot starts null, so the conversion has to supply the object itself. A failure is recorded
  // with EXPECT because ASSERT cannot be used in a function that returns a value, so callers must
  // check for null before using the result. The fixture keeps the object, and tests do not free
  // it.
  Spline* toSpline(GObj* o) {
    GObj* slot = nullptr;
    EXPECT_EQ(objToSpline(o, 0.001, &slot), 0);
    EXPECT_NE(slot, nullptr);
    if (!slot) return nullptr;
    EXPECT_EQ(slot->head.cls, splClass());
    keep(slot);
    return reinterpret_cast<Spline*>(slot);
  }
  // The point starts as NaN, which equals nothing, itself included, so a coordinate left unwritten
  // fails an equality check. The side is 1, from the right, for t below 1 and -1 at t = 1, where
  // the curve has nothing further to the right.
  static std::vector<double> eval(GObj* o, double t, int32_t order = 0) {
    double p[3] = {NAN, NAN, NAN};
    EXPECT_EQ(objEval(o, t, order, t < 1 ? 1 : -1, p), 0);
    return {p[0], p[1], p[2]};
  }
};

TEST_F(SplineClass, TheClassesSitUnderCurve) {
  const uint16_t spline = objFindClass("spline"), myCurve = objFindClass("myCurve");
  ASSERT_NE(spline, 0);
  EXPECT_EQ(splClass(), spline);
  EXPECT_EQ(objClassParent(spline), myCurve);
  EXPECT_EQ(objClassParent(myCurve), curveClass());
  GObj* made = keep(objNew(spline));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(objInClass(made, "curve"), 1);
}

TEST_F(SplineClass, ALineIsTheOrderTwoSegment) {
  LineObj* l = line(1, 2, 3, 7, -2, 5);
  Spline* s = toSpline(&l->g);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->order, 2);
  EXPECT_EQ(s->spanCount, 1);
  EXPECT_EQ(std::vector<double>(s->xRow, s->xRow + 2), (std::vector<double>{1, 7}));
  EXPECT_EQ(std::vector<double>(s->zRow, s->zRow + 2), (std::vector<double>{3, 5}));
  const Spline* b = splLinkedForm(s);
  ASSERT_NE(b, nullptr);
  // Order 2 with two points takes 2 + 2 = 4 knots, each end repeated twice.
  EXPECT_EQ(std::vector<double>(b->knots, b->knots + 4), (std::vector<double>{0, 0, 1, 1}));
  // A quarter of the way: x = 1 + 0.25 * 6, y = 2 - 0.25 * 4, z = 3 + 0.25 * 2. These values are
  // exact in binary, so plain equality holds.
  EXPECT_EQ(eval(&s->g, 0.25), (std::vector<double>{2.5, 1, 3.5}));
}

TEST_F(SplineClass, ArcsAndEllipticArcsLieOnTheirCurves) {
  // An arc of 0.8 turn, radius 2 about (1, 1, 0), from (3, 1, 0).
  auto* a = reinterpret_cast<ArcObj*>(keep(objNew(arcClass())));
  double c[3] = {1, 1, 0}, n[3] = {0, 0, 1};
  // The end is the start turned by 288 degrees about the centre, near (1.618, -0.902), so the arc
  // is longer than a half circle.
  double st[3] = {3, 1, 0}, en[3] = {1 + 2 * std::cos(0.8 * kTwoPi), 1 + 2 * std::sin(0.8 * kTwoPi), 0};
  vertexSet(c, &a->centre);
  vertexSet(st, &a->start);
  vertexSet(en, &a->end);
  vertexSet(n, &a->fourth);
  arcSetNormal(a, n);
  // The fields were written directly, so the change is reported by hand before the arc is
  // converted.
  objChanged(&a->g, 0);
  Spline* arc = toSpline(&a->g);
  ASSERT_NE(arc, nullptr);
  // No polynomial traces a circle exactly but a rational quadratic, order 3, does. That is why the
  // points below are held to 1e-12, far tighter than the 0.001 passed to the conversion.
  EXPECT_TRUE(arc->splineFlags & kSplRational);
  EXPECT_EQ(arc->order, 3);
  // An elliptic arc with axes 3 and 1.5 turned a sixth of a turn, over 0.3 to 2.5 radians.
  const double ec[3] = {-2, 4, 1}, ax[3] = {1.5, 1.5 * std::sqrt(3.0), 0}, bx[3] = {-0.75 * std::sqrt(3.0), 0.75, 0};
  GObj* e = keep(ellipseMake(1, ec, ax, bx, 0.3, 2.5));
  Spline* ell = toSpline(e);
  ASSERT_NE(ell, nullptr);
  double worstArc = 0, worstEllipse = 0;
  for (int i = 0; i <= 1000; ++i) {
    const double t = i / 1000.0;
    const std::vector<double> p = eval(&arc->g, t);
    worstArc = std::max({worstArc, std::fabs(std::hypot(p[0] - c[0], p[1] - c[1]) - 2), std::fabs(p[2])});
    const std::vector<double> q = eval(&ell->g, t);
    const double d[3] = {q[0] - ec[0], q[1] - ec[1], q[2] - ec[2]};
    // The axes are perpendicular, so each dot product isolates one coordinate: a point at centre +
    // cos * ax + sin * bx gives alpha = cos and beta = sin, and their hypot is 1 on the ellipse.
    const double alpha = vectDot3(d, ax) / vectDot3(ax, ax), beta = vectDot3(d, bx) / vectDot3(bx, bx);
    worstEllipse = std::max({worstEllipse, std::fabs(std::hypot(alpha, beta) - 1), std::fabs(d[2])});
  }
  EXPECT_LE(worstArc, 1e-12);
  EXPECT_LE(worstEllipse, 1e-12);
  // Lying on the circle does not show where the arc stops, so its end point is compared as well.
  const std::vector<double> end = eval(&arc->g, 1);
  EXPECT_NEAR(end[0], en[0], 1e-12);
  EXPECT_NEAR(end[1], en[1], 1e-12);
}

TEST_F(SplineClass, ASplineCopiesEvaluatesAndFreesAsAnObject) {
  const double x[5] = {0, 1, 2, 3, 4}, y[5] = {0, 1, 0, 1, 0}, z[5] = {}, knots[9] = {0, 0, 0, 0, 2, 4, 4, 4, 4};
  GObj* s = splMakeSplineObj(4, 5, 0, x, y, z, nullptr, knots);
  ASSERT_NE(s, nullptr);
  GObj* copy = nullptr;
  ASSERT_EQ(objCopy(s, &copy), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->head.cls, splClass());
  EXPECT_EQ(eval(copy, 0.3), eval(s, 0.3));
  EXPECT_EQ(eval(copy, 0.5, 1), eval(s, 0.5, 1));
  GObj* again = nullptr;
  // With an empty slot, even an object that is already a spline yields a separate one, which is
  // why it is freed on its own below.
  ASSERT_EQ(objToSpline(s, 0.001, &again), 0);
  ASSERT_NE(again, s);
  EXPECT_EQ(eval(again, 0.9, 2), eval(s, 0.9, 2));
  for (GObj* o : {s, copy, again}) EXPECT_EQ(objFree(o), 0);
  // A segment made into a slot that holds a spline reuses it.
  GObj* slot = splMakeSplineObj(4, 5, 0, x, y, z, nullptr, knots);
  GObj* held = slot;
  const double p0[3] = {1, 1, 1}, p1[3] = {2, 2, 2};
  ASSERT_EQ(splMakeSegmentObj(&slot, p0, p1, 0), 0);
  EXPECT_EQ(slot, held);
  EXPECT_EQ(eval(slot, 0.5), (std::vector<double>{1.5, 1.5, 1.5}));
  objFree(slot);
}

TEST_F(SplineClass, FlatteningAnswersMessage337) {
  // A line: its first point through the first function, its end through
  // the second.
  {
    LineObj* l = line(0, 0, 0, 3, 0, 0);
    Spline* s = toSpline(&l->g);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->order, 2);
    struct Seen {
      int moves = 0, lines = 0;
      double last[3] = {};
    } seen;
    // The lambdas capture nothing, so their counters travel through the data pointer. The comma
    // expression counts the call and still returns 0.
    auto move = [](const double*, void* d) { return ++static_cast<Seen*>(d)->moves, 0; };
    auto lineTo = [](const double* p, void* d) {
      auto* s = static_cast<Seen*>(d);
      ++s->lines;
      std::copy_n(p, 3, s->last);
      return 0;
    };
    EXPECT_EQ(objLinearize(&s->g, 1e-6, move, lineTo, &seen), 0);
    EXPECT_EQ(seen.moves, 1);
    EXPECT_EQ(seen.lines, 1);
    EXPECT_EQ(std::vector<double>(seen.last, seen.last + 3), (std::vector<double>{3, 0, 0}));
  }
  const double h = std::sqrt(0.5);
  // The rows are homogeneous: the middle entry is the corner (2, 2) times its weight h. Halfway, x
  // sums to 0.5 + 0.7071 = 1.2071 and the weight to 0.8536, so x = y = 1.4142 and the radius is 2.
  const double x[3] = {2, 2 * h, 0}, y[3] = {0, 2 * h, 2}, z[3] = {}, w[3] = {1, h, 1}, knots[6] = {0, 0, 0, 1, 1, 1};
  // A quarter circle: every point on the circle.
  auto* arc = reinterpret_cast<Spline*>(keep(splMakeSplineObj(3, 3, 0, x, y, z, w, knots)));
  std::vector<double> radii;
  auto onCircle = [](const double* p, void* d) {
    static_cast<std::vector<double>*>(d)->push_back(std::hypot(p[0], p[1]));
    return 0;
  };
  EXPECT_EQ(objLinearize(&arc->g, 1e-4, onCircle, onCircle, &radii), 0);
  // Without a least count, an empty list would pass the radius loop.
  EXPECT_GT(radii.size(), 10u);
  for (double r : radii) EXPECT_NEAR(r, 2, 1e-4);
  // Its B-spline form is no curve to flatten.
  EXPECT_EQ(objLinearize(&splLinkedForm(arc)->g, 1e-4, onCircle, onCircle, &radii), 1);
}

TEST_F(SplineClass, APieceAnswersMessage310) {
  const double x[5] = {0, 1, 3, 5, 6}, y[5] = {0, 2, -1, 2, 0}, z[5] = {}, knots[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  GObj* s = keep(splMakeSplineObj(4, 5, 0, x, y, z, nullptr, knots));
  ASSERT_NE(s, nullptr);
  s->color = 5;
  s->layer = 3;
  s->flags &= static_cast<uint16_t>(~kGobjSelected);
  // A new piece carries the spline's header.
  for (auto [t0, t1] : {std::pair{0.2, 0.6}, {0.6, 0.2}}) {
    GObj* slot = nullptr;
    ASSERT_EQ(objReParam(s, t0, t1, &slot), 0);
    ASSERT_NE(slot, nullptr);
    keep(slot);
    EXPECT_EQ(slot->head.cls, splClass());
    EXPECT_EQ(slot->color, 5);
    EXPECT_EQ(slot->layer, 3);
    EXPECT_FALSE(slot->flags & kGobjSelected);
    for (double u : {0.0, 0.5, 1.0}) {
      const std::vector<double> p = eval(slot, u), q = eval(s, t0 + u * (t1 - t0));
      EXPECT_NEAR(p[0], q[0], 1e-13) << t0 << ' ' << u;
      EXPECT_NEAR(p[1], q[1], 1e-13) << t0 << ' ' << u;
    }
  }
  // The spline itself in the slot: its body becomes the piece, and holders
  // of the record keep it.
  const std::vector<double> half = eval(s, 0.5), end = eval(s, 0);
  GObj* self = s;
  ASSERT_EQ(objReParam(s, 0.5, 0, &self), 0);
  EXPECT_EQ(self, s);
  const std::vector<double> first = eval(s, 0), last = eval(s, 1);
  EXPECT_NEAR(first[0], half[0], 1e-14);
  EXPECT_NEAR(first[1], half[1], 1e-14);
  EXPECT_NEAR(last[0], end[0], 1e-14);
  EXPECT_NEAR(last[1], end[1], 1e-14);
  auto* spline = reinterpret_cast<Spline*>(s);
  ASSERT_NE(splLinkedForm(spline), nullptr);
  // The two forms point at each other, and the link back must still name this same record after
  // its body is replaced.
  EXPECT_EQ(splLinkedForm(spline)->linked, spline);
  EXPECT_EQ(s->color, 5);
  EXPECT_TRUE(s->flags & kGobjChanged);
}

}  // namespace
