// The trackball: the ball's geometry, drags through the scripted mouse with
// the modifier keys held, the control's reviewed images, "$TBALLMODE" and
// panning a view.
#include "view/tball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fe/api.h"
#include "model/ctm.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "tests/golden_update.h"
#include "tests/platform/gdi_test_util.h"
#include "platform/src/png.h"
#include "tests/view/vwframe_testing.h"
#include "view/vwviewop.h"

namespace {

using namespace vwframe_testing;
using gditest::MemDc;

class Tball : public FrameSheet {
 protected:
  void SetUp() override {
    FrameSheet::SetUp();
    tballInit();
    v = place(100, 50, 300, 250, "View 1");
    ASSERT_TRUE(v);
    activate(v);
  }
  void TearDown() override {
    platform::testing::keyUp(VK_CONTROL);
    platform::testing::keyUp(VK_SHIFT);
    FrameSheet::TearDown();
  }

  struct Dir {
    double eye[3], up[3], right[3];
  };
  Dir dir() const {
    Dir d;
    vectNorm3(v->zoom[0].eye, d.eye);
    vectNorm3(v->zoom[0].up, d.up);
    vectNorm3(vectCross(d.up, d.eye, d.right), d.right);
    return d;
  }
  // A press at start with the button held along the path, keys down first.
  int drag(POINT start, std::vector<POINT> path, std::vector<int> keys = {}, int32_t inset = kTballInset) {
    for (int k : keys) platform::testing::keyDown(k);
    pump();
    dpQueueMouse(static_cast<int32_t>(path.size()), path.data());
    gxSetWindow(window);
    const int32_t at[2] = {start.x, start.y};
    const int rc = tballTrack(at, kControl, inset, true);
    for (int k : keys) platform::testing::keyUp(k);
    pump();
    dpMouseReset();
    return rc;
  }
  static constexpr GxRect kControl{0, 0, 100, 100};
  View* v = nullptr;
};

double dot(const double* a, const double* b) { return vectDot3(a, b); }

TEST(TballBall, SpherePointsAndTheInsideTest) {
  const GxRect r{2, 2, 98, 98};
  struct Case {
    int32_t x, y;
    double px, py, pz;
    bool inside;
  } cases[] = {
      {50, 50, 0, 0, 1, true},   // the middle looks at the viewer
      {98, 50, 1, 0, 0, true},   // the rim lies in the screen
      {50, 2, 0, -1, 0, true},   // up is -y on the screen
      {4, 4, -M_SQRT1_2, -M_SQRT1_2, 0, false},
  };
  for (const Case& c : cases) {
    const int32_t p[2] = {c.x, c.y};
    double s[3];
    tballSpherePoint(r, p, s);
    EXPECT_NEAR(s[0], c.px, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(s[1], c.py, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(s[2], c.pz, 1e-12) << c.x << "," << c.y;
    EXPECT_EQ(tballInside(r, p), c.inside) << c.x << "," << c.y;
  }
}

TEST(TballBall, RotateFallsBackAndKeepsTheStartWithoutAnAxis) {
  double start[16], m[16];
  xformIdentN(4, start);
  // c equal to s: the axis is s × z; with s along z there is none at all.
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  tballRotate(start, z, z, m);
  EXPECT_TRUE(vectEq(16, m, start));
  tballRotate(start, x, z, m);
  double r[3];
  vectXform0(z, m, r);
  EXPECT_NEAR(r[0], 1, 1e-12);
  EXPECT_NEAR(r[2], 0, 1e-12);
}

TEST_F(Tball, ADragFromTheMiddleToTheRimTurnsAQuarter) {
  const Dir before = dir();
  ASSERT_NEAR(before.eye[2], 1, 1e-12);
  ASSERT_EQ(drag({50, 50}, {{70, 50}, {98, 50}}), 0);
  const Dir after = dir();
  EXPECT_NEAR(dot(after.eye, before.eye), 0, 1e-9);
  // The ball's front went right: the view now looks from the left.
  EXPECT_NEAR(after.eye[0], -1, 1e-9);
  EXPECT_NEAR(dot(after.up, before.up), 1, 1e-9);
}

TEST_F(Tball, ModifierKeysLockTheTurn) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    POINT start, end;
    bool eyeKept, upKept, rightKept;
  } cases[] = {
      {"control: about the vertical", {VK_CONTROL}, {50, 50}, {80, 20}, false, true, false},
      {"shift: about the horizontal", {VK_SHIFT}, {50, 50}, {80, 20}, false, false, true},
      {"both: about the line of sight", {VK_CONTROL, VK_SHIFT}, {80, 50}, {50, 20}, true, false, false},
      {"none: free", {}, {50, 50}, {80, 20}, false, false, false},
  };
  for (const Case& c : cases) {
    const double eye[3] = {0, 0, 3}, up[3] = {0, 1, 0};
    ASSERT_EQ(vwViewDirSet(v, nullptr, eye, up, true), 0);
    vwSetCurView(v);
    const Dir before = dir();
    ASSERT_EQ(drag(c.start, {c.end}, c.keys), 0) << c.name;
    const Dir after = dir();
    EXPECT_EQ(std::abs(dot(after.eye, before.eye) - 1) < 1e-9, c.eyeKept) << c.name;
    EXPECT_EQ(std::abs(dot(after.up, before.up) - 1) < 1e-9, c.upKept) << c.name;
    EXPECT_EQ(std::abs(dot(after.right, before.right) - 1) < 1e-9, c.rightKept) << c.name;
  }
}

TEST_F(Tball, StartsOutsideTheBallOrWithoutAViewChangeNothing) {
  const Dir before = dir();
  EXPECT_EQ(drag({3, 3}, {{50, 50}}), kVwOutOfRange);
  EXPECT_EQ(dot(dir().eye, before.eye), 1);
  // Inside the 2-pixel ball, outside the 7-pixel one of "aViewRotate".
  EXPECT_EQ(drag({4, 50}, {{4, 50}}, {}, kTballRotateInset), kVwOutOfRange);
  EXPECT_EQ(dot(dir().eye, before.eye), 1);
  EXPECT_EQ(drag({4, 50}, {{4, 50}}), 0);
  vwSetCurView(nullptr);
  EXPECT_EQ(drag({50, 50}, {{98, 50}}), kVwNoViewNow);
}

// A scrolled view turns about what lies in its middle: a press alone moves
// the pivot there and leaves the picture where it was.
TEST_F(Tball, ThePivotMovesUnderTheMiddleOfTheView) {
  ASSERT_EQ(vwOpScrollView(v, 30, 20), 0);
  vwSetCurView(v);
  const double origin[3] = {0, 0, 0};
  double before[3], after[3], centre[3];
  vwWorldToScreen(origin, before);
  ASSERT_EQ(drag({50, 50}, {{50, 50}}), 0);
  vwWorldToScreen(origin, after);
  EXPECT_NEAR(after[0], before[0], 1e-6);
  EXPECT_NEAR(after[1], before[1], 1e-6);
  vwWorldToScreen(v->zoom[0].centre, centre);
  EXPECT_NEAR(centre[0], (v->screen[0] + v->screen[2]) / 2.0, 1e-6);
  EXPECT_NEAR(centre[1], (v->screen[1] + v->screen[3]) / 2.0, 1e-6);
}

TEST_F(Tball, TheModeBuiltInsAndTheirPreferenceVariable) {
  ASSERT_EQ(feExecute("1 aSetTBallMode aGetTBallMode"), 0);
  FeObj got;
  fePopOpStack(&got);
  double mode = 0;
  feValNum(&got, &mode);
  EXPECT_EQ(mode, 1);
  const std::string file = path("vars");
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, file.c_str(), static_cast<int32_t>(file.size()), kIoWrite | kIoRaw, 6, nullptr), 0);
  ASSERT_EQ(docVarFind("$TBALLMODE")("$TBALLMODE", nullptr, s), 0);
  ASSERT_EQ(ioClose(s), 0);
  struct Case {
    uint32_t flags;
    int32_t mode;
  };
  for (const Case& c : {Case{0, 0}, Case{kDocOpenPrefs | kIoLocked, 0}, Case{kDocOpenPrefs, 1}}) {
    tballSetMode(0);
    ASSERT_EQ(ioOpen(&s, file.c_str(), static_cast<int32_t>(file.size()), kIoRead | kIoRaw, 0, nullptr), 0);
    s->flags |= c.flags;
    ASSERT_TRUE(ioSeek(s, 64));
    ASSERT_EQ(tballVarIO("$TBALLMODE", nullptr, s), 0);
    EXPECT_EQ(tballMode(), c.mode) << c.flags;
    ioClose(s);
  }
}

TEST_F(Tball, PanningScrollsOnceForEachStep) {
  const double offset[2] = {v->zoom[0].offset[0], v->zoom[0].offset[1]};
  const int16_t depth = v->zoomDepth;
  dpQueueMouse(3, std::vector<POINT>{{150, 100}, {160, 105}, {160, 105}}.data());
  gxSetWindow(window);
  const int32_t at[2] = {150, 100};
  ASSERT_EQ(tballPan(at, v), 0);
  EXPECT_EQ(v->zoomDepth, depth + 1) << "one step moved, one stood still";
  // The content follows the mouse: right on the screen, down on the screen.
  EXPECT_GT(v->zoom[0].offset[0], offset[0]);
  EXPECT_LT(v->zoom[0].offset[1], offset[1]);
  EXPECT_EQ(tballPan(at, reinterpret_cast<View*>(sheet)), 0) << "no move, no scroll";
  dpQueueMouse(2, std::vector<POINT>{{150, 100}, {151, 100}}.data());
  EXPECT_EQ(tballPan(at, reinterpret_cast<View*>(sheet)), kVwBadObject);
  dpMouseReset();
}

// Three orientations, the cube above and the sphere below, into a memory
// device context; the last view looks from below, so +z points away and its
// cap shows mirrored on the near side.
TEST_F(Tball, TheControlAsCubeAndSphere) {
  MemDc mem(300, 200);
  const double dirs[3][2][3] = {
      {{0, 0, 1}, {0, 1, 0}},      // down z
      {{1, -1, 1}, {0, 0, 1}},     // from the front right, above
      {{-1, 0.5, -1}, {0, 1, 0}},  // from below
  };
  for (int mode = 0; mode < 2; ++mode) {
    ASSERT_EQ(feExecute(mode ? "1 aSetTBallMode" : "0 aSetTBallMode"), 0);
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(vwViewDirSet(v, nullptr, dirs[k][0], dirs[k][1], true), 0);
      vwSetCurView(v);
      const HDC was = gxSetDC(mem.dc);
      tballDraw(GxRect{k * 100, mode * 100, k * 100 + 100, mode * 100 + 100});
      gxSetDC(was);
    }
  }
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  EXPECT_EQ(platform::goldenCompare(mem.surf(), std::string(KX_SOURCE_DIR) + "/tests/golden/tball_controls.png",
                                    out + "/tball_controls.actual.png", out + "/tball_controls.diff.png",
                                    golden_update::on()),
            "");
}

}  // namespace
