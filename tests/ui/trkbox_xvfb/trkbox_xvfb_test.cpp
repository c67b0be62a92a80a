// The rubber-band box on a real X server: xdotool presses in a window, drags
// and lets go while the box runs; the box ends at the release and leaves the
// window's pixels as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/src/x11_backend.h"
#include "platform/win/user.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "ui/windproc.h"
#include "gx/gx.h"

namespace {

using ui_xvfb::readAll;
using TrkBoxXvfb = ui_xvfb::Suite;

struct Presses {
  ObjHeader h;
  int32_t downs = 0;
};
int32_t pressMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  if (msg == kObjmWinMessage && a == WM_LBUTTONDOWN) ++static_cast<Presses*>(rec)->downs;
  return 0;
}

TEST_F(TrkBoxXvfb, AnXdotoolDragGivesTheReleaseCornerAndLeavesThePixels) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  startHere();
  if (HasFatalFailure()) return;
  Presses presses{{objClassDefD("tpress", 0, pressMethod), 255}};

  ASSERT_EQ(feExecute("/kxband << /type /dialog /name (Band) /bbox [100 100 300 200] >> aWind def"), 0);
  Wind* band = windList();
  ASSERT_TRUE(band && band->hwnd);
  windAttach(band, &presses);
  ::Window xw = 0;
  ASSERT_TRUE(ui_xvfb::pumpFor(5000, [&] { return (xw = xvfb_testing::findFrame(dpy, "Band")) != 0; }));
  ui_xvfb::pumpFor(500, [] { return false; });
  const std::vector<uint32_t> before = ui_xvfb::grab(dpy, xw, 200, 100);
  ASSERT_FALSE(before.empty());

  // Screen positions of the client points (10, 10), (50, 40), (80, 60).
  auto screen = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(band->hwnd, &p);
    return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)};
  };
  std::vector<std::string> args{"mousemove"};
  auto add = [&](std::vector<std::string> more) { args.insert(args.end(), more.begin(), more.end()); };
  add(screen(10, 10));
  add({"mousedown", "1", "sleep", "0.4", "mousemove"});
  add(screen(50, 40));
  add({"sleep", "0.4", "mousemove"});
  add(screen(80, 60));
  add({"sleep", "0.4", "mouseup", "1"});
  pid_t drag = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home,
                                  home / "xdotool.txt");
  ASSERT_TRUE(ui_xvfb::pumpFor(5000, [&] { return presses.downs > 0; })) << readAll(home / "xdotool.txt");
  gxSetWindow(band->hwnd);
  ASSERT_EQ(feExecute("10 10 aTrkBox"), 0);
  EXPECT_EQ(start_spawn::waitExit(drag, 10000), 0) << readAll(home / "xdotool.txt");
  std::vector<int32_t> out;
  while (feStackDepth(feOperandStack) > 0) {
    FeObj v;
    fePop(feOperandStack, &v);
    out.insert(out.begin(), v.i);
  }
  EXPECT_EQ(out, (std::vector<int32_t>{10, 10, 80, 60}));
  EXPECT_EQ(GetCapture(), HWND{});
  ui_xvfb::pumpFor(300, [] { return false; });
  EXPECT_EQ(ui_xvfb::grab(dpy, xw, 200, 100), before) << "the outlines were all erased";

  windDetach(band, &presses);
  stopHere();
}

}  // namespace
