#include "ui/trkbox.h"

#include "model/gobj.h"
#include "platform/win/user.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "gx/gxplot.h"

void uiTrkBoxDraw(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  if (x0 == x1 || y0 == y1) return;
  gxMoveTo(POINT{x0, y0});
  gxLineTo(POINT{x1, y0});
  gxLineTo(POINT{x1, y1});
  gxLineTo(POINT{x0, y1});
  gxLineTo(POINT{x0, y0});
}

namespace {

void outline(POINT a, POINT b) {
  uiTrkBoxDraw(static_cast<int16_t>(a.x), static_cast<int16_t>(a.y), static_cast<int16_t>(b.x),
               static_cast<int16_t>(b.y));
}

}  // namespace

int uiOpTrkBox(int32_t x, int32_t y, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  HWND window;
  gxGetWindow(&window);
  SetCapture(window);
  gxPushState();
  gxMode(kGxXor);
  const POINT anchor{x, y};
  POINT corner = anchor;
  POINT at = anchor;
  int rc = 0;
  MSG moved;
  for (;;) {
    // The moves queued meanwhile are taken off: the position is read here,
    // and a queue that never empties holds back the button's release.
    while (PeekMessageA(&moved, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    if (!dpFollowMouse(&at, true)) break;
    if (objSeams.checkAttn()) {
      rc = 1;
      break;
    }
    if (at.x != corner.x || at.y != corner.y) {
      outline(anchor, corner);  // exclusive-or: drawing it again erases it
      outline(anchor, at);
      corner = at;
    }
  }
  outline(anchor, corner);
  ReleaseCapture();
  gxPopState();
  *x0 = x;
  *y0 = y;
  *x1 = corner.x;
  *y1 = corner.y;
  return rc;
}
