// The general built-ins that belong to no module of their own, the matrix
// built-ins the tools' scripts build transforms with, and the "program"
// dictionary.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// Registers the general built-ins in their fixed order. Those whose modules
// do not exist yet answer FE_UNIMPLEMENTED and log their name.
void miscOpsInit();

// Defines "program" (name: the product title, id: "PELM") in the current
// scope; 0 or the interpreter's error.
int programDictInit();

// Matrices are 16 doubles, row-major, mapping M·(x, y, z, 1). "M followed by
// T" is T·M. Each writes its result to out, which may be m.

// The first three rows (translation included) times factor: a uniform scale
// about the origin applied after m. Always 0.
int aScale(const double* m, double factor, double* out);
// m followed by the rotation about the axis through centre by the angle whose
// cosine is c and sine s, counter-clockwise seen from the axis tip. -1 with
// out = m when the axis has no length.
int xformRotate(const double* m, const double* centre, const double* axis, double c, double s, double* out);
