// The "combobox" class: a drop-down with a child "edit" (CBS_DROPDOWN) or
// a fixed field (CBS_DROPDOWNLIST), and a list that drops as a top-level
// pop-up kept on screen. The height given at creation is the dropped height;
// the window itself is as tall as its field. The edit's notifications reach
// the combo box's procedure (subclass included), which passes them on as
// CBN_* codes; the program's own changes notify nothing.

#include <algorithm>
#include <string>

#include "platform/src/controls.h"
#include "platform/src/nonclient.h"
#include "platform/win/gdi_text.h"

namespace platform::controls {
namespace {

constexpr int kFieldPad = 6;  // field height over the text height
constexpr UINT kEditId = 1001;

// One record per window, kept in the table from WM_NCCREATE to WM_NCDESTROY. Notifications and
// messages run program code that may destroy the combo box, so after one the record must be looked
// up again before it is used.
struct Combo {
  // Null for a drop-down list, and tested throughout to tell the two kinds apart.
  HWND edit;
  HWND list;
  bool dropped = false;
  bool quiet = false;  // the combo box is setting its edit's text itself
  // Height given at creation, field included; drop() subtracts the field to size the list.
  int droppedHeight = 0;
  int fieldHeight = 0;
  HFONT font;
};

StateTable<Combo>& combos() {
  static StateTable<Combo> table;
  return table;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }
// The low two bits of the style hold the kind of combo box.
bool hasEdit(HWND h) { return (styleOf(h) & 3) == CBS_DROPDOWN; }
int buttonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// Allocates room for the NUL, then cuts the string to the count really copied.
std::string textOf(HWND h) {
  std::string s(static_cast<size_t>(GetWindowTextLengthA(h)) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(h, s.data(), static_cast<int>(s.size()))));
  return s;
}

LRESULT toList(const Combo& c, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageA(c.list, msg, wParam, lParam); }

int current(const Combo& c) { return static_cast<int>(toList(c, LB_GETCURSEL, 0, 0)); }

std::string itemText(const Combo& c, int i) {
  LRESULT n = toList(c, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  // A negative length means no such item, as when nothing is selected, and gives an empty string.
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  toList(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

void drawField(HDC dc, HWND h) {
  Combo* found = combos().find(h);
  if (!found) return;
  // Works on a copy, so the drawing does not depend on the record staying in the table while
  // messages are sent.
  Combo c = *found;
  RECT r = clientRect(h);
  HGDIOBJ oldFont = SelectObject(dc, drawingFont(c.font));
  HBRUSH brush = parentColours(h, dc, hasEdit(h) ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
  FillRect(dc, &r, brush);
  nonclient::edge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  RECT button{r.right - 1 - buttonWidth(), r.top + 1, r.right - 1, r.bottom - 1};
  fillColour(dc, button, COLOR_BTNFACE);
  nonclient::raisedEdge(dc, button);
  int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
  // The arrow is four rows, 7, 5, 3 and 1 pixels wide, centred on cx.
  for (int row = 0; row < 4; ++row)
    for (int x = cx - 3 + row; x <= cx + 3 - row; ++x) SetPixelV(dc, x, cy + row, RGB(0, 0, 0));
  // With an edit, the child window draws the text; only the fixed field is drawn here.
  if (!hasEdit(h)) {
    RECT t{r.left + 3, r.top + 3, button.left - 1, r.bottom - 3};
    std::string text = textOf(h);
    bool focused = GetFocus() == h;
    if (focused) {
      fillColour(dc, t, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT inner{t.left + 2, t.top, t.right, t.bottom};
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (focused) focusRect(dc, t);
  }
  SelectObject(dc, oldFont);
}

// Keeps the window's width but forces the height to the field's, which is how the dropped height
// given at creation shrinks to one line. With width 100 and a 16-pixel button the edit is 79 wide,
// from 3 to 82, and the button starts at 83.
void layout(HWND h, Combo& c) {
  RECT r;
  GetWindowRect(h, &r);
  SetWindowPos(h, HWND{}, 0, 0, r.right - r.left, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (c.edit)
    MoveWindow(c.edit, 3, 3, std::max(0, static_cast<int>(r.right - r.left) - buttonWidth() - 5), c.fieldHeight - 6,
               TRUE);
  drawNow(h, drawField);
}

// The combo box's title follows what the field shows, so GetWindowTextA
// and GetDlgItemTextA read it.
void showText(HWND h, Combo& c, const std::string& text) {
  // Goes straight to the default procedure, because this class's own WM_SETTEXT would write to the
  // edit or, without one, refuse.
  DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (c.edit) {
    // The edit reports EN_UPDATE and EN_CHANGE while its text is being set; the flag stops
    // fromEdit from passing them on.
    c.quiet = true;
    SetWindowTextA(c.edit, text.c_str());
    if (Combo* still = combos().find(h)) still->quiet = false;
  }
  drawNow(h, drawField);
}

// Index -1 clears both the list's selection and the field. Sends no CBN_SELCHANGE; callers acting
// for the user do that themselves.
void select(HWND h, Combo& c, int i) {
  toList(c, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  showText(h, c, i >= 0 ? itemText(c, i) : std::string());
}

void drop(HWND h, Combo& c) {
  if (c.dropped) return;
  notify(h, CBN_DROPDOWN);
  // The owner may fill the list, open it or destroy the combo box during CBN_DROPDOWN, so the old
  // reference is not used again.
  Combo* still = combos().find(h);
  if (!still || still->dropped) return;
  RECT r;
  GetWindowRect(h, &r);
  // At least one item row plus 2 for the border. A dropped height of 120 with a field of 22 leaves
  // 98.
  int height = std::max(still->droppedHeight - still->fieldHeight, static_cast<int>(toList(*still, LB_GETITEMHEIGHT, 0, 0)) + 2);
  int width = r.right - r.left;
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  int y = r.bottom;
  // On a 600-pixel screen a field from 560 to 582 with a list of 98 would end at 680, so the list
  // goes to 560 - 98 = 462.
  if (y + height > screenH) y = std::max(0, static_cast<int>(r.top) - height);  // above when there is no room below
  // The inner max keeps the upper bound from going below 0 when the list is wider than the screen,
  // which std::clamp does not allow.
  int x = std::clamp(static_cast<int>(r.left), 0, std::max(0, screenW - width));
  // Set before the window is shown, so a nested call to drop() returns at once.
  still->dropped = true;
  // Not activated, so the keyboard focus stays with the field and its keys still reach the combo
  // box.
  SetWindowPos(still->list, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  int cur = current(*still);
  if (cur >= 0) toList(*still, LB_SETCARETINDEX, static_cast<WPARAM>(cur), 0);
}

// Only hides the list and reports; `chosen` picks the code, and the selection stays as it is
// either way. The flag is cleared first, so a handler that closes the list again does nothing.
void closeUp(HWND h, Combo& c, bool chosen) {
  if (!c.dropped) return;
  c.dropped = false;
  ShowWindow(c.list, SW_HIDE);
  notify(h, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // After the first notification the window may be gone; only the handle is used from here.
  if (combos().find(h)) notify(h, CBN_CLOSEUP);
}

// A key for the combo box: true when it took it.
bool key(HWND h, Combo& c, UINT msg, WPARAM vk) {
  bool alt = msg == WM_SYSKEYDOWN;
  // F4, or Alt with an up or down arrow, toggles the list, and closing it this way counts as
  // accepting.
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (c.dropped) closeUp(h, c, true);
    else drop(h, c);
    return true;
  }
  if (alt) return false;
  // Return and Escape are taken only while the list is down; otherwise they pass on.
  if (c.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    closeUp(h, c, vk == VK_RETURN);
    return true;
  }
  if (vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT) {
    int n = static_cast<int>(toList(c, LB_GETCOUNT, 0, 0));
    if (n == 0) return true;
    int cur = current(c);
    // Page Up and Page Down act as Home and End. With nothing selected cur is -1, so Down gives 0
    // and Up gives -2, which the clamp also turns into 0.
    int to = vk == VK_UP ? cur - 1 : vk == VK_DOWN ? cur + 1 : vk == VK_HOME || vk == VK_PRIOR ? 0 : n - 1;
    to = std::clamp(to, 0, n - 1);
    // At either end of the list the clamp gives the same index, and no change is reported.
    if (to != cur) {
      select(h, c, to);
      if (combos().find(h)) notify(h, CBN_SELCHANGE);
    }
    return true;
  }
  return false;
}

// The "edit" class's procedure, under the combo box's key filter.
WNDPROC editClassProc = nullptr;

// Keys reach the focused edit; those that work the list go to the combo.
// The edit keeps its own procedure to the end, the combo box gone or not.
LRESULT editFilter(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(edit);
  if (Combo* c = combos().find(combo)) {
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && key(combo, *c, msg, wParam)) return 0;
    // The key press was handled as WM_KEYDOWN, but its translated character still arrives;
    // dropping it keeps Return and Escape out of the edit.
    if (msg == WM_CHAR && (wParam == '\r' || wParam == 27)) return 0;
  }
  return CallWindowProcA(editClassProc, edit, msg, wParam, lParam);
}

void fromEdit(HWND h, Combo& c, WORD code) {
  switch (code) {
    case EN_SETFOCUS: notify(h, CBN_SETFOCUS); break;
    case EN_KILLFOCUS:
      // Losing the focus closes an open list as cancelled before CBN_KILLFOCUS goes out.
      closeUp(h, c, false);
      if (combos().find(h)) notify(h, CBN_KILLFOCUS);
      break;
    case EN_UPDATE:
      if (!c.quiet) notify(h, CBN_EDITUPDATE);
      break;
    case EN_CHANGE:
      if (c.quiet) break;
      // The title is brought up to date first, so an owner that reads the text during
      // CBN_EDITCHANGE gets the new one.
      DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(textOf(c.edit).c_str()));
      notify(h, CBN_EDITCHANGE);
      break;
    default: break;
  }
}

// A pick in the list: the field shows the item before the owner hears of it, and the list closes
// only afterwards, so it is still down during CBN_SELCHANGE.
void fromList(HWND h, Combo& c, WORD code) {
  if (code != LBN_SELCHANGE) return;
  int i = current(c);
  showText(h, c, itemText(c, i));
  notify(h, CBN_SELCHANGE);
  if (Combo* still = combos().find(h)) closeUp(h, *still, true);
}

// The list comes first because its item height sets the field height. Returning -1 makes the
// window's creation fail.
LRESULT create(HWND h, Combo& c, const CREATESTRUCTA* cs) {
  c.droppedHeight = cs->cy;
  c.list = createDropList(h);
  if (!c.list) return -1;
  c.fieldHeight = static_cast<int>(toList(c, LB_GETITEMHEIGHT, 0, 0)) + kFieldPad;
  if (hasEdit(h)) {
    DWORD es = WS_CHILD | WS_VISIBLE | ((styleOf(h) & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
    // The size is a placeholder; layout() below sets the real one.
    c.edit = CreateWindowExA(0, "edit", "", es, 0, 0, 10, 10, h, HMENU(kEditId), HINSTANCE{}, nullptr);
    if (!c.edit) return -1;
    // Each edit starts with the same class procedure, so one static variable serves all combo
    // boxes.
    editClassProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&editFilter)));
  }
  layout(h, c);
  return 0;
}

// Index -1 means the field, which is laid out again at once; another index sets the height of the
// list's rows, always through item 0.
LRESULT setItemHeight(HWND h, Combo& c, WPARAM which, LPARAM height) {
  if (height <= 0 || height > 255) return CB_ERR;
  if (static_cast<int64_t>(which) == -1) {
    c.fieldHeight = static_cast<int>(height) + kFieldPad;
    layout(h, c);
    return CB_OKAY;
  }
  return toList(c, LB_SETITEMHEIGHT, 0, height);
}

// The messages that pass straight to the list, with their list twin.
struct Forward {
  UINT cb, lb;
};
// Replies go back unchanged, which works because CB_ERR and LB_ERR are both -1.
constexpr Forward kForwards[] = {
    {CB_ADDSTRING, LB_ADDSTRING},   {CB_INSERTSTRING, LB_INSERTSTRING}, {CB_GETCOUNT, LB_GETCOUNT},
    {CB_GETLBTEXT, LB_GETTEXT},     {CB_GETLBTEXTLEN, LB_GETTEXTLEN},   {CB_GETITEMDATA, LB_GETITEMDATA},
    {CB_SETITEMDATA, LB_SETITEMDATA}, {CB_FINDSTRING, LB_FINDSTRING}, {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT},
    {CB_GETCURSEL, LB_GETCURSEL},
};

LRESULT comboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Combo* c = combos().find(h);
  // Past this line c is null only for WM_NCCREATE, which is not in the forward table and makes the
  // record itself.
  if (!c && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wParam, lParam);
  for (const Forward& f : kForwards)
    if (f.cb == msg) return toList(*c, f.lb, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      // Scroll bars belong to the list, which always has one.
      combos().make(h);
      SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(styleOf(h) & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcA(h, msg, wParam, lParam);
    case WM_CREATE: return create(h, *c, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_DESTROY:
      // The list is a top-level window, so it does not go away with the combo box as a child
      // would.
      if (IsWindow(c->list)) DestroyWindow(c->list);
      // Destroying the list sends messages, hence the fresh lookup before its handle is cleared.
      if ((c = combos().find(h))) c->list = HWND{};
      return 0;
    case WM_NCDESTROY: combos().drop(h); return DefWindowProcA(h, msg, wParam, lParam);
    // While the list is down all keys are wanted, so that a dialog does not take Return and Escape
    // for its buttons.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | (c->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
      c->font = HFONT(static_cast<uint32_t>(wParam));
      if (c->edit) SendMessageA(c->edit, WM_SETFONT, wParam, lParam);
      toList(*c, WM_SETFONT, wParam, 0);
      if (LOWORD(static_cast<uint64_t>(lParam))) drawNow(h, drawField);
      return 0;
    case WM_GETFONT: return c->font.v;
    case WM_SETTEXT:
      if (c->edit) {
        SetWindowTextA(c->edit, lParam ? reinterpret_cast<const char*>(lParam) : "");
        // Reads the text back from the edit, so the title matches what the edit really holds.
        if ((c = combos().find(h))) DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(textOf(c->edit).c_str()));
        return TRUE;
      }
      return CB_ERR;  // a drop-down list shows only its items
    // Claims the background is done, since drawField fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintMessage(h, drawField);
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, wParam != 0);
      drawNow(h, drawField);
      return 0;
    case WM_SETFOCUS:
      // The edit takes the focus, and its EN_SETFOCUS then produces CBN_SETFOCUS.
      if (c->edit) {
        SetFocus(c->edit);
        return 0;
      }
      drawNow(h, drawField);
      notify(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // With an edit, this is only the focus moving on to the child; the edit's own EN_KILLFOCUS
      // reports the real loss.
      if (c->edit) return 0;
      closeUp(h, *c, false);
      drawNow(h, drawField);
      if (combos().find(h)) notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT r = clientRect(h);
      bool onButton = p.x >= r.right - 1 - buttonWidth();
      // A press on the button of an editable combo box does not go through focusOnClick.
      if (!c->edit || !onButton) focusOnClick(h);
      if (!(c = combos().find(h))) return 0;
      if (c->edit && !onButton) return 0;
      if (c->dropped) closeUp(h, *c, false);
      else drop(h, *c);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (key(h, *c, msg, wParam)) return 0;
      return DefWindowProcA(h, msg, wParam, lParam);
    case WM_COMMAND: {
      HWND from(static_cast<uint32_t>(lParam));
      // The null checks matter: a menu command has lParam 0 and would otherwise match a missing
      // edit.
      if (from == c->edit && c->edit) fromEdit(h, *c, HIWORD(static_cast<DWORD>(wParam)));
      else if (from == c->list && c->list) fromList(h, *c, HIWORD(static_cast<DWORD>(wParam)));
      return 0;
    }
    case CB_SETCURSEL: {
      auto i = static_cast<int64_t>(wParam);
      // An index out of range clears the selection and returns CB_ERR, as -1 does.
      if (i < -1 || i >= toList(*c, LB_GETCOUNT, 0, 0)) i = -1;
      select(h, *c, static_cast<int>(i));
      return i < 0 ? CB_ERR : i;
    }
    case CB_SELECTSTRING: {
      LRESULT i = toList(*c, LB_FINDSTRING, wParam, lParam);
      if (i != CB_ERR) select(h, *c, static_cast<int>(i));
      return i;
    }
    case CB_DELETESTRING: {
      // Read before the deletion, which may change the list's selection.
      int cur = current(*c);
      LRESULT n = toList(*c, LB_DELETESTRING, wParam, 0);
      if (n != CB_ERR && static_cast<int64_t>(wParam) == cur) showText(h, *c, {});
      return n;
    }
    case CB_RESETCONTENT:
      toList(*c, LB_RESETCONTENT, 0, 0);
      showText(h, *c, {});
      return CB_OKAY;
    case CB_SETITEMHEIGHT: return setItemHeight(h, *c, wParam, lParam);
    case CB_GETITEMHEIGHT:
      // Takes the padding off again: a height set to 16 is stored as 22 and reads back as 16.
      return static_cast<int64_t>(wParam) == -1 ? c->fieldHeight - kFieldPad : toList(*c, LB_GETITEMHEIGHT, 0, 0);
    case CB_SHOWDROPDOWN:
      if (wParam) drop(h, *c);
      else closeUp(h, *c, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped ? TRUE : FALSE;
    case CB_SETEDITSEL:
      if (!c->edit) return CB_ERR;
      // Both halves are sign-extended, so 0xFFFF becomes -1, which as the end means the end of the
      // text.
      SendMessageA(c->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)))),
                   static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam))));
      return TRUE;
    case CB_GETEDITSEL:
      if (!c->edit) return CB_ERR;
      return SendMessageA(c->edit, EM_GETSEL, wParam, lParam);
    case CB_LIMITTEXT:
      if (c->edit) SendMessageA(c->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

// The initialiser registers the class at program start; CS_DBLCLKS makes a quick second press
// arrive as WM_LBUTTONDBLCLK, handled like the first.
[[maybe_unused]] const bool registered = registerBuiltIn("combobox", comboProc, CS_DBLCLKS);

}  // namespace
}  // namespace platform::controls
