// Printing on a real X server: the program's script asks to print, the
// print dialog shows, Return in it prints, the "Printing" dialog shows while
// the pages go out, and the file arrives. Screenshots of both dialogs are
// kept in tests/screenshots/ of the build folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/app/start_helpers/xvfb.h"
#include "tests/required_tool.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool until(const std::function<bool()>& done, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Writes the window's pixels as a PPM; the number of distinct colours in it
// (a window that shows its controls has several).
size_t screenshot(::Display* dpy, ::Window w, const fs::path& to) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, w, &a)) return 0;
  XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  if (!img) return 0;
  std::set<unsigned long> colours;
  std::ofstream out(to, std::ios::binary);
  out << "P6\n" << a.width << " " << a.height << "\n255\n";
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(img, x, y) & 0xFFFFFF;
      colours.insert(p);
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  XDestroyImage(img);
  return colours.size();
}

class PrintXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = xvfb_testing::startXvfb(&display, &why);
    if (server <= 0) return;
    dpy = XOpenDisplay(display.c_str());
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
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
    home = fs::temp_directory_path() / ("kxprintx_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "out");
  }
  void TearDown() override { fs::remove_all(home); }

  static inline pid_t server = 0;
  static inline ::Display* dpy = nullptr;
  static inline std::string display, why;
  fs::path home;
};

TEST_F(PrintXvfb, TheDialogsShowAndReturnPrints) {
  const fs::path scripts = home / "scripts", program(KX_PROGRAM_DIR), shots = fs::path(KX_TEST_BIN_DIR) / "screenshots";
  fs::create_directories(scripts / "Languages");
  fs::create_directories(shots);
  fs::copy_file(program / "lang.fe", scripts / "lang.fe");
  start_spawn::writeFile(scripts / "draft.fe",
                         readAll(program / "draft.fe") +
                             "\n/start { [/name (Screen plan) /minpage 1 /maxpage 40] aPrint pop (printed) print } "
                             "def\n");
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  const fs::path err = home / "err.txt", log = home / "fe.log", pdf = home / "out" / "Screen plan.pdf";
  pid_t pid = start_spawn::spawn(program / "Kestrune", {"-f"},
                                 {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                                  {"XDG_DATA_HOME", home.c_str()}, {"PLATFORM_PRINT_DIR", (home / "out").c_str()}},
                                 home, err);

  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = xvfb_testing::findFrame(dpy, "Print")) != 0; }, 30000))
      << readAll(err) << readAll(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn after it is mapped
  EXPECT_GT(screenshot(dpy, dialog, shots / "print_dialog.ppm"), 2u);

  XWindowAttributes a{};
  XGetWindowAttributes(dpy, dialog, &a);
  int x = 0, y = 0;
  ::Window child;
  XTranslateCoordinates(dpy, dialog, DefaultRootWindow(dpy), a.width / 2, a.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  KeyCode ret = XKeysymToKeycode(dpy, XK_Return);
  XTestFakeKeyEvent(dpy, ret, True, CurrentTime);
  XTestFakeKeyEvent(dpy, ret, False, CurrentTime);
  XFlush(dpy);

  ::Window printing = 0;
  EXPECT_TRUE(until([&] { return (printing = xvfb_testing::findFrame(dpy, "Printing")) != 0; }, 30000));
  if (printing) EXPECT_GT(screenshot(dpy, printing, shots / "printing_dialog.ppm"), 1u);
  EXPECT_TRUE(until([&] { return readAll(log).find("printed") != std::string::npos; }, 60000)) << readAll(log);
  EXPECT_TRUE(fs::exists(pdf)) << "the pages were printed";
  EXPECT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Printing") == 0; }, 5000))
      << "the Printing dialog goes when the job ends";

  ::Window frame = xvfb_testing::findFrame(dpy, "Kestrune v8 SP1");
  ASSERT_NE(frame, 0u);
  xvfb_testing::sendCloseRequest(dpy, frame);
  int status = xvfb_testing::waitForExit(pid);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(err);
  EXPECT_EQ(readAll(log).find("Error: "), std::string::npos) << readAll(log);
  program_log::expectNoBadHandles(readAll(err) + readAll(log));
}

}  // namespace
