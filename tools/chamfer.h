// Chamfers: a line across the corner of two curves at given distances from
// it (or a distance and an angle), and the re-making of such lines.
#pragma once

#include <cstdint>

struct CornerRec;
struct GObj;

// Finds the corner and moves pA, pB to the chamfer points, trimming the
// curves the type names (bit 1 A, bit 2 B). 0, -1 without both curves, -2
// for an angle whose sine vanishes, or the corner's failure.
int chamferSolve(CornerRec* r, int32_t type);
int chamferFromPicks(double radius, int32_t flags, void* data);
// Re-makes the line as a chamfer between its neighbours; 0 or the failure.
int chamferRedo(GObj* line, int32_t mode, double distance, double angle);

// "aChamfer2Add", "aReChamfer".
void chamferInit();
