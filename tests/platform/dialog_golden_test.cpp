// Pixels of the list, combo box and dialog against reference images: an
// owner-drawn list with its selected and focused item, an open combo box
// (field and its own pop-up list) and the "Printing" dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "controls_test_util.h"
#include "golden_store.h"
#include "platform/win/dialog.h"

namespace {

class DialogPixels : public ctltest::Parent {};

TEST_F(DialogPixels, OwnerDrawnListWithSelectionAndFocus) {
  // The lambda answers the owner-draw messages itself, setting *r and returning true, and returns
  // false for everything else. It has to be in place before the list is made, because a
  // fixed-height owner-drawn list sends WM_MEASUREITEM once, during its creation.
  usertest::override() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
    if (m == WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20;
      *r = TRUE;
      return true;
    }
    if (m != WM_DRAWITEM) return false;
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    bool selected = d->itemState & ODS_SELECTED;
    FillRect(d->hDC, &d->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // A swatch in the item's colour, then its name.
    HBRUSH swatch = CreateSolidBrush(static_cast<COLORREF>(d->itemData));
    // With 20-pixel rows the swatch is 28 wide and 14 high (3 to 31, 3 to 17), and the text at 36
    // starts 5 pixels to its right.
    RECT box{d->rcItem.left + 3, d->rcItem.top + 3, d->rcItem.left + 31, d->rcItem.bottom - 3};
    FillRect(d->hDC, &box, swatch);
    DeleteObject(swatch);
    // LB_GETTEXT takes no buffer size, so every item name must fit in 32 bytes with its
    // terminator.
    char text[32] = {};
    SendMessageA(d->hwndItem, LB_GETTEXT, d->itemID, reinterpret_cast<LPARAM>(text));
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    TextOutA(d->hDC, d->rcItem.left + 36, d->rcItem.top + 3, text, static_cast<int>(std::strlen(text)));
    // Drawn last, so that neither the background fill nor the swatch covers the frame.
    if (d->itemState & ODS_FOCUS) FrameRect(d->hDC, &d->rcItem, HBRUSH(GetStockObject(BLACK_BRUSH)));
    *r = TRUE;
    return true;
  };
  // LBS_HASSTRINGS makes the list keep the names, which leaves the item data free for the colour.
  HWND lb = make("listbox", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_EXTENDEDSEL | WS_VSCROLL | WS_BORDER, 8, 8,
                 180, 104);
  const std::pair<const char*, COLORREF> items[] = {{"Red", RGB(255, 0, 0)},  {"Green", RGB(0, 160, 0)},
                                                    {"Blue", RGB(0, 0, 255)}, {"Yellow", RGB(255, 255, 0)},
                                                    {"Black", RGB(0, 0, 0)},  {"Grey", RGB(128, 128, 128)}};
  for (const auto& [name, colour] : items) {
    LRESULT i = SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(lb, LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(colour));
  }
  // LB_SETSEL takes the index in lParam: Green (1) and Yellow (3) are selected. The caret then
  // goes to Blue (2), so the focus frame shows on an unselected row.
  SendMessageA(lb, LB_SETSEL, TRUE, 1);
  SendMessageA(lb, LB_SETSEL, TRUE, 3);
  SendMessageA(lb, LB_SETCARETINDEX, 2, 0);
  SetFocus(lb);
  usertest::pump();
  goldentest::expectStore("listbox_owner_drawn", parent);
  // Cleared so that the handler does not answer messages in a later test.
  usertest::override() = nullptr;
}

TEST_F(DialogPixels, OpenComboBox) {
  HWND cb = make("combobox", "", CBS_DROPDOWNLIST | WS_VSCROLL, 8, 8, 160, 120);
  for (const char* s : {"Millimetres", "Centimetres", "Metres", "Inches", "Feet", "Yards", "Miles"})
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(cb, CB_SETCURSEL, 2, 0);
  SetFocus(cb);
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  usertest::pump();
  goldentest::expectStore("combo_open_field", parent);
  HWND list{};
  // The drop-down list is a top-level window, not a child of the combo box, so it is looked for
  // among the desktop's children by being visible and owned by the parent.
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == parent) list = w;
  ASSERT_TRUE(list);
  goldentest::expectStore("combo_open_list", list);
}

TEST_F(DialogPixels, PrintingDialog) {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 20, 20, 120, 60,
                                    "Printing", 8, "MS Sans Serif");
  b.item(kDlgAtomStatic, "Print in progress", -1, SS_CENTER | WS_VISIBLE, 0, 10, 120, 10);
  b.item(kDlgAtomButton, "Cancel", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 40, 35, 40, 14);
  DLGTEMPLATEA block = b.block();
  // Returning TRUE for WM_INITDIALOG lets the dialog set the focus itself; FALSE leaves other
  // messages to the default handling.
  HWND dlg = CreateDialogIndirectParamA(HINSTANCE{}, &block, parent, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
    return m == WM_INITDIALOG;
  }, 0);
  ASSERT_TRUE(dlg);
  usertest::pump();
  goldentest::expectStore("dialog_printing", dlg);
  DestroyWindow(dlg);
}

}  // namespace
