// A dialog of test controls on a real X server: its pixels equal the
// headless store, real Tab keys move the focus frame forward from item 1,
// and a put of "xlate" moves the controls; and the program shows a script's
// dialog where its dialog units say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/src/x11_backend.h"
#include "platform/win/user.h"
#include "tests/ui/dialog_helpers/testctl.h"
#include "tests/ui/dialog_xvfb/probe_common.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"
#include "ui/dialog.h"
#include "ui/uifont.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using ui_xvfb::pumpFor;
using ui_xvfb::readAll;

using DialogXvfb = ui_xvfb::Suite;

TEST_F(DialogXvfb, TheProgramShowsAScriptsDialogWhereItsDialogUnitsSay) {
  pid_t pid = startProgram(KX_PROGRAM_DIR,
                           "/kxopts << /name (Options) /type /dialog /dbox [20 20 120 70] >> aDialog def "
                           "(options made) print");
  ::Window options = 0;
  EXPECT_TRUE(ui_xvfb::until([&] { return (options = xvfb_testing::findFrame(dpy, "Options")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  if (options) {
    const auto [at, size] = ui_xvfb::placement(dpy, options);
    EXPECT_EQ(at, std::make_pair(40, 40)) << "the client area's corner";
    EXPECT_EQ(size, std::make_pair(200, 100));
  }
  closeProgram(pid, "options made");
}

// Runs after the program test: its own frame stays on the server until the
// process ends.
TEST_F(DialogXvfb, ControlsShowTheHeadlessPixelsTakeTabAndMoveWithXlate) {
  const fs::path expected = home / "dialog.ppm";
  pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxDialogStore", {expected.string()},
                                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "helper.txt");
  ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
  int w = 0, h = 0;
  const std::vector<uint32_t> store = ui_xvfb::readPpm(expected, &w, &h);
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(200, 100));

  startHere();
  if (HasFatalFailure()) return;
  testCtlInit();
  ASSERT_EQ(feExecute(kDialogProbeScript), 0);
  HWND dlg = windList()->hwnd;
  ::Window frame = 0;
  ASSERT_TRUE(pumpFor(10000, [&] { return (frame = xvfb_testing::findFrame(dpy, "Controls")) != 0; }));
  auto shot = [&] { return ui_xvfb::grab(dpy, frame, 200, 100); };
  EXPECT_TRUE(pumpFor(5000, [&] { return shot() == store; })) << "the X server shows the headless pixels";

  // Controls at 10, 70 and 130 (dialog units times two); the focus frame is black.
  const int lefts[] = {10, 70, 130};
  auto framed = [&](const std::vector<uint32_t>& px) {
    int at = -1;
    for (int i = 0; i < 3; ++i)
      if (px.size() == 20000 && px[static_cast<size_t>(10 * 200 + lefts[i])] == 0) at = i;
    return at;
  };
  SetActiveWindow(dlg);
  std::vector<int> order;
  for (int k = 0; k < 3; ++k) {
    const KeyCode tab = XKeysymToKeycode(dpy, XK_Tab);
    XTestFakeKeyEvent(dpy, tab, True, CurrentTime);
    XTestFakeKeyEvent(dpy, tab, False, CurrentTime);
    XFlush(dpy);
    const int want = (k + 1) % 3;
    pumpFor(3000, [&] { return framed(shot()) == want; });
    order.push_back(framed(shot()));
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0})) << "the focus frame after each Tab";

  ASSERT_EQ(feExecute("kxd /xlate [0 40] put"), 0);
  const COLORREF c = testCtlColour(0);
  const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  EXPECT_TRUE(pumpFor(5000, [&] {
    std::vector<uint32_t> px = shot();
    return px.size() == 20000 && px[static_cast<size_t>(60 * 200 + 20)] == rgb;
  })) << "item 0 drawn 40 pixels lower";

  feExecute("/kxd null def");
  stopHere();
  testCtlExit();
}

}  // namespace
