// The shipped interface on an X server, the program started from its image
// as a user starts it: the frame's client area equals what the headless
// program's "snap" wrote of it, Alt+F opens File as the headless program
// drew it (the reference image), and Ctrl+Q or the frame's close end the
// program with 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"
#include "tests/required_tool.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;
using ui_xvfb::until;

constexpr char kPullDown[] = "scripts_file_pulldown";
// The frame in the same place and size on every screen.
constexpr char kIni[] =
    "[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n"
    "\n[Memory]\nReserve=128000\n";

// A picture "snap" wrote: its pixels, size and the area's offset in the window.
struct Snap {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0, x = -1, y = -1;
};
Snap readSnap(const fs::path& p) {
  Snap s;
  std::string comment;
  s.pixels = ui_xvfb::readPpm(p, &s.width, &s.height, &comment);
  std::istringstream(comment) >> comment >> s.x >> s.y;  // " client X Y"
  return s;
}

platform::gdi::Surface surfaceOf(const std::vector<uint32_t>& px, int width, int height) {
  platform::gdi::Surface s;
  platform::gdi::surfaceAllocate(s, width, height, false, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.row(y)[x] = px[static_cast<size_t>(y * width + x)];
  return s;
}

// The area at (x, y) of a window on the server, as many pixels as `like`.
std::vector<uint32_t> grabArea(::Display* dpy, ::Window w, const Snap& like) {
  return ui_xvfb::grabArea(dpy, w, like.x, like.y, like.width, like.height);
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

class ScriptsXvfb : public ui_xvfb::Suite {
 protected:
  // A fresh per-user folder holding the settings above; the program copies
  // the shipped image into it at its first start.
  void freshUser() {
    fs::remove_all(home / "Kestrune");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", kIni);
  }
  // The program from its image, headless, driven by an input script.
  void runHeadless(const std::string& input) {
    freshUser();
    start_spawn::writeFile(home / "input.txt", input);
    pid_t pid = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {},
                                   {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                    {"XDG_DATA_HOME", home.c_str()}, {"PLATFORM_INPUT", (home / "input.txt").c_str()}},
                                   home, home / "headless.txt");
    ASSERT_EQ(start_spawn::waitExit(pid, 60000), 0) << readAll(home / "headless.txt");
  }
  pid_t startOnServer() {
    freshUser();
    return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {},
                              {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                               {"XDG_DATA_HOME", home.c_str()}},
                              home, errPath());
  }
  ::Window frame() {
    ::Window f = 0;
    until([&] { return (f = xvfb_testing::findFrame(dpy, "Kestrune v8 SP1")) != 0; }, 30000);
    return f;
  }
  // The program ended by itself with 0, its start-up logged and no error.
  void expectEndedCleanly(pid_t pid) {
    int status = xvfb_testing::waitForExit(pid);
    if (status == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(errPath());
    const std::string log = readAll(errPath());
    EXPECT_NE(log.find("[draft.fe] start"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
    program_log::expectNoBadHandles(log);
  }
};

TEST_F(ScriptsXvfb, FrameAndFileMenuAsHeadlessThenCtrlQEnds) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const fs::path framePpm = home / "frame.ppm", filePpm = home / "file.ppm";
  // Start-up polls the queue between its phases and takes input steps
  // there; empty steps first let it reach the end of "start".
  std::string settle;
  for (int i = 0; i < 40; ++i) settle += "wait 0\n";
  runHeadless(settle + "snap mpKestrune " + framePpm.string() + "\nkeydown alt\nkey f\nkeyup alt\nsnap #32768 " +
              filePpm.string() + "\nkey esc\nkey esc\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap client = readSnap(framePpm), file = readSnap(filePpm);
  ASSERT_GT(client.width * client.height, 0);
  EXPECT_GT(client.y, 0) << "the bar stands above the client area";
  ASSERT_GT(file.width * file.height, 0);
  EXPECT_EQ(compareWithReference(file.pixels, file.width, file.height, "", golden_update::on()), "");

  pid_t pid = startOnServer();
  ::Window f = frame();
  ASSERT_NE(f, 0u) << readAll(errPath());
  std::string difference;
  EXPECT_TRUE(until([&] {
    const std::vector<uint32_t> shown = grabArea(dpy, f, client);
    difference = ui_xvfb::differences(shown, client.pixels, client.width);
    return shown == client.pixels;
  })) << "the frame's client area " << client.width << "x" << client.height << " at " << client.x << "," << client.y
       << " of a window " << ui_xvfb::placement(dpy, f).second.first << "x" << ui_xvfb::placement(dpy, f).second.second
       << difference;

  // The first input after start-up may be lost on the platform: a click into
  // the client area first.
  const auto at = ui_xvfb::placement(dpy, f).first;
  clickAt(at, client.x + 200, client.y + 200);
  ::Window pull = 0;
  ASSERT_TRUE(until([&] {
    if (!xvfb_testing::popupMenu(dpy)) runXdotool({"key", "alt+f"});
    return until([&] { return (pull = xvfb_testing::popupMenu(dpy)) != 0; }, 1000);
  }));
  EXPECT_TRUE(until([&] {
    const std::vector<uint32_t> shown = grabArea(dpy, pull, file);
    return !shown.empty() && (difference = compareWithReference(shown, file.width, file.height, ".xvfb", false)).empty();
  })) << difference;
  runXdotool({"key", "Escape", "Escape"});
  EXPECT_TRUE(until([&] { return xvfb_testing::popupMenu(dpy) == 0; }));

  clickAt(at, client.x + 200, client.y + 200);
  runXdotool({"key", "ctrl+q"});
  expectEndedCleanly(pid);
}

TEST_F(ScriptsXvfb, TheFramesCloseEndsTheProgram) {
  pid_t pid = startOnServer();
  ::Window f = frame();
  ASSERT_NE(f, 0u) << readAll(errPath());
  ASSERT_TRUE(until([&] { return readAll(errPath()).find("[draft.fe] start") != std::string::npos; }, 30000));
  xvfb_testing::sendCloseRequest(dpy, f);
  expectEndedCleanly(pid);
}

}  // namespace
