// The rubber-band box: an outline dragged from an anchor while a mouse button
// is held, drawn and erased in exclusive-or in the current output window.
#pragma once

#include <cstdint>

// "aTrkBox" (x, y): the anchor and the corner where the button came up;
// 1 when the user interrupted (Esc or Pause).
int uiOpTrkBox(int32_t x, int32_t y, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
// The box's outline; nothing when the corners share an x or a y.
void uiTrkBoxDraw(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
