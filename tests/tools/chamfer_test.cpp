#include <cmath>

#include "tests/tools/corner_world.h"

namespace {

using corner_world::CornerWorld;
using corner_world::Near2;

class Chamfer : public CornerWorld {
 protected:
  static CornerRec corner(GObj* a, GObj* b, std::vector<double> pickA, std::vector<double> pickB, int32_t mode,
                          double distance, double angle) {
    CornerRec r{};
    r.a = a;
    r.b = b;
    r.mode = mode;
    r.radius = distance;
    r.second = angle;
    vectSet3(r.pA, pickA[0], pickA[1], 0);
    vectSet3(r.pB, pickB[0], pickB[1], 0);
    return r;
  }
};

TEST_F(Chamfer, EqualDistancesCutBothLinesBack) {
  GObj* x = stored(0, 0, 10, 0);
  GObj* y = stored(0, 0, 0, 10);
  CornerRec r = corner(x, y, {5, 0}, {0, 5}, 1, 2, 0);
  ASSERT_EQ(chamferSolve(&r, 3), 0);
  EXPECT_THAT(r.pA, Near2(2.0, 0.0));
  EXPECT_THAT(r.pB, Near2(0.0, 2.0));
  EXPECT_THAT(at(x, 0), Near2(2.0, 0.0));
  EXPECT_THAT(at(x, 1), Near2(10.0, 0.0));
  EXPECT_THAT(at(y, 0), Near2(0.0, 2.0));
}

// Mode 0: the second distance is the first point's distance from the second
// line times the cotangent of the angle; an eighth of a turn makes them equal.
TEST_F(Chamfer, DistanceAndAngle) {
  GObj* x = stored(0, 0, 10, 0);
  GObj* diagonal = stored(0, 0, 10, 10);
  CornerRec r = corner(x, diagonal, {5, 0}, {5, 5}, 0, 2, 0.125);
  ASSERT_EQ(chamferSolve(&r, 0), 0);
  EXPECT_THAT(r.pA, Near2(2.0, 0.0));
  EXPECT_THAT(r.pB, Near2(1.0, 1.0));  // sqrt(2) along the diagonal
  EXPECT_THAT(at(x, 0), Near2(0.0, 0.0));  // type 0 trims nothing
  CornerRec flat = corner(x, diagonal, {5, 0}, {5, 5}, 0, 2, 0);
  EXPECT_EQ(chamferSolve(&flat, 0), -2);
}

// The chamfer point is measured from the corner along the curve, which here
// lies two thirds along an arc.
TEST_F(Chamfer, MeasuredFromTheCornerNotTheStart) {
  GObj* arc = arcOfTurns(10, 0, 0.25, false);
  GObj* cross = loose(5, 0, 5, 20);  // meets the arc at 60 degrees
  CornerRec r = corner(arc, cross, {10 * std::cos(M_PI / 6), 10 * std::sin(M_PI / 6)}, {5, 15}, 1, 1, 0);
  ASSERT_EQ(chamferSolve(&r, 3), 0);
  const double a = M_PI / 3 - 0.1;
  EXPECT_THAT(r.pA, Near2(10 * std::cos(a), 10 * std::sin(a)));
  EXPECT_THAT(r.pB, Near2(5.0, 10 * std::sin(M_PI / 3) + 1));
  EXPECT_THAT(at(cross, 0), Near2(5.0, 0.0));  // not stored: never trimmed
}

TEST_F(Chamfer, OneClickMakesTheChamferLine) {
  GObj* h = storedPx(50, 100, 250, 100);
  GObj* v = storedPx(150, 20, 150, 180);
  const std::vector<double> corner = world(150, 100);
  const std::vector<double> hEnd = world(250, 100);
  const double d = std::fabs(hEnd[0] - corner[0]) / 4;
  queue({POINT{170, 120}, POINT{170, 120}});
  ASSERT_EQ(run("[170 120] true " + std::to_string(d) + " 0 5 aChamfer2Add"), 0);
  EXPECT_EQ(count(), 0);
  EXPECT_NEAR(std::hypot(at(h, 0)[0] - corner[0], at(h, 0)[1] - corner[1]), d, 1e-6);
  EXPECT_NEAR(std::hypot(at(v, 0)[0] - corner[0], at(v, 0)[1] - corner[1]), d, 1e-6);
  GObj* made = nullptr;
  sieveEnum(
      sieveCurrent(),
      [](GObj* o, void* data) {
        auto** out = static_cast<GObj**>(data);
        if (objInClass(o, "line") > 0 && (o->flags & kGobjSelected)) *out = o;
        return 0;
      },
      &made, -1, nullptr, 0, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_NEAR(length(made), d * std::sqrt(2.0), 1e-6);
}

}  // namespace
