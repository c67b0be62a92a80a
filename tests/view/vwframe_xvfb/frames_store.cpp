// Opens the frames test's document headless, drags the view's title bar and
// corner through the scripted mouse and writes the frame's client area, as
// its backing store holds it, of the sheet's drawing area to a binary PPM.
#include <cstdlib>

#include "app/pmw.h"
#include "app/uistart.h"
#include "gx/dpmouse.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "tests/view/vwframe_xvfb/frames_probe.h"
#include "ui/wind.h"
#include "view/doc.h"

namespace {

void drag(HWND window, POINT from, POINT to) {
  const POINT path[3] = {from, {(from.x + to.x) / 2, (from.y + to.y) / 2}, to};
  dpQueueMouse(3, path);
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  dpMouseReset();
  ui_xvfb::settle(appMainWnd());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  MSG m;
  PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
  if (!appInit(HINSTANCE{}, SW_SHOW)) return 3;
  if (!ui_xvfb::startHeadless()) return 3;
  Sheet* s = frames_probe::open();
  if (!s) return 4;
  ui_xvfb::settle(appMainWnd());
  drag(s->window, frames_probe::kTitleFrom, frames_probe::kTitleTo);
  drag(s->window, frames_probe::kCornerFrom, frames_probe::kCornerTo);
  const View* v = s->activeView;
  bool placed = true;
  for (int i = 0; i < 4; ++i) placed &= v->screen[i] == frames_probe::kAfter[i];
  const bool written = placed && frames_probe::writeSheetPpm(s, argv[1]);
  vwDocClose();
  vwFreeViewStack();
  uiExit();
  feClose();
  appClose(nullptr);
  return !placed ? 5 : written ? 0 : 6;
}
