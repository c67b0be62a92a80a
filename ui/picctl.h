// The picture control: a child window showing a shape, a monochrome or
// colour picture, an icon or a bitmap, with marks (invert, arrow, outline,
// shadow, check), pressed feedback ("cue") and the item's "draw" (after
// every paint), "down" (a press) and "up" (a release) entries.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/user.h"

// Notifications the picture posts to its dialog's window.
enum PicNotify : WORD { kPicDrawn = 0x401, kPicUp = 0x402, kPicDown = 0x403 };

// Services built elsewhere.
struct PicSeams {
  // The large-icons setting read by the splash (least: 0, small icons).
  int32_t (*largeIcons)();
  // A 24-bit bottom-up DIB as a bitmap of the device (least: none, so a
  // colour picture shows nothing).
  HBITMAP (*dibToBitmap)(HDC dc, const BITMAPINFOHEADER& header, const void* bits);
  // Draws an icon handle at (x, y) (least: nothing; the program draws the
  // platform's stock icons).
  void (*drawIcon)(HDC dc, int32_t x, int32_t y, HICON icon);
};
extern PicSeams picSeams;
void picSeamsReset();

// The 8 x 8 pattern's bitmap rows (each padded to 16 bits) from a string's
// first 8 bytes, a set bit being ink; missing bytes give empty rows.
void picPatternRows(const uint8_t* data, int32_t length, uint8_t rows[16]);
// A monochrome picture's bitmap rows (padded to 16 bits) from height rows
// of (width + 7) / 8 bytes; rows the data does not cover are empty.
std::vector<uint8_t> picMonoRows(const uint8_t* data, int32_t length, int32_t width, int32_t height);

void picInit();
void picExit();
