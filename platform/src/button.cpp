// The "button" class: push and default push buttons, check boxes, radio
// buttons (plain ones do not change their own check; the auto forms do),
// group boxes and owner-drawn buttons. A press shows the button pushed while
// the mouse stays over it; letting go there, or letting go of Space, clicks.

#include <string>

#include "platform/src/controls.h"
#include "platform/src/nonclient.h"

namespace platform::controls {
namespace {

constexpr int kBox = 13;     // check box and radio circle
constexpr int kTextGap = 4;  // between box and text

struct Button {
  LRESULT check = BST_UNCHECKED;
  bool pushed = false;
  bool focus = false;
  bool mouseTracking = false;
  bool spaceDown = false;
  HFONT font;
};

StateTable<Button>& buttons() {
  static StateTable<Button> table;
  return table;
}

DWORD kind(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & BS_TYPEMASK; }

bool checkable(DWORD k) {
  return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON ||
         k == BS_3STATE || k == BS_AUTO3STATE;
}
bool radio(DWORD k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }

std::string textOf(HWND h) {
  std::string s(static_cast<size_t>(GetWindowTextLengthA(h)) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(h, s.data(), static_cast<int>(s.size()))));
  return s;
}

void drawLabel(HDC dc, HWND h, RECT r, UINT format) {
  std::string text = textOf(h);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE | DT_VCENTER);
}

void drawPush(HDC dc, HWND h, const Button& b, DWORD k) {
  RECT r = clientRect(h);
  parentColours(h, dc, WM_CTLCOLORBTN);
  fillColour(dc, r, COLOR_BTNFACE);
  RECT e = r;
  if (k == BS_DEFPUSHBUTTON || b.pushed) {
    nonclient::edge(dc, e, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    e = RECT{e.left + 1, e.top + 1, e.right - 1, e.bottom - 1};
  }
  if (b.pushed) nonclient::edge(dc, e, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
  else nonclient::raisedEdge(dc, e);
  RECT text = r;
  if (b.pushed) text = RECT{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
  drawLabel(dc, h, text, DT_CENTER);
  if (b.focus) focusRect(dc, RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
}

void drawMark(HDC dc, const RECT& box, DWORD k, LRESULT check, bool pushed) {
  if (radio(k)) {
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(pushed ? COLOR_BTNFACE : COLOR_WINDOW));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (check == BST_CHECKED) {
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    return;
  }
  fillColour(dc, box, pushed || check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW);
  nonclient::edge(dc, box, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  nonclient::edge(dc, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, COLOR_3DDKSHADOW,
                  COLOR_3DLIGHT);
  if (check == BST_UNCHECKED) return;
  COLORREF ink = check == BST_INDETERMINATE ? GetSysColor(COLOR_BTNSHADOW) : RGB(0, 0, 0);
  // A tick three pixels thick: down-right to the low point, then up-right.
  for (int i = 0; i < 7; ++i) {
    int x = box.left + 3 + i;
    int y = box.top + (i < 3 ? 5 + i : 9 - i);
    for (int t = 0; t < 3; ++t) SetPixelV(dc, x, y + t, ink);
  }
}

void drawCheck(HDC dc, HWND h, const Button& b, DWORD k) {
  RECT r = clientRect(h);
  HBRUSH brush = parentColours(h, dc, WM_CTLCOLORBTN);
  FillRect(dc, &r, brush);
  bool leftText = (GetWindowLongPtrA(h, GWL_STYLE) & BS_LEFTTEXT) != 0;
  int top = r.top + (r.bottom - r.top - kBox) / 2;
  RECT box = leftText ? RECT{r.right - kBox, top, r.right, top + kBox} : RECT{r.left, top, r.left + kBox, top + kBox};
  drawMark(dc, box, k, b.check, b.pushed);
  RECT text = leftText ? RECT{r.left, r.top, box.left - kTextGap, r.bottom} : RECT{box.right + kTextGap, r.top, r.right, r.bottom};
  drawLabel(dc, h, text, DT_LEFT);
  if (b.focus) {
    std::string label = textOf(h);
    RECT f = text;
    DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &f, DT_SINGLELINE | DT_CALCRECT);
    int height = f.bottom - f.top;
    f = RECT{f.left - 1, text.top + (text.bottom - text.top - height) / 2 - 1, f.right + 1, 0};
    f.bottom = f.top + height + 2;
    focusRect(dc, f);
  }
}

void drawGroup(HDC dc, HWND h) {
  RECT r = clientRect(h);
  HBRUSH brush = parentColours(h, dc, WM_CTLCOLORBTN);
  std::string text = textOf(h);
  RECT t{r.left + 8, r.top, r.right - 8, r.bottom};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_CALCRECT);
  int line = r.top + (t.bottom - t.top) / 2;
  FillRect(dc, &r, brush);
  RECT frame{r.left, line, r.right, r.bottom};
  nonclient::edge(dc, frame, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  nonclient::edge(dc, RECT{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1}, COLOR_BTNHIGHLIGHT,
                  COLOR_BTNSHADOW);
  if (text.empty()) return;
  RECT behind{t.left - 2, t.top, t.right + 2, t.bottom};
  FillRect(dc, &behind, brush);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE);
}

void drawOwner(HDC dc, HWND h, const Button& b, UINT action) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetWindowLongPtrA(h, GWLP_ID));
  dis.itemAction = action;
  dis.itemState = (b.pushed ? ODS_SELECTED : 0) | (b.focus ? ODS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem = clientRect(h);
  SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void draw(HDC dc, HWND h, UINT action) {
  Button* b = buttons().find(h);
  if (!b) return;
  Button shown = *b;  // the parent's answers may change or destroy the button meanwhile
  HGDIOBJ oldFont = SelectObject(dc, drawingFont(shown.font));
  switch (DWORD k = kind(h)) {
    case BS_GROUPBOX: drawGroup(dc, h); break;
    case BS_OWNERDRAW: drawOwner(dc, h, shown, action); break;
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: drawPush(dc, h, shown, k); break;
    default:
      if (checkable(k)) drawCheck(dc, h, shown, k);
      else drawPush(dc, h, shown, BS_PUSHBUTTON);
  }
  SelectObject(dc, oldFont);
}

void redraw(HWND h, UINT action = ODA_DRAWENTIRE) {
  if (!IsWindowVisible(h)) return;
  HDC dc = GetDC(h);
  if (!dc) return;
  draw(dc, h, action);
  ReleaseDC(h, dc);
}

// Unchecks the other auto radio buttons of the group `h` belongs to: the
// siblings from the last WS_GROUP at or before it up to the next WS_GROUP.
void uncheckGroup(HWND h) {
  HWND first = h;
  while (!(GetWindowLongPtrA(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND s = first; s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (s != first && (GetWindowLongPtrA(s, GWL_STYLE) & WS_GROUP)) break;
    if (s != h && buttons().find(s) && kind(s) == BS_AUTORADIOBUTTON) SendMessageA(s, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void click(HWND h) {
  switch (kind(h)) {
    case BS_AUTOCHECKBOX:
      SendMessageA(h, BM_SETCHECK, SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>((SendMessageA(h, BM_GETCHECK, 0, 0) + 1) % 3), 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
      uncheckGroup(h);
      break;
    default: break;
  }
  notify(h, BN_CLICKED);
}

LRESULT buttonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Button* b = buttons().find(h);
  if (!b && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: buttons().make(h); return DefWindowProcA(h, msg, wParam, lParam);
    case WM_NCDESTROY: buttons().drop(h); return DefWindowProcA(h, msg, wParam, lParam);
    case WM_GETDLGCODE:
      switch (kind(h)) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case WM_SETFONT:
      b->font = HFONT(static_cast<uint32_t>(wParam));
      if (LOWORD(static_cast<uint64_t>(lParam))) redraw(h);
      return 0;
    case WM_GETFONT: return b->font.v;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
      redraw(h);
      return r;
    }
    case WM_ENABLE: redraw(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintMessage(h, [](HDC dc, HWND b) { draw(dc, b, ODA_DRAWENTIRE); });
    case WM_SETFOCUS:
      b->focus = true;
      redraw(h, ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focus = false;
      if (b->spaceDown) {
        b->spaceDown = false;
        SendMessageA(h, BM_SETSTATE, FALSE, 0);
      }
      if (buttons().find(h)) redraw(h, ODA_FOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (kind(h) == BS_GROUPBOX) return 0;
      focusOnClick(h);
      if (!(b = buttons().find(h))) return 0;
      b->mouseTracking = true;
      SetCapture(h);
      SendMessageA(h, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (b->mouseTracking && GetCapture() == h) {
        bool over = inside(clientRect(h), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (over != b->pushed) SendMessageA(h, BM_SETSTATE, over, 0);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!b->mouseTracking) return 0;
      b->mouseTracking = false;
      bool over = inside(clientRect(h), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (GetCapture() == h) ReleaseCapture();
      SendMessageA(h, BM_SETSTATE, FALSE, 0);
      if (over) click(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (b->mouseTracking) {
        b->mouseTracking = false;
        SendMessageA(h, BM_SETSTATE, FALSE, 0);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && !b->mouseTracking && !b->spaceDown && kind(h) != BS_GROUPBOX) {
        b->spaceDown = true;
        SendMessageA(h, BM_SETSTATE, TRUE, 0);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && b->spaceDown) {
        b->spaceDown = false;
        SendMessageA(h, BM_SETSTATE, FALSE, 0);
        click(h);
      }
      return 0;
    case BM_CLICK:
      click(h);
      return 0;
    case BM_GETCHECK: return checkable(kind(h)) ? b->check : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!checkable(kind(h))) return 0;
      LRESULT check = static_cast<LRESULT>(wParam) & 3;
      if (check == 3) check = BST_INDETERMINATE;
      if (b->check != check) {
        b->check = check;
        redraw(h, ODA_SELECT);
      }
      return 0;
    }
    case BM_GETSTATE:
      return (checkable(kind(h)) ? b->check : 0) | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE: {
      bool pushed = wParam != 0;
      if (b->pushed != pushed) {
        b->pushed = pushed;
        redraw(h, ODA_SELECT);
      }
      return 0;
    }
    case BM_SETSTYLE: {
      auto style = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE));
      SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
      if (LOWORD(static_cast<uint64_t>(lParam))) redraw(h);
      return 0;
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

[[maybe_unused]] const bool registered = registerBuiltIn("button", buttonProc, CS_DBLCLKS);

}  // namespace
}  // namespace platform::controls
