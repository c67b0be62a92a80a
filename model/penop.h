// The pen-width and arrowhead built-ins the attribute module registers.
#pragma once

#include <cstdint>

#include "fe/obj.h"

struct GObj;

// "!B": pushes the eight formatted widths (millimetres when set, else
// inches), then rebuilds the width list in that unit.
int aListPenSizes(int32_t millimetres);
// The widths in the unit the current document shows lengths in.
int aListPenSizesShown();
// "O": up to eight reals from the array become the first widths, and the
// current document's too; the result is that of reading the reals.
int aDefPenSizes(const FeObj* widths);

// Runs the script's arrowhead variables ("aArrowPt aArrowHeight
// aArrowWidth") and takes their values off the stack: x the width, y the
// height, z the point size; zeros when the script cannot give all three.
void arrowGetPrefs(double out[3]);

// Services of modules that are not built yet. Least defaults: no document;
// the arrowhead sizes read from the script variables; no object has a
// style word (start-up wires the line class's; arcs come with their class).
struct LineArrowSeams {
  // The current document's default arrowhead ends; null without a document.
  uint16_t* (*docArrowBits)();
  // The arrowhead sizes: x the width, y the height, z the point size.
  void (*arrowGetPrefs)(double out[3]);
  // The 16-bit style word of a line or an arc; null for anything else.
  uint16_t* (*styleWord)(GObj* obj);
};
extern LineArrowSeams lineArrowSeams;
void lineArrowSeamsReset();

// The style-word bits of arrowheads at a line's start and end, and of its
// line-style index.
inline constexpr uint16_t kArrowAtStart = 0x4000;
inline constexpr uint16_t kArrowAtEnd = 0x8000;
inline constexpr uint16_t kLineStyleIndexMask = 0x07FF;

// "QiRiB": group, arrowhead kind, an unused real, ends (1 start, 2 end, 3
// both), on. Sets the document's default ends, then gives the unlocked
// lines and arcs of the group the arrowhead style with the ends switched;
// -1, changing no object, when the style table is full.
int aLineArrow(void* group, int32_t kind, double unused, int32_t ends, int32_t on);
// Forgets that arrowheads were asked for before (tests).
void lineArrowReset();
