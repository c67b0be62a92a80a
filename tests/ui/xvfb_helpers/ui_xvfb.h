// What the interface's Xvfb tests share: a private server for each suite, a
// fresh home for each test, the program started from its text sources with a
// "start" of the test's own and closed again, and window pictures read back.
// Include after gtest.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/src/x11_backend.h"
#include "platform/win/user.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/app/start_helpers/xvfb.h"
#include "tests/required_tool.h"

#include <X11/Xutil.h>

namespace ui_xvfb {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline bool until(const std::function<bool()>& done, int ms = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Dispatches every message waiting in this process's queue.
inline void pump() {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Pumps until done or the time is up.
inline bool pumpFor(int ms, const std::function<bool()>& done) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (Clock::now() < end);
  return false;
}

// The rows of a binary PPM as 0x00RRGGBB, with its size; `comment`, when
// given, gets the text of its comment line.
inline std::vector<uint32_t> readPpm(const fs::path& p, int* width, int* height, std::string* comment = nullptr) {
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> std::ws;
  if (in.peek() == '#') {
    std::string line;
    std::getline(in, line);
    if (comment) *comment = line.substr(1);
  }
  in >> *width >> *height >> max;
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

// A window's pixels as 0x00RRGGBB, row by row; empty when it cannot be read.
inline std::vector<uint32_t> grab(::Display* dpy, ::Window w, int width, int height) {
  std::vector<uint32_t> px;
  XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                          ZPixmap);
  if (!img) return px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
  XDestroyImage(img);
  return px;
}

// Where two client areas of the given width differ: the count and the
// bounding box, for a failure message.
inline std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
  if (a.size() != b.size()) return "; sizes differ";
  int n = 0, x0 = width, y0 = static_cast<int>(a.size()) / width, x1 = -1, y1 = -1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (((a[i] ^ b[i]) & 0xFFFFFF) == 0) continue;
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    ++n;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  return "; " + std::to_string(n) + " pixels differ in [" + std::to_string(x0) + " " + std::to_string(y0) + " " +
         std::to_string(x1) + " " + std::to_string(y1) + "]";
}

// The screen position of a window's corner and its size.
inline std::pair<std::pair<int, int>, std::pair<int, int>> placement(::Display* dpy, ::Window w) {
  int x = -1, y = -1;
  ::Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  return {{x, y}, {a.width, a.height}};
}

// The area at (x, y) of a window on the server, width by height pixels;
// empty when the window is smaller.
inline std::vector<uint32_t> grabArea(::Display* dpy, ::Window w, int x, int y, int width, int height) {
  const auto size = placement(dpy, w).second;
  const std::vector<uint32_t> whole = grab(dpy, w, size.first, size.second);
  std::vector<uint32_t> area;
  if (whole.empty() || x + width > size.first || y + height > size.second) return area;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      area.push_back(whole[static_cast<size_t>((y + row) * size.first + x + col)]);
  return area;
}

class Suite : public ::testing::Test {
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
    home = fs::temp_directory_path() / ("kxuix_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
  }
  void TearDown() override { fs::remove_all(home); }

  // The program from its own scripts in programDir, with `start` defined
  // after them; its pid. The shipped menus are made, not shown, so that the
  // frame's close still runs their exit item.
  pid_t startProgram(const fs::path& programDir, const std::string& start) {
    const fs::path scripts = home / "scripts";
    fs::create_directories(scripts / "Languages");  // the script writes an image there
    fs::copy_file(programDir / "lang.fe", scripts / "lang.fe");
    start_spawn::writeFile(scripts / "draft.fe", readAll(programDir / "draft.fe") + "\n/start { aStartMenus " + start + " } def\n");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");  // keeps the INI below
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
    return start_spawn::spawn(programDir / "Kestrune", {"-f"},
                              {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                               {"XDG_DATA_HOME", home.c_str()}},
                              home, errPath());
  }
  // Closes the program's frame (titled so: a maximised document window
  // adds its title): it must end cleanly, having logged the marker and no
  // error or bad handle.
  void closeProgram(pid_t pid, const std::string& marker, const char* frameTitle = "Kestrune v8 SP1") {
    ::Window frame = xvfb_testing::findFrame(dpy, frameTitle);
    ASSERT_NE(frame, 0u);
    xvfb_testing::sendCloseRequest(dpy, frame);
    int status = xvfb_testing::waitForExit(pid);
    if (status == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(errPath());
    const std::string log = readAll(logPath());
    EXPECT_NE(log.find(marker), std::string::npos) << log;
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
    program_log::expectNoBadHandles(readAll(errPath()) + log);
  }
  // This process on the server with the frame, the interpreter and the
  // interface started as the program starts them; callers check
  // HasFatalFailure.
  void startHere() {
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
  }
  static void stopHere() {
    uiExit();
    feClose();
    appClose(nullptr);
    windFrameSeamsReset();
    uiColorSeamsReset();
  }
  // The client area a headless store program writes for the test, read
  // back; empty (with a failure) when the program fails.
  std::vector<uint32_t> headlessStore(const std::string& program, int width, int height) {
    const fs::path expected = home / "store.ppm";
    pid_t helper = start_spawn::spawn(program, {expected.string()},
                                      {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                       {"XDG_DATA_HOME", home.c_str()}},
                                      home, home / "helper.txt");
    EXPECT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
    int w = 0, h = 0;
    std::vector<uint32_t> store = readPpm(expected, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(width, height));
    return store;
  }
  void runXdotool(const std::vector<std::string>& args) {
    pid_t t = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home,
                                 home / "xdotool.txt");
    EXPECT_EQ(start_spawn::waitExit(t, 10000), 0) << readAll(home / "xdotool.txt");
  }
  // A left click at (x, y) of the window whose corner is at `at`.
  void clickAt(std::pair<int, int> at, int x, int y) {
    runXdotool({"mousemove", std::to_string(at.first + x), std::to_string(at.second + y), "click", "1"});
  }
  // Whether the program's log shows the line within the usual wait.
  bool logShows(const std::string& line) {
    return until([&] { return readAll(logPath()).find(line) != std::string::npos; });
  }
  fs::path errPath() const { return home / "err.txt"; }
  fs::path logPath() const { return home / "fe.log"; }

  static inline pid_t server = 0;
  static inline ::Display* dpy = nullptr;
  static inline std::string display, why;
  fs::path home;
};

}  // namespace ui_xvfb
