// The scripts' NURBS surface built-ins: making a surface from arrays,
// logging one, the regions of curves in a rectangle, and removing the
// region under a click.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

int aNurbSurfMake(int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, const FeObj* xyz, const FeObj* uKnots,
                  const FeObj* vKnots, int32_t iu, int32_t iv, void** out);
int aNurbSurfMakeR(int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, const FeObj* xyz, const FeObj* weights,
                   const FeObj* uKnots, const FeObj* vKnots, int32_t iu, int32_t iv, void** out);
int aNurbSurfGet(void* group);
int aNurbSurfTrimLoops(void* group, const FeArgSlot* rect, void** out);
int aNurbSurfRemoveRegion(void* group, const FeArgSlot* point, double number);

// Registers the five in their fixed order (called by the class's init).
void nurbSurfBuiltinsInit();
