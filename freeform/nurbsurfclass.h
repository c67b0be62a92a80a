// The NURBS surface object class "nurbsurf" (under "surface"): the messages
// a surface answers, its divide-number attributes and its built-ins.
#pragma once

#include <cstdint>

int32_t nurbSurfMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// Registers the class under the given parent, the surface built-ins and the
// attribute check list.
void nurbsurfInit(uint16_t parent);
// Frees the attribute check list.
void nurbsurfExit();
