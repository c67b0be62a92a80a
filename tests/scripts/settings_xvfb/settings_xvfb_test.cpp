// The Units dialog on an X server, the program started from its image as a
// user starts it: Ctrl+N, then Alt+W and U open it, and its window shows
// what the headless program's "snap" wrote after the same keys; Esc closes
// it and Ctrl+Q ends the program with 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using tool_xvfb::readSnap;
using tool_xvfb::Snap;
using ui_xvfb::readAll;
using ui_xvfb::until;

constexpr const char* kIni = tool_xvfb::kImageIni;
constexpr const char* kFrame = tool_xvfb::kFrameAlone;
constexpr const char* kFrameWithDocument = tool_xvfb::kFrameTitle;

class SettingsXvfb : public ui_xvfb::Suite {
 protected:
  void freshUser() {
    fs::remove_all(home / "Kestrune");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", kIni);
  }
};

TEST_F(SettingsXvfb, TheUnitsDialogFromTheKeyboardShowsAsHeadless) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const fs::path unitsPpm = home / "units.ppm";
  std::string settle;
  for (int i = 0; i < 40; ++i) settle += "wait 0\n";
  freshUser();
  start_spawn::writeFile(home / "input.txt", settle + "keydown ctrl\nkey n\nkeyup ctrl\n" + settle +
                                                 "keydown alt\nkey w\nkeyup alt\nkey u\n" + settle +
                                                 "snap pmwdlg " + unitsPpm.string() + "\nkey escape\n" + settle +
                                                 "keydown ctrl\nkey q\nkeyup ctrl\n");
  const std::string input = (home / "input.txt").string();
  pid_t headless = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {},
                                      {{"DISPLAY", nullptr},
                                       {"PLATFORM_BACKEND", "headless"},
                                       {"XDG_DATA_HOME", home.c_str()},
                                       {"PLATFORM_INPUT", input.c_str()}},
                                      home, home / "headless.txt");
  ASSERT_EQ(start_spawn::waitExit(headless, 60000), 0) << readAll(home / "headless.txt");
  const Snap units = readSnap(unitsPpm);
  ASSERT_GT(units.width * units.height, 0) << readAll(home / "headless.txt");

  freshUser();
  pid_t pid = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {},
                                 {{"DISPLAY", display.c_str()},
                                  {"PLATFORM_BACKEND", "x11"},
                                  {"XDG_DATA_HOME", home.c_str()}},
                                 home, errPath());
  ::Window f = 0;
  ASSERT_TRUE(until([&] { return (f = xvfb_testing::findFrame(dpy, kFrame)) != 0; }, 30000)) << readAll(errPath());
  ASSERT_TRUE(until([&] { return readAll(errPath()).find("[draft.fe] start") != std::string::npos; }, 30000));
  const auto at = ui_xvfb::placement(dpy, f).first;

  // The first input after start-up may be lost: a click first.
  clickAt(at, 200, 200);
  runXdotool({"key", "ctrl+n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrameWithDocument) != 0; }, 20000))
      << readAll(errPath());
  runXdotool({"key", "alt+w", "u"});
  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = xvfb_testing::findFrame(dpy, "Units")) != 0; }, 20000))
      << readAll(errPath());
  std::string difference;
  EXPECT_TRUE(tool_xvfb::comesToShow(dpy, dialog, units, &difference)) << difference;

  runXdotool({"key", "Escape"});
  EXPECT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Units") == 0; }, 20000));
  runXdotool({"key", "ctrl+q"});
  const int status = tool_xvfb::waitOrKill(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(errPath());
  const std::string log = readAll(errPath()) + readAll(logPath());
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  program_log::expectNoBadHandles(log);
}

}  // namespace
