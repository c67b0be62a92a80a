// Point markers: the fourteen 8 x 8 bitmaps drawn at input points, control
// points and point objects, registered with the device layer at first use.
#pragma once

#include <cstdint>

#include "classes/classesc.h"

inline constexpr int32_t kPtMarkers = 14;

// ptDrawMode (classes/classesc.h) in the current drawing mode. Always 0.
int ptDraw(const double point[3], int32_t kind);
// The device layer's index of the marker, registering the fourteen first.
int32_t ptMarkerIndex(int32_t kind);
// Forgets the registration (tests that restart the device layer).
void ptMarkersForget();
