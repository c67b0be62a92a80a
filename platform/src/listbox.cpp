// The "listbox" class: single, multiple (click toggles) and extended
// (Shift/Ctrl-click) selection, owner-drawn fixed-height items measured while
// the window is created, and the window's vertical scroll bar following the
// top index. Only the user's clicks and keys notify the parent; what the
// program sets does not.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/controls.h"
#include "platform/win/crt.h"
#include "platform/win/gdi_text.h"

namespace platform::controls {
namespace {

// In a list without strings, data holds the value passed in place of the string and text stays
// empty.
struct Item {
  std::string text;
  ULONG_PTR data = 0;
  bool selected = false;
};

struct ListBox {
  std::vector<Item> items;
  // A valid index while there are items and 0 when there are none; key indexes with it unchecked,
  // so whatever adds, removes or moves must keep this true.
  int caret = 0;   // the focused item
  int anchor = 0;  // where a Shift-extended range starts
  int top = 0;
  int itemHeight = 0;
  bool focus = false;
  HFONT font;
  HWND combo;  // set for a combo box's dropped list: it is told, not the owner
  bool scrollBar = false;  // made with WS_VSCROLL: the bar shows when items overflow
};

// An entry lives from WM_NCCREATE to WM_NCDESTROY. A message sent to the parent may destroy the
// window, so code that needs the state afterwards has to call find again.
StateTable<ListBox>& lists() {
  static StateTable<ListBox> table;
  return table;
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }
bool multiple(HWND h) { return (styleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool extended(HWND h) { return (styleOf(h) & LBS_EXTENDEDSEL) != 0; }
// Owner-drawn items without strings keep the program's value as their "text".
bool dataItems(HWND h) { return (styleOf(h) & (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS)) == LBS_OWNERDRAWFIXED; }

int count(const ListBox& lb) { return static_cast<int>(lb.items.size()); }
// A negative index arrives as a huge unsigned value and fails the same test.
bool valid(const ListBox& lb, WPARAM index) { return index < lb.items.size(); }

// Counts whole rows, but at least 1: a client height of 50 with 16-pixel items gives 3. The inner
// max avoids dividing by 0 while itemHeight is not yet set.
int visibleRows(HWND h, const ListBox& lb) {
  RECT r = clientRect(h);
  return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, lb.itemHeight));
}

void syncScrollBar(HWND h, const ListBox& lb) {
  if (!lb.scrollBar) return;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The last index, not the count, because the range includes its end. With 10 items and 4 rows,
  // nMax is 9 and the page 4, so the thumb stops at 6, the same limit setTop applies.
  info.nMax = std::max(0, count(lb) - 1);
  info.nPage = static_cast<UINT>(visibleRows(h, lb));
  info.nPos = lb.top;
  SetScrollInfo(h, SB_VERT, &info, TRUE);
}

// Takes client coordinates; -1 outside the window or below the last item. With top 3 and 16-pixel
// rows, y 40 falls in row 2 and gives item 5.
int itemAt(HWND h, const ListBox& lb, POINT p) {
  if (!inside(clientRect(h), p)) return -1;
  int i = lb.top + p.y / std::max(1, lb.itemHeight);
  return i < count(lb) ? i : -1;
}

void drawItem(HDC dc, HWND h, const ListBox& lb, int i, RECT r) {
  const Item& item = lb.items[static_cast<size_t>(i)];
  bool focused = lb.focus && i == lb.caret;
  // The parent paints the whole item, selection and focus included. Its handler may also change or
  // destroy the list, which is why draw checks after each item.
  if (styleOf(h) & LBS_OWNERDRAWFIXED) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = static_cast<UINT>(GetWindowLongPtrA(h, GWLP_ID));
    dis.itemID = static_cast<UINT>(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (item.selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = item.data;
    SendMessageA(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  // These colours may come from the parent's WM_CTLCOLORLISTBOX answer and serve every row, so a
  // selected row must put them back for the next one.
  COLORREF text = GetTextColor(dc);
  COLORREF back = GetBkColor(dc);
  if (item.selected) {
    fillColour(dc, r, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  RECT t{r.left + 2, r.top, r.right, r.bottom};
  SetBkMode(dc, TRANSPARENT);
  // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
  DrawTextA(dc, item.text.c_str(), static_cast<int>(item.text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  if (focused) focusRect(dc, r);
}

void draw(HDC dc, HWND h) {
  ListBox* found = lists().find(h);
  if (!found) return;
  HGDIOBJ oldFont = SelectObject(dc, drawingFont(found->font));
  HBRUSH brush = parentColours(h, dc, WM_CTLCOLORLISTBOX);
  // The parent's answers may change or destroy the list meanwhile.
  ListBox* lb = lists().find(h);
  RECT all = clientRect(h);
  FillRect(dc, &all, brush);
  if (lb) {
    // Draws from a copy: a WM_DRAWITEM handler that adds or deletes items would otherwise
    // invalidate the item reference drawItem holds.
    ListBox shown = *lb;
    for (int i = shown.top; i < count(shown); ++i) {
      int y = (i - shown.top) * shown.itemHeight;
      // Tests the row's upper edge, so a row cut off by the bottom of the window is still drawn.
      if (y >= all.bottom) break;
      drawItem(dc, h, shown, i, RECT{0, y, all.right, y + shown.itemHeight});
      if (!lists().find(h)) break;
    }
  }
  SelectObject(dc, oldFont);
}

void redraw(HWND h) { drawNow(h, draw); }

// Keeps the last page full: with 10 items and 4 rows, top cannot pass 6. Callers also pass the
// current top to bring it back in range after a size, height or item change.
void setTop(HWND h, ListBox& lb, int top) {
  int last = std::max(0, count(lb) - visibleRows(h, lb));
  lb.top = std::clamp(top, 0, last);
  syncScrollBar(h, lb);
}

// Scrolls no further than needed: with top 0 and 4 rows, showing item 5 sets top to 2, making it
// the last row.
void showItem(HWND h, ListBox& lb, int i) {
  int rows = visibleRows(h, lb);
  if (i < lb.top) setTop(h, lb, i);
  else if (i >= lb.top + rows) setTop(h, lb, i - rows + 1);
}

// Passing -1 deselects everything. The result says whether any item changed, which decides if the
// user's action is reported as LBN_SELCHANGE.
bool selectOnly(ListBox& lb, int i) {
  bool changed = false;
  for (int k = 0; k < count(lb); ++k) {
    bool want = k == i;
    changed = changed || lb.items[static_cast<size_t>(k)].selected != want;
    lb.items[static_cast<size_t>(k)].selected = want;
  }
  return changed;
}

// Both ends are included, in either order, and items outside are deselected: 5 to 2 selects 2, 3,
// 4 and 5.
bool selectRange(ListBox& lb, int from, int to) {
  if (from > to) std::swap(from, to);
  bool changed = false;
  for (int k = 0; k < count(lb); ++k) {
    bool want = k >= from && k <= to;
    changed = changed || lb.items[static_cast<size_t>(k)].selected != want;
    lb.items[static_cast<size_t>(k)].selected = want;
  }
  return changed;
}

void tell(HWND h, WORD code) {
  ListBox* lb = lists().find(h);
  // A dropped list reports to its combo box whether or not it has LBS_NOTIFY, with 0 as the
  // control id. The state is looked up afresh because a preceding redraw may have reached the
  // parent.
  if (lb && lb->combo) {
    SendMessageA(lb->combo, WM_COMMAND, MAKEWPARAM(0, code), static_cast<LPARAM>(h.v));
  } else if (styleOf(h) & LBS_NOTIFY) {
    notify(h, code);
  }
}

void userChanged(HWND h, bool changed) {
  redraw(h);
  // Comes last because the parent may destroy the list in response.
  if (changed) tell(h, LBN_SELCHANGE);
}

void click(HWND h, ListBox& lb, int i, WPARAM keys) {
  bool changed;
  // Tested first, so it wins when both multiple-selection styles are set.
  if (styleOf(h) & LBS_MULTIPLESEL) {
    Item& item = lb.items[static_cast<size_t>(i)];
    item.selected = !item.selected;
    changed = true;
    lb.anchor = i;
  } else if (extended(h) && (keys & MK_SHIFT)) {
    // The anchor stays put, so another Shift-click starts from the same item: with anchor 2,
    // clicking 5 selects 2 to 5, and clicking 0 next selects 0 to 2.
    changed = selectRange(lb, lb.anchor, i);
  } else if (extended(h) && (keys & MK_CONTROL)) {
    Item& item = lb.items[static_cast<size_t>(i)];
    item.selected = !item.selected;
    changed = true;
    lb.anchor = i;
  } else {
    changed = selectOnly(lb, i);
    lb.anchor = i;
  }
  lb.caret = i;
  showItem(h, lb, i);
  userChanged(h, changed);
}

void key(HWND h, ListBox& lb, WPARAM vk) {
  if (lb.items.empty()) return;
  int rows = visibleRows(h, lb);
  int to = lb.caret;
  switch (vk) {
    case VK_UP: to = lb.caret - 1; break;
    case VK_DOWN: to = lb.caret + 1; break;
    // A page is one row less than fits, so an item stays in view as context: with 4 rows, Page
    // Down goes from item 5 to 8.
    case VK_PRIOR: to = lb.caret - (rows - 1); break;
    case VK_NEXT: to = lb.caret + (rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count(lb) - 1; break;
    case VK_SPACE:
      if (multiple(h)) {
        Item& item = lb.items[static_cast<size_t>(lb.caret)];
        item.selected = !item.selected;
        lb.anchor = lb.caret;
        userChanged(h, true);
      }
      return;
    default: return;
  }
  // At either end the caret stays where it is, and in a single-selection list whose caret item is
  // already selected no notification follows.
  to = std::clamp(to, 0, count(lb) - 1);
  bool changed = false;
  lb.caret = to;
  // With LBS_MULTIPLESEL the movement keys move the caret alone; the space bar does the toggling.
  if (!(styleOf(h) & LBS_MULTIPLESEL)) {
    // A key message does not carry the Shift state as a mouse message does, so it is asked for; a
    // negative value means the key is down.
    if (extended(h) && (GetKeyState(VK_SHIFT) < 0)) changed = selectRange(lb, lb.anchor, to);
    else {
      changed = selectOnly(lb, to);
      lb.anchor = to;
    }
  }
  showItem(h, lb, to);
  userChanged(h, changed);
}

void scroll(HWND h, ListBox& lb, WPARAM wParam) {
  int rows = visibleRows(h, lb);
  switch (LOWORD(wParam)) {
    case SB_LINEUP: setTop(h, lb, lb.top - 1); break;
    case SB_LINEDOWN: setTop(h, lb, lb.top + 1); break;
    case SB_PAGEUP: setTop(h, lb, lb.top - rows); break;
    case SB_PAGEDOWN: setTop(h, lb, lb.top + rows); break;
    case SB_THUMBTRACK:
    // The position is the signed high word of wParam; setTop brings it into range.
    case SB_THUMBPOSITION: setTop(h, lb, static_cast<int16_t>(HIWORD(wParam))); break;
    case SB_TOP: setTop(h, lb, 0); break;
    // The count is past the last allowed top on purpose; setTop clamps it to the final page.
    case SB_BOTTOM: setTop(h, lb, count(lb)); break;
    default: return;
  }
  redraw(h);
}

// The stored value of a string message: its text, or for items without
// strings the program's value.
Item itemFrom(HWND h, LPARAM lParam) {
  // The text is copied, so the sender's buffer may go once the message returns. A null string
  // becomes an empty one.
  Item item;
  if (dataItems(h)) item.data = static_cast<ULONG_PTR>(lParam);
  else if (lParam) item.text = reinterpret_cast<const char*>(lParam);
  return item;
}

// Ignores case. Without `exact` the string is a prefix, so "ab" matches "Abc" and an empty string
// matches every text item. Items without strings compare by value and `exact` plays no part.
bool matches(HWND h, const Item& item, LPARAM lParam, bool exact) {
  if (dataItems(h)) return item.data == static_cast<ULONG_PTR>(lParam);
  const char* s = lParam ? reinterpret_cast<const char*>(lParam) : "";
  if (exact) return _stricmp(item.text.c_str(), s) == 0;
  return _strnicmp(item.text.c_str(), s, std::strlen(s)) == 0;
}

// Searches after `start` (-1: from the first item) and wraps round.
LRESULT find(HWND h, const ListBox& lb, WPARAM start, LPARAM lParam, bool exact) {
  int n = count(lb);
  int from = static_cast<int>(static_cast<int64_t>(start));
  // A start outside the list counts as -1 and searches from the first item.
  if (from < -1 || from >= n) from = -1;
  for (int k = 1; k <= n; ++k) {
    // The start item itself comes last: with 5 items and start 3 the order is 4, 0, 1, 2, 3. In an
    // empty list the loop does not run, so n is never 0 here.
    int i = (from + k) % n;
    if (matches(h, lb.items[static_cast<size_t>(i)], lParam, exact)) return i;
  }
  return LB_ERR;
}

LRESULT insert(HWND h, ListBox& lb, int at, Item item) {
  // A position of -1, or any other out of range, appends.
  if (at < 0 || at > count(lb)) at = count(lb);
  lb.items.insert(lb.items.begin() + at, std::move(item));
  // Keeps the caret on the same item: inserting at 1 moves a caret at 2 to 3. The first item of an
  // empty list leaves it at 0.
  if (at <= lb.caret && count(lb) > 1) ++lb.caret;
  syncScrollBar(h, lb);
  redraw(h);
  return at;
}

// Gives the end of the list unless it sorts strings. An equal string goes after those already
// there, and the binary search counts on the items being in order.
LRESULT sortedPlace(HWND h, const ListBox& lb, const Item& item) {
  if (!(styleOf(h) & LBS_SORT) || dataItems(h)) return count(lb);
  auto it = std::upper_bound(lb.items.begin(), lb.items.end(), item,
                             [](const Item& a, const Item& b) { return _stricmp(a.text.c_str(), b.text.c_str()) < 0; });
  return it - lb.items.begin();
}

// The text height of the list's font, measured on the screen's device context. The old font goes
// back before the context is released.
int defaultHeight(const ListBox& lb) {
  HDC dc = GetDC(HWND{});
  HGDIOBJ old = SelectObject(dc, drawingFont(lb.font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(HWND{}, dc);
  return std::max(1, static_cast<int>(tm.tmHeight));
}

// The owner is asked for the height of every item before the window is
// shown, so its first painting already has it.
void measure(HWND h, ListBox& lb) {
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = static_cast<UINT>(GetWindowLongPtrA(h, GWLP_ID));
  // Holds the default height beforehand, so a parent that does not answer leaves it in force.
  mis.itemHeight = static_cast<UINT>(lb.itemHeight);
  mis.itemWidth = static_cast<UINT>(clientRect(h).right);
  SendMessageA(GetParent(h), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  // The parent may have destroyed the list while answering, so the state is looked up again before
  // it is written. Heights outside 1 to 255 are ignored.
  if (ListBox* still = lists().find(h); still && mis.itemHeight > 0 && mis.itemHeight <= 255)
    still->itemHeight = static_cast<int>(mis.itemHeight);
}

// The buffer must hold the text and its terminator, one byte more than LB_GETTEXTLEN reports. An
// item without strings writes its raw value, with no terminator, and returns that value's size.
LRESULT getText(const ListBox& lb, HWND h, WPARAM index, LPARAM lParam) {
  if (!valid(lb, index) || !lParam) return LB_ERR;
  const Item& item = lb.items[index];
  if (dataItems(h)) {
    std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof item.data);
    return sizeof item.data;
  }
  std::memcpy(reinterpret_cast<char*>(lParam), item.text.c_str(), item.text.size() + 1);
  return static_cast<LRESULT>(item.text.size());
}

LRESULT listProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListBox* lb = lists().find(h);
  // Past this line lb is null only for WM_NCCREATE, which makes the state, so the other cases use
  // it unchecked.
  if (!lb && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      lists().make(h).scrollBar = (reinterpret_cast<const CREATESTRUCTA*>(lParam)->style & WS_VSCROLL) != 0;
      return DefWindowProcA(h, msg, wParam, lParam);
    case WM_NCDESTROY: lists().drop(h); return DefWindowProcA(h, msg, wParam, lParam);
    case WM_CREATE:
      // The default height comes first because measure offers it to the owner, who may keep it.
      lb->itemHeight = defaultHeight(*lb);
      if (styleOf(h) & LBS_OWNERDRAWFIXED) measure(h, *lb);
      if (ListBox* still = lists().find(h)) syncScrollBar(h, *still);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      lb->font = HFONT(static_cast<uint32_t>(wParam));
      // An owner-drawn list keeps the height its owner gave, whatever the font.
      if (!(styleOf(h) & LBS_OWNERDRAWFIXED)) lb->itemHeight = defaultHeight(*lb);
      syncScrollBar(h, *lb);
      if (LOWORD(static_cast<uint64_t>(lParam))) redraw(h);
      return 0;
    case WM_GETFONT: return lb->font.v;
    // A taller window fits more rows, so top may have to fall: with 10 items and top 6, growing
    // from 4 rows to 6 moves it to 4.
    case WM_SIZE: setTop(h, *lb, lb->top); return 0;
    case WM_ENABLE: redraw(h); return 0;
    // draw fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintMessage(h, draw);
    case WM_SETFOCUS:
      lb->focus = true;
      redraw(h);
      tell(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      lb->focus = false;
      redraw(h);
      if (lists().find(h)) tell(h, LBN_KILLFOCUS);
      return 0;
    // Clicking a dropped list must not take activation away from the window its combo box is in.
    case WM_MOUSEACTIVATE: return lb->combo ? MA_NOACTIVATE : DefWindowProcA(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN: {
      if (lb->combo) {
        // A dropped list chooses what is clicked, changed or not.
        int i = itemAt(h, *lb, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (i >= 0) {
          selectOnly(*lb, i);
          lb->caret = lb->anchor = i;
          redraw(h);
          tell(h, LBN_SELCHANGE);
        }
        return 0;
      }
      focusOnClick(h);
      // Moving the focus runs handlers in the program that may destroy this list.
      if (!(lb = lists().find(h))) return 0;
      int i = itemAt(h, *lb, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (i >= 0) click(h, *lb, i, wParam);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // The second press of a quick pair arrives as a double-click, not as a button press, so a
      // dropped list treats it as another click.
      if (lb->combo) return listProc(h, WM_LBUTTONDOWN, wParam, lParam);
      if (itemAt(h, *lb, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) >= 0) tell(h, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: key(h, *lb, wParam); return 0;
    case WM_VSCROLL: scroll(h, *lb, wParam); return 0;
    case LB_ADDSTRING: {
      Item item = itemFrom(h, lParam);
      // The place is worked out before the item is moved from.
      int at = static_cast<int>(sortedPlace(h, *lb, item));
      return insert(h, *lb, at, std::move(item));
    }
    case LB_INSERTSTRING: {
      auto at = static_cast<int64_t>(wParam);
      // -1 asks for the end of the list; any other position outside 0 to the count is refused, not
      // appended.
      if (at != -1 && (at < 0 || at > count(*lb))) return LB_ERR;
      return insert(h, *lb, static_cast<int>(at), itemFrom(h, lParam));
    }
    case LB_DELETESTRING:
      if (!valid(*lb, wParam)) return LB_ERR;
      lb->items.erase(lb->items.begin() + static_cast<ptrdiff_t>(wParam));
      // Deleting item 2 moves a caret at 4 to 3, so it stays on its item. If the caret was on the
      // deleted last item it goes to the new last one, or to 0 in an empty list.
      if (lb->caret > static_cast<int>(wParam) || lb->caret >= count(*lb)) lb->caret = std::max(0, lb->caret - 1);
      setTop(h, *lb, lb->top);
      redraw(h);
      return count(*lb);
    case LB_RESETCONTENT:
      lb->items.clear();
      lb->caret = lb->anchor = lb->top = 0;
      syncScrollBar(h, *lb);
      redraw(h);
      return 0;
    case LB_GETCOUNT: return count(*lb);
    case LB_GETTEXT: return getText(*lb, h, wParam, lParam);
    case LB_GETTEXTLEN:
      if (!valid(*lb, wParam)) return LB_ERR;
      return dataItems(h) ? static_cast<LRESULT>(sizeof(ULONG_PTR)) : static_cast<LRESULT>(lb->items[wParam].text.size());
    case LB_GETITEMDATA: return valid(*lb, wParam) ? static_cast<LRESULT>(lb->items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(*lb, wParam)) return LB_ERR;
      lb->items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return LB_OKAY;
    case LB_SETCURSEL: {
      if (multiple(h)) return LB_ERR;
      auto i = static_cast<int64_t>(wParam);
      if (i < 0 || i >= count(*lb)) {
        // An index outside the list, -1 included, clears the selection and still returns LB_ERR,
        // so that result does not mean nothing happened.
        selectOnly(*lb, -1);
        redraw(h);
        return LB_ERR;
      }
      selectOnly(*lb, static_cast<int>(i));
      lb->caret = lb->anchor = static_cast<int>(i);
      showItem(h, *lb, lb->caret);
      redraw(h);
      return i;
    }
    case LB_GETCURSEL: {
      // With multiple selection this is the caret item, selected or not.
      if (multiple(h)) return lb->items.empty() ? LB_ERR : lb->caret;
      for (int i = 0; i < count(*lb); ++i)
        if (lb->items[static_cast<size_t>(i)].selected) return i;
      return LB_ERR;
    }
    case LB_SETSEL: {
      if (!multiple(h)) return LB_ERR;
      // The index is in lParam and the new state in wParam. An index of -1 sets every item and
      // leaves the caret and anchor alone.
      auto i = static_cast<int64_t>(lParam);
      if (i == -1) {
        for (Item& item : lb->items) item.selected = wParam != 0;
      } else if (i >= 0 && i < count(*lb)) {
        lb->items[static_cast<size_t>(i)].selected = wParam != 0;
        lb->caret = lb->anchor = static_cast<int>(i);
      } else {
        return LB_ERR;
      }
      redraw(h);
      return LB_OKAY;
    }
    case LB_GETSEL: return valid(*lb, wParam) ? (lb->items[wParam].selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      if (!multiple(h)) return LB_ERR;
      return std::count_if(lb->items.begin(), lb->items.end(), [](const Item& item) { return item.selected; });
    case LB_GETSELITEMS: {
      // A null buffer is accepted only with room for 0 items.
      if (!multiple(h) || (!lParam && wParam)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      LRESULT n = 0;
      // wParam is the room in the buffer, counted in ints: with items 1, 4 and 7 selected and room
      // for 2, it stores 1 and 4 and returns 2.
      for (int i = 0; i < count(*lb) && static_cast<WPARAM>(n) < wParam; ++i)
        if (lb->items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_GETTOPINDEX: return lb->top;
    case LB_SETTOPINDEX:
      // 0 is allowed in an empty list. A valid index beyond the last full page also succeeds,
      // though setTop stops short of it.
      if (!valid(*lb, wParam) && !(wParam == 0 && lb->items.empty())) return LB_ERR;
      setTop(h, *lb, static_cast<int>(wParam));
      redraw(h);
      return LB_OKAY;
    case LB_GETCARETINDEX: return lb->caret;
    case LB_SETCARETINDEX:
      if (!valid(*lb, wParam)) return LB_ERR;
      lb->caret = static_cast<int>(wParam);
      showItem(h, *lb, lb->caret);
      redraw(h);
      return LB_OKAY;
    case LB_GETANCHORINDEX: return lb->anchor;
    case LB_GETITEMHEIGHT: return lb->itemHeight;
    case LB_SETITEMHEIGHT:
      if (lParam <= 0 || lParam > 255) return LB_ERR;
      lb->itemHeight = static_cast<int>(lParam);
      // A new height changes how many rows fit, so top and the scroll bar are worked out again.
      setTop(h, *lb, lb->top);
      redraw(h);
      return LB_OKAY;
    case LB_GETITEMRECT: {
      if (!valid(*lb, wParam) || !lParam) return LB_ERR;
      // Items scrolled off the top get negative coordinates: with top 3 and 16-pixel rows, item 1
      // starts at -32.
      int y = (static_cast<int>(wParam) - lb->top) * lb->itemHeight;
      *reinterpret_cast<RECT*>(lParam) = RECT{0, y, clientRect(h).right, y + lb->itemHeight};
      return LB_OKAY;
    }
    case LB_FINDSTRING: return find(h, *lb, wParam, lParam, false);
    case LB_FINDSTRINGEXACT: return find(h, *lb, wParam, lParam, true);
    case LB_SELECTSTRING: {
      LRESULT i = find(h, *lb, wParam, lParam, false);
      // With multiple selection the item is found but not selected.
      if (i == LB_ERR || multiple(h)) return i;
      return SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

// Initialising this constant registers the class. CS_DBLCLKS is what makes the window receive
// WM_LBUTTONDBLCLK.
[[maybe_unused]] const bool registered = registerBuiltIn("listbox", listProc, CS_DBLCLKS);

}  // namespace

// Creates the list hidden, at a nominal 10 by 10 size. It has no LBS_NOTIFY, so its reports depend
// on the combo field, which is set only once creation is over.
HWND createDropList(HWND combo) {
  HWND list = CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TOPMOST, "listbox", "", WS_POPUP | WS_BORDER | WS_VSCROLL, 0, 0,
                              10, 10, combo, HMENU{}, HINSTANCE{}, nullptr);
  if (ListBox* lb = lists().find(list)) lb->combo = combo;
  return list;
}
}  // namespace platform::controls
