// Spline handles: the points a spline is edited by (its ends, its points at
// the B-spline form's interior knots and the two tangent handles), made on
// first use and kept until freed.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

// What splMakeHandles answers when the B-spline form gives no handles.
inline constexpr int32_t kSplNoHandles = 999;

extern "C" {
// Makes the handles when the spline has none; 0. Exported to plug-ins.
int32_t MakeSplineControl(Spline* spline);
// The second and the second-to-last control point of the record, divided by
// their weights when it is rational.
void splTangentHandles(const Spline* spline, double start[3], double end[3]);
}

// n - k + 4 handles from the B-spline form of n points of order k: start,
// start tangent, the points at knots k .. n - 1, end tangent, end. Any old
// handles are freed first. 0, or kSplNoHandles (nothing made) for a count
// of 0 or less.
int32_t splMakeHandles(Spline* spline, const Spline* bspline);
// The same count, points and states; the old handles of to are freed.
void splCopyHandles(const Spline* from, Spline* to);
void splFreeHandles(Spline* spline);
// Handle i, made on demand; null outside the handles.
SplineHandle* splHandle(Spline* spline, int32_t i);
