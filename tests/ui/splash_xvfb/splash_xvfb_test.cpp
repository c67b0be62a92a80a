// The splash and a script-made cursor on a real X server: the program shows
// the splash centred with exactly the headless store's pixels, a click
// removes it, and the X server shows the cursor "aUseCursor" made.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/display.h"

#include <X11/extensions/Xfixes.h>

namespace {

using namespace kit;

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

using SplashXvfb = DisplayTest;

TEST_F(SplashXvfb, CentredAsHeadlessRemovedByAClickAndTheMadeCursorShows) {
  const int screenW = DisplayWidth(dpy, 0), screenH = DisplayHeight(dpy, 0);
  // The pointer rests where the splash will be: nothing moves it there later.
  const Pixel middle = {screenW / 2, screenH / 2};
  moveTo(middle);

  std::vector<Snap> store = headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxSplashStore", {"splash"});
  ASSERT_FALSE(HasFailure());
  const int w = store[0].width, h = store[0].height;
  ASSERT_GT(w * h, 0);
  store[0].x = store[0].y = 0;  // the splash has no frame

  // Once start-up is over (it removes any splash) the script shows the
  // splash and puts a cursor of its own into the current slot.
  const Session s = makeSession("splash", "");
  const pid_t pid = startFromSources(s, std::string("/aPostToolPalette { true aBootWindow 0 [/data (") + kPicture +
                                            ") /x 3 /y 5] aCursor aUseCursor (splash up) print } def");

  ::Window splash = 0;
  EXPECT_TRUE(until([&] { return (splash = findSized(dpy, w, h)) != 0; }, 20000)) << s.logs();
  if (splash) {
    const Pixel corner = placement(dpy, splash).first;
    EXPECT_EQ(std::make_pair(corner.x, corner.y), std::make_pair((screenW - w) / 2, (screenH - h) / 2)) << "centred";
    expectShows(splash, store[0], "the splash as the headless store");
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

    click(middle);
    EXPECT_TRUE(until([&] { return findSized(dpy, w, h) == 0; })) << "a click removes the splash";
  }

  until([&] { return findWindow(dpy, kFrame) != 0; });
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("splash up"), std::string::npos) << s.logs();
}

}  // namespace
