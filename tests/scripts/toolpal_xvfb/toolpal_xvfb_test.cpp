// The tool palette and the line tool on an X server, the program started
// from its image as a user starts it: Ctrl+N opens a document, a click on
// the palette picks the line tool, a drag draws a line and a second drag
// ends near the first line's end. Afterwards the frame shows what the
// headless program's "snap" wrote after the same steps, save that its drag
// ended on the end itself: the snap took the server's there (the
// exclusive-or feedback while dragging is not compared: when it is drawn
// depends on timing).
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

class ToolPaletteXvfb : public ProgramSuite {};

TEST_F(ToolPaletteXvfb, ThePaletteLineSnapsOntoAnEndAsHeadless) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  Snap palette, frame;
  snapPaletteAndFrame(kPaletteIni, &palette, &frame);
  ASSERT_FALSE(HasFatalFailure());
  const Pixel cell = {kToolsLeft + palette.x + kLineCell.x, kToolsTop + palette.y + kLineCell.y};

  // The frame sits where the server put it; both programs are driven there.
  pid_t pid = 0;
  std::pair<int, int> corner;
  ASSERT_TRUE(startFromImageShown(kPaletteIni, &pid, &corner)) << readAll(errPath());
  auto at = [&](int x, int y) { return Pixel{corner.first + frame.x + x, corner.second + frame.y + y}; };
  const Pixel a = at(120, 120), b = at(260, 120), c = at(200, 220), nearB = at(263, 122);

  const fs::path endPpm = home / "end.ppm";
  runFromImage(kPaletteIni, newDocument() + moveStep(cell.x, cell.y) + "click left\n" + pauseSteps(300) +
                              dragSteps({a, b}) + pauseSteps(300) + moveStep(c.x, c.y) + "down left\n" +
                              pauseSteps(200) + moveStep(b.x, b.y) + pauseSteps(300) + "up left\n" + pauseSteps(600) +
                              "key enter\n" + pauseSteps(300) + "snap mpKestrune " + endPpm.string() +
                              "\nkeydown ctrl\nkey q\nkeyup ctrl\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap end = readSnap(endPpm);
  ASSERT_GT(end.width, 0);

  // The first input after start-up may be lost: a click first.
  clickAt(corner, frame.x + 300, frame.y + 200);
  runXdotool({"key", "ctrl+n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrameTitle) != 0; }, 20000))
      << readAll(errPath());

  std::vector<std::string> pick = mouseAt(cell.x, cell.y);
  pick.insert(pick.end(), {"click", "1", "sleep", "0.3"});
  runXdotool(pick);
  runXdotool(dragCommand({a, b}));
  std::vector<std::string> press = mouseAt(c.x, c.y);
  press.insert(press.end(), {"mousedown", "1", "sleep", "0.2"});
  const std::vector<std::string> onto = mouseAt(nearB.x, nearB.y);
  press.insert(press.end(), onto.begin(), onto.end());
  press.insert(press.end(), {"sleep", "0.3", "mouseup", "1", "sleep", "0.6", "key", "Return"});
  runXdotool(press);
  expectFrameShows(end);

  expectQuitsCleanly(pid);
}

}  // namespace
