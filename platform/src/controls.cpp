// Shared parts of the system control classes, the dialog units and the
// common-controls start-up call.

#include "platform/src/controls.h"

#include "platform/src/user_internal.h"
#include "platform/src/window_class.h"
#include "platform/win/kernel.h"

namespace platform::controls {

// Gives the control classes their common behaviour: telling the parent, choosing colours and
// fonts, painting and registering. Colours are settled by asking the parent first, then the system
// defaults, with the disabled text colour applied last. Drawing goes through one DrawFn per
// control, called by drawNow outside WM_PAINT and by paintMessage within it.
void notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  auto id = static_cast<WORD>(GetWindowLongPtrA(control, GWLP_ID));
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), static_cast<LPARAM>(control.v));
}

// Sets the text and background colours on dc as well as returning the brush, because the message's
// answer can carry only the brush.
LRESULT defaultColours(HDC dc, UINT msg) {
  bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  int back = field ? COLOR_WINDOW : msg == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : COLOR_BTNFACE;
  SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(back));
  return static_cast<LRESULT>(GetSysColorBrush(back).v);
}

HBRUSH parentColours(HWND control, HDC dc, UINT msg) {
  HWND parent = GetParent(control);
  auto answer = parent ? SendMessageA(parent, msg, dc.v, static_cast<LPARAM>(control.v)) : 0;
  if (!answer) answer = defaultColours(dc, msg);
  // Comes after the parent's answer, so grey text wins over a colour the parent chose.
  if (!IsWindowEnabled(control)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  return HBRUSH(static_cast<uint32_t>(answer));
}

HFONT drawingFont(HFONT set) { return set ? set : HFONT(GetStockObject(DEFAULT_GUI_FONT)); }

void focusOnClick(HWND control) {
  if (GetFocus() != control) SetFocus(control);
}

// Right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10.
bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT clientRect(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r;
}

void fillColour(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

void focusRect(HDC dc, const RECT& r) {
  COLORREF black = RGB(0, 0, 0);
  // A step of two leaves gaps between the dots.
  for (int x = r.left; x < r.right; x += 2) {
    SetPixelV(dc, x, r.top, black);
    SetPixelV(dc, x, r.bottom - 1, black);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixelV(dc, r.left, y, black);
    SetPixelV(dc, r.right - 1, y, black);
  }
}

void drawNow(HWND control, DrawFn draw) {
  if (!IsWindowVisible(control)) return;
  // WM_SETREDRAW FALSE holds drawing back until the control is invalidated.
  if (const user::Window* w = user::lookup(control, 0); w && !w->redraw) return;
  HDC dc = GetDC(control);
  if (!dc) return;
  draw(dc, control);
  ReleaseDC(control, dc);
}

LRESULT paintMessage(HWND control, DrawFn draw) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control, &ps);
  if (dc) draw(dc, control);
  // Paired with BeginPaint, which validates the update region; without that pair WM_PAINT would
  // keep coming.
  EndPaint(control, &ps);
  return 0;
}

bool registerBuiltIn(const char* name, WNDPROC proc, UINT style, int wndExtra) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.cbWndExtra = wndExtra;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc)) return false;
  // WNDCLASSA has no field for this mark, so it is set on the registered class.
  if (user::WindowClass* cls = user::findClass(name)) cls->builtIn = true;
  return true;
}

}  // namespace platform::controls

namespace {
constexpr int kBaseUnitX = 8;
constexpr int kBaseUnitY = 16;
}  // namespace

// Width in the low word, height in the high word: 16 * 65536 + 8 = 1048584.
PLATFORM_API LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(kBaseUnitX, kBaseUnitY)); }

PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }
