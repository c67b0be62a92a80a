// The program's dialog of a cue picture, a slider and a thermometer on a
// real X server: it shows the headless pixels, a held press inverts the
// picture until the release, and a click in the slider's page area runs
// its action.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/picctl_xvfb/pic_probe.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;

using PicXvfb = ui_xvfb::Suite;

TEST_F(PicXvfb, ACuePictureASliderAndAThermometerInTheProgram) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const fs::path expected = home / "pictures.ppm";
  pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxPicStore", {expected.string()},
                                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "helper.txt");
  ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
  int w = 0, h = 0;
  const std::vector<uint32_t> store = ui_xvfb::readPpm(expected, &w, &h);
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(200, 100));

  pid_t pid = startProgram(KX_PROGRAM_DIR, std::string(kPicProbeScript) + " (pictures made) print");
  ::Window frame = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return (frame = xvfb_testing::findFrame(dpy, "Pictures")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  auto shot = [&] { return ui_xvfb::grab(dpy, frame, 200, 100); };
  EXPECT_TRUE(ui_xvfb::until([&] { return shot() == store; })) << "the X server shows the headless pixels";

  const auto [at, size] = ui_xvfb::placement(dpy, frame);
  auto xdotool = [&](const std::vector<std::string>& args) {
    pid_t t = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home,
                                 home / "xdotool.txt");
    EXPECT_EQ(start_spawn::waitExit(t, 10000), 0) << readAll(home / "xdotool.txt");
  };
  auto screen = [&](int x, int y) { return std::vector<std::string>{std::to_string(at.first + x), std::to_string(at.second + y)}; };
  // A pixel inside the picture's frame, and what it shows unpressed.
  const size_t inside = 25 * 200 + 30;
  const uint32_t plain = store[inside];
  auto pictureAt = [&] {
    const std::vector<uint32_t> px = shot();
    return px.size() == store.size() ? px[inside] : ~0u;
  };
  std::vector<std::string> press{"mousemove"};
  for (const std::string& s : screen(30, 25)) press.push_back(s);
  press.insert(press.end(), {"mousedown", "1"});
  xdotool(press);
  EXPECT_TRUE(ui_xvfb::until([&] { return pictureAt() == (plain ^ 0xFFFFFF); })) << "pressed: inverted";
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(ui_xvfb::until([&] { return pictureAt() == plain; })) << "released: restored";
  EXPECT_TRUE(ui_xvfb::until([&] {
    const std::string log = readAll(logPath());
    return log.find("pic down") != std::string::npos && log.find("pic up") != std::string::npos;
  })) << readAll(logPath());

  // The bar runs from 10 to 190 with its thumb in the middle: 170 is page-down area.
  std::vector<std::string> click{"mousemove"};
  for (const std::string& s : screen(170, 68)) click.push_back(s);
  click.insert(click.end(), {"click", "1"});
  xdotool(click);
  EXPECT_TRUE(ui_xvfb::until([&] { return readAll(logPath()).find("slider part 3 value 500") != std::string::npos; }))
      << readAll(logPath());
  closeProgram(pid, "pictures made");
}

}  // namespace
