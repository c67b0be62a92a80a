// The loop built-ins: "aPolyFace" (faces of a curve network), "aPolyLine"
// (one closed chain), "aLoopSetJoint" (where two curves meet smoothly) and
// "aLoopDiv4" (the grid a four-sided face would be divided into).
#pragma once

#include <cstdint>

// Group of curves and clumps, split flag; out the group of the face pcurves.
int aPolyFace(void* group, int32_t split, void** out);
// Group forming one closed chain; out a group of its pcurve, or null.
int aPolyLine(void* group, void** out);
// Marks (flag non-zero) or clears the joint where the group's first two
// curves meet.
int aLoopSetJoint(void* group, int32_t flag);
// Previews the Coons grid of every four-sided pcurve of the group, n1
// divisions along sides 1 and 3, n2 along sides 2 and 4; nothing is made.
// FE_RANGECHECK (nothing drawn) for a count below 1.
int aLoopDiv4(void* group, int32_t n1, int32_t n2);
// The built-in as scripts reach it: drawn in the current view.
int aLoopDiv4InView(void* group, int32_t n1, int32_t n2);
