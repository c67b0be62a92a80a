// The File menu's documents on an X server, the program started from its
// image as a user starts it: Ctrl+N opens "Document 1" and the frame shows
// what the headless program's "snap" wrote after the same keys; Ctrl+P and
// Return in "Print" write one PDF, and an alert says where; Ctrl+W closes the clean document without
// a question, and Ctrl+Q ends the program with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kit/display.h"

namespace {

using namespace kit;

size_t pdfCount(const Session& r) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(r.prints())) n += e.path().extension() == ".pdf";
  return n;
}

using DocsXvfb = DisplayTest;

TEST_F(DocsXvfb, NewPrintCloseAndExitAsAUserDoesThem) {
  KX_NEEDS_XDOTOOL();
  const Session h = makeSession("headless", kSmallIni);
  const fs::path framePpm = h.dir / "frame.ppm";
  runHeadless(h, {},
              input::settle() + input::chord("ctrl+n") + input::settle() + "snap mpKestrune " + framePpm.string() +
                  "\n" + input::chord("ctrl+q"));
  ASSERT_FALSE(HasFatalFailure());
  const Snap client = readSnap(framePpm);
  ASSERT_GT(client.width * client.height, 0);

  const Session onX = makeSession("x", kSmallIni);
  pid_t pid = startOnServer(onX);
  ::Window f = awaitStart(onX);
  ASSERT_NE(f, 0u);
  const Pixel at = placement(dpy, f).first;

  // The first input after start-up may be lost: a click first, then Ctrl+N
  // once, waited for long enough that a second is never sent.
  click({at.x + client.x + 200, at.y + client.y + 200});
  keys("ctrl+n");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrameNew) != 0; }, 20000)) << onX.logs();
  expectShows(findWindow(dpy, kFrameNew), client, "frame");

  keys("ctrl+p");
  ASSERT_TRUE(awaitWindow(dpy, "Print", 20000) != 0) << windowList(dpy);
  keys("Return");
  EXPECT_TRUE(until([&] { return pdfCount(onX) == 1; }, 20000));
  // An alert says where the file went; Return closes it.
  ASSERT_TRUE(awaitWindow(dpy, kFrame, 20000) != 0) << onX.logs();
  keys("Return");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrame) == 0; }, 20000));

  // A clean document closes without a question.
  keys("ctrl+w");
  EXPECT_TRUE(until([&] { return findWindow(dpy, kFrameNew) == 0; }, 20000));
  EXPECT_EQ(findWindow(dpy, "Close"), 0u);

  expectQuits(pid, onX);
  EXPECT_EQ(pdfCount(onX), 1u);
}

}  // namespace
