// NURBS surfaces: the NurbSurf record with its control net, normalised knots,
// row curves, iso-curves and trim regions; making, evaluating, rebuilding the
// iso-curves (cut to the regions when trimmed) and the document record.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"
#include "model/gobj.h"

struct IOStream;

inline constexpr uint8_t kNurbRational = 0x1;
inline constexpr uint8_t kNurbTrimmed = 0x2;
inline constexpr uint8_t kNurbPointsShown = 0x4;
inline constexpr uint16_t kTrimRegionRemoved = 0x1;
inline constexpr int32_t kNurbClassVersion = 4;
// The iso-curves' control points, IU·nv + IV·nu, stay below this.
inline constexpr int64_t kNurbMaxIsoPoints = int64_t{1} << 24;

// One row of the net: nv point flags (bit 0 selected), nv homogeneous points
// and, when rational, nv weights.
struct NurbRow {
  uint8_t* flags;
  double* points;  // 3 doubles a point
  double* weights;
};

// A closed loop of parameter-plane curves (x is u, y is v).
struct TrimLoop {
  double area2;  // twice the signed area, positive counter-clockwise
  GObj* first;   // chained through the header link, one reference each
  double leftmost[2];
  int32_t holeOf;  // -1 for none
  int32_t counter;
};

struct TrimRegion {
  uint16_t flags;     // kTrimRegionRemoved
  TrimLoop* loops;    // the outer loop first, then the holes
  int32_t loopCount;
  GObj* trimCurves;   // 3D curves, chained, one reference each
  GObj* pieces;       // parts of iso-curves inside, chained likewise
};

struct NurbSurf {
  GObj g;
  uint8_t flags;
  int32_t orderU, orderV;
  int32_t nu, nv;
  NurbRow* rows;
  double* uKnots;  // nu + orderU
  double* vKnots;  // nv + orderV
  GObj* owned;     // released with the surface or a new trim
  TrimRegion* regions;
  int32_t regionCount;
  Spline** rowCurves;  // nu B-spline curves of order v
  int32_t iu, iv;
  GObj** iso;  // iu curves at constant u, then iv at constant v
  double* evalRows;  // evaluation's working block over the row curves, or null
};

// The class index (0 until the class is registered) and the record of an
// object of the class, or null.
uint16_t nurbSurfClass();
void nurbSurfSetClass(uint16_t cls);
NurbSurf* nurbSurfOf(GObj* obj);

// Whether the net's shape is one the kernel builds: both orders and counts
// pass the spline validator with the knots given (null knots: shape only).
bool nurbSurfShapeValid(int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, const double* uKnots,
                        const double* vKnots);

// Points row by row (row i, point j at i·nv + j, homogeneous), weights
// likewise or null; IU below 2 becomes 2·nu, IV below 2 becomes 2·nv; knots
// normalised. 0 and the new surface in *result; -1 (nothing made) when the
// shape or the knots are refused.
extern "C" int32_t nurbSurfMake(int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, const double* points,
                                const double* weights, const double* uKnots, const double* vKnots, int32_t iu,
                                int32_t iv, GObj** result);
int32_t nurbSurfMakeNoIso(int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, const double* points,
                          const double* weights, const double* uKnots, const double* vKnots, int32_t iu, int32_t iv,
                          GObj** result);
// Sets the fields (the flags byte whole) and allocates rows and knots, zero.
void nurbSurfSetup(NurbSurf* s, int32_t orderU, int32_t orderV, int32_t nu, int32_t nv, int32_t iu, int32_t iv,
                   uint8_t flags);
// Fresh copies the caller frees (uFree): points (3·nu·nv, row-major),
// weights (null unless rational), u and v knots.
struct NurbSurfAll {
  int32_t orderU, orderV, nu, nv, iu, iv;
  double* points;
  double* weights;
  double* uKnots;
  double* vKnots;
};
int nurbSurfGetAll(NurbSurf* s, NurbSurfAll* out);
void nurbSurfAllFree(NurbSurfAll* all);

int nurbSurfIsTrimmed(const NurbSurf* s);
// fn gets the first curve of each loop of each region not removed.
void nurbSurfEnumTrimLoops(NurbSurf* s, ObjEnumFn fn, void* data);
// Region index keeps bit 0 clear, the others get it; -1 past the last.
int nurbSurfKeepRegion(NurbSurf* s, int32_t index);
// The 3D curve of a parameter-plane curve, made as the trim curves are;
// -1 for a missing argument or no curve.
int nurbSurfCurveOnSurface(GObj* curve, NurbSurf* s, GObj** result);

// The surface point at (u, v); derivative orders above 0 are logged and
// leave out alone. 0, or -1 when nothing was computed.
int nurbSurfEval(NurbSurf* s, double u, double v, int32_t derivative, double out[3]);
// The same by the algorithm as first stated (every row curve evaluated, a
// curve across them made, evaluated by the kernel's reference path and
// freed per point): the reference the fast path is tested against.
int nurbSurfEvalReference(NurbSurf* s, double u, double v, int32_t derivative, double out[3]);
// Rebuilds the row curves and the IU + IV iso-curves, then, when trimmed,
// the pieces and trim curves.
void nurbSurfIsoCurves(NurbSurf* s, int32_t iu, int32_t iv);
void nurbSurfTrimIsoCurves(NurbSurf* s);
void nurbSurfTrimCurves(NurbSurf* s);

// Releases every piece, trim curve and loop curve of the regions, their
// loop arrays and the array itself, and clears the slot.
extern "C" void FreeRegions(TrimRegion** regions, int32_t count);

// Frees everything the record owns (message 100 before the parent's).
void nurbSurfFreeBody(NurbSurf* s);
// Message 313's body: the target (already holding the parent's copy)
// receives the net, knots, iso and row curves and the regions.
void nurbSurfCopyBody(const NurbSurf* from, NurbSurf* to);

// The record after the parent classes' part (message 312). Reading checks
// every count against the bytes left before allocating; a damaged record
// aborts the stream with errBadData and leaves the surface as it was.
int32_t nurbSurfWrite(NurbSurf* s, IOStream* st, int32_t n);
int32_t nurbSurfRead(NurbSurf* s, IOStream* st, int32_t n);

// A NURBS surface sweeping the spline about the axis through the centre by
// the angle in turns: the net from the curve's B-spline form (u along it),
// each point swept by the rational arc of the angle (v around the axis).
// Null when the curve has no B-spline form or no surface is made.
GObj* nurbSurfRevolve(GObj* spline, const double centre[3], const double axis[3], double turns);
