// The tool palette and the line tool on an X server, the program started
// from its image as a user starts it: Ctrl+N opens a document, a click on
// the palette picks the line tool, a drag draws a line and a second drag
// ends near the first line's end. Afterwards the frame shows what the
// headless program's "snap" wrote after the same steps, save that its drag
// ended on the end itself: the snap took the server's there (the
// exclusive-or feedback while dragging is not compared: when it is drawn
// depends on timing).
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/display.h"

namespace {

using namespace kit;

constexpr int kLineCell = 2;

class ToolPaletteXvfb : public DisplayTest {
 protected:
  ToolPaletteXvfb() {
    ini = kSmallIni;
    toolsAt = {700, 60};  // where it puts the tool palette
  }
};

TEST_F(ToolPaletteXvfb, ThePaletteLineSnapsOntoAnEndAsHeadless) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  const Pixel cell = cellOf(kLineCell);

  // The frame sits where the server put it; both programs are driven there.
  // Exit asks whether to save the drawing: it is left unsaved.
  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDNO\n");
  pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);
  const Pixel a = onScreen({120, 120}), b = onScreen({260, 120}), c = onScreen({200, 220}),
              nearB = onScreen({263, 122});

  const Session h = makeSession("headless", ini);
  const fs::path endPpm = h.dir / "end.ppm";
  runHeadless(h, {},
              input::settle(600) + input::chord("ctrl+n") + input::settle(600) + input::move(cell) + "click left\n" +
                  input::pause(300) + input::drag({a, b}) + input::pause(300) + input::move(c) + "down left\n" +
                  input::pause(200) + input::move(b) + input::pause(300) + "up left\n" + input::pause(600) +
                  "key enter\n" + input::pause(300) + "snap mpKestrune " + endPpm.string() + "\n" +
                  input::chord("ctrl+q"),
              "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap end = readSnap(endPpm);
  ASSERT_GT(end.width, 0);

  // The first input after start-up may be lost: a click first.
  click(onScreen({300, 200}));
  keys("ctrl+n");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrameNew) != 0; }, 20000)) << onX.logs();

  click(cell);
  rest(300);
  drag({a, b}, findWindow(dpy, kFrameNew));
  moveTo(c);
  press();
  rest(200);
  moveTo(nearB);
  rest(300);
  release();
  rest(600);
  keys("Return");
  expectShows(findWindow(dpy, kFrameNew), end, "end");

  expectQuits(pid, onX);
}

}  // namespace
