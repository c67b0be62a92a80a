// Text measuring for scripts that size dialog items to their texts: a text's
// width and font metrics in pixels, a text block in dialog units, and the
// dialog base units.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// "aStrSize" (font string, style words, size, text): the font name from the
// font string, the size and style from the arguments; width, ascent, descent
// and internal leading in pixels. Offered to plug-ins under this name.
extern "C" int uiStrSize(FeText font, FeText style, int32_t size, FeText text, int32_t* width, int32_t* ascent,
                         int32_t* descent, int32_t* leading);
// "aStringWH" (font string, text): the text block (line breaks count) in
// dialog units, each rounded up; an empty text gives 0 and 0.
int uiOpStringWH(FeText font, FeText text, int32_t* width, int32_t* height);
// "aDialogUnits": the horizontal and vertical dialog base units.
int uiOpDialogUnits(int32_t* horizontal, int32_t* vertical);

// Pixels to dialog units, rounded up: 4 units to a horizontal base unit,
// 8 to a vertical one.
int32_t uiPixelsToDialogX(int32_t pixels, int32_t baseUnit);
int32_t uiPixelsToDialogY(int32_t pixels, int32_t baseUnit);
