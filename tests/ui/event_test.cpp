// The event record and the event built-ins under scripted input: modifier
// codes, multi-clicks, positions as unsigned words, key peeks and the waits.
#include "ui/event.h"

#include <gtest/gtest.h>

#include <string>

#include "app/pmw.h"
#include "platform/testing.h"
#include "tests/ui/ui_fixture.h"
#include "gx/gx.h"

namespace {

namespace pt = platform::testing;

// A window that records what it is sent, as the window procedure does.
LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  uiRecordEvent(msg, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class EventTest : public UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "kxEventProbe";
    RegisterClassA(&wc);
    // The client area's corner at 100, 100 of the screen.
    hwnd_ = CreateWindowExA(0, "kxEventProbe", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, HWND{}, HMENU{},
                            HINSTANCE{}, nullptr);
    ASSERT_TRUE(hwnd_);
    SetActiveWindow(hwnd_);
    SetFocus(hwnd_);
    gxSetWindow(hwnd_);
    pump();
  }
  void TearDown() override {
    gxSetWindow(HWND{});
    DestroyWindow(hwnd_);
    UnregisterClassA("kxEventProbe", HINSTANCE{});
    eventSeamsReset();
    UiScriptTest::TearDown();
  }
  // Every scripted step delivered, as the main loop would.
  static void pump() {
    MSG m;
    for (;;) {
      if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) continue;
        uiRecordEvent(m.message, 0);
        TranslateMessage(&m);
        DispatchMessageA(&m);
      } else if (pt::pendingInput() == 0) {
        return;
      }
    }
  }
  HWND hwnd_;
};

TEST_F(EventTest, ModifierCodesAtTheLastEventAndNow) {
  struct Case {
    bool ctrl, shift;
    const char* code;
  };
  const Case cases[] = {{false, false, "0"}, {false, true, "2"}, {true, false, "8"}, {true, true, "1"}};
  for (const Case& c : cases) {
    if (c.ctrl) pt::keyDown(VK_CONTROL);
    if (c.shift) pt::keyDown(VK_SHIFT);
    pt::keyDown('K');
    pump();
    EXPECT_EQ(run("aEventMod aCurMod"), std::string(c.code) + " " + c.code) << c.ctrl << c.shift;
    pt::keyUp('K');
    if (c.ctrl) pt::keyUp(VK_CONTROL);
    if (c.shift) pt::keyUp(VK_SHIFT);
    pump();
  }
}

TEST_F(EventTest, MultiClickAndMousePositions) {
  pt::queueInput("move 150 160\nclick left\nclick left");
  pump();
  EXPECT_EQ(run("aMultiClick"), "1");
  EXPECT_EQ(run("aMousePos"), "50 60");
  pt::queueInput("wait 1000\ndown left");
  pump();
  EXPECT_EQ(run("aMultiClick"), "0") << "the next press";
  pt::mouseUp(VK_LBUTTON);
  pump();

  // Captured, the mouse left of the window is at x = -1: an unsigned word.
  SetCapture(hwnd_);
  pt::mouseMove(99, 130);
  pump();
  EXPECT_EQ(run("aMousePos aEventPos"), "65535 30 65535 30");
  ReleaseCapture();

  // After a key the message's screen position, in the output window.
  pt::mouseMove(130, 140);
  pt::keyDown('Q');
  pump();
  EXPECT_EQ(run("aEventPos aCurPos"), "30 40 30 40");
  pt::keyUp('Q');
  pump();
}

// The main loop records a message without its lParam; the window procedure
// then records it whole.
TEST_F(EventTest, TheLoopRecordsTheMessageAndTheWindowProcedureItsPosition) {
  HWND plain = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  PostMessageA(plain, WM_MOUSEMOVE, 0, MAKELPARAM(7, 9));
  appPumpMessages(0);
  EXPECT_EQ(run("aMousePos"), "0 0");
  PostMessageA(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(7, 9));
  appPumpMessages(0);
  EXPECT_EQ(run("aMousePos"), "7 9");
  DestroyWindow(plain);
}

TEST_F(EventTest, SnapPointDrawsTheCursorWhenNear) {
  pt::mouseMove(152, 158);
  pump();
  EXPECT_EQ(run("aCurSnapPoint"), "52 58") << "no snapped point";
  eventSeams.snapPixel = [](POINT* p, int32_t* radius) {
    *p = POINT{50, 60};
    *radius = 5;
    return true;
  };
  EXPECT_EQ(run("aCurSnapPoint"), "50 60");
  pt::mouseMove(155, 158);
  pump();
  EXPECT_EQ(run("aCurSnapPoint"), "55 58") << "dx must be less than the radius";
}

TEST_F(EventTest, WaitsForTheMouse) {
  EXPECT_EQ(run("0 aWaitMouseUp"), "false");
  EXPECT_EQ(run("1000 aWaitMouseMove"), "false") << "no button down";
  pt::mouseDown(VK_LBUTTON);
  pump();
  EXPECT_EQ(run("0 aWaitMouseUp"), "true");
  EXPECT_EQ(run("50 aWaitMouseUp"), "true");
  pt::queueInput("wait 20\nmove 160 160");
  EXPECT_EQ(run("1000 aWaitMouseMove"), "true");
  PostMessageA(hwnd_, WM_USER + 5, 0, 0);
  PostQuitMessage(3);
  EXPECT_EQ(run("1000 aWaitMouseMove"), "false");
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT)) << "the request to quit is kept; the rest is dropped";
  EXPECT_EQ(m.wParam, 3u);
  pt::queueInput("up left");
  EXPECT_EQ(run("1000 aWaitMouseUp"), "false");
}

// The button comes up after moves, with the program's own message still
// waiting: the wait takes nothing from the queue and still sees it.
TEST_F(EventTest, WaitMouseUpSeesTheButtonComeUpWhileMessagesWait) {
  pt::mouseDown(VK_LBUTTON);
  pump();
  PostMessageA(hwnd_, WM_USER + 5, 0, 0);
  pt::queueInput("move 160 160\nmove 170 175\nwait 20\nup left");
  const uint64_t before = pt::clockNow();
  EXPECT_EQ(run("1000 aWaitMouseUp"), "false");
  EXPECT_LT(pt::clockNow() - before, 1000u) << "answered when the button came up";
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5)) << "nothing was taken";
  pump();
  EXPECT_EQ(run("aMousePos"), "70 75");
  // Held for longer than the limit.
  pt::mouseDown(VK_LBUTTON);
  pump();
  pt::queueInput("wait 500\nup left");
  EXPECT_EQ(run("300 aWaitMouseUp"), "true");
  pump();
  EXPECT_EQ(run("0 aWaitMouseUp"), "false");
}

TEST_F(EventTest, PeekAndGetKey) {
  MSG m;
  pt::keyDown('A');
  EXPECT_EQ(uiPeekKey(), 'A');
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('A')) << "still queued";
  EXPECT_EQ(uiGetKey(), 'A');
  pt::keyUp('A');
  EXPECT_EQ(uiGetKey(), 0) << "a key-up is taken but is no key";
  EXPECT_EQ(uiPeekKey(), 0) << "nothing pending";

  pt::queueInput("keydown shift\nkeydown shift\nkeydown a");
  EXPECT_EQ(uiPeekKey(), 'A');
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) << "all three taken";
  pt::queueInput("keyup a\nkeyup shift\nkeydown ctrl\nkeyup ctrl");
  pump();

  pt::queueInput("keydown shift\nkeyup shift");
  EXPECT_EQ(uiPeekKey(), 0) << "Shift followed by its release";
  pump();

  PostMessageA(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  PostMessageA(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
  PostMessageA(hwnd_, WM_KEYDOWN, 'C', 0);
  EXPECT_EQ(uiGetKey(), 'C');
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(m.lParam, MAKELPARAM(6, 6)) << "one move taken with the key";
}

}  // namespace
