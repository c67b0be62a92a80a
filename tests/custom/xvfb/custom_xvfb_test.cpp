// The shaded view on a private Xvfb: the Custom edition's drawing of a
// trimmed surface and a line, through GLX into a real sheet window, shows on
// the screen within the tolerance of its headless golden. Every wait is for
// what the screen shows, never for a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/src/png.h"
#include "platform/src/x11_backend.h"
#include "tests/custom/gl/shaded_scene.h"
#include "tests/kit/display.h"

namespace {

using namespace shaded_testing;

class CustomShadedXvfb : public Shaded {
 protected:
  static void SetUpTestSuite() {
    if (!server.start("1024x768x24")) return;
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }
  static void TearDownTestSuite() { server.stop(); }
  void SetUp() override {
    if (!server.dpy) KX_TOOL_MISSING(server.why);
    Shaded::SetUp();
  }
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  static inline kit::Server server;
};

TEST_F(CustomShadedXvfb, AShadedViewShowsItsHeadlessGolden) {
  pump();  // the layer takes its display
  ASSERT_TRUE(platform::x11::active()) << "the layer did not connect to the X server";
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  ::Window shown = 0;
  ASSERT_TRUE(kit::until([&] {
    pump();
    return (shown = kit::findWindow(server.dpy, "draw")) != 0;
  }, 20000)) << kit::windowList(server.dpy);
  shaded_scene::scene(m);
  paintWhite(s->window);
  vwDrawView(s->draftView, -1);

  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  const std::string golden = std::string(KX_SOURCE_DIR) + "/tests/golden/custom_shaded_default_lights.png";
  std::string verdict = "nothing grabbed";
  // The screen catches up with the store when the program next polls.
  const bool matched = kit::until([&] {
    pump();
    const std::vector<uint32_t> px = kit::grab(server.dpy, shown);
    if (px.size() != static_cast<size_t>(kW) * kH) return false;
    platform::gdi::Surface g;
    platform::gdi::surfaceAllocate(g, kW, kH, false, 0);
    std::copy(px.begin(), px.end(), g.pixels);
    verdict = platform::goldenCompareNear(g, golden, out + "/x11_custom_shaded.actual.png",
                                          out + "/x11_custom_shaded.diff.png", false, kGlTolerance);
    return verdict.empty();
  }, 20000);
  EXPECT_TRUE(matched) << verdict;
}

}  // namespace
