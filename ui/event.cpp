#include "ui/event.h"

#include <cstdlib>

#include "fe/op.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "platform/win/threads.h"

namespace {

struct EventRecord {
  UINT message = 0;
  LPARAM lParam = 0;
  LPARAM mouseLParam = 0;
  int32_t multiClick = 0;
  DWORD pressTime = 0;  // of the last button press, as its message was stamped
};
EventRecord last;

bool isMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= 0x209; }

bool noSnapPoint(POINT*, int32_t*) { return false; }
constexpr EventSeams kEventDefaults = {.snapPixel = noSnapPoint};

int32_t modifierCode(bool ctrl, bool shift) {
  if (ctrl && shift) return 1;
  return (ctrl ? 8 : 0) + (shift ? 2 : 0);
}

// Mouse positions travel as two unsigned 16-bit words.
void words(uint32_t packed, int32_t* x, int32_t* y) {
  *x = static_cast<int32_t>(packed & 0xFFFF);
  *y = static_cast<int32_t>(packed >> 16 & 0xFFFF);
}

bool buttonDown() { return GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0; }

HWND outputWindow() {
  HWND w;
  gxGetWindow(&w);
  return w;
}

// Drops one pending mouse move; tools polling keys would otherwise fall
// behind the mouse.
void takeMouseMove() {
  MSG m;
  PeekMessageA(&m, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
}

bool isShiftOrCtrlDown(const MSG& m) {
  return m.message == WM_KEYDOWN && (m.wParam == VK_SHIFT || m.wParam == VK_CONTROL);
}

int opMultiClick(int32_t* out) {
  *out = last.multiClick;
  return 0;
}
int opEventPos(int32_t* x, int32_t* y) {
  if (isMouseMessage(last.message)) {
    words(static_cast<uint32_t>(last.lParam), x, y);
    return 0;
  }
  words(GetMessagePos(), x, y);
  POINT p{*x, *y};
  ScreenToClient(outputWindow(), &p);
  *x = p.x;
  *y = p.y;
  return 0;
}
int opEventMod(int32_t* out) {
  *out = uiEventModifiers();
  return 0;
}
int opEventTime(int32_t* out) {
  *out = GetMessageTime();
  return 0;
}
POINT cursorInClient() {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(outputWindow(), &p);
  return p;
}
int opCurPos(int32_t* x, int32_t* y) {
  POINT p = cursorInClient();
  *x = p.x;
  *y = p.y;
  return 0;
}
int opCurSnapPoint(int32_t* x, int32_t* y) {
  POINT p = cursorInClient(), snap{};
  int32_t radius = 0;
  if (eventSeams.snapPixel(&snap, &radius) && std::abs(snap.x - p.x) < radius && std::abs(snap.y - p.y) < radius)
    p = snap;
  *x = p.x;
  *y = p.y;
  return 0;
}
int opCurMod(int32_t* out) {
  *out = uiCurModifiers();
  return 0;
}
int opCurTime(int32_t* out) {
  *out = static_cast<int32_t>(GetTickCount());
  return 0;
}
// Waits for input rather than sleeping: a scripted user then gets to let go
// of the button even while other messages wait in the queue.
int opWaitMouseUp(int32_t limit, int32_t* out) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (!buttonDown()) {
      *out = 0;
      return 0;
    }
    const DWORD gone = GetTickCount() - start;
    if (gone >= static_cast<DWORD>(limit)) {
      *out = 1;
      return 0;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(limit) - gone, QS_INPUT);
  }
}
int opWaitMouseMove(int32_t limit, int32_t* out) {
  *out = 0;
  const DWORD start = GetTickCount();
  while (buttonDown()) {
    MSG m;
    if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      // What is taken is dropped, but never the request to quit.
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return 0;
      }
      if (m.message == WM_MOUSEMOVE) {
        *out = 1;
        return 0;
      }
      continue;
    }
    const DWORD gone = GetTickCount() - start;
    if (gone >= static_cast<DWORD>(limit)) return 0;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(limit) - gone, QS_INPUT);
  }
  return 0;
}
// Whether the held button takes the pointer `far` pixels across or down
// from x, y before it comes up. Decided by where the pointer went, not by
// the button's state when looked at: a loaded machine reads the last moves
// and the release together, and the release then counts where it came up.
int opPressDrags(int32_t x, int32_t y, int32_t far, int32_t* out) {
  POINT at{x, y};
  *out = 0;
  while (dpFollowMouse(&at, false)) {
    if (std::abs(at.x - x) >= far || std::abs(at.y - y) >= far) {
      *out = 1;
      break;
    }
  }
  return 0;
}

// Whether the button of the last press stays down `limit` milliseconds
// from the press: a release already waiting answers by its own time, not
// by the button being up when looked at.
int opPressHeld(int32_t limit, int32_t* out) {
  const DWORD pressed = last.pressTime;
  for (;;) {
    MSG up;
    if (PeekMessageA(&up, HWND{}, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ||
        PeekMessageA(&up, HWND{}, WM_RBUTTONUP, WM_RBUTTONUP, PM_NOREMOVE)) {
      *out = up.time - pressed >= static_cast<DWORD>(limit) ? 1 : 0;
      return 0;
    }
    const DWORD gone = GetTickCount() - pressed;
    if (!buttonDown() || gone >= static_cast<DWORD>(limit)) {
      *out = buttonDown() ? 1 : 0;
      return 0;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(limit) - gone, QS_INPUT);
  }
}

int opMousePos(int32_t* x, int32_t* y) {
  words(static_cast<uint32_t>(last.mouseLParam), x, y);
  return 0;
}

}  // namespace

EventSeams eventSeams = kEventDefaults;
void eventSeamsReset() { eventSeams = kEventDefaults; }

UINT uiRecordEvent(UINT message, LPARAM lParam) {
  if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK) last.multiClick = 1;
  else if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) last.multiClick = 0;
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
      message == WM_RBUTTONDBLCLK)
    last.pressTime = static_cast<DWORD>(GetMessageTime());
  last.message = message;
  last.lParam = lParam;
  if (isMouseMessage(message)) last.mouseLParam = lParam;
  return message;
}

int32_t uiGetKey() {
  MSG m;
  const bool got = PeekMessageA(&m, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
  takeMouseMove();
  return got && m.message == WM_KEYDOWN ? static_cast<int32_t>(m.wParam) : 0;
}

int32_t uiPeekKey() {
  MSG m;
  const bool got = PeekMessageA(&m, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
  takeMouseMove();
  if (!got || m.message != WM_KEYDOWN) return 0;
  if (!isShiftOrCtrlDown(m)) return static_cast<int32_t>(m.wParam);
  // Shift and Ctrl in front of a key belong to it: take them and the key.
  while (PeekMessageA(&m, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    if (isShiftOrCtrlDown(m)) continue;
    return m.message == WM_KEYDOWN ? static_cast<int32_t>(m.wParam) : 0;
  }
  return 0;
}

int32_t uiEventModifiers() { return modifierCode(GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0); }
int32_t uiCurModifiers() { return modifierCode(GetAsyncKeyState(VK_CONTROL) < 0, GetAsyncKeyState(VK_SHIFT) < 0); }

uint16_t uiKeyWord(WPARAM wParam, LPARAM lParam, bool keyDown, int32_t modifiers) {
  uint32_t key = static_cast<uint32_t>(wParam & 0xFF) | (keyDown ? 0x8000u : 0u);
  key |= (static_cast<uint32_t>(modifiers) & 3u) << 8;
  if (lParam & (1 << 29)) key |= 0x800u;
  return static_cast<uint16_t>(key);
}

void eventInit() {
  last = EventRecord{};
  feInstallOpDS<opMultiClick>("aMultiClick", "!#I");
  feInstallOpDS<opEventPos>("aEventPos", "!#2I");
  feInstallOpDS<opEventMod>("aEventMod", "!#I");
  feInstallOpDS<opEventTime>("aEventTime", "!#I");
  feInstallOpDS<opCurPos>("aCurPos", "!#2I");
  feInstallOpDS<opCurSnapPoint>("aCurSnapPoint", "!#2I");
  feInstallOpDS<opCurMod>("aCurMod", "!#I");
  feInstallOpDS<opCurTime>("aCurTime", "!#I");
  feInstallOpDS<opWaitMouseUp>("aWaitMouseUp", "!I#B");
  feInstallOpDS<opWaitMouseMove>("aWaitMouseMove", "!I#B");
  feInstallOpDS<opMousePos>("aMousePos", "!#2I");
  feInstallOpDS<opPressDrags>("aPressDrags", "!III#B");
  feInstallOpDS<opPressHeld>("aPressHeld", "!I#B");
}
