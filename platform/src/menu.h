// Menus (internal): the records behind HMENU shared by the menu API, the
// menu bar in the non-client area and menu tracking. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/win/kernel.h"
#include "platform/win/user.h"

namespace platform::menu {

struct Item {
  UINT flags = 0;       // MF_ type and state bits; MF_BYPOSITION never kept
  UINT_PTR id = 0;      // the command id (a pop-up item's is its sub-menu handle)
  HMENU sub;            // MF_POPUP items only
  std::string text;     // none for separators and owner-drawn items
  ULONG_PTR data = 0;   // owner-drawn items: what WM_MEASUREITEM and WM_DRAWITEM carry
  bool measured = false;
  SIZE measuredSize{};  // owner-drawn items once measured, check-mark width added
  RECT rect{};          // from the last layout: a bar's in window coordinates, a pop-up's in its client area
};

struct Menu {
  HMENU handle;
  std::vector<Item> items;
  HWND window;               // the window whose bar it is, while it is one
};

// The live menu behind h, else nullptr with GetLastError set to `error`
// unless it is 0.
Menu* lookup(HMENU h, DWORD error = ERROR_INVALID_MENU_HANDLE);
// The menu holding an item and its index: by position in `m`, or by command
// searched depth first through the sub-menus. nullptr when missing.
Menu* find(Menu* m, UINT item, UINT flags, size_t* index);

// The item's text up to the key text after a backspace, and the key text.
std::string labelOf(const Item& item);
std::string keyTextOf(const Item& item);
// The mnemonic letter in upper case ("&F" gives 'F'), 0 when none.
int mnemonicOf(const Item& item);

// Menus draw in the GUI font; a label's width leaves its "&" marks out.
HFONT font();
int textWidth(HDC dc, const std::string& label);

// Check-mark size of GetMenuCheckMarkDimensions, and a pop-up's fixed border.
constexpr int kCheckWidth = 13;
constexpr int kCheckHeight = 13;
constexpr int kPopupBorder = 3;

}  // namespace platform::menu
