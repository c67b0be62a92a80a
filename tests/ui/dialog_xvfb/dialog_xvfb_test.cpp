// A dialog of test controls on a real X server: its pixels equal the
// headless store, real Tab keys move the focus frame forward from item 1,
// and a put of "xlate" moves the controls.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/src/x11_backend.h"
#include "platform/win/user.h"
#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/app/start_helpers/xvfb.h"
#include "tests/required_tool.h"
#include "tests/ui/dialog_helpers/testctl.h"
#include "tests/ui/dialog_xvfb/probe_common.h"
#include "ui/dialog.h"
#include "ui/uifont.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint32_t> readPpm(const fs::path& p, int* width, int* height) {
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> *width >> *height >> max;
  in.get();
  std::vector<uint32_t> pixels;
  if (magic != "P6" || max != 255) return pixels;
  for (int i = 0; i < *width * *height; ++i) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return {};
    pixels.push_back(static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]);
  }
  return pixels;
}

bool until(const std::function<bool()>& done, int ms = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void pump() {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool pumpFor(int ms, const std::function<bool()>& done) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (Clock::now() < end);
  return false;
}

class DialogXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = xvfb_testing::startXvfb(&display, &why);
    if (server <= 0) return;
    dpy = XOpenDisplay(display.c_str());
    XSetErrorHandler([](::Display*, XErrorEvent* e) { return e->error_code == BadWindow ? 0 : 1; });
  }
  static void TearDownTestSuite() {
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
  void SetUp() override {
    if (!dpy) KX_TOOL_MISSING(why.empty() ? std::string("Xvfb did not take connections") : why);
    home = fs::temp_directory_path() / ("kxdlgx_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
  }
  void TearDown() override { fs::remove_all(home); }

  static inline pid_t server = 0;
  static inline ::Display* dpy = nullptr;
  static inline std::string display, why;
  fs::path home;
};

TEST_F(DialogXvfb, TheProgramShowsAScriptsDialogWhereItsDialogUnitsSay) {
  const fs::path scripts = home / "scripts", program(KX_PROGRAM_DIR);
  fs::create_directories(scripts / "Languages");  // the script writes an image there
  fs::copy_file(program / "lang.fe", scripts / "lang.fe");
  start_spawn::writeFile(scripts / "draft.fe",
                         readAll(program / "draft.fe") +
                             "\n/start { /kxopts << /name (Options) /type /dialog /dbox [20 20 120 70] >> aDialog def "
                             "(options made) print } def\n");
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");  // keeps the INI below
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  const fs::path err = home / "err.txt", log = home / "fe.log";
  pid_t pid = start_spawn::spawn(program / "Kestrune", {"-f"},
                                 {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                                  {"XDG_DATA_HOME", home.c_str()}},
                                 home, err);
  ::Window options = 0;
  EXPECT_TRUE(until([&] { return (options = xvfb_testing::findFrame(dpy, "Options")) != 0; }, 20000))
      << readAll(err) << readAll(log);
  if (options) {
    int x = -1, y = -1;
    ::Window child;
    XTranslateCoordinates(dpy, options, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, options, &a);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(40, 40)) << "the client area's corner";
    EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(200, 100));
  }
  ::Window frame = xvfb_testing::findFrame(dpy, "Kestrune v8 SP1");
  ASSERT_NE(frame, 0u);
  xvfb_testing::sendCloseRequest(dpy, frame);
  int status = xvfb_testing::waitForExit(pid);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(err);
  EXPECT_NE(readAll(log).find("options made"), std::string::npos) << readAll(log);
  EXPECT_EQ(readAll(log).find("Error: "), std::string::npos) << readAll(log);
  program_log::expectNoBadHandles(readAll(err) + readAll(log));
}

// Runs after the program test: its own frame stays on the server until the
// process ends.
TEST_F(DialogXvfb, ControlsShowTheHeadlessPixelsTakeTabAndMoveWithXlate) {
  const fs::path expected = home / "dialog.ppm";
  pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxDialogStore", {expected.string()},
                                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "helper.txt");
  ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
  int w = 0, h = 0;
  const std::vector<uint32_t> store = readPpm(expected, &w, &h);
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(200, 100));

  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("PLATFORM_BACKEND", "x11", 1);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  MSG m;
  PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
  ASSERT_TRUE(platform::x11::active());
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  uiConnectFrame();
  ASSERT_EQ(feInitFresh(), 0);
  uiInit();
  testCtlInit();
  ASSERT_EQ(feExecute(kDialogProbeScript), 0);
  HWND dlg = windList()->hwnd;
  ::Window frame = 0;
  ASSERT_TRUE(pumpFor(10000, [&] { return (frame = xvfb_testing::findFrame(dpy, "Controls")) != 0; }));

  auto shot = [&] {
    std::vector<uint32_t> px;
    XImage* img = XGetImage(dpy, frame, 0, 0, 200, 100, AllPlanes, ZPixmap);
    if (!img) return px;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) px.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return px;
  };
  EXPECT_TRUE(pumpFor(5000, [&] { return shot() == store; })) << "the X server shows the headless pixels";

  // Controls at 10, 70 and 130 (dialog units times two); the frame is black.
  const int lefts[] = {10, 70, 130};
  auto framed = [&](const std::vector<uint32_t>& px) {
    int at = -1;
    for (int i = 0; i < 3; ++i)
      if (px.size() == 20000 && px[static_cast<size_t>(10 * 200 + lefts[i])] == 0) at = i;
    return at;
  };
  SetActiveWindow(dlg);
  std::vector<int> order;
  for (int k = 0; k < 3; ++k) {
    const KeyCode tab = XKeysymToKeycode(dpy, XK_Tab);
    XTestFakeKeyEvent(dpy, tab, True, CurrentTime);
    XTestFakeKeyEvent(dpy, tab, False, CurrentTime);
    XFlush(dpy);
    const int want = (k + 1) % 3;
    pumpFor(3000, [&] { return framed(shot()) == want; });
    order.push_back(framed(shot()));
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0})) << "the focus frame after each Tab";

  ASSERT_EQ(feExecute("kxd /xlate [0 40] put"), 0);
  EXPECT_TRUE(pumpFor(5000, [&] {
    std::vector<uint32_t> px = shot();
    return px.size() == 20000 && px[static_cast<size_t>(60 * 200 + 20)] == (testCtlColour(0) & 0xFF) << 16 |
                                                                         (testCtlColour(0) & 0xFF00) |
                                                                         (testCtlColour(0) >> 16 & 0xFF);
  })) << "item 0 drawn 40 pixels lower";

  feExecute("/kxd null def");
  uiExit();
  feClose();
  appClose(nullptr);
  testCtlExit();
  windFrameSeamsReset();
  uiColorSeamsReset();
}

}  // namespace
