// The real program on an X server shows a dialog of a static text, a check
// box and default and cancel buttons with the headless pixels; a click on
// the check box shows its mark and runs its action, Return runs the
// default's action and Escape the cancel's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/controls_xvfb/controls_script.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;

constexpr int kWidth = 300, kHeight = 100;

// xdotool from the PATH; empty when missing.
std::string xdotool() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(at, end - at)) / "xdotool";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = end + 1;
  }
  return {};
}

int darkIn(const std::vector<uint32_t>& px, const int* r) {
  int n = 0;
  for (int y = r[1]; y < r[3]; ++y)
    for (int x = r[0]; x < r[2]; ++x) n += (px[static_cast<size_t>(y * kWidth + x)] & 0xFF) < 0x40;
  return n;
}

class ControlsXvfb : public ui_xvfb::Suite {
 protected:
  // Runs xdotool with the arguments on the test's server.
  int xdo(const std::vector<std::string>& args) {
    pid_t pid = start_spawn::spawn(tool, args, {{"DISPLAY", display.c_str()}}, home, home / "xdotool.txt");
    return start_spawn::waitExit(pid, 10000);
  }
  bool logged(const std::string& text) {
    return ui_xvfb::until([&] { return readAll(logPath()).find(text) != std::string::npos; }, 5000);
  }
  std::string tool;
};

TEST_F(ControlsXvfb, TheProgramShowsTheHeadlessPixelsAndAnswersClicksAndKeys) {
  tool = xdotool();
  if (tool.empty()) KX_TOOL_MISSING("xdotool");
  const fs::path expected = home / "controls.ppm";
  pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxControlsStore", {expected.string()},
                                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "helper.txt");
  ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
  int w = 0, h = 0;
  const std::vector<uint32_t> store = ui_xvfb::readPpm(expected, &w, &h);
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(kWidth, kHeight));

  pid_t pid = startProgram(KX_PROGRAM_DIR, std::string(kControlsScript) + " (controls made) print");
  ::Window frame = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return (frame = xvfb_testing::findFrame(dpy, "Controls")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  auto shot = [&] { return ui_xvfb::grab(dpy, frame, kWidth, kHeight); };
  EXPECT_TRUE(ui_xvfb::until([&] { return shot() == store; })) << "the X server shows the headless pixels";

  // Keys go to the dialog once a click on its empty corner made it active.
  const std::string id = std::to_string(frame);
  ASSERT_EQ(xdo({"mousemove", "--window", id, "295", "95", "click", "1"}), 0);
  ASSERT_EQ(xdo({"key", "--window", id, "Return"}), 0);
  EXPECT_TRUE(logged("ok action")) << readAll(logPath());
  ASSERT_EQ(xdo({"key", "--window", id, "Escape"}), 0);
  EXPECT_TRUE(logged("cancel action")) << readAll(logPath());

  const int before = darkIn(store, kControlsMark);
  ASSERT_EQ(xdo({"mousemove", "--window", id, "40", "85", "click", "1"}), 0);
  EXPECT_TRUE(logged("check action")) << readAll(logPath());
  EXPECT_TRUE(ui_xvfb::until([&] { return darkIn(shot(), kControlsMark) > before + 10; })) << "the mark shows";
  closeProgram(pid, "controls made");
}

}  // namespace
