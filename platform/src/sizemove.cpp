// The move and size loops a press on a caption or a sizing border starts:
// the window follows the captured mouse until the button is released; Esc
// puts it back.

#include <algorithm>

#include "platform/src/metrics.h"
#include "platform/src/user_internal.h"

namespace platform::user {
namespace {

// Sizing edges as WM_SIZING numbers them: 1 left, 2 right, 3 top, 4 top
// left, 5 top right, 6 bottom, 7 bottom left, 8 bottom right.
bool movesLeft(int edge) { return edge == 1 || edge == 4 || edge == 7; }
bool movesRight(int edge) { return edge == 2 || edge == 5 || edge == 8; }
bool movesTop(int edge) { return edge >= 3 && edge <= 5; }
bool movesBottom(int edge) { return edge >= 6 && edge <= 8; }

RECT follow(const RECT& start, bool moving, int edge, LONG dx, LONG dy, const MINMAXINFO& limits) {
  RECT r = start;
  if (moving) return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  if (movesLeft(edge)) r.left += dx;
  if (movesRight(edge)) r.right += dx;
  if (movesTop(edge)) r.top += dy;
  if (movesBottom(edge)) r.bottom += dy;
  // Limits hold the edge that is not being dragged in place.
  LONG w = std::clamp(r.right - r.left, limits.ptMinTrackSize.x, std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x));
  LONG h = std::clamp(r.bottom - r.top, limits.ptMinTrackSize.y, std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y));
  if (movesLeft(edge)) r.left = r.right - w;
  else r.right = r.left + w;
  if (movesTop(edge)) r.top = r.bottom - h;
  else r.bottom = r.top + h;
  return r;
}

void place(Window* w, const RECT& screen) {
  POINT origin = toClient(w->parent, POINT{screen.left, screen.top});
  SetWindowPos(w->handle, HWND{}, origin.x, origin.y, screen.right - screen.left, screen.bottom - screen.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void sizeMoveLoop(Window* w, UINT command, int edge, POINT from) {
  Hold hold;
  HWND h = w->handle;
  bool moving = command == SC_MOVE;
  RECT start = w->window;
  MINMAXINFO limits = metrics::defaultMinMax();
  if (!moving) callProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  if (!isAlive(w)) return;
  SetCapture(h);
  callProc(w, WM_ENTERSIZEMOVE, 0, 0);
  MSG m;
  while (isAlive(w) && GetCapture() == h) {
    BOOL got = GetMessageA(&m, HWND{}, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (got < 0) break;
    if (m.message == WM_MOUSEMOVE && m.hwnd == h) {
      RECT r = follow(start, moving, edge, m.pt.x - from.x, m.pt.y - from.y, limits);
      callProc(w, moving ? WM_MOVING : WM_SIZING, moving ? 0 : static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
      if (isAlive(w)) place(w, r);
    } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      // A release read with its press reached the window before the loop
      // took the capture, as a non-client release.
      break;
    } else if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
      place(w, start);
      break;
    } else if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_RETURN)) {
      break;
    } else if (m.message != WM_KEYUP && m.message != WM_CHAR) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  if (GetCapture() == h) ReleaseCapture();
  if (isAlive(w)) callProc(w, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace platform::user
