// Poly-curves on a real X server: a red square with a red square hole in a
// sheet window, stored in the document's model and drawn with its corner
// markers, the server showing exactly what the window store holds; and the
// reviewed picture's pcurves drawn into a window of their own, the server
// showing exactly what the same calls draw into a memory store.
#include <algorithm>
#include <cstdlib>
#include <memory>

// The class fixtures first: the X11 headers define names they use.
#include "tests/classes/classes_testing.h"

#include "classes/line.h"
#include "classes/pcurve.h"
#include "classes/surface.h"
#include "model/group.h"
#include "tests/classes/pcurve_testing.h"
#include "tests/classes/pcurve_scene.h"
#include "tests/classes/sheet_scene.h"

namespace {

using PcurveXvfb = sheet_scene::SheetScene;

GObj* redSquare(double x, double y, double size) { return pcurve_testing::squareOfLines(x, y, size, 1); }

TEST_F(PcurveXvfb, ASheetWindowShowsAPcurveWithAHoleAsTheStoreHoldsIt) {
  openSheet();
  if (HasFatalFailure()) return;
  surfaceSeams.pcurveInit = pcurveInit;
  surfaceSeams.pcurveExit = pcurveExit;
  surfaceInit(gobjectClass());
  GObj* outer = redSquare(cx - 1.5, cy - 1.0, 3.0);
  Group* hole = grpObj(redSquare(cx - 0.5, cy - 0.4, 0.8));
  EXPECT_EQ(pcurveAttachHoles(outer, hole), 1);
  grpFree(hole);
  outer->color = 1;
  store(outer);
  const std::vector<uint32_t> pixels = shown();
  if (HasFatalFailure()) return;
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFF0000u), 0);
  closeSheet();
  surfaceExit();
  surfaceSeamsReset();
}

// ---- The reviewed picture in a window of its own -----------------------------------------

using pcurve_scene::PcurveScene;

TEST_F(PcurveScene, TheWindowShowsWhatTheHeadlessStoreHolds) {
  open();
  if (HasFatalFailure()) return;
  const std::vector<GObj*> scene = pcurve_testing::holeCornersScene();
  for (GObj* o : scene) world.keep(o);
  kit::Snap want;
  want.width = kW, want.height = kH, want.x = want.y = 0;
  {
    gxtest::MemDc store(kW, kH);
    drawScene(store.dc, scene);
    EXPECT_EQ(classes_testing::goldenMatches(store, "pcurve_hole_corners"), "") << "the headless test's picture";
    for (uint32_t px : store.pixels()) want.pixels.push_back(px & 0xFFFFFF);
  }
  // Not blank: the pcurves were drawn.
  ASSERT_GT(std::count(want.pixels.begin(), want.pixels.end(), want.pixels[0]), 0);
  ASSERT_NE(std::count(want.pixels.begin(), want.pixels.end(), want.pixels[0]), kW * kH);
  HDC dc = GetDC(frame);
  ASSERT_TRUE(dc);
  drawScene(dc, scene);
  ReleaseDC(frame, dc);
  expectShowsHere(xwin, want, "pcurve_scene");
}

}  // namespace
