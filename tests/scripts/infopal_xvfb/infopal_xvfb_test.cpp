// The info palette on an X server, the program started from its image as a
// user starts it: Ctrl+N opens a document, View > Info Palette (Alt+V, N)
// shows the palette, the line tool draws a line and Return ends the
// command, leaving the line selected. Afterwards the palette shows what the
// headless program's "snap" of it wrote after the same steps, which differs
// from the empty palette it showed before the line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_xvfb;
using ui_xvfb::readAll;
using ui_xvfb::until;

// The info palette where the user left it, beside the tool palette.
const std::string kIni = kPaletteIni + "InfoLeft=700\nInfoTop=340\n";
constexpr char kInfoTitle[] = "Info";

class InfoPaletteXvfb : public ProgramSuite {
 protected:
  static std::string infoPalette() {
    return "keydown alt\nkey v\nkeyup alt\n" + pauseSteps(100) + "key n\n" + pauseSteps(300);
  }
};

TEST_F(InfoPaletteXvfb, ASelectedLineShowsItsLengthAsHeadless) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  Snap palette, frame;
  snapPaletteAndFrame(kIni, &palette, &frame);
  ASSERT_FALSE(HasFatalFailure());
  const Pixel cell = {kToolsLeft + palette.x + kLineCell.x, kToolsTop + palette.y + kLineCell.y};

  pid_t pid = 0;
  std::pair<int, int> corner;
  ASSERT_TRUE(startFromImageShown(kIni, &pid, &corner)) << readAll(errPath());
  auto at = [&](int x, int y) { return Pixel{corner.first + frame.x + x, corner.second + frame.y + y}; };
  const Pixel a = at(120, 120), b = at(260, 120);

  const fs::path emptyPpm = home / "empty.ppm", shownPpm = home / "shown.ppm";
  runFromImage(kIni, newDocument() + infoPalette() + "snap pmwtool " + emptyPpm.string() + "\n" +
               moveStep(cell.x, cell.y) + "click left\n" + pauseSteps(300) + dragSteps({a, b}) + pauseSteps(300) +
               "key enter\n" + pauseSteps(600) + "snap pmwtool " + shownPpm.string() +
               "\nkeydown ctrl\nkey q\nkeyup ctrl\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap empty = readSnap(emptyPpm), shown = readSnap(shownPpm);
  ASSERT_GT(shown.width, 0);
  EXPECT_NE(shown.pixels, empty.pixels) << "the palette shows nothing of the line";

  // The first input after start-up may be lost: a click first.
  clickAt(corner, frame.x + 300, frame.y + 200);
  runXdotool({"key", "ctrl+n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrameTitle) != 0; }, 20000))
      << readAll(errPath());
  runXdotool({"key", "alt+v", "sleep", "0.3", "key", "n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kInfoTitle) != 0; }, 20000)) << readAll(errPath());

  std::vector<std::string> draw = mouseAt(cell.x, cell.y);
  draw.insert(draw.end(), {"click", "1", "sleep", "0.3"});
  runXdotool(draw);
  runXdotool(dragCommand({a, b}));
  runXdotool({"sleep", "0.3", "key", "Return"});
  expectWindowShows(xvfb_testing::findFrame(dpy, kInfoTitle), shown);

  expectQuitsCleanly(pid);
  EXPECT_EQ(readAll(errPath()).find("There is no Edit Object Tool"), std::string::npos);
}

}  // namespace
