/*
 * Implements the arc-length dimension as a message handler on top of "dimen": arclendiMethod
 * answers some messages itself and passes the others to the parent. A new dimension comes from
 * arclenMake, which reads an arc, places the text with arclenPlaceText and then calls recompute.
 * recompute rebuilds the value, text, extension lines, arcs and symbol from the stored vertices,
 * so it has to follow a change to them. The text position is held twice: recompute derives
 * textParam from the text point, arclenPlaceText does the reverse. arclendiInit must run first,
 * since the class number and attribute list are shared by these functions.
 */
#include "dimension/arclendi.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/alloc.h"
#include "base/message.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/classesc.h"
#include "dimension/adimen.h"
#include "dimension/dimarc.h"
#include "dimension/dimtext.h"
#include "fe/api.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "text/txapic.h"
#include "view/wplane.h"

// The measured arc is kept as its centre, start and end (and a three-point
// arc's middle, for drags); the dimension arc is concentric through the
// text point. The value is the arc's angle times its radius.

namespace {

constexpr double kPi = std::numbers::pi;
// In arclenMake this is compared with squared distances, so 1e-30 there means points about 1e-15
// apart.
constexpr double kTiny = 1e-30;
constexpr double kFarCentre = 1e20;
// Keeps the measured angle off exactly 0 and π. acos(0.9999999999) is about 1.4e-5 radians, so the
// angle recompute later passes on as a divisor is not zero even when start and end lie in one
// direction.
constexpr double kAcosLimit = 0.9999999999;
constexpr int32_t kValueKind = 6;
constexpr int32_t kSelectable = 4;

uint16_t arclendiCls = 0;
AChklEntry* getList = nullptr;

enum ArclenGetAttr : int16_t {
  kGetTextPt = 1, kGetPt0 = 2, kGetPt1 = 3, kGetCtrPt = 4, kGetNormal = 5, kGetOffset = 6, kGetText = 7,
  kGetDimFlags = 62,
};
// The ids pair with the cases in attrGet. "text" and "dimflags" have no case there, so they go on
// to the parent just as unlisted keys do.
constexpr AChklDef kGetList[] = {
    {kGetTextPt, "textpt", "3W"}, {kGetPt0, "pt0", "3W"},       {kGetPt1, "pt1", "3W"},
    {kGetCtrPt, "ctrpt", "3W"},   {kGetNormal, "normal", "3V"}, {kGetOffset, "offset", "R"},
    {kGetText, "text", "S"},      {kGetDimFlags, "dimflags", "I"}, {0, nullptr, nullptr},
};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return dimenMethod(rec, msg, a, b, c);
}

void get(const Vertex* v, double out[3]) { vertexPoint(v, out); }
void set(Vertex** slot, const double p[3]) {
  double q[3];
  vectCopy3(p, q);
  vertexSet(q, slot);
}

// The points selection, drags and 334 name, in their bit order.
Vertex** selectable(ArclenObj* a, int32_t i) {
  // ptMove tests the same bits as literals (0x1 text, 0x2 start, 0x4 end, 0x8 centre), and enumPts
  // with a count of 3 stops short of the centre. Reordering the slots means changing both.
  Vertex** slots[kSelectable] = {&a->textPt, &a->startPt, &a->endPt, &a->centre};
  return slots[i];
}

int lengthFormat(double value, char* buffer, int32_t size, int32_t code, int32_t flags) {
  return unitLengthToStrF(value, buffer, size, code, flags);
}

// The fallback is copied as it is, so it should already have unit length. The output may be the
// same array as the input or the fallback; callers rely on both.
void unitOr(const double v[3], const double fallback[3], double out[3]) {
  if (!dimUnit(v, out)) vectCopy3(fallback, out);
}

// The centre of the circle through three points; false when two coincide
// or all three lie on a line.
bool circleCentre(const double p0[3], const double p1[3], const double p2[3], double out[3]) {
  double u[3], v[3], w[3], a[3], b[3];
  vectSub3(p1, p0, u);
  vectSub3(p2, p0, v);
  vectCross(u, v, w);
  // The squared length of the cross product is near zero for collinear points, and writing the
  // test as !(ww > kTiny) turns away NaN as well.
  const double ww = vectDot3(w, w);
  if (!(ww > kTiny) || vectDot3(u, u) < kTiny || vectDot3(v, v) < kTiny) return false;
  vectCross(v, w, a);
  vectCross(w, u, b);
  // With p0 (0,0), p1 (2,0) and p2 (0,2): w is (0,0,4) and ww 16, a is (8,0,0) and b (0,8,0), so
  // the sum (32,32) over 32 gives the centre (1,1).
  for (int i = 0; i < 3; ++i) out[i] = p0[i] + (vectDot3(u, u) * a[i] + vectDot3(v, v) * b[i]) / (2 * ww);
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// --- Recompute -----------------------------------------------------------------------

void recompute(ArclenObj* a) {
  DimObj* dim = &a->dim;
  DimRec& d = dim->d;
  // Has to come before any line is added or text placed: it frees the lines of the previous layout
  // and resets the text's matrix and size.
  const DimArcSizes sizes = dimArcBegin(dim, a->witOffset, a->witExtension);
  const double size = sizes.size, gap = sizes.gap, over = sizes.overshoot;

  double centre[3], start[3], end[3], text[3], n[3], axis[3];
  get(a->centre, centre);
  // A centre this far out, judged by its X alone, is replaced by a fixed finite point that keeps
  // its Z. The replacement is stored, so later reads of the vertex see it too.
  if (std::fabs(centre[0]) > kFarCentre) {
    vectSet3(centre, 100000, 100000, centre[2]);
    set(&a->centre, centre);
  }
  get(a->startPt, start);
  get(a->endPt, end);
  get(a->textPt, text);
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  double rawN[3];
  get(a->normal, rawN);
  unitOr(rawN, z, n);
  get(a->planeAxis, axis);
  const double dr = PtDistance3(centre, text);
  const double f = PtDistance3(centre, start);
  // The sign points from the measured arc towards the dimension arc. With the text inside the
  // measured radius it is -1, and the gap and overshoot below then run inwards.
  const double s = f >= dr ? -1 : 1;

  double u1[3], u2[3], v[3], cross[3];
  unitOr(vectSub3(start, centre, v), x, u1);
  unitOr(vectSub3(end, centre, v), u1, u2);
  double angle = std::fabs(std::acos(std::clamp(vectDot3(u2, u1), -kAcosLimit, kAcosLimit)));
  // acos only yields the smaller angle between the radii; a cross product against the normal means
  // the arc goes the long way round. Start east and end south about +Z give π/2 from acos,
  // corrected to 3π/2, so a radius of 2 measures about 9.42.
  if (vectDot3(vectCross(u1, u2, cross), n) < 0) angle = 2 * kPi - angle;
  d.value = angle * f;
  dimBuildText(dim, lengthFormat);

  DimArcLayout l{};
  const bool over2 = (d.textMode & kDimRotMask) == 2;
  if (over2) {
    dimTextOverArc(dim, centre, text, u1, dimTextHeight(dim, 0.8), false, 0, l.corners);
  } else {
    double nn[3], xa[3], y[3];
    vectCopy3(n, nn);
    // Only this copy of the normal is negated, which flips the text's Y axis while the arc
    // geometry below keeps its own direction.
    if (d.textMode & kDimAngReversed) vectNeg3(nn, nn);
    unitOr(axis, x, xa);
    vectCross(nn, xa, y);
    dimTextPlace(dim, text, xa, y, size / 2, l.corners);
  }

  // Extension lines: radial, or along the bisector for a short arc inside
  // the dimension arc.
  double e1[3], e2[3], w1[3] = {}, w2[3] = {};
  vectCopy3(u1, w1);
  vectCopy3(u2, w2);
  double b[3], sum[3];
  // The bisector is used only while the angle is clearly below π. Near π the two unit radii almost
  // cancel and their sum no longer gives a usable direction, hence the 0.001 margin and the
  // dimUnit test.
  const bool radial = dr <= f || angle - kPi >= -0.001 || !dimUnit(vectAdd3(u1, u2, sum), b);
  if (radial) {
    for (int i = 0; i < 3; ++i) e1[i] = start[i] + (dr - f) * u1[i], e2[i] = end[i] + (dr - f) * u2[i];
  } else {
    double rel[3];
    const double wb = vectDot3(vectSub3(start, centre, rel), b);
    // Solves |rel + t·b| = dr for the positive root. The end point mirrors the start about the
    // bisector, so one t serves both. For start (1,0), end (0,1) and dr 2, wb is 0.707 and t about
    // 1.164, which puts e1 at about (1.823, 0.823), at distance 2 from the centre.
    const double t = -wb + std::sqrt(std::max(0.0, wb * wb - vectDot3(rel, rel) + dr * dr));
    for (int i = 0; i < 3; ++i) e1[i] = start[i] + t * b[i], e2[i] = end[i] + t * b[i];
    vectCopy3(b, w1);
    vectCopy3(b, w2);
  }
  double p0[3], p1[3];
  // The gap shifts the line's near end away from the measured point, and the overshoot carries its
  // far end past the dimension arc.
  for (int i = 0; i < 3; ++i) p0[i] = start[i] + s * gap * w1[i], p1[i] = e1[i] + s * over * w1[i];
  dimLineAdd(dim, kDimLine, p0, p1, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) p0[i] = end[i] + s * gap * w2[i], p1[i] = e2[i] + s * over * w2[i];
  dimLineAdd(dim, kDimLine, p0, p1, nullptr, nullptr);

  // Which side: inside the arc, or past the end or the start, whichever the
  // text is nearer.
  const DimArc toText = {{e1[0], e1[1], e1[2]}, {centre[0], centre[1], centre[2]}, {text[0], text[1], text[2]},
                         {n[0], n[1], n[2]}};
  DimArc toEnd = toText;
  vectCopy3(e2, toEnd.end);
  // Both sweeps are fractions of a turn counted from e1 about the normal, so they can be compared
  // directly.
  const double tText = dimArcSweep(toText), tEnd = dimArcSweep(toEnd);
  int32_t side = kDimArcInside;
  // Past the end, the text is tText - tEnd from the second line and 1 - tText from the first. With
  // tEnd 0.25, a text at 0.4 compares 0.6 with 0.15 and counts as beyond the second; at 0.9 it
  // compares 0.1 with 0.65 and counts as beyond the first.
  if (tText > tEnd) side = 1 - tText > tText - tEnd ? kDimArcBeyondSecond : kDimArcBeyondFirst;

  vectCopy3(centre, l.centre);
  l.radius = dr;
  vectCopy3(n, l.normal);
  vectCopy3(e1, l.e1);
  vectCopy3(e2, l.e2);
  vectCopy3(w1, l.dir1);
  vectCopy3(w2, l.dir2);
  vectCopy3(text, l.textPt);
  l.side = side;
  l.overUnder = over2;
  l.arrowLength = sizes.arrowLength;
  dimArcLayoutAdd(dim, l);

  // The arc-length symbol over the text.
  const double* c = l.corners;
  double top[3], down[3], sc[3], from[3], to[3];
  for (int i = 0; i < 3; ++i) top[i] = (c[i] + c[3 + i]) / 2;
  const double width = PtDistance3(c, c + 3);
  unitOr(vectSub3(c + 9, c, v), z, down);
  // The symbol's centre lies one text width below the middle of the top edge. Both symbol ends are
  // placed symmetrically about that midline, so they are equally far from it, as a circular arc
  // needs.
  for (int i = 0; i < 3; ++i) sc[i] = top[i] + width * down[i];
  if (over2) {
    vectInterpolate(3, 0.1, c, c + 3, to);
    vectInterpolate(3, 0.1, c + 3, c, from);
  } else {
    vectInterpolate(3, 0.15, c, c + 6, to);
    vectInterpolate(3, 0.15, c + 3, c + 9, from);
  }
  dimLineAdd(dim, kDimArcPlain, from, to, sc, n);

  // Brings the parameter in line with wherever the text point now is, so that a later
  // arclenPlaceText puts the text back in proportion. The old parameter is passed in as the answer
  // for a text lying on the centre.
  a->textParam =
      static_cast<float>(dimArcTextParam(centre, text, u1, n, angle / (2 * kPi), a->textParam));
}

int changed(ArclenObj* a, intptr_t x, intptr_t y, intptr_t z) {
  // The drawing is rebuilt before the parent hears of the change, so the parent works with the
  // current lines and value.
  recompute(a);
  return parent(objmChanged, a, x, y, z);
}

// --- Lifecycle ------------------------------------------------------------------------

Vertex** allVertices(ArclenObj* a, int32_t i) {
  // newArclen, freeArclen and copy all walk these seven slots with a literal 7. A further vertex
  // field must be added here and in those loops, or it would be neither initialised, released nor
  // copied.
  Vertex** slots[7] = {&a->centre, &a->startPt, &a->endPt, &a->textPt, &a->normal, &a->planeAxis, &a->thirdPt};
  return slots[i];
}

int newArclen(void* rec, intptr_t slotArg, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<ArclenObj**>(slotArg);
  // A slot that is already filled is kept, so the record is allocated here only when the caller
  // has not supplied one.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg, b, c);
  if (ArclenObj* a = *slot) {
    for (int32_t i = 0; i < 7; ++i) vertexAssign(vertexZero(), allVertices(a, i));
    a->textParam = 0.5f;
    a->offset = 0.75f;
    a->witOffset = -1;
    a->witExtension = -1;
  }
  return rc;
}

int freeArclen(ArclenObj* a, intptr_t x, intptr_t y, intptr_t z) {
  // The slots live inside the record, so they are released before the parent handles the free
  // message.
  for (int32_t i = 0; i < 7; ++i) vertexRelease(allVertices(a, i));
  return parent(objmFree, a, x, y, z);
}

int copy(ArclenObj* a, GObj** slot) {
  parent(objmCopy, a, arg(slot));
  ArclenObj* t = arclenOf(*slot);
  // The parent makes the copy first. Without a result of this class, or with the object itself as
  // the target, there are no further fields to carry over.
  if (!t || t == a) return 0;
  for (int32_t i = 0; i < 7; ++i) vertexAssign(*allVertices(a, i), allVertices(t, i));
  t->textParam = a->textParam;
  t->offset = a->offset;
  t->arcKind = a->arcKind;
  t->witOffset = a->witOffset;
  t->witExtension = a->witExtension;
  return 0;
}

int attrGet(ArclenObj* a, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(getList, key, &v);
  double p[3];
  switch (id) {
    case kGetTextPt: get(a->textPt, p); break;
    case kGetPt0: get(a->startPt, p); break;
    case kGetPt1: get(a->endPt, p); break;
    case kGetCtrPt: get(a->centre, p); break;
    case kGetNormal: get(a->normal, p); break;
    case kGetOffset: dimAnswerReal(getList, id, out, a->offset); return 0;
    default: return parent(objmAttrGet, a, arg(key), arg(out), c);
  }
  dimAnswerPoint(getList, id, out, p);
  return 0;
}

// --- Points ------------------------------------------------------------------------------

int enumPts(ArclenObj* a, ObjEnumFn fn, void* data, intptr_t index, int32_t count, bool onlySelected) {
  double p[3];
  for (int32_t i = 0; i < count; ++i) {
    if (!fn || (onlySelected && !(a->dim.d.pointMask & (1 << i)))) continue;
    get(*selectable(a, i), p);
    fn(p, data);
  }
  // The result advances by count whether or not points were skipped, and a null callback calls
  // nothing. Index 10 with a count of 4 returns 14.
  return static_cast<int>(index + count);
}

int ptSelect(ArclenObj* a, intptr_t mode, intptr_t index) {
  double p[3] = {0, 0, 0};
  // An index out of range leaves the zero point, which is harmless because dimPointSelect checks
  // the index again before it draws.
  if (index >= 0 && index < kSelectable) get(*selectable(a, static_cast<int32_t>(index)), p);
  return dimPointSelect(&a->dim, mode, index, kSelectable, p);
}

// Moves one end of the measured arc, keeping the arc a circle: a centre arc
// brings the other end onto the new circle, a three-point arc takes the
// centre through its middle point (or refuses a degenerate one).
void moveEnd(ArclenObj* a, Vertex** moved, Vertex** other, const double delta[3]) {
  double p[3], q[3], centre[3];
  get(*moved, p);
  vectAdd3(p, delta, p);
  get(*other, q);
  get(a->centre, centre);
  if (a->arcKind == kArclenCentre) {
    double v[3], u[3];
    // The other end keeps its direction and takes the new radius. With the centre at the origin,
    // dragging one end to distance 5 moves the other from (0,3) to (0,5). An end lying on the
    // centre has no direction and stays put.
    if (dimUnit(vectSub3(q, centre, v), u)) {
      const double r = PtDistance3(p, centre);
      for (int i = 0; i < 3; ++i) q[i] = centre[i] + r * u[i];
      set(other, q);
    }
  } else if (a->arcKind == kArclenThreePoint) {
    double third[3], c[3];
    get(a->thirdPt, third);
    // Nothing has been stored yet at this point, so a refused drag leaves both ends and the centre
    // as they were. A tangent arc matches neither branch and simply has its end moved.
    if (!circleCentre(p, third, q, c)) {
      uError(0, kArclenBadArc, nullptr);
      return;
    }
    set(&a->centre, c);
  }
  set(moved, p);
}

int ptMove(ArclenObj* a, const double* delta) {
  const uint16_t mask = a->dim.d.pointMask;
  double p[3];
  if (mask & 0x1) {
    get(a->textPt, p);
    set(&a->textPt, vectAdd3(p, delta, p));
  }
  if (mask & 0x2) moveEnd(a, &a->startPt, &a->endPt, delta);
  // With both ends selected the second call reads the vertices the first one has just written, so
  // the two moves build on each other.
  if (mask & 0x4) moveEnd(a, &a->endPt, &a->startPt, delta);
  if (mask & 0x8) {
    get(a->centre, p);
    set(&a->centre, vectAdd3(p, delta, p));
  }
  recompute(a);
  return 0;
}

int ptXform(ArclenObj* a, const double* m) {
  for (int32_t i = 0; i < kSelectable; ++i) {
    if (!(a->dim.d.pointMask & (1 << i))) continue;
    double p[3];
    get(*selectable(a, i), p);
    vertexSetXform(p, m, selectable(a, i));
  }
  recompute(a);
  return 0;
}

int xform(ArclenObj* a, const double* m, GObj** result) {
  // The normal is left out because it is a direction: a translation must not shift it, so it goes
  // through dimXformNormal instead.
  for (Vertex** slot : {&a->textPt, &a->startPt, &a->endPt, &a->centre, &a->thirdPt}) {
    double p[3];
    get(*slot, p);
    vertexSetXform(p, m, slot);
  }
  double n[3];
  get(a->normal, n);
  dimXformNormal(n, m);
  set(&a->normal, n);
  if (result) *result = &a->dim.g;
  dimXformScale(&a->dim, m, result);
  // *result is set before the scaling step, which receives it; if it is null afterwards, the
  // recompute is skipped.
  if (!result || *result) recompute(a);
  return 0;
}

// The parent's box, the text and the arc's ends, and the quadrant points of
// the dimension arc that lie within the arc's angle.
int envelope(ArclenObj* a, double* box) {
  const int rc = parent(objmEnvelope, a, arg(box));
  double centre[3], start[3], end[3], text[3], n[3];
  get(a->centre, centre);
  get(a->startPt, start);
  get(a->endPt, end);
  get(a->textPt, text);
  get(a->normal, n);
  for (const double* p : {text, start, end}) vectExpand3(p, box, box + 3);
  const double r = PtDistance3(centre, text);
  DimArc arc = {{start[0], start[1], start[2]}, {centre[0], centre[1], centre[2]}, {end[0], end[1], end[2]},
                {n[0], n[1], n[2]}};
  // Must be taken before the loop overwrites arc.end with the trial points.
  const double whole = dimArcSweep(arc);
  const double axes[4][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (const auto& ax : axes) {
    for (int i = 0; i < 3; ++i) arc.end[i] = centre[i] + r * ax[i];
    // A start at 30 degrees and an end at 120 give a whole of 0.25: +Y lies 0.167 of a turn on and
    // is included, +X lies 0.917 on and is not. One sum tests all three coordinates, since an
    // infinity or NaN in any of them makes it non-finite.
    if (std::isfinite(arc.end[0] + arc.end[1] + arc.end[2]) && dimArcSweep(arc) < whole)
      vectExpand3(arc.end, box, box + 3);
  }
  return rc;
}

int valueQuery(ArclenObj* a, DimValueQuery* q) {
  dimAnswerValue(&a->dim, q, kValueKind);
  double n[3];
  get(a->normal, n);
  Vertex* order[4] = {a->textPt, a->endPt, a->startPt, a->centre};
  // A normal pointing down Z swaps the two ends, so the caller gets them in the same sense of
  // rotation as seen from above.
  if (n[2] < 0) std::swap(order[1], order[2]);
  for (int i = 0; i < 4; ++i)
    if (q->points[i]) get(order[i], q->points[i]);
  return 0;
}

int32_t io(ArclenObj* a, IOStream* s, void** slot) {
  const int32_t n = parent(objmIO, a, arg(s), arg(slot));
  if (n <= 0) return n;
  const uint16_t version = ioClassVersion(s, arclendiCls, kArclenClassVersion);
  // Streams older than version 4 carry only the parent's part here, so the fields of this class
  // keep their present values.
  if (version < 4) return n;
  DimRec& d = a->dim.d;
  const bool reading = ioReading(s);
  int32_t m = 0;
  if (version == 4) {
    m = ioFormat(s, "VVVVVVffsV", &a->textPt, &a->startPt, &a->endPt, &a->centre, &a->normal, &a->planeAxis,
                 &a->textParam, &a->offset, &a->arcKind, &a->thirdPt);
  } else {
    // The letters and arguments pair up one by one and define the stored layout, so neither may be
    // reordered. Version 5 is the version 4 sequence with the fields from witOffset onwards
    // appended.
    m = ioFormat(s, "VVVVVVffsVffbbbbffb", &a->textPt, &a->startPt, &a->endPt, &a->centre, &a->normal,
                 &a->planeAxis, &a->textParam, &a->offset, &a->arcKind, &a->thirdPt, &a->witOffset,
                 &a->witExtension, &d.textPos, &d.textOrient, &d.zeroFlags, &d.tolTextPercent, &d.arrowHeight,
                 &d.arrowLength, &d.tolPrecision);
  }
  if (m < 0) return m;
  if (reading) {
    // NaN or infinite numbers from the stream would spread through the whole layout, so they are
    // replaced by the values newArclen uses, or by 0 for the arrow sizes.
    a->textParam = dimFiniteOr(a->textParam, 0.5f);
    a->offset = dimFiniteOr(a->offset, 0.75f);
    a->witOffset = dimFiniteOr(a->witOffset, -1);
    a->witExtension = dimFiniteOr(a->witExtension, -1);
    d.arrowHeight = dimFiniteOr(d.arrowHeight, 0);
    d.arrowLength = dimFiniteOr(d.arrowLength, 0);
    if (version <= 4 && d.text) dimResetFromUnits(&a->dim);
    a->dim.g.flags |= kGobjChanged;
  }
  return n + m;
}

// --- The built-in ------------------------------------------------------------------------

int aArclenDimen(void* group, const FeObj* attrs, void** out, int32_t* rejected) {
  *out = nullptr;
  *rejected = 0;
  GObj* arc = nullptr;
  grpForEach(static_cast<const Group*>(group), [&](GObj* m) {
    arc = m;
    return 1;
  });
  // An empty group is not a rejection: *out stays null and *rejected stays 0.
  if (!arc) return 0;
  if (GObj* made = arclenMake(arc, attrs, rejected)) *out = grpObj(made);
  // The tool made the arc to be measured: it goes either way.
  objDelete(arc, 1);
  return 0;
}

}  // namespace

ArclenObj* arclenOf(GObj* obj) {
  // The class number is 0 before arclendiInit and after arclendiClose, and the answer is then
  // null. The cast relies on dim being the first member of ArclenObj.
  return obj && arclendiCls && objInClass(obj, "arclendi") > 0 ? reinterpret_cast<ArclenObj*>(obj) : nullptr;
}

void arclenPlaceText(ArclenObj* a) {
  double centre[3], start[3], end[3], n[3], u[3], v[3];
  get(a->centre, centre);
  get(a->startPt, start);
  get(a->endPt, end);
  get(a->normal, n);
  const double x[3] = {1, 0, 0};
  DimArc arc{};
  vectCopy3(centre, arc.centre);
  vectCopy3(n, arc.normal);
  unitOr(vectSub3(start, centre, v), x, u);
  for (int i = 0; i < 3; ++i) arc.start[i] = start[i] + a->offset * u[i];
  // The start direction doubles as the fallback, so an end lying on the centre collapses onto the
  // start direction.
  unitOr(vectSub3(end, centre, v), u, u);
  for (int i = 0; i < 3; ++i) arc.end[i] = end[i] + a->offset * u[i];
  double text[3];
  // The text lands at the measured radius plus offset. For a quarter arc of radius 4 with offset
  // 0.75 and parameter 0.5, that is 45 degrees along at radius 4.75; a negative parameter lands
  // before the start.
  dimArcEval(arc, a->textParam, text);
  set(&a->textPt, text);
}

GObj* arclenMake(GObj* arcObj, const FeObj* attrs, int32_t* rejected) {
  *rejected = 0;
  ArcObj* arc = arcOf(arcObj);
  if (!arc || !arclendiCls) {
    *rejected = 1;
    return nullptr;
  }
  double centre[3], start[3], end[3], n[3], c2[3];
  arcData(arc, centre, start, end, n, nullptr, nullptr);
  if (vectDistSq3(centre, start) < kTiny || vectDistSq3(start, end) < kTiny ||
      arcInfo(arc, c2, nullptr, nullptr, nullptr) != 0) {
    uError(0, kArclenBadArc, nullptr);
    *rejected = 1;
    return nullptr;
  }
  GObj* obj = objNew(arclendiCls);
  ArclenObj* a = arclenOf(obj);
  if (!a) return nullptr;
  // Attributes go in before the text is placed, because "dimoffset" changes the offset
  // arclenPlaceText uses. If one is refused, the half-made object is freed.
  if (attrs && !feIs(attrs, FeType::Null) && objAttrPutList(obj, attrs) != 0) {
    objFree(obj);
    *rejected = 1;
    return nullptr;
  }
  a->arcKind = kArclenThreePoint;
  if (objInClass(arcObj, "arcctr") > 0) a->arcKind = kArclenCentre;
  else if (objInClass(arcObj, "arctan") > 0) a->arcKind = kArclenTangent;
  else if (objInClass(arcObj, "arc3pt") > 0 && arc->fourth) set(&a->thirdPt, arc->fourth->p);
  double wn[3], wx[3], wy[3], axis[3], other[3];
  vwWPVect(2, wn);
  // Turns the normal to the work plane's side. The same arc runs from end to start about the
  // opposite normal, so the ends are swapped with it; otherwise the complementary arc would be
  // measured.
  if (vectDot3(n, wn) < 0) {
    vectNeg3(n, n);
    std::swap(start, end);
  }
  const double z[3] = {0, 0, 1};
  unitOr(n, wn, n);
  if (!std::isfinite(n[0])) vectCopy3(z, n);
  vwWPVect(0, wx);
  vwWPVect(1, wy);
  vectCross(n, wx, axis);
  vectCross(wy, n, other);
  // Both candidates lie in the arc's plane. On the work plane itself "other" is the plane's X axis
  // and wins; it shrinks to nothing as the normal nears the plane's Y axis, and then n × wx takes
  // over.
  if (vectMag3(other) * 3 >= vectMag3(axis)) vectCopy3(other, axis);
  unitOr(axis, wx, axis);
  set(&a->centre, centre);
  set(&a->startPt, start);
  set(&a->endPt, end);
  set(&a->normal, n);
  set(&a->planeAxis, axis);
  a->textParam = 0.5f;
  arclenPlaceText(a);
  recompute(a);
  obj->flags &= static_cast<uint16_t>(~kGobjChanged);
  return obj;
}

int32_t arclendiMethod(void* rec, int32_t msg, intptr_t x, intptr_t y, intptr_t z) {
  auto* a = static_cast<ArclenObj*>(rec);
  switch (msg) {
    case objmFree: return freeArclen(a, x, y, z);
    case objmAttrGet: return attrGet(a, reinterpret_cast<const FeObj*>(x), reinterpret_cast<FeObj*>(y), z);
    case objmAttrPut:
      return adimPutShared(&a->dim, &a->offset, &a->witOffset, &a->witExtension, reinterpret_cast<const FeObj*>(x),
                           reinterpret_cast<const FeObj*>(y), z);
    case objmNew: return newArclen(rec, x, y, z);
    case objmEnvelope: return envelope(a, reinterpret_cast<double*>(x));
    case objmIO: return io(a, reinterpret_cast<IOStream*>(x), reinterpret_cast<void**>(y));
    case objmCopy: return copy(a, reinterpret_cast<GObj**>(x));
    case objmChanged: return changed(a, x, y, z);
    case objmXform: return xform(a, reinterpret_cast<const double*>(x), reinterpret_cast<GObj**>(y));
    // The count of 3 offers text, start and end here; the centre is offered only to the
    // selected-points message below.
    case objmEnumPts: return enumPts(a, reinterpret_cast<ObjEnumFn>(x), reinterpret_cast<void*>(y), z, 3, false);
    case objmRelinkVerts: {
      const bool textMoved = vertexForward(&a->textPt) != 0;
      vertexForward(&a->startPt);
      vertexForward(&a->endPt);
      vertexForward(&a->centre);
      // If the text vertex was not forwarded, the text is put back at its old fraction of the
      // possibly moved arc. The object is only flagged here, not recomputed.
      if (!textMoved) arclenPlaceText(a);
      a->dim.g.flags |= kGobjChanged;
      return 0;
    }
    case objmPtSelect: return ptSelect(a, y, z);
    case objmPtMove: return ptMove(a, reinterpret_cast<const double*>(x));
    case objmPtXform: return ptXform(a, reinterpret_cast<const double*>(x));
    case objmPtEnumSel:
      return enumPts(a, reinterpret_cast<ObjEnumFn>(x), reinterpret_cast<void*>(y), z, kSelectable, true);
    case objmTypeName: *reinterpret_cast<const char**>(x) = "Arc Length Dimension"; return 0;
    case objmDimValue: return valueQuery(a, reinterpret_cast<DimValueQuery*>(x));
    default: return parent(msg, rec, x, y, z);
  }
}

void arclendiInit() {
  // Freeing first lets the function run again without keeping the earlier list.
  uiAChklFree(&getList);
  uiDefAChkl(&getList, kGetList);
  arclendiCls = objClassDefD("arclendi", dimenClass(), arclendiMethod);
  feInstallOpDS<aArclenDimen>("aArclenDimen", "!QO#Qi/group [attributes] # dimen/");
}

void arclendiClose() {
  uiAChklFree(&getList);
  arclendiCls = 0;
}
