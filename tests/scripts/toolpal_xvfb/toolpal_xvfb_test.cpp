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

// The palette where the user left it, the same on both displays.
constexpr int kPaletteLeft = 700, kPaletteTop = 60;
constexpr char kIni[] =
    "[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n"
    "\n[Memory]\nReserve=128000\n\n[Palette]\nToolsLeft=700\nToolsTop=60\n";
constexpr char kFrame[] = "Kestrune v8 SP1";
// The line tool's cell (third tool: first column, second row), from the
// palette's client corner.
constexpr Pixel kLineCell = {15, 43};

class ToolPaletteXvfb : public tool_xvfb::ProgramSuite {
 protected:
  // The program from its image with a fresh user folder of its own (the
  // server's runs on while the headless ones come and go): headless driven
  // by the steps, else on the suite's server. Exit asks whether to save the
  // drawing, and it is left unsaved.
  pid_t spawnFromImage(const fs::path& user, const std::string& steps, bool onServer) {
    fs::remove_all(user / "Kestrune");
    start_spawn::writeFile(user / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(user / "Kestrune" / "Kestrune.ini", kIni);
    start_spawn::writeFile(user / "answers.txt", "box IDNO\n");
    start_spawn::writeFile(user / "input.txt", steps);
    const std::string dir = user.string(), answers = dir + "/answers.txt", input = dir + "/input.txt";
    return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {},
                              {{"DISPLAY", onServer ? display.c_str() : nullptr},
                               {"PLATFORM_BACKEND", onServer ? "x11" : "headless"},
                               {"XDG_DATA_HOME", dir.c_str()},
                               {"PLATFORM_ANSWERS", answers.c_str()},
                               {"PLATFORM_INPUT", onServer ? nullptr : input.c_str()}},
                              user, onServer ? errPath() : user / "headless.txt");
  }
  void runFromImage(const std::string& steps) {
    const fs::path user = home / "headless";
    ASSERT_EQ(start_spawn::waitExit(spawnFromImage(user, steps, false), 60000), 0)
        << readAll(user / "headless.txt");
  }
  static std::string newDocument() {
    return tool_xvfb::settleSteps() + "keydown ctrl\nkey n\nkeyup ctrl\n" + tool_xvfb::settleSteps();
  }
};

TEST_F(ToolPaletteXvfb, ThePaletteLineSnapsOntoAnEndAsHeadless) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  // Where the palette's and the frame's client areas begin.
  const fs::path palettePpm = home / "palette.ppm", framePpm = home / "frame.ppm";
  runFromImage(newDocument() + "snap pmwxtool " + palettePpm.string() + "\nsnap mpKestrune " + framePpm.string() +
              "\nkeydown ctrl\nkey q\nkeyup ctrl\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap palette = readSnap(palettePpm), frame = readSnap(framePpm);
  ASSERT_GT(palette.width * frame.width, 0);
  const Pixel cell = {kPaletteLeft + palette.x + kLineCell.x, kPaletteTop + palette.y + kLineCell.y};

  // The frame sits where the server put it; both programs are driven there.
  pid_t pid = spawnFromImage(home, "", true);
  ::Window f = 0;
  ASSERT_TRUE(until([&] { return (f = xvfb_testing::findFrame(dpy, kFrame)) != 0; }, 30000)) << readAll(errPath());
  ASSERT_TRUE(until([&] { return readAll(errPath()).find("[draft.fe] start") != std::string::npos; }, 30000));
  const auto corner = ui_xvfb::placement(dpy, f).first;
  auto at = [&](int x, int y) { return Pixel{corner.first + frame.x + x, corner.second + frame.y + y}; };
  const Pixel a = at(120, 120), b = at(260, 120), c = at(200, 220), nearB = at(263, 122);

  const fs::path endPpm = home / "end.ppm";
  runFromImage(newDocument() + moveStep(cell.x, cell.y) + "click left\n" + pauseSteps(300) + dragSteps({a, b}) +
              pauseSteps(300) + moveStep(c.x, c.y) + "down left\n" + pauseSteps(200) + moveStep(b.x, b.y) +
              pauseSteps(300) + "up left\n" + pauseSteps(600) +
              "key enter\n" + pauseSteps(300) + "snap mpKestrune " + endPpm.string() +
              "\nkeydown ctrl\nkey q\nkeyup ctrl\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap end = readSnap(endPpm);
  ASSERT_GT(end.width, 0);

  // The first input after start-up may be lost: a click first.
  clickAt(corner, frame.x + 300, frame.y + 200);
  runXdotool({"key", "ctrl+n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, tool_xvfb::kFrameTitle) != 0; }, 20000))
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

  // Ctrl+Q ends it with 0 (the log of a run from the image is its error
  // stream).
  runXdotool({"key", "ctrl+q"});
  const int status = xvfb_testing::waitForExit(pid);
  if (status == -1) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
  const std::string log = readAll(errPath());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  program_log::expectNoBadHandles(log);
}

}  // namespace
