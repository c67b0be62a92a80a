// The real program on an X server shows a dialog of a static text, a check
// box and default and cancel buttons with the headless pixels; a click on
// the check box shows its mark and runs its action, Return runs the
// default's action and Escape the cancel's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/dialog_program.h"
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

using ControlsXvfb = DialogProgramTest;

TEST_F(ControlsXvfb, TheProgramShowsTheHeadlessPixelsAndAnswersClicksAndKeys) {
  KX_NEEDS_XDOTOOL();
  const Snap store = dialogStore("KxControlsStore", kWidth, kHeight);
  ASSERT_FALSE(HasFailure());

  const Session s = makeSession("controls", "");
  pid_t pid = 0;
  const ::Window dialog = startShowing(s, std::string(kControlsScript) + " (controls made) print", "Controls", &pid);
  ASSERT_NE(dialog, 0u);
  expectShows(dialog, store, "the X server shows the headless pixels");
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

  const int before = darkIn(store.pixels, kControlsMark);
  click({at.x + 40, at.y + 85});
  EXPECT_TRUE(logged("check action")) << s.logs();
  EXPECT_TRUE(until([&] {
    const std::vector<uint32_t> px = shot();
    return px.size() == store.pixels.size() && darkIn(px, kControlsMark) > before + 10;
  })) << "the mark shows";
  expectClosesMarked(pid, s, "controls made");
}

}  // namespace
