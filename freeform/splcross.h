// Crossings of a cubic spline with a straight segment: what the tangent and
// perpendicular snaps and the curve queries stand on.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

struct GObj;

// The crossings of the spline with the segment between the other curve's
// points at 0 and 1, searched in x and y, in increasing spline parameter.
// Each given slot receives a fresh array (uFree it; null when none was
// found) of the spline parameters and of the segment's parameters (0 at the
// segment's start, 1 at its end). 0, or 1 (nothing found) when the spline
// is not a non-rational cubic of dimension 3 in piecewise form.
int splLineIntersect(Spline* spline, GObj* other, double** splineParams, double** segmentParams, int32_t* count);
// The same with the segment given by its two end points.
int splSegmentIntersect(const Spline* spline, const double p0[3], const double p1[3], double** splineParams,
                        double** segmentParams, int32_t* count);

// The steps of the search, over the module's state for the current span.
// piece: x and y rows of four values; [lo, hi] its range within the span.
void splIntersectSpan(const double* x, const double* y, double lo, double hi, int32_t depth);
void splIntersectFlat(const double* x, const double* y, double lo, double hi, int32_t depth);
void splIntersectHalves(const double* x, const double* y, double lo, double hi, int32_t depth);
// Records the crossing at the local fraction of the span, with its point.
void splRecordHit(double fraction, const double point[2]);
