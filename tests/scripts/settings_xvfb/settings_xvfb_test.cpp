// The Units dialog on an X server, the program started from its image as a
// user starts it: Ctrl+N, then Alt+W and U open it, and its window shows
// what the headless program's "snap" wrote after the same keys; Esc closes
// it and Ctrl+Q ends the program with 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/display.h"

namespace {

using namespace kit;

using SettingsXvfb = DisplayTest;

TEST_F(SettingsXvfb, TheUnitsDialogFromTheKeyboardShowsAsHeadless) {
  KX_NEEDS_XDOTOOL();
  const Session h = makeSession("headless", kSmallIni);
  const fs::path unitsPpm = h.dir / "units.ppm";
  runHeadless(h, {},
              input::settle() + input::chord("ctrl+n") + input::settle() + input::chord("alt+w") + "key u\n" +
                  input::settle() + "snap pmwdlg " + unitsPpm.string() + "\nkey escape\n" + input::settle() +
                  input::chord("ctrl+q"));
  ASSERT_FALSE(HasFatalFailure());
  const Snap units = readSnap(unitsPpm);
  ASSERT_GT(units.width * units.height, 0) << h.logs();

  const Session onX = makeSession("x", kSmallIni);
  pid_t pid = startOnServer(onX);
  const ::Window f = awaitStart(onX);
  ASSERT_NE(f, 0u);
  const Pixel at = placement(dpy, f).first;

  // The first input after start-up may be lost: a click first.
  click({at.x + 200, at.y + 200});
  keys("ctrl+n");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrameNew) != 0; }, 20000)) << onX.logs();
  keys("alt+w u");
  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = findWindow(dpy, "Units")) != 0; }, 20000)) << onX.logs();
  expectShows(dialog, units, "units");

  keys("Escape");
  EXPECT_TRUE(until([&] { return findWindow(dpy, "Units") == 0; }, 20000));
  expectQuits(pid, onX);
}

}  // namespace
