// Line fonts and the dash engine: the program-wide table of named dash
// patterns, and the engine that cuts world-coordinate lines into pen-down and
// pen-up pieces while a pattern is current, its position carrying over from
// one line to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/lnfontc.h"

struct NamedTbl;

inline constexpr int32_t kLnfontMax = 128;
// Fonts 0 to 3 are the device's own line styles.
inline constexpr int32_t kLnfontFirstDashed = 4;
inline constexpr uint32_t kLnfontNeverScaled = 0xFFFFFFFFu;

// Services of the view and device layers. Defaults: sheet scale 1.0, no
// view adjustment, no device (nothing drawn), no coordinate limit.
struct LnfontViewSeams {
  // The current sheet's scale; 1.0 without a sheet.
  double (*sheetScale)();
  // What this line's scaled dashes are divided by: the current view's scale
  // when it is not the sheet's draft view but shows the same model; else 1.
  double (*viewAdjust)();
  void (*gxMoveTo)(int32_t x, int32_t y);
  void (*gxLineTo)(int32_t x, int32_t y);
  void (*gxLineStyle)(int32_t style);
  // Device coordinates beyond +-this magnitude are never seen.
  int64_t (*deviceLimit)();
};
extern LnfontViewSeams lnfontViewSeams;
void lnfontViewSeamsReset();

// Not exported: scaling by the sheet, the packed phase, rescaling, the pen.
void lnfontSetScale(float x, float* old);
void lnfontSetPhaseIndex(int32_t packed);
void lnfontRescale(LnfontDash* dash);
void lnfontMoveTo(const double p[3]);
void lnfontLineTo(const double p[3]);
// The current record (null: solid) and the current point.
LnfontDash* lnfontCurrent();
const double* lnfontCurPoint();
// Forgets the engine state (start-up and tests).
void lnfontReset();

// The line-font table.
// The table with the device styles and the image's fonts, without the
// built-ins; linefontInit registers those too.
void linefontTableInit();
void linefontInit();
void linefontClose();
void linefontSelect(int32_t number);
int32_t linefontNameToNum(const char* name, int32_t length);
NamedTbl* linefontTable();
// Stores the absolute values of the dashes.
int linefontDefine(int32_t number, const char* name, int32_t length, int32_t count, const double* values);
void linefontFitScale(int32_t font, double length, uint8_t start, uint8_t end, float* factor);

// The "linefont" block of the compiled image: the fonts numbered 4, 5, ... up
// to the first missing number, each with its name and dashes (0 without a
// record). Little-endian words: k, the name offset, the dash offset
// (16 + 8k), the total size; k pairs (name length, dash count); the dashes
// as doubles; the names back to back and a closing "*".
inline constexpr char kLinefontBlock[] = "linefont";
std::vector<uint8_t> linefontBlock();
// Defines each stored font by name; false, defining nothing, when the
// block's counts and offsets do not fit its size.
bool linefontReadBlock(std::span<const uint8_t> block);
// Hands the current fonts to the image writer.
void linefontWriteBlock();
