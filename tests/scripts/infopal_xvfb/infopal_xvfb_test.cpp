// The info palette on an X server, the program started from its image as a
// user starts it: Ctrl+N opens a document, View > Info Palette (Alt+V, N)
// shows the palette, the line tool draws a line and Return ends the
// command, leaving the line selected. Afterwards the palette shows what the
// headless program's "snap" of it wrote after the same steps, which differs
// from the empty palette it showed before the line.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/display.h"

namespace {

using namespace kit;

constexpr int kLineCell = 2;

class InfoPaletteXvfb : public DisplayTest {
 protected:
  InfoPaletteXvfb() {
    ini = kSmallIni;
    toolsAt = {700, 60};  // where it puts the tool palette
  }
};

TEST_F(InfoPaletteXvfb, ASelectedLineShowsItsLengthAsHeadless) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  const Pixel cell = cellOf(kLineCell);

  // Exit asks whether to save the drawing: it is left unsaved.
  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDNO\n");
  pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);
  const Pixel a = onScreen({120, 120}), b = onScreen({260, 120});

  const Session h = makeSession("headless", ini);
  const fs::path emptyPpm = h.dir / "empty.ppm", shownPpm = h.dir / "shown.ppm";
  runHeadless(h, {},
              input::settle(600) + input::chord("ctrl+n") + input::settle(600) + input::chord("alt+v") +
                  input::pause(100) + "key n\n" + input::pause(300) + "snap pmwtool " + emptyPpm.string() + "\n" +
                  input::move(cell) + "click left\n" + input::pause(300) + input::drag({a, b}) + input::pause(300) +
                  "key enter\n" + input::pause(600) + "snap pmwtool " + shownPpm.string() + "\n" +
                  input::chord("ctrl+q"),
              "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap empty = readSnap(emptyPpm), shown = readSnap(shownPpm);
  ASSERT_GT(shown.width, 0);
  EXPECT_NE(shown.pixels, empty.pixels) << "the palette shows nothing of the line";

  // The first input after start-up may be lost: a click first.
  click(onScreen({300, 200}));
  keys("ctrl+n");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrameNew) != 0; }, 20000)) << onX.logs();
  xdotool({"key", "alt+v", "sleep", "0.3", "key", "n"});
  ASSERT_TRUE(until([&] { return findWindow(dpy, "Info") != 0; }, 20000)) << onX.logs();

  click(cell);
  rest(300);
  drag({a, b}, findWindow(dpy, kFrameNew));
  rest(300);
  keys("Return");
  expectShows(findWindow(dpy, "Info"), shown, "info");

  expectQuits(pid, onX);
  EXPECT_EQ(onX.logs().find("There is no Edit Object Tool"), std::string::npos);
}

}  // namespace
