// Text output: strings in the selected font drawn at a point of a text box,
// system fonts word by word (or character by character when the transform
// turns, shears or mirrors them), greeked when too small to read, and routed
// through a hook when one is set; vector fonts stroked in 24.8 fixed point.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

struct Style;
struct TextObj;

// Below this pixel height system text is drawn as filled boxes.
inline constexpr int32_t kFntGreekHeight = 6;
// The drawing mode (flag bit 4) that draws small text as characters and
// leaves the box operations undone.
inline constexpr uint32_t kFntDrawPlain = 0x10;
// Device moves and lines beyond this many pixels are not issued.
inline constexpr int32_t kFntDeviceMax = 32757;
// Vector pen widths: bold on screen, printing, otherwise.
inline constexpr int32_t kFntPenBold = 2;
inline constexpr int32_t kFntPenPrint = 5;

// Receives what would have gone to ExtTextOutA: the context, the top-left of
// the characters in device pixels, the characters with one advance each, and
// the angle of the text in tenths of a degree (0 upright).
using FntTextHook = void (*)(HDC dc, int32_t x, int32_t y, const char* chars, int32_t count, const int32_t* advances,
                             double angle);

extern "C" {
void fntSetTextHook(FntTextHook hook);
void fntClearTextHook();
}

// From a character's top-left to its baseline origin: `ascent` pixels down
// the characters turned by `tenths` of a degree, in whole pixels as the
// device steps it (to the nearest, halves up). Turned text is placed, and
// the PDF finds its baseline, by this one step.
POINT fntBaselineStep(int32_t ascent, double tenths);

// The transform turns, shears out of the plane or mirrors the text: system
// characters are then drawn one at a time.
bool fntNeedsTurnedText(const double* m);
// The text-to-device 2x2 part is axis-aligned (off-diagonal terms below 1e-9
// of the diagonal), with a positive x scale and y pointing up the screen.
bool xformIsUpright(const double* m);

// Draws system text at (x, y) in text units (y down from the box top, the
// baseline) under the current output transform; the width drawn, text units.
double fntSysDraw(double x, double y, const char* text, int32_t length);
// Draws vector text at (x, y), text units, y down; x advances by the pen's
// x times the vector scale.
void fntVecDrawString(double* x, double y, const char* text, int32_t length);
// The same under the current output transform without the text-box cut.
void fntVecText(double* x, double y, const char* text, int32_t length);
// One pen step of vector drawing in font units.
void fntVecEmit(int32_t pen, int32_t dx, int32_t dy);

// Selects the style and draws the string at (x, y) of the text box (x and y
// cut to the box when one is given); x advances by the width drawn.
void fntDrawString(TextObj* text, const Style* style, const char* chars, int32_t length, double* x, double y);

// Makes sure a PDF glyph-width table exists for the face.
void fntWidthTableEnsure(const char* face);
