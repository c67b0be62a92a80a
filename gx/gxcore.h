// The drawing layer's process-wide state, shared by its state, plot, text
// and mouse files; callers outside the layer use the functions of gx.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "gx/gx.h"

struct GxCore {
  HWND window;   // null, a window, or kGxPortWindow
  HDC dc;        // read through gxOutputDc: a window's is taken at first use
  bool dcWanted = false;
  uint8_t color = 0;
  uint8_t bkColor = 7;
  int32_t mode = kGxCopy;
  int16_t penWidth = 1;
  int16_t lineStyle = 0;
  uint16_t pattern = 0;
  COLORREF rgb = 0;       // the current colour
  COLORREF penColor = 0;  // what the pen draws in: differs in erase and xor mode
  int32_t dotLevel = 0;   // doublings of 75 ppi of the top port
  int64_t limitK = 2000;  // line coordinates stay within +-L, split near +-K
  int64_t limitL = 10000;
  bool colorDisplay = true;
  bool lightBackground = true;
  bool metafileOutput = false;
  HPEN framePen;
};
extern GxCore gxCore;

// The output's device context, taken now if the output window has none yet.
HDC gxOutputDc();

// The pen colour of the current mode (what gxSelectPen records).
COLORREF gxModePenColor();
// The display draws at most two colours (facts fixed by gxInit).
inline bool gxTwoColours() { return !gxCore.colorDisplay; }
// One blit of a 1-bit mask (0 = ink, 1 = paper): the mask's 0 bits become
// `text` and its 1 bits `bk` on the way to the destination.
struct GxBlitStep {
  DWORD rop;
  COLORREF text, bk;
};
// Blits the mask with its top-left at (x, y) into dc, one step after the
// other; the destination's text and background colours are restored after.
// False when no memory device context could be made.
bool gxBlitMask(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, HBITMAP mask,
                std::initializer_list<GxBlitStep> steps);
