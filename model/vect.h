// Vectors, square matrices, angles in turns and integer rounding: the
// numeric base every drawing class, view and tool builds on.
//
// Everything works on plain arrays of doubles. The general functions take the
// dimension n first; names ending in 3 are the three-dimensional forms. Each
// function writes through its output pointer and returns it unless noted, and
// an output may be the same array as an input.
#pragma once

#include <cstdint>

#include "base/util.h"

// A point or vector: x, y, z.
using Vect3 = double[3];
// A 4x4 transform in row-major order mapping a point as M·(x, y, z, 1): the
// translation is the last column and row 3 is (0, 0, 0, 1).
using Xform4 = double[16];
// A plane nx, ny, nz, d: the points p with n·p + d = 0 (n need not be unit).
using PlaneEq = double[4];

// vectDot count that applies one Xform4 row or a PlaneEq to a 3D point: the
// first operand has a fourth element added as a constant term.
inline constexpr int32_t kVectHomog3 = 0x403;

// What the vector library needs from above; start-up wires it.
struct VectSeams {
  // How a failed inversion that asks for a report is shown (id, text with its
  // kind letter, argument). Default: the text goes to the log.
  void (*userError)(int32_t id, const char* text, const char* arg);
};
extern VectSeams vectSeams;
// Puts every seam back to its default.
void vectSeamsReset();

// General n-vectors.
int vectEq(int32_t n, const double* a, const double* b);
extern "C" double* vectAdd(int32_t n, const double* a, const double* b, double* out);
extern "C" double* vectSub(int32_t n, const double* a, const double* b, double* out);
// Bits 8-15 of count set: homogeneous, n = low byte, result a[n] + Σ a[i]·b[i].
extern "C" double vectDot(int32_t count, const double* a, const double* b);
extern "C" double* vectInterpolate(int32_t n, double t, const double* a, const double* b, double* out);
double* vectExtrapolate(int32_t n, double s, const double* a, const double* b, double* out);
extern "C" void vectOrder(int32_t n, double* lo, double* hi);
void vectExpand(int32_t n, const double* p, double* lo, double* hi);
extern "C" double* vectCopy(int32_t n, const double* src, double* dst);
double vectDistSq(int32_t n, const double* a, const double* b);
double vectDist(int32_t n, const double* a, const double* b);
// Null (and out = v) when |v| is exactly 0.
extern "C" double* vectNorm(int32_t n, double s, const double* v, double* out);
extern "C" double* vectSet(int32_t n, double* out, ...);
extern "C" double* vectISet(int32_t n, double* out, ...);  // the values are int32_t
extern "C" double* vectZero(int32_t n, double* out);
double* vectAbs(int32_t n, const double* a, double* out);
double* vectNeg(int32_t n, const double* a, double* out);
double* vectRecip(int32_t n, const double* a, double* out);
extern "C" double* vectScale(int32_t n, double s, const double* a, double* out);
double* vectDivide(int32_t n, double s, const double* a, double* out);
extern "C" double vectMag(int32_t n, const double* a);
int32_t* vectScaleToInt(int32_t n, int32_t k, const double* a, int32_t* iout);
// Returns minus the number of elements clamped to the 32-bit range.
int32_t vectRoundToInt(int32_t n, const double* a, int32_t* iout);
// count: low byte = output rows (at most 4), bits 8-15 = dimension of p
// (0: same as the rows).
double* aPtTransform(int32_t count, const double* p, const double* m, double* out);
int32_t* vectXformToInt(int32_t count, const double* p, const double* m, int32_t* iout);

// Three-dimensional forms.
extern "C" int vectEq3(const double* a, const double* b);
extern "C" double* vectAdd3(const double* a, const double* b, double* out);
extern "C" double* vectSub3(const double* a, const double* b, double* out);
extern "C" double vectDot3(const double* a, const double* b);
extern "C" double* vectExtrapolate3(double s, const double* a, const double* b, double* out);
extern "C" double* vectCross(const double* a, const double* b, double* out);
extern "C" void vectExpand3(const double* p, double* lo, double* hi);
extern "C" double* vectCopy3(const double* src, double* dst);
double vectDistSq3(const double* a, const double* b);
extern "C" double PtDistance3(const double* a, const double* b);
extern "C" double* vectNorm3Scale(double s, const double* v, double* out);
extern "C" double* vectNorm3(const double* v, double* out);
extern "C" double* vectSet3(double* out, double x, double y, double z);
extern "C" double* vectZero3(double* out);
extern "C" double* vectNeg3(const double* a, double* out);
extern "C" double* vectScale3(double s, const double* a, double* out);
extern "C" double vectMag3(const double* a);
// out = M·(p, 1).
extern "C" double* vectXform3(const double* p, const double* m, double* out);
// Direction form: the translation is left out.
extern "C" double* vectXform0(const double* v, const double* m, double* out);
// The box (low corner, high corner) of the eight corners of box mapped by
// vectXform3; out may not be box.
void vectXformBox(const double box[6], const double* m, double out[6]);

// Scalars and angles (angles in turns: 1.0 is a full circle).
extern "C" double sqr(double x);
// Exact at every multiple of a quarter turn.
extern "C" void uCosSin(double t, double* c, double* s);
double uTurnsToRad(double t);
int uATan2(double y, double x, double* t);
// The angle whose cosine is a / r, in [0, 0.5]; |a| > r gives 0 or 0.5.
extern "C" int uACos(double a, double r, double* t);

// Square n×n matrices, row-major.
extern "C" double* xformIdentN(int32_t n, double* m);
extern "C" double* xformTranspose(int32_t n, const double* a, double* out);
// c = b·a: a applies first to a point.
extern "C" double* xformMult(int32_t n, const double* a, const double* b, double* c);
// c = b·aᵀ.
double* xformMultT(int32_t n, const double* a, const double* b, double* c);
// 0, or -1 when a is singular (shown through the user-error seam when report
// is non-zero). a is left alone; out may be a.
int xformInvert(int32_t n, const double* a, double* out, int report);
// LU decomposition of a in place with implicit partial pivoting; 0 or -1.
int ludcmp(double* a, int32_t n, int32_t* index, int32_t* parity);
// Solves one right-hand side b in place with ludcmp's output; 0 or -1.
int lubksb(const double* a, int32_t n, const int32_t* index, double* b);

// Transform builders: each writes "m followed by" a step (the step's matrix
// times m) to out, which may be m.
// A translation by v (v added to the translation column).
double* aTranslate(const double* m, const double* v, double* out);
// The step core about centre: translations by -centre, core, +centre.
double* xformAboutCentre(const double* m, const double* centre, const double* core, double* out);
// The first three rows (translation included) times factor: a uniform scale
// about the origin. Always 0.
int aScale(const double* m, double factor, double* out);
// The rotation about the axis through centre by the angle whose cosine is c
// and sine s, counter-clockwise seen from the axis tip. -1 with out = m when
// the axis has no length.
extern "C" int xformRotate(const double* m, const double* centre, const double* axis, double c, double s, double* out);
// The rotation about the axis through centre that turns the direction
// centre→from into centre→to (both taken across the axis). -1 with out left
// alone when the axis has no length or either direction lies along it.
int aPtRotate(const double* m, const double* centre, const double* from, const double* to, const double* axis,
              double* out);

// Two-dimensional helpers for plug-ins (Vect3 points, x and y read).
// Intersection of the infinite lines P1P2 and P3P4: 0, or 1 when parallel.
extern "C" int GetPointInter(const double* p1, const double* p2, const double* p3, const double* p4, double* out);
extern "C" void distPt(const double* a, const double* b, double* d);
extern "C" void GetTwoMax(const double* p1, const double* p2, const double* p3, const double* p4, const double* ref,
               double* far1, double* far2);
