// The classes' OpenGL answers in the Custom edition: objects draw themselves
// into the current context of a shaded view (objmDrawGL), lights set up one
// OpenGL light each (objmGlLight).
#pragma once

#include <cstdint>

struct GObj;
struct Spline;

// Updates a changed object, sets its colour (unless the colour lock is on)
// and calls the per-object callback. 0.
int32_t gobjGLDraw(GObj* obj);
int32_t lineGLDraw(GObj* obj);
// In the current colour: a spline sets none of its own.
int32_t splineGLDraw(GObj* obj);
int32_t nurbSurfGLDraw(GObj* obj);
// Light 0 + number from the light's type, intensity and colour; -1 (nothing
// set) for an unknown type.
int32_t lightGLSetup(GObj* obj, int32_t number);
// Message objmGlLight with the number, through the object's class.
extern "C" int32_t glSendLightSetup(GObj* obj, int32_t number);

// The B-spline form GLU draws: the linked form of a piecewise spline, null
// when there is none.
const Spline* glDrawnForm(const Spline* s);
// k + n knots, the first k zero, the rest the stored ones.
void glSplineKnots(const Spline* s, float* out);
