// Texts and leaders of the IGES reader: the general note's strings become
// placed text objects, a leader's segments lines.
#pragma once

#include <cstdint>

#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igesstate.h"

// One placed text: origin, text and its length, character height, angle in
// degrees, slant, colour number, whether it is narrowed to the box width,
// and that width. 1 when no text could be made.
int32_t buildText(const double* origin, const char* text, int32_t length, double height, double angle, double slant,
                  int32_t color, bool fit, double boxWidth);
// The factor that narrows a laid-out line of width `line` into `box`: 1 when
// it fits (or has no width), never below 0.7.
double fitRatio(double box, double line);

int32_t generalNote(char* line);   // 212: one text per string
int32_t leaderEntity(char* line);  // 214: lines at z = 0

// The arrow kind of a leader form 0 to 11 (others 0).
int32_t arrowKind(int32_t form);

// A text made by buildText while a subfigure definition is read keeps its
// size in a view of state 1.
extern bool igesInSubfigureDef;

// The current entry and stack depth of a reader that reads other entities,
// put back before it places its own result.
struct IgesKeep {
  IgesEntry entry = igesState.entry;
  int32_t depth = igesStackDepth();
  void restore() const {
    igesState.entry = entry;
    igesSetStackDepth(depth);
  }
};
