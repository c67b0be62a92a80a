// The list box dialog control (type "listbox"): an owner-drawn system list
// box with single or multiple selection and, per entry, up to three icon
// columns (visible, locked, checked) that the scripts use for layer lists.
#pragma once

#include <cstdint>

#include "platform/win/user.h"
#include "ui/dialog.h"

enum LboxFlag : uint32_t {
  kLboxHScroll = 0x0001,
  kLboxVScroll = 0x0002,
  kLboxEnabled = 0x0004,
  kLboxDblClick = 0x0008,  // the last selection came from a double-click
  kLboxOnlyOne = 0x0010,
  kLboxNoDisjoint = 0x0020,
  kLboxExtendDrag = 0x0040,
  kLboxNoExtend = 0x0080,
  kLboxUseSense = 0x0100,
  kLboxNoNilHilite = 0x0200,
  kLboxNoRect = 0x0400,
  kLboxSpec = 0x0800,
  kLboxCheckable = 0x1000,
  kLboxOnLock = 0x2000,
  kLboxOnReorder = 0x4000,
  kLboxBusy = 0x8000,  // the program itself changes the selection
  kLboxOnVis = 0x10000,
};

// Item data of an entry: its states and the columns shown.
enum LboxEntryBit : uint32_t {
  kLboxChecked = 0x1,
  kLboxLocked = 0x2,
  kLboxVisible = 0x4,
  kLboxCheckColumn = 0x10000,
  kLboxLockColumn = 0x20000,
  kLboxVisColumn = 0x40000,
};

struct LboxCtl {
  uint16_t cls;
  uint32_t flags;
  uint32_t columns;  // the column bits every entry gets when the list is filled
  uint16_t item;
  DlgRec* dlg;
  int32_t box[4];    // window coordinates
  LboxCtl* next;     // every list box of the program, newest first
  int32_t count;
  UiFontSpec font;
  HWND hwnd;
  uint16_t id;
  HFONT hfont;
};

// WM_DRAWITEM and WM_MEASUREITEM of a list box control; 1 when it was one.
int32_t lboxDrawItem(UINT msg, WPARAM wParam, LPARAM lParam);
// The record of a list box window, or null.
LboxCtl* lboxFind(HWND hwnd);

// Class "lboxctl" and its type row "listbox"; owner drawing through the
// window procedure.
void lboxInit();
