// Fonts, brushes and colour references of the user interface: the font cache
// by (font-name index, size, style), the font-name list, the document and
// text brushes, and colour ids turned into palette-relative references.
#pragma once

#include <cstdint>

#include "platform/win/gdi.h"

// The colour table, built elsewhere; until it is connected, the eight basic
// colours of ids 0 to 7 and a flag of this module's own stand in.
struct UiColorSeams {
  // The 16-bit red, green and blue of the colour id; false without an entry.
  bool (*idColor)(int32_t id, uint16_t rgb[3]);
  bool (*inverted)();              // black and white swapped
  void (*setInverted)(bool on);
  void (*monochrome)(bool on);     // the output device shows two colours
};
extern UiColorSeams uiColorSeams;
void uiColorSeamsReset();

// Brushes, the monochrome check and the first three font names.
void uiBrushInit();
// Deletes the owned fonts, the inverted document brush and the font names.
void uiFontExit();

// The index of the name in the font-name list (case-blind, same length),
// appended when new.
int32_t uiFontNameIndex(const char* name, int32_t length);
// The name, or "???" outside the list.
const char* uiFontName(int32_t index);
// A cached font; style bit 0 is bold. Null when none could be made.
HFONT uiGetFont(int32_t kind, int32_t size, int32_t style);
// How many fonts the cache holds.
int32_t uiFontCacheSize();
// The drawing layer's font by its face-list index.
HFONT uiGxFont(int32_t face, int32_t size, bool bold);

HBRUSH uiTextBrush();
// The inverted document brush while black and white are swapped, else the
// window colour's; remembered as the current document brush.
HBRUSH uiDocBrush();
HBRUSH uiCurrentDocBrush();

// 0x02bbggrr from the colour table entry; a negative index is taken as 255,
// one above 256 as 0; palette-relative black without an entry.
COLORREF uiColorRef(int32_t index);
// Tells the colour table whether the device (null: the screen as set up)
// shows two colours or fewer.
extern "C" void uiCheckMonochrome(HDC dc);
