// The model and work-plane built-ins the view built-ins' table registers.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

int vwOpCurModelX(int32_t* has);
int vwOpModelWithName(FeText name, void** out);
int vwOpCurWPlane(void** out);
int vwOpSetWPlane(void* plane);
int vwOpWPlaneFind(FeText name, void** out);
int vwOpWPlaneNames(int32_t* count);
// aPlaneToWorld, aPlaneToWorldV, aWorldToPlane, aWorldToPlaneV: the kind is
// the built-in's constant; the plane argument is always the current plane.
int vwOpWPXVect(int32_t kind, const FeArgSlot* in, int32_t plane, FeArgSlot* out);
