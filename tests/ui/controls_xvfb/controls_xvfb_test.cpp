// The real program on an X server shows a dialog of a static text, a check
// box and default and cancel buttons with the headless pixels; a click on
// the check box shows its mark and runs its action, Return runs the
// default's action and Escape the cancel's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/display.h"
#include "tests/ui/controls_xvfb/controls_script.h"

namespace {

using namespace kit;

constexpr int kWidth = 300, kHeight = 100;

int darkIn(const std::vector<uint32_t>& px, const int* r) {
  int n = 0;
  for (int y = r[1]; y < r[3]; ++y)
    for (int x = r[0]; x < r[2]; ++x) n += (px[static_cast<size_t>(y * kWidth + x)] & 0xFF) < 0x40;
  return n;
}

using ControlsXvfb = DisplayTest;

TEST_F(ControlsXvfb, TheProgramShowsTheHeadlessPixelsAndAnswersClicksAndKeys) {
  KX_NEEDS_XDOTOOL();
  std::vector<Snap> store = headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxControlsStore", {"controls"});
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(std::make_pair(store[0].width, store[0].height), std::make_pair(kWidth, kHeight));
  store[0].x = store[0].y = 0;  // the dialog's window is its client area

  const Session s = makeSession("controls", "");
  const pid_t pid = startFromSources(s, std::string(kControlsScript) + " (controls made) print");
  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = findWindow(dpy, "Controls")) != 0; }, 20000)) << s.logs();
  expectShows(dialog, store[0], "the X server shows the headless pixels");
  auto shot = [&] { return grabArea(dpy, dialog, 0, 0, kWidth, kHeight); };
  auto logged = [&](const std::string& text) {
    return until([&] { return readAll(s.feLog()).find(text) != std::string::npos; }, 5000);
  };

  // Keys go to the dialog once a click on its empty corner made it active.
  const Pixel at = placement(dpy, dialog).first;
  click({at.x + 295, at.y + 95});
  keys("Return");
  EXPECT_TRUE(logged("ok action")) << s.logs();
  keys("Escape");
  EXPECT_TRUE(logged("cancel action")) << s.logs();

  const int before = darkIn(store[0].pixels, kControlsMark);
  click({at.x + 40, at.y + 85});
  EXPECT_TRUE(logged("check action")) << s.logs();
  EXPECT_TRUE(until([&] {
    const std::vector<uint32_t> px = shot();
    return px.size() == store[0].pixels.size() && darkIn(px, kControlsMark) > before + 10;
  })) << "the mark shows";
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("controls made"), std::string::npos) << s.logs();
}

}  // namespace
