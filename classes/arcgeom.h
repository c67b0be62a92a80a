// Arc geometry: angles in turns, an arc's parameter of a point, frame and
// plane, drawing as a device arc or a polyline, the rational quadratic
// B-spline, intersections with lines and coplanar arcs, what a transform
// makes of an arc, and the count of arcs centred at a point.
#pragma once

#include <cstdint>

#include "classes/arc.h"
#include "model/gobj.h"

// Angle of q − p in turns, in [0, 1); flip negates the y component first.
double vectAngle2(const double* p, const double* q, int32_t flip);

// The parameter of a point seen from the centre: points in the gap between
// the ends go to the nearer end (below 0 or above 1). A sweep of 0 gives 0.
double arcParamOfPoint(const ArcObj* arc, const double* point);

// The points of an arc as plain coordinates.
void arcStart(const ArcObj* arc, double out[3]);
void arcEnd(const ArcObj* arc, double out[3]);
void arcCentre(const ArcObj* arc, double out[3]);
void arcAxis(const ArcObj* arc, double out[3]);

// Radius and sweep from the points (the geometric part of the recompute):
// degenerate, sweep 0 and the huge radius; else the full circle's sweep 1
// or the end's parameter over a whole turn, and |start − centre|.
void arcRecompute(ArcObj* arc);

// unit((start − centre) × axis); zero when that vanishes.
double* arcPlaneNormal(const ArcObj* arc, double* out);
// 1 when the normal's z is negative.
int arcIsClockwise(const ArcObj* arc);
// axis := unit(normal) × (start − centre); nothing for a degenerate arc.
void arcSetNormal(ArcObj* arc, const double* normal);
// arcSetNormal when bit 0 of mask is set; always 0.
int arcSetNormalIf(ArcObj* arc, int32_t mask, const double* normal);
// Columns start − centre, axis, their cross product (withZ) or 0, and the
// centre: the transform of the unit circle onto the arc.
double* arcFrame(const ArcObj* arc, int32_t withZ, double* out);
// Centre, radius, start angle and end angle in turns, ascending (a clockwise
// arc runs from start angle − sweep to the start angle). Outputs may be null.
int arcStartEndAngles(const ArcObj* arc, double* centre, double* radius, double* a0, double* a1);

// Chords of the arc through the callbacks, within tolerance e of it: in the
// arc's frame (pushed on the output transform) while the steps run, the
// last point in world coordinates, exactly the arc's end.
int arcPolyline(ArcObj* arc, double e, ObjPtFn moveTo, ObjPtFn lineTo, void* data);
// The chord count arcPolyline takes: steps per turn (out, may be null) and
// the number of steps of the given sweep.
int32_t arcPolylineSteps(double radius, double sweep, double e, int32_t* stepsPerTurn);
// Draws the arc: the device arc when the line is solid and it manages, else
// the polyline; a degenerate arc as its segment (or a marker).
int arcDrawPath(ArcObj* arc);

// The rational quadratic B-spline of a sweep (turns, taken within [0, 1])
// of the unit circle mapped by frame: homogeneous control points (x·w, y·w,
// z·w) and weights w, 2n + 1 of them with n = ceil(4·sweep) (at least 1, at
// most 4: the arrays hold 9), and 2n + 4 knots (at most 12). Returns 2n + 1.
int32_t arcToNurbs(double sweep, const double* frame, double* x, double* y, double* z, double* w, double* knots);

// Where the line P + u·D meets the arc's whole circle, in ascending u: the
// count (0 to 2) with the arc parameters (outside [0, 1] off the arc), the
// line parameters and the points (three doubles each). Any output may be
// null. A degenerate arc meets it as its segment.
int32_t arcLineIntersect(const ArcObj* arc, const double* p, const double* d, double* arcT, double* lineU,
                         double* points);

// Intersections of two arcs. Bit 0 of flags keeps solutions beyond the
// arcs' ends. Coplanar circles meet along their radical line; arcs in
// planes at an angle go to the general curve kernel (the seam).
inline constexpr uint32_t kArcIsectUnbounded = 0x1;
struct ArcIsect {
  double tA[2];
  double tB[2];
  double point[2][3];  // midway between the two arcs' points
};
int32_t arcArcIntersect(const ArcObj* a, const ArcObj* b, uint32_t flags, ArcIsect* out);

// 0 when the 3×3 part keeps angles (its row and column lengths agree), 1 not.
int xformIsConformal(const double* m);
// What an arc becomes after a transform (called with the transformed arc):
// the arc itself, or a new elliptic arc or line carrying its header.
GObj* arcFixXform(ArcObj* arc, const double* m);

// Arcs of the current model, not degenerate, centred at the point.
int32_t arcCentreCount(const double point[3]);

// Plug-in entries.
extern "C" {
// 0, or −1 when the centre of a degenerate arc is asked (not written). The
// start angle is that of the start seen from the centre in x and y; the
// sweep is negated for a clockwise arc. Outputs may be null.
int32_t arcInfo(const ArcObj* arc, double* centre, double* radius, double* startAngle, double* sweep);
// Centre, start, end, unit normal, and the tangents (start − centre) × normal
// and (end − centre) × normal. Outputs may be null.
void arcData(const ArcObj* arc, double* centre, double* start, double* end, double* normal, double* startTangent,
             double* endTangent);
int32_t arcLineIntersect2(const ArcObj* arc, const double* p, const double* d, double* arcT, double* lineU,
                          double* points);
}

// Draws an arc that is no object: from start about centre to end (the same
// point object: a whole circle), in the plane of normal.
int arcDrawTemp(const double* start, const double* centre, const double* end, const double* normal);

// Modules the arc geometry reaches before they are built. Least defaults:
// no elliptic arc and no line are made (the arc stays as it is), and arcs
// in planes at an angle do not meet.
struct ArcGeomSeams {
  // The elliptic arc of centre and semi-axis vectors a and b from angle t0
  // to t1 (radians); null when none is made.
  GObj* (*ellipseArc)(int32_t centred, const double* centre, const double* a, const double* b, double t0, double t1);
  // A new unstored line from p0 to p1; null when none is made.
  GObj* (*lineMake)(const double* p0, const double* p1);
  // The general intersection of two curves, for arcs whose planes are not
  // parallel: the count with out filled as arcArcIntersect's.
  int32_t (*curveIntersect)(const ArcObj* a, const ArcObj* b, uint32_t flags, ArcIsect* out);
};
extern ArcGeomSeams arcGeomSeams;
void arcGeomSeamsReset();

// Forgets that the ellipse warning was shown (the close chain and tests).
void arcGeomClose();
