// Pen widths and line styles: the eight physical pen widths selected by the
// top three bits of an object's style byte, turned into device pen widths for
// the screen or the printer; and the program-wide table of arrowhead styles
// that lines and arcs refer to by index.
#pragma once

#include <cstdint>

#include "model/penc.h"

inline constexpr int32_t kPenCount = 8;
inline constexpr int32_t kLnstyleMax = 2048;
inline constexpr int32_t kLnstyleGrowBy = 8;

// Services of the view layer. Defaults: the screen's pixels per inch, not
// printing, zoom over scale 1, the work plane's normal (0, 0, 1), no device, no
// document.
struct PenViewSeams {
  double (*screenRes)();
  bool (*isPrinting)();
  double (*zoomOverScale)();
  void (*workPlaneNormal)(double normal[3]);
  // Sets the device pen, in sixteenths of a pixel (negative: fixed width).
  void (*gxPenWidth16)(int32_t sixteenths);
  // The current document's eight pen widths; null without a document.
  double* (*curDocPenWeights)();
};
extern PenViewSeams penViewSeams;
void penViewSeamsReset();

void penInit();
// Selects the device pen of the style byte's pen number, recomputing the
// device widths when the printing state or the transform has changed.
void penSelect(uint8_t style);
// The pen number whose width is nearest (the lower on a tie).
int32_t penNearest(double width);
double penMaxWidth();
// Copies out the first count widths (count cut to 0..8), then takes the new
// ones when given; returns the count.
int32_t penWidthsSwap(int32_t count, const double* widths, double* old);
// The ";"-list of the widths, formatted in inches until a list in another
// unit is asked for.
const char* penSizeList();
void penSizeListBuild(bool millimetres);
// The list rebuilt in the unit the current document shows lengths in: what
// the user is shown and picks from.
const char* penSizeListShown();
// The device widths (sixteenths of a pixel) last computed.
const int16_t* penDeviceWidths();
// Start-up state again (tests).
void penReset();

// One arrowhead style: 38 bytes compared field by field on their bits.
struct LnStyle {
  uint8_t kind;
  uint8_t spare;
  float pointSize;
  float width;
  float height;
  double normal[3];
};

int32_t lnstyleFind(uint8_t kind, float pointSize, float width, float height, const double* normal);
int32_t lnstyleCount();
// Entry 0 for an index outside the table: style words come from files.
const LnStyle* lnstyleGet(int32_t index);
// Empties the table (tests).
void lnstyleReset();
