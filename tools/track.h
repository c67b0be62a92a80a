// Current objects and line tracking: the objects a drawing command has made
// and the points its next step may start from (per model, with undo), the
// current-point marker, and the built-ins that track, continue, back up and
// end a command.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

struct GObj;
struct ModelVars;

// The current model's working record, or null without a current model.
ModelVars* trackVars();

void curObjAdd(GObj* obj);
// 0, -1 when not in the list, errNoDoc without a current model.
int32_t curObjRemove(GObj* obj);
// The newest object, dropped from the list, with a reference the caller
// releases; null when there is none or it lay on ".temp" (then deleted).
GObj* curObjPop();
// The newest point becomes the current point; the oldest of 16 goes.
void lastPtsAppend(ModelVars* v, const double point[3]);
// Shows or hides the current-point marker; a null point keeps the point.
void curPtMarkSet(int32_t visible, const double point[3]);
// Sets the current model's changed bit (the objects changed).
void curObjChanged();
// Whether the current model's changed bit is set.
bool curObjsChanged();
// Whether the command in progress draws lines from its current point, so
// that the hover assistant shows the next one as a rubber line between
// clicks; set by the line steps of "aLineTrack", cleared when a command or
// a tool starts.
bool trackRubberWanted();
void trackRubberOff();
// Whether the last "aLineTrack" placed a start point by a drag: the pointer
// went 8 pixels or more from the press with the button held. The button may
// be up by the time the script asks, when the release was read together
// with the moves: what the hand did decides, not how soon it was read.
bool trackStartDragged();

// The built-ins' work.
int32_t aLineTrack(const FeArgSlot* screen, int32_t mode);
int32_t aCmdEnd();
int32_t aNewCurrent();

// Registers the tracking built-ins and the "last" and "current" enumerators.
void trackInit();
void trackRegisterEnums();
void trackClose();
