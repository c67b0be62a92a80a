/*
 * Checks the window metrics and system colours that the platform layer reports. The first test
 * reads frame, caption and menu sizes through GetSystemMetrics and builds the rectangles expected
 * from AdjustWindowRectEx out of them, so the two calls have to agree. The second pins fixed
 * values for the screen, the work area and the colours.
 */
#include <gtest/gtest.h>

#include "tests/platform/user_testing.h"

namespace {

TEST(Metrics, AdjustWindowRectAddsFrameCaptionAndMenuFromTheSharedTable) {
  struct Case {
    const char* name;
    DWORD style;
    DWORD exStyle;
    BOOL menu;
    RECT expected;  // for the client rectangle (0,0)-(100,100)
  };
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int fixed = GetSystemMetrics(SM_CXDLGFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const int small = GetSystemMetrics(SM_CYSMCAPTION);
  const int menu = GetSystemMetrics(SM_CYMENU);
  // With a frame of 4 and a caption of 19, the first row expects (-4,-23)-(104,104). The sunken
  // child's 3 is 1 for the border plus 2 for the client edge.
  const Case cases[] = {
      {"overlapped window", WS_OVERLAPPEDWINDOW, 0, FALSE, {-frame, -frame - caption, 100 + frame, 100 + frame}},
      {"with a menu bar", WS_OVERLAPPEDWINDOW, 0, TRUE, {-frame, -frame - caption - menu, 100 + frame, 100 + frame}},
      {"bordered pop-up", WS_POPUP | WS_BORDER, 0, FALSE, {-1, -1, 101, 101}},
      {"fixed caption", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, FALSE, {-fixed, -fixed - caption, 100 + fixed, 100 + fixed}},
      {"tool window", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, FALSE, {-fixed, -fixed - small, 100 + fixed, 100 + fixed}},
      {"sunken child", WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, FALSE, {-3, -3, 103, 103}},
      {"bare child", WS_CHILD, 0, FALSE, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    RECT r{0, 0, 100, 100};
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
    EXPECT_EQ(r.left, c.expected.left) << c.name;
    EXPECT_EQ(r.top, c.expected.top) << c.name;
    EXPECT_EQ(r.right, c.expected.right) << c.name;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
  }
  // The rows would still agree if both calls shared a wrong size, so two sizes are also pinned to
  // numbers.
  EXPECT_EQ(frame, 4);
  EXPECT_EQ(caption, 19);
}

TEST(Metrics, ScreenWorkAreaAndTheClassicColours) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
  EXPECT_EQ(GetSystemMetrics(12345), 0);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, 1920);
  EXPECT_EQ(work.bottom, 1080);
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETWORKAREA, 0, nullptr, 0));

  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_MENU), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), RGB(0, 0, 128));
  EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), RGB(128, 128, 128));
  // An index on either side of the range gives 0, which is also the value of black, so the result
  // alone does not tell an error.
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(31), 0u);
}

}  // namespace
