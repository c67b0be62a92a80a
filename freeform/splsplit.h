// New splines from parts of old ones: the piece between two parameters
// (message 310), the split at one parameter, the reversed spline, the join
// of two splines that meet, and the order raisings joining needs. The
// exported ones (splTrimBSpline, splReverse, splJoin) are in splinec.h.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

// Parameters this close to a knot are taken as the knot, so that no sliver
// span is cut off.
inline constexpr double kSplKnotSnap = 1e-5;
// Ends further apart than this do not join.
inline constexpr double kSplJoinGap = 0.001;

// Message 310: the piece from t0 to t1 (clamped to 0..1, backwards when
// t1 < t0, each snapped to a breakpoint within kSplKnotSnap) as a piecewise
// spline carrying the spline's object header. A null *slot receives the
// new piece; a slot holding the spline itself has the spline's body
// replaced by the piece's, so holders of the spline keep a valid record.
// Parameters that compare equal leave the slot alone. 0, or -1 when the
// spline has no B-spline form.
int splineReParam(Spline* spline, double t0, double t1, Spline** slot);

// The first of the n knots within kSplKnotSnap of t, else t.
double splKnotNear(double t, const double* knots, int32_t n);

// The parts before and after t as piecewise splines carrying the spline's
// selected flag (either out slot may be null): t <= 0 gives no part before
// and a copy after, t >= 1 a copy before and none after. 0, or -1 (nothing
// made) when the spline has no B-spline form.
int splSplitAt(Spline* spline, double t, Spline** before, Spline** after);
// The same parts as bare B-spline forms.
int splSplitBSplineAt(Spline* spline, double t, Spline** before, Spline** after);

// The reversed B-spline form alone (not marked as made through points).
Spline* splReverseBSpline(Spline* spline);

// A new piecewise spline of one order more, tracing the same curve, when
// the B-spline form's order is 2 or 3; otherwise the spline itself. Null
// when the raised spline would pass 32767 points or there is no B-spline
// form.
Spline* splRaiseOrder(Spline* spline);
