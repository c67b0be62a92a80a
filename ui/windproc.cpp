#include "ui/windproc.h"

#include <cstring>
#include <iterator>

#include "fe/class.h"
#include "platform/win/gdi.h"
#include "platform/win/mdi.h"
#include "platform/win/resource.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "view/gx.h"

namespace {

constexpr UINT kToolFrameMessage = 1025;
constexpr UINT kDocBackground = 1;

constexpr WindClassRow kClasses[] = {
    {"pmwdoc", 0x2B, 0x00CF0000, 0, 1, 1},
    {"pmwdlg", 0x28, 0x80C00000, 0x1, 0, 2},
    {"pmwparm", 0x28, 0x80C00000, 0, 0, 2},
    {"pmwtool", 0x28, 0x80C80000, 0, 0, 2},
    {"pmwxtool", 0x28, 0x80C00000, 0x80, 0, 2},
    {"pmwytool", 0x28, 0x80C00000, 0, 0, 2},
    {"pmwstool", 0x28, 0x80400000, 0, 0, 2},
    {"altdialog", 0x28, 0x80C00000, 0, 0, 2},
    {"testdialog", 0x28, 0x80400000, 0, 0, 2},
    {"pmwnoclosewtool", 0x28, 0x80C00000, 0, 0, 2},
    {"scrollbox", 0x08, 0x04A00000, 0, 0, 3},
    {"feedbackbox", 0x08, 0x04800000, 0, 2, 3},
};

int32_t nesting = 0;

LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (GetClassLongPtrA(hwnd, 0) == 1) return DefMDIChildProcA(hwnd, msg, wParam, lParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void onCreate(HWND hwnd, LPARAM lParam) {
  char name[16] = "";
  GetClassNameA(hwnd, name, sizeof name);
  if (std::strcmp(name, "pmwdoc") == 0) {
    // An MDI child's creation parameter is the MDI record; creation stores
    // the window record afterwards.
    SetWindowLongPtrA(hwnd, 0, 0);
    if (HWND frame = windFrameSeams.mainWnd()) PostMessageA(frame, WM_QUERYNEWPALETTE, 0, 0);
    return;
  }
  const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
  if (cs) SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
}

LRESULT eraseBackground(HWND hwnd, HDC dc) {
  RECT client{};
  GetClientRect(hwnd, &client);
  IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  HBRUSH brush{static_cast<uint32_t>(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND))};
  FillRect(dc, &client, brush ? brush : uiDocBrush());
  return 1;
}

// The attached objects in slot order, the list read afresh for each; the
// first that answers non-zero takes the message.
bool offer(Wind* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w) return false;
  for (int32_t i = 0; i < w->objectCount; ++i) {
    void* o = w->objects[i];
    if (o && objMeth(static_cast<ObjHeader*>(o)->cls, kObjmWinMessage, o, msg, static_cast<intptr_t>(wParam),
                     lParam) != 0)
      return true;
  }
  return false;
}

LRESULT paint(HWND hwnd, Wind* w) {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  if (w) {
    RECT c{};
    GetClientRect(hwnd, &c);
    w->box[0] = 0, w->box[1] = 0, w->box[2] = c.right, w->box[3] = c.bottom;
    w->paint[0] = ps.rcPaint.left, w->paint[1] = ps.rcPaint.top;
    w->paint[2] = ps.rcPaint.right, w->paint[3] = ps.rcPaint.bottom;
    w->painting = 1;
    offer(w, WM_PAINT, 0, reinterpret_cast<LPARAM>(&ps.rcPaint));
    w->painting = 0;
  }
  EndPaint(hwnd, &ps);
  return 0;
}

LRESULT handle(HWND hwnd, Wind* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: onCreate(hwnd, lParam); break;
    case WM_PAINT: return paint(hwnd, w);
    case WM_ERASEBKGND: return eraseBackground(hwnd, HDC{static_cast<uint32_t>(wParam)});
    default: break;
  }
  bool handled = offer(w, msg, wParam, lParam);
  if (msg == WM_DESTROY) {
    if (handled) return 0;
    if (w) windForget(w);
    gxForgetWindow(hwnd);
  }
  return handled ? 0 : defaultProc(hwnd, msg, wParam, lParam);
}

// ---- The tool window's frame: a 13-pixel caption band with a close box ---------------

enum ToolHit : LRESULT { kHitNowhere = 0, kHitClient = 1, kHitCaption = 2, kHitSysMenu = 3, kHitBorder = 18 };

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

LRESULT toolHitTest(HWND hwnd, POINT p) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  if (!inside(wr, p)) return kHitNowhere;
  if (inside(RECT{wr.left + 1, wr.top + 13, wr.right - 1, wr.bottom - 1}, p)) return kHitClient;
  if (inside(RECT{wr.left + 1, wr.top + 1, wr.left + 12, wr.top + 12}, p)) return kHitSysMenu;
  if (inside(RECT{wr.left + 13, wr.top + 1, wr.right - 1, wr.top + 12}, p)) return kHitCaption;
  return kHitBorder;
}

void fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void paintToolFrame(HWND hwnd, bool active) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  const int32_t w = wr.right - wr.left, h = wr.bottom - wr.top;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  fill(dc, RECT{0, 0, w, 13}, frame);
  fill(dc, RECT{0, 13, 1, h}, frame);
  fill(dc, RECT{w - 1, 13, w, h}, frame);
  fill(dc, RECT{0, h - 1, w, h}, frame);
  const RECT box{1, 1, 12, 12};
  fill(dc, box, RGB(0xC0, 0xC0, 0xC0));
  const int32_t cx = (box.left + box.right + 2) / 2, cy = (box.top + box.bottom + 2) / 2;
  fill(dc, RECT{cx - 4, cy - 2, cx + 4, cy + 2}, RGB(0x80, 0x80, 0x80));
  fill(dc, RECT{cx - 5, cy - 3, cx + 3, cy + 1}, RGB(0, 0, 0));
  fill(dc, RECT{cx - 4, cy - 2, cx + 2, cy}, RGB(0xFF, 0xFF, 0xFF));
  fill(dc, RECT{13, 1, w - 1, 12}, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  ReleaseDC(hwnd, dc);
}

}  // namespace

const WindClassRow* windClassRow(int32_t kind) {
  return kind >= 1 && kind <= static_cast<int32_t>(std::size(kClasses)) ? &kClasses[kind - 1] : nullptr;
}

RECT windToolFrame(const RECT& r) { return RECT{r.left - 1, r.top - 13, r.right + 1, r.bottom + 1}; }

int32_t windNesting() { return nesting; }

LRESULT windProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CAPTURECHANGED) return 0;
  if (msg == WM_SYSCOLORCHANGE) return 1;
  Wind* w;
  windFromHwnd(hwnd, &w);
  // The record outlives this message even when a handler closes its window.
  windRetain(w);
  ++nesting;
  LRESULT result = handle(hwnd, w, msg, wParam, lParam);
  windDropRef(w);
  --nesting;
  return result;
}

LRESULT windToolProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lParam);  // also the first rectangle of NCCALCSIZE_PARAMS
      if (r) *r = RECT{r->left + 1, r->top + 13, r->right - 1, r->bottom - 1};
      return 0;
    }
    case WM_NCHITTEST: return toolHitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: paintToolFrame(hwnd, GetActiveWindow() == hwnd); return 0;
    case WM_NCACTIVATE: paintToolFrame(hwnd, wParam != 0); return 1;
    case kToolFrameMessage: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r) *r = windToolFrame(*r);
      return 0;
    }
    default: return windProc(hwnd, msg, wParam, lParam);
  }
}

void windRegisterClasses() {
  HCURSOR arrow = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  HICON icon = LoadIconA(windFrameSeams.resInstance(), MAKEINTRESOURCEA(201));
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kClasses)); ++i) {
    const WindClassRow& row = kClasses[i];
    WNDCLASSA wc{};
    wc.style = row.classStyle;
    wc.lpfnWndProc = i + 1 == kWindXTool ? &windToolProc : &windProc;
    wc.cbWndExtra = sizeof(LONG_PTR);  // the record
    wc.hInstance = windFrameSeams.instance();
    wc.hIcon = icon;
    wc.hCursor = arrow;
    wc.hbrBackground = row.background == kDocBackground ? uiDocBrush() : GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = row.name;
    windFrameSeams.registerClass(&wc, row.creation);
  }
}

void windUnregisterClasses() {
  for (const WindClassRow& row : kClasses) UnregisterClassA(row.name, windFrameSeams.instance());
}
