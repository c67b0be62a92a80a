// A parent window that records what its controls tell it, a subclassing
// procedure that records what reaches a control, and scripted input at
// client points (internal to the control tests).
#pragma once

#include <cstdio>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "user_testing.h"

namespace ctltest {

// What reached one subclassed control, in order.
inline std::vector<usertest::Logged>& seen() {
  static std::vector<usertest::Logged> list;
  return list;
}

inline WNDPROC& original() {
  static WNDPROC proc = nullptr;
  return proc;
}

inline LRESULT subclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  seen().push_back(usertest::Logged{h, m, w, l});
  return CallWindowProcA(original(), h, m, w, l);
}

inline void subclass(HWND h) {
  seen().clear();
  original() = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProc)));
}

inline std::vector<UINT> seenMessages(std::initializer_list<UINT> only) {
  std::vector<UINT> out;
  for (const auto& l : seen())
    for (UINT m : only)
      if (l.msg == m) out.push_back(m);
  return out;
}

// The notification codes (high word of WM_COMMAND) the parent got from `control`.
inline std::vector<WORD> notifications(HWND parent, HWND control) {
  std::vector<WORD> out;
  for (const auto& l : usertest::logged())
    if (l.hwnd == parent && l.msg == WM_COMMAND && l.lParam == static_cast<LPARAM>(control.v))
      out.push_back(HIWORD(static_cast<DWORD>(l.wParam)));
  return out;
}

inline size_t countOf(const std::vector<WORD>& codes, WORD code) {
  size_t n = 0;
  for (WORD c : codes) n += c == code;
  return n;
}

inline void queueAt(HWND h, const char* step, int x, int y) {
  POINT p{x, y};
  ClientToScreen(h, &p);
  char line[96];
  std::snprintf(line, sizeof line, "move %d %d\n%s", p.x, p.y, step);
  platform::testing::queueInput(line);
}

// The recording parent: a borderless pop-up at the screen's corner.
class Parent : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = usertest::registerLogging("CtlTestParent") != 0;
    ASSERT_TRUE(registered);
    platform::testing::clearInput();
    parent = CreateWindowExA(0, "CtlTestParent", "controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 300,
                             HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(parent);
    SetActiveWindow(parent);
    usertest::pump();
    usertest::logged().clear();
  }
  void TearDown() override {
    usertest::Recorder::reset();
    DestroyWindow(parent);
    platform::testing::clearInput();
    seen().clear();
  }
  HWND make(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id = 100) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           HMENU(static_cast<uint32_t>(id)), HINSTANCE{}, nullptr);
  }
  COLORREF pixel(HWND h, int x, int y) {
    HDC dc = GetDC(h);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
  }
  HWND parent;
};

}  // namespace ctltest
