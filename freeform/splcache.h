// The screen cache of a cubic spline: its device polyline in the view and
// output transform it was made for, which the pick test reads.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

struct View;

// One polyline of device points.
struct SplineCacheNode {
  int32_t count;
  int32_t capacity;
  int32_t* x;
  int32_t* y;
  SplineCacheNode* next;  // always null
};

struct SplineCache {
  View* view;
  int32_t xformId;
  // The output transform's first two rows: with no view (or a view whose
  // identifier stays) a changed transform still shows.
  double out[8];
  SplineCacheNode node;
};

// The cache points grow by this many at a time.
inline constexpr int32_t kSplCacheStep = 3;

// Drops the old cache and makes one for the current view and output
// transform: the spans of the transformed spline sent through ClipBezier2D
// with the plot hook collecting every device point (truncated). A rational
// spline is flattened to half a device unit instead (its homogeneous rows
// are no device cubic). The new cache, or null for a spline that is not a
// piecewise cubic.
SplineCache* splBuildScreenCache(Spline* spline);
void splFreeScreenCache(SplineCache* cache);
// Frees the spline's cache and clears the field.
void splDropScreenCache(Spline* spline);
// Whether the cache was made for the current view and its transform.
bool splScreenCacheCurrent(const Spline* spline);

// Message 319: 1 hit, 0 miss. Any order other than 4 hits.
int splinePickTest(Spline* spline);
