// Menu tracking: the bar's pull-downs and their cascades, system menus and
// TrackPopupMenu, all on one loop that takes the mouse and the keys while
// dispatching everything else, so timers, paints and scripts go on.
// Pop-ups are top-level "#32768" windows that never take activation.

#include "platform/src/menu_track.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/src/input.h"
#include "platform/src/menu.h"
#include "platform/src/metrics.h"
#include "platform/src/nonclient.h"
#include "platform/src/window_class.h"
#include "platform/win/gdi.h"
#include "platform/win/mdi.h"

namespace platform::menu {
namespace {

using user::Window;

constexpr const char* kPopupClass = "#32768";
// Text items: a check-mark column before the label, room for a sub-menu
// arrow after the key text.
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 9;
constexpr int kTextLeft = 4 + kCheckWidth + 4;
constexpr int kTextRight = 18;
constexpr int kKeyGap = 16;
constexpr DWORD kDoubleClickTime = 500;

struct Level {
  HMENU menu;
  HWND window;  // its pop-up; none for the bar
  int hot = -1;
};

struct Session {
  HWND owner;                // told of everything, gets the command
  Window* bar = nullptr;     // the window whose bar is tracked
  bool system = false;       // the root pop-up is a system menu
  HWND systemTarget;         // where its WM_SYSCOMMAND goes
  bool popupCall = false;    // TrackPopupMenu
  UINT align = 0;            // TrackPopupMenu's TPM_* alignment
  std::vector<Level> levels;
  bool pulledDown = false;   // the bar's hot item shows its pull-down
  bool done = false;
  bool chosen = false;
  UINT_PTR command = 0;
  POINT commandPoint{};
  bool closeWindow = false;  // a double click on the system box
  RECT systemBox{};          // screen rectangle of the box the system menu came from
  DWORD openedAt = 0;
  POINT start{};
  bool pressed = false;      // a button went down since tracking began
  bool moved = false;
  bool outsidePress = false;  // ended by a press outside every level
  int outsideButton = 0;
};

Session* gSession = nullptr;

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

Menu* menuOf(const Level& l) { return lookup(l.menu, 0); }

Item* itemOf(const Level& l, int index) {
  Menu* m = menuOf(l);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return nullptr;
  return &m->items[static_cast<size_t>(index)];
}

bool isBarLevel(const Session& s, size_t level) { return s.bar && level == 0; }

// --- Layout and drawing of pop-ups -------------------------------------------

// Asks the owner once for each owner-drawn item's size.
void measure(Menu* m, HWND owner) {
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& item = m->items[i];
    if (!(item.flags & MF_OWNERDRAW) || item.measured) continue;
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_MENU;
    mis.itemID = static_cast<UINT>(item.id);
    mis.itemData = item.data;
    SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    if (!lookup(m->handle, 0)) return;
    item.measured = true;
    item.measuredSize = SIZE{static_cast<LONG>(mis.itemWidth) + kCheckWidth, static_cast<LONG>(mis.itemHeight)};
  }
}

// Places the items in columns (MF_MENUBREAK starts one) inside the fixed
// border; every item of a column is as wide as its widest. Returns the
// pop-up's size.
SIZE layoutPopup(Menu* m) {
  HDC dc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(dc, font());
  std::vector<SIZE> sizes;
  for (const Item& item : m->items) {
    SIZE s{};
    if (item.flags & MF_OWNERDRAW) {
      s = item.measuredSize;
    } else if (item.flags & MF_SEPARATOR) {
      s = SIZE{0, kSeparatorHeight};
    } else {
      std::string key = keyTextOf(item);
      s.cx = kTextLeft + textWidth(dc, labelOf(item)) + (key.empty() ? 0 : kKeyGap + textWidth(dc, key)) + kTextRight;
      s.cy = kItemHeight;
    }
    sizes.push_back(s);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  LONG x = kPopupBorder, height = 0;
  size_t first = 0;
  auto closeColumn = [&](size_t end) {
    LONG width = 0, y = kPopupBorder;
    for (size_t i = first; i < end; ++i) width = std::max(width, sizes[i].cx);
    for (size_t i = first; i < end; ++i) {
      m->items[i].rect = RECT{x, y, x + width, y + sizes[i].cy};
      y += sizes[i].cy;
    }
    height = std::max(height, y - kPopupBorder);
    x += width;
    first = end;
  };
  for (size_t i = 0; i < m->items.size(); ++i)
    if (i > first && (m->items[i].flags & (MF_MENUBREAK | MF_MENUBARBREAK))) closeColumn(i);
  closeColumn(m->items.size());
  return SIZE{x + kPopupBorder, height + 2 * kPopupBorder};
}

void fill(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

void drawCheck(HDC dc, const RECT& r, int colour) {
  int x = r.left + 4 + 2, y = (r.top + r.bottom) / 2 - 1;
  // A tick two pixels thick: down three, then up five.
  for (int i = 0; i < 3; ++i) fill(dc, RECT{x + i, y + i, x + i + 1, y + i + 3}, colour);
  for (int i = 0; i < 5; ++i) fill(dc, RECT{x + 3 + i, y + 1 - i, x + 4 + i, y + 4 - i}, colour);
}

void drawArrow(HDC dc, const RECT& r, int colour) {
  int x = r.right - 10, y = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i) fill(dc, RECT{x + i, y - 3 + i, x + i + 1, y + 4 - i}, colour);
}

// Draws one item of a pop-up level; owner-drawn ones through WM_DRAWITEM.
void drawItem(HDC dc, const Session& s, const Level& l, int index, UINT action) {
  const Item* item = itemOf(l, index);
  if (!item) return;
  bool hot = index == l.hot;
  const RECT& r = item->rect;
  if (item->flags & MF_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = static_cast<UINT>(item->id);
    dis.itemAction = action;
    dis.itemState = (hot ? ODS_SELECTED : 0) | ((item->flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                    ((item->flags & MF_DISABLED) ? ODS_DISABLED : 0) | ((item->flags & MF_CHECKED) ? ODS_CHECKED : 0);
    dis.hwndItem = HWND(l.menu.v);
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = item->data;
    SendMessageA(s.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (item->flags & MF_SEPARATOR) {
    fill(dc, r, COLOR_MENU);
    int y = (r.top + r.bottom) / 2 - 1;
    fill(dc, RECT{r.left + 1, y, r.right - 1, y + 1}, COLOR_BTNSHADOW);
    fill(dc, RECT{r.left + 1, y + 1, r.right - 1, y + 2}, COLOR_BTNHIGHLIGHT);
    return;
  }
  fill(dc, r, hot ? COLOR_HIGHLIGHT : COLOR_MENU);
  int ink = (item->flags & MF_GRAYED) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
  if (item->flags & MF_CHECKED) drawCheck(dc, r, ink);
  if (item->sub) drawArrow(dc, r, ink);
  HGDIOBJ old = SelectObject(dc, font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(ink));
  std::string label = labelOf(*item), key = keyTextOf(*item);
  RECT text{r.left + kTextLeft, r.top, r.right - kTextRight, r.bottom};
  DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (!key.empty())
    DrawTextA(dc, key.c_str(), static_cast<int>(key.size()), &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

const Level* levelOfWindow(HWND h) {
  if (!gSession) return nullptr;
  for (const Level& l : gSession->levels)
    if (l.window == h) return &l;
  return nullptr;
}

void paintPopup(HWND h, HDC dc) {
  const Level* l = levelOfWindow(h);
  RECT all;
  GetClientRect(h, &all);
  fill(dc, all, COLOR_MENU);
  nonclient::raisedEdge(dc, all);
  Menu* m = l ? menuOf(*l) : nullptr;
  if (!m) return;
  for (size_t i = 0; i < m->items.size(); ++i) drawItem(dc, *gSession, *l, static_cast<int>(i), ODA_DRAWENTIRE);
}

LRESULT CALLBACK popupProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paintPopup(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

[[maybe_unused]] const bool registered = [] {
  WNDCLASSA wc{};
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = popupProc;
  wc.lpszClassName = kPopupClass;
  wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_MENU + 1));
  if (!RegisterClassA(&wc)) return false;
  if (user::WindowClass* cls = user::findClass(kPopupClass)) cls->builtIn = true;
  return true;
}();

// --- The session's levels ------------------------------------------------------

void notifySelect(Session& s, const Level& l, int index, bool mouse) {
  const Item* item = itemOf(l, index);
  if (!item) return;
  UINT flags = (item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_OWNERDRAW | MF_SEPARATOR)) |
               MF_HILITE | (mouse ? MF_MOUSESELECT : 0) | (s.system ? MF_SYSMENU : 0);
  UINT id = item->sub ? static_cast<UINT>(index) : static_cast<UINT>(item->id);
  SendMessageA(s.owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(flags)),
               static_cast<LPARAM>(l.menu.v));
}

void repaintItem(Session& s, size_t level, int index) {
  Level& l = s.levels[level];
  if (index < 0) return;
  if (isBarLevel(s, level)) {
    s.bar->barHot = l.hot;
    nonclient::paint(s.bar);
    return;
  }
  HDC dc = GetDC(l.window);
  if (!dc) return;
  drawItem(dc, s, l, index, ODA_SELECT);
  ReleaseDC(l.window, dc);
}

void select(Session& s, size_t level, int index, bool mouse) {
  if (level >= s.levels.size() || s.levels[level].hot == index) return;
  int old = s.levels[level].hot;
  s.levels[level].hot = index;
  repaintItem(s, level, old);
  repaintItem(s, level, index);
  notifySelect(s, s.levels[level], index, mouse);
}

void closeFrom(Session& s, size_t level) {
  while (s.levels.size() > level && s.levels.size() > 0) {
    HWND w = s.levels.back().window;
    s.levels.pop_back();
    if (IsWindow(w)) DestroyWindow(w);  // gone already when its owner went
  }
  if (s.bar && s.levels.size() <= 1) s.pulledDown = false;
}

// Where a pop-up of that size goes: at the point, as TPM_* aligns it, then
// flipped and pushed back onto the screen.
POINT placeOnScreen(SIZE size, POINT at, UINT align, LONG flipX, LONG flipY) {
  LONG x = at.x, y = at.y;
  if (align & TPM_RIGHTALIGN) x -= size.cx;
  else if (align & TPM_CENTERALIGN) x -= size.cx / 2;
  if (align & TPM_BOTTOMALIGN) y -= size.cy;
  else if (align & TPM_VCENTERALIGN) y -= size.cy / 2;
  LONG screenW = metrics::screenWidth(), screenH = metrics::screenHeight();
  if (x + size.cx > screenW && flipX - size.cx >= 0) x = flipX - size.cx;
  if (y + size.cy > screenH && flipY - size.cy >= 0) y = flipY - size.cy;
  x = std::clamp<LONG>(x, 0, std::max<LONG>(screenW - size.cx, 0));
  y = std::clamp<LONG>(y, 0, std::max<LONG>(screenH - size.cy, 0));
  return POINT{x, y};
}

// Opens `menu` as a new level at the given screen point; `flip` is where it
// goes instead when it would leave the screen.
bool openPopup(Session& s, HMENU menu, int parentIndex, POINT at, POINT flip, bool selectFirst) {
  Menu* m = lookup(menu, 0);
  if (!m) return false;
  SendMessageA(s.owner, WM_INITMENUPOPUP, static_cast<WPARAM>(menu.v),
               MAKELPARAM(static_cast<WORD>(std::max(parentIndex, 0)), s.system ? 1 : 0));
  if (!(m = lookup(menu, 0)) || s.done) return false;
  measure(m, s.owner);
  if (!(m = lookup(menu, 0))) return false;
  SIZE size = layoutPopup(m);
  POINT p = placeOnScreen(size, at, s.levels.empty() ? s.align : 0, flip.x, flip.y);
  HWND w = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupClass, "", WS_POPUP, p.x, p.y,
                           size.cx, size.cy, s.owner, HMENU{}, HINSTANCE{}, nullptr);
  if (!w) return false;
  s.levels.push_back(Level{menu, w, -1});
  ShowWindow(w, SW_SHOWNA);
  UpdateWindow(w);
  if (selectFirst) {
    for (size_t i = 0; i < m->items.size(); ++i)
      if (!(m->items[i].flags & MF_SEPARATOR)) {
        select(s, s.levels.size() - 1, static_cast<int>(i), false);
        break;
      }
  }
  return true;
}

// Opens the sub-menu of the hot item of `level`: a bar's pull-down below
// its item, a cascade beside its item.
bool openSub(Session& s, size_t level, bool selectFirst) {
  closeFrom(s, level + 1);
  Level& l = s.levels[level];
  Item* item = itemOf(l, l.hot);
  if (!item || !item->sub || (item->flags & (MF_GRAYED | MF_DISABLED))) return false;
  int index = l.hot;
  HMENU sub = item->sub;
  if (isBarLevel(s, level)) {
    RECT r = item->rect;
    POINT at{s.bar->window.left + r.left, s.bar->window.top + r.bottom};
    POINT flip{at.x + (r.right - r.left), s.bar->window.top + r.top};
    bool ok = openPopup(s, sub, index, at, flip, selectFirst);
    s.pulledDown = ok;
    return ok;
  }
  RECT wr;
  GetWindowRect(l.window, &wr);
  RECT r = item->rect;
  POINT at{wr.left + r.right - kPopupBorder, wr.top + r.top - kPopupBorder};
  POINT flip{wr.left + r.left + kPopupBorder, wr.top + r.bottom + kPopupBorder};
  return openPopup(s, sub, index, at, flip, selectFirst);
}

void finish(Session& s, bool chosen, UINT_PTR command, POINT pt) {
  s.done = true;
  s.chosen = chosen;
  s.command = command;
  s.commandPoint = pt;
}

void choose(Session& s, size_t level, int index, POINT pt) {
  Item* item = itemOf(s.levels[level], index);
  if (!item || item->sub || (item->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED))) return;  // chooses nothing
  finish(s, true, item->id, pt);
}

// The item under a screen point in a level, -1 when none; `in` tells
// whether the point is over the level at all.
int itemAt(const Session& s, size_t level, POINT pt, bool* in) {
  const Level& l = s.levels[level];
  Menu* m = menuOf(l);
  POINT origin;
  if (isBarLevel(s, level)) {
    origin = POINT{s.bar->window.left, s.bar->window.top};
    nonclient::Layout lay = nonclient::layoutOf(s.bar, s.bar->window.right - s.bar->window.left);
    *in = inside(lay.bar, POINT{pt.x - origin.x, pt.y - origin.y});
  } else {
    RECT wr;
    GetWindowRect(l.window, &wr);
    origin = POINT{wr.left, wr.top};
    *in = inside(wr, pt);
  }
  if (!*in || !m) return -1;
  POINT p{pt.x - origin.x, pt.y - origin.y};
  for (size_t i = 0; i < m->items.size(); ++i)
    if (inside(m->items[i].rect, p)) return static_cast<int>(i);
  return -1;
}

// --- Input ------------------------------------------------------------------

void mouse(Session& s, UINT msg, POINT pt, DWORD time) {
  bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
              msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
  bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
  if (pt.x != s.start.x || pt.y != s.start.y) s.moved = true;
  if (down) s.pressed = true;
  size_t level = s.levels.size();
  int index = -1;
  bool in = false;
  while (level-- > 0) {
    index = itemAt(s, level, pt, &in);
    if (in) break;
  }
  if (!in) {
    if (!down) return;
    // A second press on the box the system menu came from: a double click closes.
    if (s.system && inside(s.systemBox, pt) && time - s.openedAt <= kDoubleClickTime) s.closeWindow = true;
    finish(s, false, 0, pt);  // the click reaches nobody
    s.outsidePress = true;
    s.outsideButton = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK ? VK_LBUTTON
                      : msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ? VK_RBUTTON
                                                                         : VK_MBUTTON;
    return;
  }
  if (isBarLevel(s, level)) {
    if (index < 0) return;
    Item* item = itemOf(s.levels[0], index);
    if (down) {
      if (index == s.levels[0].hot && s.pulledDown) {
        finish(s, false, 0, pt);  // a second click on an open title closes it
        return;
      }
      select(s, 0, index, true);
      if (item && item->sub) openSub(s, 0, false);
      else closeFrom(s, 1);
    } else if (up) {
      if (item && !item->sub && index == s.levels[0].hot) choose(s, 0, index, pt);
    } else if (index != s.levels[0].hot) {
      select(s, 0, index, true);
      if (s.pulledDown || s.levels.size() > 1) openSub(s, 0, false);
    }
    return;
  }
  Level& l = s.levels[level];
  if (!down && !up && index < 0) return;
  if (index != l.hot) {
    closeFrom(s, level + 1);
    select(s, level, index, true);
    Item* item = itemOf(s.levels[level], index);
    if (item && item->sub) openSub(s, level, false);
  }
  if (up && (s.pressed || s.moved)) choose(s, level, index, pt);
}

int nextItem(const Level& l, int step) {
  Menu* m = menuOf(l);
  if (!m || m->items.empty()) return -1;
  int n = static_cast<int>(m->items.size());
  int i = l.hot;
  for (int tries = 0; tries < n; ++tries) {
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (!(m->items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) return i;
  }
  return -1;
}

// Moves along the bar, keeping a pull-down open when one was.
void moveOnBar(Session& s, int step) {
  bool wasOpen = s.pulledDown;
  closeFrom(s, 1);
  select(s, 0, nextItem(s.levels[0], step), false);
  if (wasOpen) openSub(s, 0, true);
}

void key(Session& s, int vk, POINT pt) {
  size_t last = s.levels.size() - 1;
  Level& l = s.levels[last];
  bool onBar = isBarLevel(s, last);
  switch (vk) {
    case VK_ESCAPE:
      // One level at a time; the bar stays highlighted after its pull-down closes.
      if (last > 0) closeFrom(s, last);
      else finish(s, false, 0, pt);
      return;
    case VK_MENU:
    case VK_F10: finish(s, false, 0, pt); return;
    case VK_DOWN:
    case VK_UP:
      if (onBar) openSub(s, 0, true);
      else select(s, last, nextItem(l, vk == VK_DOWN ? 1 : -1), false);
      return;
    case VK_RIGHT: {
      Item* item = itemOf(l, l.hot);
      if (!onBar && item && item->sub) openSub(s, last, true);
      else if (s.bar) moveOnBar(s, 1);
      return;
    }
    case VK_LEFT:
      if (last > (s.bar ? 1u : 0u)) closeFrom(s, last);
      else if (s.bar) moveOnBar(s, -1);
      return;
    case VK_RETURN: {
      Item* item = itemOf(l, l.hot);
      if (item && item->sub) openSub(s, last, true);
      else choose(s, last, l.hot, pt);
      return;
    }
    default: break;
  }
  bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
  if (!letter) return;
  Menu* m = menuOf(l);
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    if (mnemonicOf(m->items[i]) != vk) continue;
    int index = static_cast<int>(i);
    select(s, last, index, false);
    Item* item = itemOf(s.levels[last], index);
    if (item && item->sub) openSub(s, last, true);
    else choose(s, last, index, pt);
    return;
  }
  MessageBeep(0);
}

bool isMouse(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

bool isKey(UINT msg) { return msg >= WM_KEYFIRST && msg <= WM_KEYLAST; }

// The loop: the owner holds the mouse, so every click arrives here and an
// outside one goes no further; keys are taken, the rest dispatched.
void run(Session& s) {
  HWND owner = s.owner;
  user::Hold hold;
  SetCapture(owner);
  MSG m;
  while (!s.done) {
    if (!IsWindow(owner) || GetCapture() != owner || s.levels.empty()) {
      finish(s, false, 0, POINT{});
      break;
    }
    if (user::queueIdle())
      SendMessageA(owner, WM_ENTERIDLE, MSGF_MENU, static_cast<LPARAM>(s.levels.back().window.v));
    if (s.done) break;
    BOOL got = GetMessageA(&m, HWND{}, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      finish(s, false, 0, POINT{});
      break;
    }
    if (got < 0) break;
    if (isMouse(m.message)) {
      mouse(s, m.message, m.pt, m.time);
    } else if (isKey(m.message)) {
      if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) key(s, static_cast<int>(m.wParam), m.pt);
    } else {
      DispatchMessageA(&m);
    }
  }
  // The release of an outside press goes nowhere either.
  if (s.outsidePress && GetCapture() == owner) {
    UINT up = s.outsideButton == VK_LBUTTON ? WM_LBUTTONUP : s.outsideButton == VK_RBUTTON ? WM_RBUTTONUP : WM_MBUTTONUP;
    while (!PeekMessageA(&m, HWND{}, up, up, PM_REMOVE)) {
      if (!(GetAsyncKeyState(s.outsideButton) & 0x8000)) {
        PeekMessageA(&m, HWND{}, up, up, PM_REMOVE);
        break;
      }
      if (GetMessageA(&m, HWND{}, 0, 0) <= 0 || m.message == up) break;
      if (!isMouse(m.message) && !isKey(m.message)) DispatchMessageA(&m);
    }
  }
  closeFrom(s, 0);
  if (s.bar && user::isAlive(s.bar)) {
    s.bar->barHot = -1;
    nonclient::paint(s.bar);
  }
  if (GetCapture() == owner) ReleaseCapture();
}

// Makes the session the current one and tells the owner, before its first
// level opens.
void begin(Session& s, HMENU first) {
  gSession = &s;
  s.start = input::cursorPos();  // without a poll, which would take scripted input early
  SendMessageA(s.owner, WM_ENTERMENULOOP, s.popupCall ? TRUE : FALSE, 0);
  SendMessageA(s.owner, WM_INITMENU, static_cast<WPARAM>(first.v), 0);
}

// Runs a begun session to its end and delivers the outcome.
bool track(Session& s) {
  if (!s.levels.empty() && !s.done) run(s);
  closeFrom(s, 0);
  gSession = nullptr;
  if (IsWindow(s.owner)) {
    SendMessageA(s.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(s.owner, WM_EXITMENULOOP, s.popupCall ? TRUE : FALSE, 0);
  }
  if (s.closeWindow && IsWindow(s.systemTarget)) {
    PostMessageA(s.systemTarget, WM_SYSCOMMAND, SC_CLOSE, 0);
    return false;
  }
  if (!s.chosen || !IsWindow(s.system ? s.systemTarget : s.owner)) return false;
  LPARAM at = MAKELPARAM(static_cast<WORD>(s.commandPoint.x), static_cast<WORD>(s.commandPoint.y));
  if (s.system) return PostMessageA(s.systemTarget, WM_SYSCOMMAND, s.command, at) != 0;
  return PostMessageA(s.owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s.command), 0), 0) != 0;
}

// --- System menus -------------------------------------------------------------

void enableFor(HMENU menu, const Window* w) {
  DWORD st = w->style;
  bool max = (st & WS_MAXIMIZE) != 0, min = (st & WS_MINIMIZE) != 0;
  auto set = [menu](UINT id, bool on) { EnableMenuItem(menu, id, on ? MF_ENABLED : MF_GRAYED); };
  set(SC_RESTORE, max || min);
  set(SC_MOVE, !max);
  set(SC_SIZE, (st & WS_THICKFRAME) && !max && !min);
  set(SC_MINIMIZE, (st & WS_MINIMIZEBOX) && !min);
  set(SC_MAXIMIZE, (st & WS_MAXIMIZEBOX) && !max);
}

void trackSystem(Window* w, HWND owner, POINT at, const RECT& box, DWORD time) {
  HMENU menu = GetSystemMenu(w->handle, FALSE);
  if (!menu) return;
  enableFor(menu, w);
  Session s;
  s.owner = owner;
  s.system = true;
  s.systemTarget = w->handle;
  s.systemBox = box;
  s.openedAt = time;
  begin(s, menu);
  openPopup(s, menu, 0, at, POINT{at.x, box.top}, false);
  track(s);
}

// The system menu a press on a system box opens, below the box.
void systemFromBox(Window* w, HWND owner, const RECT& box, DWORD time) {
  trackSystem(w, owner, POINT{box.left, box.bottom}, box, time);
}

RECT screenRect(const Window* w, const RECT& r) {
  return RECT{r.left + w->window.left, r.top + w->window.top, r.right + w->window.left, r.bottom + w->window.top};
}

// Tracks the bar from one of its items, opening its pull-down when asked.
void trackBar(Window* w, int index, bool byMouse, bool open) {
  Session s;
  s.owner = w->handle;
  s.bar = w;
  s.levels.push_back(Level{w->menu, HWND{}, -1});
  s.pressed = byMouse;
  begin(s, w->menu);
  if (user::isAlive(w) && lookup(w->menu, 0)) {
    select(s, 0, index, byMouse);
    Item* item = itemOf(s.levels[0], index);
    if (item && item->sub && open) openSub(s, 0, !byMouse);
    // Alt+letter on a command of the bar itself chooses it at once.
    else if (item && open && !byMouse) choose(s, 0, index, POINT{});
  } else {
    s.levels.clear();
  }
  track(s);
}

// The keyboard's way in: 0 for Alt alone or F10, else the typed character.
void keyMenu(Window* w, int ch) {
  Window* top = user::topLevelOf(w);
  if (ch == ' ' || ch == '-') {
    // Alt+Space: the window's own system menu; Alt+"-": an MDI child's.
    Window* target = w;
    if (ch == '-') {
      while (target && !(target->exStyle & WS_EX_MDICHILD)) target = (target->style & WS_CHILD) ? target->parent : nullptr;
    }
    if (!target || !(target->style & WS_SYSMENU)) {
      MessageBeep(0);
      return;
    }
    nonclient::Layout l = nonclient::layoutOf(target, target->window.right - target->window.left);
    RECT box = screenRect(target, l.sysBox);
    if (box.right <= box.left) box = RECT{target->client.left, target->client.top, target->client.left, target->client.top};
    trackSystem(target, user::topLevelOf(target)->handle, POINT{box.left, box.bottom}, RECT{}, 0);
    return;
  }
  Menu* bar = top && !(top->style & WS_CHILD) ? lookup(top->menu, 0) : nullptr;
  if (!bar || bar->items.empty()) {
    if (ch) MessageBeep(0);
    return;
  }
  if (!ch) {
    trackBar(top, 0, false, false);
    return;
  }
  int want = std::toupper(ch);
  for (size_t i = 0; i < bar->items.size(); ++i)
    if (mnemonicOf(bar->items[i]) == want) {
      trackBar(top, static_cast<int>(i), false, true);
      return;
    }
  MessageBeep(0);
}

}  // namespace

void systemCommand(Window* w, WPARAM wParam, LPARAM lParam) {
  if (gSession) return;  // one menu at a time
  if ((wParam & 0xFFF0) == SC_KEYMENU) {
    keyMenu(w, static_cast<int>(lParam & 0xFF));
    return;
  }
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  int hit = static_cast<int>(wParam & 0xF);
  DWORD time = static_cast<DWORD>(GetMessageTime());
  if (hit == HTSYSMENU) {
    nonclient::Layout l = nonclient::layoutOf(w, w->window.right - w->window.left);
    systemFromBox(w, user::topLevelOf(w)->handle, screenRect(w, l.sysBox), time);
    return;
  }
  // A maximised child's box and buttons on the bar act for the child.
  RECT box;
  if (int part = nonclient::barButtonAt(w, pt, &box)) {
    HWND child = nonclient::barChild(w);
    if (part == HTSYSMENU) {
      if (Window* c = user::lookup(child, 0)) systemFromBox(c, w->handle, box, time);
    } else {
      nonclient::trackButton(w, part, child, box);
    }
    return;
  }
  Menu* bar = lookup(w->menu, 0);
  if (!bar) return;
  for (size_t i = 0; i < bar->items.size(); ++i)
    if (inside(screenRect(w, bar->items[i].rect), pt)) {
      trackBar(w, static_cast<int>(i), true, true);
      return;
    }
}

}  // namespace platform::menu

using namespace platform::menu;
namespace user = platform::user;

PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!lookup(menu)) return FALSE;
  if (!user::lookup(owner)) return FALSE;
  if (gSession) {
    SetLastError(ERROR_INVALID_PARAMETER);  // one menu at a time
    return FALSE;
  }
  Session s;
  s.owner = owner;
  s.popupCall = true;
  s.align = flags;
  begin(s, menu);
  openPopup(s, menu, 0, POINT{x, y}, POINT{x, y}, false);
  return track(s) ? TRUE : FALSE;
}

PLATFORM_API HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  user::Window* w = user::lookup(hwnd);
  if (!w) return {};
  if (revert) {
    if (lookup(w->systemMenu, 0)) DestroyMenu(w->systemMenu);
    w->systemMenu = HMENU{};
    return {};
  }
  if (lookup(w->systemMenu, 0)) return w->systemMenu;
  HMENU m = CreatePopupMenu();
  if (!m) return {};
  bool mdiChild = (w->exStyle & WS_EX_MDICHILD) != 0;
  AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, mdiChild ? "&Close\bCtrl+F4" : "&Close\bAlt+F4");
  if (mdiChild) {
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, SC_NEXTWINDOW, "Nex&t\bCtrl+F6");
  }
  w->systemMenu = m;
  return m;
}
