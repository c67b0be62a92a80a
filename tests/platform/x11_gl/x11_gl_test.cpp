// OpenGL through GLX on a private Xvfb: the headless cube scene drawn into a
// real window shows on the screen within the tolerance of its headless
// golden. Every wait is for what the screen shows, never for a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/src/png.h"
#include "platform/src/x11_backend.h"
#include "tests/platform/gl/gl_scene.h"
#include "tests/kit/display.h"

namespace {

class X11Gl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!server.start("1024x768x24")) return;
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  static void TearDownTestSuite() { server.stop(); }
  void SetUp() override {
    if (!server.dpy) KX_TOOL_MISSING(server.why);
  }
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  static inline kit::Server server;
};

TEST_F(X11Gl, TheCubeDrawnThroughGlxShowsItsHeadlessGolden) {
  pump();  // the layer takes its display
  ASSERT_TRUE(platform::x11::active()) << "the layer did not connect to the X server";
  HWND w = glscene::makeCanvas("GL on X");
  ASSERT_TRUE(w);
  ::Window shown = 0;
  ASSERT_TRUE(kit::until([&] {
    pump();
    return (shown = kit::findWindow(server.dpy, "GL on X")) != 0;
  }, 20000)) << kit::windowList(server.dpy);
  glscene::paintGdi(w);
  ASSERT_TRUE(glscene::drawScene(w, glscene::drawCube)) << "no GLX context";

  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  const std::string golden = std::string(KX_SOURCE_DIR) + "/tests/golden/wgl_cube.png";
  std::string verdict = "nothing grabbed";
  // The screen catches up with the store when the program next polls.
  const bool matched = kit::until([&] {
    pump();
    const std::vector<uint32_t> px = kit::grab(server.dpy, shown);
    if (px.size() != static_cast<size_t>(glscene::kWidth) * glscene::kHeight) return false;
    platform::gdi::Surface s;
    platform::gdi::surfaceAllocate(s, glscene::kWidth, glscene::kHeight, false, 0);
    std::copy(px.begin(), px.end(), s.pixels);
    verdict = platform::goldenCompareNear(s, golden, out + "/x11_wgl_cube.actual.png", out + "/x11_wgl_cube.diff.png",
                                          false, {16, glscene::kWidth * glscene::kHeight / 100});
    return verdict.empty();
  }, 20000);
  EXPECT_TRUE(matched) << verdict;
  DestroyWindow(w);
}

}  // namespace
