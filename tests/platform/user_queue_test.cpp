/*
 * Tests the message queue: the order in which posted messages, quit, input, paint and timers come
 * out, what the window and range filters let through, and how long waits last. Time is virtual,
 * and with the clock step at 0 elapsed times can be compared exactly; tests that set it to 0 put
 * it back to 1. A wait that nothing could end is reported as a failure instead of hanging. The
 * queue is shared within the process, so tests that read from it drain it first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/threads.h"
#include "tests/platform/user_testing.h"

namespace t = platform::testing;

namespace {

TEST(Queue, PostedMessagesComeFirstInOrderThenOneQuitWithTheLastCode) {
  usertest::drain();
  // Posted first but delivered last: a quit is held apart from the posted messages and comes out
  // only when none of them is left.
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
  // Giving FALSE and WM_QUIT lets an ordinary message loop end once the failure has been reported.
  EXPECT_EQ(GetMessageA(&m, HWND{}, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  ASSERT_EQ(usertest::failures().size(), 1u);
  EXPECT_NE(usertest::failures()[0].find("wait forever"), std::string::npos);
}

TEST(Queue, DeadlockAbortsByDefault) {
  // No collector is active here, so the report ends the process. The block runs in a child process
  // and drains that one's own queue.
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
  // The box must leave nothing behind in the queue, so the first GetMessageA already finds the
  // quit.
  EXPECT_EQ(loops, 0);
  EXPECT_EQ(static_cast<int>(m.wParam), -1);
  EXPECT_EQ(t::transcript().size(), 1u);
}

TEST(Queue, TimedWaitForATimerAdvancesTheVirtualClock) {
  usertest::drain();
  t::setClockStep(0);
  uint64_t start = t::clockNow();
  // Without a window the id passed in is ignored and a new one is returned, which is the one
  // needed to recognise and kill the timer.
  UINT_PTR id = SetTimer(HWND{}, 0, 500, nullptr);
  ASSERT_NE(id, 0u);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, HWND{}, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, id);
  // Nothing else was waiting, so the wait itself moved the clock forward by the full 500 ms.
  EXPECT_EQ(t::clockNow() - start, 500u);
  EXPECT_TRUE(KillTimer(HWND{}, id));
  t::setClockStep(1);
}

}  // namespace

namespace {

using usertest::logged;
using usertest::messagesOf;

// Sets up a frame with a child and a second, unrelated top-level window, so a filter on the frame
// has both something to take and something to leave. The clock is stopped only after creation has
// been drained.
class WindowQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usertest::registerLogging("QWnd");
    frame_ = CreateWindowExA(0, "QWnd", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, HWND{}, HMENU{}, HINSTANCE{},
                             nullptr);
    child_ = CreateWindowExA(0, "QWnd", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, frame_, HMENU{}, HINSTANCE{},
                             nullptr);
    other_ = CreateWindowExA(0, "QWnd", "", WS_POPUP | WS_VISIBLE, 500, 100, 100, 100, HWND{}, HMENU{}, HINSTANCE{},
                             nullptr);
    usertest::drain();
    t::setClockStep(0);
  }
  void TearDown() override {
    DestroyWindow(frame_);
    DestroyWindow(other_);
    usertest::drain();
    UnregisterClassA("QWnd", HINSTANCE{});
    t::setClockStep(1);
  }
  usertest::Recorder recorder_;
  HWND frame_, child_, other_;
};

TEST_F(WindowQueueTest, OrderIsPostedQuitInputPaintTimer) {
  // The timer, the paint and the input are all set up before anything is posted, so the order of
  // arrival cannot explain the order expected below.
  SetTimer(child_, 1, 50, nullptr);
  t::advanceClock(60);
  InvalidateRect(other_, nullptr, FALSE);
  t::queueInput("move 150 150");
  PostMessageA(frame_, WM_USER, 0, 0);
  PostQuitMessage(0);

  std::vector<UINT> order;
  MSG m;
  // The limit is one more than the five messages expected, so one that kept coming back would show
  // up as an extra entry instead of looping forever.
  for (int i = 0; i < 6 && PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE); ++i) {
    order.push_back(m.message);
    // Taking WM_PAINT does not use it up. Only validating the window stops it from coming again
    // and keeping the timer message back.
    if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
}

TEST_F(WindowQueueTest, WindowFilterTakesDescendantsAndLeavesTheRest) {
  PostMessageA(other_, WM_USER + 1, 0, 0);
  PostMessageA(child_, WM_USER + 2, 0, 0);
  PostMessageA(HWND{}, WM_USER + 3, 0, 0);
  PostMessageA(frame_, WM_USER + 4, 0, 0);
  MSG m;
  std::vector<UINT> got;
  while (PeekMessageA(&m, frame_, 0, 0, PM_REMOVE)) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 2, WM_USER + 4}));
  // -1 takes only thread messages.
  ASSERT_TRUE(PeekMessageA(&m, HWND{0xFFFFFFFFu}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3);
  EXPECT_FALSE(PeekMessageA(&m, HWND{0xFFFFFFFFu}, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
}

TEST_F(WindowQueueTest, MessagesForWindowsThatDiedAreDropped) {
  HWND doomed = CreateWindowExA(0, "QWnd", "", WS_CHILD, 0, 0, 5, 5, frame_, HMENU{}, HINSTANCE{}, nullptr);
  PostMessageA(doomed, WM_USER, 0, 0);
  PostMessageA(frame_, WM_USER + 1, 0, 0);
  DestroyWindow(doomed);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  SetLastError(0);
  // A message already waiting disappears silently with its window, but a new post to the dead
  // handle fails with an error.
  EXPECT_FALSE(PostMessageA(doomed, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Filled by a timer procedure that captures nothing and so needs a place it can reach by name.
std::vector<UINT_PTR>& procTicks() {
  static std::vector<UINT_PTR> v;
  return v;
}

TEST_F(WindowQueueTest, TimersFireOnTheVirtualClockOncePerTake) {
  SetTimer(frame_, 7, 100, nullptr);
  SetTimer(child_, 7, 250, nullptr);  // the same id on another window is another timer
  MSG m;
  // One millisecond short of the 100 ms period, so nothing is due until the next step.
  t::advanceClock(99);
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_TIMER, WM_TIMER, PM_REMOVE));
  t::advanceClock(1);
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, frame_);
  EXPECT_EQ(m.wParam, 7u);
  // Long overdue still means a single pending message per timer.
  t::advanceClock(1000);
  std::vector<HWND> fired;
  while (PeekMessageA(&m, HWND{}, WM_TIMER, WM_TIMER, PM_REMOVE)) fired.push_back(m.hwnd);
  // In those 1000 ms the 100 ms timer came due ten times and the 250 ms timer four times, yet each
  // yields one message.
  EXPECT_EQ(fired.size(), 2u);
  // Setting it again restarts it.
  SetTimer(frame_, 7, 100, nullptr);
  t::advanceClock(60);
  // By the check below 120 ms have passed since the first SetTimer but only 60 since this one, so
  // a timer that had not been restarted would already be due.
  SetTimer(frame_, 7, 100, nullptr);
  t::advanceClock(60);
  EXPECT_FALSE(PeekMessageA(&m, frame_, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  // Killed with its window.
  DestroyWindow(child_);
  t::advanceClock(5000);
  fired.clear();
  while (PeekMessageA(&m, HWND{}, WM_TIMER, WM_TIMER, PM_REMOVE)) fired.push_back(m.hwnd);
  EXPECT_EQ(fired, (std::vector<HWND>{frame_}));
  EXPECT_TRUE(KillTimer(frame_, 7));
  // The first call removed the timer, so there is nothing left to kill.
  EXPECT_FALSE(KillTimer(frame_, 7));

  // A timer procedure runs from DispatchMessageA.
  procTicks().clear();
  SetTimer(frame_, 9, 10, [](HWND, UINT, UINT_PTR id, DWORD) { procTicks().push_back(id); });
  t::advanceClock(10);
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_TIMER, WM_TIMER, PM_REMOVE));
  logged().clear();
  DispatchMessageA(&m);
  EXPECT_EQ(procTicks(), (std::vector<UINT_PTR>{9}));
  EXPECT_TRUE(messagesOf(frame_).empty());  // the procedure, not the window, got it
}

TEST_F(WindowQueueTest, GetMessageWaitsForTheNextTimerOfItsFilter) {
  SetTimer(other_, 1, 30, nullptr);
  SetTimer(child_, 2, 200, nullptr);
  uint64_t start = t::clockNow();
  MSG m;
  // The timer of other_ is due after 30 ms but does not match the filter. The wait has to run past
  // it to the child's timer at 200 ms.
  ASSERT_EQ(GetMessageA(&m, frame_, 0, 0), TRUE);
  EXPECT_EQ(m.hwnd, child_);
  EXPECT_EQ(t::clockNow() - start, 200u);
}

TEST_F(WindowQueueTest, MessagePosAndTimeAreThoseOfTheLastRetrievedMessage) {
  t::advanceClock(1234);
  t::queueInput("move 130 140");
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  DWORD pos = GetMessagePos();
  // The cast to a signed 16-bit value is what keeps coordinates left of or above the screen origin
  // negative.
  EXPECT_EQ(static_cast<SHORT>(LOWORD(pos)), 130);
  EXPECT_EQ(static_cast<SHORT>(HIWORD(pos)), 140);
  EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), m.time);
  // The clock step is 0, so reading the clock here still gives the time at which the message was
  // stamped.
  EXPECT_EQ(m.time, static_cast<DWORD>(t::clockNow()));
}

// A loop that only looks at the queue leaves a move waiting; the next move
// is merged into it and the queue grows no longer, yet it is new input.
TEST_F(WindowQueueTest, AWaitForInputWakesForEachArrival) {
  struct Case {
    const char* what;
    const char* before;  // taken into the queue, left there
    const char* during;  // what comes while the program waits
    DWORD wakes;         // WAIT_OBJECT_0, or WAIT_TIMEOUT
    uint64_t after;      // virtual milliseconds the wait lasted
  };
  const Case cases[] = {
      {"a move merged into the one waiting", "move 150 150", "wait 100\nmove 160 160", WAIT_OBJECT_0, 100},
      {"a key behind a waiting move", "move 140 140", "wait 40\nkey a", WAIT_OBJECT_0, 40},
      {"nothing, past the waiting move", "move 130 130", "wait 40", WAIT_TIMEOUT, 1000},
      {"a move into an empty queue", "", "wait 70\nmove 170 170", WAIT_OBJECT_0, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    usertest::drain();
    t::queueInput(c.before);
    MSG m;
    // Looking at the move without removing it takes it into the queue and marks it as seen. That
    // is why the third row sleeps for the full 1000 ms although a move is waiting.
    if (*c.before) ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    // Queued only after the peek, so that it cannot be taken in together with the first move.
    t::queueInput(c.during);
    const uint64_t start = t::clockNow();
    // With no handles to wait for, input is reported as WAIT_OBJECT_0 plus a count of 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_INPUT), c.wakes);
    EXPECT_EQ(t::clockNow() - start, c.after);
    // Scripted input that was not taken would otherwise arrive during the next row.
    t::clearInput();
  }
  usertest::drain();
}

TEST(Queue, RegisteredMessagesAreNumberedFromC000ByNameWithoutCase) {
  UINT a = RegisterWindowMessageA("commdlg_help");
  UINT b = RegisterWindowMessageA("COMMDLG_HELP");
  UINT c = RegisterWindowMessageA("another");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // An empty name is refused with 0, which cannot be mistaken for a message number because those
  // start at 0xC000.
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

}  // namespace

namespace {

TEST(Queue, TimerFiltersAgreeBetweenPeekAndWait) {
  usertest::drain();
  t::setClockStep(0);
  UINT_PTR id = SetTimer(HWND{}, 0, 40, nullptr);
  MSG m;
  // Thread timers belong to the thread-only filter.
  ASSERT_EQ(GetMessageA(&m, HWND{0xFFFFFFFFu}, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_TIMER);
  // A range without WM_TIMER must not wait for the timer (and spin): with
  // nothing else to come it is a deadlock.
  usertest::CollectFailures collect;
  // The 40 ms timer is still set at this point, so a wait that ignored the range would keep waking
  // for it and never report the deadlock.
  EXPECT_EQ(GetMessageA(&m, HWND{}, WM_USER, WM_USER), FALSE);
  EXPECT_EQ(usertest::failures().size(), 1u);
  KillTimer(HWND{}, id);
  t::setClockStep(1);
}

}  // namespace

namespace {

// A window a static object destroys at exit, after the queue was first used:
// its messages are dropped from a queue that must still be there.
struct ClosedAtExit {
  HWND window{};
  // The handle stays null until the test fills it in, and then there is nothing to destroy.
  ~ClosedAtExit() {
    if (window) DestroyWindow(window);
  }
};

TEST(QueueDeathTest, AWindowDestroyedAtExitDropsItsMessagesSafely) {
  // This style starts the test program afresh for the child process, so no earlier test has used
  // the queue there before closer is built.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Static objects are destroyed in reverse order of construction, so closer goes late, with two
  // messages still waiting for its window. Exit code 2 would mean the window was not created, and
  // a crash during exit would not give code 0 either.
  EXPECT_EXIT(
      {
        static ClosedAtExit closer;  // made before the queue, so it goes after it
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "QExitWnd";
        RegisterClassA(&wc);
        closer.window = CreateWindowExA(0, "QExitWnd", "", WS_POPUP, 0, 0, 50, 50, HWND{}, HMENU{}, HINSTANCE{},
                                        nullptr);
        PostMessageA(closer.window, WM_USER + 1, 0, 0);
        PostMessageA(closer.window, WM_USER + 2, 0, 0);
        std::exit(closer.window ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
