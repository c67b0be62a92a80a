/*
 * Finds where two curves meet by subdivision, once in model space and once in the x and y of the
 * current output. A search starts with one piece per curve, drops pairs whose boxes lie apart,
 * halves pieces that are not yet flat, and settles a pair by false position against the chords or
 * by Newton steps from the middles of both intervals. The space search keeps its results in the
 * request, sorted by point and without repeats, and the caller reads them through the function
 * pointers set there. The apparent search works on a local copy of the caller's array pointers,
 * appends to the arrays and hands the pointers back at the end.
 */
#include "model/isect.h"

#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/util.h"
#include "model/ctm.h"
#include "model/gobj.h"

namespace {

constexpr int32_t kMaxStored = 100;  // more than this many stored: stop (so 101 at most)
// Halvings before Newton is tried. From [0, 1] a piece halved at each level is 1/256 wide by then.
constexpr int kNewtonDepth = 8;
constexpr int kFalsePositionSteps = 100;
constexpr int kNewtonSteps = 32;
// Distance below which an end of one piece counts as an end of the other; it does not follow the
// caller's tolerance.
constexpr double kCoincide = 1e-8;
// A slack in parameter, not in distance: a root on the seam of two halves must not be refused by
// both through rounding.
constexpr double kWindowSlack = 1e-6;
constexpr double kApparentTol = 1e-8;

// Object messages carry addresses as integers, so the variable pointed to must live until objSend
// returns.
intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

// The pairs of pieces to search after splitting: A's halves outermost, the
// half nearer t0 first.
template <class Fn>
void forEachPair(const CurvePiece* as, int na, const CurvePiece* bs, int nb, Fn&& fn) {
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) fn(as[i], bs[j]);
}

// Zero is on neither side: (0, 5) gives false, (-1, 5) gives true.
bool strictlyOpposite(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// The curve answers from the parameters and the tolerance; the piece's box and end points, which
// the apparent search keeps in output coordinates, play no part.
bool isFlat(const CurvePiece& p, const double* tol) {
  return objSend(p.curve, objmIsFlat, arg(&p.t0), arg(&p.t1), arg(tol)) != 0;
}

// ---- The search in space -------------------------------------------------

struct Search {
  IsectReq* req;
  double q;  // a quarter of the tolerance
};

void evalPt(GObj* curve, double t, double* out) { objSend(curve, objmEvalPt, arg(&t), arg(out)); }

void makePiece(GObj* curve, double t0, double t1, const double* p0, const double* p1, CurvePiece* out) {
  // p0 and p1 must be the curve's points at t0 and t1. They are passed in because a split already
  // has them, which leaves the box as the one thing to ask of the curve.
  out->curve = curve;
  out->t0 = t0;
  out->t1 = t1;
  objRangeEnvelope(curve, t0, t1, out->box);
  vectCopy3(p0, out->p0);
  vectCopy3(p1, out->p1);
}

void splitPiece(const CurvePiece& p, CurvePiece* lo, CurvePiece* hi) {
  // The middle is evaluated once and shared, so the halves join in exactly the same point.
  const double mid = (p.t0 + p.t1) / 2;
  double m[3];
  evalPt(p.curve, mid, m);
  makePiece(p.curve, p.t0, mid, p.p0, m, lo);
  makePiece(p.curve, mid, p.t1, m, p.p1, hi);
}

// Apart when on some axis (of the first `axes`) the gap is at least margin.
bool boxesApart(const double* a, const double* b, int axes, double margin) {
  // With margin 0.001, a box ending at x = 1 and one starting at x = 1.002 are apart; a gap of
  // 0.0005 keeps the pair.
  for (int i = 0; i < axes; ++i)
    if (b[i] - a[i + 3] >= margin || a[i] - b[i + 3] >= margin) return true;
  return false;
}

// -1, 0 (within tol on x, y and z: the same point) or +1.
int comparePoints(const double* p, const double* e, double tol) {
  // The first axis that differs by tol or more decides. With tol 0.01, (1, 5, 0) against (1.005,
  // 4, 0) ties on x and gives +1 on y.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(p[i] - e[i]) >= tol) return p[i] < e[i] ? -1 : 1;
  return 0;
}

void growResults(IsectReq* req) {
  // The capacity runs 0, 4, 12, 28. The index points into hits, so moving the hits means moving
  // those pointers too.
  const uint32_t capacity = req->capacity * 2 + 4;
  IsectHit* hits = nullptr;
  uAllocT(&hits, nullptr, static_cast<int32_t>(capacity));
  if (req->count > 0) std::memcpy(hits, req->hits, sizeof(IsectHit) * static_cast<size_t>(req->count));
  // Each pointer keeps its offset from the start of the block. This needs the old block's address
  // and so comes before uFree.
  for (int32_t i = 0; i < req->count; ++i) req->index[i] = hits + (req->index[i] - req->hits);
  uFree(&req->hits);
  req->hits = hits;
  // The index grows through a copy of the old capacity; the request's own value changes once both
  // arrays have the new size.
  uint32_t indexCapacity = req->capacity;
  uAllocT(&req->index, &indexCapacity, static_cast<int32_t>(capacity));
  req->capacity = capacity;
}

void storeHit(IsectReq* req, GObj* a, double tA, const double* pA, GObj* b, double tB, const double* pB) {
  if (req->count > kMaxStored) return;
  double p[3];
  // The midpoint of the two curve points stands for the hit in the clip test, in the sorting and
  // in the stored result.
  vectInterpolate(3, 0.5, pA, pB, p);
  if (req->clip && (p[0] < req->clip[0] || p[0] > req->clip[3] || p[1] < req->clip[1] || p[1] > req->clip[4]))
    return;
  // Entries up to lo sort before p and entries from hi on sort after it, starting from -1 and
  // count as outer bounds. With 3 entries the first probe is (-1 + 3) / 2 = 1. An entry within
  // searchTol means the point is known already, and it is dropped.
  int32_t lo = -1, hi = req->count;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    const int c = comparePoints(p, req->index[mid]->point, req->searchTol);
    if (c == 0) return;
    if (c < 0) hi = mid;
    else lo = mid;
  }
  // Growing moves the hits, so it must happen before the address of the new one is taken.
  if (static_cast<uint32_t>(req->count) >= req->capacity) growResults(req);
  IsectHit* hit = &req->hits[req->count];
  *hit = IsectHit{{p[0], p[1], p[2]}, a, tA, b, tB};
  // Only pointers shift; hits keeps the order found, which is what getPoint and getParams go by.
  std::memmove(&req->index[hi + 1], &req->index[hi], sizeof(IsectHit*) * static_cast<size_t>(req->count - hi));
  req->index[hi] = hit;
  ++req->count;
}

// False position of piece p against the plane through q's chord that holds
// the common perpendicular of the two chords.
bool refine(const Search& s, const CurvePiece& p, const CurvePiece& q, double* t, double* point) {
  double dP[3], dQ[3], c[3], n[3];
  vectSub3(p.p1, p.p0, dP);
  vectSub3(q.p1, q.p0, dQ);
  // n is perpendicular to dQ and to dP x dQ. With dP = (1, 0, 0) and dQ = (0, 1, 0), c is (0, 0,
  // 1) and n is (-1, 0, 0): the plane of constant x through q.p0. Parallel chords make c zero and
  // leave no plane to solve against.
  if (!vectNorm3(vectCross(vectCross(dP, dQ, c), dQ, c), n)) return false;
  auto f = [&](const double* x) {
    double d[3];
    return vectDot3(vectSub3(x, q.p0, d), n);
  };
  // n has length 1, so f is the signed distance from the plane.
  double f0 = f(p.p0), f1 = f(p.p1);
  auto atEnd = [&](const double* x) {
    return vectDist(3, x, q.p0) < kCoincide || vectDist(3, x, q.p1) < kCoincide;
  };
  // Pieces touching end to end need not change sign across the plane, so a shared end point is
  // taken directly. Being on the plane is not enough, since the plane reaches far beyond q; the
  // point must also be one of q's ends.
  if (std::fabs(f0) < kCoincide && atEnd(p.p0)) {
    *t = p.t0;
    vectCopy3(p.p0, point);
    return true;
  }
  if (std::fabs(f1) < kCoincide && atEnd(p.p1)) {
    *t = p.t1;
    vectCopy3(p.p1, point);
    return true;
  }
  if (!strictlyOpposite(f0, f1)) return false;
  double lo = p.t0, hi = p.t1;
  for (int i = 0; i < kFalsePositionSteps; ++i) {
    // The share of the interval at which a straight line from f0 to f1 crosses zero: f0 = 2 and f1
    // = -6 give 0.25.
    const double r = f0 / (f0 - f1);
    if (r < 0 || r > 1) {
      *t = r < 0 ? lo : hi;
      objEvalPt(p.curve, *t, point);
      return true;
    }
    const double tm = lo + r * (hi - lo);
    double x[3];
    objEvalPt(p.curve, tm, x);
    const double fm = f(x);
    // Convergence is judged by the distance from the plane, not by the size of the step.
    if (std::fabs(fm) < s.req->searchTol) {
      *t = tm;
      vectCopy3(x, point);
      return true;
    }
    // The estimate lies on lo's side, so the root is between it and hi. Replacing the end with the
    // same sign keeps the root bracketed.
    if (!strictlyOpposite(fm, f0)) {
      lo = tm;
      f0 = fm;
    } else {
      hi = tm;
      f1 = fm;
    }
  }
  // Running out of steps counts as no intersection here, whereas seenRefine keeps its last
  // estimate.
  return false;
}

void refineAndStore(const Search& s, const CurvePiece& a, const CurvePiece& b) {
  double tA, tB, pA[3], pB[3];
  // Each curve's parameter is found against the other's chord, hence two calls with the roles
  // exchanged; both must succeed.
  if (!refine(s, a, b, &tA, pA) || !refine(s, b, a, &tB, pB)) return;
  storeHit(s.req, a.curve, tA, pA, b.curve, tB, pB);
}

// Whether the line through the flat piece's chord meets the box enlarged by
// q (the maximum z face is not tried).
bool chordMeetsBox(const CurvePiece& flat, const double* box, double q) {
  double d[3], lo[3], hi[3];
  // The endless line is tested, not the chord alone, so a pair that does not meet may still pass;
  // the later steps settle it.
  vectNorm3(vectSub3(flat.p1, flat.p0, d), d);
  for (int i = 0; i < 3; ++i) {
    lo[i] = box[i] - q;
    hi[i] = box[i + 3] + q;
  }
  // A line through the box meets its surface on at least two faces, so five of the six are enough
  // to notice it.
  const double faces[5][2] = {{0, lo[0]}, {1, lo[1]}, {2, lo[2]}, {0, hi[0]}, {1, hi[1]}};
  for (const auto& face : faces) {
    const int axis = static_cast<int>(face[0]);
    double s;
    // A line parallel to this face has no cut with its plane; the other faces decide.
    if (safediv(face[1] - flat.p0[axis], d[axis], &s)) continue;
    double x[3];
    vectExtrapolate3(s, flat.p0, d, x);
    bool inside = true;
    // The face's own axis is left out, since rounding could put the cut just outside the very
    // plane it was computed on.
    for (int k = 0; k < 3; ++k)
      if (k != axis && (x[k] < lo[k] || x[k] > hi[k])) inside = false;
    if (inside) return true;
  }
  return false;
}

bool outside(double t, double lo, double hi) { return t < lo || t > hi; }

// 0 stored, -1 failed, -2 a parameter left its window.
int newton(const Search& s, const CurvePiece& a, const CurvePiece& b) {
  // The middles of both intervals are the first guess; a step moves the two parameters to where
  // the tangent lines come nearest to each other.
  double sA = (a.t0 + a.t1) / 2, sB = (b.t0 + b.t1) / 2;
  const double wA = a.t1 - a.t0, wB = b.t1 - b.t0;
  for (int i = 0; i < kNewtonSteps; ++i) {
    double pA[3], pB[3], dA[3], dB[3];
    objEvalPt(a.curve, sA, pA);
    objEvalPt(b.curve, sB, pB);
    objEval(a.curve, sA, 1, 0, dA);
    objEval(b.curve, sB, 1, 0, dB);
    // Closeness alone is not enough: a root outside the piece's own intervals is not stored from
    // here, and the iteration goes on.
    if (vectDist(3, pA, pB) < s.q && sA > a.t0 - kWindowSlack && sA < a.t1 + kWindowSlack &&
        sB > b.t0 - kWindowSlack && sB < b.t1 + kWindowSlack) {
      storeHit(s.req, a.curve, sA, pA, b.curve, sB, pB);
      return 0;
    }
    double deltaA, deltaB;
    // Tangents without z would need no cross products, so the step is solved as two equations in x
    // and y. With pA = (0, 0), dA = (1, 0), pB = (2, -3) and dB = (0, 1), det is -1, deltaA is 2
    // and deltaB is 3; both lines then stand at (2, 0).
    if (std::fabs(dA[2]) < 1e-12 && std::fabs(dB[2]) < 1e-12) {
      const double det = dA[1] * dB[0] - dB[1] * dA[0];
      // The determinant is weighed against one of its own products, so nearly parallel tangents
      // are refused whatever the scale of the curves.
      if (std::fabs(dA[1] * dB[0]) * 1e-8 > std::fabs(det)) return -1;
      if (safediv((pB[1] - pA[1]) * dB[0] - (pB[0] - pA[0]) * dB[1], det, &deltaA) ||
          safediv((pA[0] - pB[0]) * dA[1] - (pA[1] - pB[1]) * dA[0], det, &deltaB))
        return -1;
    } else {
      // The deltas lead to the feet of the common perpendicular of the two tangent lines. A zero
      // normal means parallel tangents, for which no step exists.
      double nrm[3], w[3], c[3], inv;
      vectCross(dB, dA, nrm);
      const double len = vectMag3(nrm);
      if (safediv(1, len, &inv)) return -1;
      vectScale3(inv, nrm, nrm);
      vectSub3(pB, pA, w);
      if (safediv(vectDot3(vectCross(dB, w, c), nrm), len, &deltaA) ||
          safediv(vectDot3(vectCross(dA, w, c), nrm), len, &deltaB))
        return -1;
    }
    // Through 1 so that steps below the parameter's resolution vanish.
    sA = (sA + deltaA + 1) - 1;
    sB = (sB + deltaB + 1) - 1;
    // A parameter may stray by one interval width past either end: for the piece [0.25, 0.5] the
    // limits are 0 and 0.75.
    if (outside(sA, a.t0 - wA, a.t1 + wA) || outside(sB, b.t0 - wB, b.t1 + wB)) return -2;
  }
  return -1;
}

bool mustSplit(const CurvePiece& p, double tol) {
  // The box's three edge lengths are added, so 0.3 x 0.2 x 0.1 counts as 0.6.
  return tol < std::fabs(p.box[3] - p.box[0]) + std::fabs(p.box[4] - p.box[1]) + std::fabs(p.box[5] - p.box[2]);
}

void recurse(const Search& s, const CurvePiece& a, const CurvePiece& b, int depth) {
  IsectReq* req = s.req;
  // Once the store is full storeHit refuses further points, so the descent ends too.
  if (req->count > kMaxStored) return;
  if (boxesApart(a.box, b.box, 3, req->margin)) return;
  // Results are clipped by x and y only, so pieces are too.
  if (req->clip && (boxesApart(req->clip, a.box, 2, req->margin) || boxesApart(req->clip, b.box, 2, req->margin)))
    return;
  const bool flatA = isFlat(a, &req->searchTol), flatB = isFlat(b, &req->searchTol);
  if (flatA && flatB) {
    refineAndStore(s, a, b);
    return;
  }
  if (flatA && !chordMeetsBox(a, b.box, s.q)) return;
  if (flatB && !chordMeetsBox(b, a.box, s.q)) return;
  // At depth 8 a stored hit or a strayed parameter ends the pair. A plain failure goes on to one
  // more halving, and at depth 9 the pair ends whatever Newton returns.
  if (depth >= kNewtonDepth) {
    const int rc = newton(s, a, b);
    if (rc == 0 || rc == -2 || depth > kNewtonDepth) return;
  }
  // A flat piece stays whole while the other is halved, giving two pairs; two halved pieces give
  // four. When neither can be halved, the chords are the best description left.
  const bool splitA = !flatA && mustSplit(a, req->searchTol);
  const bool splitB = !flatB && mustSplit(b, req->searchTol);
  if (!splitA && !splitB) {
    refineAndStore(s, a, b);
    return;
  }
  CurvePiece halvesA[2], halvesB[2];
  if (splitA) splitPiece(a, &halvesA[0], &halvesA[1]);
  if (splitB) splitPiece(b, &halvesB[0], &halvesB[1]);
  forEachPair(splitA ? halvesA : &a, splitA ? 2 : 1, splitB ? halvesB : &b, splitB ? 2 : 1,
              [&](const CurvePiece& x, const CurvePiece& y) { recurse(s, x, y, depth + 1); });
}

void getPoint(IsectReq* req, int32_t index, double* point) {
  if (index < 0 || index >= req->count) return;
  // Curve A is evaluated at its own parameter, so this point lies on A, unlike the stored midpoint
  // between the curves.
  objEvalPt(req->hits[index].curveA, req->hits[index].tA, point);
}

void getParams(IsectReq* req, int32_t index, double* tA, double* tB) {
  if (index < 0 || index >= req->count) return;
  if (tA) *tA = req->hits[index].tA;
  if (tB) *tB = req->hits[index].tB;
}

void release(IsectReq* req) {
  // Clearing the count as well makes later getPoint and getParams calls write nothing.
  uFree(&req->hits);
  uFree(&req->index);
  req->capacity = 0;
  req->count = 0;
}

void wholePiece(GObj* curve, double t0, double t1, CurvePiece* out) {
  double p0[3], p1[3];
  evalPt(curve, t0, p0);
  evalPt(curve, t1, p1);
  makePiece(curve, t0, t1, p0, p1, out);
}


// ---- The search on the current output --------------------------------------

struct Apparent {
  const double* out;  // the current output transform
  uint32_t deadline;
  bool stopped;
  int32_t count;
  uint32_t capacity;
  IsectParamPt* paramsA;
  IsectParamPt* paramsB;
};

bool pastDeadline(Apparent& s) {
  // The stop is remembered, so the clock is not asked again while the recursion unwinds.
  if (!s.stopped && s.deadline != 0 && uTicks() > s.deadline) s.stopped = true;
  return s.stopped;
}

void seenPt(const Apparent& s, GObj* curve, double t, double* out) {
  double p[3];
  objEvalPt(curve, t, p);
  vectXform3(p, s.out, out);
}

void seenDeriv(const Apparent& s, GObj* curve, double t, double* out) {
  double d[3];
  objEval(curve, t, 1, 0, d);
  // A derivative is a direction without a position, so it does not go through the point transform.
  vectXform0(d, s.out, out);
}

void seenPiece(const Apparent& s, GObj* curve, double t0, double t1, const double* p0, const double* p1,
               CurvePiece* out) {
  out->curve = curve;
  out->t0 = t0;
  out->t1 = t1;
  double box[6];
  objRangeEnvelope(curve, t0, t1, box);
  // A transform may turn the box, so its output box is taken around all eight corners. The bits of
  // corner choose maximum x, y and z: corner 5 is maximum x, minimum y, maximum z.
  for (int corner = 0; corner < 8; ++corner) {
    const double c[3] = {box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1], box[(corner & 4) ? 5 : 2]};
    double x[3];
    vectXform3(c, s.out, x);
    if (corner == 0) {
      vectCopy3(x, out->box);
      vectCopy3(x, out->box + 3);
    } else {
      vectExpand3(x, out->box, out->box + 3);
    }
  }
  vectCopy3(p0, out->p0);
  vectCopy3(p1, out->p1);
}

void seenSplit(const Apparent& s, const CurvePiece& p, CurvePiece* lo, CurvePiece* hi) {
  const double mid = (p.t0 + p.t1) / 2;
  double m[3];
  seenPt(s, p.curve, mid, m);
  seenPiece(s, p.curve, p.t0, mid, p.p0, m, lo);
  seenPiece(s, p.curve, mid, p.t1, m, p.p1, hi);
}

void appendHit(Apparent& s, GObj* a, double tA, GObj* b, double tB) {
  if (static_cast<uint32_t>(s.count) >= s.capacity) {
    // Both arrays share one capacity, so they grow together, by four entries; each call gets its
    // own copy of the old value.
    const int32_t grown = s.count + 4;
    uint32_t capA = s.capacity, capB = s.capacity;
    uAllocT(&s.paramsA, &capA, grown);
    uAllocT(&s.paramsB, &capB, grown);
    s.capacity = static_cast<uint32_t>(grown);
  }
  IsectParamPt& ra = s.paramsA[s.count];
  IsectParamPt& rb = s.paramsB[s.count];
  // The parameters were found in output coordinates, but the points stored are model points, one
  // on each curve.
  ra.t = tA;
  objEvalPt(a, tA, ra.point);
  rb.t = tB;
  objEvalPt(b, tB, rb.point);
  ++s.count;
}

// The side of x from q's chord, in output x and y.
double side(const CurvePiece& q, const double* x) {
  // The distance times the chord's length, with a sign: for a chord from (0, 0) to (2, 0) and x =
  // (1, 3) it is 2 * 3 = 6.
  return (q.p1[0] - q.p0[0]) * (x[1] - q.p0[1]) - (q.p1[1] - q.p0[1]) * (x[0] - q.p0[0]);
}

// False position in the plane; t is left alone when the ends are not on
// opposite sides, else it holds the last estimate.
bool seenRefine(const Apparent& s, const CurvePiece& p, const CurvePiece& q, double* t) {
  double f0 = side(q, p.p0), f1 = side(q, p.p1);
  if (!strictlyOpposite(f0, f1)) return false;
  double lo = p.t0, hi = p.t1;
  for (int i = 0; i < kFalsePositionSteps; ++i) {
    const double r = f0 / (f0 - f1);
    if (r < 0 || r > 1) {
      *t = r < 0 ? lo : hi;
      return true;
    }
    *t = lo + r * (hi - lo);
    double x[3];
    seenPt(s, p.curve, *t, x);
    const double fm = side(q, x);
    if (std::fabs(fm) < kApparentTol) return true;
    if (!strictlyOpposite(fm, f0)) {
      lo = *t;
      f0 = fm;
    } else {
      hi = *t;
      f1 = fm;
    }
  }
  return true;
}

// Every corner of the box enlarged by the tolerance on one side of the chord.
bool seenChordMisses(const CurvePiece& flat, const double* box) {
  const double xs[2] = {box[0] - kApparentTol, box[3] + kApparentTol};
  const double ys[2] = {box[1] - kApparentTol, box[4] + kApparentTol};
  const double corner0[3] = {xs[0], ys[0], 0};
  const double first = side(flat, corner0);
  // The bits of k choose maximum x and maximum y, so 1 to 3 are the corners other than the first.
  for (int k = 1; k < 4; ++k) {
    const double corner[3] = {xs[k & 1], ys[k >> 1], 0};
    if (strictlyOpposite(side(flat, corner), first)) return false;
  }
  return true;
}

int seenNewton(Apparent& s, const CurvePiece& a, const CurvePiece& b) {
  // The same plane step as in newton. Leaving the loop early is not yet a failure: the distance
  // between the last evaluated points decides after it.
  double sA = (a.t0 + a.t1) / 2, sB = (b.t0 + b.t1) / 2;
  const double wA = a.t1 - a.t0, wB = b.t1 - b.t0;
  double pA[3], pB[3];
  for (int i = 0; i < kNewtonSteps; ++i) {
    double dA[3], dB[3];
    seenPt(s, a.curve, sA, pA);
    seenPt(s, b.curve, sB, pB);
    seenDeriv(s, a.curve, sA, dA);
    seenDeriv(s, b.curve, sB, dB);
    const double det = dA[1] * dB[0] - dB[1] * dA[0];
    if (std::fabs(dA[1] * dB[0]) * 1e-8 > std::fabs(det)) break;
    double deltaA, deltaB;
    if (safediv((pB[1] - pA[1]) * dB[0] - (pB[0] - pA[0]) * dB[1], det, &deltaA) ||
        safediv((pA[0] - pB[0]) * dA[1] - (pA[1] - pB[1]) * dA[0], det, &deltaB))
      break;
    // The first iterations may wander; from the sixth on they must settle.
    const bool settling = i >= 5;
    // A zero step can change nothing more, so the remaining iterations are spared.
    if (settling && deltaA == 0 && deltaB == 0) break;
    sA += deltaA;
    sB += deltaB;
    if (settling && (outside(sA, a.t0 - wA, a.t1 + wA) || outside(sB, b.t0 - wB, b.t1 + wB))) return -2;
  }
  if (std::hypot(pA[0] - pB[0], pA[1] - pB[1]) >= kApparentTol) return -1;
  if (outside(sA, a.t0 - kWindowSlack, a.t1 + kWindowSlack) || outside(sB, b.t0 - kWindowSlack, b.t1 + kWindowSlack))
    return -2;
  appendHit(s, a.curve, sA, b.curve, sB);
  return 0;
}

bool seenMustSplit(const CurvePiece& p) {
  return std::fabs(p.box[3] - p.box[0]) + std::fabs(p.box[4] - p.box[1]) > kApparentTol;
}

void seenRecurse(Apparent& s, const CurvePiece& a, const CurvePiece& b, int depth) {
  // Asked for every pair; hits appended before the deadline stay in the arrays.
  if (pastDeadline(s)) return;
  if (!bboxOverlap(a.box, b.box)) return;
  const double tol = kApparentTol;
  const bool flatA = isFlat(a, &tol), flatB = isFlat(b, &tol);
  if (flatA && flatB) {
    double tA, tB;
    if (seenRefine(s, a, b, &tA) && seenRefine(s, b, a, &tB)) appendHit(s, a.curve, tA, b.curve, tB);
    return;
  }
  if (flatA && seenChordMisses(a, b.box)) return;
  if (flatB && seenChordMisses(b, a.box)) return;
  // Unlike in recurse, the pair ends here whatever Newton returns.
  if (depth == kNewtonDepth) {
    seenNewton(s, a, b);
    return;
  }
  const bool splitA = !flatA && seenMustSplit(a);
  const bool splitB = !flatB && seenMustSplit(b);
  if (!splitA && !splitB) {
    // seenRefine leaves a parameter alone when it finds no change of side, so the middles must be
    // set first. A hit is appended in either case.
    double tA = (a.t0 + a.t1) / 2, tB = (b.t0 + b.t1) / 2;
    seenRefine(s, a, b, &tA);
    seenRefine(s, b, a, &tB);
    appendHit(s, a.curve, tA, b.curve, tB);
    return;
  }
  CurvePiece halvesA[2], halvesB[2];
  if (splitA) seenSplit(s, a, &halvesA[0], &halvesA[1]);
  if (splitB) seenSplit(s, b, &halvesB[0], &halvesB[1]);
  forEachPair(splitA ? halvesA : &a, splitA ? 2 : 1, splitB ? halvesB : &b, splitB ? 2 : 1,
              [&](const CurvePiece& x, const CurvePiece& y) { seenRecurse(s, x, y, depth + 1); });
}

void seenWhole(const Apparent& s, GObj* curve, int32_t options, CurvePiece* out) {
  // The default range reaches a little past [0, 1], so a crossing right at a curve's end is still
  // inside it; parameters returned may therefore lie slightly outside [0, 1].
  double t0 = -0.001, t1 = 1.001;
  if (options & kIsectAskRange) objSend(curve, objmParamRange, arg(&t0), arg(&t1));
  double p0[3], p1[3];
  seenPt(s, curve, t0, p0);
  seenPt(s, curve, t1, p1);
  seenPiece(s, curve, t0, t1, p0, p1, out);
}

}  // namespace

int intersect(IsectReq* req) {
  // If no method answers, or one allocates nothing, the null tells the caller that there is
  // nothing to free.
  req->release = nullptr;
  return objSend(req->curveA, objmIntersect, arg(req));
}

int curveIntersect(GObj* curve, IsectReq* req) {
  req->curveA = curve;
  req->getPoint = getPoint;
  req->getParams = getParams;
  req->release = release;
  // hits, index and capacity are used as they stand, so the request must come zero-filled or
  // released.
  req->count = 0;
  // A curve meets itself everywhere. The pointers are set by now, so the empty result can be read
  // and released like another.
  if (req->curveA == req->curveB) return 0;
  req->searchTol = req->tol;
  // For tol 0.01 the box margin is 0.00001 and Newton's distance limit 0.0025.
  req->margin = req->tol / 1000;
  const Search s{req, req->tol / 4};
  CurvePiece a, b;
  wholePiece(req->curveA, 0, 1, &a);
  wholePiece(req->curveB, 0, 1, &b);
  recurse(s, a, b, 0);
  return req->count;
}

int bboxOverlap(const double* a, const double* b) {
  constexpr double kMargin = 1e-12;
  return b[0] - a[3] > kMargin || a[0] - b[3] > kMargin || b[1] - a[4] > kMargin || a[1] - b[4] > kMargin ? 0 : 1;
}

int curveApparentIntersect(GObj* curveA, int32_t optionsA, GObj* curveB, int32_t optionsB, int32_t* count,
                           uint32_t* capacity, IsectParamPt** paramsA, IsectParamPt** paramsB, uint32_t deadline) {
  if (curveA == curveB) return 0;
  // Growing may move the arrays, so the search works on copies of the pointers, which are written
  // back below even when the deadline has passed already.
  Apparent s{ctmCurOut(), deadline, false, *count, *capacity, *paramsA, *paramsB};
  if (!pastDeadline(s)) {
    CurvePiece a, b;
    seenWhole(s, curveA, optionsA, &a);
    seenWhole(s, curveB, optionsB, &b);
    seenRecurse(s, a, b, 0);
  }
  *count = s.count;
  *capacity = s.capacity;
  *paramsA = s.paramsA;
  *paramsB = s.paramsB;
  return 0;
}
