// Boundary trace: the outline of the region around a clicked point, walked
// beside the nearest curves on the screen and left as selected objects on
// the layer ".temp".
#pragma once

#include <cstdint>

struct GObj;
struct Group;

// One curve passage: the parameter range passed and which way.
struct TraceEntry {
  GObj* curve;        // a counted reference
  int16_t direction;  // 0 not yet known, 1 the parameter grew, -1 it fell
  double t0, t1;      // t0 <= t1
};

// The walk stops after this many steps, as after Esc: a drawing that never
// closes it would otherwise keep it going.
inline constexpr int32_t kTraceMaxSteps = 1000000;

// Traces from the pixel start of the current view; non-zero drawPath draws
// the walk. 0, -1 (no curve within 1000 pixels), -2 (the nearest point
// cannot be evaluated) with *out the group made (empty for -1 and -2), or
// errNonPlanar with nothing made and *out null. The group holds the copies,
// the gap lines and the whole curves whose selection was toggled.
int traceRun(const int32_t start[2], int32_t drawPath, Group** out);

// Next point of the walk from p with step s, within radius r pixels: 0, -1
// (no curve), -2 (no point on it). The curve slot's reference is replaced.
int traceStep(const double p[2], double s, int32_t r, GObj** curve, double* t, double foot[2], double next[2]);
// Whether A, met before B, joins B; their ranges are adjusted.
bool traceJoin(TraceEntry* a, TraceEntry* b);
double traceParamDist(double a, double b, bool closed);
// 0 or errNonPlanar.
int tracePlanarCheck(const TraceEntry* entries, int32_t count);

// "aTrace".
void traceInit();
