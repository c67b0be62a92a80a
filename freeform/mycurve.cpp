/*
 * Answers snap queries on free-form curves by sampling their position and derivatives, never by
 * closed formulas. The message handler unpacks a request block and calls one of the queries. The
 * nearest-point search prunes halves of the curve by their boxes, and its result seeds the
 * perpendicular and the tangent from a point. The queries share one state record holding the best
 * candidate and the tolerances, so each has to set its values before the sign tests run. Tangents
 * are sought on a device copy; its parameters are then evaluated on the original curve to give the
 * world point.
 */
#include "freeform/mycurve.h"

#include <algorithm>
#include <cmath>

#include "base/alloc.h"
#include "base/log.h"
#include "base/util.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/classesc.h"
#include "fe/class.h"
#include "freeform/splclass.h"
#include "freeform/splcross.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/curvelen.h"
#include "model/gobj.h"
#include "model/isect.h"
#include "model/vect.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

uint16_t myCurveCls = 0;
uint16_t parentCls = 0;
// A nested query overwrites this: mcTanFromPt runs mcNearest2d first and has to set the tolerance
// again before its own sign tests.
McState state;

// Start value for a squared distance not found yet and for an inverted box. It is finite, so it
// passes isfinite and has to be told apart by comparison.
constexpr double kFar = 1e50;
// Nearest-point search below this depth solves its half as a leaf: a curve
// whose boxes never shrink (NaN, or a huge one) must not recurse for ever.
constexpr int kMaxDepth = 60;
constexpr int kLeafSteps = 100;
// Caps both the steps of mcPerp and the halvings of perpBisect; running out of either means no
// foot is reported.
constexpr int kNewtonSteps = 50;
constexpr int kMaxCrossings = 50;

double sq(double x) { return x * x; }

// The side matters where pieces of the curve meet: interval searches pass 1 at the lower end and
// -1 at the upper end, so that the derivative belongs to the interval being searched.
void eval(GObj* c, double t, int32_t order, int32_t side, double out[3]) { objEval(c, t, order, side, out); }

// The box of [t0, t1] through message 304; false when it is not a finite box.
bool rangeBox(GObj* c, double t0, double t1, double box[6]) {
  // The box starts inside out, so if the message adds nothing the minimum stays above the maximum
  // and the test below refuses it.
  for (int i = 0; i < 3; ++i) box[i] = kFar, box[i + 3] = -kFar;
  objRangeEnvelope(c, t0, t1, box);
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(box[i]) || !std::isfinite(box[i + 3]) || box[i] > box[i + 3]) return false;
  return true;
}

bool finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Estimates the length of (a, b) without a square root, for non-negative arguments. It is never
// below the true length: 4 and 3 give 4 + 1.5 = 5.5 where the length is 5.
double octagonal(double a, double b) { return std::max(a, b) + std::min(a, b) / 2; }

// The octagonal norm of q - p over the mode's dimensions.
double stepMeasure(const double* p, const double* q) {
  const double m = octagonal(std::fabs(q[0] - p[0]), std::fabs(q[1] - p[1]));
  return state.threeD ? octagonal(m, std::fabs(q[2] - p[2])) : m;
}

double modeDot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + (state.threeD ? a[2] * b[2] : 0.0);
}

// The matrix that takes world points to the device, or null for identity
// (no view: the device is the world, as vwWorldToScreen has it).
const double* deviceMatrix() { return vwGetCurView() ? vwGetCurOut() : nullptr; }

// The result goes through a local array, so p and out may be the same.
void toDevice(const double* p, double out[3]) {
  const double* m = deviceMatrix();
  double r[3];
  if (m) vectXform3(p, m, r);
  else vectCopy3(p, r);
  vectCopy3(r, out);
}

// A direction to the device: the difference of two mapped points.
void dirToDevice(const double* v, double out[3]) {
  // Subtracting the mapped origin removes the translation: with a shift of (100, 50), the
  // direction (1, 0) maps to (101, 50) - (100, 50) = (1, 0).
  const double zero[3] = {0, 0, 0};
  double a[3], b[3];
  toDevice(zero, a);
  toDevice(v, b);
  vectSub3(b, a, out);
}

// Owns a temporary object and frees it on every path.
struct Temp {
  // May be null when the making function failed; callers test it before use, and the destructor
  // skips it.
  GObj* obj = nullptr;
  explicit Temp(GObj* o) : obj(o) {}
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  ~Temp() {
    if (obj) objFree(obj);
  }
};

// Receives the two arrays of mcIntersect and frees them on each return path. Entry i of both
// arrays describes the same crossing.
struct Crossings {
  double* on = nullptr;     // parameters on the queried curve
  double* other = nullptr;  // on the line
  int32_t n = 0;
  Crossings() = default;
  Crossings(const Crossings&) = delete;
  Crossings& operator=(const Crossings&) = delete;
  ~Crossings() {
    uFree(&on);
    uFree(&other);
  }
};

// ---- Nearest point ------------------------------------------------------------------

// (P - C(t)) . C'(t) with the sign's dead zone; also the point.
int32_t nearestSign(GObj* c, const double* p, double t, int32_t side, double at[3]) {
  // The squared distance changes with t by -2 times this product, so 1 means that the distance
  // falls as t grows, -1 that it rises, and 0 a turning point within the tolerance.
  double d[3], v[3];
  eval(c, t, 0, side, at);
  eval(c, t, 1, side, d);
  return mcSignTol(modeDot(vectSub3(p, at, v), d));
}

// Over the mode's dimensions, as the boxes are measured: a distance in x and
// y alone would undercut the 3D boxes and prune the half holding the answer.
double modeDist2(const double* p, const double* at) {
  return sq(p[0] - at[0]) + sq(p[1] - at[1]) + (state.threeD ? sq(p[2] - at[2]) : 0.0);
}

// A leaf counts as solved once it offers a real distance: a curve with NaN
// coordinates finds nothing.
void offer(double d2, double t) {
  if (std::isfinite(d2)) state.found = true;
  // A NaN distance fails this comparison too, so it cannot displace the best.
  if (d2 < state.best) state.best = d2, state.bestT = t;
}

// One probe of the bisection: its sign, and its parameter taken as the best
// when the sign is 0 and the point nearer.
int32_t nearestProbe(GObj* c, const double* p, double t, int32_t side, double at[3]) {
  const int32_t f = nearestSign(c, p, t, side, at);
  if (f == 0) offer(modeDist2(p, at), t);
  return f;
}

// Solves [a, b] by its ends and a bisection on the sign. False when both
// ends lean the same way, so that the piece may hold a nearer turning point
// between a farther one and an end: the caller halves it further.
bool nearestLeaf(GObj* c, const double* p, double a, double b) {
  // Both ends are evaluated from inside the piece. After these calls prev holds the point at b,
  // which the step test of the loop starts from.
  double at[3], prev[3];
  const int32_t fa = nearestSign(c, p, a, 1, at);
  offer(modeDist2(p, at), a);
  const int32_t fb = nearestSign(c, p, b, -1, prev);
  // With fa at or below 0 the distance does not fall on entering the piece, so a, already offered,
  // stands as its candidate. Only fa < 0 together with fb < 0 asks for more halving.
  if (fa <= 0) return fa == 0 || fb >= 0;
  offer(modeDist2(p, prev), b);
  // Here fa is 1, so fb = 1 means that the distance falls at both ends and a turning point may be
  // hidden between them. The bisection below needs fa = 1 and fb = -1.
  if (fb >= 0) return fb == 0;
  int steps = 0;
  // Parameters lie in [0, 1], so -1 marks that no midpoint has been probed.
  double last = -1;
  while (b - a > kSplTolerance) {
    if (++steps > kLeafSteps) {
      print("\nITERATION DID NOT CONVERGE AFTER %d ITERATIONS\n", kLeafSteps);
      print("t0=%g, t1=%g\n", a, b);
      break;
    }
    // A negative sign means that the distance already rises at m, so the minimum lies before it:
    // [0.2, 0.6] with f < 0 at 0.4 becomes [0.2, 0.4].
    const double m = (a + b) / 2;
    const int32_t f = nearestProbe(c, p, m, -1, at);
    last = m;
    if (f == 0) break;
    (f < 0 ? b : a) = m;
    // Stops once two successive probes lie closer together than the resolution. With a resolution
    // of 0 this never holds, and the width of the interval ends the loop.
    if (stepMeasure(prev, at) < state.resolution) break;
    vectCopy3(at, prev);
  }
  // nearestProbe offers a point only when its sign is 0, so the last midpoint has to be offered
  // here for the other ways out of the loop.
  if (last >= 0) offer(modeDist2(p, at), last);
  return true;
}

// The leaf's sign rule finds one turning point of the distance; a piece
// whose tangent turns by a right angle or more (a cusp, a tight loop) may
// hold several, so it is halved further however small its box.
bool sharpTurn(GObj* c, double a, double b) {
  // A zero tangent at either end also gives a product of 0 and counts as a sharp turn, so such a
  // piece is halved until the depth limit.
  double da[3], db[3];
  eval(c, a, 1, 1, da);
  eval(c, b, 1, -1, db);
  return modeDot(da, db) <= 0;
}

// Branch and bound over [a, b]: halves whose box cannot beat the best are dropped, large or
// sharply turning ones are halved again, and the rest go to nearestLeaf. A half without a finite
// box keeps lo at kFar and is skipped.
void nearestSearch(GObj* c, const double* p, double a, double b, int depth) {
  const double m = (a + b) / 2;
  double boxes[2][6];
  const double ends[2][2] = {{a, m}, {m, b}};
  double lo[2] = {kFar, kFar};
  for (int h = 0; h < 2; ++h) {
    if (!rangeBox(c, ends[h][0], ends[h][1], boxes[h])) continue;
    double hi;
    mcBoxDist(p, boxes[h], &lo[h], &hi);
    // The point at m belongs to both halves, so it is no farther than the farthest corner of
    // either box. That makes hi a valid bound with m as its parameter, but found stays false until
    // a leaf offers a real distance.
    if (hi < state.best) state.best = hi, state.bestT = m;
  }
  // Taking the nearer half first lowers the best early. With lo values 4 and 25, a best of 9 found
  // in the first half drops the second without evaluating it.
  const int first = lo[1] < lo[0] ? 1 : 0;
  for (int h : {first, 1 - first}) {
    if (!(lo[h] < state.best && lo[h] < state.maxDist)) continue;
    // At the depth limit the half is solved as a leaf whatever its size, and a false answer from
    // nearestLeaf no longer leads to recursion.
    const bool deep = depth >= kMaxDepth;
    if (!deep && (mcBoxMeasure(boxes[h]) > state.leafSize || sharpTurn(c, ends[h][0], ends[h][1])))
      nearestSearch(c, p, ends[h][0], ends[h][1], depth + 1);
    else if (!nearestLeaf(c, p, ends[h][0], ends[h][1]) && !deep)
      nearestSearch(c, p, ends[h][0], ends[h][1], depth + 1);
  }
}

// Leaves tol and leafSize alone: both nearest-point queries set them afterwards, once the curve's
// box is known to be finite.
void beginQuery(double resolution, double maxDist, bool threeD) {
  state.best = kFar;
  state.bestT = 0;
  state.found = false;
  state.resolution = resolution;
  state.maxDist = maxDist;
  state.threeD = threeD;
}

// ---- Perpendicular ------------------------------------------------------------------

int32_t perpSign(GObj* c, const double* q, double t, int32_t side, double at[3]) {
  // Works in all three dimensions with splSign, so unlike nearestSign it depends neither on the
  // mode nor on the query tolerance.
  double d[3], v[3];
  eval(c, t, 0, side, at);
  eval(c, t, 1, side, d);
  return splSign(vectDot3(vectSub3(q, at, v), d));
}

// Halves [a, b] on the sign of (Q - C) . C', moving the end whose side the
// sign matches: true with t when it settles.
bool perpBisect(GObj* c, const double* q, double a, int32_t sideA, double b, double* t) {
  // a may be larger than b, since only the midpoint and the sign at a matter. b is passed by
  // value, so t may point to the variable it came from, as it does in mcPerp.
  double at[3], prev = b;
  for (int i = 0; i < kNewtonSteps; ++i) {
    const double m = (a + b) / 2;
    const int32_t s = perpSign(c, q, m, 1, at);
    *t = m;
    if (s == 0 || FPCmp(a, b) == 0 || std::fabs(m - prev) <= kSplTolerance) return true;
    (s == sideA ? a : b) = m;
    prev = m;
  }
  return false;
}

// ---- Tangents -----------------------------------------------------------------------

double crossZ(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }

// On which side of the crossing at t the tangent through g lies: -1 toward
// smaller parameters, +1 toward larger, 0 when it cannot be told.
int32_t tanSide(GObj* c, double t, const double* g, const double* from, double step) {
  // Where the curvature or the projection of g on the tangent vanishes, the side cannot be read,
  // so up to six parameters are tried, one step apart. The vector to g is still taken from the
  // original point.
  for (int tries = 0; tries < 6; ++tries) {
    if (t < 0 || t > 1) return 0;
    double d1[3], d2[3], v[3];
    eval(c, t, 1, 1, d1);
    eval(c, t, 2, 1, d2);
    // The turning direction of the curve: 1 when it bends to the left of its tangent, -1 to the
    // right.
    const int32_t k = mcSignTol(crossZ(d1, d2));
    vectSub3(g, from, v);
    const int32_t r = mcSignTol(vectDot3(v, d1));
    if (k == 0 || r == 0) {
      t += step;
      continue;
    }
    // Turns the vector to point forward along the tangent, so that the next sign tells only on
    // which side of the tangent line g lies. z is not used after this.
    if (r < 0) v[0] = -v[0], v[1] = -v[1];
    const int32_t e = mcSignTol(v[0] * d1[1] - v[1] * d1[0]);
    if (e == 0) return 0;
    // Example: tangent (1, 0), second derivative (0, 1) and g at (1, -0.5) from the crossing give
    // k = 1 and e = 1, so the tangent point lies at smaller parameters.
    return e == k ? -1 : 1;
  }
  return 0;
}

// The bracket beside the crossing k on the given side, from the list order.
void bracket(const Crossings& x, int32_t k, int32_t side, double* lo, double* hi) {
  // Without a neighbour on that side the bracket runs to the curve's end. For crossings 0.2, 0.5,
  // 0.9 and k = 1, side -1 gives [0.2, 0.5] and side 1 gives [0.5, 0.9].
  const double at = x.on[k];
  *lo = 0, *hi = 1;
  if (side < 0) {
    *hi = at;
    for (int32_t i = 0; i < k; ++i)
      if (x.on[i] < at) {
        *lo = x.on[i];
        break;
      }
  } else {
    *lo = at;
    for (int32_t i = k + 1; i < x.n; ++i)
      if (x.on[i] > at) {
        *hi = x.on[i];
        break;
      }
  }
}

// The cross product of C - g with the tangent vanishes exactly where the tangent line passes
// through g, so a change of sign brackets the tangent point.
int32_t tanSign(GObj* c, const double* g, double t, int32_t side) {
  double at[3], d[3], v[3];
  eval(c, t, 0, side, at);
  eval(c, t, 1, side, d);
  return mcSignTol(crossZ(vectSub3(at, g, v), d));
}

// The parameter in [lo, hi] whose tangent runs through g.
bool tanBisect(GObj* c, const double* g, double lo, double hi, double* t) {
  *t = lo;
  const int32_t sLo = tanSign(c, g, lo, 1), sHi = tanSign(c, g, hi, -1);
  // Equal signs give no bracket to halve, so the search reports failure instead of guessing.
  if (sLo == sHi) return false;
  if (sLo == 0) return true;
  if (sHi == 0) return *t = hi, true;
  for (int i = 0; i < 1000; ++i) {
    if (!(hi - lo >= kSplTolerance)) return *t = (lo + hi) / 2, true;
    const double m = (lo + hi) / 2;
    // The end with the same sign as m moves, so lo keeps the sign sLo and hi the sign sHi
    // throughout.
    const int32_t s = tanSign(c, g, m, 1);
    if (s == 0) return *t = m, true;
    (s == sLo ? lo : hi) = m;
  }
  return false;
}

// Zero where the tangent is parallel to w in x and y, whichever way either of them points.
int32_t dirSign(GObj* c, const double* w, double t, int32_t side) {
  double d[3];
  eval(c, t, 1, side, d);
  return splSign(crossZ(w, d));
}

// Where the tangent runs along w within [lo, hi]: the ends' signs differ.
bool dirBracket(GObj* c, double lo, double hi, const double* w, double* t) {
  const int32_t sLo = dirSign(c, w, lo, 1), sHi = dirSign(c, w, hi, -1);
  if (sLo == sHi) return false;
  if (sLo == 0) return *t = lo, true;
  if (sHi == 0) return *t = hi, true;
  // The ends are named by sign, not by order: with 1 at 0.2 and -1 at 0.6, neg is 0.6 and pos is
  // 0.2. The width below is therefore taken as an absolute value.
  double neg = sLo < 0 ? lo : hi, pos = sLo < 0 ? hi : lo;
  for (int i = 0; i < 100; ++i) {
    if (!(std::fabs(pos - neg) >= kSplTolerance)) return *t = (neg + pos) / 2, true;
    const double m = (neg + pos) / 2;
    const int32_t s = dirSign(c, w, m, 1);
    if (s == 0) return *t = m, true;
    (s < 0 ? neg : pos) = m;
  }
  return false;
}

// ---- Messages -----------------------------------------------------------------------

int nearest2dMsg(GObj* c, ObjNearest2dBlock* b) {
  // A null pointer gives resolution 0, so the bisection runs on to the parameter tolerance or its
  // step limit.
  const double r = b->a ? *static_cast<const double*>(b->a) : 0.0;
  double d2 = kFar, t = 0;
  const int rc = mcNearest2d(c, b->point, r, &d2, &t);
  // The outputs are written on failure too, as distance kFar and parameter 0, so callers have to
  // go by the return code.
  if (b->out1) *b->out1 = d2;
  if (b->out2) *b->out2 = t;
  return rc;
}

int lengthMsg(GObj* c, ObjLengthBlock* b) {
  double len = 0;
  const int rc = SuperLength(c, b->t0, b->t1, b->tol, &len);
  if (b->out) *b->out = len;
  return rc;
}

// fail is the query's own failure value: 0 for mcPerp and mcTanFromPt, which return 1 when found,
// and -1 for mcTanNormalDir, which returns 0. On failure the caller's outputs stay untouched,
// since at may never have been filled.
template <class F>
int tangentMsg(ObjTangentBlock* b, int fail, F query) {
  if (!b->in1 || !b->in2) return fail;
  double t = 0, at[3];
  const int rc = query(b->in1, b->in2, &t, at);
  if (rc != fail) {
    if (b->out1) *b->out1 = t;
    if (b->out2) vectCopy3(at, b->out2);
  }
  return rc;
}

}  // namespace

McState& mcState() { return state; }

// NaN fails both comparisons and so counts as 0.
int32_t mcSignTol(double x) {
  if (x > state.tol) return 1;
  if (x < -state.tol) return -1;
  return 0;
}

// When the box is refused, the tolerance of the previous query stays in place, so callers have to
// stop on false.
bool mcSetTolerance(GObj* curve) {
  double box[6];
  if (!rangeBox(curve, 0, 1, box)) return false;
  double m = 0;
  // Uses absolute coordinates, not the extent, so the tolerance grows with the distance from the
  // origin: a largest coordinate of 2000 gives 2e-5.
  for (double v : box) m = std::max(m, std::fabs(v));
  state.tol = 1e-8 * m;
  return true;
}

// A box of 8 by 6 measures 8 + 3 = 11 in 2D, under the limit of 12 set by mcNearest2d, so it may
// be solved as a leaf.
double mcBoxMeasure(const double* box) {
  const double m = octagonal(box[3] - box[0], box[4] - box[1]);
  return state.threeD ? octagonal(m, box[5] - box[2]) : m;
}

void mcBoxDist(const double* p, const double* box, double* nearest, double* farthest) {
  double lo = 0, hi = 0;
  // An axis on which p lies within the box adds nothing to the nearest distance. For p = 0 and a
  // box from 3 to 5, the axis adds 9 to the nearest and 25 to the farthest.
  for (int i = 0; i < (state.threeD ? 3 : 2); ++i) {
    const double a = box[i], b = box[i + 3];
    const double out = p[i] < a ? a - p[i] : p[i] > b ? p[i] - b : 0.0;
    lo += out * out;
    hi += sq(std::max(std::fabs(p[i] - a), std::fabs(p[i] - b)));
  }
  *nearest = lo;
  *farthest = hi;
}

int mcNearest2d(GObj* curve, const double* p, double resolution, double* dist2, double* t) {
  // The reach of 200 is a squared distance, about 14.1 device units. It prunes boxes and is not
  // applied to the answer itself.
  beginQuery(resolution, 200.0, false);
  *t = 0;
  *dist2 = kFar;
  if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return 1;
  Temp d(mcDeviceCopy(curve));
  double box[6];
  if (!d.obj || !rangeBox(d.obj, 0, 1, box)) return 1;
  // Scaled by the device extent in x and y, since the sign test of this query ignores z.
  state.tol = 1e-8 * std::max(box[3] - box[0], box[4] - box[1]);
  state.leafSize = 12.0;
  const double probe[3] = {p[0], p[1], 0};
  nearestSearch(d.obj, probe, 0, 1, 0);
  if (!state.found) return 1;
  *t = state.bestT;
  *dist2 = state.best;
  return 0;
}

int mcNearest3d(GObj* curve, const double* p, double s, double* t, double* point) {
  // The search runs on the world curve itself, so the pixel size s scales the stopping step and
  // the leaf size. kFar as the reach means that no box is dropped for distance alone.
  beginQuery(s / 2, kFar, true);
  double box[6];
  if (!finite3(p) || !rangeBox(curve, 0, 1, box)) return 1;
  state.tol = 1e-8 * std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  state.leafSize = 50 * s;
  nearestSearch(curve, p, 0, 1, 0);
  if (!state.found) return 1;
  *t = state.bestT;
  eval(curve, *t, 0, 1, point);
  return 0;
}

int mcPerp(GObj* curve, const double* n, const double* q, double* t, double* point) {
  const int32_t origin[2] = {0, 0}, right[2] = {1, 0};
  double w0[3], w1[3], at[3];
  // Two neighbouring screen pixels mapped to the work plane give the world size of a pixel. A size
  // of zero or NaN is refused below.
  vwScreenToWPlane(origin, w0);
  vwScreenToWPlane(right, w1);
  const double s = PtDistance3(w0, w1);
  if (!finite3(q) || !(s > 0) || mcNearest3d(curve, n, s, t, at) != 0) return 0;
  int32_t side = 1;
  // Starts so large that the first step is not taken for a growing one, as there is no earlier
  // parameter to bracket with yet.
  double prevStep = 1e8, prevT = *t;
  bool done = false;
  for (int i = 0; i < kNewtonSteps && !done; ++i) {
    double d[3], v[3], step;
    eval(curve, *t, 1, side, d);
    // The step projects q onto the tangent line. With tangent (10, 0, 0) and q - C = (5, 3, 0) it
    // is 50 / 100 = 0.5. If the division fails, the current parameter is kept as the answer.
    if (safediv(vectDot3(vectSub3(q, at, v), d), vectDot3(d, d), &step) != 0) break;
    const int32_t sigma = splSign(step);
    if (sigma == 0) break;
    // A step that reverses and grows has jumped over the foot, which then lies between the
    // previous parameter and this one. side still holds the sign at prevT, as perpBisect needs.
    if (std::fabs(step) > prevStep && sigma != side) {
      if (!perpBisect(curve, q, prevT, side, *t, t)) return 0;
      done = true;
      break;
    }
    prevT = *t;
    prevStep = std::fabs(step);
    *t = std::clamp(*t + step, 0.0, 1.0);
    double next[3];
    // Evaluated from the side the step heads towards; the next derivative uses the same side
    // through the variable side.
    eval(curve, *t, 0, sigma, next);
    // Compares a squared distance. A step clamped at 0 or 1 leaves the point where it was, so the
    // loop ends there with the curve's end as the answer.
    const bool still = vectDistSq3(next, at) <= kSplTolerance;
    vectCopy3(next, at);
    side = sigma;
    if (still) done = true;
    else if (i == kNewtonSteps - 1) return 0;
  }
  eval(curve, *t, 0, 1, point);
  return 1;
}

int mcTanFromPt(GObj* curve, const double* n, const double* g, double* t, double* point) {
  if (!finite3(g)) return 0;
  const double flat[3] = {n[0], n[1], 0};
  double nd[3], d2, t0;
  toDevice(flat, nd);
  // Fixes the part of the curve meant by the user; the tangent is then sought on one side of this
  // parameter.
  if (mcNearest2d(curve, nd, 1.0, &d2, &t0) != 0) return 0;
  Temp d(mcDeviceCopy(curve));
  if (!d.obj) return 0;
  double c0[3], gd[3];
  eval(d.obj, t0, 0, -1, c0);
  toDevice(g, gd);
  const double dist = std::hypot(gd[0] - c0[0], gd[1] - c0[1]);
  // With g within 6 device units of the curve, the near point itself is returned, which also keeps
  // dist from being zero for the line below.
  if (dist <= 6) {
    *t = t0;
    eval(curve, t0, 0, -1, point);
    return 1;
  }
  if (!mcSetTolerance(d.obj)) return 0;
  // The line from g through the near point cuts the curve into stretches. On a stretch that leaves
  // the line and returns to it, the direction seen from g turns back somewhere, and there the
  // tangent passes through g.
  Temp line(mcLongLine(d.obj, gd, c0, dist));
  Crossings x;
  if (!line.obj) return 0;
  mcIntersect(d.obj, line.obj, &x.on, &x.other, &x.n);
  if (x.n <= 0 || x.n > kMaxCrossings) {
    print("Spline tangent error\n");
    return 0;
  }
  // Finds the near point among the crossings, first by equal parameter and failing that by the
  // smallest difference, since the two come from separate calculations.
  int32_t k = -1;
  for (int32_t i = 0; i < x.n && k < 0; ++i)
    if (FPCmp(x.on[i], t0) == 0) k = i;
  if (k < 0) {
    k = 0;
    for (int32_t i = 1; i < x.n; ++i)
      if (std::fabs(x.on[i] - t0) < std::fabs(x.on[k] - t0)) k = i;
  }
  // Retries move towards the middle of the curve, so they stay within [0, 1]: from 0.98 the next
  // is 0.97.
  const double step = x.on[k] > 0.5 ? -0.01 : 0.01;
  const int32_t side = tanSide(d.obj, x.on[k], gd, c0, step);
  if (side == 0) return 0;
  double lo, hi;
  bracket(x, k, side, &lo, &hi);
  if (!tanBisect(d.obj, gd, lo, hi, t)) return 0;
  eval(curve, *t, 0, 1, point);
  return 1;
}

int mcTanNormalDir(GObj* curve, const double* n, const double* v, double* t, double* point) {
  Temp d(mcDeviceCopy(curve));
  if (!d.obj || !finite3(n) || !finite3(v)) return -1;
  double vd[3], nd[3], far[3];
  dirToDevice(v, vd);
  // Flattened so that the line and its perpendicular are built in the device's x and y.
  vd[2] = 0;
  toDevice(n, nd);
  Temp l1(mcLineAcross(d.obj, nd, vectAdd3(nd, vd, far), 3));
  Crossings x1;
  if (!l1.obj || mcIntersect(d.obj, l1.obj, &x1.on, &x1.other, &x1.n) <= 0) return -1;
  double a[3], b[3];
  objEvalPt(l1.obj, 0, a);
  objEvalPt(l1.obj, 1, b);
  int32_t k = 0;
  double bestD = kFar;
  for (int32_t i = 0; i < x1.n; ++i) {
    const double u = x1.other[i];
    // Of the crossings with the line through n along v, the one nearest to n is kept, measured at
    // its parameter on the line.
    const double e = sq(a[0] + u * (b[0] - a[0]) - nd[0]) + sq(a[1] + u * (b[1] - a[1]) - nd[1]);
    if (e < bestD) bestD = e, k = i;
  }
  const double bt = x1.on[k];
  // w is v turned by a quarter: (1, 0) becomes (0, -1). A tangent perpendicular to v runs along w.
  double p[3], w[3] = {vd[1], -vd[0], 0}, pw[3];
  eval(d.obj, bt, 0, 1, p);
  Temp l2(mcLineAcross(d.obj, p, vectAdd3(p, w, pw), 3));
  Crossings x2;
  if (!l2.obj || mcIntersect(d.obj, l2.obj, &x2.on, &x2.other, &x2.n) <= 0) return -1;
  int32_t i = -1;
  // Finds the starting crossing again in the second list, because bracket needs its index there.
  // The two intersections may differ slightly, hence the margin of 0.001.
  for (int32_t j = 0; j < x2.n && i < 0; ++j)
    if (std::fabs(bt - x2.on[j]) < 0.001) i = j;
  if (i < 0) return -1;
  if (!mcSetTolerance(d.obj)) return -1;
  const int32_t side = tanSide(d.obj, bt, p, pw, bt > 0.5 ? -0.01 : 0.01);
  if (side == 0) return -1;
  double lo, hi;
  bracket(x2, i, side, &lo, &hi);
  // Reversing w flips the signs at both ends and leaves the zero where it is.
  const double minusW[3] = {-w[0], -w[1], 0};
  if (!dirBracket(d.obj, lo, hi, minusW, t)) return -1;
  eval(curve, *t, 0, 1, point);
  return 0;
}

int32_t mcIntersect(GObj* a, GObj* b, double** paramsA, double** paramsB, int32_t* count) {
  *paramsA = *paramsB = nullptr;
  *count = 0;
  const uint16_t spline = splClass();
  if (spline && a->head.cls == spline) {
    splLineIntersect(reinterpret_cast<Spline*>(a), b, paramsA, paramsB, count);
    return *count;
  }
  if (spline && b->head.cls == spline) {
    // The outputs are swapped along with the curves, so paramsA still belongs to a.
    splLineIntersect(reinterpret_cast<Spline*>(b), a, paramsB, paramsA, count);
    return *count;
  }
  IsectReq req{};
  req.curveA = a;
  req.curveB = b;
  req.tol = 0.0001;
  const int n = intersect(&req);
  if (n > 0 && req.getParams) {
    uint32_t capA = 0, capB = 0;
    double* pa = static_cast<double*>(uAlloc(paramsA, &capA, n, sizeof(double)));
    double* pb = static_cast<double*>(uAlloc(paramsB, &capB, n, sizeof(double)));
    // Both arrays or neither: if one allocation fails, both are freed and the count stays 0,
    // although crossings were found.
    if (pa && pb) {
      for (int32_t i = 0; i < n; ++i) req.getParams(&req, i, &pa[i], &pb[i]);
      *count = n;
    } else {
      uFree(paramsA);
      uFree(paramsB);
    }
  }
  if (req.release) req.release(&req);
  return *count;
}

namespace {
// -1 means no finite box, while a curve shrunk to a point gives 0; callers therefore test for e >=
// 0.
double largestExtent(GObj* curve) {
  double box[6];
  if (!rangeBox(curve, 0, 1, box)) return -1;
  return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
}
}  // namespace

GObj* mcLineAcross(GObj* curve, const double* p, const double* q, int32_t flags) {
  const double len = PtDistance3(p, q), e = largestExtent(curve);
  if (!(len > 0) || !std::isfinite(len) || !(e >= 0)) return nullptr;
  // Puts an extended end at twice the curve's extent from the opposite point: extent 100 and
  // length 10 give f = 20, an end 200 away.
  const double f = 2 * e / len;
  double s[3], t[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = flags & 1 ? q[i] + f * (p[i] - q[i]) : p[i];
    t[i] = flags & 2 ? p[i] + f * (q[i] - p[i]) : q[i];
  }
  return lineMake(s, t);
}

GObj* mcLongLine(GObj* curve, const double* g, const double* c, double dist) {
  const double e = largestExtent(curve);
  if (!(dist > 0) || !std::isfinite(dist) || !(e >= 0)) return nullptr;
  // The added 1 covers the stretch between the two points, so each end lies 2e beyond: extent 100
  // and dist 50 give f = 5, which is 250 from c and 200 past g.
  const double f = 2 * e / dist + 1;
  double s[3], t[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = c[i] + f * (g[i] - c[i]);
    t[i] = g[i] + f * (c[i] - g[i]);
  }
  return lineMake(s, t);
}

GObj* mcDeviceCopy(GObj* curve) {
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Without a view the identity is passed, so that callers still get an object of their own to
  // free.
  const double* m = deviceMatrix();
  GObj* slot = nullptr;
  objXform(curve, m ? m : kIdentity, &slot, 0);
  // The caller's own curve is never handed back, since callers put the result in a Temp, which
  // frees it.
  return slot == curve ? nullptr : slot;
}

int32_t mcArcIntersect(const ArcObj* a, const ArcObj* b, uint32_t flags, ArcIsect* out) {
  (void)flags;  // the general kernel searches both arcs over [0, 1] only
  IsectReq req{};
  req.curveA = const_cast<GObj*>(&a->g);
  req.curveB = const_cast<GObj*>(&b->g);
  req.tol = 0.0001;
  const int n = curveIntersect(req.curveA, &req);
  int32_t kept = 0;
  // At most two crossings are stored; further ones are dropped.
  for (int32_t i = 0; i < n && kept < 2; ++i) {
    double ta = 0, tb = 0, pa[3], pb[3];
    req.getParams(&req, i, &ta, &tb);
    objEvalPt(req.curveA, ta, pa);
    objEvalPt(req.curveB, tb, pb);
    out->tA[kept] = ta;
    out->tB[kept] = tb;
    // The arcs may miss each other within the tolerance, so the midpoint of their two points is
    // reported.
    for (int k = 0; k < 3; ++k) out->point[kept][k] = (pa[k] + pb[k]) / 2;
    ++kept;
  }
  if (req.release) req.release(&req);
  return kept;
}

uint16_t myCurveClass() { return myCurveCls; }

int32_t myCurveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* g = static_cast<GObj*>(rec);
  switch (msg) {
    case objmLength: return lengthMsg(g, reinterpret_cast<ObjLengthBlock*>(a));
    case objmNearest2d: return nearest2dMsg(g, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmPerp:
      return tangentMsg(reinterpret_cast<ObjTangentBlock*>(a), 0,
                        [g](const double* n, const double* q, double* t, double* at) { return mcPerp(g, n, q, t, at); });
    case objmTanParallel:
      return tangentMsg(reinterpret_cast<ObjTangentBlock*>(a), -1, [g](const double* n, const double* v, double* t,
                                                                       double* at) { return mcTanNormalDir(g, n, v, t, at); });
    case objmTanFromPt:
      return tangentMsg(reinterpret_cast<ObjTangentBlock*>(a), 0, [g](const double* n, const double* p, double* t,
                                                                      double* at) { return mcTanFromPt(g, n, p, t, at); });
    // Answered here and not passed on to the parent class.
    case objmCompare: return -1;
    default: return objMeth(parentCls, msg, rec, a, b, c);
  }
}

void myCurveInit(uint16_t curveCls) {
  // Set before the class is registered, because the method forwards unhandled messages to it.
  parentCls = curveCls;
  myCurveCls = objClassDefD("myCurve", curveCls, myCurveMethod);
  splineInit(myCurveCls);
}
