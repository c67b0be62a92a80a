/*
 * Drives the emulated window system with scripted or directly injected mouse, wheel and key events
 * and checks which window gets which message, in which order and with which packed values. Most
 * tests queue script text, pump it through the polls that take its steps one at a time, then
 * compare the retrieved messages with the log kept by the shared window procedure. A hook can
 * answer chosen messages before the default handling does. Focus, activation, capture, held
 * buttons, clock and cursor are state shared by the windows, so tests put them in a known
 * condition first and clear the log just before the part they measure.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/input.h"
#include "platform/src/user_internal.h"
#include "tests/platform/user_testing.h"

namespace t = platform::testing;
using usertest::logged;
using usertest::messagesOf;

namespace {

// Two borderless top-level windows side by side, each with a child:
//   a (100,100)-(300,250) with a1 at client (10,10)-(60,50)
//   b (400,100)-(600,250) with b1 at client (10,10)-(60,50)
// b was shown last, so it starts active.
class InputTest : public ::testing::Test {
 protected:
  // Creation itself sends many messages, so the queue is drained and the log cleared before a test
  // begins. A clock step of 0 stops time from moving on each read, which leaves double-click
  // timing to explicit waits and clock advances.
  void SetUp() override {
    usertest::registerLogging("InWnd", CS_DBLCLKS);
    usertest::registerLogging("PlainWnd");
    a_ = make("InWnd", WS_POPUP | WS_VISIBLE, HWND{}, 100, 100, 200, 150);
    a1_ = make("InWnd", WS_CHILD | WS_VISIBLE, a_, 10, 10, 50, 40);
    b_ = make("InWnd", WS_POPUP | WS_VISIBLE, HWND{}, 400, 100, 200, 150);
    b1_ = make("InWnd", WS_CHILD | WS_VISIBLE, b_, 10, 10, 50, 40);
    usertest::drain();
    logged().clear();
    t::setClockStep(0);
  }
  // The order matters: a class can't be unregistered while a window of it exists, so the windows
  // go first, and destroying a top-level window takes its child along. The clock step returns to 1
  // so that busy waits on the clock end again in later tests.
  void TearDown() override {
    ReleaseCapture();
    for (HWND h : {a_, b_}) DestroyWindow(h);
    usertest::drain();
    UnregisterClassA("InWnd", HINSTANCE{});
    UnregisterClassA("PlainWnd", HINSTANCE{});
    t::setClockStep(1);
  }
  // Position is in screen coordinates for a popup and in the parent's client coordinates for a
  // child, so a1 at (10,10) inside a at (100,100) starts at screen point (110,110).
  static HWND make(const char* cls, DWORD style, HWND parent, int x, int y, int cx, int cy) {
    return CreateWindowExA(0, cls, "", style, x, y, cx, cy, parent, HMENU{}, HINSTANCE{}, nullptr);
  }
  // The input messages (mouse and keys) the script produced, after paint.
  static std::vector<MSG> inputMessages() {
    std::vector<MSG> out;
    // Paint, timer and activation messages are dropped here so that tests can compare exact
    // counts. The key range also covers WM_CHAR, so the lists stay exact only while nothing
    // translates the keys during the drain.
    for (const MSG& m : usertest::drain())
      if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
          (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
          (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK))
        out.push_back(m);
    return out;
  }
  usertest::Recorder recorder_;
  HWND a_, a1_, b_, b1_;
};

// Focusing a child of an inactive window first activates its top-level window. That window takes
// the focus for a moment while being activated and then hands it to the child, which is why a sees
// both WM_SETFOCUS and WM_KILLFOCUS.
TEST_F(InputTest, FocusMovesActivationAlongInOrder) {
  ASSERT_EQ(GetActiveWindow(), b_);
  ASSERT_EQ(GetFocus(), b_);
  EXPECT_EQ(SetFocus(a1_), b_);
  EXPECT_EQ(GetFocus(), a1_);
  EXPECT_EQ(GetActiveWindow(), a_);
  EXPECT_EQ(messagesOf(b_), (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
  EXPECT_EQ(messagesOf(a_), (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}));
  EXPECT_EQ(messagesOf(a1_), (std::vector<UINT>{WM_SETFOCUS}));
  // Each side of the switch is told about the other: the lParam of b's WM_ACTIVATE names a, and
  // that of a's names b.
  for (const auto& l : logged()) {
    if (l.msg == WM_ACTIVATE && l.hwnd == b_) {
      EXPECT_EQ(LOWORD(l.wParam), WA_INACTIVE);
      EXPECT_EQ(static_cast<uint32_t>(l.lParam), a_.v);
    }
    if (l.msg == WM_ACTIVATE && l.hwnd == a_) {
      EXPECT_EQ(LOWORD(l.wParam), WA_ACTIVE);
      EXPECT_EQ(static_cast<uint32_t>(l.lParam), b_.v);
    }
    if (l.msg == WM_NCACTIVATE) {
      EXPECT_EQ(l.wParam, l.hwnd == a_ ? 1u : 0u);
    }
  }
  // Focus inside the active window does not touch activation.
  logged().clear();
  SetFocus(a_);
  EXPECT_EQ(messagesOf(a1_), (std::vector<UINT>{WM_KILLFOCUS}));
  EXPECT_EQ(messagesOf(a_), (std::vector<UINT>{WM_SETFOCUS}));
  // SetFocus returns the previous holder, so clearing the focus still reports a.
  EXPECT_EQ(SetFocus(HWND{}), a_);
  EXPECT_EQ(GetFocus(), HWND{});
}

// The client point is the screen point minus the child's origin: 125 - 100 - 10 = 15 on both axes.
// The button and key flags describe the state after the event, so the press includes its own
// button while the release no longer does and carries just the Shift still held.
TEST_F(InputTest, MousePacksClientPointsAndKeysAndHitTestsFirst) {
  t::queueInput("move 125 125\ndown left\nkeydown shift\nup left\nkeyup shift");
  std::vector<MSG> got = inputMessages();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[0].hwnd, a1_);
  EXPECT_EQ(got[0].lParam, MAKELPARAM(15, 15));
  EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[1].wParam, MK_LBUTTON);
  EXPECT_EQ(got[2].message, WM_KEYDOWN);
  EXPECT_EQ(got[3].message, WM_LBUTTONUP);
  EXPECT_EQ(got[3].wParam, MK_SHIFT);
  // The hit test has to come first because its answer is part of what WM_SETCURSOR carries.
  EXPECT_EQ(messagesOf(a1_, {WM_NCHITTEST, WM_SETCURSOR}).front(), static_cast<UINT>(WM_NCHITTEST));
  // Only the first WM_SETCURSOR belongs to the move; the loop stops there because later ones may
  // name a button message instead. Its low word is the hit code and its high word the mouse
  // message that caused it.
  for (const auto& l : logged())
    if (l.msg == WM_SETCURSOR && l.hwnd == a1_) {
      EXPECT_EQ(LOWORD(static_cast<uint64_t>(l.lParam)), HTCLIENT);
      EXPECT_EQ(HIWORD(static_cast<uint64_t>(l.lParam)), WM_MOUSEMOVE);
      break;
    }
}

TEST_F(InputTest, PointsOutsideTheClientAreaGiveNonClientMessages) {
  // The frame covers (700,100) to (1000,300), so the points below sit one or two pixels inside an
  // edge, or in the caption band along the top.
  HWND framed = make("InWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND{}, 700, 100, 300, 200);
  usertest::drain();
  struct Case {
    POINT at;
    int hit;
  };
  const Case cases[] = {
      {{850, 110}, HTCAPTION},  {{701, 200}, HTLEFT},       {{998, 200}, HTRIGHT},
      {{850, 298}, HTBOTTOM},   {{701, 101}, HTTOPLEFT},    {{705, 112}, HTSYSMENU},
      {{990, 112}, HTCLOSE},    {{850, 200}, HTCLIENT},
  };
  for (const Case& c : cases) {
    char line[64];
    std::snprintf(line, sizeof line, "move %ld %ld\nclick left", static_cast<long>(c.at.x), static_cast<long>(c.at.y));
    t::queueInput(line);
    std::vector<MSG> got = inputMessages();
    ASSERT_FALSE(got.empty()) << c.hit;
    // A move and a click give move, press, release, which puts the press second from the end. With
    // a single message there is nothing before it to pick, so that one is checked.
    const MSG& down = got.size() > 1 ? got[got.size() - 2] : got[0];
    if (c.hit == HTCLIENT) {
      EXPECT_EQ(down.message, WM_LBUTTONDOWN);
    } else {
      EXPECT_EQ(down.message, WM_NCLBUTTONDOWN) << c.hit;
      EXPECT_EQ(static_cast<int>(down.wParam), c.hit);
      EXPECT_EQ(GET_X_LPARAM(down.lParam), c.at.x);  // screen coordinates
      EXPECT_EQ(GET_Y_LPARAM(down.lParam), c.at.y);
    }
  }
  DestroyWindow(framed);
}

// Covers the four combinations of activating or not and delivering or discarding the press. An
// answer of 0 makes the hook decline, so the default procedure decides.
TEST_F(InputTest, PressOnAnInactiveWindowAsksMouseActivate) {
  struct Case {
    LRESULT answer;  // 0: the default
    bool activated;
    bool delivered;
  };
  const Case cases[] = {
      {0, true, true},
      {MA_NOACTIVATE, false, true},
      {MA_ACTIVATEANDEAT, true, false},
      {MA_NOACTIVATEANDEAT, false, false},
  };
  for (const Case& c : cases) {
    t::advanceClock(1000);  // no double clicks between cases
    // An earlier case may have left a active, and the question is only asked of an inactive
    // window, so b is made active again before the log is cleared.
    SetActiveWindow(b_);
    usertest::drain();
    logged().clear();
    usertest::override() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
      if (m != WM_MOUSEACTIVATE || !c.answer) return false;
      *r = c.answer;
      return true;
    };
    // The child a1 ends at screen y 150, so a press at (150,200) lands on a itself.
    t::queueInput("move 150 200\ndown left");
    std::vector<MSG> got = inputMessages();
    EXPECT_EQ(messagesOf(a_, {WM_MOUSEACTIVATE}).size(), 1u) << c.answer;
    EXPECT_EQ(GetActiveWindow() == a_, c.activated) << c.answer;
    // When the press is eaten the move is the last message left, so looking at the final entry
    // tells the two outcomes apart.
    bool delivered = !got.empty() && got.back().message == WM_LBUTTONDOWN;
    EXPECT_EQ(delivered, c.delivered) << c.answer;
    // Releases the button so that the next case starts with a fresh press.
    t::queueInput("up left");
    usertest::drain();
  }
  // A press inside the active window asks nothing.
  logged().clear();
  SetActiveWindow(a_);
  // No move is needed: the pointer is still at (150,200), inside a.
  t::queueInput("click left");
  usertest::drain();
  EXPECT_TRUE(messagesOf(a_, {WM_MOUSEACTIVATE}).empty());
}

// The pointer is over b1 at (450,120), yet the messages go to a1 because it holds the capture.
// Their coordinates are relative to a1's origin at (110,110), giving (340,10).
TEST_F(InputTest, CaptureTakesAllMouseInputInItsClientCoordinates) {
  EXPECT_EQ(SetCapture(a1_), HWND{});
  t::queueInput("move 450 120\ndown right");
  std::vector<MSG> got = inputMessages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, a1_);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 450 - 110);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 120 - 110);
  EXPECT_EQ(got[1].message, WM_RBUTTONDOWN);
  t::queueInput("move 50 50");  // left of and above the window: negative
  got = inputMessages();
  ASSERT_EQ(got.size(), 1u);
  // 50 - 110 = -60. The coordinate must be read as a signed 16-bit value; taken as unsigned it
  // would be 65476.
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), -60);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), -60);

  logged().clear();
  // SetCapture returns the old holder, and that window learns from the lParam of WM_CAPTURECHANGED
  // who took over.
  EXPECT_EQ(SetCapture(b1_), a1_);
  ASSERT_EQ(messagesOf(a1_), (std::vector<UINT>{WM_CAPTURECHANGED}));
  EXPECT_EQ(static_cast<uint32_t>(logged()[0].lParam), b1_.v);
  // Hiding the holder releases the capture.
  ShowWindow(b_, SW_HIDE);
  // The window hidden was b, the parent of the holder b1, so a child loses the capture along with
  // its parent's visibility.
  EXPECT_EQ(GetCapture(), HWND{});
  EXPECT_EQ(messagesOf(b1_, {WM_CAPTURECHANGED}).size(), 1u);
  SetCapture(a1_);
  logged().clear();
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(messagesOf(a1_), (std::vector<UINT>{WM_CAPTURECHANGED}));
  // The right button has been down since the start of the test; this leaves no button held at its
  // end.
  t::queueInput("up right");
  usertest::drain();
}

// A display can hand over a button's release and the next click elsewhere
// at once, while the button still holds the capture its press took. Each
// mouse message's window is chosen after the ones before it were handled,
// so the second click still reaches its own window.
TEST_F(InputTest, AClickArrivingWhileAPressIsUnhandledGoesWhereTheCaptureThenSays) {
  // Behaves like a push button: it takes the capture on press and gives it up on release.
  // Returning false lets the normal handling go on as well.
  usertest::override() = [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_LBUTTONDOWN) SetCapture(h);
    if (m == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
    return false;
  };
  namespace in = platform::input;
  // These calls hand events over directly instead of through a script, so several can pile up with
  // no message handled in between.
  in::pointerMoved(POINT{120, 120});  // a1
  in::buttonChanged(VK_LBUTTON, true);
  logged().clear();
  usertest::pump();
  ASSERT_EQ(GetCapture(), a1_);
  // When these four events arrive, a1 still holds the capture, since its release has not been
  // handled. Choosing the target on arrival would send the second click to a1; choosing it at
  // retrieval sends it to b1.
  in::buttonChanged(VK_LBUTTON, false);
  in::pointerMoved(POINT{420, 120});  // b1
  in::buttonChanged(VK_LBUTTON, true);
  in::buttonChanged(VK_LBUTTON, false);
  usertest::pump();
  const std::vector<UINT> click = {WM_LBUTTONDOWN, WM_LBUTTONUP};
  EXPECT_EQ(messagesOf(a1_, {WM_LBUTTONDOWN, WM_LBUTTONUP}), click);
  EXPECT_EQ(messagesOf(b1_, {WM_LBUTTONDOWN, WM_LBUTTONUP}), click);
  EXPECT_EQ(GetCapture(), HWND{});
}

// A display can hand over a click and the keys typed after it at once,
// while the press is still unread. What was typed comes after the release,
// as the display gave it: a key never overtakes the mouse input before it.
TEST_F(InputTest, KeysAndWheelStepsAfterAnUnreadClickComeAfterItsRelease) {
  namespace in = platform::input;
  SetActiveWindow(a_);
  // The focus is put on the same window the pointer will be over, so mouse, key and wheel messages
  // land in one log and their relative order can be compared.
  SetFocus(a1_);
  usertest::drain();
  logged().clear();
  in::pointerMoved(POINT{120, 120});  // a1
  in::buttonChanged(VK_LBUTTON, true);
  in::buttonChanged(VK_LBUTTON, false);
  in::keyChanged('A', true);
  in::keyChanged('A', false);
  in::wheelTurned(WHEEL_DELTA);
  usertest::pump();
  EXPECT_EQ(messagesOf(a1_, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP, WM_MOUSEWHEEL}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP, WM_MOUSEWHEEL}));
}

// Disabled windows refuse mouse, keys, focus and activation, but a click on a disabled child is
// not lost: it goes to the enabled parent below it.
TEST_F(InputTest, ADisabledWindowGetsNoInput) {
  struct Case {
    const char* name;
    // Pointers to the fixture's handles let nullptr in the target column stand for no message at
    // all, and let the same handle be disabled and enabled again.
    HWND* disable;
    const char* script;
    HWND* expectedTarget;  // nullptr: nothing arrives
  };
  const Case cases[] = {
      {"click on a disabled top-level window", &a_, "move 200 200\nclick left", nullptr},
      {"click on a disabled child reaches its parent", &a1_, "move 120 120\nclick left", &a_},
      {"keys to a disabled window", &b_, "key a", nullptr},
  };
  for (const Case& c : cases) {
    // Disabling a window can take the focus or activation from it, so each case sets both again
    // before it disables its own window.
    SetActiveWindow(b_);
    SetFocus(b_);
    usertest::drain();
    EnableWindow(*c.disable, FALSE);
    t::queueInput(c.script);
    std::vector<MSG> got = inputMessages();
    if (!c.expectedTarget) {
      EXPECT_TRUE(got.empty()) << c.name;
    } else {
      ASSERT_FALSE(got.empty()) << c.name;
      for (const MSG& m : got) EXPECT_EQ(m.hwnd, *c.expectedTarget) << c.name;
    }
    EnableWindow(*c.disable, TRUE);
  }
  // Disabling takes the focus away; a disabled window is never activated.
  SetFocus(b1_);
  // EnableWindow returns whether the window was disabled before the call, not whether it worked:
  // FALSE here, nonzero when it is enabled again below.
  EXPECT_EQ(EnableWindow(b1_, FALSE), FALSE);
  EXPECT_EQ(GetFocus(), HWND{});
  // A refused SetFocus returns a null handle, the same value as when no window had the focus
  // before, so the focus itself is checked too.
  EXPECT_EQ(SetFocus(b1_), HWND{});
  EXPECT_NE(GetFocus(), b1_);
  EXPECT_NE(EnableWindow(b1_, TRUE), FALSE);  // it was disabled
  EnableWindow(a_, FALSE);
  EXPECT_EQ(SetActiveWindow(a_), HWND{});
  EXPECT_NE(GetActiveWindow(), a_);
  EnableWindow(a_, TRUE);
}

// Runs each key script through retrieval and translation, then checks both the characters produced
// and the state bits packed into the key messages.
TEST_F(InputTest, KeysCarryTheirFlagsAndTranslateToCharacters) {
  SetFocus(b1_);
  usertest::drain();
  struct Case {
    const char* script;
    UINT downMessage;
    bool alt;
    int chars[4];  // the WM_CHAR / WM_SYSCHAR values TranslateMessage gives, 0-ended
  };
  // Ctrl with a letter gives its control code, so Ctrl+A is 65 - 64 = 1. F10 comes as a system key
  // even without Alt, so its message is WM_SYSKEYDOWN while the Alt bit stays clear. Function keys
  // give no character.
  const Case cases[] = {
      {"key a", WM_KEYDOWN, false, {'a'}},
      {"keydown shift\nkey a\nkeyup shift", WM_KEYDOWN, false, {'A'}},
      {"keydown shift\nkey 1\nkeyup shift", WM_KEYDOWN, false, {'!'}},
      {"keydown ctrl\nkey a\nkeyup ctrl", WM_KEYDOWN, false, {1}},
      {"key 0xBA", WM_KEYDOWN, false, {';'}},
      {"key enter", WM_KEYDOWN, false, {'\r'}},
      {"keydown alt\nkey x\nkeyup alt", WM_SYSKEYDOWN, true, {'x'}},
      {"key f10", WM_SYSKEYDOWN, false, {}},
      {"key f1", WM_KEYDOWN, false, {}},
  };
  for (const Case& c : cases) {
    t::queueInput(c.script);
    std::vector<int> chars;
    std::vector<MSG> keys;
    MSG m;
    for (;;) {
      if (!PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
        // An empty poll does not mean the script has ended, since a step may produce no message.
        // The loop ends only when the queue is empty and no step is pending.
        if (t::pendingInput() == 0) break;
        continue;
      }
      if (m.message == WM_CHAR || m.message == WM_SYSCHAR) chars.push_back(static_cast<int>(m.wParam));
      else keys.push_back(m);
      // Translation queues the character for a later poll of this same loop. The keys are never
      // dispatched, so the default procedure can't act on Alt or F10 here.
      TranslateMessage(&m);
    }
    std::vector<int> expected;
    for (int ch : c.chars)
      if (ch) expected.push_back(ch);
    EXPECT_EQ(chars, expected) << c.script;
    // The last key pressed and released is the one the case is about.
    ASSERT_GE(keys.size(), 2u) << c.script;
    const MSG* down = nullptr;
    const MSG* up = nullptr;
    // Walks backwards past the modifiers, so the release is met before its press. For Shift+A the
    // messages are Shift down, A down, A up, Shift up: the first is skipped from the end, A up
    // fills the release and A down the press.
    for (size_t i = keys.size(); i-- > 0;)
      if (keys[i].wParam != static_cast<WPARAM>(VK_SHIFT) && keys[i].wParam != static_cast<WPARAM>(VK_CONTROL) &&
          keys[i].wParam != static_cast<WPARAM>(VK_MENU)) {
        if (!up) up = &keys[i];
        else if (!down) down = &keys[i];
      }
    ASSERT_TRUE(down && up) << c.script;
    EXPECT_EQ(down->message, c.downMessage) << c.script;
    EXPECT_EQ(down->hwnd, b1_);
    // Made unsigned so that the shifts below bring in zeros: bit 31 is set on a release, and a
    // signed value would spread it.
    uint32_t lp = static_cast<uint32_t>(down->lParam);
    EXPECT_EQ((lp >> 29) & 1, c.alt ? 1u : 0u) << c.script;
    EXPECT_EQ(lp >> 30, 0u) << c.script;  // was up, is down
    uint32_t ulp = static_cast<uint32_t>(up->lParam);
    EXPECT_EQ(ulp >> 30, 3u) << c.script;  // was down, is released
  }
}

TEST_F(InputTest, KeyStateFollowsRetrievedMessagesWhileAsyncStateIsNow) {
  SetFocus(b1_);
  t::keyDown(VK_SHIFT);
  MSG m;
  // The key is injected at this poll: physically down, not yet retrieved.
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE));
  // The asynchronous state already shows the key down, while GetKeyState changes only when the
  // message is removed from the queue.
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  // The down flag is the top bit of a 16-bit signed result, so a held key reads as negative.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  t::keyUp(VK_SHIFT);
  usertest::drain();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

// Keys typed ahead (as while a script starts and opens its window) go where
// the focus is when the program reads them, in the form that focus gives:
// plain to a focus window, system form to an active window alone.
TEST_F(InputTest, KeysTypedAheadGoWhereTheFocusIsWhenTheyAreRead) {
  struct Case {
    const char* name;
    HWND readBy;  // the focus when the messages are read; null: none, b active
    UINT down, up;
  };
  const Case cases[] = {
      {"focus moved to another window", a1_, WM_KEYDOWN, WM_KEYUP},
      {"focus let go", HWND{}, WM_SYSKEYDOWN, WM_SYSKEYUP},
  };
  for (const Case& c : cases) {
    SetFocus(b1_);
    usertest::drain();
    t::queueInput("key a");
    // A look for another kind of message takes the press and reads nothing.
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    // The script "key a" is two steps, press and release. One still pending shows that the
    // filtered poll took the press, while b1 had the focus, without returning it.
    ASSERT_EQ(t::pendingInput(), 1u) << c.name;
    if (c.readBy) {
      SetFocus(c.readBy);
    } else {
      SetActiveWindow(b_);
      SetFocus(HWND{});
    }
    std::vector<std::pair<HWND, UINT>> got;
    for (const MSG& msg : inputMessages()) got.emplace_back(msg.hwnd, msg.message);
    const HWND to = c.readBy ? c.readBy : b_;
    // Both messages must follow the focus at reading time, although the press was taken earlier
    // for b1. With no focus they go to the active window b in their system form.
    EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{{to, c.down}, {to, c.up}})) << c.name;
  }
}

// Characters are collected as bytes, so 0xB1, which has no key of its own, must come through
// unchanged beside letters that a key press could make.
TEST_F(InputTest, TypedTextArrivesAsCharactersIncludingBytesNoKeyMakes) {
  SetFocus(b1_);
  usertest::drain();
  t::typeText("Hi! \xB1");
  std::string text;
  MSG m;
  for (;;) {
    if (!PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      if (t::pendingInput() == 0) break;
      continue;
    }
    if (m.message == WM_CHAR) text += static_cast<char>(m.wParam);
    TranslateMessage(&m);
  }
  EXPECT_EQ(text, "Hi! \xB1");
}

// A double click replaces the second WM_LBUTTONDOWN instead of adding a message, so every case
// yields exactly two presses and only the second one varies.
TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskWithinTimeAndDistance) {
  HWND plain = make("PlainWnd", WS_POPUP | WS_VISIBLE, HWND{}, 700, 100, 100, 100);
  struct Case {
    const char* name;
    POINT at;
    const char* between;
    UINT second;
  };
  // The waits lie on either side of the time limit, 100 ms within it and 600 ms beyond. The move
  // case shifts the pointer 10 pixels sideways but stays inside the same window, so distance alone
  // decides.
  const Case cases[] = {
      {"quick, same place", {150, 200}, "wait 100", WM_LBUTTONDBLCLK},
      {"too slow", {150, 200}, "wait 600", WM_LBUTTONDOWN},
      {"moved too far", {150, 200}, "move 160 200", WM_LBUTTONDOWN},
      {"class without CS_DBLCLKS", {750, 150}, "wait 10", WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    t::advanceClock(5000);  // forget any earlier press
    char line[160];
    std::snprintf(line, sizeof line, "move %ld %ld\nclick left\n%s\ndown left\nup left", static_cast<long>(c.at.x),
                  static_cast<long>(c.at.y), c.between);
    t::queueInput(line);
    std::vector<UINT> presses;
    for (const MSG& m : inputMessages())
      if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) presses.push_back(m.message);
    EXPECT_EQ(presses, (std::vector<UINT>{WM_LBUTTONDOWN, c.second})) << c.name;
  }
  DestroyWindow(plain);
}

// The key reaches the focused child b1, yet the whole top-level window b closes. Activation then
// passes to a, the other visible window.
TEST_F(InputTest, AltF4ClosesTheTopLevelWindowThroughTheDefaultProcedure) {
  SetFocus(b1_);
  usertest::drain();
  t::queueInput("keydown alt\nkey f4\nkeyup alt");
  MSG m;
  for (;;) {
    if (!PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      if (t::pendingInput() == 0) break;
      continue;
    }
    TranslateMessage(&m);
    // Dispatching is essential here: it is the default procedure that turns Alt+F4 into a close,
    // so retrieving the keys alone would leave the window open.
    DispatchMessageA(&m);
  }
  EXPECT_FALSE(IsWindow(b_));
  EXPECT_FALSE(IsWindow(b1_));
  EXPECT_EQ(GetActiveWindow(), a_);
}

TEST_F(InputTest, SystemCursorsAreSharedHandlesAndSetCursorIsRecorded) {
  // System cursors are shared, so loading the same one twice returns the same handle and there is
  // nothing to free.
  HCURSOR arrow = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(LoadCursorA(HINSTANCE{}, IDC_ARROW), arrow);
  HCURSOR wait = LoadCursorA(HINSTANCE{}, IDC_WAIT);
  EXPECT_NE(wait, arrow);
  EXPECT_EQ(t::systemCursorId(wait), 32514);
  EXPECT_TRUE(LoadIconA(HINSTANCE{}, IDI_APPLICATION));
  SetLastError(0);
  EXPECT_FALSE(LoadCursorA(HINSTANCE{}, MAKEINTRESOURCEA(12345)));
  EXPECT_EQ(GetLastError(), 1814u);  // ERROR_RESOURCE_NAME_NOT_FOUND

  // The history may hold entries from before, so positions are counted from here. Two successful
  // calls add two entries; the rejected handle adds none and leaves the current cursor as it was.
  size_t before = t::cursorHistory().size();
  SetCursor(wait);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(GetCursor(), arrow);
  SetLastError(0);
  EXPECT_EQ(SetCursor(HCURSOR{a_.v}), HCURSOR{});  // a window is no cursor
  EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
  EXPECT_EQ(GetCursor(), arrow);
  ASSERT_EQ(t::cursorHistory().size(), before + 2);
  EXPECT_EQ(t::cursorHistory()[before], wait);

  // Moving over a window whose class names a cursor sets it; a child's own
  // class cursor wins over its parent's.
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_CROSS);
  wc.lpszClassName = "CrossWnd";
  RegisterClassA(&wc);
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_IBEAM);
  wc.lpszClassName = "BeamWnd";
  RegisterClassA(&wc);
  // The child covers screen points (750,450) to (770,470), so (720,420) touches only the parent
  // and (755,455) the child.
  HWND cross = make("CrossWnd", WS_POPUP | WS_VISIBLE, HWND{}, 700, 400, 100, 100);
  make("BeamWnd", WS_CHILD | WS_VISIBLE, cross, 50, 50, 20, 20);
  t::queueInput("move 720 420");
  usertest::drain();
  EXPECT_EQ(GetCursor(), LoadCursorA(HINSTANCE{}, IDC_CROSS));
  t::queueInput("move 755 455");
  usertest::drain();
  EXPECT_EQ(GetCursor(), LoadCursorA(HINSTANCE{}, IDC_IBEAM));
  // A parent that decides for its children keeps the last word.
  usertest::override() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_SETCURSOR) return false;
    SetCursor(LoadCursorA(HINSTANCE{}, IDC_WAIT));
    *r = TRUE;
    // Returning true with a result of TRUE tells the child's default procedure that the parent has
    // set the cursor, which keeps it from applying its class cursor.
    return true;
  };
  // The parent uses the logging class because its procedure is the one that consults the hook. The
  // child runs DefWindowProcA and reaches the hook only by asking its parent.
  HWND owner = make("InWnd", WS_POPUP | WS_VISIBLE, HWND{}, 900, 400, 100, 100);
  make("BeamWnd", WS_CHILD | WS_VISIBLE, owner, 0, 0, 50, 50);
  t::queueInput("move 910 410");
  usertest::drain();
  EXPECT_EQ(GetCursor(), LoadCursorA(HINSTANCE{}, IDC_WAIT));
  DestroyWindow(owner);
  DestroyWindow(cross);
  UnregisterClassA("CrossWnd", HINSTANCE{});
  UnregisterClassA("BeamWnd", HINSTANCE{});
}

TEST_F(InputTest, InputScriptFromThePlatformInputFile) {
  std::string path = ::testing::TempDir() + "input.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("# click in a1\nmove 120 120\n\nclick left\n", f);
  std::fclose(f);
  setenv("PLATFORM_INPUT", path.c_str(), 1);
  // Earlier polls have already happened in SetUp, so the input state is cleared after the variable
  // is set; the next poll then counts as the first one and reads the file.
  t::clearInput();
  std::vector<MSG> got = inputMessages();  // the file is read at the first poll
  unsetenv("PLATFORM_INPUT");
  std::remove(path.c_str());
  // The comment and the blank line produce nothing, which leaves the move, the press and the
  // release.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[1].hwnd, a1_);
}

// Each line is wrong in its own way: unknown verb, missing coordinate, unknown button, unknown
// key, and a wait that is no number. Each reports one failure as it is queued, and none leaves a
// step behind.
TEST_F(InputTest, UnreadableInputStepsFailTheTest) {
  for (const char* line : {"jump 1 2", "move 1", "click sideways", "key nosuchkey", "wait soon"}) {
    // Created anew for each line, so the count of one below belongs to that line alone.
    usertest::CollectFailures collect;
    t::queueInput(line);
    EXPECT_EQ(usertest::failures().size(), 1u) << line;
  }
  EXPECT_EQ(t::pendingInput(), 0u);
}

}  // namespace

namespace {

// The loop never asks for a message, so reading the button state must itself move the script
// along. The limit of 100 polls turns a hang into a failure.
TEST_F(InputTest, ALoopWatchingOnlyTheButtonStateStillSeesScriptedInput) {
  t::queueInput("move 150 200\ndown left");
  usertest::drain();
  ASSERT_NE(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
  t::queueInput("up left");
  int polls = 0;
  while ((GetAsyncKeyState(VK_LBUTTON) & 0x8000) && polls < 100) ++polls;
  EXPECT_LT(polls, 100);
  usertest::drain();
}

// Only neighbouring moves for the same window merge. 1 and 2 become 2, 3 and 4 become 4, but 5
// stays separate from 2 although both are for a, because moves for b lie between them.
TEST_F(InputTest, ConsecutiveMovesForOneWindowCollapseToTheLast) {
  auto move = [](HWND h, int x) {
    MSG m;
    m.hwnd = h;
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(static_cast<WORD>(x), 0);
    platform::user::queueInput(m);
  };
  move(a_, 1);
  move(a_, 2);
  move(b_, 3);
  move(b_, 4);
  move(a_, 5);
  std::vector<int> xs;
  for (const MSG& m : inputMessages()) xs.push_back(GET_X_LPARAM(m.lParam));
  EXPECT_EQ(xs, (std::vector<int>{2, 4, 5}));
}

TEST_F(InputTest, LosingTheLastActiveWindowTellsTheApplication) {
  // With a hidden first, no other window of the test can take the activation when b goes.
  ShowWindow(a_, SW_HIDE);
  SetActiveWindow(b_);
  logged().clear();
  ShowWindow(b_, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), HWND{});
  EXPECT_EQ(messagesOf(b_, {WM_ACTIVATE, WM_ACTIVATEAPP}), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP}));
}

#ifndef NDEBUG
TEST_F(InputTest, CallsFromAnotherThreadFailTheTest) {
  usertest::CollectFailures collect;
  // The join comes before the failures are read, so the other thread has finished and its report
  // is complete. The report names the function that was called from the wrong thread.
  std::thread other([this] { PostMessageA(a_, WM_USER, 0, 0); });
  other.join();
  ASSERT_EQ(usertest::failures().size(), 1u);
  EXPECT_NE(usertest::failures()[0].find("PostMessageA"), std::string::npos);
}
#endif

}  // namespace

namespace {

TEST_F(InputTest, WheelGoesToTheFocusAndChildrenPassItToTheirParent) {
  SetFocus(b1_);
  usertest::drain();
  t::queueInput("move 450 130\nwheel -120");
  std::vector<MSG> got = inputMessages();
  ASSERT_FALSE(got.empty());
  const MSG& w = got.back();
  EXPECT_EQ(w.message, WM_MOUSEWHEEL);
  EXPECT_EQ(w.hwnd, b1_);
  // The high word is unsigned, so -120 arrives as 65416 and needs the cast to a signed 16-bit
  // value to get its direction back.
  EXPECT_EQ(static_cast<SHORT>(HIWORD(w.wParam)), -120);
  EXPECT_EQ(GET_X_LPARAM(w.lParam), 450);  // screen coordinates
  logged().clear();
  // The log was cleared just before, so the one message b receives comes from b1's default
  // procedure passing the wheel up to its parent.
  DispatchMessageA(&w);
  EXPECT_EQ(messagesOf(b_), (std::vector<UINT>{WM_MOUSEWHEEL}));
}

}  // namespace
