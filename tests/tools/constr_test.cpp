#include <cmath>

#include "tests/tools/corner_world.h"

namespace {

using corner_world::CornerWorld;
using corner_world::Near2;

class Constr : public CornerWorld {
 protected:
  void TearDown() override {
    arc3PtFullCircle() = 0;
    CornerWorld::TearDown();
  }
  static IePoint entry(double x, double y, GObj* on = nullptr) {
    IePoint e{};
    vectSet3(e.point, x, y, 0);
    e.obj = on;
    e.code = on ? 'o' : 'n';
    return e;
  }
  // Runs a three-point tool; the arc it made (the fixture's) or null.
  GObj* tool(const std::string& script) {
    const int32_t depth = feOperandStack->top;
    EXPECT_EQ(run(script), 0) << script;
    FeObj answer;
    fePopOpStack(&answer);
    GObj* made = nullptr;
    if (answer.i && feOperandStack->top > depth) {
      FeObj g;
      fePopOpStack(&g);
      const std::vector<GObj*> got = members(static_cast<Group*>(g.inst));
      EXPECT_EQ(got.size(), 1u);
      if (!got.empty()) {
        made = keep(got[0]);
        objRef(made);
      }
      feFree(&g);
    }
    EXPECT_EQ(feOperandStack->top, depth);
    return made;
  }
};

TEST_F(Constr, CircumCentre) {
  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {-1, 0, 0};
  double centre[3];
  ASSERT_EQ(circumCentre(a, b, c, centre), 0);
  EXPECT_THAT(centre, Near2(0.0, 0.0));
}

// Points not snapped on curves give the arc through them; with the flag a
// whole circle.
TEST_F(Constr, PlainPointsGiveTheArcThroughThem) {
  for (int32_t full : {0, 1}) {
    SCOPED_TRACE(full);
    IePoint e[3] = {entry(2, 0), entry(0, 2), entry(-2, 0)};
    GObj* arc = nullptr;
    arc3PtTangent(&e[0], &e[1], &e[2], full, &arc);
    ASSERT_NE(arc, nullptr);
    keep(arc);
    ArcObj* a = arcOf(arc);
    double c[3];
    arcCentre(a, c);
    EXPECT_THAT(c, Near2(0.0, 0.0));
    EXPECT_NEAR(a->radius, 2, 1e-12);
    EXPECT_NEAR(a->sweep, full ? 1 : 0.5, 1e-12);
    EXPECT_THAT(e[0].point, Near2(2.0, 0.0));
  }
}

// A point snapped on a line slides to where the arc through the other two
// touches the line: here the unit circle about (0, 1) touches y = 0 at 0.
TEST_F(Constr, APointOnACurveSlidesToTheTangency) {
  GObj* floor = loose(-5, 0, 5, 0);
  IePoint e[3] = {entry(0.3, 0, floor), entry(-1, 1), entry(1, 1)};
  GObj* arc = nullptr;
  arc3PtTangent(&e[0], &e[1], &e[2], 0, &arc);
  ASSERT_NE(arc, nullptr);
  keep(arc);
  EXPECT_THAT(e[0].point, Near2(0.0, 0.0));
  double c[3];
  arcCentre(arcOf(arc), c);
  EXPECT_THAT(c, Near2(0.0, 1.0));
  EXPECT_NEAR(arcOf(arc)->radius, 1, 1e-9);
}

// The full-circle flag of "aArc3PtTrack" stays for "aArclenTrack".
TEST_F(Constr, TheFullCircleFlagCarriesOver) {
  queue({POINT{100, 100}, POINT{150, 100}, POINT{160, 100}});
  EXPECT_EQ(tool("[100 100] true false aArc3PtTrack"), nullptr);
  EXPECT_EQ(count(), 2);
  queue({POINT{130, 60}});
  GObj* first = tool("[130 60] true false aArc3PtTrack");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(arcOf(first)->sweep, 1);
  EXPECT_EQ(count(), 0);
  queue({POINT{100, 100}, POINT{150, 100}, POINT{160, 100}});
  EXPECT_EQ(tool("[100 100] aArclenTrack"), nullptr);
  queue({POINT{130, 60}});
  GObj* second = tool("[130 60] aArclenTrack");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(arcOf(second)->sweep, 1);
  // Through the three points.
  double c[3];
  arcCentre(arcOf(second), c);
  for (const auto& p : {world(100, 100), world(160, 100), world(130, 60)})
    EXPECT_NEAR(std::hypot(p[0] - c[0], p[1] - c[1]), arcOf(second)->radius, 1e-9);
}

// The three-curve fillet: an arc tangent to three lines takes the middle
// one's place and trims the outer two back to it.
TEST_F(Constr, ThreeCurveFilletReplacesTheMiddle) {
  GObj* left = storedPx(100, 40, 100, 180);
  GObj* bottom = storedPx(60, 150, 240, 150);
  GObj* right = storedPx(200, 40, 200, 180);
  objRef(bottom);
  const std::vector<double> p0 = world(100, 110), p1 = world(140, 150), p2 = world(200, 90);
  IePoint e[3] = {entry(p0[0], p0[1], left), entry(p1[0], p1[1], bottom), entry(p2[0], p2[1], right)};
  for (IePoint& x : e) x.spare = 1;
  iePreset(e, 3);
  ASSERT_EQ(fillet3Complete(0), 0);
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(bottom->flags & kGobjInSieve);
  // The circle touching all three: centred between the sides, its radius
  // half their distance.
  const std::vector<double> top = world(100, 40), rightTop = world(200, 40), floor = world(150, 150);
  const double r = (rightTop[0] - top[0]) / 2;
  const std::vector<double> touch = {top[0], floor[1] + (top[1] > floor[1] ? r : -r)},
                            rightTouch = {rightTop[0], touch[1]};
  EXPECT_THAT(at(left, 0), Near2(top[0], top[1]));
  EXPECT_THAT(at(left, 1), Near2(touch[0], touch[1]));
  EXPECT_THAT(at(right, 0), Near2(rightTop[0], rightTop[1]));
  EXPECT_THAT(at(right, 1), Near2(rightTouch[0], rightTouch[1]));
  objDeRefT(&bottom);
}

TEST_F(Constr, ThreeCurveFilletNeedsACurveUnderEveryPick) {
  queue({POINT{20, 20}, POINT{60, 20}, POINT{70, 20}});
  EXPECT_EQ(run("[20 20] true false aFillet3Add"), kNeed3Curves);
  EXPECT_EQ(count(), 0);
}

}  // namespace
