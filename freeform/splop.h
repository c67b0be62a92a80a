// The spline built-ins: the spline tool's ("aTrackSpline", "aAddSplinePt",
// "aEndSpline", "aSplineType", "aAddControl"), a rational spline from
// explicit data, curves cut into pieces of equal length, and the log of a
// spline's data.
#pragma once

#include <cstdint>

// Pieces "aReparam" cuts each curve into.
inline constexpr int32_t kSplReparamPieces = 100;
inline constexpr double kSplReparamTolerance = 0.001;

// Registers the eight built-ins in their fixed order (from splineInit).
void splOpsInit();
