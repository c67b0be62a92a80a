// Drawing a spline object (message 302): its end markers, the spline tool's
// dotted buffer, the spans, and the handles with the tangent lines.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

// Point markers of the decorations.
inline constexpr int32_t kSplEndMarker = 8;
inline constexpr int32_t kSplLockedMarker = 4;
inline constexpr int32_t kSplSelectedMarker = 1;
inline constexpr int32_t kSplHandleMarker = 10;
// The drawing flag that leaves every decoration out.
inline constexpr uint32_t kSplPlainDrawing = 0x4;
// Curve-flag bits of the object header.
inline constexpr uint8_t kSplNoStartMarker = 0x02;
inline constexpr uint8_t kSplNoEndMarker = 0x04;
inline constexpr uint8_t kSplEndMarkers = 0x08;
inline constexpr uint8_t kSplEndsSwapped = 0x10;

// The decorations and spans that follow the parent's drawing, under the
// drawing flags read before it.
int splineDraw(Spline* spline, uint32_t drawFlags);
// Locked handles as marker 4, the others as marker 10 while control points
// show, the tangent lines in line font 1, then the selected handles as
// marker 1 in the selection colour.
void splDrawHandles(Spline* spline);
