/*
 * Plays scripted mouse and key input against real windows and checks where an interactive move or
 * resize leaves them. Each case makes a new window, empties the queue and the log, queues its
 * script, and pumps until the messages and the input run out. It then compares the screen
 * rectangle and the recorded messages.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/user_testing.h"

namespace t = platform::testing;
using usertest::messagesOf;

namespace {


TEST(SizeMoveLoop, CaptionAndBordersDragTheWindow) {
  usertest::Recorder recorder;
  usertest::registerLogging("DragWnd");
  // The window shifts by the pointer's travel since the press: 250,110 to 300,160 adds 50 to each
  // side. The left-edge case would leave a width of 21, so the edge stops at 288.
  struct Case {
    const char* name;
    const char* script;
    RECT expected;  // screen; all zero: the window is gone
  };
  // The window stands at (100,100)-(400,300): a 4-pixel frame, a 19-pixel caption.
  const Case cases[] = {
      {"caption drag", "move 250 110\ndown left\nmove 280 130\nmove 300 160\nup left", {150, 150, 450, 350}},
      {"Esc puts it back", "move 250 110\ndown left\nmove 300 160\nkey esc\nup left", {100, 100, 400, 300}},
      {"bottom-right corner", "move 399 299\ndown left\nmove 449 329\nup left", {100, 100, 450, 330}},
      {"left edge stops at the minimum width", "move 101 200\ndown left\nmove 380 200\nup left",
       {400 - 112, 100, 400, 300}},
      {"close button", "move 390 112\nclick left", {}},
  };
  for (const Case& c : cases) {
    HWND h = CreateWindowExA(0, "DragWnd", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, HWND{},
                             HMENU{}, HINSTANCE{}, nullptr);
    usertest::drain();
    // Drops the creation messages.
    usertest::logged().clear();
    t::queueInput(c.script);
    usertest::pump();
    if (c.expected.right == 0) {
      EXPECT_FALSE(IsWindow(h)) << c.name;
      continue;
    }
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, c.expected.left) << c.name;
    EXPECT_EQ(r.top, c.expected.top) << c.name;
    EXPECT_EQ(r.right, c.expected.right) << c.name;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    EXPECT_EQ(GetCapture(), HWND{}) << c.name;
    std::vector<UINT> frame = messagesOf(h, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE});
    EXPECT_EQ(frame, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE})) << c.name;
    DestroyWindow(h);
  }
  UnregisterClassA("DragWnd", HINSTANCE{});
}

}  // namespace
