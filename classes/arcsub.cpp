#include "classes/arcsub.h"

#include <cmath>
#include <span>

#include "base/util.h"
#include "classes/arcgeom.h"
#include "classes/arctool.h"
#include "classes/arrow.h"
#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/class.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/layer.h"
#include "model/layerc.h"
#include "model/plane.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "view/vwdraw.h"

// Each subclass keeps the points it was given and derives the rest in its
// recompute (message 320) before handing on to the arc's, which derives
// radius and sweep from start, centre, end and axis. The fourth point is
// the middle point of an arc3pt, the plane normal of an arcctr (a
// direction, never moved with the points) and the tangent handle of an
// arctan. A recompute never asks anything that would recompute again.

namespace {

uint16_t cls3pt = 0, clsCtr = 0, clsTan = 0;
AChklEntry* tbl3pt = nullptr;
AChklEntry* tblCtr = nullptr;
AChklEntry* tblTan = nullptr;

constexpr double kFullTol = kArcFullTol;
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr char kTempLayer[] = ".temp";

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t toArc(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(arcClass(), msg, rec, a, b, c);
}

bool degenerate(const ArcObj* a) { return (a->flags & kArcDegenerate) != 0; }
bool isFull(const ArcObj* a) { return std::fabs(a->sweep - 1.0) < kFullTol; }
void refresh(ArcObj* a) {
  if (a->g.flags & kGobjChanged) objChanged(&a->g, 0);
}
void fourth(const ArcObj* a, double out[3]) { vertexPoint(a->fourth, out); }

// p := c + r·unit(p − c); a point at the centre stays there.
void toRadius(const double* c, double r, double* p) {
  double d[3];
  vectNorm3(vectSub3(p, c, d), d);
  vectExtrapolate3(r, c, d, p);
}

// A subclass's put: its own keys through its list, the others to the arc;
// after a change of its own the arc is recomputed.
using SubPutFn = int (*)(ArcObj* a, int id, const AChklValue& v);
int subPut(const AChklEntry* tbl, SubPutFn put, ArcObj* a, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(tbl, key, &v);
  if (id == 0) return toArc(objmAttrPut, a, arg(key), arg(value), c);
  if (uiAChkl(tbl, key, value, &v) != id) return v.error;
  refresh(a);
  const int rc = put(a, id, v);
  if (rc == 0) objChanged(&a->g, 0);
  return rc;
}

// Re-parameterising makes a copy into an empty slot, or works on the arc
// itself; the copy has the arc's geometry, so it is evaluated alike.
ArcObj* reParamTarget(ArcObj* a, GObj** slot) {
  if (*slot != &a->g) objCopy(&a->g, slot);
  return arcOf(*slot);
}

// --- arc3pt --------------------------------------------------------------------------------

enum Arc3ptAttr : int16_t { k3Diameter = 1, k3Radius, k3StartPt, k3Pt0, k3EndPt, k3Pt1, k3MidPt };
constexpr AChklDef k3ptAttrs[] = {{k3Diameter, "diameter", "R"}, {k3Radius, "radius", "R"},
                                  {k3StartPt, "startpt", "3W"},  {k3Pt0, "pt0", "3W"},
                                  {k3EndPt, "endpt", "3W"},      {k3Pt1, "pt1", "3W"},
                                  {k3MidPt, "midpt", "3W"},      {0, nullptr, nullptr}};

// The centre where the bisector planes of start-middle and end-middle meet
// the arc's plane; three points on a line have none and stand for the
// segment start-end, with the centre far off to one side of it.
void changed3pt(ArcObj* a, intptr_t x, intptr_t y, intptr_t z) {
  double s[3], m[3], e[3], em[3], sm[3], n[3];
  arcStart(a, s);
  fourth(a, m);
  arcEnd(a, e);
  vectCross(vectSub3(e, m, em), vectSub3(s, m, sm), n);
  double p1[4], p2[4], p3[4], c[3];
  planeBisect2Pt(s, m, p1);
  planeBisect2Pt(e, m, p2);
  planeDirPt(n, m, p3);
  a->flags &= static_cast<uint16_t>(~kArcDegenerate);
  if (planeIntersect3(p1, p2, p3, c) != 0) {
    double d[3], side[3];
    const double up[3] = {0, 0, 1};
    vectNorm3(vectCross(up, vectSub3(s, e, d), side), side);  // a zero vector stays zero
    for (int k = 0; k < 3; ++k) c[k] = (s[k] + e[k]) / 2 + 1e99 * side[k];
    a->flags |= kArcDegenerate;
  }
  arcSetPoint(&a->centre, c);
  arcSetNormalIf(a, 7, n);
  toArc(objmChanged, a, x, y, z);
}

// Of the two centres at distance r from both ends, the one nearer the
// present centre; the middle point moves onto the new arc on the side it
// was. The centre itself follows at the recompute.
int radius3pt(ArcObj* a, double r) {
  double s[3], e[3], c[3], m[3], n[3], mid[3], se[3], u[3];
  arcStart(a, s);
  arcEnd(a, e);
  arcCentre(a, c);
  fourth(a, m);
  arcPlaneNormal(a, n);
  const double chord = PtDistance3(s, e);
  const double under = r * r - chord * chord / 4;
  if (vectMag3(n) < 0.5 || !(under >= 0)) return -1;
  vectInterpolate(3, 0.5, s, e, mid);
  vectNorm3(vectCross(vectSub3(s, e, se), n, u), u);
  const double f = std::sqrt(under);
  double plus[3], minus[3];
  vectExtrapolate3(f, mid, u, plus);
  vectExtrapolate3(-f, mid, u, minus);
  const double sf = vectDistSq3(plus, c) <= vectDistSq3(minus, c) ? f : -f;
  double q1[3], q2[3];
  vectExtrapolate3(sf + r, mid, u, q1);
  vectExtrapolate3(sf - r, mid, u, q2);
  arcSetPoint(&a->fourth, vectDistSq3(q1, m) <= vectDistSq3(q2, m) ? q1 : q2);
  a->radius = r;
  return 0;
}

int put3pt(ArcObj* a, int id, const AChklValue& v) {
  const auto* p = static_cast<const double*>(v.ptr);
  switch (id) {
    case k3Diameter: return radius3pt(a, v.real / 2);
    case k3Radius: return radius3pt(a, v.real);
    case k3StartPt:
    case k3Pt0: arcSetPoint(&a->start, p); return 0;
    case k3EndPt:
    case k3Pt1: arcSetPoint(&a->end, p); return 0;
    case k3MidPt: arcSetPoint(&a->fourth, p); return 0;
    default: return 0;
  }
}

// The middle point stays when it lies well inside the new range, else it
// moves to the new arc's middle, so that the three points still pick it.
int reParam3pt(ArcObj* a, double t0, double t1, GObj** slot) {
  double m[3];
  fourth(a, m);
  const double b = arcParamOfPoint(a, m);
  const bool keep = 0.99 * b >= t0 && 1.01 * b <= t1;
  if (!keep) objEvalPt(&a->g, (t0 + t1) / 2, m);
  ArcObj* r = reParamTarget(a, slot);
  if (!r) return -1;
  if (!keep) arcSetPoint(&r->fourth, m);
  GObj* self = &r->g;
  return arcReParam(r, t0, t1, &self);
}

// The points a construction was given: start, end and its fourth point,
// numbered as the arc numbers them (the centre's number left out); or the
// arc's own points.
int enumGiven(ArcObj* a, bool given, ObjEnumFn fn, void* data, intptr_t index) {
  if (!given) return toArc(objmEnumPts, a, arg(reinterpret_cast<void*>(fn)), arg(data), index);
  double p[3];
  if (fn) {
    arcStart(a, p);
    fn(p, data);
    arcEnd(a, p);
    fn(p, data);
    fourth(a, p);
    fn(p, data);
  }
  return static_cast<int>(index + 4);
}

int enumPts3pt(ArcObj* a, ObjEnumFn fn, void* data, intptr_t index) {
  return enumGiven(a, classToolSeams.ptOpMode() != 3, fn, data, index);
}

int info3pt(ArcObj* a) {
  objInfoFields(&a->g, 0xFFFFFFFFu);
  const int32_t edit = (a->g.flags & kGobjLocked) ? 0 : 1;
  if (isFull(a)) {
    objSeams.infoAddLength("diameter", 2 * a->radius, 0);
  } else {
    double r = a->radius;
    if (degenerate(a)) fSetSpecial(kFInfinite, &r);
    objSeams.infoAddLength("radius", r, edit);
    objSeams.infoAddAngle("angle", arcIsClockwise(a) ? -a->sweep : a->sweep, edit);
  }
  double p[3];
  arcStart(a, p);
  objSeams.infoAddPoint("pt0", p, edit);
  arcEnd(a, p);
  objSeams.infoAddPoint("pt1", p, edit);
  fourth(a, p);
  objSeams.infoAddPoint("midpt", p, edit);
  arcCentre(a, p);
  objSeams.infoAddPoint("ctrpt", p, edit);
  objSeams.infoAddLength("length", a->radius * a->sweep * kTwoPi, 0);
  arrowInfoFields(a->style, edit);
  return 0;
}

int32_t method3pt(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* arc = static_cast<ArcObj*>(rec);
  switch (msg) {
    case objmAttrPut:
      return subPut(tbl3pt, put3pt, arc, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmReParam:
      refresh(arc);
      return reParam3pt(arc, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                        reinterpret_cast<GObj**>(c));
    case objmChanged: changed3pt(arc, a, b, c); return 0;
    case objmEnumPts: return enumPts3pt(arc, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmInfo:
      refresh(arc);
      return info3pt(arc);
    case objmTypeName:
      refresh(arc);
      *reinterpret_cast<const char**>(a) = isFull(arc) ? "3 point circle" : "3 point arc";
      return 0;
    case objmValidFlags:
      refresh(arc);
      return degenerate(arc) ? kArcDegenerate : 0;
    case objmFeedbackSetup: return arcFeedbackSetup(arc);
    default: return toArc(msg, rec, a, b, c);
  }
}

// --- arcctr --------------------------------------------------------------------------------

enum ArcctrAttr : int16_t { kCStartPt = 1, kCEndPt, kCDelta, kCDeltaX, kCDeltaY, kCDeltaZ };
constexpr AChklDef kCtrAttrs[] = {{kCStartPt, "startpt", "3W"}, {kCEndPt, "endpt", "3W"},
                                  {kCDelta, "delta", "3V"},     {kCDeltaX, "delta.x", "R"},
                                  {kCDeltaY, "delta.y", "R"},   {kCDeltaZ, "delta.z", "R"},
                                  {0, nullptr, nullptr}};

// The stored normal keeps the turning sense: it follows the plane of start
// and end, but only changes sign when the user turns the arc. The end (and
// the axis) stay on the circle through the start; while a point transform
// is in progress, on the circle of the radius the arc had before.
void changedCtr(ArcObj* a, intptr_t x, intptr_t y, intptr_t z) {
  const double before = a->radius;
  double s[3], c[3], e[3], d[3], ev[3], m[3], n[3], cross[3];
  arcStart(a, s);
  arcCentre(a, c);
  arcEnd(a, e);
  vectCross(vectSub3(s, c, d), vectSub3(e, c, ev), m);
  fourth(a, n);
  if (vectDot3(n, n) >= 1e-16) {
    if (vectDot3(vectCross(n, m, cross), cross) > 1e-16) {
      if (vectDot3(n, m) < 0) vectNeg3(m, m);
      vectCopy3(m, n);
    }
  } else {
    vectCopy3(m, n);
  }
  arcSetPoint(&a->fourth, n);
  arcSetNormal(a, n);
  const bool keep = a->flags & kArcPtXformed;
  const double r = keep ? before : vectMag3(d);
  double q;
  if (safediv(vectDistSq3(e, c), r * r, &q) == 0 && std::fabs(q - 1) > 1.0 / 128) {
    toRadius(c, r, e);
    arcSetPoint(&a->end, e);
  }
  double ax[3];
  arcAxis(a, ax);
  if (safediv(vectMag3(ax), r, &q) == 0 && std::fabs(q - 1) > 1.0 / 128 && vectNorm3(ax, ax)) {
    vectScale3(r, ax, ax);
    arcSetPoint(&a->axis, ax);
  }
  toArc(objmChanged, a, x, y, z);
  if (keep) a->radius = before;
}

void movePointTo(ArcObj* a, Vertex* from, const double* to, int32_t mask) {
  double p[3], v[3];
  vertexPoint(from, p);
  arcPtMoveMask(a, vectSub3(to, p, v), mask);
}

int putCtr(ArcObj* a, int id, const AChklValue& v) {
  const auto* p = static_cast<const double*>(v.ptr);
  double s[3], w[3];
  arcStart(a, s);
  switch (id) {
    case kCStartPt:
      movePointTo(a, a->start, p, 1);
      arcctrKeepRadius(a);
      return 0;
    case kCEndPt:
      movePointTo(a, a->end, p, 4);
      arcctrKeepRadius(a);
      return 0;
    case kCDelta:
      vectExtrapolate3(0.5, s, p, w);
      arcSetPoint(&a->centre, w);
      return 0;
    case kCDeltaX:
    case kCDeltaY:
    case kCDeltaZ: {
      arcCentre(a, w);
      vectSub3(w, s, w);
      feArgWPConvert(w, 258);
      w[id - kCDeltaX] = v.real / 2;
      feArgWPConvert(w, 2);
      arcSetPoint(&a->centre, vectAdd3(s, w, w));
      return 0;
    }
    default: return 0;
  }
}

// The arc made of the range has the arc's circle and turning sense, turned
// round when the range runs backwards.
int reParamCtr(ArcObj* a, double t0, double t1, GObj** slot) {
  double p0[3], p1[3], n[3];
  objEvalPt(&a->g, t0, p0);
  objEvalPt(&a->g, t1, p1);
  arcPlaneNormal(a, n);
  if (t1 < t0) vectNeg3(n, n);
  ArcObj* r = reParamTarget(a, slot);
  if (!r) return -1;
  arcSetPoint(&r->start, p0);
  arcSetPoint(&r->end, p1);
  arcSetPoint(&r->fourth, n);
  arcSetNormal(r, n);
  r->flags &= static_cast<uint16_t>(~kArcFullCircle);
  objChanged(&r->g, 0);
  return 0;
}

int xformCtr(ArcObj* a, const double* m, GObj** slot) {
  double p[3];
  for (Vertex** v : {&a->start, &a->end, &a->centre}) {
    vertexPoint(*v, p);
    vertexSetXform(p, m, v);
  }
  vertexPoint(a->axis, p);
  vertexSetXform0(p, m, &a->axis);
  double s[3], c[3], ax[3], n[3];
  arcStart(a, s);
  arcCentre(a, c);
  arcAxis(a, ax);
  vectNorm3(vectCross(vectSub3(s, c, s), ax, n), n);
  arcSetPoint(&a->fourth, vectScale3(vectMag3(ax), n, n));
  // What the transform made of the arc is judged on its points as they
  // came; only an arc that stays one is recomputed at its new size.
  GObj* result = arcFixXform(a, m);
  if (result == &a->g) objChanged(&a->g, 0);
  if (slot) *slot = result;
  return 0;
}

void drawInMode(GObj* obj, int32_t mode) {
  gxPushState();
  gxMode(mode);
  objDraw(obj);
  gxPopState();
}

void dropGuide(ArcObj* a) {
  if (!a->guide) return;
  objDelete(a->guide, 1);
  objDeRefT(&a->guide);
}

// A drag of one end shows the circle through the start it moves about.
void guideBegin(ArcObj* a) {
  const int32_t mask = a->flags & kArcSelMask;
  if (mask != 1 && mask != 4) return;
  dropGuide(a);
  double s[3], c[3], n[3];
  arcStart(a, s);
  arcCentre(a, c);
  arcPlaneNormal(a, n);
  GObj* guide = nullptr;
  arcFromCenter(&guide, s, c, s, n, 1);
  if (!guide) return;
  objRef(guide);
  a->guide = guide;
  guide->style = 1;  // line font 1, weight 0
  const int32_t temp = layerLookup(kTempLayer, 1);  // made when missing
  if (temp >= 0) layerNoSet(guide, temp, 0);
  objStore(guide);
  drawInMode(guide, kGxXor);
}

// Dragging one end changes the radius to the dragged end's and brings the
// other end along its radius. An end swung across the start of a short arc
// turns the arc round rather than making it nearly a whole circle.
int ptMoveCtr(ArcObj* a, const double* v) {
  refresh(a);
  const double before = a->sweep;
  const int32_t mask = a->flags & kArcSelMask;
  arcPtMoveMask(a, v, mask);
  double s[3], c[3], e[3];
  arcStart(a, s);
  arcCentre(a, c);
  arcEnd(a, e);
  if (mask == 1) {
    const double d = PtDistance3(s, c);
    if (d >= 1e-10) a->radius = d;
  } else if (mask == 4) {
    const double d = PtDistance3(e, c);
    if (d >= 1e-10) {
      a->radius = d;
      toRadius(c, d, s);
      arcSetPoint(&a->start, s);
    }
  }
  objChanged(&a->g, 0);
  if ((mask == 1 || mask == 4) && before < 0.25 && a->sweep > 0.75) {
    if (std::fabs(a->sweep - 1) < kFullTol) {
      a->sweep = 0;  // the end lies on the start: nothing is swept yet
    } else {
      double n[3];
      fourth(a, n);
      arcSetPoint(&a->fourth, vectNeg3(n, n));
      objChanged(&a->g, 0);
    }
  }
  if (a->guide) drawInMode(a->guide, kGxCopy);
  return 0;
}

int32_t methodCtr(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* arc = static_cast<ArcObj*>(rec);
  switch (msg) {
    case objmFree:
      if (arc->guide) objDeRefT(&arc->guide);
      return toArc(msg, rec, a, b, c);
    case objmAttrPut:
      return subPut(tblCtr, putCtr, arc, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: {
      const int rc = toArc(msg, rec, a, b, c);
      if (ArcObj* made = *reinterpret_cast<ArcObj**>(a)) {
        double n[3];
        arcPlaneAxis(2, n);
        arcSetPoint(&made->fourth, n);
      }
      return rc;
    }
    case objmReParam:
      refresh(arc);
      return reParamCtr(arc, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                        reinterpret_cast<GObj**>(c));
    case objmChanged: changedCtr(arc, a, b, c); return 0;
    case objmXform: return xformCtr(arc, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmPtMove: return ptMoveCtr(arc, reinterpret_cast<const double*>(a));
    case objmEditBegin:
      refresh(arc);
      guideBegin(arc);
      return toArc(msg, rec, a, b, c);
    case objmEditEnd:
      dropGuide(arc);
      arc->flags &= static_cast<uint16_t>(~kArcPtXformed);
      return toArc(msg, rec, a, b, c);
    case objmTypeName:
      refresh(arc);
      *reinterpret_cast<const char**>(a) = isFull(arc) ? "Center Point Circle" : "Center Point Arc";
      return 0;
    case objmTrack: return arcctrTrack(a, reinterpret_cast<const IeTrackRec*>(b), reinterpret_cast<GObj**>(c));
    case objmFeedbackSetup: return arcFeedbackSetup(arc);
    default: return toArc(msg, rec, a, b, c);
  }
}

// --- arctan --------------------------------------------------------------------------------

enum ArctanAttr : int16_t { kTTanAng = 1, kTDelta, kTQLength, kTQAngle };
constexpr AChklDef kTanAttrs[] = {{kTTanAng, "tanang", "R"},
                                  {kTDelta, "delta", "3V"},
                                  {kTQLength, "qlength", "R"},
                                  {kTQAngle, "qangle", "R"},
                                  {0, nullptr, nullptr}};

// The centre lies in the plane of start, handle and end, on the normal to
// the handle at the start and as far from the end as from the start. A
// handle along the chord leaves no plane: the arc is its chord.
void changedTan(ArcObj* a, intptr_t x, intptr_t y, intptr_t z) {
  double s[3], h[3], e[3], d[3];
  arcStart(a, s);
  fourth(a, h);
  arcEnd(a, e);
  a->flags &= static_cast<uint16_t>(~(kArcPtXformed | kArcDegenerate));
  double p1[4], p2[4], p3[4], c[3];
  planeFrom3Pt(s, h, e, p1);
  planeDirPt(vectSub3(h, s, d), s, p2);
  planeBisect2Pt(s, e, p3);
  double n[3] = {p1[0], p1[1], p1[2]};
  if (planeIntersect3(p1, p2, p3, c) == 0) {
    arcSetPoint(&a->centre, c);
  } else {
    a->flags |= kArcDegenerate;
    vectSet3(n, 0, 0, 1);
  }
  arcSetNormal(a, n);
  toArc(objmChanged, a, x, y, z);
}

int putTan(ArcObj* a, int id, const AChklValue& v) {
  double s[3], e[3], w[3];
  arcStart(a, s);
  arcEnd(a, e);
  switch (id) {
    case kTTanAng: {
      double x[3], cs, sn;
      arcPlaneAxis(0, x);
      uCosSin(v.real, &cs, &sn);
      vectSet3(w, s[0] + cs * x[0] - sn * x[1], s[1] + sn * x[0] + cs * x[1], s[2] + x[2]);
      arcSetPoint(&a->fourth, w);
      return 0;
    }
    case kTDelta: arcSetPoint(&a->end, vectAdd3(s, static_cast<const double*>(v.ptr), w)); return 0;
    case kTQLength:
      if (PtDistance3(s, e) < 1e-30) vectSet3(e, s[0] + 1, s[1], s[2]);
      vectNorm3(vectSub3(e, s, w), w);
      arcSetPoint(&a->end, vectExtrapolate3(v.real, s, w, w));
      return 0;
    case kTQAngle: {
      const double d = std::hypot(e[0] - s[0], e[1] - s[1]);
      double cs, sn;
      uCosSin(v.real, &cs, &sn);
      vectSet3(w, s[0] + d * cs, s[1] + d * sn, s[2]);
      arcSetPoint(&a->end, w);
      return 0;
    }
    default: return 0;
  }
}

// The handle keeps its length and turns with the arc's tangent at the new
// start (backwards for a range that runs backwards).
int reParamTan(ArcObj* a, double t0, double t1, GObj** slot) {
  if (t0 == 0) {
    ArcObj* r = reParamTarget(a, slot);
    if (!r) return -1;
    GObj* self = &r->g;
    return arcReParam(r, t0, t1, &self);
  }
  double s[3], h[3], tangent[6];
  arcStart(a, s);
  fourth(a, h);
  const double length = PtDistance3(s, h);
  objEval(&a->g, t0, 1, 0, tangent);
  double d[3];
  vectNorm3(tangent + 3, d);
  vectScale3(length, d, d);
  ArcObj* r = reParamTarget(a, slot);
  if (!r) return -1;
  GObj* self = &r->g;
  const int rc = arcReParam(r, t0, t1, &self);
  if (t1 < t0) vectNeg3(d, d);
  arcStart(r, s);
  arcSetPoint(&r->fourth, vectAdd3(s, d, h));
  objChanged(&r->g, 0);
  return rc;
}

int enumPtsTan(ArcObj* a, ObjEnumFn fn, void* data, intptr_t index) {
  const int32_t mode = classToolSeams.ptOpMode();
  const bool own = mode == 3 || (mode == 4 && !(a->g.flags & kGobjCtlPtsShown));
  return enumGiven(a, !own, fn, data, index);
}

int32_t methodTan(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* arc = static_cast<ArcObj*>(rec);
  switch (msg) {
    case objmAttrPut:
      return subPut(tblTan, putTan, arc, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmReParam:
      refresh(arc);
      return reParamTan(arc, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                        reinterpret_cast<GObj**>(c));
    case objmChanged: changedTan(arc, a, b, c); return 0;
    case objmEnumPts: return enumPtsTan(arc, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmTypeName: *reinterpret_cast<const char**>(a) = "Tangent Arc"; return 0;
    case objmTrack: return arctanTrack(a, reinterpret_cast<const IeTrackRec*>(b), reinterpret_cast<GObj**>(c));
    case objmFeedbackSetup: return arcFeedbackSetup(arc);
    default: return toArc(msg, rec, a, b, c);
  }
}

uint16_t defineClass(const char* name, AChklEntry** tbl, std::span<const AChklDef> rows, ObjMethodFn fn) {
  uiAChklFree(tbl);
  uiDefAChkl(tbl, rows);
  return objClassDefD(name, arcClass(), fn);
}

}  // namespace

uint16_t arc3ptClass() { return cls3pt; }
uint16_t arcctrClass() { return clsCtr; }
uint16_t arctanClass() { return clsTan; }

void arc3ptInit() { cls3pt = defineClass("arc3pt", &tbl3pt, k3ptAttrs, method3pt); }
void arcctrInit() { clsCtr = defineClass("arcctr", &tblCtr, kCtrAttrs, methodCtr); }
void arctanInit() { clsTan = defineClass("arctan", &tblTan, kTanAttrs, methodTan); }

void arcSubExit() {
  uiAChklFree(&tbl3pt);
  uiAChklFree(&tblCtr);
  uiAChklFree(&tblTan);
}

void arcctrKeepRadius(ArcObj* a) {
  double s[3], c[3], e[3], n[3];
  arcStart(a, s);
  arcCentre(a, c);
  arcEnd(a, e);
  const double ds = PtDistance3(s, c), de = PtDistance3(e, c), r = a->radius;
  if (std::fabs(ds - de) < 1e-8) {
    a->radius = ds;
    return;
  }
  arcPlaneNormal(a, n);
  if (std::fabs(ds - r) > 1e-8) {
    toRadius(c, r, s);
    arcSetPoint(&a->start, s);
    arcSetNormal(a, n);
  }
  if (std::fabs(de - r) > 1e-8) {
    toRadius(c, r, e);
    arcSetPoint(&a->end, e);
  }
}

void arcFromCenter(GObj** slot, const double* start, const double* centre, const double* end, const double* normal,
                   int32_t full) {
  if (!*slot) *slot = objNew(clsCtr);
  ArcObj* a = arcOf(*slot);
  if (!a) return;
  a->g.head.cls = clsCtr;
  arcSetPoint(&a->centre, centre);
  arcSetPoint(&a->start, start);
  arcSetPoint(&a->end, end);
  arcSetPoint(&a->fourth, normal);
  a->flags &= static_cast<uint16_t>(~(kArcDegenerate | kArcFullCircle));
  if (full) a->flags |= kArcFullCircle;
  arcSetNormal(a, normal);
  // In space, not in x and y: an arc in a vertical plane keeps its size.
  a->radius = PtDistance3(centre, start);
  objChanged(*slot, 0);
}

void arctanSet(GObj** slot, const double* start, const double* handle, const double* end) {
  if (!*slot) *slot = objNew(clsTan);
  ArcObj* a = arcOf(*slot);
  if (!a) return;
  arcSetPoint(&a->start, start);
  arcSetPoint(&a->fourth, handle);
  arcSetPoint(&a->end, end);
  objChanged(*slot, 0);
}

GObj* arcMake3Pt(const double* start, const double* middle, const double* end, int32_t full) {
  GObj* made = objNew(cls3pt);
  ArcObj* a = arcOf(made);
  if (!a) return made;
  arcSetPoint(&a->start, start);
  arcSetPoint(&a->fourth, middle);
  arcSetPoint(&a->end, end);
  if (full) a->flags |= kArcFullCircle;
  objChanged(made, 0);
  return made;
}

GObj* makeArc(const double* start, const double* centre, const double* end, const double* normal) {
  GObj* made = nullptr;
  arcFromCenter(&made, start, centre, end, normal, 0);
  return made;
}

GObj* circle2Pt(const double* centre, const double* point, const double* normal) {
  GObj* made = nullptr;
  arcFromCenter(&made, point, centre, point, normal, 1);
  return made;
}
