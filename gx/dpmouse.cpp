// Mouse polling.
#include "gx/dpmouse.h"

#include <deque>

#include "platform/win/threads.h"
#include "platform/win/user.h"
#include "gx/gxcore.h"

namespace {

constexpr DWORD kStepTicks = 100;  // milliseconds between scripted positions
// The longest a loop following a held button sleeps with nothing new: what
// the queue took without the loop seeing it then waits no longer than this.
constexpr DWORD kRestTicks = 50;

struct Mouse {
  std::deque<POINT> queue;
  DWORD lastStep = 0;
  // The point the last follow answered when it found the pointer where the
  // loop had seen it, the button held: a loop that has had its pass there.
  POINT rested{};
  bool resting = false;
};
Mouse m;

bool realWindow() { return gxCore.window && !(gxCore.window == kGxPortWindow); }

bool buttonDown() {
  return ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
}

bool buttonUpWaiting() {
  MSG msg;
  return PeekMessageA(&msg, HWND{}, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ||
         PeekMessageA(&msg, HWND{}, WM_RBUTTONUP, WM_RBUTTONUP, PM_NOREMOVE);
}

// Where the first button-up message waiting to be taken came up, in the
// coordinates dpGetMouse gives; false when none waits.
bool releaseAt(POINT* point) {
  MSG msg;
  if (!PeekMessageA(&msg, HWND{}, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) &&
      !PeekMessageA(&msg, HWND{}, WM_RBUTTONUP, WM_RBUTTONUP, PM_NOREMOVE))
    return false;
  POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  ClientToScreen(msg.hwnd, &p);
  if (realWindow()) ScreenToClient(gxCore.window, &p);
  *point = p;
  return true;
}

int32_t playQueued(POINT* point) {
  if (point) *point = m.queue.front();
  DWORD now = GetTickCount();
  if (now < m.lastStep) m.lastStep = 0;
  if (now - m.lastStep < kStepTicks) return 1;
  m.queue.pop_front();
  m.lastStep = now;
  if (!m.queue.empty() && realWindow()) {
    POINT next = m.queue.front();
    ClientToScreen(gxCore.window, &next);
    SetCursorPos(next.x, next.y);
  }
  return 1;
}

}  // namespace

extern "C" int32_t dpGetMouse(POINT* point) {
  if (!m.queue.empty()) return dpPollMouse(point);
  // Peeking lets the layer read what the display sent, so a busy loop sees
  // the button come up.
  MSG msg;
  PeekMessageA(&msg, HWND{}, 0, 0, PM_NOREMOVE);
  if (point) {
    GetCursorPos(point);
    if (realWindow()) ScreenToClient(gxCore.window, point);
  }
  return buttonDown() ? 1 : 0;
}

int32_t dpMouseNow(POINT* point) {
  if (!m.queue.empty()) {
    if (point) *point = m.queue.front();
    return 1;
  }
  if (point) {
    const DWORD pos = GetMessagePos();
    point->x = static_cast<int16_t>(LOWORD(pos));
    point->y = static_cast<int16_t>(HIWORD(pos));
    if (realWindow()) ScreenToClient(gxCore.window, point);
  }
  return ((GetKeyState(VK_LBUTTON) | GetKeyState(VK_RBUTTON)) & 0x8000) != 0 ? 1 : 0;
}

int32_t dpPollMouse(POINT* point) {
  if (!m.queue.empty()) return playQueued(point);
  int32_t down = dpGetMouse(point);
  return down && !buttonUpWaiting() ? 1 : 0;
}

namespace {

bool samePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

int32_t follow(POINT* point, bool poll) {
  const POINT seen = *point;
  if (poll ? dpPollMouse(point) : dpGetMouse(point)) return 1;
  POINT up{};
  if (!releaseAt(&up) || samePoint(up, seen)) return 0;
  *point = up;
  return 1;
}

bool keyWaiting() {
  MSG msg;
  return PeekMessageA(&msg, HWND{}, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) != 0;
}

}  // namespace

int32_t dpFollowMouse(POINT* point, bool poll) {
  const POINT seen = *point;
  int32_t down = follow(point, poll);
  const bool still = down && samePoint(*point, seen);
  // The pointer rests with the button held and the loop has had its pass
  // here: it sleeps until input comes instead of asking again at once. A
  // key waiting may be the loop's to take, so it is not slept over.
  if (still && m.resting && samePoint(m.rested, seen) && m.queue.empty() && !keyWaiting()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kRestTicks, QS_INPUT);
    down = follow(point, poll);
  }
  m.resting = down && samePoint(*point, seen);
  m.rested = *point;
  return down;
}

bool dpButtonUpWaiting() { return buttonUpWaiting(); }

int32_t dpMouseDown() { return !m.queue.empty() || buttonDown() ? 1 : 0; }

extern "C" int32_t dpQueueMouse(int32_t count, const POINT* points) {
  if (count <= 0 || !points) return -1;
  m.queue.insert(m.queue.end(), points, points + count);
  m.lastStep = GetTickCount();
  return 0;
}

void dpMouseReset() { m = Mouse{}; }
