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
using tool_xvfb::dragCommand;
using tool_xvfb::dragSteps;
using tool_xvfb::mouseAt;
using tool_xvfb::moveStep;
using tool_xvfb::pauseSteps;
using tool_xvfb::Pixel;
using tool_xvfb::readSnap;
using tool_xvfb::Snap;
using ui_xvfb::readAll;
using ui_xvfb::until;

// Both palettes where the user left them, the same on both displays.
constexpr int kPaletteLeft = 700, kPaletteTop = 60;
constexpr char kIni[] =
    "[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n"
    "\n[Memory]\nReserve=128000\n\n[Palette]\nToolsLeft=700\nToolsTop=60\nInfoLeft=700\nInfoTop=340\n";
constexpr char kFrame[] = "Kestrune v8 SP1";
constexpr char kInfoTitle[] = "Info";
// The line tool's cell (third tool: first column, second row), from the
// tool palette's client corner.
constexpr Pixel kLineCell = {15, 43};

class InfoPaletteXvfb : public tool_xvfb::ProgramSuite {
 protected:
  void runFromImage(const std::string& steps) { ProgramSuite::runFromImage(kIni, steps); }
  static std::string infoPalette() {
    return "keydown alt\nkey v\nkeyup alt\n" + pauseSteps(100) + "key n\n" + pauseSteps(300);
  }
  static std::string quit() { return "keydown ctrl\nkey q\nkeyup ctrl\n"; }
};

TEST_F(InfoPaletteXvfb, ASelectedLineShowsItsLengthAsHeadless) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  // Where the tool palette's and the frame's client areas begin.
  const fs::path palettePpm = home / "palette.ppm", framePpm = home / "frame.ppm";
  runFromImage(newDocument() + "snap pmwxtool " + palettePpm.string() + "\nsnap mpKestrune " + framePpm.string() +
               "\n" + quit());
  ASSERT_FALSE(HasFatalFailure());
  const Snap palette = readSnap(palettePpm), frame = readSnap(framePpm);
  ASSERT_GT(palette.width * frame.width, 0);
  const Pixel cell = {kPaletteLeft + palette.x + kLineCell.x, kPaletteTop + palette.y + kLineCell.y};

  pid_t pid = spawnFromImage(home, kIni, "", true);
  ::Window f = 0;
  ASSERT_TRUE(until([&] { return (f = xvfb_testing::findFrame(dpy, kFrame)) != 0; }, 30000)) << readAll(errPath());
  ASSERT_TRUE(until([&] { return readAll(errPath()).find("[draft.fe] start") != std::string::npos; }, 30000));
  const auto corner = ui_xvfb::placement(dpy, f).first;
  auto at = [&](int x, int y) { return Pixel{corner.first + frame.x + x, corner.second + frame.y + y}; };
  const Pixel a = at(120, 120), b = at(260, 120);

  const fs::path emptyPpm = home / "empty.ppm", shownPpm = home / "shown.ppm";
  runFromImage(newDocument() + infoPalette() + "snap pmwtool " + emptyPpm.string() + "\n" +
               moveStep(cell.x, cell.y) + "click left\n" + pauseSteps(300) + dragSteps({a, b}) + pauseSteps(300) +
               "key enter\n" + pauseSteps(600) + "snap pmwtool " + shownPpm.string() + "\n" + quit());
  ASSERT_FALSE(HasFatalFailure());
  const Snap empty = readSnap(emptyPpm), shown = readSnap(shownPpm);
  ASSERT_GT(shown.width, 0);
  EXPECT_NE(shown.pixels, empty.pixels) << "the palette shows nothing of the line";

  // The first input after start-up may be lost: a click first.
  clickAt(corner, frame.x + 300, frame.y + 200);
  runXdotool({"key", "ctrl+n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, tool_xvfb::kFrameTitle) != 0; }, 20000))
      << readAll(errPath());
  runXdotool({"key", "alt+v", "sleep", "0.3", "key", "n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kInfoTitle) != 0; }, 20000)) << readAll(errPath());

  std::vector<std::string> draw = mouseAt(cell.x, cell.y);
  draw.insert(draw.end(), {"click", "1", "sleep", "0.3"});
  runXdotool(draw);
  runXdotool(dragCommand({a, b}));
  runXdotool({"sleep", "0.3", "key", "Return"});
  expectWindowShows(xvfb_testing::findFrame(dpy, kInfoTitle), shown);

  runXdotool({"key", "ctrl+q"});
  const int status = xvfb_testing::waitForExit(pid);
  if (status == -1) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
  const std::string log = readAll(errPath());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  EXPECT_EQ(log.find("There is no Edit Object Tool"), std::string::npos) << log;
  program_log::expectNoBadHandles(log);
}

}  // namespace
