// The loop built-ins' feedback on a real X server: the faces of a square
// with a diagonal (and a line in no face) drawn as feedback into a window of
// the reviewed picture's size show exactly what the same calls draw into a
// memory store, which is the headless test's picture.
#include <algorithm>

// The class fixtures first: the X11 headers define names they use.
#include "tests/classes/pcurve_scene.h"

#include "classes/line.h"
#include "freeform/loop.h"
#include "model/ctm.h"

namespace {

class LoopFeedbackXvfb : public pcurve_scene::PcurveScene {
 protected:
  void TearDown() override {
    loopClose();
    PcurveScene::TearDown();
  }
  // The window open and the loop graph of the headless test built (without
  // pcurves: the graph alone); check HasFatalFailure.
  void openWithGraph() {
    open();
    if (HasFatalFailure()) return;
    loopGraphFree(&loopGraph);
    const double segs[][4] = {{2, 2, 8, 2}, {8, 2, 8, 8}, {8, 8, 2, 8}, {2, 8, 2, 2}, {2, 2, 8, 8}, {8, 8, 14, 10}};
    // The graph's counts are the lines' only ones.
    for (const auto& s : segs) {
      const double p0[3] = {s[0], s[1], 0}, p1[3] = {s[2], s[3], 0};
      ASSERT_TRUE(loopAddCurve(&loopGraph, lineMake(p0, p1)));
    }
    loopMakeJunctions(&loopGraph);
    loopMakePaths(&loopGraph);
    loopMakeFaces(&loopGraph);
    ASSERT_EQ(loopGraph.faces.size(), 2u);
  }
  // The feedback drawn white-backed into the device context.
  static void drawFeedback(HDC dc) {
    gxtest::PortOn port(dc);
    const GxRect all{0, 0, kW, kH};
    gxFillRect(&all, 0);
    ctmPush();
    ctmSet(vwdraw_testing::kSceneXform, 0);
    loopDrawFeedback(&loopGraph);
    ctmPop();
  }
};

TEST_F(LoopFeedbackXvfb, TheWindowShowsTheHeadlessFeedback) {
  openWithGraph();
  if (HasFatalFailure()) return;
  kit::Snap want;
  want.width = kW, want.height = kH, want.x = want.y = 0;
  {
    gxtest::MemDc store(kW, kH);
    drawFeedback(store.dc);
    EXPECT_EQ(classes_testing::goldenMatches(store, "loop_feedback"), "") << "the headless test's picture";
    for (uint32_t px : store.pixels()) want.pixels.push_back(px & 0xFFFFFF);
  }
  ASSERT_NE(std::count(want.pixels.begin(), want.pixels.end(), want.pixels[0]), kW * kH);
  HDC dc = GetDC(frame);
  ASSERT_TRUE(dc);
  drawFeedback(dc);
  ReleaseDC(frame, dc);
  expectShowsHere(xwin, want, "loop_feedback");
}

}  // namespace
