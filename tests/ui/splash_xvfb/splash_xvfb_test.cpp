// The splash and a script-made cursor on a real X server: the program shows
// the splash centred with exactly the headless store's pixels, a click
// removes it, and the X server shows the cursor "aUseCursor" made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ui/xvfb_helpers/ui_xvfb.h"

#include <X11/extensions/Xfixes.h>

namespace {

using namespace ui_xvfb;

constexpr char kPicture[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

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

using SplashXvfb = Suite;

TEST_F(SplashXvfb, CentredAsHeadlessRemovedByAClickAndTheMadeCursorShows) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("/usr/bin/xdotool is not installed");
  const int screenW = DisplayWidth(dpy, 0), screenH = DisplayHeight(dpy, 0);
  // The pointer rests where the splash will be: nothing moves it there later.
  XWarpPointer(dpy, 0, DefaultRootWindow(dpy), 0, 0, 0, 0, screenW / 2, screenH / 2);
  XSync(dpy, False);

  const fs::path program(KX_PROGRAM_DIR);
  const fs::path expected = home / "splash.ppm";
  pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxSplashStore", {expected.string()},
                                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                     {"XDG_DATA_HOME", home.c_str()}},
                                    home, home / "helper.txt");
  ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
  int w = 0, h = 0;
  const std::vector<uint32_t> store = readPpm(expected, &w, &h);
  ASSERT_GT(w * h, 0);

  // Once start-up is over (it removes any splash) the script shows the
  // splash and puts a cursor of its own into the current slot.
  pid_t pid = startProgram(program, std::string("/aPostToolPalette { true aBootWindow 0 [/data (") + kPicture +
                                        ") /x 3 /y 5] aCursor aUseCursor (splash up) print } def");

  ::Window splash = 0;
  EXPECT_TRUE(until([&] { return (splash = findSized(dpy, w, h)) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  if (splash) {
    EXPECT_EQ(placement(dpy, splash).first, std::make_pair((screenW - w) / 2, (screenH - h) / 2)) << "centred";
    int differing = -1;
    auto same = [&] {
      std::vector<uint32_t> shown = grab(dpy, splash, w, h);
      if (shown.size() != store.size()) return false;
      differing = 0;
      for (size_t k = 0; k < shown.size(); ++k) differing += shown[k] != store[k];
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

  until([&] { return xvfb_testing::findFrame(dpy, "Kestrune v8 SP1") != 0; });
  closeProgram(pid, "splash up");
}

}  // namespace
