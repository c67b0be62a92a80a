// The rubber-band box on a real X server: the hand presses in a window, drags
// and lets go while the box runs; the box ends at the release and leaves the
// window's pixels as they were.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fe/class.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "tests/ui/inprocess_display.h"
#include "ui/windproc.h"

namespace {

using namespace kit;
using TrkBoxXvfb = InProcessTest;

struct Presses {
  ObjHeader h;
  int32_t downs = 0;
};
int32_t pressMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  if (msg == kObjmWinMessage && a == WM_LBUTTONDOWN) ++static_cast<Presses*>(rec)->downs;
  return 0;
}

TEST_F(TrkBoxXvfb, ADragGivesTheReleaseCornerAndLeavesThePixels) {
  startHere();
  if (HasFatalFailure()) return;
  Presses presses{{objClassDefD("tpress", 0, pressMethod), 255}};

  ASSERT_EQ(feExecute("/kxband << /type /dialog /name (Band) /bbox [100 100 300 200] >> aWind def"), 0);
  Wind* band = windList();
  ASSERT_TRUE(band && band->hwnd);
  windAttach(band, &presses);
  ::Window xw = 0;
  ASSERT_TRUE(pumpFor(5000, [&] { return (xw = findWindow(dpy, "Band")) != 0; }));
  pumpFor(500, [] { return false; });
  const std::vector<uint32_t> before = grabArea(dpy, xw, 0, 0, 200, 100);
  ASSERT_FALSE(before.empty());

  // Screen positions of the client points (10, 10), (50, 40), (80, 60).
  auto screen = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(band->hwnd, &p);
    return Pixel{p.x, p.y};
  };
  // The hand drags while this process runs the box; the test's own
  // connection is the hand's alone until it lets go.
  std::thread hand([&, path = std::vector<Pixel>{screen(10, 10), screen(50, 40), screen(80, 60)}] { drag(path); });
  const bool pressed = pumpFor(5000, [&] { return presses.downs > 0; });
  if (!pressed) {
    hand.join();
    FAIL() << "the press did not reach the window";
  }
  gxSetWindow(band->hwnd);
  const int rc = feExecute("10 10 aTrkBox");
  hand.join();
  ASSERT_EQ(rc, 0);
  std::vector<int32_t> out;
  while (feStackDepth(feOperandStack) > 0) {
    FeObj v;
    fePop(feOperandStack, &v);
    out.insert(out.begin(), v.i);
  }
  EXPECT_EQ(out, (std::vector<int32_t>{10, 10, 80, 60}));
  EXPECT_EQ(GetCapture(), HWND{});
  pumpFor(300, [] { return false; });
  const std::vector<uint32_t> after = grabArea(dpy, xw, 0, 0, 200, 100);
  if (after != before)
    ADD_FAILURE() << "the outlines were all erased" << differences(after, before, 200) << "; the pictures are "
                  << keep("before.ppm", before, 200, 100).string() << " and "
                  << keep("after.ppm", after, 200, 100).string();

  windDetach(band, &presses);
  stopHere();
}

}  // namespace
