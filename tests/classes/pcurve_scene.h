// A window of the reviewed pictures' size on the kit's server with the
// drawing classes and the poly-curve class started in this process: what is
// drawn into it can be held against what the same calls draw into a memory
// store (the headless rendering).
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

// The class fixtures first: the X11 headers define names they use.
#include "tests/classes/classes_testing.h"

#include "classes/pcurve.h"
#include "classes/surface.h"
#include "model/group.h"
#include "tests/classes/sheet_scene.h"

namespace pcurve_scene {

// The pcurves of the reviewed picture drawn into a popup window of the
// picture's size, and the same calls into a memory store (the headless
// rendering): the server comes to show the store whole.
class PcurveScene : public kit::InProcessTest {
 protected:
  void TearDown() override {
    if (started) {
      world.stopClasses();
      surfaceExit();
      surfaceSeamsReset();
      gx.reset();
    }
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    InProcessTest::TearDown();
  }
  // This process on the server, the window shown and settled, the classes
  // started; check HasFatalFailure.
  void open() {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("PLATFORM_BACKEND", "x11", 1);
    MSG m;
    PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(platform::x11::active());
    // The drawing tests' window: nothing paints it but the test.
    frame = vwdraw_testing::makeWindow(kW, kH);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(kit::pumpFor(10000, [&] { return (xwin = kit::findWindow(dpy, "draw")) != 0; }));
    ASSERT_TRUE(kit::settled(dpy, xwin));
    gx = std::make_unique<gxtest::GxLayer>();
    world.startClasses();
    if (HasFatalFailure()) return;
    surfaceSeams.pcurveInit = pcurveInit;
    surfaceSeams.pcurveExit = pcurveExit;
    surfaceInit(gobjectClass());
    started = true;
  }
  // The scene drawn white-backed into the device context.
  void drawScene(HDC dc, const std::vector<GObj*>& scene) {
    gxtest::PortOn port(dc);
    const GxRect all{0, 0, kW, kH};
    gxFillRect(&all, 0);
    grpBegin();
    for (GObj* o : scene) grpAdd(o);
    Group* g = grpEnd();
    vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, &all, kGxCopy);
    for (GObj* o : scene) objRef(o);
    grpFree(g);
  }

  static constexpr int kW = vwdraw_testing::kSceneW, kH = vwdraw_testing::kSceneH;
  classes_testing::ClassWorld world;
  std::unique_ptr<gxtest::GxLayer> gx;
  HWND frame{};
  ::Window xwin = 0;
  bool started = false;
};

}  // namespace pcurve_scene
