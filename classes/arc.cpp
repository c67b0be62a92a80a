/*
 * Implements arcs and circles as drawing objects: arcMethod receives the messages, hands them to
 * the helpers here and passes the rest to the curve class. The shape lives in five vertices
 * (start, end, axis, centre and fourth point), with radius, sweep, flags and style beside them.
 * Edits write the vertices and then send the changed message, which runs arcRecompute. Drawing,
 * boxes and nearest points rest on evalAt, which turns the start about the centre towards the axis
 * vector. Angles and sweeps are in turns, so 0.25 is a quarter circle, and direction is carried by
 * the normal.
 */
#include "classes/arc.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/util.h"
#include "classes/arcgeom.h"
#include "classes/arcsub.h"
#include "classes/arctool.h"
#include "classes/arrow.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "fe/script.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/isect.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "view/vwdraw.h"
#include "view/vwview.h"

// Radius and sweep are derived (arcRecompute, message 320) and every method
// that draws, picks or evaluates recomputes first when the changed flag is
// set. The fourth point means what the subclass says: the plain class only
// carries it, moves it with the arc and saves it. The style word is the
// line's: the line-style index and the two arrowhead bits.

namespace {

// Stays 0 until arcInit, and arcOf then answers null for any object.
uint16_t arcCls = 0;
AChklEntry* arcAttrTbl = nullptr;

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Slightly wider than 0 to 1, so that a hit at an end still counts after rounding: t = -5e-9 is
// accepted.
constexpr double kParamLo = -1e-8, kParamHi = 1.00000001;
constexpr uint16_t kArrowBits = kArcArrowStart | kArcArrowEnd;
constexpr uint16_t kSelBits = kArcSelMask;
constexpr int32_t kSelectedMarker = 1;
constexpr int32_t kCentreMarker = 2;
constexpr int32_t kEndMarker = 8;

// Ids start at 1 because 0 ends the table and stands for a key that is not in it.
enum ArcAttr : int16_t {
  kDiameter = 1, kRadius, kAngle, kStartAngle, kCtrPt, kStartPt, kPt0, kEndPt, kPt1, kCircle, kArrowType,
  kArrowHead, kTextSize, kArrowSize, kQuartDir, kDelta, kNormDir, kMidPt, kTanPt, kTanAng, kPtSel, kArrowHeight,
  kArrowWidth
};
constexpr AChklDef kArcAttrs[] = {
    {kDiameter, "diameter", "R"},     {kRadius, "radius", "R"},         {kAngle, "angle", "R"},
    {kStartAngle, "startangle", "R"}, {kCtrPt, "ctrpt", "3W"},          {kStartPt, "startpt", "3W"},
    {kPt0, "pt0", "3W"},              {kEndPt, "endpt", "3W"},          {kPt1, "pt1", "3W"},
    {kCircle, "circle", "B"},         {kArrowType, "arrowtype", "I"},   {kArrowHead, "arrowhead", "I"},
    {kTextSize, "textsize", "R"},     {kArrowSize, "arrowsize", "R"},   {kArrowHeight, "arrowheight", "R"},
    {kArrowWidth, "arrowwidth", "R"}, {kQuartDir, "quartdir", "3V"},    {kNormDir, "normdir", "3V"},
    {kDelta, "delta", "3V"},          {kMidPt, "midpt", "3W"},          {kTanPt, "tanpt", "3W"},
    {kTanAng, "tanang", "R"},         {kPtSel, "ptsel", "I"},           {0, nullptr, nullptr}};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Calls the curve class's method on the same record directly, so a message passed on does not come
// back to arcMethod.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(curveClass(), msg, rec, a, b, c);
}

bool degenerate(const ArcObj* a) { return (a->flags & kArcDegenerate) != 0; }
bool isFull(const ArcObj* a) { return std::fabs(a->sweep - 1.0) < kArcFullTol; }
bool inRange(double t) { return t >= kParamLo && t <= kParamHi; }

void refresh(ArcObj* a) {
  if (a->g.flags & kGobjChanged) objChanged(&a->g, 0);
}

// t / sweep, or 0 for a sweep of 0.
double perSweep(double t, double sweep) {
  // Turns an angle from the start into a parameter: 0.25 turn on a sweep of 0.5 is t = 0.5.
  double q;
  return safediv(t, sweep, &q) == 0 ? q : 0.0;
}

void setPoint(Vertex** slot, const double* p) { arcSetPoint(slot, p); }
void planeAxis(int which, double out[3]) { arcPlaneAxis(which, out); }

// The arc's unit normal, or the work plane's when the arc has none.
void normalOrPlane(const ArcObj* a, double n[3]) {
  arcPlaneNormal(a, n);
  // The normal is either of length 1 or zero, so 0.5 tells the two apart.
  if (vectMag3(n) < 0.5) planeAxis(2, n);
}

// P(t), and the derivatives the arc's evaluation gives.
void evalAt(const ArcObj* a, double t, int32_t order, double out[3]) {
  double s[3], e[3], c[3], x[3], y[3];
  arcStart(a, s);
  // A degenerate arc is the straight segment from start to end: its first derivative is the
  // constant chord and higher ones are zero.
  if (degenerate(a)) {
    arcEnd(a, e);
    if (order == 0) vectInterpolate(3, t, s, e, out);
    else if (order == 1) vectSub3(e, s, out);
    else vectZero3(out);
    return;
  }
  arcCentre(a, c);
  arcAxis(a, y);
  vectSub3(s, c, x);
  double cs, sn;
  // x and y are the radius vectors at the start and a quarter turn on. With a sweep of 0.5, t =
  // 0.5 is 0.25 turn, so the cosine is 0 and the point is c + y. t is not clamped: values outside
  // 0 to 1 run on round the circle.
  uCosSin(a->sweep * t, &cs, &sn);
  for (int k = 0; k < 3; ++k) {
    const double radial = cs * x[k] + sn * y[k];
    // For the first derivative, 2π times the sweep is the chain-rule factor from t to radians.
    if (order == 0) out[k] = c[k] + radial;
    else if (order % 2) out[k] = kTwoPi * a->sweep * (-sn * x[k] + cs * y[k]);
    else out[k] = radial;
  }
}

// --- Arrowheads -------------------------------------------------------------------------

const LnStyle* styleOf(const ArcObj* a) { return lnstyleGet(a->style & kArcStyleIndex); }

// An arrowhead at an end leans in by φ so that its base sits on the arc:
// φ is the angle of a chord as long as the head, but never more than the
// head's own half-angle. The asin is clamped and a NaN never wins, so small
// arcs still get finite heads.
double leanTurns(const ArcObj* a, const LnStyle* s, bool* has) {
  double ext[2];
  arrowExtent(s->kind, ext);
  *has = std::fabs(ext[1]) > 1e-30;
  if (!*has) return 0;
  // Half the chord over the radius is the sine of the angle between tangent and chord. A head of
  // length 1 on radius 1 gives 0.5, so acos is 1/6 turn and the lean 0.25 - 0.1667 = 0.0833 turn,
  // or 30 degrees. If the head is 0.5 wide, its half-angle of about 0.039 turn is smaller and
  // wins.
  const double chord = std::clamp(ext[0] / (2 * a->radius), -1.0, 1.0);
  const double viaChord = 0.25 - std::acos(chord) / kTwoPi;
  const double viaHead = std::atan2(ext[1] / 2, ext[0]) / kTwoPi;
  return std::fmin(viaChord, viaHead);
}

// Calls fn(tip, towards, side) for each flagged end.
template <class F>
void forEachHead(const ArcObj* a, const LnStyle* s, F&& fn) {
  // With no radius there is no tangent to align a head with, and leanTurns would divide by zero.
  if (a->radius < 1e-30) return;
  bool hasLean = false;
  const double phi = leanTurns(a, s, &hasLean);
  double cs = 1, sn = 0, n[3], c[3];
  uCosSin(phi, &cs, &sn);
  arcPlaneNormal(a, n);
  arcCentre(a, c);
  auto one = [&](const double* tip, double sign) {
    double r[3], t[3], d[3], towards[3], side[3];
    vectSub3(tip, c, r);
    vectCross(n, r, t);
    if (hasLean) {
      // t is the tangent, as long as r. The sign turns it to point into the arc from either end,
      // while the lean towards the centre keeps its sign at both. For r = (1, 0, 0), normal z and
      // a lean of 30 degrees the start gets (-0.5, 0.866, 0), the direction of a chord of length
      // 1.
      for (int k = 0; k < 3; ++k) d[k] = sign * (cs * t[k]) - sn * r[k];
      vectCross(s->normal, d, side);
    } else {
      vectScale3(sign, t, d);
      vectCross(t, s->normal, side);
    }
    vectAdd3(tip, d, towards);
    // A head that points along the style's normal has a zero cross product, and the y axis then
    // stands in as its side.
    if (!vectNorm3(side, side) || vectMag3(side) < 0.00001) vectSet3(side, 0, 1, 0);
    fn(tip, towards, side);
  };
  double p[3];
  if (a->style & kArcArrowStart) {
    arcStart(a, p);
    one(p, 1.0);
  }
  if (a->style & kArcArrowEnd) {
    arcEnd(a, p);
    one(p, -1.0);
  }
}

void drawArrows(const ArcObj* a) {
  const LnStyle* s = arrowShownStyle(a->style);
  if (!s) return;
  forEachHead(a, s, [s](const double* tip, const double* towards, const double* side) {
    arrowDrawHW(s->kind, tip, towards, s->width, s->height, s->pointSize, side);
  });
}

// --- Geometry edits ---------------------------------------------------------------------

// The class's own recompute (a subclass's, for its instances).
void recompute(ArcObj* a) { objChanged(&a->g, 0); }

// Radius put: the start keeps its direction from the centre, unless it lies
// at the centre and has none, when the work plane's x axis gives one.
int putRadius(ArcObj* a, double r) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values,
  // before anything is changed.
  if (!(r >= 1e-30)) return errBadRadiusValue;
  double n[3], c[3], s[3], e[3], d[3];
  normalOrPlane(a, n);
  // An arc of a subclass other than arcctr becomes a plain arc here. Its later messages, the
  // changed message among them, then go to arcMethod instead of the subclass.
  if (a->g.head.cls != arcCls && objInClass(a, "arcctr") <= 0) a->g.head.cls = arcCls;
  arcCentre(a, c);
  arcStart(a, s);
  arcEnd(a, e);
  vectSub3(s, c, d);
  if (vectMag3(d) < 1e-10 || !vectNorm3(d, d)) planeAxis(0, d);
  vectExtrapolate3(r, c, d, s);
  setPoint(&a->start, s);
  // The end moves along its own direction from the centre. With the centre at the origin, start
  // (2, 0) and end (0, 2), a radius of 5 gives (5, 0) and (0, 5). An end at the centre has no
  // direction and stays there.
  if (vectNorm3(vectSub3(e, c, d), d)) {
    vectExtrapolate3(r, c, d, e);
    setPoint(&a->end, e);
  }
  // The normal was read before the start moved. It is put back now because the axis vector depends
  // on both the normal and the start.
  arcSetNormal(a, n);
  a->radius = r;
  return 0;
}

int putAngle(ArcObj* a, double value) {
  refresh(a);
  // A clockwise arc reports its angle as negative, so the sign is taken off again here. With a
  // sweep of 0.25, a value of 0.5 gives the range 0 to 2, which doubles the arc. A value of the
  // opposite sign gives a negative end parameter, and arcReParam reverses the normal.
  const double v = arcIsClockwise(a) ? -value : value;
  GObj* self = &a->g;
  objReParam(self, 0.0, perSweep(v, a->sweep), &self);
  // After a whole turn start and end coincide, and the points alone cannot tell a circle from an
  // empty arc. arcReParam clears the flag, so it has to be set after that call and before the
  // recompute.
  if (value == 1.0) a->flags |= kArcFullCircle;
  else a->flags &= static_cast<uint16_t>(~kArcFullCircle);
  recompute(a);
  return 0;
}

int putStartAngle(ArcObj* a, double value) {
  refresh(a);
  double a0 = 0;
  arcInfo(a, nullptr, nullptr, &a0, nullptr);
  // Both ends shift by the same parameter, so the sweep is kept. With start angle 0 and sweep
  // 0.25, a value of 0.125 gives h = 0.5 and the range 0.5 to 1.5.
  const double h = perSweep(value - a0, a->sweep);
  GObj* self = &a->g;
  return objReParam(self, h, h + 1, &self);
}

void movePointTo(ArcObj* a, Vertex* from, const double* to, int32_t mask) {
  double p[3], v[3];
  vertexPoint(from, p);
  // The target becomes a displacement, so that all the points in the mask move by the same amount.
  arcPtMoveMask(a, vectSub3(to, p, v), mask);
}

// Every point of the arc; a centre arc's fourth point is its normal, a
// direction that no point move takes.
int32_t wholeArc(const ArcObj* a) { return objInClass(a, "arcctr") > 0 ? 7 : 15; }

// Moves the points of the mask (bits: start, centre, end, fourth point)
// through fn; a moved start takes the axis from the normal before the move.
template <class F>
void movePoints(ArcObj* a, int32_t mask, F&& fn) {
  double n[3], p[3];
  // Read before any slot changes, since the normal depends on points that may be about to move. No
  // recompute happens here: the caller has to send the changed message.
  arcPlaneNormal(a, n);
  Vertex** slots[4] = {&a->start, &a->centre, &a->end, &a->fourth};
  for (int i = 0; i < 4; ++i)
    if (mask & (1 << i)) {
      vertexPoint(*slots[i], p);
      fn(p);
      setPoint(slots[i], p);
    }
  if (mask & 1) arcSetNormal(a, n);
}

// --- Attributes -------------------------------------------------------------------------

int attrGet(ArcObj* a, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(arcAttrTbl, key, &v);
  // Radius and sweep may be out of date after an edit, so they are brought up to date before being
  // reported.
  refresh(a);
  double p[3], q[3];
  switch (id) {
    case kDiameter: v.real = 2 * a->radius; break;
    case kRadius: v.real = a->radius; break;
    case kAngle: v.real = arcIsClockwise(a) ? -a->sweep : a->sweep; break;
    case kCtrPt: arcCentre(a, p); break;
    case kStartPt:
    case kPt0: arcStart(a, p); break;
    case kEndPt:
    case kPt1: arcEnd(a, p); break;
    case kArrowType: v.number = static_cast<int32_t>(arrowStyleGet(a->style, kArrowFieldKind)); break;
    case kArrowHead: v.number = a->style >> 14; break;
    case kArrowSize: v.real = arrowStyleGet(a->style, kArrowFieldSize); break;
    case kArrowHeight: v.real = arrowStyleGet(a->style, kArrowFieldHeight); break;
    case kArrowWidth: v.real = arrowStyleGet(a->style, kArrowFieldWidth); break;
    case kQuartDir: arcAxis(a, p); break;
    case kNormDir: arcPlaneNormal(a, p); break;
    case kDelta:
      arcStart(a, q);
      arcEnd(a, p);
      vectSub3(p, q, p);
      break;
    case kMidPt:
    case kTanPt: vertexPoint(a->fourth, p); break;
    // Keys without a case, such as startangle, circle and ptsel, are answered by the curve class.
    default: return parent(objmAttrGet, a, arg(key), arg(out), c);
  }
  switch (id) {
    case kCtrPt: case kStartPt: case kPt0: case kEndPt: case kPt1: case kQuartDir: case kNormDir: case kDelta:
    case kMidPt: case kTanPt:
      // The first switch left point and vector answers in p. They are passed on by address with a
      // count of 3, so p has to stay in scope until uiASetl returns.
      v.ptr = p;
      v.number = 3;
      break;
    default: break;
  }
  uiASetl(arcAttrTbl, id, out, &v);
  return 0;
}

// These keys skip putKeyed when written. Several are still read directly in attrGet, so reading
// and writing the same key can take different routes.
bool answeredByParent(int id) {
  switch (id) {
    case 0: case kQuartDir: case kNormDir: case kDelta: case kMidPt: case kTanPt: case kTanAng: case kPtSel:
      return true;
    default: return false;
  }
}

int putKeyed(ArcObj* a, int id, const AChklValue& v) {
  const auto* p = static_cast<const double*>(v.ptr);
  switch (id) {
    case kDiameter: return putRadius(a, v.real / 2);
    case kRadius: return putRadius(a, v.real);
    case kAngle: return putAngle(a, v.real);
    case kStartAngle: return putStartAngle(a, v.real);
    // Mask 2 is widened to the whole arc in arcPtMoveMask, so putting the centre moves the arc
    // without reshaping it. Masks 1 and 4 move one end alone and change the shape.
    case kCtrPt: movePointTo(a, a->centre, p, 2); return 0;
    case kStartPt:
    case kPt0: movePointTo(a, a->start, p, 1); return 0;
    case kEndPt:
    case kPt1: movePointTo(a, a->end, p, 4); return 0;
    case kCircle:
      // Only the flag changes here. The recompute in attrPut then works out the geometry with it.
      if (v.number) a->flags |= kArcFullCircle;
      else a->flags &= static_cast<uint16_t>(~kArcFullCircle);
      return 0;
    case kArrowType: arrowStylePut(&a->style, kArrowFieldKind, v.number); return 0;
    case kArrowHead: arrowSetEnds(&a->style, v.number); return 0;
    case kTextSize:
    case kArrowSize: arrowStylePut(&a->style, kArrowFieldSize, v.real); return 0;
    case kArrowHeight: arrowStylePut(&a->style, kArrowFieldHeight, v.real); return 0;
    case kArrowWidth: arrowStylePut(&a->style, kArrowFieldWidth, v.real); return 0;
    default: return 0;
  }
}

int attrPut(ArcObj* a, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(arcAttrTbl, key, &v);
  if (answeredByParent(id)) return parent(objmAttrPut, a, arg(key), arg(value), c);
  // A result other than the id means that the value has the wrong type. The error is returned
  // before the arc has been touched.
  if (uiAChkl(arcAttrTbl, key, value, &v) != id) return v.error;
  const int rc = putKeyed(a, id, v);
  if (rc == 0) recompute(a);
  return rc;
}

// --- Messages ---------------------------------------------------------------------------

int newArc(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<ArcObj**>(slotArg);
  // A slot that already points at a record is filled in place, and only an empty one gets a new
  // allocation.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  ArcObj* a = *slot;
  if (!a) return rc;
  // All five slots get a real vertex at the origin, so later reads and releases find no empty slot
  // in a new arc.
  for (Vertex** v : {&a->start, &a->end, &a->axis, &a->centre, &a->fourth}) vertexAssign(vertexZero(), v);
  a->radius = 1.0;
  a->sweep = 1.0;
  a->guide = nullptr;
  a->flags = 0;
  a->style = 0;
  feProcRun(feproc::kAcrUpdateNameArray);
  return rc;
}

// Index i matches selection bit 1 << i: 0 is the start, 1 the centre, 2 the end and 3 the fourth
// point. movePoints lists its slots in the same order, so the two must change together.
void controlPoint(const ArcObj* a, int32_t i, double out[3]) {
  switch (i) {
    case 0: arcStart(a, out); break;
    case 1: arcCentre(a, out); break;
    case 2: arcEnd(a, out); break;
    default: vertexPoint(a->fourth, out); break;
  }
}

int draw(ArcObj* a, intptr_t x, intptr_t y, intptr_t z) {
  refresh(a);
  parent(objmDraw, a, x, y, z);
  arcDrawPath(a);
  double p[3];
  if ((a->g.flags & kGobjCtlPtsShown) && !degenerate(a)) {
    arcCentre(a, p);
    ptDraw(p, kCentreMarker);
  }
  drawArrows(a);
  // Single point marks appear only while the arc as a whole is not selected. They come after the
  // path and the arrowheads, so they lie on top.
  if (!(a->g.flags & kGobjSelected) && (a->g.flags & kGobjPtsSelected)) {
    objSelectPen();
    for (int32_t i = 0; i < 4; ++i)
      if (a->flags & (1 << i)) {
        controlPoint(a, i, p);
        ptDraw(p, kSelectedMarker);
      }
  }
  // Bit 0x08 turns the end markers on, 0x02 leaves out the one at the start and 0x04 the one at
  // the end.
  if (a->g.undoMark & 0x08) {
    if (!(a->g.undoMark & 0x02)) {
      arcStart(a, p);
      ptDraw(p, kEndMarker);
    }
    if (!(a->g.undoMark & 0x04)) {
      arcEnd(a, p);
      ptDraw(p, kEndMarker);
    }
  }
  return 0;
}

// The parameters in [t0, t1] where a coordinate is extreme.
template <class F>
void forEachExtreme(const ArcObj* a, double t0, double t1, bool inPlane, F&& fn) {
  if (degenerate(a)) return;
  double x[3], y[3], s[3], c[3];
  arcStart(a, s);
  arcCentre(a, c);
  vectSub3(s, c, x);
  arcAxis(a, y);
  if (inPlane) {
    feArgWPConvert(x, 258);
    feArgWPConvert(y, 258);
  }
  for (int k = 0; k < 3; ++k) {
    // This coordinate is the same all along the arc, so it has no extreme and no angle to compute.
    if (x[k] == 0 && y[k] == 0) continue;
    double phi;
    // A coordinate varies as x cos + y sin, which peaks at the angle of (x, y) and is lowest half
    // a turn on. With x = 1, y = 0 and a sweep of 0.25 the angles 0 and 0.5 give t = 0 and t = 2,
    // so only the first is on the arc.
    uATan2(y[k], x[k], &phi);
    for (double turn : {phi, phi + 0.5}) {
      // Brings the angle into 0 to 1 turn: -0.25 becomes 0.75.
      turn -= std::floor(turn);
      const double t = perSweep(turn, a->sweep);
      if (t >= t0 && t <= t1) fn(t);
    }
  }
}

// The box of P over [t0, t1]: the ends, the extremes within and samples
// every 1%.
void rangeBox(const ArcObj* a, double t0, double t1, double* box) {
  double p[3];
  evalAt(a, t0, 0, box);
  // The box holds the lowest corner in its first three numbers and the highest in the next three.
  // Both start at the first point and then grow.
  vectCopy3(box, box + 3);
  evalAt(a, t1, 0, p);
  vectExpand3(p, box, box + 3);
  if (degenerate(a)) return;
  // The range may be given backwards, but the test for extremes needs it in order.
  const double lo = std::min(t0, t1), hi = std::max(t0, t1);
  forEachExtreme(a, lo, hi, false, [&](double t) {
    evalAt(a, t, 0, p);
    vectExpand3(p, box, box + 3);
  });
  for (int i = 1; i < 100; ++i) {
    // The samples lie on the arc itself, so they cannot push the box beyond the curve.
    evalAt(a, t0 + (t1 - t0) * i / 100.0, 0, p);
    vectExpand3(p, box, box + 3);
  }
}

int envelope(ArcObj* a, double* box) {
  refresh(a);
  double p[3];
  arcStart(a, box);
  vectCopy3(box, box + 3);
  arcEnd(a, p);
  vectExpand3(p, box, box + 3);
  const bool shown = a->g.flags & kGobjCtlPtsShown;
  // The fourth point counts only for an arctan arc with its control points shown. The centre
  // likewise counts only while shown, as it can lie far outside a short arc.
  if (shown && objInClass(a, "arctan") > 0) {
    vertexPoint(a->fourth, p);
    vectExpand3(p, box, box + 3);
  }
  if (!degenerate(a)) {
    if (shown) {
      arcCentre(a, p);
      vectExpand3(p, box, box + 3);
    }
    double r[6];
    rangeBox(a, 0, 1, r);
    // Adding the two opposite corners of r merges the whole of that box into the result.
    vectExpand3(r, box, box + 3);
    vectExpand3(r + 3, box, box + 3);
  }
  return parent(objmEnvelope, a, arg(box));
}

// --- Re-parameterising and copying --------------------------------------------------------

int copy(ArcObj* a, GObj** slot) {
  // An empty slot gets a complete new arc first, so the assignments below find vertices to
  // replace.
  if (!*slot) newArc(a, arg(slot));
  ArcObj* c = arcOf(*slot);
  if (!c) return 0;
  parent(objmCopy, a, arg(slot));
  for (auto [from, to] : {std::pair{a->start, &c->start}, std::pair{a->end, &c->end},
                          std::pair{a->axis, &c->axis}, std::pair{a->centre, &c->centre},
                          std::pair{a->fourth, &c->fourth}})
    vertexAssign(from, to);
  c->radius = a->radius;
  c->sweep = a->sweep;
  // The full-circle flag alone is copied. The target's other flags, its point selection among
  // them, stay as they are.
  c->flags = static_cast<uint16_t>((c->flags & ~kArcFullCircle) | (a->flags & kArcFullCircle));
  c->style = a->style;
  return 0;
}

// --- Records ----------------------------------------------------------------------------

int32_t add(int32_t n, int32_t m) { return m < 0 ? -1 : n + m; }

// Version 0 kept the arc as centre, radius, start angle and signed sweep in
// the x-y plane.
int32_t readV0(ArcObj* a, IOStream* s, int32_t n) {
  double r = 0, a0 = 0, sweep = 0;
  n = add(n, ioFormat(s, "Vddd", &a->centre, &r, &a0, &sweep));
  if (n < 0) return n;
  // The direction goes into the normal, so the sweep can be stored as a positive number. With
  // radius 2 about the origin, start angle 0.25 and sweep -0.25, the arc runs from (0, 2) to (2,
  // 0) with its normal along -z.
  double c[3], p[3], normal[3] = {0, 0, sweep < 0 ? -1.0 : 1.0}, cs, sn;
  arcCentre(a, c);
  uCosSin(a0, &cs, &sn);
  vectSet3(p, c[0] + r * cs, c[1] + r * sn, c[2]);
  setPoint(&a->start, p);
  uCosSin(a0 + sweep, &cs, &sn);
  vectSet3(p, c[0] + r * cs, c[1] + r * sn, c[2]);
  setPoint(&a->end, p);
  arcSetNormal(a, normal);
  a->sweep = std::fabs(sweep);
  return n;
}

int32_t ioArrows(ArcObj* a, IOStream* s, uint16_t v, int32_t n) {
  const bool reading = ioReading(s);
  n = add(n, ioFormat(s, ".s .s", static_cast<int>(kArcArrowStart), &a->style, static_cast<int>(kArcArrowEnd),
                      &a->style));
  // An arc without arrowheads has nothing more in its record.
  if (n < 0 || !(a->style & kArrowBits)) return n;
  LnStyle st = reading ? LnStyle{} : *styleOf(a);
  if (reading) vectSet3(st.normal, 0, 0, 1);
  if (v == 4) {
    // Version 4 has one size for the head, from which width and height are filled in after
    // reading. Later versions store both.
    n = add(n, ioFormat(s, "bf3d", &st.kind, &st.pointSize, st.normal));
    if (reading) arrowStyleFromOneSize(&st);
  } else {
    n = add(n, ioFormat(s, "bf3dff", &st.kind, &st.pointSize, st.normal, &st.width, &st.height));
  }
  // The record holds the head's measurements and not the style index, so the index in the style
  // word is set again from them.
  if (reading && n >= 0) arrowRestyle(&a->style, st.kind, st.pointSize, st.width, st.height, st.normal);
  return n;
}

int32_t io(ArcObj* a, IOStream* s, intptr_t b) {
  const uint16_t v = ioClassVersion(s, arcCls, kArcClassVersion);
  int32_t n = parent(objmIO, a, arg(s), b);
  if (n <= 0) return n;
  const bool reading = ioReading(s);
  // Cleared first because records before version 4 say nothing about arrows, and ioArrows
  // otherwise fills in just the two end bits.
  if (reading) a->style = 0;
  if (v == 0) {
    if (!reading) return -1;  // never written
    n = readV0(a, s, n);
  } else {
    // The layout grows with the version: 2 adds the fourth point, 3 the full-circle byte and 4 the
    // arrows. New fields belong at the end behind a higher version test, or older records would be
    // misread.
    n = add(n, ioFormat(s, "VVVV", &a->centre, &a->start, &a->end, &a->axis));
    if (n >= 0 && v >= 2) n = add(n, ioFormat(s, "V", &a->fourth));
    if (n >= 0 && v >= 3) {
      uint8_t full = (a->flags & kArcFullCircle) ? 1 : 0;
      n = add(n, ioFormat(s, "b", &full));
      // Replaces all the flags, so an arc that has been read in starts with no points selected.
      if (reading) a->flags = full ? kArcFullCircle : 0;
    }
    if (n >= 0 && v >= 4) n = ioArrows(a, s, v, n);
  }
  // Radius and sweep are not in the current record, so they are worked out from the points.
  if (reading) recompute(a);
  return n;
}

// --- Points -----------------------------------------------------------------------------

int enumPts(ArcObj* a, ObjEnumFn fn, void* data, intptr_t index) {
  const bool skipCentre = classToolSeams.ptOpMode() == 4 && (a->g.flags & kGobjInSieve) &&
                          !(a->g.flags & kGobjCtlPtsShown);
  double p[3];
  for (int32_t i = 0; i < 3; ++i) {
    if (!fn || (i == 1 && skipCentre)) continue;
    controlPoint(a, i, p);
    fn(p, data);
  }
  // Adds 3 even if the centre was skipped or fn is null, so the numbering of later points does not
  // depend on what is shown.
  return static_cast<int>(index + 3);
}

int enumSelected(ArcObj* a, ObjEnumFn fn, void* data, intptr_t index) {
  double p[3];
  for (int32_t i = 0; i < 4; ++i)
    if (fn && (a->flags & (1 << i))) {
      controlPoint(a, i, p);
      fn(p, data);
    }
  return static_cast<int>(index + 4);
}

int ptSelect(ArcObj* a, intptr_t mode, intptr_t index) {
  if (index < 0 || index > 3) return 0;
  const uint16_t bit = static_cast<uint16_t>(1 << index);
  const bool selected = a->flags & bit;
  // Mode 1 selects, 0 deselects and any other value toggles.
  const bool select = mode == 1 ? true : mode == 0 ? false : !selected;
  // Leaves before drawing when the state is already right, so the marker is not drawn or erased
  // twice.
  if (select == selected) return 0;
  arcSetSelection(a, select ? a->flags | bit : a->flags & ~bit);
  double p[3];
  controlPoint(a, static_cast<int32_t>(index), p);
  ptDrawMode(p, kSelectedMarker, select ? kGxCopy : kGxErase);
  return 0;
}

int ptXform(ArcObj* a, const double* m) {
  const int32_t mask = a->flags & kSelBits;
  if (!mask) return 0;
  a->flags |= kArcPtXformed;
  // With the centre alone selected the whole arc is transformed. If other points are selected with
  // it, just those move, unlike arcPtMoveMask, where any mask with the centre takes everything.
  movePoints(a, mask == 2 ? wholeArc(a) : mask, [m](double* p) { vectXform3(p, m, p); });
  recompute(a);
  return 0;
}

int xform(ArcObj* a, const double* m, GObj** slot) {
  double p[3];
  for (Vertex** v : {&a->start, &a->end, &a->centre, &a->fourth}) {
    vertexPoint(*v, p);
    vertexSetXform(p, m, v);
  }
  vertexPoint(a->axis, p);
  // The axis is a direction, so it goes through the variant without the translation. Shifting it
  // with the points would tilt the arc.
  vertexSetXform0(p, m, &a->axis);
  recompute(a);
  // arcFixXform decides which object stands for the result. A caller that goes on working with the
  // arc should take it from slot, which may be null.
  GObj* result = arcFixXform(a, m);
  if (slot) *slot = result;
  return 0;
}

int relink(ArcObj* a) {
  double n[3];
  arcPlaneNormal(a, n);
  // The normal has to be read before this line, since the axis must be rebuilt from it when the
  // start is replaced.
  const int startMoved = vertexForward(&a->start);
  vertexForward(&a->centre);
  vertexForward(&a->end);
  if (startMoved) arcSetNormal(a, n);
  if (objInClass(a, "arc3pt") > 0) {
    if (!vertexForward(&a->fourth)) {
      // Without a replaced fourth point, the arc is recomputed first, because evalAt uses the
      // sweep, and the point is then put at the middle of the new arc.
      objChanged(&a->g, 0);
      double mid[3];
      evalAt(a, 0.5, 0, mid);
      setPoint(&a->fourth, mid);
    }
  } else if (objInClass(a, "arctan") > 0) {
    double s[3], ax[3];
    arcStart(a, s);
    arcAxis(a, ax);
    // The fourth point goes back on the tangent at the start, one radius away along the axis
    // direction.
    if (vectNorm3(ax, ax)) setPoint(&a->fourth, vectExtrapolate3(a->radius, s, ax, s));
  }
  return 0;
}

// --- Queries ----------------------------------------------------------------------------

// Where the probe p (screen) is nearest: its angle in the screen image of
// the frame, refined by Newton-like steps where the plane is seen slanted.
double nearestParam2d(const ArcObj* a, const double* p) {
  const double* m = ctmCurOut();
  double x[3], y[3], z[3], c[3], s[3];
  arcStart(a, s);
  arcCentre(a, c);
  arcAxis(a, y);
  vectSub3(s, c, x);
  vectCross(x, y, z);
  double xs[3], ys[3], zs[3], cs[3];
  vwWorldToScreen(c, cs);
  if (m) {
    vectXform0(x, m, xs);
    vectXform0(y, m, ys);
    vectXform0(z, m, zs);
  } else {
    vectCopy3(x, xs), vectCopy3(y, ys), vectCopy3(z, zs);
  }
  const double px = p[0] - cs[0], py = p[1] - cs[1];
  // Solves p = u·xs + v·ys for the probe's place in the arc's own frame, and the angle of (u, v)
  // is the place on the arc. With xs = (2, 0), ys = (0, 1) and the probe at (2, 1), u = v = 1
  // gives 0.125 turn, or t = 0.5 on a sweep of 0.25. Seen edge-on, det is 0 and both stay 0.
  const double det = xs[0] * ys[1] - xs[1] * ys[0];
  double uv[2] = {0, 0};
  if (safediv(px * ys[1] - py * ys[0], det, &uv[0]) != 0) uv[0] = 0;
  if (safediv(xs[0] * py - xs[1] * px, det, &uv[1]) != 0) uv[1] = 0;
  const double origin[2] = {0, 0};
  double t = vectAngle2(origin, uv, 0);
  if (std::fabs(a->sweep) > 1e-8) t /= std::fabs(a->sweep);
  // True when the plane is tilted by more than a slope of 1/64, about 0.9 degrees. Seen face-on,
  // the angle already gives the nearest point and no steps are needed.
  if ((zs[0] * zs[0] + zs[1] * zs[1]) * 4096 > zs[2] * zs[2]) {
    constexpr double kFallback[4] = {0.010, -0.004, 0.002, 0};
    for (double fallback : kFallback) {
      double at[3], d[3], sp[3], sd[3];
      evalAt(a, t, 0, at);
      evalAt(a, t, 1, d);
      vwWorldToScreen(at, sp);
      if (m) vectXform0(d, m, sd);
      else vectCopy3(d, sd);
      double h = 0;
      // Each step goes to the nearest point on the tangent line. When the tangent has no usable
      // length on screen, a small fixed step moves t off that place, and the last one is 0. The
      // clamp stops a single step from going more than a quarter of the range.
      if (geomLinePtParam(2, p, sp, sd, &h) != 0) h = fallback;
      t += std::clamp(h, -0.25, 0.25);
    }
  }
  // The angle is counted forward from the start, so a probe in the gap gives t above 1: 0.9 turn
  // on a sweep of 0.25 is 3.6. It goes to whichever end is nearer on screen.
  if (t > 1) {
    double e0[3], e1[3], s0[3], s1[3];
    evalAt(a, 0, 0, e0);
    evalAt(a, 1, 0, e1);
    vwWorldToScreen(e0, s0);
    vwWorldToScreen(e1, s1);
    const double d0 = sqr(s0[0] - p[0]) + sqr(s0[1] - p[1]), d1 = sqr(s1[0] - p[0]) + sqr(s1[1] - p[1]);
    t = d0 <= d1 ? 0.0 : 1.0;
  }
  return t;
}

int nearest2d(ArcObj* a, ObjNearest2dBlock* b) {
  refresh(a);
  double t, at[3], sp[3];
  if (degenerate(a)) {
    double s0[3], s1[3];
    arcStart(a, at);
    vwWorldToScreen(at, s0);
    arcEnd(a, at);
    vwWorldToScreen(at, s1);
    geomLinePtDist(2, s0, s1, b->point, 0, b->out2, b->out1, nullptr);
    return 0;
  }
  t = nearestParam2d(a, b->point);
  evalAt(a, t, 0, at);
  vwWorldToScreen(at, sp);
  if (b->out2) *b->out2 = t;
  if (b->out1) *b->out1 = sqr(sp[0] - b->point[0]) + sqr(sp[1] - b->point[1]);
  return 0;
}

int nearest3d(ArcObj* a, ObjNearest3dBlock* b) {
  refresh(a);
  double screen[3], at[3];
  vwWorldToScreen(b->point, screen);
  double t;
  if (degenerate(a)) {
    double s0[3], s1[3];
    arcStart(a, s0);
    arcEnd(a, s1);
    geomLinePtDist(3, s0, s1, b->point, 0, &t, nullptr, nullptr);
  } else {
    t = nearestParam2d(a, screen);
  }
  // An even value in b->a keeps the answer on the arc. An odd one lets it run past the ends.
  if (!(reinterpret_cast<intptr_t>(b->a) & 1)) t = std::clamp(t, 0.0, 1.0);
  evalAt(a, t, 0, at);
  if (b->b) *static_cast<double*>(b->b) = t;
  if (b->c) *static_cast<double*>(b->c) = sqr(at[0] - b->point[0]) + sqr(at[1] - b->point[1]);
  if (b->d) vectCopy3(at, static_cast<double*>(b->d));
  return 0;
}

int pickTest(ArcObj* a) {
  refresh(a);
  // A straight arc has no frame to build the test shapes from, so it is reported as a possible hit
  // and not ruled out.
  if (degenerate(a)) return 1;
  constexpr double kSquare[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  Xform4 frame;
  arcFrame(a, 0, frame);
  double pts[9][3];
  for (int i = 0; i < 9; ++i) {
    const double u[3] = {kSquare[i][0], kSquare[i][1], 0};
    vectXform3(u, frame, pts[i]);
  }
  // Three points at a time, sharing ends, give four corner triangles of the square around the
  // circle. Each holds one quarter of the circle and leaves the middle free, so a pick near the
  // centre is not a hit. The whole circle is tested even for a short arc, which makes this a
  // coarse test.
  for (int i = 0; i < 8; i += 2)
    if (classToolSeams.pickPolygon(3, pts + i)) return 1;
  if (a->g.flags & kGobjCtlPtsShown) {
    double c[3];
    arcCentre(a, c);
    if (classToolSeams.pickMoveTo(c)) return 1;
  }
  return 0;
}

// Of up to two solutions, those on the arc (all, unbounded), then the one
// nearer q: 1 with its parameter and point, or -1.
int pickNearest(int32_t n, double* t, double* pts, bool unbounded, const double* q, double* outT, double* outP) {
  if (!unbounded) {
    // The second solution is checked first, so that it can safely replace a rejected first one.
    // With t = {-0.2, 0.4}, the second moves into place 0 and n becomes 1. The caller's arrays are
    // changed.
    if (n == 2 && !(t[1] >= 0 && t[1] <= 1)) n = 1;
    if (n >= 1 && !(t[0] >= 0 && t[0] <= 1)) {
      if (n == 2) {
        t[0] = t[1];
        vectCopy3(pts + 3, pts);
      }
      --n;
    }
  }
  if (n <= 0) return -1;
  // Without a reference point q the first solution is taken.
  const int k = n == 2 && q && vectDistSq3(pts + 3, q) < vectDistSq3(pts, q) ? 1 : 0;
  if (outT) *outT = t[k];
  if (outP) vectCopy3(pts + 3 * k, outP);
  return 1;
}

int radialPoints(ArcObj* a, const double* dir, const double* q, ObjTangentBlock* b) {
  double c[3], t[2], u[2], pts[6];
  arcCentre(a, c);
  const int32_t n = arcLineIntersect(a, c, dir, t, u, pts);
  return pickNearest(n, t, pts, b->options != 0, q, b->out1, b->out2);
}

int perp(ArcObj* a, ObjTangentBlock* b) {
  refresh(a);
  if (degenerate(a) || !b->in2) return 0;
  double c[3], d[3];
  arcCentre(a, c);
  // A probe at the centre is equally far from every point of the circle, so there is no single
  // answer. Otherwise the foot lies on the line through centre and probe.
  if (!vectNorm3(vectSub3(c, b->in2, d), d)) return 0;
  const int rc = radialPoints(a, d, b->in1 ? b->in1 : b->in2, b);
  return rc == -1 ? 0 : rc;
}

int tanFromPt(ArcObj* a, ObjTangentBlock* b) {
  refresh(a);
  if (degenerate(a) || !b->in2) return 0;
  const double* p = b->in2;
  double c[3], m[3], n[3], dir[3], base[3], cp[3];
  arcCentre(a, c);
  // From a point inside the circle, or on it within rounding, no two tangents can be drawn.
  if (PtDistance3(c, p) < 1.00000001 * a->radius) return -1;
  vectInterpolate(3, 0.5, c, p, m);
  arcPlaneNormal(a, n);
  vectCross(n, vectSub3(c, p, cp), dir);
  double k;
  // Finds the chord joining the two touching points, which crosses the line from centre to p at
  // r²/d from the centre. For r = 1 and d = 2, m is 1 away, k = 0.5 and the base lies 0.5 from the
  // centre. The touching points are where the line through the base along dir meets the circle.
  if (safediv(a->radius * a->radius, 2 * vectDistSq3(c, m), &k) != 0) return 0;
  vectSub3(m, c, base);
  vectExtrapolate3(k, c, base, base);
  double t[2], u[2], pts[6];
  if (arcLineIntersect(a, base, dir, t, u, pts) != 2) return 0;
  return pickNearest(2, t, pts, b->options != 0, b->in1 ? b->in1 : p, b->out1, b->out2);
}

// --- Intersections ----------------------------------------------------------------------

void isectPoint(IsectReq* req, int32_t index, double* point) {
  // An index out of range leaves the caller's point unchanged.
  if (index >= 0 && index < req->count) vectCopy3(req->hits[index].point, point);
}
void isectParams(IsectReq* req, int32_t index, double* tA, double* tB) {
  if (index < 0 || index >= req->count) return;
  if (tA) *tA = req->hits[index].tA;
  if (tB) *tB = req->hits[index].tB;
}
void isectRelease(IsectReq* req) { uFree(&req->hits); }

int answer(IsectReq* req, GObj* a, GObj* b, int32_t n, const double* tA, const double* tB, const double (*pts)[3]) {
  req->count = 0;
  req->getPoint = isectPoint;
  req->getParams = isectParams;
  req->release = nullptr;
  // With no hits nothing is allocated and release stays null. With hits, the array belongs to the
  // request until its release function frees it.
  if (n <= 0) return 0;
  uAllocT(&req->hits, nullptr, n);
  req->release = isectRelease;
  req->capacity = static_cast<uint32_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    IsectHit& h = req->hits[i];
    vectCopy3(pts[i], h.point);
    h.curveA = a;
    h.tA = tA[i];
    h.curveB = b;
    h.tB = tB[i];
  }
  req->count = n;
  return n;
}

int intersect(ArcObj* a, IsectReq* req) {
  refresh(a);
  if (ArcObj* o = arcOf(req->curveB)) {
    refresh(o);
    if (!degenerate(a) && !degenerate(o)) {
      double ca[3], cb[3], na[3], nb[3], x[3];
      arcCentre(a, ca);
      arcCentre(o, cb);
      // Circles this far apart cannot meet. The extra 1/64 sends near misses to the exact test:
      // radii 2 and 3 are ruled out beyond 5.078, not 5.
      if (PtDistance3(ca, cb) > 1.015625 * (a->radius + o->radius)) return answer(req, &a->g, &o->g, 0, 0, 0, 0);
      arcPlaneNormal(a, na);
      arcPlaneNormal(o, nb);
      // The squared sine of the angle between the planes. Above about 0.0001 radian the arcs are
      // not in parallel planes, and the curve class's general method takes over.
      if (vectDot3(vectCross(na, nb, x), x) > 1e-8) return parent(objmIntersect, a, arg(req));
    }
    ArcIsect found;
    const int32_t n = arcArcIntersect(a, o, req->options & kArcIsectUnbounded, &found);
    return answer(req, &a->g, &o->g, n, found.tA, found.tB, found.point);
  }
  if (lineOf(req->curveB)) {
    double p[3], d[3], t[2], u[2], pts[2][3], tk[2], uk[2], pk[2][3];
    lineStartDir(req->curveB, d, p);
    const int32_t n = arcLineIntersect(a, p, d, t, u, &pts[0][0]);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      // Option bit 1 accepts hits beyond the ends of the arc, and bit 2 hits beyond the ends of
      // the line. Without them t or u must be in range.
      if (!((req->options & 1) || inRange(t[i])) || !((req->options & 2) || inRange(u[i]))) continue;
      tk[kept] = t[i];
      uk[kept] = u[i];
      vectCopy3(pts[i], pk[kept++]);
    }
    return answer(req, &a->g, req->curveB, kept, tk, uk, pk);
  }
  return parent(objmIntersect, a, arg(req));
}

int32_t hash(const ArcObj* a) {
  const auto vh = [](const Vertex* v) { return v ? v->hash : 0u; };
  // The sum is unsigned so that overflow wraps in a defined way. Radius and sweep are left out
  // because they follow from the points, and a missing vertex counts as 0.
  return static_cast<int32_t>(static_cast<uint32_t>(objStyleHash(&a->g)) + 43u * vh(a->start) + 97u * vh(a->end) +
                              101u * vh(a->axis) + 17u * vh(a->centre));
}

int toSpline(ArcObj* a, GObj** slot) {
  refresh(a);
  Xform4 frame;
  // Room for a full circle as four quadratic pieces: nine weighted points and twelve knots.
  double x[9], y[9], z[9], w[9], knots[12];
  const int32_t n = arcToNurbs(a->sweep, arcFrame(a, 0, frame), x, y, z, w, knots);
  GObj* s = splineSeams.MakeSpline(3, n, 0, x, y, z, w, knots);
  if (slot) *slot = s;
  return s ? 0 : -1;
}

// --- Info ---------------------------------------------------------------------------------

int info(ArcObj* a) {
  refresh(a);
  objInfoFields(&a->g, 0xFFFFFFFFu);
  const int32_t edit = (a->g.flags & kGobjLocked) ? 0 : 1;
  double s[3], e[3], c[3];
  arcStart(a, s);
  arcEnd(a, e);
  arcCentre(a, c);
  if (!isFull(a)) {
    objSeams.infoAddPoint("startpt", s, edit);
    objSeams.infoAddPoint("endpt", e, edit);
    if (!degenerate(a)) {
      objSeams.infoAddPoint("ctrpt", c, edit);
      objSeams.infoAddLength("radius", a->radius, edit);
      objSeams.infoAddAngle("angle", arcIsClockwise(a) ? -a->sweep : a->sweep, edit);
    }
  } else {
    objSeams.infoAddPoint("ctrpt", c, edit);
    objSeams.infoAddPoint("startpt", s, edit);
    objSeams.infoAddLength("diameter", 2 * a->radius, edit);
  }
  // The length follows from the other fields, so it is shown but cannot be edited: radius 2 and
  // sweep 0.25 give 3.14.
  objSeams.infoAddLength("length", a->radius * a->sweep * kTwoPi, 0);
  arrowInfoFields(a->style, edit);
  return 0;
}

void reverse(ArcObj* a) {
  double n[3];
  arcPlaneNormal(a, n);
  std::swap(a->start, a->end);
  // Swapping the ends alone would select the other part of the circle. With the normal negated as
  // well, the arc covers the same points in the opposite direction.
  arcSetNormal(a, vectNeg3(n, n));
  recompute(a);
}

// Messages that draw, pick or evaluate: the recompute runs first when the
// arc was changed.
bool readsGeometry(int32_t msg) {
  // A new message that uses radius or sweep has to be listed here, or it may work with values from
  // before the last edit.
  switch (msg) {
    case objmDraw: case objmRangeEnvelope: case objmEnvelope: case objmEvalPt: case objmEval: case objmNearest3d:
    case objmReParam: case objmIntersect: case objmLength: case objmSetLength: case objmNearest2d:
    case objmPickTest: case objmLinearize: case objmInfo: case objmPerp: case objmTanParallel:
    case objmTanFromPt: case objmIsFlat: case objmToSpline: case objmParamRange: case objmExtremeParams:
      return true;
    default: return false;
  }
}

}  // namespace

uint16_t arcClass() { return arcCls; }

void arcSetPoint(Vertex** slot, const double* p) {
  double q[3];
  // The copy keeps the caller's point constant whatever vertexSet does with its argument.
  vectCopy3(p, q);
  vertexSet(q, slot);
}

void arcPlaneAxis(int32_t which, double out[3]) {
  vectSet3(out, which == 0, which == 1, which == 2);
  feArgWPConvert(out, 2);
}

ArcObj* arcOf(GObj* obj) {
  return obj && arcCls && objInClass(obj, "arc") > 0 ? reinterpret_cast<ArcObj*>(obj) : nullptr;
}

void arcPtMoveMask(ArcObj* a, const double* v, int32_t mask) {
  if (!(mask & kSelBits)) return;
  if (mask & 2) mask = wholeArc(a);
  else if (objInClass(a, "arcctr") > 0) mask &= ~8;
  movePoints(a, mask, [v](double* p) { vectAdd3(p, v, p); });
}

int arcReParam(ArcObj* a, double t0, double t1, GObj** slot) {
  double n[3], p0[3], p1[3];
  arcPlaneNormal(a, n);
  // Both points are taken before anything is written, because slot may hold this same arc.
  evalAt(a, t0, 0, p0);
  evalAt(a, t1, 0, p1);
  const bool full = a->flags & kArcFullCircle;
  if (*slot != &a->g) objCopy(&a->g, slot);
  ArcObj* r = arcOf(*slot);
  if (!r) return -1;
  // An end that keeps its parameter also keeps its exact vertex, free of rounding. The end of a
  // full circle is set even for t1 = 1, since the flag that closed the circle is cleared below.
  if (t0 != 0) setPoint(&r->start, p0);
  if (t1 != 1 || full) setPoint(&r->end, p1);
  // A backward range runs the other way round, which the reversed normal expresses.
  if (t0 > t1) vectNeg3(n, n);
  r->flags &= static_cast<uint16_t>(~kArcFullCircle);
  arcSetNormal(r, n);
  objChanged(&r->g, 0);
  return 0;
}

void arcSetSelection(ArcObj* a, int32_t bits) {
  a->flags = static_cast<uint16_t>((a->flags & ~kSelBits) | (bits & kSelBits));
  // The object's own flag must agree with the four bits, since draw looks at it before marking
  // single points. Change the selection through this function.
  if (a->flags & kSelBits) a->g.flags |= kGobjPtsSelected;
  else a->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
}

uint16_t* arcStyleWord(GObj* obj) {
  ArcObj* a = arcOf(obj);
  return a ? &a->style : nullptr;
}

uint16_t* arcOrLineStyleWord(GObj* obj) {
  uint16_t* word = lineStyleWord(obj);
  return word ? word : arcStyleWord(obj);
}

void arcForEachArrowhead(const ArcObj* arc, ArcHeadFn fn, void* data) {
  const LnStyle* s = arrowShownStyle(arc->style);
  if (!s) return;
  forEachHead(arc, s, [&](const double* tip, const double* towards, const double* side) {
    fn(s, tip, towards, side, data);
  });
}

double arcArrowAllowance(GObj* obj) {
  const ArcObj* a = arcOf(obj);
  const LnStyle* s = a ? arrowShownStyle(a->style) : nullptr;
  // The largest of the head's three sizes, or 0 for an object that is not an arc or shows no
  // heads.
  return s ? std::max({static_cast<double>(s->pointSize), static_cast<double>(s->width),
                       static_cast<double>(s->height)})
           : 0.0;
}

int32_t arcMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* arc = static_cast<ArcObj*>(rec);
  if (readsGeometry(msg)) refresh(arc);
  switch (msg) {
    case objmFree:
      // The vertices are released before the curve class handles the message, while the record can
      // still be read.
      for (Vertex** v : {&arc->start, &arc->end, &arc->axis, &arc->centre, &arc->fourth}) vertexRelease(v);
      return parent(msg, rec, a, b, c);
    case objmAttrGet: return attrGet(arc, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(arc, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newArc(rec, a);
    case objmDraw: return draw(arc, a, b, c);
    case objmRangeEnvelope:
      rangeBox(arc, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
               reinterpret_cast<double*>(c));
      return 0;
    case objmEnvelope: return envelope(arc, reinterpret_cast<double*>(a));
    case objmEvalPt: evalAt(arc, *reinterpret_cast<const double*>(a), 0, reinterpret_cast<double*>(b)); return 0;
    case objmEval: {
      auto* block = reinterpret_cast<ObjEvalBlock*>(a);
      evalAt(arc, block->t, block->order, block->out);
      return 0;
    }
    case objmNearest3d: return nearest3d(arc, reinterpret_cast<ObjNearest3dBlock*>(a));
    case objmReParam:
      return arcReParam(arc, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                        reinterpret_cast<GObj**>(c));
    case objmIntersect: return intersect(arc, reinterpret_cast<IsectReq*>(a));
    case objmIO: return io(arc, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(arc, reinterpret_cast<GObj**>(a));
    // With t from 0.25 to 0.75, sweep 0.5 and radius 2 the length is 0.5 x 0.5 x 2 x 2π = 3.14.
    // The order of t0 and t1 does not matter.
    case objmLength: {
      auto* block = reinterpret_cast<ObjLengthBlock*>(a);
      *block->out = std::fabs(block->t1 - block->t0) * arc->sweep * arc->radius * kTwoPi;
      return 0;
    }
    case objmSetLength: {
      auto** slot = reinterpret_cast<GObj**>(b);
      GObj* self = &arc->g;
      // Wanted length over present length, with perSweep used as a division that gives 0 for an
      // arc without length. The start stays: asking an arc of length 3 for 6 gives t1 = 2.
      const double t1 = perSweep(*reinterpret_cast<const double*>(a), std::fabs(arc->sweep * arc->radius * kTwoPi));
      const int rc = objReParam(self, 0.0, t1, &self);
      if (slot) *slot = self;
      return rc;
    }
    case objmCurve317: reverse(arc); return 0;
    case objmNearest2d: return nearest2d(arc, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmPickTest: return pickTest(arc);
    case objmChanged:
      // Comes before the curve class's part, which then sees the new radius and sweep.
      arcRecompute(arc);
      return parent(msg, rec, a, b, c);
    case objmXform: return xform(arc, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPts(arc, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmRelinkVerts: return relink(arc);
    case objmIsClosed: return isFull(arc) ? 1 : 0;
    case objmPtSelect: return ptSelect(arc, b, c);
    case objmPtMove:
      arcPtMoveMask(arc, reinterpret_cast<const double*>(a), arc->flags & kSelBits);
      objChanged(&arc->g, 0);
      return 0;
    case objmPtXform: return ptXform(arc, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumSelected(arc, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmLinearize: {
      auto* block = reinterpret_cast<ObjLinearizeBlock*>(a);
      return arcPolyline(arc, block->tol, block->moveTo, block->lineTo, block->data);
    }
    case objmInfo: return info(arc);
    case objmTypeName: *reinterpret_cast<const char**>(a) = isFull(arc) ? "circle" : "arc"; return 0;
    case objmPerp: return perp(arc, reinterpret_cast<ObjTangentBlock*>(a));
    case objmTanParallel: {
      auto* block = reinterpret_cast<ObjTangentBlock*>(a);
      if (!block->in2) return -1;
      return radialPoints(arc, block->in2, block->in1, block);
    }
    case objmTanFromPt: return tanFromPt(arc, reinterpret_cast<ObjTangentBlock*>(a));
    case objmIsFlat: {
      const double t0 = *reinterpret_cast<const double*>(a), t1 = *reinterpret_cast<const double*>(b);
      const double tol = c ? *reinterpret_cast<const double*>(c) : 0.0;
      // Treats t as whole turns and leaves out the sweep, so a shorter arc is judged more strictly
      // than it needs. Radius 2 and a step of 0.01 give 0.00197, which is flat for a tolerance of
      // 0.01.
      return sqr(t1 - t0) * arc->radius * sqr(kTwoPi / 2) < tol ? 1 : 0;
    }
    case objmValidFlags: return 0;
    case objmToSpline: return toSpline(arc, reinterpret_cast<GObj**>(b));
    case objmSignature: *reinterpret_cast<uint32_t*>(a) = static_cast<uint32_t>(hash(arc)); return 0;
    // The range covers one whole turn and not just the arc: a sweep of 0.25 gives 0 to 4.
    case objmParamRange:
      *reinterpret_cast<double*>(a) = 0.0;
      *reinterpret_cast<double*>(b) = perSweep(1.0, arc->sweep);
      return 0;
    case objmCompare: return -1;
    case objmExtremeParams: {
      auto* block = reinterpret_cast<ArcExtremeBlock*>(a);
      forEachExtreme(arc, block->t0, block->t1, block->inPlane != 0, [block](double t) {
        if (block->fn) block->fn(t, block->data);
      });
      return 0;
    }
    default: return parent(msg, rec, a, b, c);
  }
}

namespace {
// The arc's subclasses and tools, registered after it in this order.
struct ArcInitStep {
  const char* name;
  void (*fn)();
};
constexpr ArcInitStep kArcSubInits[] = {
    {"arc3ptInit", arc3ptInit}, {"arcctrInit", arcctrInit}, {"arctanInit", arctanInit}, {"arcToolsInit", arcToolsInit}};
}  // namespace

void arcInit() {
  // The keys are names of the running interpreter.
  uiAChklFree(&arcAttrTbl);
  uiDefAChkl(&arcAttrTbl, kArcAttrs);
  // The class number has to exist before the steps in kArcSubInits run, because the subclasses
  // build on this class.
  arcCls = objClassDefD("arc", curveClass(), arcMethod);
  feInstallOpDS<aArc>("aArc", "O#Q/attributes # arc/");
  feInstallOpDS<aCircle>("aCircle", "O#Q/attributes # circle/");
  feInstallOpDS<aSetDiameter>("aSetDiameter", "!Q[group]R");
  for (const ArcInitStep& step : kArcSubInits)
    if (step.fn) step.fn();
}

void arcExit() {
  // The subclasses and tools shut down first, while the attribute table is still there.
  arcSubExit();
  uiAChklFree(&arcAttrTbl);
}
