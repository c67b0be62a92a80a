// The printing state: the word the drawing code consults to leave out what
// only the screen shows, and the banner text and page callback a printed
// page carries.
#pragma once

#include <cstdint>

// The state word while a printed page is laid out and drawn; 0 on screen.
inline constexpr int32_t kVwPrinting = 3;

// Called with each printed page's rectangle (left, top, right, bottom).
using VwPrintPageProc = void (*)(const int32_t page[4]);

int32_t vwIsPrinting();
// The banner (null without one) and the page callback (null without one).
const char* vwPrintBanner();
VwPrintPageProc vwPrintPageProc();
// Forgets the state, the banner and the callback (the close chain, tests).
void vwPrintReset();

// Among the main program's exports (main/exports.list).
extern "C" {
void vwSetPrinting(int32_t value);
// Null or empty clears; the text is copied.
void vwSetPrintBanner(const char* text);
void vwSetPrintPageProc(VwPrintPageProc proc);
}
