// Font selection: the loaded font a character style draws in, the vector
// scale and slant, the substitution of vector fonts, and the realisation of
// system fonts (a 48-unit metrics font for every width, a drawing font at the
// device's pixel height and angle).
#pragma once

#include <cstdint>

#include "platform/win/gdi_text.h"
#include "platform/win/types.h"
#include "text/font.h"

struct Style;

// Every system-font width is taken from a face at this cell height, so that
// layout does not change with the zoom.
inline constexpr int32_t kFntMetricsHeight = 48;
// A vector font drawn as its system substitute is this much larger.
inline constexpr double kFntSubstScale = 1.52;
inline constexpr const char* kFntSubstFace = "Arial";
// The face used when the platform offers no family at all.
inline constexpr const char* kFntDefaultFace = "Arial";
// Character-style flags.
inline constexpr uint16_t kFntBold = 0x1;
inline constexpr uint16_t kFntItalic = 0x2;
inline constexpr uint16_t kFntUnderline = 0x4;
inline constexpr uint16_t kFntStrikeOut = 0x10;
// Realised system fonts kept for a later selection of the same face, size
// and angle; the least recently used pair is deleted beyond this.
inline constexpr int32_t kFntRealisedMax = 32;

// The selection, program-wide: what the measuring and drawing code reads.
struct FntSelection {
  FontRec* font;  // null before the first selection and after its unloading
  uint8_t isSystem;
  uint16_t flags;
  double vecScale;  // drawing units per font unit
  double slant;     // x per font unit of height: italic vector fonts
  // Changed only by the size escape; every measurement uses it.
  double sizeFactor;
};
extern FntSelection fntSel;

// The realised system font.
struct FntSysFont {
  double pointSize;     // drawing units, at least 0.01
  int32_t pixelHeight;  // at least 1
  TEXTMETRICA metrics;  // of the metrics font
  double ratio;         // pixel height ÷ metrics height
  int32_t pixelAscent, pixelDescent;
  int32_t yAngle, xAngle;  // tenths of a degree, 0 to 3599
  HFONT metricsFont, drawFont;
};
extern FntSysFont fntSys;

// Takes the device's resolution for the text scale (the module start).
void fntSelectInit();
// Selects the style's font: 0, or -1 (nothing changed) when its font number
// names no loaded font.
int fntSelect(const Style* style);
// The view's scale times the zoom; without a view, the output transform's
// x scale over the device's vertical resolution.
double fntTextScale();
// Pixel height and angles from the current output transform, then the fonts.
void fntSysRealise(int32_t index, double size, int32_t width, int32_t flags);
// Vector fonts are selected as their system substitute while on.
void fntSubstVector(int32_t on);
// The font is going away: a selection of it is cleared.
void fntSelectForget(const FontRec* rec);
// Clears the selection and the size factor and deletes every realised font
// (the exit hook; tests).
void fntSelectReset();
// How many times a face was realised (a metrics and a drawing font made).
int32_t fntSysRealiseCount();

// For plug-ins. CreateSysFont realises the face (at most 31 bytes of it) at
// the pixel height and angle fntSysRealise last computed; the context is not
// used, and the answer is always 0 (the plug-in header declares one).
extern "C" {
int32_t CreateSysFont(HDC dc, const char* face, int32_t length, int32_t flags);  // 0
HFONT CurFont();
}
