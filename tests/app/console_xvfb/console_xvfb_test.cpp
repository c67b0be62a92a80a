// The console of the real program under a private Xvfb: "-d" opens it at the
// right edge of the screen; a line typed there and the clipboard's text run
// as FE and their output reaches "fe.log".
#include <gtest/gtest.h>
// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../start_helpers/program_log.h"
#include "../start_helpers/xvfb.h"

#include "../start_helpers/spawn.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using xvfb_testing::findFrame;
using xvfb_testing::sendCloseRequest;
using xvfb_testing::startXvfb;
using xvfb_testing::waitForExit;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs a tool (DISPLAY names the test's server); its exit code.
int tool(const std::string& command) { return std::system(command.c_str()); }

// Waits up to five seconds for the log to hold `text`.
bool logged(const fs::path& log, const std::string& text) {
  for (int i = 0; i < 250; ++i) {
    if (readAll(log).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The window's pixels as a binary PPM beside the test program.
bool screenshot(Display* dpy, Window w, const fs::path& to, int* dark) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return false;
  std::ofstream out(to, std::ios::binary);
  out << "P6\n" << a.width << " " << a.height << "\n255\n";
  *dark = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      if ((p & 0xFFFFFF) == 0) ++*dark;
      out.write(rgb, 3);
    }
  XDestroyImage(image);
  return true;
}

TEST(ConsoleOnXvfb, TypedLinesAndTheClipboardRunAndAreLogged) {
  std::string display, why;
  pid_t server = startXvfb(&display, &why);
  if (server <= 0) KX_TOOL_MISSING(why);
  for (const char* t : {"/usr/bin/xdotool", "/usr/bin/xclip"})
    if (::access(t, X_OK) != 0) KX_TOOL_MISSING(std::string(t) + " is not installed");
  Display* dpy = XOpenDisplay(display.c_str());
  ::setenv("DISPLAY", display.c_str(), 1);
  ASSERT_NE(dpy, nullptr);

  fs::path home = fs::temp_directory_path() / ("kxconsole_" + std::to_string(::getpid()));
  fs::create_directories(home);
  ASSERT_TRUE(start_spawn::makeUserImage(home));
  // The frame on the left half: the tool palette, posted last, brings it to
  // the front, and it must not cover the console then.
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                         "[Defaults]\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=600\n");
  fs::path out = home / "err.txt", log = home / "fe.log";
  pid_t program = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-d"},
                                     {{"DISPLAY", display.c_str()},
                                      {"PLATFORM_BACKEND", "x11"},
                                      {"XDG_DATA_HOME", home.c_str()}},
                                     home, out);

  Window console = 0;
  for (int i = 0; i < 500 && !console; ++i) {
    console = findFrame(dpy, "Kestrune FE Window");
    if (!console) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(console, 0u) << "no console appeared\n" << readAll(out);
  // The tool palette comes last in start-up and activates the frame: the
  // console is clicked once it is there.
  Window palette = 0;
  for (int i = 0; i < 500 && !palette; ++i) {
    palette = findFrame(dpy, "Tools");
    if (!palette) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(palette, 0u) << "no tool palette appeared\n" << readAll(out);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, console, &a));
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy, console, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  // The X window is the client area: the frame's border and caption lie around it.
  int right = DisplayWidth(dpy, DefaultScreen(dpy));
  EXPECT_LE(x + a.width, right);
  EXPECT_GE(x + a.width, right - 8) << "the console stands at the right edge";
  EXPECT_LE(y, 40) << "and at the top";

  std::string id = std::to_string(console);
  EXPECT_EQ(tool("xdotool mousemove --window " + id + " 60 80 click 1"), 0);
  EXPECT_EQ(tool("xdotool type --delay 30 '1 2 add =='"), 0);
  EXPECT_EQ(tool("xdotool key Return"), 0);
  EXPECT_TRUE(logged(log, "\n3\n")) << readAll(log);

  EXPECT_EQ(tool("printf '2 3 mul ==' | xclip -selection clipboard -i"), 0);
  EXPECT_EQ(tool("xdotool key ctrl+shift+b"), 0);
  EXPECT_TRUE(logged(log, "\n6\n")) << readAll(log);

  int dark = 0;
  fs::path shot = fs::path(KX_TEST_BIN_DIR) / "console_xvfb.ppm";
  ASSERT_TRUE(screenshot(dpy, console, shot, &dark));
  EXPECT_GT(dark, 0) << "the console shows no text: " << shot;

  Window frame = findFrame(dpy, "Kestrune v8 SP1");
  ASSERT_NE(frame, 0u);
  sendCloseRequest(dpy, frame);
  int status = waitForExit(program);
  if (status == -1) {
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
  }
  std::string err = readAll(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  EXPECT_EQ(readAll(log).find("Error: "), std::string::npos) << readAll(log);
  program_log::expectNoBadHandles(err + readAll(log));

  XCloseDisplay(dpy);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(home);
}

}  // namespace
