// A sheet in a shown window with its draft view and views placed at given
// device rectangles, for the frame tests: the window hands its paints to the
// sheet as a document window does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/alloc.h"
#include "fe/stack.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/testing.h"
#include "ui/cursor.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwevent.h"
#include "view/vwframe.h"
#include "view/vwops.h"
#include "view/vwprint.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "view/wplane.h"
#include "vwio_testing.h"

namespace vwframe_testing {

using namespace vwio_testing;

inline Sheet* painted = nullptr;

inline LRESULT CALLBACK sheetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT && painted && painted->window == h) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    vwSheetWinMessage(painted, m, w, l);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

inline constexpr int kWidth = 400, kHeight = 300;

inline HWND sheetWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = sheetProc;
    wc.lpszClassName = "vwFrameTestWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "vwFrameTestWindow", "sheet", WS_POPUP | WS_VISIBLE, 100, 50, kWidth, kHeight, HWND{},
                         HMENU{}, HINSTANCE{}, nullptr);
}

inline LPARAM at(int32_t x, int32_t y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

class FrameSheet : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    ctmInit();
    gxInit();
    vwBuiltinsInit();
    vwViewConnectSeams();
    vwSheetConnectSeams();
    vwWPlaneConnectSeams();
    cursorInit();
    vwEventReset();
    dpMouseReset();
    doc = newDoc();
    model = newModel(doc);
    window = sheetWindow();
    SetActiveWindow(window);
    pump();
    sheet = vwNewSheet(doc, model, window);
    vwSetCurSheet(sheet);
    painted = sheet;
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    painted = nullptr;
    vwPrintReset();
    vwTextWidthSeamReset();
    vwEventReset();
    dpMouseReset();
    vwViewSeamsReset();
    gxSeamsReset();
    uSetDebugFlags(0);
    DocWorld::TearDown();
    gxExit();
    ctmClose();
    if (window) DestroyWindow(window);
  }
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      if (m.hwnd) DispatchMessageA(&m);
    }
  }
  // A view placed at the device rectangle, titled; null when it could not
  // be placed there exactly.
  View* place(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* title) {
    double from[16], box[4];
    vwScreenToSheetXform(sheet, from);
    const int32_t screen[4] = {left, top, right, bottom};
    vwScreenBoxToSheetBox(screen, from, box);
    const double ltrb[4] = {box[0], box[3], box[2], box[1]};
    View* v = vwGetNewView2(model, sheet, ltrb, false);
    if (!v) return nullptr;
    strFree(&v->name);
    strMake(title, static_cast<int32_t>(std::strlen(title)), &v->name);
    v->nameLen = static_cast<int32_t>(std::strlen(title));
    vwUpdateScreenBox(v);
    vwUpdateFrameRect(v, v->frame);
    EXPECT_TRUE(std::equal(screen, screen + 4, v->screen)) << v->screen[0] << " " << v->screen[1] << " "
                                                           << v->screen[2] << " " << v->screen[3];
    return v;
  }
  void activate(View* v) {
    vwSetCurView(v);
    vwViewActivate(v);
  }
  // The message as the window offers it to the sheet.
  int32_t offer(UINT msg, WPARAM wParam, LPARAM lParam) {
    return objMeth(sheet->head.cls, kObjmWinMessage, sheet, msg, static_cast<intptr_t>(wParam), lParam);
  }
  // A left button press at the point with the positions that follow it
  // played back while it is held.
  void press(POINT p, std::initializer_list<POINT> then) {
    std::vector<POINT> path{p};
    path.insert(path.end(), then.begin(), then.end());
    ASSERT_EQ(dpQueueMouse(static_cast<int32_t>(path.size()), path.data()), 0);
    offer(WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
    dpMouseReset();
  }
  // The whole sheet drawn afresh on the background.
  void redrawAll() {
    HWND was{};
    gxGetWindow(&was);
    gxSetWindow(window);
    gxClipPush();
    const GxRect all{0, 0, kWidth, kHeight};
    gxSetClip(&all);
    gxRect(kGxRectErase, &all);
    gxClipPop();
    vwRedrawSheet(sheet);
    gxSetWindow(was);
  }
  // The window's pixels as its store holds them.
  platform::gdi::Surface pixels() {
    pump();
    UpdateWindow(window);
    platform::gdi::Surface out;
    const platform::gdi::Surface* s = platform::gdi::windowStore(window);
    if (!s || !platform::gdi::surfaceAllocate(out, s->width, s->height, false, 0)) return out;
    for (int32_t y = 0; y < s->height; ++y) std::copy_n(s->row(y), s->width, out.row(y));
    return out;
  }
  std::string took() {
    std::string t = std::exchange(logged, std::string());
    std::replace(t.begin(), t.end(), '\r', '\n');
    return t;
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
  Sheet* sheet = nullptr;
  HWND window{};
};

}  // namespace vwframe_testing
