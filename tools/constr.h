// Three-point arc constructions: the feedback and tracking step of the
// three-point tools, the arc through three points made tangent to the curves
// they were snapped on, and the length-to-parameter inversion.
#pragma once

#include <cstdint>

#include "classes/clstool.h"

struct GObj;

// The circle through three points: where the bisecting planes of p0, p1 and
// of p2, p1 meet the plane of the three. 0, or non-zero for collinear points.
int circumCentre(const double p0[3], const double p1[3], const double p2[3], double centre[3]);
// Slides c along its object until it is the foot from the centre of the
// circle through a, b and c; the number of moves.
int32_t arc3PtSlide(double centre[3], const IePoint* a, const IePoint* b, IePoint* c, double e, double x);
// The arc through the three entries, tangent to the curves the points
// snapped 'o' were on (their points move to the tangency points).
void arc3PtTangent(IePoint* e0, IePoint* e1, IePoint* e2, int32_t full, GObj** slot);
// The feedback of the three-point tools for ieTrack.
void arc3PtFeedback(int32_t mode);
int arc3PtStep(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void* data);

// The three-curve fillet once the buffer holds its picks: the arc tangent
// to the three curves, the middle one deleted and the outer ones trimmed as
// the entries' spare words ask. 0, or kNeed3Curves (the buffer cleared).
int fillet3Complete(int32_t full);

// The full-circle flag the three-point tools share.
int32_t& arc3PtFullCircle();

// The parameter at which the length from the curve's start is length: 0,
// -1 when 8 steps did not converge (t holds the last estimate), 277 on a
// break, or the length query's error.
int objLengthToParam(GObj* curve, double length, double tolerance, double* t);

// "aFillet3Add", "aArc3PtTrack", "aArclenTrack".
void constrInit();
