// Menus: validated HMENU records with their items, by position or by
// command, sub-menus destroyed with their parents, and a window's bar.

#include "platform/src/menu.h"

#include <cctype>
#include <cstring>

#include "platform/src/handle_table.h"
#include "platform/src/nonclient.h"
#include "platform/src/user_internal.h"
#include "platform/win/gdi.h"

namespace platform::menu {
namespace {

namespace handles = platform::handles;

constexpr UINT kAppend = 0xFFFFFFFFu;
// Equal to -1 cast to DWORD, the value the state, check and item-id functions return when there is
// no such item or no command id to give.
constexpr DWORD kMissing = 0xFFFFFFFFu;
// The flags an item keeps; the rest say how to find or fill it.
constexpr UINT kKept = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK |
                       MF_HILITE | MF_OWNERDRAW | MF_SEPARATOR;

HMENU create() {
  user::checkThread("CreateMenu");
  auto* m = new Menu;
  // The record keeps its own handle, because destroy() unregisters by it and fill() copies it into
  // the parent item.
  m->handle = HMENU(handles::add(handles::Kind::Menu, m));
  if (!m->handle) {
    delete m;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
  return m->handle;
}

// Whether `inner` is `outer` or reachable from it through sub-menus: a menu
// must never become its own sub-menu.
bool reaches(const Menu* outer, const Menu* inner) {
  // fill() calls this with the new sub-menu as `outer` and the receiving menu as `inner`. If A
  // already opens B, putting A under B finds B below A and is refused. The recursion here and in
  // find() and destroy() ends only because no such loop can form.
  if (outer == inner) return true;
  for (const Item& i : outer->items)
    if (Menu* s = lookup(i.sub, 0); s && reaches(s, inner)) return true;
  return false;
}

void destroy(Menu* m) {
  // The handle goes first, so nothing can look this menu up while its children are destroyed. A
  // sub-menu listed under two items is deleted once, as its second lookup yields nullptr.
  handles::remove(m->handle.v, handles::Kind::Menu);
  for (Item& i : m->items)
    if (Menu* s = lookup(i.sub, 0)) destroy(s);
  delete m;
}

// Fills an item from the arguments of InsertMenuA and ModifyMenuA; false
// for a bad sub-menu.
bool fill(Menu* m, Item& item, UINT flags, UINT_PTR idOrPopup, LPCSTR content) {
  // Starting from a blank item also clears `measured`, so a modified owner-drawn item is asked for
  // its size again. Both callers pass a local Item, so a failure here leaves the menu's own items
  // untouched.
  item = Item{};
  item.flags = flags & kKept;
  if (flags & MF_POPUP) {
    Menu* sub = lookup(HMENU(static_cast<uint32_t>(idOrPopup)));
    if (!sub) return false;
    if (reaches(sub, m)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    item.sub = sub->handle;
    // The id doubles as the sub-menu's handle, which lets find() locate a pop-up item by command.
    item.id = sub->handle.v;
  } else {
    item.id = idOrPopup;
  }
  // For owner-drawn items `content` is an opaque value handed back to the owner and is never read
  // as a string. Otherwise the text is copied, and null leaves it empty.
  if (flags & MF_OWNERDRAW) item.data = reinterpret_cast<ULONG_PTR>(content);
  else if (!(flags & MF_SEPARATOR) && content) item.text = content;
  return true;
}

// The bar a menu belongs to is laid out afresh when next painted.
void changed(Menu* m) {
  if (m->window) nonclient::menuChanged(m->window);
}

// The menu holding an item of a live menu, and the item's index; nullptr
// for a bad handle or a missing item, with GetLastError set.
Menu* locate(HMENU menu, UINT item, UINT flags, size_t* index) {
  Menu* m = lookup(menu);
  if (!m) return nullptr;
  Menu* holder = find(m, item, flags, index);
  // lookup() has already set the error for a bad handle; find() sets none for a missing item, so
  // it is set here.
  if (!holder) SetLastError(ERROR_INVALID_PARAMETER);
  return holder;
}

BOOL removeItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
  size_t index;
  Menu* holder = locate(menu, position, flags, &index);
  if (!holder) return FALSE;
  // Copied out because the erase destroys the item that holds it.
  HMENU sub = holder->items[index].sub;
  holder->items.erase(holder->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (destroySub)
    if (Menu* s = lookup(sub, 0)) destroy(s);
  // `holder` is still alive here, since a sub-menu being destroyed can never contain the menu that
  // held it.
  changed(holder);
  return TRUE;
}

}  // namespace

Menu* lookup(HMENU h, DWORD error) { return static_cast<Menu*>(handles::get(h.v, handles::Kind::Menu, error)); }

// The menu returned may be a nested one, so callers must edit that and not `m`. `*index` is
// written only on success.
Menu* find(Menu* m, UINT item, UINT flags, size_t* index) {
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    *index = item;
    return m;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    // Pop-up items are passed over here and tried only in the second loop, so a command with the
    // same id at this level or below wins. Separators can be reached by position only.
    if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == item) {
      *index = i;
      return m;
    }
    if (Menu* s = lookup(it.sub, 0))
      if (Menu* found = find(s, item, flags, index)) return found;
  }
  // A pop-up item is found by its sub-menu's handle as well.
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].sub && m->items[i].id == item) {
      *index = i;
      return m;
    }
  return nullptr;
}

// Without a backspace find() gives npos and substr() returns the whole text. "&Close\bAlt+F4"
// splits into "&Close" here and "Alt+F4" in keyTextOf().
std::string labelOf(const Item& item) { return item.text.substr(0, item.text.find('\b')); }

std::string keyTextOf(const Item& item) {
  size_t at = item.text.find('\b');
  return at == std::string::npos ? std::string() : item.text.substr(at + 1);
}

HFONT font() { return HFONT(GetStockObject(DEFAULT_GUI_FONT)); }

// Measures with whatever font is selected in `dc`, so select font() first. "Save && E&xit" is
// measured as "Save & Exit"; an "&" at the very end is kept and counted.
int textWidth(HDC dc, const std::string& label) {
  std::string shown;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    shown += label[i];
  }
  SIZE size{};
  GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  return size.cx;
}

// A doubled "&&" is a literal ampersand and is skipped as a pair, so "Save && E&xit" gives 'X'. A
// trailing "&" marks nothing.
int mnemonicOf(const Item& item) {
  std::string label = labelOf(item);
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    // The cast matters because toupper() is undefined for negative char values, which accented
    // letters can be.
    return std::toupper(static_cast<unsigned char>(label[i + 1]));
  }
  return 0;
}

}  // namespace platform::menu

using namespace platform::menu;
namespace user = platform::user;

// Bars and pop-ups are alike here: what a menu is shows in how it is used.
PLATFORM_API HMENU CreateMenu() { return create(); }

PLATFORM_API HMENU CreatePopupMenu() { return create(); }

PLATFORM_API BOOL DestroyMenu(HMENU menu) {
  Menu* m = lookup(menu);
  if (!m) return FALSE;
  // Read before destroy() deletes the record; the window is told only once the menu is gone.
  HWND window = m->window;
  destroy(m);
  if (window) platform::nonclient::menuChanged(window);
  return TRUE;
}

PLATFORM_API BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR content) {
  Menu* m = lookup(menu);
  if (!m) return FALSE;
  Menu* holder = m;
  size_t index = m->items.size();
  // With three items, position 1 inserts before the second, while position 7 or kAppend leaves the
  // index at 3, the end. By command, the new item goes before the one found, in whichever sub-menu
  // holds it.
  if ((flags & MF_BYPOSITION) || position == kAppend) {
    if (position < m->items.size()) index = position;
  } else if (!(holder = find(m, position, flags, &index))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Item item;
  // The loop check must run against `holder`, the menu that really receives the item, which may
  // lie deeper than `menu`.
  if (!fill(holder, item, flags, idOrPopup, content)) return FALSE;
  holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  changed(holder);
  return TRUE;
}

PLATFORM_API BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR content) {
  return InsertMenuA(menu, kAppend, flags | MF_BYPOSITION, idOrPopup, content);
}

PLATFORM_API BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR content) {
  size_t index;
  Menu* holder = locate(menu, position, flags, &index);
  if (!holder) return FALSE;
  HMENU oldSub = holder->items[index].sub;
  Item item;
  // The item is replaced whole: state bits such as MF_CHECKED and the text are lost unless passed
  // again.
  if (!fill(holder, item, flags, idOrPopup, content)) return FALSE;
  holder->items[index] = std::move(item);
  // The sub-menu an item no longer opens goes with it.
  if (oldSub && oldSub != holder->items[index].sub)
    if (Menu* s = lookup(oldSub, 0)) destroy(s);
  changed(holder);
  return TRUE;
}

PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, true); }

// The detached sub-menu stays alive with its handle valid, so the caller must destroy it or attach
// it elsewhere.
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, false); }

PLATFORM_API DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  size_t index;
  Menu* holder = locate(menu, item, flags, &index);
  if (!holder) return kMissing;
  Item& it = holder->items[index];
  DWORD previous = it.flags & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is zero, so passing it clears both bits.
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  if (previous != (it.flags & (MF_GRAYED | MF_DISABLED))) changed(holder);
  return previous;
}

PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  size_t index;
  Menu* holder = locate(menu, item, flags, &index);
  if (!holder) return kMissing;
  Item& it = holder->items[index];
  DWORD previous = it.flags & MF_CHECKED;
  it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  size_t index;
  Menu* holder = locate(menu, item, flags, &index);
  if (!holder) return kMissing;
  const Item& it = holder->items[index];
  // For a pop-up item the count sits above the low byte: three items and plain MF_POPUP (0x10)
  // give 0x0310. The mask drops higher flags, which would mix with the count.
  if (Menu* s = lookup(it.sub, 0)) return static_cast<UINT>(s->items.size() << 8) | (it.flags & 0xFF);
  return it.flags;
}

PLATFORM_API int GetMenuItemCount(HMENU menu) {
  Menu* m = lookup(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

PLATFORM_API UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = lookup(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return kMissing;
  const Item& it = m->items[static_cast<size_t>(position)];
  // A pop-up item has no command id, so it answers as a missing one does.
  return it.sub ? kMissing : static_cast<UINT>(it.id);
}

PLATFORM_API HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = lookup(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return {};
  HMENU sub = m->items[static_cast<size_t>(position)].sub;
  // A sub-menu destroyed on its own leaves its old handle in the parent's item, so the handle is
  // checked before it is given out.
  return lookup(sub, 0) ? sub : HMENU{};
}

PLATFORM_API int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  size_t index;
  Menu* holder = locate(menu, item, flags, &index);
  if (!holder) return 0;
  const std::string& text = holder->items[index].text;
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  // One byte is kept for the terminator: size 5 with "Open file" stores "Open" and returns 4. The
  // text is raw, with its "&" marks and key text.
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

PLATFORM_API LONG GetMenuCheckMarkDimensions() { return static_cast<LONG>(MAKELONG(kCheckWidth, kCheckHeight)); }

PLATFORM_API BOOL SetMenu(HWND hwnd, HMENU menu) {
  user::Window* w = user::lookup(hwnd);
  if (!w) return FALSE;
  if (w->style & WS_CHILD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Menu* m = nullptr;
  // Checked before anything changes, so a bad handle leaves the present bar in place; a null menu
  // takes the bar away.
  if (menu && !(m = lookup(menu))) return FALSE;
  // The old menu is only detached, not destroyed. Clearing its window stops later edits to it from
  // reaching this window through changed().
  if (Menu* old = lookup(w->menu, 0); old && old != m) old->window = HWND{};
  w->menu = menu;
  if (m) m->window = hwnd;
  platform::nonclient::menuChanged(hwnd);
  return TRUE;
}

PLATFORM_API HMENU GetMenu(HWND hwnd) {
  user::Window* w = user::lookup(hwnd);
  if (!w || (w->style & WS_CHILD)) return {};
  return w->menu;
}

PLATFORM_API BOOL DrawMenuBar(HWND hwnd) {
  user::Window* w = user::lookup(hwnd);
  if (!w) return FALSE;
  platform::nonclient::menuChanged(hwnd);
  return TRUE;
}
