// Line fonts and the dash engine: the program-wide table of named dash
// patterns, and the engine that cuts world-coordinate lines into pen-down and
// pen-up pieces while a pattern is current, its position carrying over from
// one line to the next.
#pragma once

#include <cstddef>
#include <cstdint>

struct NamedTbl;

extern "C" {

// One block: this header, then count dash lengths, then count scaled
// lengths; the two pointers point into the block. Plug-ins see this layout.
struct LnfontDash {
  int32_t count;        // always even
  float* dashes;        // pattern units; even positions drawn, odd ones gaps
  float total;          // sum of the dashes (1.0 until summed)
  uint32_t stamp;       // bits of the spacing the scaled values use; ~0 never scaled
  float scaledTotal;
  float* scaled;
};

LnfontDash* lnfontAlloc(int32_t count);
void lnfontFree(LnfontDash* dash);
LnfontDash* lnfontSum(LnfontDash* dash);
void lnfontSet(LnfontDash* dash);
void lnfontSetSpacing(float x);
void lnfontSetPhase(float x);
void GetCurPhase(float* phase);
void GetCurDush(int32_t* n);
void SetCurDush(int32_t n);
void lnfontRescaleCur();
LnfontDash* linefontGet(int32_t number, LnfontDash** out);
int linefontNumToName(int32_t number, const char** text, int32_t* length);
}

static_assert(offsetof(LnfontDash, count) == 0);
static_assert(offsetof(LnfontDash, dashes) == 8);
static_assert(offsetof(LnfontDash, total) == 16);
static_assert(offsetof(LnfontDash, stamp) == 20);
static_assert(offsetof(LnfontDash, scaledTotal) == 24);
static_assert(offsetof(LnfontDash, scaled) == 32);
static_assert(sizeof(LnfontDash) == 40);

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
void linefontInit();
void linefontClose();
void linefontSelect(int32_t number);
int32_t linefontNameToNum(const char* name, int32_t length);
NamedTbl* linefontTable();
// Stores the absolute values of the dashes.
int linefontDefine(int32_t number, const char* name, int32_t length, int32_t count, const double* values);
void linefontFitScale(int32_t font, double length, uint8_t start, uint8_t end, float* factor);
