// Subdivision: a curve cut into pieces of equal length.
#pragma once

#include <cstdint>

struct GObj;
struct Group;

using SubDivideFn = void (*)(GObj* piece, void* data);

// Passes n pieces of equal length, from the start, to fn; 0, -1 (not a
// curve or wall, or a piece was not made), 277 on a break, or the length
// query's error.
int subDivideCurve(GObj* curve, int32_t n, SubDivideFn fn, void* data);
// "aSubDivide" without the interpreter: 0 with the new group, or 277 with
// null.
int subDivideGroup(Group* g, int32_t n, Group** out);

// "aSubDivide".
void subDivideInit();
