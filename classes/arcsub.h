// The arc's three constructions: "arc3pt" through start, middle and end,
// "arcctr" from centre, start and end with its plane normal kept, "arctan"
// from start, a tangent handle and end; each keeps the points it was given
// and derives centre, radius and sweep from them.
#pragma once

#include <cstdint>

#include "classes/arc.h"
#include "model/gobj.h"

uint16_t arc3ptClass();
uint16_t arcctrClass();
uint16_t arctanClass();

// The class inits, in the arc init's order; the exit frees their check lists.
void arc3ptInit();
void arcctrInit();
void arctanInit();
void arcSubExit();

// A tangent arc into the slot (a new one when it is empty).
void arctanSet(GObj** slot, const double* start, const double* handle, const double* end);
// After a start or end was set: the ends go back onto the circle of the
// radius, or the radius follows when both ends agree.
void arcctrKeepRadius(ArcObj* a);

extern "C" {
// A new three-point arc (a circle through the three with full).
GObj* arcMake3Pt(const double* start, const double* middle, const double* end, int32_t full);
// A new open centre arc.
GObj* makeArc(const double* start, const double* centre, const double* end, const double* normal);
// A new centre circle through the point.
GObj* circle2Pt(const double* centre, const double* point, const double* normal);
// A centre arc into the slot: a new one when it is empty, else the slot's
// arc turned into one. Radius from the distance of centre and start; with
// full a whole circle, else the end's angle in the frame gives the sweep.
void arcFromCenter(GObj** slot, const double* start, const double* centre, const double* end, const double* normal,
                   int32_t full);
}
