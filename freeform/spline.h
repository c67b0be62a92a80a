// The spline record: its data block, the pairing of its B-spline and
// piecewise forms, allocation, copying, freeing, the constructors from point
// arrays and the accessors.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"
#include "model/vect.h"

inline constexpr int32_t kSplMaxOrder = 16;
// Counts are 16-bit fields that plug-ins read.
inline constexpr int32_t kSplMaxCount = 32767;

// The class index new splines get (0 until the spline class is registered:
// the kernel then makes bare records).
void splSetClass(uint16_t cls);
uint16_t splClass();

// Whether a B-spline form of this shape can be built and evaluated: order 2
// to 16, dimension 3, order <= count <= 32767, order + count finite knots
// that never fall and end above where they start.
bool splValid(int32_t order, int32_t dimension, int32_t count, const double* knots);

// Normalised knots that the piecewise form can hold: order knots at 0 and
// at 1, and no interior knot more than order - 1 times (a curve broken
// there has no piecewise form whose spans share their ends).
bool splClamped(int32_t order, int32_t count, const double* knots);

int32_t splDataSize(int32_t order, int32_t dimension, int32_t capacity, bool rational);
Spline* splineAlloc(int32_t order, int32_t dimension, int32_t capacity, bool rational);
// The spline itself (in *result too) when its capacity holds n points;
// else, when *result is the spline, its data block regrown in place, or a
// new copy of capacity n in *result. Null (result untouched) when n passes
// 32767.
Spline* splEnsureCapacity(Spline* spline, int32_t n, Spline** result);
void splCopyFields(const Spline* from, Spline* to);
// Method 313: a copy (with its linked form and handles) in *slot; 0.
int splineCopy(Spline* spline, Spline** slot);
void splFreeDerived(Spline* spline);
// The object header copied by the parent class (message 313), as a copy
// of the spline carries it; the class index stays the spline's.
void splCopyHeader(Spline* from, Spline* to);
// Exchanges everything but the object headers (and edit blocks) of two
// records, each linked form linking back to its new owner.
void splSwapBodies(Spline* a, Spline* b);
// One block of 3n (4n) doubles as consecutive rows; the caller frees *x.
double* splAllocRows(int32_t n, double** x, double** y, double** z, double** w, bool rational);
void splCopyBlock(const double* from, int32_t fromCapacity, double* to, int32_t toCapacity, int32_t dimension,
                  int32_t order, int32_t count, bool rational);
void splDump(const Spline* spline);

// MakeSpline's cases, returning the B-spline form alone.
Spline* splMakeBSpline(int32_t order, int32_t count, int32_t throughPoints, const double* x, const double* y,
                       const double* z, const double* w, const double* knots);
// The points are three doubles, four (x, y, z, w) when rational. The slot's
// spline is reused when it holds one; 0.
int splMakeSegment(Spline** slot, const double* p0, const double* p1, bool rational);
int splMakeQuadratic(Spline** slot, const double* p0, const double* p1, const double* p2, bool rational);
// A control-point cubic through the buffer's points; marks widen its room.
Spline* splMakeFromPoints(const Vect3* points, int32_t count, int32_t marks);
void splControlKnots(const Vect3* points, int32_t n, int32_t order, double* knots);

Spline* splLinkedForm(Spline* spline);
// Fresh copies of the B-spline form's arrays as MakeSpline takes them (w
// null unless rational); the caller frees each. 0, or -1 with nothing made.
int splCopyArrays(Spline* spline, int32_t* order, int32_t* count, int32_t* throughPoints, double** x, double** y,
                  double** z, double** w, double** knots);
// Fresh arrays (the caller frees them): the knots, or the points as three
// doubles each and the weights (null unless rational). The count, or -1.
int32_t splGetKnots(Spline* spline, double** knots);
int32_t splGetPoints(Spline* spline, double** points, double** weights);
int32_t splGetOrder(Spline* spline);
int splIsRational(const Spline* spline);
int splCollapseToPoint(Spline* spline, const double point[3]);
