// The loop built-ins: "aPolyFace" (faces of a curve network), "aPolyLine"
// (one closed chain) and "aLoopSetJoint" (where two curves meet smoothly).
#pragma once

#include <cstdint>

// Group of curves and clumps, split flag; out the group of the face pcurves.
int aPolyFace(void* group, int32_t split, void** out);
// Group forming one closed chain; out a group of its pcurve, or null.
int aPolyLine(void* group, void** out);
// Marks (flag non-zero) or clears the joint where the group's first two
// curves meet.
int aLoopSetJoint(void* group, int32_t flag);
