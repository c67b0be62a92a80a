// The free-form curves' base class "myCurve" under "curve", and the classes
// registered under it. It answers the snap assistant's questions (nearest
// point, foot of a perpendicular, tangent from a point, tangent
// perpendicular to a direction) numerically: box subdivision, bisection and
// Newton steps on the curve's evaluation, mostly on a copy of the curve in
// device space so that the tolerances are in pixels.
#pragma once

#include <cstdint>

struct GObj;
struct ArcObj;
struct ArcIsect;

uint16_t myCurveClass();
int32_t myCurveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// Registers "myCurve" under the curve class, then the spline class under it.
void myCurveInit(uint16_t curveCls);

// ---- Query state ------------------------------------------------------------------
// One set for the whole program (one thread); every query sets what it uses.
struct McState {
  double best;        // squared distance of the best point so far
  double bestT;       // and its parameter
  bool found;         // a leaf was solved
  double resolution;  // a bisection may stop on steps below this
  double maxDist;     // largest squared distance still of interest
  double leafSize;    // boxes measuring at most this are bisected
  bool threeD;        // x, y and z, else x and y
  double tol;         // the dead zone of mcSignTol
};
McState& mcState();

// -1, 0 or 1 with |x| <= the query tolerance counting as 0.
int32_t mcSignTol(double x);
// The query tolerance from the curve's box over [0, 1]: 1e-8 times its
// largest absolute coordinate. False when there is no box.
bool mcSetTolerance(GObj* curve);
// The octagonal size of a box (six doubles) over the mode's dimensions.
double mcBoxMeasure(const double* box);
// Squared smallest and largest distance from p to the box, per the mode.
void mcBoxDist(const double* p, const double* box, double* nearest, double* farthest);

// ---- Queries -----------------------------------------------------------------------
// Nearest point to the device point p (message 318): 0 with the squared
// device distance and the parameter, 1 when none lies within reach.
int mcNearest2d(GObj* curve, const double* p, double resolution, double* dist2, double* t);
// Nearest point in space to the world point p for the pixel size s: 0 with
// the parameter and the point, 1 when none.
int mcNearest3d(GObj* curve, const double* p, double s, double* t, double* point);
// Foot of the perpendicular from q, starting near n (message 349): 1 found.
int mcPerp(GObj* curve, const double* n, const double* q, double* t, double* point);
// Tangent from the outside point g, near n (message 351): 1 found.
int mcTanFromPt(GObj* curve, const double* n, const double* g, double* t, double* point);
// Where the tangent is perpendicular to the direction v, near n (message
// 350): 0 found, -1 not.
int mcTanNormalDir(GObj* curve, const double* n, const double* v, double* t, double* point);

// ---- Pieces ------------------------------------------------------------------------
// Crossings of two curves: a spline with the chord of the other curve (its
// points at 0 and 1; its callers pass lines), otherwise the general
// intersection with tolerance 0.0001. Fresh arrays (uFree them; null when
// none) of the parameters on a and on b; the count.
int32_t mcIntersect(GObj* a, GObj* b, double** paramsA, double** paramsB, int32_t* count);
// A line along p -> q reaching beyond the curve's box: flag 1 extends it
// past p, flag 2 past q. Null when p and q coincide or the curve has no
// finite box.
GObj* mcLineAcross(GObj* curve, const double* p, const double* q, int32_t flags);
// The line through c and g, reaching beyond the curve's box on both sides;
// null when they coincide.
GObj* mcLongLine(GObj* curve, const double* g, const double* c, double dist);
// A copy transformed by the current output transform (identity without a
// view), or null.
GObj* mcDeviceCopy(GObj* curve);

// The general intersection for arcs in planes at an angle (the arc
// geometry's seam): the count, with out filled as arcArcIntersect's.
int32_t mcArcIntersect(const ArcObj* a, const ArcObj* b, uint32_t flags, ArcIsect* out);
