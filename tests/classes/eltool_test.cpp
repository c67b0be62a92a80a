// "aEllipse" driven by scripted mouse input: the typed mode at the given or
// the buffered point, one tracked point, a diagonal (along the plane's x axis
// too), three points, and a cancelled three-point construction.
#include <cmath>
#include <string>
#include <vector>

#include "classes/ellipse.h"
#include "tests/classes/curves_testing.h"
#include "model/group.h"
#include "tests/tools/tools_testing.h"

namespace {

using namespace classes_testing;

// Drives the ellipse command the way a script would: a test queues mouse points, passes the
// operands as text to ellipse(), and inspects the object that comes back on the operand stack.
// Points left over in the input buffer carry on into the next call, so the tests check count() to
// see what a call consumed. Expected positions go through world(), the same screen-to-plane
// mapping, so no view scale is written into the tests.
class EllipseTool : public tools_testing::Tools {
 protected:
  void SetUp() override {
    curves_testing::wire();
    Tools::SetUp();
    // elStep pops its operand into n and rebuilds steps with n at the end: aload spreads the old
    // elements, pop drops the array that aload leaves on top, and n follows. From an empty array,
    // a call with 1 gives [ 1 ].
    ASSERT_EQ(run("/aEllipseUpdateNameArray { } def /steps [] def "
                  "/elStep { /n exch def /steps [ steps aload pop n ] def } def"),
              0);
  }
  void TearDown() override {
    curves_testing::close();
    Tools::TearDown();
  }
  // Runs "aEllipse" and answers the ellipse of the result group (kept), or
  // null when the group is empty.
  EllipseObj* ellipse(const std::string& call) {
    EXPECT_EQ(run(call + " aEllipse"), 0) << call;
    FeObj v;
    fePopOpStack(&v);
    void* rec = nullptr;
    GObj* o = feFobConvert(&v, "group", &rec) == 0 ? getObj(static_cast<Group*>(rec), 0) : nullptr;
    if (o) {
      // The reference has to be taken before feFree lets go of the popped value, otherwise the
      // ellipse could vanish with its group.
      objRef(o);
      keep(o);
    }
    feFree(&v);
    return ellipseOf(o);
  }
  static std::vector<double> world(int32_t x, int32_t y) {
    const int32_t px[2] = {x, y};
    double w[3];
    vwScreenToWPlane(px, w);
    return {w[0], w[1], w[2]};
  }
  std::vector<int32_t> steps() {
    EXPECT_EQ(run("steps"), 0);
    std::vector<double> r = popReals();
    return {r.begin(), r.end()};
  }
};

// The tests use four of the indices as frame corners: 6 lies opposite 2, and 0 lies opposite 8.
std::vector<double> anchor(const EllipseObj* e, int32_t i) {
  double p[3];
  ellipseAnchor(e, i, p);
  return {p[0], p[1], p[2]};
}

// The frame stores its vectors by column: 0 is A, 1 is B and 2 is the centre, so one vector takes
// an element from each of three rows.
std::vector<double> axis(const EllipseObj* e, int col) { return {e->frame[0][col], e->frame[1][col], e->frame[2][col]}; }

// The size check comes first because the loop indexes want by the length of got; a failure there
// leaves only this helper, not the calling test.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " [" << k << "]";
}

TEST_F(EllipseTool, TypedModeMakesTheEllipseAtTheGivenOrTheBufferedPoint) {
  // With the third operand 1 the point is the centre and the lengths are half axes, so 4 gives A =
  // (4, 0, 0). With 0, further down, the point is a corner and 4 is a whole side, so A is (2, 0,
  // 0).
  EllipseObj* e = ellipse("0 [0 0] 1 [1 2 3] 4 0 2 0.25 (elStep)");
  ASSERT_NE(e, nullptr);
  expectNear(axis(e, 2), {1, 2, 3}, "centre");
  expectNear(axis(e, 0), {4, 0, 0}, "A");
  expectNear(axis(e, 1), {0, 2, 0}, "B");
  EXPECT_EQ(e->flags, kEllipseCentred);
  EXPECT_EQ(e->t1 - e->t0, 2 * M_PI);
  IePoint buffered{};
  vectSet3(buffered.point, 5, 6, 0);
  // One point waits in the input buffer before the call, and it wins over the typed [1 2 3].
  iePreset(&buffered, 1);
  e = ellipse("0 [0 0] 0 [1 2 3] 4 0 2 0.25 (elStep)");
  ASSERT_NE(e, nullptr);
  expectNear(anchor(e, 6), {5, 6, 0}, "the buffered point is the corner");
  expectNear(axis(e, 0), {2, 0, 0}, "half the side");
  EXPECT_EQ(count(), 0) << "the buffer is emptied";
}

TEST_F(EllipseTool, OneTrackedPointPlacesTheEllipse) {
  queue({POINT{120, 80}, POINT{120, 80}});
  EllipseObj* e = ellipse("1 [120 80] 1 [0 0 0] 2 0 1 0.25 (elStep)");
  ASSERT_NE(e, nullptr);
  expectNear(axis(e, 2), world(120, 80), "centre");
  // The callback ran exactly once, with 1 as its operand.
  EXPECT_EQ(steps(), (std::vector<int32_t>{1}));
  EXPECT_EQ(count(), 0);
}

TEST_F(EllipseTool, ADiagonalGivesTheCornersAndAlongXADegenerateEllipse) {
  struct Case {
    const char* what;
    int32_t centred;
    POINT to;
  } cases[] = {{"corners", 0, {180, 140}}, {"centred", 1, {180, 140}}, {"along x", 0, {200, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    queue({POINT{100, 100}, POINT{140, 120}, c.to, c.to});
    EllipseObj* e = ellipse("2 [100 100] " + std::to_string(c.centred) + " [0 0 0] 0 0 0 0 (elStep)");
    ASSERT_NE(e, nullptr);
    const auto p1 = world(100, 100), p2 = world(c.to.x, c.to.y);
    if (c.centred) {
      expectNear(axis(e, 2), p1, "centre");
      expectNear(anchor(e, 2), p2, "a frame corner");
    } else {
      // Which anchor the first corner falls on depends on whether the drag runs up or down the
      // plane's y axis. Both pairings are accepted, as long as the end of the drag is at the
      // opposite corner.
      const bool lowLeft = std::fabs(anchor(e, 6)[0] - p1[0]) < 1e-9 && std::fabs(anchor(e, 6)[1] - p1[1]) < 1e-9;
      expectNear(lowLeft ? anchor(e, 6) : anchor(e, 0), p1, "the first corner");
      expectNear(lowLeft ? anchor(e, 2) : anchor(e, 8), p2, "the opposite corner");
    }
    EXPECT_EQ(e->frame[1][0], 0) << "A along the plane's x axis";
    EXPECT_FALSE(e->flags & kEllipseFrameShown);
    EXPECT_EQ(count(), 0);
    // The end (200, 100) shares its y with the start (100, 100), so the box has no height; the
    // length is compared exactly, without a tolerance.
    if (c.to.y == 100) EXPECT_EQ(vectMag3(axis(e, 1).data()), 0) << "kept as an ellipse with B of length 0";
  }
}

TEST_F(EllipseTool, ThreePointsAndACancelledThird) {
  // Two points dragged out: the third is missing, nothing is made.
  queue({POINT{100, 100}, POINT{130, 100}, POINT{160, 100}});
  // The two points stay in the buffer although nothing is made. The next call therefore needs only
  // one more point from the queue, and takes p1 and p2 from here.
  EXPECT_EQ(ellipse("3 [100 100] 1 [0 0 0] 0 0 0 0 (elStep)"), nullptr);
  EXPECT_EQ(count(), 2);
  // The third point makes it: A = p2 − p1, B = p3 − p2.
  queue({POINT{160, 60}, POINT{160, 60}});
  EllipseObj* e = ellipse("3 [160 60] 1 [0 0 0] 0 0 0 0 (elStep)");
  ASSERT_NE(e, nullptr);
  const auto p1 = world(100, 100), p2 = world(160, 100), p3 = world(160, 60);
  expectNear(axis(e, 2), p1, "centre");
  expectNear(axis(e, 0), {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]}, "A");
  expectNear(axis(e, 1), {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]}, "B");
  EXPECT_EQ(count(), 0);
  // Cancelled after two points: an empty group and nothing left behind.
  ieClear();
  queue({POINT{100, 100}, POINT{130, 110}, POINT{160, 120}});
  EXPECT_EQ(ellipse("3 [100 100] 0 [0 0 0] 0 0 0 0 (elStep)"), nullptr);
  ieClear();
  EXPECT_EQ(count(), 0);
}

}  // namespace
