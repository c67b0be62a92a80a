// The spline object class "spline": the messages a spline answers as a
// graphic object.
#pragma once

#include <cstdint>

int32_t splineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// Registers "spline" under the given parent, its attribute check list and
// the spline tool's built-ins, and starts the kernel's buffers.
void splineInit(uint16_t parent);
// Frees the attribute check list and the spline tool's buffer ("splineClose").
void splineExit();

struct GObj;
// The curve's start for the polygon selection: the first control point,
// divided by its weight when rational. False for anything but a spline.
bool splineFirstPt(GObj* spline, double point[3]);
// MakeSpline and splMakeSegment for the classes' spline seams, in terms of
// graphic objects: the slot's record is reused only when it is a spline.
GObj* splMakeSplineObj(int32_t order, int32_t count, int32_t form, const double* x, const double* y, const double* z,
                       const double* weights, const double* knots);
int splMakeSegmentObj(GObj** slot, const double p0[3], const double p1[3], int32_t flag);
