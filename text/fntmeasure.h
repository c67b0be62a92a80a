// Text measuring: strings in the selected font measured and fitted, with the
// escapes dimension texts carry (0x01, a code, for the size escape one more
// byte), the same at every zoom.
#pragma once

#include <cstdint>

#include "text/fontc.h"

struct FontRec;
struct Style;
struct TextObj;

// Escape codes after kFntEscape.
inline constexpr uint8_t kFntEscape = 0x01;
inline constexpr uint8_t kFntEscNewLine = 10;
inline constexpr uint8_t kFntEscNewLine2 = 33;
inline constexpr uint8_t kFntEscSize = 37;
inline constexpr uint8_t kFntEscSuperOn = 40;
inline constexpr uint8_t kFntEscSuperOff = 41;
inline constexpr uint8_t kFntEscFraction = 47;
inline constexpr uint8_t kFntEscUpperBaseline = 64;
inline constexpr uint8_t kFntEscStack = 94;
// System text is output in runs of at most this many characters.
inline constexpr int32_t kFntRunMax = 128;
// No limit on a fit.
inline constexpr double kFntNoLimit = 1e20;

// One run of system text laid out: its characters and their positions in
// metrics units (x of each character's start, x[count] the run's end, and the
// baseline y, y down).
using FntRunSink = void (*)(const char* chars, int32_t count, const double* x, double y);
// An escape met while laying out, after its change of state: the pen (x, y)
// in metrics units, the ascent in use and the superscript ratio. The drawing
// makes its smaller fonts and the fraction slash here.
using FntEscSink = void (*)(uint8_t code, double x, double y, double ascent, double superRatio);

// The extent of n characters in the metrics font, less the italic overhang
// when not printing, times the size factor, truncated.
int32_t fntSysCharsWidth(const char* text, int32_t n);
// The sum of the single characters' extents in whatever font the metrics
// context holds, no factor applied.
int32_t fntCharsWidth(const char* text, int32_t start, int32_t count);
// Lays system text out from (x, y) in metrics units; each run goes to the
// sink when given. box (when given): least x, least y, greatest x, greatest y
// in text units, y up.
void fntSysText(double x, double y, const char* text, int32_t length, FntRunSink sink, double box[4],
                FntEscSink escape = nullptr);
// The measuring pen: steps scaled by the size factor and truncated; drawn
// steps add both ends to fntMeasureState's box.
void fntMeasureEmit(int32_t pen, int32_t dx, int32_t dy);
// Vector text walked glyph by glyph with the escapes applied to a pen at
// (*x, *y), font units: new lines, stacks, the size factor (then size()).
struct FntVecPen {
  int32_t* x;
  int32_t* y;
  void (*glyph)(const FontRec* rec, int32_t code);
  void (*newLine)(int32_t below);  // may be null
  void (*size)();                  // may be null
};
void fntVecWalk(const char* text, int32_t length, const FntVecPen& pen);
// The box of vector text in text units, y up.
void fntVecMeasure(const char* text, int32_t length, double box[4]);
// Selects the style and measures: system fonts 0, -descent, width, ascent.
void fntMeasureString(TextObj* text, const char* chars, int32_t length, const Style* style, double box[4]);
// 0, or -1 with zeros when no font is selected.
int fntAscentDescent(double* ascent, double* descent);
// System fit: count and width (text units) in, what fits out.
void fntSysFit(const char* text, int32_t* count, double* width);

// The view frames measure their titles here.
void fntConnectMeasure();
