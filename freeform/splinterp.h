// Cubic interpolation: the spline through a point buffer's points, with
// natural ends or given second and second-to-last control points, its
// chord-length knots and the tridiagonal system it solves.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"
#include "model/vect.h"

// End conditions of splInterpolate.
inline constexpr int32_t kSplNaturalEnds = 0;
inline constexpr int32_t kSplGivenEnds = 1;

// The largest buffer whose cubic fits the 16-bit counts: n points make
// (n - 1) * 3 + 1 points in the piecewise form.
inline constexpr int32_t kSplMaxThroughPoints = 10923;

// The piecewise cubic through the buffer's points (read at a stride of
// `stride` doubles; only 3 is accepted), both forms marked as made through
// points, the piecewise one selected. Natural ends for kSplNaturalEnds;
// for kSplGivenEnds the second control point is `start` and the
// second-to-last `end`. Consecutive repeats (within 1e-8) are first taken
// out of the buffer with one beep; a system that still cannot be solved
// drops the buffer's last point (one beep each) and retries with natural
// ends. Null for no points, a null buffer, a stride other than 3, a
// coordinate that is not finite, or more than kSplMaxThroughPoints points.
Spline* splInterpolate(XPolyLine* points, int32_t stride, int32_t ends, const double* start, const double* end);

// k zeros, the normalised running chord lengths (or i / (n - 1) when
// uniform) of points 1 .. n - 1, then k ones from the last sum on: 2k + n - 2
// knots. 0, or the normalisation's code when the points do not spread.
int32_t splChordKnots(const Vect3* points, int32_t n, int32_t k, double* knots, int32_t uniform);

// The n x 3 matrix, a row per equation (sub-diagonal, diagonal,
// super-diagonal), factored in place without pivoting: the sub-diagonal
// then holds the multipliers. 0, or the failed division's code.
int32_t splTridiagFactor(double (*matrix)[3], int32_t n);
// Solves the factored system for the right-hand side rhs (left as it is)
// into out[0 .. n - 1]. 0, or the failed division's code.
int32_t splTridiagSolve(const double (*matrix)[3], double* out, const double* rhs, int32_t n);
