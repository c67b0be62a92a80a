// The point buffer XPolyLine (its C record is in splinec.h): growing, drawing,
// and the spline tool's buffer and type, which the tool and the buffer share.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

inline constexpr int32_t kXplGrowPoints = 32;
inline constexpr int32_t kXplGrowMarks = 10;
inline constexpr int32_t kXplMaxCount = 32767;

// The spline tool's types: through points (the initial one) or control points.
inline constexpr int32_t kSplToolThrough = 1;
inline constexpr int32_t kSplToolControl = 2;

// A new block for the given capacities (kept within 0 .. 32767): the points
// and marks that fit are kept, the counts cut to them; changed = 1.
void xplGrow(XPolyLine* buffer, int32_t points, int32_t marks);
// The polyline through the points, then one segment per mark from its vertex
// to its point, in world coordinates through the current line font.
void xplDraw(const XPolyLine* buffer);

// The distance of two points as the repeat test measures it: infinite,
// not NaN, when finite points differ by more than a double holds.
double xplDistance(const double* a, const double* b);

int32_t splToolType();
void splSetToolType(int32_t type);
// The tool's buffer, made on first use with room for 32 points and 10 marks.
XPolyLine* splToolBuffer();
// Frees the tool's buffer and puts the type back to through points.
void xplClose();
