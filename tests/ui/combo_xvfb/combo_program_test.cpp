// The program's dialog of an editable combo box and a scroll box of 50 rows
// on a real X server: a click on the bar's down arrow scrolls one row and
// the window then shows the headless pixels of that state; a click opens
// the combo's list, a second chooses an entry, and the dialog read back by
// the action reports its selection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/user.h"
#include "tests/required_tool.h"
#include "tests/ui/combo_xvfb/combo_probe.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;

using ComboProgramXvfb = ui_xvfb::Suite;

// Where two client areas differ: the count and the bounding box.
std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return "; sizes differ";
  int n = 0, x0 = kComboWidth, y0 = kComboHeight, x1 = -1, y1 = -1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (((a[i] ^ b[i]) & 0xFFFFFF) == 0) continue;
    const int x = static_cast<int>(i) % kComboWidth, y = static_cast<int>(i) / kComboWidth;
    ++n;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  return "; " + std::to_string(n) + " pixels differ in [" + std::to_string(x0) + " " + std::to_string(y0) + " " +
         std::to_string(x1) + " " + std::to_string(y1) + "]";
}

TEST_F(ComboProgramXvfb, AnArrowClickScrollsOneRowAndTwoClicksChooseAnEntry) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const fs::path expected = home / "combo.ppm";
  pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxComboStore", {expected.string()},
                                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "helper.txt");
  ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
  int w = 0, h = 0;
  const std::vector<uint32_t> store = ui_xvfb::readPpm(expected, &w, &h);
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(kComboWidth, kComboHeight));

  pid_t pid = startProgram(KX_PROGRAM_DIR, std::string(kComboScript) + " (combo made) print");
  ::Window frame = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return (frame = xvfb_testing::findFrame(dpy, "Combos")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  auto shot = [&] { return ui_xvfb::grab(dpy, frame, kComboWidth, kComboHeight); };
  ASSERT_TRUE(ui_xvfb::until([&] { return shot().size() == store.size(); }));

  const auto [at, size] = ui_xvfb::placement(dpy, frame);
  auto xdotool = [&](const std::vector<std::string>& args) {
    pid_t t = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home,
                                 home / "xdotool.txt");
    EXPECT_EQ(start_spawn::waitExit(t, 10000), 0) << readAll(home / "xdotool.txt");
  };
  auto clickAt = [&](int x, int y) {
    xdotool({"mousemove", std::to_string(at.first + x), std::to_string(at.second + y), "click", "1"});
  };
  auto logged = [&](const std::string& line) {
    return ui_xvfb::until([&] { return readAll(logPath()).find(line) != std::string::npos; });
  };
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  clickAt(kBoxRight - arrow / 2, kBoxBottom - arrow / 2);
  EXPECT_TRUE(ui_xvfb::until([&] { return shot() == store; })) << "one row scrolled, as the headless store shows"
                                                              << differences(shot(), store);
  clickAt(145, 20);  // the combo's button
  clickAt(20, 42);   // its first entry, just below
  EXPECT_TRUE(logged("sel 0\n")) << readAll(logPath());
  closeProgram(pid, "combo made");
}

}  // namespace
