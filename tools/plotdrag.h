// Dragging a sheet's plot area with the mouse ("aCreatPlot"): a press near
// a plot corner brings that corner under the pointer, then the area follows
// the pointer while the button is held.
#pragma once

#include <cstdint>

#include "classes/clstool.h"

// The tracking step of the drag: data is the drag's record.
int plotDragFeedback(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void* data);
// Tracks one point from the button-down pixel; vwToolOps.creatPlot.
int plotCreate(const int32_t start[2]);
