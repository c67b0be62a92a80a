// Menus of the real program on an X server: the program, started from its
// text sources, builds a menu bar and shows a palette pop-up from its "start"
// procedure. The palette, the bar, the "File" pull-down opened by a click and
// "Edit" opened by Alt+E each equal their reference image; Esc dismisses the
// palette and the script hears of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/app/start_helpers/xvfb.h"
#include "tests/golden_update.h"
#include "tests/required_tool.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool until(const std::function<bool()>& done, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs xdotool on the display; its exit status.
int xdotool(const std::vector<std::string>& args, const std::string& display) {
  std::vector<std::string> all{"/usr/bin/xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText{"DISPLAY=" + display};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) envText.push_back(*e);
  std::vector<char*> env;
  for (std::string& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MenuXvfb : public ::testing::Test {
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
    if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
    home = fs::temp_directory_path() / ("kxmenux_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
  }
  void TearDown() override { fs::remove_all(home); }

  static ::Window popup() { return xvfb_testing::popupMenu(dpy); }

  // A part of a window as a surface; an empty one when it cannot be read.
  static platform::gdi::Surface capture(::Window w, int x, int y, int width, int height) {
    platform::gdi::Surface s;
    XImage* img = XGetImage(dpy, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
    if (!img) return s;
    platform::gdi::surfaceAllocate(s, width, height, false, 0);
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px) s.row(py)[px] = XGetPixel(img, px, py) & 0xFFFFFF;
    XDestroyImage(img);
    return s;
  }
  static platform::gdi::Surface captureWhole(::Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a)) return {};
    return capture(w, 0, 0, a.width, a.height);
  }

  // Waits for what `shot` shows to equal the reference image.
  static void expectShows(const std::string& name, const std::function<platform::gdi::Surface()>& shot) {
    const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
    fs::create_directories(out);
    const std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    const std::string actual = out + "/" + name + ".actual.png", diff = out + "/" + name + ".diff.png";
    if (golden_update::on()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(platform::goldenCompare(shot(), ref, actual, diff, true), "");
      return;
    }
    std::string message;
    until([&] {
      message = platform::goldenCompare(shot(), ref, actual, diff, false);
      return message.empty();
    });
    EXPECT_EQ(message, "");
  }

  static inline pid_t server = 0;
  static inline ::Display* dpy = nullptr;
  static inline std::string display, why;
  fs::path home;
};

void pressEscape(::Display* dpy) {
  KeyCode esc = XKeysymToKeycode(dpy, XK_Escape);
  XTestFakeKeyEvent(dpy, esc, True, CurrentTime);
  XTestFakeKeyEvent(dpy, esc, False, CurrentTime);
  XFlush(dpy);
}

TEST_F(MenuXvfb, BarPullDownsAndPaletteEqualTheirReferenceImages) {
  const fs::path scripts = home / "scripts", program(KX_PROGRAM_DIR);
  fs::create_directories(scripts / "Languages");
  fs::copy_file(program / "lang.fe", scripts / "lang.fe");
  const std::string start = R"(
/aMenuExec { dup null eq { pop (aMenuExec null\n) print } { exec } ifelse } def
/start {
  aStartMenus
  [/name (File) 1 [/text (Open)] 2 [/text (Save) /check true] 3 [/text (-)] 4 [/text (Quit)]] aMenu /kxfile exch def
  [/name (Edit) 1 [/text (Undo) /mask 65537] 2 [/text (Options) /sub [1 [/text (Grid)] 2 [/text (Snap)]]]
   3 [/text (Copy)]] aMenu /kxedit exch def
  [kxfile kxedit] aMenuSet
  0 aMenuMask
  [/type (palette)
   1 [/bbox [0 0 15 15] /rgb-color [65535 0 0]] 2 [/bbox [0 16 15 31] /rgb-color [0 65535 0]]
   3 [/bbox [16 0 31 15] /rgb-color [0 0 65535]] 4 [/bbox [16 16 31 31] /rgb-color [32768 32768 32768]]
   5 [/bbox [32 0 47 15] /rgb-color [65535 65535 0] /enable false]
   6 [/bbox [32 16 47 31] /pic <FFFF80018001800180018001800180018001800180018001800180018001FFFF>]] aMenu /kxpal exch def
  (menus made) print
  kxpal 40 40 0 aMenuPopUp
  (palette closed) print
} def
)";
  start_spawn::writeFile(scripts / "draft.fe", readAll(program / "draft.fe") + start);
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  const fs::path err = home / "err.txt", log = home / "fe.log";
  pid_t pid = start_spawn::spawn(program / "Kestrune", {"-f"},
                                 {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                                  {"XDG_DATA_HOME", home.c_str()}},
                                 home, err);

  ::Window frame = 0, palette = 0;
  EXPECT_TRUE(until([&] { return (palette = popup()) != 0; }, 30000)) << readAll(err) << readAll(log);
  frame = xvfb_testing::findFrame(dpy, "Kestrune v8 SP1");
  if (palette && frame) {
    expectShows("menu_xvfb_palette", [&] { return captureWhole(palette); });
    pressEscape(dpy);
    EXPECT_TRUE(until([&] { return popup() == 0; }));
    // Start-up runs on after the pop-up. Its "print" lines opened the
    // interpreter console, which came up active above the frame, so keys
    // would go to the console: a click into the frame's client area makes
    // the frame active first.
    EXPECT_TRUE(until([&] { return readAll(log).find("palette closed") != std::string::npos; }));
    int fx = 0, fy = 0;
    ::Window child;
    XTranslateCoordinates(dpy, frame, DefaultRootWindow(dpy), 0, 0, &fx, &fy, &child);
    auto click = [&](int x, int y) {
      XTestFakeMotionEvent(dpy, -1, fx + x, fy + y, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      XFlush(dpy);
    };
    click(400, 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    expectShows("menu_xvfb_bar", [&] { return capture(frame, 0, 0, 160, 24); });

    EXPECT_EQ(xdotool({"key", "alt+e"}, display), 0);
    ::Window pull = 0;
    EXPECT_TRUE(until([&] { return (pull = popup()) != 0; }));
    if (pull) expectShows("menu_xvfb_edit", [&] { return captureWhole(pull); });
    pressEscape(dpy);
    pressEscape(dpy);
    EXPECT_TRUE(until([&] { return popup() == 0; }));
    EXPECT_EQ(xdotool({"mousemove", std::to_string(fx + 12), std::to_string(fy + 8), "click", "1"}, display), 0);
    EXPECT_TRUE(until([&] { return (pull = popup()) != 0; }));
    if (pull) expectShows("menu_xvfb_file", [&] { return captureWhole(pull); });
    pressEscape(dpy);
    pressEscape(dpy);
    EXPECT_TRUE(until([&] { return popup() == 0; }));

  }

  ASSERT_NE(frame, 0u);
  xvfb_testing::sendCloseRequest(dpy, frame);
  int status = xvfb_testing::waitForExit(pid);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(err);
  const std::string text = readAll(log);
  EXPECT_NE(text.find("menus made"), std::string::npos) << text;
  EXPECT_NE(text.find("aMenuExec null\n"), std::string::npos) << text;
  EXPECT_NE(text.find("palette closed"), std::string::npos) << text;
  EXPECT_EQ(text.find("Error: "), std::string::npos) << text;
  program_log::expectNoBadHandles(readAll(err) + text);
}

}  // namespace
