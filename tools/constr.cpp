/*
 * Builds arcs through three tracked points, on request tangent to the curves the points were
 * snapped on, and turns a length along a curve into a parameter. The operators at the end run
 * ieTrack with arc3PtStep, which redraws the segments between points and, at the third point, gets
 * the arc from arc3PtTangent. The two arc operators push that arc as a group; the fillet operator
 * leaves its picks in the tracking buffer until fillet3Complete finds three of them. That buffer
 * and fullCircle are shared state, and aArc3PtTrack sets fullCircle before tracking because the
 * step reads it.
 */
#include "tools/constr.h"

#include <cmath>

#include "base/log.h"
#include "classes/arc.h"
#include "classes/arcsub.h"
#include "classes/arctool.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/plane.h"
#include "tools/fillet.h"
#include "tools/ietrack.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"

// The three-point tools draw in exclusive-or mode: a step erases what the
// step before drew through the entry before the change, then draws anew.
// A point snapped 'o' (on a curve) may slide along its curve so that the
// arc through the three points meets that curve at a right angle to its
// radius, that is, tangentially.

namespace {

constexpr int32_t kMarkOnCurve = 3;
constexpr int32_t kMarkPlain = 11;
constexpr int32_t kSlideTries = 8;
constexpr int32_t kCoarsePasses = 4;
constexpr int32_t kFinePasses = 12;
constexpr int32_t kLengthSteps = 8;

int32_t fullCircle = 0;

int32_t markerOf(const IePoint& e) { return e.code == 'o' ? kMarkOnCurve : kMarkPlain; }

double sqDist(const double* a, const double* b) {
  const double d = PtDistance3(a, b);
  return d * d;
}

// Slides the three points in turn, so a later slide already works with the points the earlier ones
// moved. A sum of 0 means no slide shifted the centre by more than the root of x, which
// arc3PtTangent takes as settled.
int32_t slidePass(double centre[3], IePoint* e0, IePoint* e1, IePoint* e2, double e, double x) {
  int32_t moved = arc3PtSlide(centre, e0, e1, e2, e, x);
  moved += arc3PtSlide(centre, e1, e2, e0, e, x);
  moved += arc3PtSlide(centre, e2, e0, e1, e, x);
  return moved;
}

void pushGroupOfOne(GObj* obj) {
  FeObj v{};
  v.flags = static_cast<uint16_t>(FeType::Instance);
  v.inst = grpObj(obj);
  fePushOpStack(&v);
}

int track3(const FeArgSlot* screen, int32_t mode, bool setsArc, int32_t* made) {
  *made = 0;
  ieTrackMode(mode);
  if (setsArc) feExecute("/EnableUpdateArc 1 store");
  GObj* arc = nullptr;
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  ieTrack(pixel, arc3PtStep, &arc, 3, arc3PtFeedback);
  if (arc) {
    // Below the answer, as the other arc tools leave theirs.
    pushGroupOfOne(arc);
    *made = 1;
    objDeRefT(&arc);
  }
  int32_t n = 0;
  ieGetPtBuf(nullptr, &n);
  if (n >= 3) ieClear();
  return 0;
}

}  // namespace

int32_t& arc3PtFullCircle() { return fullCircle; }

int circumCentre(const double p0[3], const double p1[3], const double p2[3], double centre[3]) {
  double a[4], b[4], c[4];
  planeBisect2Pt(p0, p1, a);
  planeBisect2Pt(p2, p1, b);
  planeFrom3Pt(p0, p1, p2, c);
  return planeIntersect3(a, b, c, centre);
}

// x is a squared distance: sliding stops once a step shifts the centre by no more than its root,
// and that last step is applied but not counted. The centre passed in is used for the first foot,
// so arc3PtTangent computes it beforehand.
int32_t arc3PtSlide(double centre[3], const IePoint* a, const IePoint* b, IePoint* c, double, double x) {
  if (c->code != 'o' || !c->obj) {
    circumCentre(a->point, b->point, c->point, centre);
    return 0;
  }
  int32_t moves = 0;
  for (int32_t i = 0; i < kSlideTries; ++i) {
    double old[3];
    vectCopy3(centre, old);
    objPerpTanPt('p', c->obj, c->point, centre);
    circumCentre(a->point, b->point, c->point, centre);
    if (sqDist(centre, old) <= x) break;
    ++moves;
  }
  return moves;
}

void arc3PtTangent(IePoint* e0, IePoint* e1, IePoint* e2, int32_t full, GObj** slot) {
  double e = 0.1, x = e * e, centre[3];
  circumCentre(e0->point, e1->point, e2->point, centre);
  for (int32_t pass = 0; pass < kCoarsePasses; ++pass) {
    // e runs through 0.1, 0.001, 1e-5 and 1e-7, so x runs through 0.01, 1e-6, 1e-10 and 1e-14. The
    // fine passes keep the last x, a centre shift of 1e-7.
    x = e * e;
    slidePass(centre, e0, e1, e2, e, x);
    e *= 0.01;
  }
  for (int32_t pass = 0; pass < kFinePasses; ++pass)
    if (slidePass(centre, e0, e1, e2, e, x) == 0) break;
  if (*slot) objDeRef(slot);
  *slot = arcMake3Pt(e0->point, e1->point, e2->point, full);
}

void arc3PtFeedback(int32_t mode) {
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  gxPushState();
  gxMode(mode);
  linefontSelect(1);
  penSelect(0);
  for (int32_t i = 0; i < n; ++i) {
    ptDraw(b[i].point, markerOf(b[i]));
    if (i == 0) fMoveTo(b[i].point);
    else fLineTo(b[i].point);
  }
  gxPopState();
}

int arc3PtStep(IePoint* buffer, int32_t k, const IePoint* previous, int32_t, void* data) {
  if (k <= 0) return 0;
  auto** slot = static_cast<GObj**>(data);
  const IePoint& last = buffer[k - 1];
  // Erasing repeats the previous step's drawing, so it has to come before the slot is released:
  // the old arc is needed to erase itself.
  if (previous) {
    ptDraw(previous->point, markerOf(*previous));
    if (k > 1) trackDrawSegment(buffer[k - 2].point, previous->point);
    if (slot && *slot) objDraw(*slot);
  }
  ptDraw(last.point, markerOf(last));
  if (k > 1) trackDrawSegment(buffer[k - 2].point, last.point);
  if (slot) {
    if (*slot) objDeRef(slot);
    if (k == 3) {
      // arc3PtTangent moves the points it is given. Working on copies leaves the buffer with the
      // points as they were snapped.
      IePoint copy[3] = {buffer[0], buffer[1], buffer[2]};
      GObj* arc = nullptr;
      arc3PtTangent(&copy[0], &copy[1], &copy[2], fullCircle, &arc);
      if (arc) {
        if (dpMouseDown()) objDraw(arc);
        objRef(arc);
        *slot = arc;
      }
    }
  }
  lastPtUpdate(last.point, 1);
  return 0;
}

int objLengthToParam(GObj* curve, double length, double tolerance, double* t) {
  double total = 0;
  if (int rc = objLength(curve, 0, 1, tolerance, &total)) return rc;
  double t0 = 0, l0 = 0, t1 = 1, l1 = total;
  // False position between two pairs of parameter and length: with a total of 10 and a length of 4
  // the first guess is t = 0.4. A length beyond the total extrapolates, so 12 gives t = 1.2.
  for (int32_t i = 0; i < kLengthSteps; ++i) {
    if (classToolSeams.spin(1)) return kUserBreak;
    // Equal lengths at both ends, as on a curve of length zero, would divide by zero in the next
    // step.
    if (l1 == l0) return FE_UNDEFINEDRESULT;
    *t = t0 + (t1 - t0) * (length - l0) / (l1 - l0);
    double lt = 0;
    objLength(curve, 0, *t, tolerance, &lt);
    // A t before the start counts as a negative length, so lt keeps rising with t and the
    // comparison below replaces the right end.
    if (*t < 0) lt = -std::fabs(lt);
    // A line per step of the search: only while tracing.
    if (uDebugFlags())
      print("%d: t[%g %g %g]  len[%g %g %g] %g %g\n", i, t0, *t, t1, l0, lt, l1, length, tolerance);
    // The tolerance is relative: for a length of 5 and a tolerance of 0.01, lengths from 4.95 to
    // 5.05 are accepted.
    if (std::fabs(length * tolerance) >= std::fabs(lt - length)) return 0;
    if (length <= lt) {
      t1 = *t;
      l1 = lt;
    } else {
      t0 = *t;
      l0 = lt;
    }
  }
  return -1;
}

int fillet3Complete(int32_t full) {
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  // This runs before the count is checked, so a pick that is on no curve ends the fillet at once
  // instead of at the third pick.
  for (int32_t i = 0; i < n; ++i)
    if (!b[i].obj) {
      ieClear();
      return kNeed3Curves;
    }
  if (n < 3) return 0;
  // The feedback must go first, because arc3PtTangent moves the buffer's own points and erasing
  // has to repeat the positions that were drawn.
  arc3PtFeedback(kGxErase);
  GObj* arc = nullptr;
  arc3PtTangent(&b[0], &b[1], &b[2], full, &arc);
  if (!arc) {
    ieClear();
    return 0;
  }
  // The arc takes the middle curve's place.
  GObj* middle = b[1].obj;
  if (b[1].spare && !(middle->flags & kGobjLocked) && (middle->flags & kGobjInSieve)) objDelete(middle, 1);
  if (b[0].spare || b[2].spare) {
    CornerRec r{};
    r.a = b[0].obj;
    r.b = b[2].obj;
    r.radius = 1;
    vectCopy3(b[0].point, r.pA);
    vectCopy3(b[2].point, r.pB);
    for (int k = 0; k < 2; ++k) {
      double s[3], d = -1, tol = 0.1, t = 0;
      vwWorldToScreen(k ? r.pB : r.pA, s);
      objNearest2d(k ? r.b : r.a, s, &tol, nullptr, &d, &t, reinterpret_cast<void*>(2));
      (k ? r.tB : r.tA) = t;
    }
    filletTrim(&r, kFilletByTangents | (b[0].spare ? kFilletTrimA : 0) | (b[2].spare ? kFilletTrimB : 0), arc);
  }
  objSelect(arc, 1);
  objStore(arc);
  ieClear();
  return 0;
}

namespace {

int aFillet3Add(const FeArgSlot* screen, int32_t trim, int32_t full) {
  int32_t before = 0;
  ieGetPtBuf(nullptr, &before);
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  ieTrack(pixel, arc3PtStep, nullptr, 3, arc3PtFeedback);
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  // Tags just the entries this call added. With one pick held before and two after, b[1] gets trim
  // and b[0] keeps the value of its own call.
  for (int32_t i = before; i < n; ++i) b[i].spare = trim;
  return fillet3Complete(full);
}

int aArc3PtTrack(const FeArgSlot* screen, int32_t full, int32_t tangent, int32_t* made) {
  fullCircle = full;
  ieTrackNext(IeNext::ThreePointArc);
  // Mode 1 keeps points snapped on curves from sliding.
  return track3(screen, tangent ? 2 : 1, true, made);
}

int aArclenTrack(const FeArgSlot* screen, int32_t* made) { return track3(screen, 1, false, made); }

}  // namespace

void constrInit() {
  feInstallOpDS<aFillet3Add>("aFillet3Add", "A{II}BB");
  feInstallOpDS<aArc3PtTrack>("aArc3PtTrack", "!A{II}BB#B");
  feInstallOpDS<aArclenTrack>("aArclenTrack", "!A{II}#B");
}
