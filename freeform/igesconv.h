/* Free-form geometry as the IGES reader and writer plug-ins exchange it with
   the program: parametric splines (entity 112) and rational B-spline curves
   (entity 126) made into spline objects, a surface trimmed by boundaries of
   parameter-plane curves (x is u, y is v), and a surface's net read back.
   Plain C, so that plug-ins built by any C compiler call them; the seven that
   the plug-in interface library lists are declared again in
   hostlink/hostlink.h with the same types. */
#ifndef KX_FREEFORM_IGESCONV_H
#define KX_FREEFORM_IGESCONV_H

#include <stdint.h>

#include "freeform/splinec.h"

#ifdef __cplusplus
#include <vector>

struct Group;
extern "C" {
#else
struct GObj;
struct Group;
typedef struct GObj GObj;
typedef struct Group Group;
#endif

/* Ends of boundary curves no further apart than this in x and in y meet. */
#define KX_IGES_END_MATCH 0.0001

/* The spline of n polynomial segments (n from 1 to 10922, so that its 3n + 1
   points fit) over the breakpoints T[0 .. n], each segment's twelve
   coefficients AX BX CX DX AY BY CY DY AZ BZ CZ DZ in turn: a new piecewise
   cubic over n equal spans linked to its B-spline form. Null for a count
   outside that range or a value that is not finite. */
Spline* IGES112toTarvinSpline(int16_t segments, const double* breakpoints, const double* coefficients);

/* The part between v0 and v1 of the B-spline curve of degree M with K + 1
   control points (three doubles each, in the spline's stored form), K + M
   + 2 knots and, when polynomial is 0, K + 1 weights: a new piecewise
   spline. prop1 and prop2 are ignored. Null when M + 1 is outside 2 to 16,
   K + 1 is below M + 1 or above 32767, the knots fall, span nothing or
   break the curve (a knot repeated M + 1 times inside), a value is not
   finite, or v0 and v1 are one parameter. */
Spline* IGES126toTarvinSpline(int16_t upperIndex, int32_t degree, int32_t prop1, int32_t prop2, int32_t polynomial,
                              const double* knots, const double* weights, const double* points, double v0,
                              double v1);

/* The boundary's curves in chain order in *curves (a new array, uFree it,
   each entry holding one reference: release each with objDeRef) and their
   count: each next curve is the first unused one with an end within
   KX_IGES_END_MATCH of the chain's end; one met at its end is replaced by
   its reversed piece and deleted from its model. 0; 3 (logged, nothing
   handed out) when the chain cannot go on; -1 for an empty boundary. */
int32_t makeObjectTableLine(Group* boundary, GObj*** curves, int32_t* count);

/* The same on the caller's array, whose entries each hold one reference:
   ends match when nearer than the tolerance; the array is reordered in
   place, a curve met at its end released, deleted and replaced by its
   reversed piece. 0, or 3 (logged) when the chain cannot go on, the
   reversed pieces made so far then left in the array. */
int32_t checkObjectTableLine(GObj** curves, int32_t count, float tolerance);
int32_t checkObjectTableLineD(GObj** curves, int32_t count, double tolerance);

/* The unit square's four sides clockwise from (1, 0, 0), as
   makeObjectTableLine hands out curves. 0. */
int32_t igesUnitSquareLoop(GObj*** curves, int32_t* count);

/* Trims the last NURBS surface of the group by the unit square and the
   boundaries (the first the outer): 0 every boundary used; -1 none usable
   (the surface untouched); -7 the outer one failed, -8 another failed (the
   rest used); 2 no surface; 4 trimming failed. */
int32_t igesNurbSurfTrim(Group* surface, int32_t count, Group** boundaries);

/* A trimmed surface's regions as a reader marks them: region `index` is
   kept, every other removed. 0; -1 (nothing changed) for an object that is
   no NURBS surface or an index not below its region count. */
int32_t igesNurbSurfKeepRegion(GObj* surface, int32_t index);
/* Takes a surface's trim back: its regions with their trim curves freed,
   the trimmed mark cleared. 0; -1 for an object that is no NURBS surface. */
int32_t igesNurbSurfUntrim(GObj* surface);

/* The net's counts and orders (each output may be null); the v order, or
   0 (outputs 0) when the object is no NURBS surface. */
int32_t getNurbSurfInfo(GObj* surface, int32_t* nu, int32_t* nv, int32_t* orderU, int32_t* orderV);
/* Copies the net into the caller's arrays: nu * nv entries each for x, y,
   z (homogeneous) and w (1 when not rational), entry j * nu + i holding row
   i's point j; order u + nu u knots and order v + nv v knots. A null array
   is skipped. The v knots' count, or 0 when the object is no surface. */
int32_t getNurbSurfData(GObj* surface, double* x, double* y, double* z, double* w, double* uKnots, double* vKnots);

#ifdef __cplusplus
}

/* The normalised knots and rows (x, y, z, then the weights when there are
   four) of a B-spline of the order clamped at 0 and at 1: the first and
   the last non-empty span's polynomials carried out to the ends (the
   points before and after them dropped). False, nothing changed, when no
   span has width. */
bool igesClampKnots(int32_t order, std::vector<double>& knots, std::vector<std::vector<double>>& rows);
#endif

#endif
