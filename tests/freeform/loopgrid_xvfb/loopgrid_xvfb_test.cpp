// The four-sided grid on a real X server: the face of arcs and the dotted
// grid "aLoopDiv4" draws over it, drawn into a window of the reviewed
// picture's size, show exactly what the same calls draw into a memory store,
// which is the headless test's picture.
#include <algorithm>

// The class fixtures first: the X11 headers define names they use.
#include "tests/classes/pcurve_scene.h"

#include "freeform/loop.h"
#include "tests/freeform/loopgrid_scene.h"

namespace {

class LoopGridXvfb : public pcurve_scene::PcurveScene {
 protected:
  void TearDown() override {
    if (face) objDeRef(&face);
    loopClose();
    PcurveScene::TearDown();
  }
  GObj* face = nullptr;
};

TEST_F(LoopGridXvfb, TheWindowShowsTheHeadlessGrid) {
  open();
  if (HasFatalFailure()) return;
  face = loopgrid_scene::pillow();
  ASSERT_NE(face, nullptr);
  objRef(face);
  kit::Snap want;
  want.width = kW, want.height = kH, want.x = want.y = 0;
  {
    gxtest::MemDc store(kW, kH);
    loopgrid_scene::draw(store.dc, face);
    EXPECT_EQ(classes_testing::goldenMatches(store, "loop_grid"), "") << "the headless test's picture";
    for (uint32_t px : store.pixels()) want.pixels.push_back(px & 0xFFFFFF);
  }
  ASSERT_NE(std::count(want.pixels.begin(), want.pixels.end(), want.pixels[0]), kW * kH);
  HDC dc = GetDC(frame);
  ASSERT_TRUE(dc);
  loopgrid_scene::draw(dc, face);
  ReleaseDC(frame, dc);
  expectShowsHere(xwin, want, "loop_grid");
}

}  // namespace
