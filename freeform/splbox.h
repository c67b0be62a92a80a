// The geometry of a spline as an object: boxes of a parameter range, the
// flat test and the transformation of its control points and handles.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

// The interpreter's debug flag that boxes by sampling instead of the hull.
inline constexpr uint32_t kSplSampledBoxFlag = 0x8000000;

// Box of six doubles, minimum corner then maximum corner, widened by the
// range's points. Hull: the control points of the range's pieces (cut by de
// Casteljau), weight-divided. Sampled: the curve at k / 1000.
void splHullBox(const Spline* spline, double t0, double t1, double* box);
void splSampledBox(const Spline* spline, double t0, double t1, double* box);
// Message 304: starts from an empty box (1e50 .. -1e50), then the hull or,
// under the debug flag, the samples.
int splineSubBox(const Spline* spline, double t0, double t1, double* box);

// Message 352: 1 when every control point of the range's pieces lies within
// tol of the chord between its ends, else 0.
int splineIsFlat(const Spline* spline, double t0, double t1, double tol);

// Every control point through the 4 x 4 matrix (homogeneous 4-vectors when
// rational), and every handle as a point.
void splXformRows(Spline* spline, const double* matrix);
// Message 321: transforms the spline in place when the slot holds it (or is
// null), else a copy that the slot receives; both forms and the handles move,
// the screen cache is dropped and the result is marked changed. 0.
int splineXform(Spline* spline, const double* matrix, Spline** slot);
