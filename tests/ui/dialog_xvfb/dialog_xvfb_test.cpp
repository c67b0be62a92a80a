// A dialog of test controls on a real X server: its pixels equal the
// headless store, real Tab keys move the focus frame forward from item 1,
// and a put of "xlate" moves the controls; and the program shows a script's
// dialog where its dialog units say.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/dialog_helpers/testctl.h"
#include "tests/ui/dialog_xvfb/probe_common.h"
#include "tests/ui/inprocess_display.h"
#include "ui/dialog.h"

namespace {

using namespace kit;

using DialogXvfb = InProcessTest;

TEST_F(DialogXvfb, TheProgramShowsAScriptsDialogWhereItsDialogUnitsSay) {
  const Session s = makeSession("options", "");
  const pid_t pid = startFromSources(s,
                                     "/kxopts << /name (Options) /type /dialog /dbox [20 20 120 70] >> aDialog def "
                                     "(options made) print");
  ::Window options = 0;
  EXPECT_TRUE(until([&] { return (options = findWindow(dpy, "Options")) != 0; }, 20000)) << s.logs();
  if (options) {
    const auto [at, size] = placement(dpy, options);
    EXPECT_EQ(std::make_pair(at.x, at.y), std::make_pair(40, 40)) << "the client area's corner";
    EXPECT_EQ(std::make_pair(size.x, size.y), std::make_pair(200, 100));
  }
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("options made"), std::string::npos) << s.logs();
}

// Runs after the program test: its own frame stays on the server until the
// process ends.
TEST_F(DialogXvfb, ControlsShowTheHeadlessPixelsTakeTabAndMoveWithXlate) {
  KX_NEEDS_XDOTOOL();
  std::vector<Snap> store = headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxDialogStore", {"dialog"});
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(std::make_pair(store[0].width, store[0].height), std::make_pair(200, 100));

  startHere();
  if (HasFatalFailure()) return;
  testCtlInit();
  ASSERT_EQ(feExecute(kDialogProbeScript), 0);
  HWND dlg = windList()->hwnd;
  ::Window frame = 0;
  ASSERT_TRUE(pumpFor(10000, [&] { return (frame = findWindow(dpy, "Controls")) != 0; }));
  store[0].x = store[0].y = 0;  // the dialog's window is its client area
  expectShowsHere(frame, store[0], "the X server shows the headless pixels");
  auto shot = [&] { return grabArea(dpy, frame, 0, 0, 200, 100); };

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
    keys("Tab");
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
