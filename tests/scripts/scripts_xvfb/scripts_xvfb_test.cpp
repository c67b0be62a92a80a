// The shipped interface on an X server, the program started from its image
// as a user starts it: the frame's client area equals what the headless
// program's "snap" wrote of it, Alt+F opens File as the headless program
// drew it (the reference image), and Ctrl+Q or the frame's close end the
// program with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"
#include "tests/kit/display.h"

namespace {

using namespace kit;

constexpr char kPullDown[] = "scripts_file_pulldown";

platform::gdi::Surface surfaceOf(const std::vector<uint32_t>& px, int width, int height) {
  platform::gdi::Surface s;
  platform::gdi::surfaceAllocate(s, width, height, false, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.row(y)[x] = px[static_cast<size_t>(y * width + x)];
  return s;
}

std::string compareWithReference(const std::vector<uint32_t>& px, int width, int height, const std::string& suffix,
                                 bool update) {
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  fs::create_directories(out);
  return platform::goldenCompare(surfaceOf(px, width, height),
                                 std::string(KX_SOURCE_DIR) + "/tests/golden/" + kPullDown + ".png",
                                 out + "/" + kPullDown + suffix + ".actual.png",
                                 out + "/" + kPullDown + suffix + ".diff.png", update);
}

class ScriptsXvfb : public DisplayTest {
 protected:
  // The program ended by itself with 0, its start-up logged and no error.
  void expectEndedCleanly(pid_t pid, const Session& r) {
    expectExit(pid, r);
    EXPECT_NE(readAll(r.log()).find("[draft.fe] start"), std::string::npos) << r.logs();
  }
};

TEST_F(ScriptsXvfb, FrameAndFileMenuAsHeadlessThenCtrlQEnds) {
  KX_NEEDS_XDOTOOL();
  const Session h = makeSession("headless", kSmallIni);
  const fs::path framePpm = h.dir / "frame.ppm", filePpm = h.dir / "file.ppm";
  // Start-up polls the queue between its phases and takes input steps
  // there; empty steps first let it reach the end of "start".
  runHeadless(h, {},
              input::settle() + "snap mpKestrune " + framePpm.string() + "\n" + input::chord("alt+f") +
                  "snap #32768 " + filePpm.string() + "\nkey esc\nkey esc\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap client = readSnap(framePpm), file = readSnap(filePpm);
  ASSERT_GT(client.width * client.height, 0);
  EXPECT_GT(client.y, 0) << "the bar stands above the client area";
  ASSERT_GT(file.width * file.height, 0);
  EXPECT_EQ(compareWithReference(file.pixels, file.width, file.height, "", golden_update::on()), "");

  const Session onX = makeSession("x", kSmallIni);
  pid_t pid = startOnServer(onX);
  const ::Window f = awaitStart(onX);
  ASSERT_NE(f, 0u);
  expectShows(f, client, "frame");

  // The first input after start-up may be lost on the platform: a click into
  // the client area first.
  const Pixel at = placement(dpy, f).first, inside = {at.x + client.x + 200, at.y + client.y + 200};
  click(inside);
  ::Window pull = 0;
  ASSERT_TRUE(until([&] {
    if (!popupMenu(dpy)) keys("alt+f");
    return until([&] { return (pull = popupMenu(dpy)) != 0; }, 1000);
  }));
  std::string difference;
  EXPECT_TRUE(until([&] {
    const std::vector<uint32_t> shown = clientArea(dpy, pull, file);
    return !shown.empty() && (difference = compareWithReference(shown, file.width, file.height, ".xvfb", false)).empty();
  })) << difference;
  keys("Escape Escape");
  EXPECT_TRUE(until([&] { return popupMenu(dpy) == 0; }));

  click(inside);
  keys("ctrl+q");
  expectEndedCleanly(pid, onX);
}

TEST_F(ScriptsXvfb, TheFramesCloseEndsTheProgram) {
  const Session onX = makeSession("x", kSmallIni);
  pid_t pid = startOnServer(onX);
  const ::Window f = awaitStart(onX);
  ASSERT_NE(f, 0u);
  sendCloseRequest(dpy, f);
  expectEndedCleanly(pid, onX);
}

}  // namespace
