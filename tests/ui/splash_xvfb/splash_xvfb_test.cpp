// The splash and a script-made cursor on a real X server: the program shows
// the splash centred with exactly the headless store's pixels, a click
// removes it, and the X server shows the cursor "aUseCursor" made.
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

#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/app/start_helpers/xvfb.h"
#include "tests/required_tool.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kPicture[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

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

// A viewable override-redirect window of that size at the top level.
::Window findSized(::Display* dpy, int width, int height) {
  ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
        a.width == width && a.height == height)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

TEST(SplashXvfb, CentredAsHeadlessRemovedByAClickAndTheMadeCursorShows) {
  std::string display, why;
  pid_t server = xvfb_testing::startXvfb(&display, &why);
  if (server <= 0) KX_TOOL_MISSING(why);
  if (::access("/usr/bin/xdotool", X_OK) != 0) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    KX_TOOL_MISSING("/usr/bin/xdotool is not installed");
  }
  ::Display* dpy = XOpenDisplay(display.c_str());
  ASSERT_NE(dpy, nullptr);
  const int screenW = DisplayWidth(dpy, 0), screenH = DisplayHeight(dpy, 0);
  // The pointer rests where the splash will be: nothing moves it there later.
  XWarpPointer(dpy, 0, DefaultRootWindow(dpy), 0, 0, 0, 0, screenW / 2, screenH / 2);
  XSync(dpy, False);

  const fs::path home = fs::temp_directory_path() / ("kxsplashx_" + std::to_string(::getpid()));
  fs::remove_all(home);
  const fs::path scripts = home / "scripts", program(KX_PROGRAM_DIR);
  fs::create_directories(scripts / "Languages");
  const fs::path expected = home / "splash.ppm";
  pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxSplashStore", {expected.string()},
                                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "helper.txt");
  ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
  int w = 0, h = 0;
  const std::vector<uint32_t> store = readPpm(expected, &w, &h);
  ASSERT_GT(w * h, 0);

  // Once start-up is over the script shows the splash and puts a cursor of
  // its own into the current slot.
  fs::copy_file(program / "lang.fe", scripts / "lang.fe");
  start_spawn::writeFile(scripts / "draft.fe",
                         readAll(program / "draft.fe") + "\n/aPostToolPalette { true aBootWindow 0 [/data (" +
                             kPicture + ") /x 3 /y 5] aCursor aUseCursor (splash up) print } def\n");
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  const fs::path err = home / "err.txt", log = home / "fe.log";
  pid_t pid = start_spawn::spawn(program / "Kestrune", {"-f"},
                                 {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                                  {"XDG_DATA_HOME", home.c_str()}},
                                 home, err);

  ::Window splash = 0;
  EXPECT_TRUE(until([&] { return (splash = findSized(dpy, w, h)) != 0; }, 20000)) << readAll(err) << readAll(log);
  if (splash) {
    int x = -1, y = -1;
    ::Window child;
    XTranslateCoordinates(dpy, splash, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair((screenW - w) / 2, (screenH - h) / 2)) << "centred";
    int differing = -1;
    auto same = [&] {
      XImage* img = XGetImage(dpy, splash, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                              ZPixmap);
      if (!img) return false;
      differing = 0;
      for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
          differing += (XGetPixel(img, px, py) & 0xFFFFFF) != store[static_cast<size_t>(py * w + px)];
      XDestroyImage(img);
      return differing == 0;
    };
    EXPECT_TRUE(until(same)) << differing << " pixels differ from the headless store";

    // The picture's set bits show black; the rest lets the screen through.
    XFixesCursorImage* cursor = nullptr;
    auto ours = [&] {
      if (cursor) XFree(cursor);
      cursor = XFixesGetCursorImage(dpy);
      return cursor && cursor->width == 32 && cursor->height == 32;
    };
    EXPECT_TRUE(until(ours)) << "the X server shows another cursor";
    if (cursor && cursor->width == 32 && cursor->height == 32) {
      EXPECT_EQ(std::make_pair(int{cursor->xhot}, int{cursor->yhot}), std::make_pair(3, 5));
      int wrong = 0;
      for (int py = 0; py < 32; ++py)
        for (int px = 0; px < 32; ++px) {
          bool set = px < 16 && py < 16 && (static_cast<unsigned char>(kPicture[py * 2 + px / 8]) >> (7 - px % 8) & 1);
          const auto argb = static_cast<uint32_t>(cursor->pixels[py * 32 + px]);
          wrong += set ? argb != 0xFF000000u : (argb >> 24) != 0;
        }
      EXPECT_EQ(wrong, 0) << "pixels of the cursor differ from the picture";
    }
    if (cursor) XFree(cursor);

    EXPECT_EQ(std::system(("DISPLAY=" + display + " xdotool click 1").c_str()), 0);
    EXPECT_TRUE(until([&] { return findSized(dpy, w, h) == 0; })) << "a click removes the splash";
  }

  ::Window frame = 0;
  until([&] { return (frame = xvfb_testing::findFrame(dpy, "Kestrune v8 SP1")) != 0; });
  ASSERT_NE(frame, 0u);
  xvfb_testing::sendCloseRequest(dpy, frame);
  int status = xvfb_testing::waitForExit(pid);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(err);
  EXPECT_NE(readAll(log).find("splash up"), std::string::npos) << readAll(log);
  EXPECT_EQ(readAll(log).find("Error: "), std::string::npos) << readAll(log);
  program_log::expectNoBadHandles(readAll(err) + readAll(log));
  XCloseDisplay(dpy);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(home);
}

}  // namespace
