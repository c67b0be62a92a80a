#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/user_testing.h"

namespace t = platform::testing;

namespace {

TEST(Queue, PostedMessagesComeFirstInOrderThenOneQuitWithTheLastCode) {
  usertest::drain();
  PostQuitMessage(0);
  PostMessageA(HWND{}, WM_USER + 1, 1, 10);
  PostMessageA(HWND{}, WM_USER + 2, 2, 20);
  PostQuitMessage(-1);  // a later quit code replaces the earlier

  MSG m;
  ASSERT_EQ(GetMessageA(&m, HWND{}, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 1);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 10);
  ASSERT_EQ(GetMessageA(&m, HWND{}, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 2);
  EXPECT_EQ(GetMessageA(&m, HWND{}, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(static_cast<int>(m.wParam), -1);
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));  // quit is delivered once
}

TEST(Queue, PeekWithoutRemoveLeavesTheMessageAndRangeFiltersSkipOthers) {
  usertest::drain();
  PostMessageA(HWND{}, WM_USER + 5, 0, 0);
  PostMessageA(HWND{}, WM_USER + 9, 0, 0);
  PostQuitMessage(3);

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 5);
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_USER + 6, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9);
  // The quit waits while any posted message remains, even outside the filter.
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_QUIT, WM_QUIT, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 5);
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

TEST(Queue, GetMessageWithNothingThatCouldArriveFailsTheTest) {
  usertest::drain();
  usertest::CollectFailures collect;
  MSG m;
  EXPECT_EQ(GetMessageA(&m, HWND{}, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  ASSERT_EQ(usertest::failures().size(), 1u);
  EXPECT_NE(usertest::failures()[0].find("wait forever"), std::string::npos);
}

TEST(Queue, DeadlockAbortsByDefault) {
  EXPECT_DEATH(
      {
        usertest::drain();
        MSG m;
        GetMessageA(&m, HWND{}, 0, 0);
      },
      "GetMessageA would wait forever");
}

TEST(Queue, PostQuitFromAMessageBoxFlowEndsTheLoop) {
  // The fatal user message: a box, then two quit requests.
  usertest::drain();
  t::clearAnswers();
  MessageBoxA(HWND{}, "Out of memory.", "Error Alert", MB_OK | MB_ICONSTOP);
  PostQuitMessage(0);
  PostQuitMessage(-1);
  MSG m;
  int loops = 0;
  while (GetMessageA(&m, HWND{}, 0, 0)) {
    DispatchMessageA(&m);
    ++loops;
  }
  EXPECT_EQ(loops, 0);
  EXPECT_EQ(static_cast<int>(m.wParam), -1);
  EXPECT_EQ(t::transcript().size(), 1u);
}

TEST(Queue, TimedWaitForATimerAdvancesTheVirtualClock) {
  usertest::drain();
  t::setClockStep(0);
  uint64_t start = t::clockNow();
  UINT_PTR id = SetTimer(HWND{}, 0, 500, nullptr);
  ASSERT_NE(id, 0u);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, HWND{}, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, id);
  EXPECT_EQ(t::clockNow() - start, 500u);
  EXPECT_TRUE(KillTimer(HWND{}, id));
  t::setClockStep(1);
}

}  // namespace
