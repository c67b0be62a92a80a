// The message box on a real display: a decorated pop-up owned by the
// caller's top-level window, drawn with the layer's own GDI and text, run by
// the shared modal loop so timers and scripts go on meanwhile.

#include "platform/src/msgbox_ui.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/metrics.h"
#include "platform/src/modal.h"
#include "platform/src/stock_icons.h"
#include "platform/src/user_internal.h"
#include "platform/win/gdi.h"

namespace platform::msgbox_ui {
namespace {

constexpr int kMargin = 16;
constexpr int kIcon = stock_icons::kSize;
constexpr int kButtonW = 75;
constexpr int kButtonH = 23;
constexpr int kButtonGap = 8;
constexpr int kTextWidth = 420;
constexpr const char* kBoxClass = "KxMessageBox";
constexpr const char* kButtonClass = "KxMessageBoxButton";

// The state of one box, shared by run and both window procedures. It lives on run's stack and the
// box window holds a bare pointer to it, so the window must be gone before run returns.
struct Box {
  std::string text;
  UINT type = 0;
  int defaultId = 0;
  // 0 when Esc and the close button are to do nothing.
  int escape = 0;
  RECT textRect{};
  int result = 0;
  bool done = false;
};

// Serves as the button's text and as the source of its key: the letter after the ampersand is the
// one mnemonicButton matches. OK and Cancel have none.
const char* label(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
  }
}

// A stock object, so callers select it and must not delete it.
HFONT boxFont() { return HFONT(GetStockObject(DEFAULT_GUI_FONT)); }

// Valid for the box window only. A button keeps its pressed flag in the same user data, so a
// button's handle must not be passed here.
Box* boxOf(HWND h) { return reinterpret_cast<Box*>(GetWindowLongPtrA(h, GWLP_USERDATA)); }

// The first answer wins, and an id of 0 is ignored, which is how an escape of 0 does nothing. The
// window is not destroyed here: the modal loop sees the flag after this message, and run cleans
// up.
void finish(HWND h, int id) {
  Box* b = boxOf(h);
  if (!b || b->done || !id) return;
  b->result = id;
  b->done = true;
}

// The stock icon of the box's kind.
void drawIcon(HDC dc, UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: stock_icons::draw(dc, kMargin, kMargin, 32513); break;
    case MB_ICONQUESTION: stock_icons::draw(dc, kMargin, kMargin, 32514); break;
    case MB_ICONEXCLAMATION: stock_icons::draw(dc, kMargin, kMargin, 32515); break;
    case MB_ICONASTERISK: stock_icons::draw(dc, kMargin, kMargin, 32516); break;
    default: break;
  }
}

// LineTo leaves out the end point, so callers pass an end one pixel beyond the last one they want
// drawn.
void line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

LRESULT CALLBACK buttonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      // With the capture the release arrives here even when the mouse has left the button, so the
      // pressed look cannot stick.
      SetCapture(h);
      SetWindowLongPtrA(h, GWLP_USERDATA, 1);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      bool pressed = GetWindowLongPtrA(h, GWLP_USERDATA) != 0;
      SetWindowLongPtrA(h, GWLP_USERDATA, 0);
      if (GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, TRUE);
      RECT r;
      GetClientRect(h, &r);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Letting go outside the button cancels the press. The button's handle goes along as lParam,
      // which boxProc requires before it takes the command.
      if (pressed && p.x >= 0 && p.y >= 0 && p.x < r.right && p.y < r.bottom)
        SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetWindowLongPtrA(h, GWLP_ID)), 0),
                     static_cast<LPARAM>(h.v));
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) {
        RECT r;
        GetClientRect(h, &r);
        bool pressed = GetWindowLongPtrA(h, GWLP_USERDATA) != 0;
        Box* b = boxOf(GetParent(h));
        bool isDefault = b && b->defaultId == static_cast<int>(GetWindowLongPtrA(h, GWLP_ID));
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
        // The default button has a black outline, and its bevel moves in by one pixel to lie
        // inside it.
        int inset = 0;
        if (isDefault) {
          SelectObject(dc, GetStockObject(NULL_BRUSH));
          Rectangle(dc, 0, 0, r.right, r.bottom);
          inset = 1;
        }
        // Inclusive edges: a 75 x 23 button gives 0, 0, 74, 22, or 1, 1, 73, 21 when it is the
        // default.
        int l = inset, t = inset, rr = r.right - 1 - inset, bb = r.bottom - 1 - inset;
        // Swapping the light and dark sides makes a pressed button look sunken.
        SelectObject(dc, pressed ? dark : light);
        line(dc, l, bb - 1, l, t);
        line(dc, l, t, rr, t);
        SelectObject(dc, pressed ? light : GetStockObject(BLACK_PEN));
        line(dc, rr, t, rr, bb);
        line(dc, rr, bb, l - 1, bb);
        // The pens must be out of the DC before they are deleted.
        SelectObject(dc, old);
        DeleteObject(light);
        DeleteObject(dark);
        char text[32];
        GetWindowTextA(h, text, sizeof text);
        HGDIOBJ oldFont = SelectObject(dc, boxFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // The text moves one pixel right and down with the pressed face.
        if (pressed) r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, oldFont);
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

// The button whose label underlines the letter of a key (a user answers
// "Save the changes?" with N); 0 when none does.
int mnemonicButton(HWND box, WPARAM key) {
  // The key codes of letters are their capital ASCII codes, so other keys can be turned away here.
  // N finds "&No" and returns IDNO.
  if (key < 'A' || key > 'Z') return 0;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const char* text = label(static_cast<int>(GetWindowLongPtrA(c, GWLP_ID)));
    const char* amp = std::strchr(text, '&');
    if (amp && std::toupper(static_cast<unsigned char>(amp[1])) == static_cast<int>(key))
      return static_cast<int>(GetWindowLongPtrA(c, GWLP_ID));
  }
  return 0;
}

LRESULT CALLBACK boxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // Runs before the box is painted or takes input, so those handlers find the pointer that run
      // passed to CreateWindowExA.
      SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      return DefWindowProcA(h, msg, wParam, lParam);
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Box* b = boxOf(h);
      if (dc && b) {
        drawIcon(dc, b->type);
        HGDIOBJ oldFont = SelectObject(dc, boxFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT r = b->textRect;
        // Needs the same font and flags as the measuring in run, or the text would wrap
        // differently from the space laid out for it. DT_NOPREFIX shows an ampersand as it is.
        DrawTextA(dc, b->text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, oldFont);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_KEYDOWN:
    // Letters held with Alt arrive as this message, so Alt+N answers like N alone. Keys reach the
    // box and not a button because run gives the box the focus.
    case WM_SYSKEYDOWN:
      if (Box* b = boxOf(h)) {
        if (wParam == static_cast<WPARAM>(VK_RETURN)) finish(h, b->defaultId);
        else if (wParam == static_cast<WPARAM>(VK_ESCAPE)) finish(h, b->escape);
        else if (const int id = mnemonicButton(h, wParam)) finish(h, id);
      }
      return 0;
    case WM_COMMAND:
      if (lParam) finish(h, LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      // Not passed on to DefWindowProcA, which would destroy the window without an answer. A box
      // with no escape answer stays open.
      if (Box* b = boxOf(h)) finish(h, b->escape);
      return 0;
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

bool registerClasses() {
  // Runs once per process; a failure is remembered too, and later boxes then return 0 from run at
  // once.
  static const bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = boxProc;
    wc.lpszClassName = kBoxClass;
    // System colours are given as a brush by their index plus one, since index 0 would read as no
    // brush.
    wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
    if (!RegisterClassA(&wc)) return false;
    wc.lpfnWndProc = buttonProc;
    wc.lpszClassName = kButtonClass;
    // No background brush, because buttonProc paints the whole face itself.
    wc.hbrBackground = HBRUSH{};
    return RegisterClassA(&wc) != 0;
  }();
  return done;
}

bool isDone(void* ctx) { return static_cast<Box*>(ctx)->done; }

}  // namespace

int run(HWND owner, const char* text, const char* caption, UINT type, std::span<const int> ids, int defaultId,
        int escape) {
  if (!registerClasses() || ids.empty()) return 0;
  Box box;
  box.text = text ? text : "";
  box.type = type;
  box.defaultId = defaultId;
  box.escape = escape;

  // Lay out from the text's size in the box's font.
  HDC screen = GetDC(HWND{});
  // DT_CALCRECT shrinks or grows this to the wrapped text, starting from the greatest line width.
  // Without a DC it keeps its width and a height of 0.
  RECT measure{0, 0, kTextWidth, 0};
  if (screen) {
    HGDIOBJ old = SelectObject(screen, boxFont());
    DrawTextA(screen, box.text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(screen, old);
    ReleaseDC(HWND{}, screen);
  }
  bool icon = (type & MB_ICONMASK) != 0;
  int textLeft = kMargin + (icon ? kIcon + kMargin : 0);
  int textH = measure.bottom - measure.top;
  // Text shorter than the icon is centred beside it; taller text starts at the margin.
  int textTop = kMargin + (icon && textH < kIcon ? (kIcon - textH) / 2 : 0);
  box.textRect = RECT{textLeft, textTop, textLeft + (measure.right - measure.left), textTop + textH};
  int count = static_cast<int>(ids.size());
  // Three buttons take 3 * 75 + 2 * 8 = 241 pixels, so with both margins the box is at least 273
  // wide. One button needs only 107, where the minimum of 180 applies.
  int buttonsW = count * kButtonW + (count - 1) * kButtonGap;
  int width = std::max({static_cast<int>(box.textRect.right) + kMargin, buttonsW + 2 * kMargin, 180});
  int contentBottom = std::max(static_cast<int>(box.textRect.bottom), icon ? kMargin + kIcon : 0);
  int height = contentBottom + kMargin + kButtonH + 12;

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // The layout above is for the client area. This caption style adds 6 to the width and 25 to the
  // height.
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  user::Window* ownerWindow = owner ? user::lookup(owner, 0) : nullptr;
  HWND top = ownerWindow ? user::topLevelOf(ownerWindow)->handle : HWND{};
  RECT around{0, 0, metrics::screenWidth(), metrics::screenHeight()};
  if (top && IsWindowVisible(top)) GetWindowRect(top, &around);
  // Centred over the owner, or over the screen without a visible one, and held on the screen. The
  // inner max keeps the upper bound from going below 0 when the box is wider than the screen.
  int x = std::clamp<int>((around.left + around.right - fw) / 2, 0, std::max(0, metrics::screenWidth() - fw));
  int y = std::clamp<int>((around.top + around.bottom - fh) / 2, 0, std::max(0, metrics::screenHeight() - fh));

  HWND h = CreateWindowExA(0, kBoxClass, caption ? caption : "Error", style, x, y, fw, fh, top, HMENU{},
                           HINSTANCE{}, &box);
  if (!h) return 0;
  int bx = (width - buttonsW) / 2, by = height - 12 - kButtonH;
  for (int id : ids) {
    // For a child window the menu argument carries its id, which buttonProc reads back through
    // GWLP_ID.
    CreateWindowExA(0, kButtonClass, label(id), WS_CHILD | WS_VISIBLE, bx, by, kButtonW, kButtonH, h,
                    HMENU(static_cast<uint32_t>(id)), HINSTANCE{}, nullptr);
    bx += kButtonW + kButtonGap;
  }
  ShowWindow(h, SW_SHOW);
  SetActiveWindow(h);
  SetFocus(h);
  UpdateWindow(h);
  bool ended = user::runModal(top, isDone, &box);
  // The window may already be gone. Otherwise it goes now, while the Box it points to still
  // exists.
  if (IsWindow(h)) DestroyWindow(h);
  if (top && IsWindow(top)) SetActiveWindow(top);
  // A quit gives 0. done is tested as well, because runModal also returns true when fetching a
  // message fails.
  return ended && box.done ? box.result : 0;
}

}  // namespace platform::msgbox_ui
