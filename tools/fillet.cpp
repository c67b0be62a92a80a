/*
 * Rounds the corner between two curves with an arc. A CornerRec carries the work: cornerSolve
 * settles its centre and tangency points, filletArc builds the arc from them, and filletTrim cuts
 * the curves back, reading the arc's end tangents, so the three run in that order. The entries
 * differ in how they fill the record: filletRun uses a group and one point, filletFromPicks the
 * point buffer that aFillet2Add collected, and filletRedo an existing arc's ends and the curves
 * found there.
 */
#include "tools/fillet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/arcsub.h"
#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/plane.h"
#include "model/sieve.h"
#include "tools/constr.h"
#include "tools/ietrack.h"
#include "tools/nearest.h"
#include "tools/trim.h"
#include "view/undo.h"
#include "view/wplane.h"

// A corner is solved by moving a centre until its feet on both curves lie
// at the radius: each round takes the feet from the centre, then puts the
// centre where the two tangent lines, pushed out to the radius, cross. The
// fillet trims only after a solve succeeded, so a failure changes nothing.

namespace {

constexpr int32_t kMaxIterations = 32;
constexpr int32_t kSettledRounds = 10;
// Compared with a squared distance, so it means contact within 1e-4.
constexpr double kContact = 1e-8;
constexpr int32_t kPickRadius = 200;

double sqDist(const double* a, const double* b) {
  const double d = PtDistance3(a, b);
  return d * d;
}

void tangentAt(GObj* c, double t, double out[3]) { objEval(c, t, 1, 0, out); }

// The scale that brings a vector of length d to length r. A vanishing d or an overflowing quotient
// gives 1e99 instead of infinity, and r = 0 gives 0, which collapses the offset onto the foot.
double farFactor(double r, double d) { return d > 1e-300 && std::isfinite(r / d) ? r / d : 1e99; }

// The next centre: both tangent lines moved out to the radius, crossed.
void nextCentre(CornerRec* r, double rad, double dA, double dB, const double TA[3], const double TB[3]) {
  double n[3];
  vectCross(TA, TB, n);
  // Parallel tangents leave the centre where it is.
  if (vectMag3(n) < 1e-300) return;
  vectNorm3(n, n);
  // A unit normal has a squared length of 1; one that did not normalise is given up and the centre
  // stays.
  if (vectDot3(n, n) <= 0.5) return;
  double plane[4], onA[3], onB[3], m[3], qA[3], qB[3], d[3];
  // The feet may lie at different heights along the normal, so the centre is projected into a
  // plane through each and the middle of the two is used for both offsets.
  wpMakePlane(n, r->pA, plane);
  wpProjectPt(r->centre, plane, onA);
  wpMakePlane(n, r->pB, plane);
  wpProjectPt(r->centre, plane, onB);
  vectInterpolate(3, 0.5, onA, onB, m);
  vectSub3(m, r->pA, d);
  // With the centre 4 away from the foot and a radius of 2 the factor is 0.5, so qA ends up 2 from
  // the foot, towards the centre.
  vectScale3(farFactor(rad, dA), d, d);
  vectAdd3(r->pA, d, qA);
  vectSub3(m, r->pB, d);
  vectScale3(farFactor(rad, dB), d, d);
  vectAdd3(r->pB, d, qB);
  double ta = 0, tb = 0, pa[3], pb[3];
  vectZero3(pa);
  vectZero3(pb);
  geomLineLineClosest(qA, TA, qB, TB, 0, kGeomFreeA | kGeomFreeB, &ta, pa, &tb, pb);
  if (vectMag3(pa) == 0 && vectMag3(pb) == 0 && ta == 0 && tb == 0) return;  // parallel: nothing written
  // Skew lines do not meet, so the centre goes halfway between their closest points.
  vectInterpolate(3, 0.5, pa, pb, r->centre);
}

// Bit 1 is set when the start touches the other curve and bit 2 when the end does, matching
// trimTo's codes: the touching end is the one cut off. Contact at both ends decides nothing and
// gives 0.
int32_t endContact(GObj* c, GObj* other) {
  int32_t code = 0;
  for (int32_t end = 0; end < 2; ++end) {
    double p[3], t = 0, foot[3], dsq = 0;
    objEvalPt(c, end, p);
    curveFootOrNearest(other, p, p, 0, &t, foot, &dsq);
    if (dsq < kContact) code |= 1 << end;
  }
  return code == 3 ? 0 : code;
}

// Code 1 keeps [t, 1] and the point moves to the piece's start; code 2
// keeps [0, t] and the point moves to its end.
void trimTo(GObj* c, int32_t code, double t, double point[3]) {
  if (!code) return;
  undoRemember(c, 1);
  GObj* slot = c;
  // The call may change slot, so the new end point and the change notice go by slot rather than c.
  doReParam(c, code == 1 ? t : 0, code == 1 ? 1 : t, &slot);
  if (slot) objEvalPt(slot, code == 1 ? 0 : 1, point);
  if (slot) objChanged(slot, 1);
}

}  // namespace

bool cornerTrimmable(GObj* c) {
  return c && !(c->flags & kGobjLocked) && objIsClosed(c) != 1 && (c->flags & kGobjInSieve);
}

int curveFootOrNearest(GObj* curve, const double hint[3], const double from[3], int32_t mode, double* t,
                       double point[3], double* distSq) {
  double param = 0, foot[3];
  vectZero3(foot);
  int rc = objPerp(curve, hint, from, &param, foot, mode);
  if (rc < 0) {
    double dsq = 0;
    rc = objNearestPt(curve, from, reinterpret_cast<void*>(static_cast<intptr_t>(mode)), &param, &dsq, foot, nullptr);
    // A 0 from the nearest query counts as found, but 0 from this function means no foot, hence
    // the 1.
    rc = rc == 0 ? 1 : rc;
  }
  if (rc == 0) {
    vectZero3(point);
    *t = 0;
    *distSq = 1e30;
    return 0;
  }
  // The distance is measured again from the foot, so callers get the same measure whichever query
  // answered.
  vectCopy3(foot, point);
  *t = param;
  *distSq = sqDist(foot, from);
  return rc;
}

int cornerSolve(CornerRec* r) {
  const double rad = std::fabs(r->radius);
  double scratch[3], dsq = 0;
  // The picks' parameters must be taken before the loop overwrites pA and pB; filletTrim needs
  // them to tell which side of the corner was picked when there is no arc.
  curveFootOrNearest(r->a, r->pA, r->pA, 1, &r->pickA, scratch, &dsq);
  curveFootOrNearest(r->b, r->pB, r->pB, 1, &r->pickB, scratch, &dsq);
  double dA = 0, dB = 0;
  int32_t settled = 0;
  for (int32_t i = 0; i < kMaxIterations; ++i) {
    if (classToolSeams.spin(1)) return kUserBreak;
    double old[3];
    vectCopy3(r->centre, old);
    double hintA[3], hintB[3];
    // The previous foot is the hint for the next one. It is copied first because the query writes
    // its result into the same field.
    vectCopy3(r->pA, hintA);
    vectCopy3(r->pB, hintB);
    curveFootOrNearest(r->a, hintA, r->centre, 1, &r->tA, r->pA, &dsq);
    curveFootOrNearest(r->b, hintB, r->centre, 1, &r->tB, r->pB, &dsq);
    double TA[3], TB[3];
    tangentAt(r->a, r->tA, TA);
    tangentAt(r->b, r->tB, TB);
    dA = PtDistance3(r->pA, r->centre);
    dB = PtDistance3(r->pB, r->centre);
    const double eA = dA - rad, eB = dB - rad;
    if (std::fabs(eA) <= r->tolerance && std::fabs(eB) <= r->tolerance) {
      if (eA == 0 && eB == 0) break;
      // Being within tolerance is not enough to stop at once: the centre is refined until ten
      // rounds in a row pass, and one round outside starts the count again.
      if (++settled >= kSettledRounds) break;
    } else {
      settled = 0;
    }
    nextCentre(r, rad, dA, dB, TA, TB);
    // A centre that did not change by a single bit has nothing more to gain.
    if (std::memcmp(old, r->centre, sizeof old) == 0) break;
  }
  // Acceptance is looser than the loop's tolerance, so running out of rounds can still succeed: a
  // radius of 5 passes with both distances between 4.995 and 5.005.
  if (std::fabs(dA - rad) <= 0.001 * rad && std::fabs(dB - rad) <= 0.001 * rad) return 0;
  if (rad >= 1e-30) return kCannotFillet;
  // For radius 0 the relative test above demands exact zeros, so a centre within 0.001 of both
  // curves is accepted as their intersection.
  return dA < 0.001 && dB < 0.001 ? 0 : kNoIntersection;
}

// Expects a solved record. A null *slot asks for a new arc, while filletRedo passes the existing
// arc to be rebuilt; below a radius of 1e-8 the slot is left untouched.
void filletArc(CornerRec* r, int32_t flags, GObj** slot) {
  if (std::fabs(r->radius) < 1e-8) return;
  double u[3], v[3], axis[3];
  vectSub3(r->pA, r->centre, u);
  vectSub3(r->pB, r->centre, v);
  vectCross(u, v, axis);
  if (vectMag3(axis) < 1e-12 * vectMag3(u) * vectMag3(v)) {
    // A half circle: the first curve's direction gives the sense.
    double ta[3];
    tangentAt(r->a, r->tA, ta);
    vectCross(ta, v, axis);
    vectNorm3(axis, axis);
  }
  // Turning the axis over makes the arc run the other way round between the same two points.
  if (r->radius < 0) vectScale3(-1, axis, axis);
  arcFromCenter(slot, r->pA, r->centre, r->pB, axis, (flags & kFilletFullCircle) ? 1 : 0);
  if (*slot) objSelect(*slot, 1);
}

void filletTrim(CornerRec* r, int32_t flags, GObj* arc) {
  // Kept as the scripts have it: with the low byte 1 or 3 and no bit 8
  // nothing is trimmed, while 2 alone still goes by the end contact.
  const int32_t low = flags & 0xFF;
  const bool byTangents = flags & kFilletByTangents;
  if (!(low == 0 || low == 2 || byTangents)) return;
  // Both codes are settled before either curve is cut, since cutting one could remove the contact
  // the other is tested for.
  int32_t codeA = byTangents ? 0 : endContact(r->a, r->b);
  int32_t codeB = byTangents ? 0 : endContact(r->b, r->a);
  if (arc) {
    double ta[3], tb[3], s[3], e[3];
    tangentAt(r->a, r->tA, ta);
    tangentAt(r->b, r->tB, tb);
    tangentAt(arc, 0, s);
    tangentAt(arc, 1, e);
    // The arc leaves A and arrives on B, so a curve A running with the arc keeps its first part
    // and a curve B running with it keeps its last. For A from (0,0) to (10,0), B from (10,0) to
    // (10,10) and radius 2, tA is 0.8 and tB 0.2: A gets code 2 and keeps [0, 0.8], B gets code 1
    // and keeps [0.2, 1].
    if ((low == 0 && codeA == 0) || (byTangents && (flags & kFilletTrimA))) codeA = vectDot3(ta, s) >= 0 ? 2 : 1;
    if ((low == 0 && codeB == 0) || (byTangents && (flags & kFilletTrimB))) codeB = vectDot3(tb, e) >= 0 ? 1 : 2;
    // The reversed arc has reversed end tangents; 3 - code swaps 1 and 2, and 0 stays 0.
    if (r->radius < 0) {
      if (codeA) codeA = 3 - codeA;
      if (codeB) codeB = 3 - codeB;
    }
  } else if (low == 0 || byTangents) {
    // Without an arc the picked side survives: a pick at 0.9 with the corner at 0.4 gives code 1
    // and keeps [0.4, 1]. When the low byte is 0 neither trim bit is set, so the contact codes
    // stand.
    if (flags & kFilletTrimA) codeA = r->pickA >= r->tA ? 1 : 2;
    if (flags & kFilletTrimB) codeB = r->pickB >= r->tB ? 1 : 2;
  }
  if (!cornerTrimmable(r->a)) codeA = 0;
  if (!cornerTrimmable(r->b)) codeB = 0;
  trimTo(r->a, codeA, r->tA, r->pA);
  trimTo(r->b, codeB, r->tB, r->pB);
}

int aFillet2Add(const int32_t screen[2], double radius, int32_t flags, int32_t full, CornerDoneFn done, void* data) {
  int32_t before = 0;
  ieGetPtBuf(nullptr, &before);
  ieTrack(screen, arc3PtStep, nullptr, 2, arc3PtFeedback);
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  // Only points added by this call get its trim choice, so two picks made in separate calls can
  // differ.
  for (int32_t i = before; i < n; ++i) b[i].spare = flags & 1;
  if (n == 0) return 0;
  if (n == 1) {
    // "Bit 4" of the flags is read as the value 4: pick the curves near an
    // unsnapped click.
    if (b[0].obj || !(flags & 4)) return 0;
    NearestReq req = nearestDefaults();
    req.probe[0] = screen[0];
    req.probe[1] = screen[1];
    req.count = 2;
    std::strcpy(req.cls, "curve");
    req.curve = true;
    req.lookin = true;
    req.radius = kPickRadius;
    Group* g = nullptr;
    nearestRun(req, &g);
    // Saved before the buffer is resized; b is fetched afresh afterwards because the resize may
    // move it.
    const int32_t spare = b[0].spare;
    ieSetCount(2);
    ieGetPtBuf(&b, &n);
    b[1].spare = spare;
    vectCopy3(b[0].point, b[1].point);
    int32_t k = 0;
    grpForEach(g, [&](GObj* c) {
      if (k > 1) return 1;
      IePoint& e = b[k++];
      // The buffer owns a reference to each of its curves, so the old one is released and the new
      // one counted before the group is freed.
      if (e.obj) objDeRefT(&e.obj);
      e.obj = c;
      objRef(c);
      double d = -1, t = 0, tol = 0.1;
      const double probe[2] = {static_cast<double>(screen[0]), static_cast<double>(screen[1])};
      objNearest2d(c, probe, &tol, nullptr, &d, &t, reinterpret_cast<void*>(2));
      objEvalPt(c, t, e.point);
      return 0;
    });
    grpFree(g);
  }
  if (!b[0].obj || !b[1].obj) {
    ieClear();
    return kNeed2Curves;
  }
  feExecute("/EnableUpdateArc 1 store");
  // Each pick's spare decides whether its own curve is trimmed: 1 and 0 give 8 + 1 = 9, which
  // trims only the first.
  const int32_t how = kFilletByTangents | (b[0].spare ? kFilletTrimA : 0) | (b[1].spare ? kFilletTrimB : 0) |
                      (full ? kFilletFullCircle : 0);
  // The callback reads the picks from the buffer, so clearing has to wait until it returns.
  const int rc = done(radius, how, data);
  ieClear();
  return rc;
}

int filletFromPicks(double radius, int32_t flags, void*) {
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  if (n < 2 || !b[0].obj || !b[1].obj) return -1;
  CornerRec r{};
  r.a = b[0].obj;
  r.b = b[1].obj;
  r.radius = radius;
  r.tolerance = 1e-8;
  vectCopy3(b[0].point, r.pA);
  vectCopy3(b[1].point, r.pB);
  double mid[3];
  vectInterpolate(3, 0.5, r.pA, r.pB, mid);
  vectCopy3(mid, r.hint);
  vectCopy3(mid, r.centre);
  const double h = PtDistance3(r.pA, r.pB) / 2;
  const double rad = std::fabs(radius);
  int rc;
  // A circle through both picks needs a radius of at least half their distance; a smaller one
  // starts from the midpoint instead.
  if (rad >= 1e-8 && rad >= h) {
    // Two circles of the radius pass through both picks: solve from each
    // centre and keep the one whose tangency points lie nearer the picks.
    double n3[3], d[3], v[3];
    vwWPVect(2, n3);
    vectSub3(r.pA, r.pB, d);
    vectCross(n3, d, v);
    vectNorm3(v, v);
    // The distance from the midpoint to either centre, the other leg of a right triangle: radius 5
    // and half distance 3 give 4. The min keeps rounding from pushing asin out of its range.
    vectScale3(rad * std::cos(std::asin(std::min(1.0, h / rad))), v, v);
    CornerRec tries[2] = {r, r};
    int rcs[2];
    double score[2];
    for (int k = 0; k < 2; ++k) {
      double c[3];
      if (k == 0) vectAdd3(mid, v, c);
      else vectSub3(mid, v, c);
      vectCopy3(c, tries[k].centre);
      vectCopy3(c, tries[k].hint);
      rcs[k] = cornerSolve(&tries[k]);
      if (rcs[k] == kUserBreak) return rcs[k];
      score[k] = std::max(sqDist(b[0].point, tries[k].pA), sqDist(b[1].point, tries[k].pB));
    }
    // The second try wins when it alone solved, or when both did and its worse tangency point is
    // no farther off, so it also takes ties. If both failed, the first one's code is returned.
    const int pick = rcs[1] == 0 && (rcs[0] != 0 || !(score[1] > score[0])) ? 1 : 0;
    r = tries[pick];
    rc = rcs[pick];
  } else {
    rc = cornerSolve(&r);
  }
  if (rc) return rc;
  GObj* arc = nullptr;
  filletArc(&r, flags, &arc);
  filletTrim(&r, flags, arc);
  if (arc) {
    objSelect(arc, 1);
    objStore(arc);
  }
  return 0;
}

int filletRun(const Group* g, double radius, const double point[3], int32_t flags, Group** out) {
  *out = nullptr;
  GObj* curves[2] = {nullptr, nullptr};
  int32_t k = 0;
  grpForEach(g, [&](GObj* c) {
    if (objInClass(c, "curve") <= 0) return 0;
    curves[k++] = c;
    return k == 2 ? 1 : 0;
  });
  if (k < 2) return -1;
  CornerRec r{};
  // The first curve found becomes B and the second A, so the arc starts on the second and
  // kFilletTrimA refers to it.
  r.b = curves[0];
  r.a = curves[1];
  r.radius = radius;
  r.tolerance = 1e-8;
  for (double* p : {r.hint, r.centre, r.pA, r.pB}) vectCopy3(point, p);
  if (int rc = cornerSolve(&r)) return rc;
  GObj* arc = nullptr;
  filletArc(&r, flags, &arc);
  filletTrim(&r, flags, arc);
  *out = grpObj(arc);
  return 0;
}

int32_t cornerNeighbours(const double point[3], GObj* skip, GObj** out, int32_t max) {
  struct Walk {
    const double* point;
    GObj* skip;
    GObj** out;
    int32_t max, n;
  } w{point, skip, out, max, 0};
  Sieve* s = sieveCurrent();
  if (!s) return 0;
  sieveEnum(
      s,
      [](GObj* c, void* data) {
        auto& w = *static_cast<Walk*>(data);
        // A full output array does not stop the walk; further curves are just passed over.
        if (c == w.skip || w.n >= w.max || objInClass(c, "curve") <= 0) return 0;
        double t = 0, foot[3], dsq = 0;
        curveFootOrNearest(c, w.point, w.point, 1, &t, foot, &dsq);
        // The slack of 1e-6 on the parameter admits the curve's ends but refuses a foot on its
        // extension.
        if (dsq < 1e-6 && t > -1e-6 && t < 1 + 1e-6) w.out[w.n++] = c;
        return 0;
      },
      &w, -1, nullptr, 0, 0);
  return w.n;
}

namespace {

// The neighbour at an arc end: the curve through it turning least from the
// arc's tangent there.
GObj* neighbourAt(const double p[3], const double tangent[3], GObj* arc, double* t) {
  GObj* found[16];
  const int32_t n = cornerNeighbours(p, arc, found, 16);
  GObj* best = nullptr;
  double bestCross = 0;
  for (int32_t i = 0; i < n; ++i) {
    double u = 0, foot[3], dsq = 0, tan[3], cr[3];
    curveFootOrNearest(found[i], p, p, 1, &u, foot, &dsq);
    tangentAt(found[i], u, tan);
    vectNorm3(tan, tan);
    vectCross(tan, tangent, cr);
    // With tan normalised this grows with the sine of the angle, so a curve running straight
    // against the arc counts as smooth as one running with it. Ties keep the first found.
    const double size = vectMag3(cr);
    if (!best || size < bestCross) {
      best = found[i];
      bestCross = size;
      *t = u;
    }
  }
  // The caller receives a counted reference and has to release it.
  if (best) objRef(best);
  return best;
}

bool atAnEnd(double t) { return std::fabs(t) <= 1e-10 || std::fabs(t - 1) <= 1e-10; }

}  // namespace

int filletRedo(GObj* arc, double radius, int32_t flags) {
  ArcObj* a = arcOf(arc);
  if (!a) return -1;
  double c[3], s[3], e[3], n[3], ts[3], te[3];
  arcData(a, c, s, e, n, ts, te);
  double tA = 0, tB = 0;
  GObj* A = neighbourAt(s, ts, arc, &tA);
  GObj* B = neighbourAt(e, te, arc, &tB);
  int rc = -1;
  if (A && B) {
    // Trims just the curves that meet the arc at one of their own ends; one that runs on past the
    // arc stays whole.
    if ((flags & 0xF) == 2)
      flags = kFilletByTangents | (atAnEnd(tA) ? kFilletTrimA : 0) | (atAnEnd(tB) ? kFilletTrimB : 0) |
              (flags & kFilletFullCircle);
    CornerRec r{};
    r.a = A;
    r.b = B;
    r.radius = radius;
    r.tolerance = 1e-8;
    vectInterpolate(3, 0.5, s, e, r.hint);
    vectCopy3(r.hint, r.centre);
    vectCopy3(s, r.pA);
    vectCopy3(e, r.pB);
    rc = cornerSolve(&r);
    if (rc == 0) {
      // Recorded only once the solve has succeeded, so a failed redo leaves the arc and the undo
      // record alone.
      undoRemember(arc, 1);
      GObj* slot = arc;
      filletArc(&r, flags, &slot);
      filletTrim(&r, flags, slot);
      objChanged(arc, 1);
    }
  }
  // Reached on failure too, including when only one neighbour was found.
  if (A) objDeRefT(&A);
  if (B) objDeRefT(&B);
  return rc;
}

namespace {

int opFillet(void* g, double radius, const FeArgSlot* point, int32_t flags, void** out) {
  const double p[3] = {point[0].r, point[1].r, point[2].r};
  Group* made = nullptr;
  const int rc = filletRun(static_cast<const Group*>(g), radius, p, flags, &made);
  *out = made;
  return rc;
}

int opFillet2Add(const FeArgSlot* screen, double radius, int32_t flags, int32_t full, intptr_t param) {
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  return aFillet2Add(pixel, radius, flags, full, reinterpret_cast<CornerDoneFn>(param), nullptr);
}

int opReFillet(void* g, double radius, int32_t flags) {
  grpForEach(static_cast<const Group*>(g), [&](GObj* o) {
    // The result is dropped, so an arc that cannot be redone does not stop the others.
    if (objInClass(o, "arc") > 0) filletRedo(o, radius, flags);
    return 0;
  });
  return 0;
}

}  // namespace

void filletInit() {
  feInstallOpDS<opFillet>("aFillet", "Q[group]R AP{3D} I#Q");
  // The last argument is the function opFillet2Add receives as param and casts back to the
  // completion callback.
  feInstallOpDS<opFillet2Add>("aFillet2Add", "A{II}RIBP", reinterpret_cast<intptr_t>(&filletFromPicks));
  feInstallOpDS<opReFillet>("aReFillet", "!Q[group]RI");
}
