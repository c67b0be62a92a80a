/*
 * Runs the busy count, the spin units and the interrupt poll against a program started inside the
 * test process. The fixture starts the program, focuses its frame and empties the queue, so a test
 * knows which messages are waiting when it polls. Keys then reach the poll through dpSpin or
 * evPollAttn, and evAttn holds the result until the main loop clears it.
 */
#include <gtest/gtest.h>

#include "app/pmw.h"
#include "platform/testing.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;
namespace pt = platform::testing;

// Counts over the whole history, so the tests compare a count taken before a step with one taken
// after it.
size_t waitCursors() {
  size_t n = 0;
  for (HCURSOR c : pt::cursorHistory())
    if (pt::systemCursorId(c) == 32514) ++n;
  return n;
}

// The busy cursor and the interrupt poll need a frame with the keyboard focus.
class BusyTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // A failed start returns from here, and gtest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    SetFocus(appMainWnd());
    // Messages left from creating and focusing the frame would otherwise mix with those a test
    // posts.
    drain();
  }
  void TearDown() override {
    appClose(nullptr);
    StartupTest::TearDown();
  }
  static void drain() {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
};

TEST_F(BusyTest, SpinSetsTheWaitCursorEvery32UnitsInsideABusySection) {
  dpShowSpin();
  size_t before = waitCursors();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(dpSpin(10));
  EXPECT_EQ(waitCursors(), before);
  EXPECT_EQ(dpSpinUnits(), 30);
  // 30 + 10 = 40 passes 32, so the cursor is set once and 40 - 32 = 8 units remain.
  EXPECT_FALSE(dpSpin(10));
  EXPECT_EQ(waitCursors(), before + 1);
  EXPECT_EQ(dpSpinUnits(), 8);
  // A negative total wraps into 0 .. 31 as well.
  EXPECT_FALSE(dpSpin(-20));
  // 8 - 20 = -12, and -12 + 32 = 20.
  EXPECT_EQ(dpSpinUnits(), 20);
  // Outside a busy section the units still count, but the cursor is left alone.
  dpHideSpin();
  size_t after = waitCursors();
  // 20 + 40 = 60 passes 32 again, which would set the cursor inside a busy section.
  dpSpin(40);
  EXPECT_EQ(waitCursors(), after);
}

TEST_F(BusyTest, HideSpinNeverGoesBelowZeroAndRestoresTheCursorAtZero) {
  int restored = 0;
  // Static because the seam's lambda captures nothing and can reach only static storage.
  static int* counter;
  counter = &restored;  // this run's, when the test runs again in the process
  appSeams.uiSetCursor = [](int32_t id) { *counter += id == -1; };
  EXPECT_EQ(dpHideSpin(), 0);
  EXPECT_EQ(dpSpinCount(), 0);
  EXPECT_EQ(restored, 0);
  dpShowSpin();
  dpShowSpin();
  // The count from before the call is returned, so 2 means one section is still open and the
  // cursor must not be restored yet.
  EXPECT_EQ(dpHideSpin(), 2);
  EXPECT_EQ(restored, 0);
  EXPECT_EQ(dpHideSpin(), 1);
  EXPECT_EQ(restored, 1);
}

// `reported` is what dpSpin returns and `flag` is what evAttn says afterwards. They differ when
// difficult actions are allowed: Escape still sets the flag, but dpSpin returns false.
struct AttnCase {
  const char* input;
  bool difficult;
  bool reported;
  bool flag;
};
void PrintTo(const AttnCase& c, std::ostream* os) { *os << c.input << (c.difficult ? " difficult" : ""); }

class Attn : public BusyTest, public ::testing::WithParamInterface<AttnCase> {};

TEST_P(Attn, ScriptedKeyDuringSpin) {
  const AttnCase& c = GetParam();
  // Set in every case, so no case depends on the setting an earlier one left.
  evAllowDifficultActions(c.difficult);
  pt::queueInput(c.input);
  EXPECT_EQ(dpSpin(1), c.reported);
  EXPECT_EQ(evAttn(), c.flag);
  if (c.flag) {
    // The key that interrupted is taken off the queue.
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Attn,
                         ::testing::Values(AttnCase{"key esc", false, true, true},
                                           AttnCase{"key pause", false, true, true},
                                           AttnCase{"key esc", true, false, true},
                                           AttnCase{"key a", false, false, false}));

TEST_F(BusyTest, OnlyTheFirstKeyDownIsLookedAt) {
  PostMessageA(appMainWnd(), WM_KEYDOWN, 'A', 0);
  PostMessageA(appMainWnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  // The A hides the Escape behind it and stays queued. Only after the test removes the A does the
  // poll find the Escape.
  EXPECT_FALSE(evPollAttn());
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, WPARAM{'A'});
  EXPECT_TRUE(evPollAttn());
}

TEST_F(BusyTest, MainLoopClearsTheFlagAndLowersTheBusyCount) {
  evSetAttn(1);
  dpShowSpin();
  dpShowSpin();
  PostMessageA(appMainWnd(), WM_NULL, 0, 0);
  // Ends appMessageLoop, which would otherwise not return to the checks.
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
  appMessageLoop();
  EXPECT_FALSE(evAttn());
  EXPECT_EQ(dpSpinCount(), 0);
}

TEST_F(BusyTest, ModelessDialogIsPumpedWhilePolling) {
  static int seen;
  seen = 0;  // counted afresh when the test runs again in the process
  WNDCLASSA wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) ++seen;
    return DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "kxModeless";
  RegisterClassA(&wc);
  HWND dlg = CreateWindowExA(0, "kxModeless", "", WS_POPUP, 0, 0, 10, 10, appMainWnd(), HMENU{}, HINSTANCE{}, nullptr);
  // evSetModeless returns the handle it replaces: none here, and the dialog when it is cleared at
  // the end.
  EXPECT_EQ(evSetModeless(dlg), HWND{});
  PostMessageA(dlg, WM_USER, 0, 0);
  PostMessageA(dlg, WM_USER, 0, 0);
  PostMessageA(appMainWnd(), WM_USER, 0, 0);
  EXPECT_FALSE(evPollAttn());
  EXPECT_EQ(seen, 2);
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, appMainWnd(), WM_USER, WM_USER, PM_NOREMOVE));  // others wait for the loop
  EXPECT_EQ(evSetModeless(HWND{}), dlg);
}

}  // namespace
