// The spline tool: a spline drawn point by point, through its points or by
// its control points, with a preview that follows the mouse, continuation
// of the spline it stored last, undo of each point, and the insertion of a
// control point where the user clicks.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

// Device units within which a click on a spline counts as on a breakpoint.
inline constexpr double kSplBreakSnap = 3.0;
// At most this many splines under one click get a control point.
inline constexpr int32_t kSplMaxClicked = 4;

// Adds one point: tracked with snapping from the device point (two numbers,
// rounded to 16-bit integers) when screen is given, else the work-plane
// point. The spline made is stored and made current; the tool continues the
// current object when it is the spline the tool stored last. 0, errNoDoc
// without a current model, FE_RANGECHECK for a point that is not finite.
int splToolAddPoint(const double* screen, const double* planePoint);
// The "lastPt" put: the last point of the spline being built replaced by the
// world point; nothing is added when the tool has no spline to continue.
int splReplaceLastPoint(const double point[3]);
// One preview step with the point (a preview drawn in exclusive-or over the
// previous one); update makes the point the last point. An add flag of 0 does
// nothing: the next step erases what the previous position drew.
void splTrackStep(const double* point, int32_t add, int32_t update);
// The undo of a tool step: the restored spline (null for none) becomes the
// tool's current and last one, the buffer refilled from it; its own inverse
// is recorded.
void splTrackUndo(void* restored, int32_t value, void* other);
// "aEndSpline": the control polygon of the current spline taken off the
// screen and out of its flags, the current spline forgotten, the buffer
// emptied. 0.
int splToolEnd();
// A spline's defining points were edited: when it is the spline the tool is
// building, the buffer is refilled from it.
void splToolEdited(Spline* spline);
// The tool's current preview or spline, and the spline it stored last.
Spline* splToolCurrent();
Spline* splToolLast();
// Drops the tool's splines (before the classes stop).
void splToolClose();

// The splines under the device point (at most kSplMaxClicked, each with a
// reference the caller drops) and the snapped world point: 0, or 1 with
// none.
int splFindSplinesAt(const int32_t screen[2], Spline** found, int32_t* count, double world[3]);
// t moved onto the breakpoint that starts its span, or the next one, when
// the curve there lies within kSplBreakSnap device units of it.
double splSnapToBreak(Spline* spline, double t);
// "aAddControl": a control point inserted into every spline under the
// device point, where the click lies nearest the curve. 0, or 1 when no
// spline is there.
int splAddControl(const int32_t screen[2]);
