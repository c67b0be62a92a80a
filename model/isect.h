// Intersections of any two curves from their object messages alone: in
// space (message 311 and the class curve's answer to it) and as seen on the
// current output (x and y through the current output transform).
#pragma once

#include <cstdint>

#include "model/vect.h"

struct GObj;
struct IsectReq;

// One intersection: the midpoint of the two curve points, and the two
// curves with their parameters.
struct IsectHit {
  Vect3 point;
  GObj* curveA;
  double tA;
  GObj* curveB;
  double tB;
};

// Index beyond the number of results: nothing is written.
using IsectGetPointFn = void (*)(IsectReq* req, int32_t index, double* point);
using IsectReleaseFn = void (*)(IsectReq* req);
// Either output may be null.
using IsectGetParamsFn = void (*)(IsectReq* req, int32_t index, double* tA, double* tB);

// The request of message 311. The caller zero-fills it and sets curveA,
// curveB, tol and clip; the answering method fills the rest.
struct IsectReq {
  GObj* curveA;
  GObj* curveB;
  double tol;
  // Minimum x, y, z then maximum x, y, z, or null; results are kept by x and
  // y only.
  const double* clip;
  IsectGetPointFn getPoint;
  IsectReleaseFn release;  // null when there is nothing to free
  IsectGetParamsFn getParams;
  uint32_t options;  // read by classes with analytic answers
  // The answering method's own. For the generic kernel: the results in the
  // order found and an index over them sorted by x, y, z.
  double searchTol;
  double margin;
  uint32_t capacity;
  int32_t count;
  IsectHit* hits;
  IsectHit** index;
};

// One piece of a curve during subdivision: its interval, its box and its
// end points (in output coordinates for the apparent kernel).
struct CurvePiece {
  GObj* curve;
  double t0;
  double t1;
  double box[6];
  Vect3 p0;
  Vect3 p1;
};

// One apparent intersection on one curve: its parameter and model point.
struct IsectParamPt {
  double t;
  Vect3 point;
};

// The number of intersections, or the class dispatch's negative code when
// no class of curveA answers message 311. Sets release to null first.
extern "C" int intersect(IsectReq* req);

// The class curve's answer to message 311: at most 101 intersections of
// curve (as curveA) and req->curveB over [0, 1] x [0, 1].
int curveIntersect(GObj* curve, IsectReq* req);

// Option bit 0 of a curve: its parameter range comes from message 405.
inline constexpr int32_t kIsectAskRange = 1;

// Appends the intersections of the two curves as seen through the current
// output transform to the caller's arrays (count and capacity shared, grown
// through uAlloc). deadline is a uTicks value, 0 for none. Always 0.
int curveApparentIntersect(GObj* curveA, int32_t optionsA, GObj* curveB, int32_t optionsB, int32_t* count,
                           uint32_t* capacity, IsectParamPt** paramsA, IsectParamPt** paramsB, uint32_t deadline);

// 1 when the boxes (six doubles each) overlap on x and y within 1e-12; z is
// not compared.
int bboxOverlap(const double* a, const double* b);
