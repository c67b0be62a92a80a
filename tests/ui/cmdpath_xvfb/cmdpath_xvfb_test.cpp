// The command path in the real program on an X server. The script defines a
// command key at top level (so the image it writes carries it) and builds a
// bar in "start": the pull-down shows the key text right-aligned as drawn
// headless, the key pressed runs the item's procedure, and the window
// manager's close runs the item with help id 162, which quits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/required_tool.h"
#include "tests/ui/cmdpath_xvfb/cmdpath_scripts.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;
using ui_xvfb::until;

using CmdPathXvfb = ui_xvfb::Suite;

// What the window shows against the reference image; empty when equal.
std::string compareWithReference(::Display* dpy, ::Window w, const std::string& name) {
  const auto [at, size] = ui_xvfb::placement(dpy, w);
  const std::vector<uint32_t> px = ui_xvfb::grab(dpy, w, size.first, size.second);
  if (px.empty()) return "the window could not be read";
  platform::gdi::Surface s;
  platform::gdi::surfaceAllocate(s, size.first, size.second, false, 0);
  for (int y = 0; y < size.second; ++y)
    for (int x = 0; x < size.first; ++x) s.row(y)[x] = px[static_cast<size_t>(y * size.first + x)];
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  fs::create_directories(out);
  return platform::goldenCompare(s, std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png",
                                 out + "/" + name + ".xvfb.actual.png", out + "/" + name + ".xvfb.diff.png", false);
}

TEST_F(CmdPathXvfb, KeyTextsCommandKeysAndTheCloseBoxReachTheScript) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const fs::path scripts = home / "scripts", program(KX_PROGRAM_DIR), out = home / "commands.txt";
  fs::create_directories(scripts / "Languages");
  fs::copy_file(program / "lang.fe", scripts / "lang.fe");
  start_spawn::writeFile(scripts / "draft.fe", std::string(kxvfb::kKeysScript) + "\n" + readAll(program / "draft.fe") +
                                                   "\n/start { /kxOut /(" + out.string() + ") /(w) file def " +
                                                   kxvfb::kMenuScript + " [kxtools] aMenuSet (menus made) print } def\n");
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                         "[Defaults]\nFEPath=" + scripts.string() + "/\nSkipFebBuild=FALSE\n");
  pid_t pid = start_spawn::spawn(program / "Kestrune", {"-f"},
                                 {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                                  {"XDG_DATA_HOME", home.c_str()}},
                                 home, errPath());
  ::Window frame = 0;
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("menus made") != std::string::npos; }, 30000))
      << readAll(errPath()) << readAll(logPath());
  ASSERT_TRUE(until([&] { return (frame = xvfb_testing::findFrame(dpy, "Kestrune v8 SP1")) != 0; }));
  EXPECT_NE(readAll(scripts / "Languages" / "English(USA).feb").find("cmdkeys"), std::string::npos)
      << "the image carries the command keys";

  const auto [at, size] = ui_xvfb::placement(dpy, frame);
  auto xdotool = [&](const std::vector<std::string>& args) {
    pid_t t = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home,
                                 home / "xdotool.txt");
    EXPECT_EQ(start_spawn::waitExit(t, 10000), 0) << readAll(home / "xdotool.txt");
  };
  auto clickAt = [&](int x, int y) {
    xdotool({"mousemove", std::to_string(at.first + x), std::to_string(at.second + y), "click", "1"});
  };
  // The first input after start-up may be lost on the platform: a click into
  // the client area first, then "Tools" on the bar.
  clickAt(300, 300);
  ::Window pull = 0;
  ASSERT_TRUE(until([&] {
    if (!xvfb_testing::popupMenu(dpy)) clickAt(14, 8);
    return until([&] { return (pull = xvfb_testing::popupMenu(dpy)) != 0; }, 1000);
  }));
  std::string difference;
  EXPECT_TRUE(until([&] { return (difference = compareWithReference(dpy, pull, "cmdkey_pulldown")).empty(); }))
      << difference;
  xdotool({"key", "Escape", "Escape"});
  EXPECT_TRUE(until([&] { return xvfb_testing::popupMenu(dpy) == 0; }));

  clickAt(300, 300);
  xdotool({"key", "ctrl+shift+F5"});
  EXPECT_TRUE(until([&] { return readAll(out) == "redraw ran\n"; })) << readAll(out) << readAll(logPath());

  closeProgram(pid, "menus made");
}

}  // namespace
