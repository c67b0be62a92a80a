// "aWallTrack" with scripted mouse input: the wall's side follows the keys
// held while it is tracked; "aWallCreate" from attribute pairs.
#include "classes/contain.h"
#include "classes/wall.h"
#include "fe/class.h"
#include "model/group.h"
#include "model/sieve.h"
#include "tests/tools/tools_testing.h"

namespace {

using namespace tools_testing;

// Runs the wall built-ins as scripts do: aWallTrack reads queued mouse points and held keys,
// aWallCreate reads attribute pairs, and madeWall takes the resulting group off the operand stack.
// aWallTrack also leaves a boolean on top of the group, so fePopBool has to come before madeWall.
// The wall hooks are set before the base set-up and reset after the base tear-down, so both run
// with them in place.
class WallTrack : public Tools {
 protected:
  void SetUp() override {
    containSeams.wallInit = wallInit;
    containSeams.wallExit = wallExit;
    Tools::SetUp();
    ASSERT_EQ(feExecute("/aWallsUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    Tools::TearDown();
    containSeamsReset();
  }
  // The group the built-in left and its wall (null when none), put in the
  // model as a script would.
  WallObj* madeWall() {
    FeObj v;
    fePopOpStack(&v);
    Group* g = nullptr;
    EXPECT_EQ(feFobConvert(&v, "group", reinterpret_cast<void**>(&g)), 0);
    GObj* o = g ? getObj(g, 0) : nullptr;
    // The wall goes into the model before the popped group value is freed.
    if (o) sieveInsert(m->sieve, o);
    feFree(&v);
    return wallOf(o);
  }
  static std::vector<double> world(int32_t x, int32_t y) {
    const int32_t px[2] = {x, y};
    double w[3];
    vwScreenToWPlane(px, w);
    return {w[0], w[1], w[2]};
  }
  static void pump() {
    MSG m;
    // Messages without a window are taken off the queue but not dispatched.
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE))
      if (m.hwnd) DispatchMessageA(&m);
  }
};

TEST_F(WallTrack, TheSideFollowsTheModifierKeys) {
  struct Case {
    std::vector<int> keys;
    int16_t side;
  } cases[] = {{{}, 1}, {{VK_SHIFT}, -1}, {{VK_CONTROL}, 0}, {{VK_CONTROL, VK_SHIFT}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    for (int k : c.keys) platform::testing::keyDown(k);
    // Lets the key messages arrive before tracking starts.
    pump();
    queue({POINT{100, 100}, POINT{150, 100}, POINT{200, 120}});
    ASSERT_EQ(run("[100 100] 2.5 aWallTrack"), 0);
    for (int k : c.keys) platform::testing::keyUp(k);
    pump();
    EXPECT_EQ(fePopBool(), 1);
    WallObj* w = madeWall();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->side, c.side);
    EXPECT_EQ(w->thickness, 2.5);
    double p0[3], p1[3];
    wallStart(w, p0);
    wallEnd(w, p1);
    EXPECT_EQ(std::vector<double>(p0, p0 + 3), world(100, 100));
    // The end is the last queued point; the middle one leaves no trace in the wall.
    EXPECT_EQ(std::vector<double>(p1, p1 + 3), world(200, 120));
    EXPECT_EQ(count(), 0);  // the buffer is emptied
  }
}

TEST_F(WallTrack, OnePointMakesNoWall) {
  queue({POINT{100, 100}});
  ASSERT_EQ(run("[100 100] 1 aWallTrack"), 0);
  // Only the false result is popped, as no group is expected beneath it.
  EXPECT_EQ(fePopBool(), 0);
}

TEST_F(WallTrack, CreateTakesPairsInOrder) {
  ASSERT_EQ(run("[/pt0 [1 2 0] /pt1 [5 2 0] /thickness 3 /side 0] aWallCreate"), 0);
  WallObj* w = madeWall();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->thickness, 3);
  EXPECT_EQ(w->side, 0);
  double c[4][3];
  wallCorners(w, c);
  // Opposite corners of a centred wall 3 thick: y = 2 - 1.5 = 0.5 and 2 + 1.5 = 3.5.
  EXPECT_EQ(std::vector<double>({c[0][0], c[0][1], c[2][0], c[2][1]}), (std::vector<double>{1, 0.5, 5, 3.5}));
  EXPECT_EQ(run("5 aWallCreate"), FE_TYPECHECK);
  // Drops whatever the failed call left, so the next run starts on an empty stack.
  if (feOperandStack) feStackClear(feOperandStack);
  EXPECT_NE(run("[/thickness (thick)] aWallCreate"), 0);
}

}  // namespace
