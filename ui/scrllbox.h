// The scroll box dialog control (type "scrollbox"): rows of ordinary
// controls in an inner dialog whose window is a child of the outer dialog's.
// A window of visible rows is bound to the elements of "items": each row is
// an element's item dictionary put into the inner dialog as item 1, 2, ...
// with its "dbox" rewritten; scrolling stores the rows back, commits them,
// rebinds and moves the pixels.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "platform/win/user.h"
#include "ui/dialog.h"

enum SboxFlag : uint16_t {
  kSboxItems = 0x0001,  // rows must be bound
  kSboxRange = 0x0002,  // the scroll range must be set
  kSboxPos = 0x0004,    // the scroll position must be set
};

struct SboxCtl {
  CtlHead h;
  DlgRec* inner;     // one reference held
  int32_t box[4];    // pixels, outer window coordinates
  int32_t given[4];  // "dbox" as given, dialog units
  uint16_t id;
  int32_t top;       // index of the first item shown
  int32_t visible;   // rows that fit
  int32_t shown;     // the position last given to the scroll bar
  int32_t last;      // item count - visible rows
  int32_t rowHeight, rowSpacing, hoffset;  // dialog units
  FeObj items;
  int32_t count;
  HWND hwnd;         // the inner window
  SboxCtl* next;     // every scroll box, newest first
};

// Binds the visible rows to the items from the top line on.
void sboxLayout(SboxCtl* s);
// Scrolls to the top line t (clamped): the rows stored back and committed,
// rebound, and the pixels moved (or the area repainted for a page or more).
void sboxScrollTo(SboxCtl* s, int32_t t);
// The record of an inner window, or null.
SboxCtl* sboxFind(HWND hwnd);

uint16_t sboxClass();

// Class "scrllbox" and its type row.
void scrollBoxInit();
