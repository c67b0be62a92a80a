// Planes, lines and circles in closed form, and a small linear solver.
// Nothing here allocates or keeps state. A line is A + t·D (t = 0 at A,
// t = 1 at A + D); a PlaneEq is n·p + d = 0 and is never normalised here.
#pragma once

#include <cstdint>

#include "model/vect.h"

// Largest system geomSolveLinear takes and largest dimension of geomLinePtDist.
inline constexpr int32_t kGeomMaxDim = 8;

// geomLinePtDist: the line runs on past both ends.
inline constexpr int32_t kGeomUnbounded = 0x1;
// geomLineLineClosest: leave tA (bit 0) or tB (bit 1) out of the range test.
inline constexpr int32_t kGeomFreeA = 0x1;
inline constexpr int32_t kGeomFreeB = 0x2;

extern "C" double* wpMakePlane(const double* normal, const double* point, double* plane);
// As wpMakePlane; direction may already be the first three elements of plane.
extern "C" double* planeDirPt(const double* direction, const double* point, double* plane);
// Normal (p3 - p2) × (p1 - p2) through p2; a degenerate triple gives a zero normal.
double* planeFrom3Pt(const double* p1, const double* p2, const double* p3, double* plane);
// The points equidistant from p and q.
double* planeBisect2Pt(const double* p, const double* q, double* plane);
// Common point of three planes: geomSolveLinear's result.
int planeIntersect3(const double* plane1, const double* plane2, const double* plane3, double* point);
// Where the line through point along direction meets the plane: 0, or -1
// (out = point) when the line is parallel to it.
extern "C" int wpLineToPlane(const double* direction, const double* point, const double* plane, double* out);
// Foot of the perpendicular from point: 0, or -1 for a vanishing normal.
int wpProjectPt(const double* point, const double* plane, double* out);

// Nearest point of the line A→B to P in n ≤ 8 dimensions. Outputs may be null.
// 1 when t is free (inside the segment or unbounded); 0 when clamped to an
// end or when A and B coincide.
int geomLinePtDist(int32_t n, const double* a, const double* b, const double* p, int32_t flags, double* t,
                   double* distSq, double* foot);
// Parameter of the projection of P on A + t·D: 0, or -9 (t unchanged).
int geomLinePtParam(int32_t n, const double* p, const double* a, const double* d, double* t);
// Where A + t·D meets the plane through Q with normal N: 0, or -9 when parallel.
int geomLinePlaneParam(int32_t n, const double* q, const double* normal, const double* a, const double* d,
                       double* t);
// Closest points of two lines; outputs may be null. 1 when they lie within
// tol of each other and both parameters within [-tol, 1 + tol]; 0 otherwise;
// 0 with nothing written for parallel lines.
int geomLineLineClosest(const double* a, const double* da, const double* b, const double* db, double tol,
                        int32_t flags, double* ta, double* pa, double* tb, double* pb);
// The same closest points computed directly: -1 for parallel lines (nothing
// written), 1 when both parameters lie in [0, 1], else 0.
int geomSegSegIntersect(const double* a, const double* da, const double* b, const double* db, double* ta,
                        double* pa, double* tb, double* pb);
// 1 when the transform mirrors (its 3×3 part is left-handed).
int geomOrient3Pt(const double* m);

// In the xy plane (z neither read nor written). 1 when they do not meet;
// else 0 with out1 at the larger and out2 at the smaller root.
int geomLineCircle2(const double* p0, const double* d, const double* c, double r, double* out1, double* out2);
// 1 when they do not meet (coincident circles included); else 0 with out1 on
// the left of C1→C2 and out2 on its right.
int geomCircleCircle2(const double* c1, double r1, const double* c2, double r2, double* out1, double* out2);

// Solves the n rows a·x + c = 0 (each row n coefficients then c), changing
// rows and the row pointers in place: 0, -3 for n > 8, -4 for a row with no
// coefficient of 1e-10 or more, -1 for a vanishing pivot.
int geomSolveLinear(int32_t n, double** rows, double* x);
