// The free-form curves' base class "myCurve" under "curve", and the classes
// registered under it.
#pragma once

#include <cstdint>

uint16_t myCurveClass();
int32_t myCurveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// Registers "myCurve" under the curve class, then the spline class under it.
void myCurveInit(uint16_t curveCls);
