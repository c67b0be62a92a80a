/*
 * Computes and keeps a dimension for the angle between two lines, and handles the messages that
 * object receives. A new one gets its two measured points and directions first; adimConstruct then
 * derives the centre, the arc's ends and the text point, and recompute turns the stored points
 * into the value, the text, the extension lines and the arc layout. Moving, transforming and
 * drawing change the points or the facing flag and lead back to recompute, while other edits set
 * the changed flag and leave the layout to a later objmChanged. Messages without a handler here go
 * to the general dimension class. adimenInit has to register the class before any dimension can be
 * made.
 */
#include "dimension/adimen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "dimension/dimarc.h"
#include "dimension/dimtext.h"
#include "fe/api.h"
#include "fe/op.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/group.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "text/txapic.h"
#include "tools/fillet.h"
#include "tools/ietrack.h"
#include "view/vwview.h"
#include "view/wplane.h"

// The vertex of the angle comes from the lines through the measured points;
// the arc's ends (firstEnd, secondEnd) lie on those lines at the arc. The
// text parameter is what the text point was made from and is re-derived
// from it after every recompute, so a drag of the text point sticks.

namespace {

uint16_t adimenCls = 0;
// Both lookup lists are built from the tables below by adimenInit and freed by adimenClose, so
// attribute messages depend on the time between those two calls.
AChklEntry* getList = nullptr;
AChklEntry* putList = nullptr;

enum AdimGetAttr : int16_t {
  kGetTextPt = 1, kGetPt0 = 2, kGetPt1 = 3, kGetEndPt0 = 4, kGetEndPt1 = 5, kGetCtrPt = 6, kGetNormal = 7,
  kGetOffset = 8, kGetText = 9, kGetDimFlags = 62,
};
constexpr AChklDef kGetList[] = {
    {kGetTextPt, "textpt", "3W"}, {kGetPt0, "pt0", "3W"},       {kGetPt1, "pt1", "3W"},
    {kGetEndPt0, "endpt0", "3W"}, {kGetEndPt1, "endpt1", "3W"}, {kGetCtrPt, "ctrpt", "3W"},
    {kGetNormal, "normal", "3V"}, {kGetOffset, "offset", "R"},  {kGetText, "text", "S"},
    {kGetDimFlags, "dimflags", "I"}, {0, nullptr, nullptr},
};
// The dimension list's keys the angular and arc-length dimensions set.
enum AdimPutAttr : int16_t { kPutOffset = 6, kPutWitOffset = 33, kPutLeadOffset = 34, kPutDimFlags = 62 };
// Several keys may share one id: "dimoffset", "text-offset" and "First Offset" all set the same
// offset, so a synonym needs a row here but no new case.
constexpr AChklDef kPutList[] = {
    {kPutOffset, "dimoffset", "R"},    {kPutOffset, "text-offset", "R"}, {kPutOffset, "First Offset", "R"},
    {kPutWitOffset, "witoffset", "R"}, {kPutWitOffset, "gap", "R"},      {kPutLeadOffset, "leadoffset", "R"},
    {kPutLeadOffset, "extension", "R"}, {kPutDimFlags, "dimflags", "I"}, {0, nullptr, nullptr},
};

// These are the leading slots of pts, and bit i of pointMask selects slot i. The normal and the
// text axis are left out because they are directions, which must not be shifted by a move.
constexpr int32_t kEnumerated = 6;  // text, first, second, both ends, centre
// One less than kEnumerated: the centre is derived from the two lines, so it is not offered for
// picking.
constexpr int32_t kSelectable = 5;
constexpr int32_t kValueKind = 4;
constexpr uint16_t kLineFlipped = 0x0400;  // a line's flag: its first end is at parameter 1

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return dimenMethod(rec, msg, a, b, c);
}

void pt(const AdimObj* a, int32_t which, double out[3]) { vertexPoint(a->pts[which], out); }
void setPt(AdimObj* a, int32_t which, const double p[3]) {
  double q[3];
  vectCopy3(p, q);
  vertexSet(q, &a->pts[which]);
}

int angleFormat(double value, char* buffer, int32_t size, int32_t code, int32_t) {
  return unitAngleToStr(value, buffer, size, code);
}

// unit(to − from), else the fallback.
void direction(const double from[3], const double to[3], const double fallback[3], double out[3]) {
  double v[3];
  if (!dimUnit(vectSub3(to, from, v), out)) vectCopy3(fallback, out);
}

// Without a view normal, +z stands in, so the facing test still has a direction to compare with.
void eyeDirection(double out[3]) {
  if (vwGetViewNormal(out) != 0) vectSet3(out, 0, 0, 1);
}

// A normal exactly edge-on to the eye gives a dot product of 0 and counts as facing it.
bool normalAgainstEye(const AdimObj* a) {
  double n[3], eye[3];
  pt(a, kAdimNormal, n);
  eyeDirection(eye);
  return vectDot3(n, eye) < 0;
}

void setReversed(AdimObj* a, bool on) {
  uint8_t& mode = a->dim.d.textMode;
  mode = static_cast<uint8_t>(on ? mode | kDimAngReversed : mode & ~kDimAngReversed);
}

// The two line directions, C from the first line, D from the second.
void lineDirections(const AdimObj* a, double c[3], double d[3]) {
  double p[3], e[3];
  const double x[3] = {1, 0, 0};
  pt(a, kAdimFirstPt, p);
  pt(a, kAdimFirstEnd, e);
  direction(p, e, x, c);
  pt(a, kAdimSecondPt, p);
  pt(a, kAdimSecondEnd, e);
  direction(p, e, c, d);
}

// --- Recompute ---------------------------------------------------------------------

// The point of the line through p along u in the plane through q
// perpendicular to u.
void footAlong(const double p[3], const double u[3], const double q[3], double out[3]) {
  double rel[3];
  const double t = vectDot3(vectSub3(q, p, rel), u);
  for (int i = 0; i < 3; ++i) out[i] = p[i] + t * u[i];
}

// Rebuilds what is drawn from the stored points without moving any of them. It does overwrite
// offset and textParam, so code that wants to use a newly set offset must run adimConstruct before
// this.
void recompute(AdimObj* a) {
  DimObj* dim = &a->dim;
  DimRec& d = dim->d;
  const DimArcSizes z = dimArcBegin(dim, a->witOffset, a->witExtension);
  const double size = z.size, gap = z.gap, over = z.overshoot;

  double centre[3], text[3], first[3], second[3], n[3], axis[3];
  pt(a, kAdimCentre, centre);
  pt(a, kAdimTextPt, text);
  pt(a, kAdimFirstPt, first);
  pt(a, kAdimSecondPt, second);
  pt(a, kAdimNormal, n);
  pt(a, kAdimTextAxis, axis);
  // The distance from the centre to the text point is the arc's radius, which is why dragging the
  // text outwards enlarges the arc.
  const double g = PtDistance3(centre, text);
  // The sign tells which way an extension line runs from its measured point: outwards (+1) when
  // the point is inside the arc, back towards the centre (-1) when it is on or beyond it.
  const double s1 = PtDistance3(first, centre) >= g ? -1 : 1;
  const double s2 = PtDistance3(second, centre) >= g ? -1 : 1;
  double c[3], dd[3];
  lineDirections(a, c, dd);
  d.value = dimAcosTurns(vectDot3(dd, c));
  // The text is built from d.value, so the value has to be set first, and the placement below
  // needs the finished text.
  dimBuildText(dim, angleFormat);

  // Text placement.
  DimArcLayout l{};
  const bool over2 = (d.textMode & kDimRotMask) == 2;
  const double margin = size / 2;
  if (over2) {
    dimTextOverArc(dim, centre, text, c, dimTextHeight(dim, 0.8), true, margin, l.corners);
  } else {
    double nn[3], y[3];
    vectCopy3(n, nn);
    // Undoes a normal that points away from the viewer, so the text's up direction stays the same.
    // With axis +x, a normal of +z gives y = +y; a reversed normal of -z is negated first and
    // gives +y again.
    if (d.textMode & kDimAngReversed) vectNeg3(nn, nn);
    vectCross(nn, axis, y);
    dimTextPlace(dim, text, axis, y, margin, l.corners);
  }

  // The arc's ends on the lines, and the extension lines to them.
  double onArc[3], e1[3], e2[3];
  // When the lines do not truly meet, the centre lies off them, and so does a point at the radius
  // from it. Dropping that point onto the line puts the arc's end back on the line being measured.
  for (int i = 0; i < 3; ++i) onArc[i] = centre[i] + g * c[i];
  footAlong(first, c, onArc, e1);
  for (int i = 0; i < 3; ++i) onArc[i] = centre[i] + g * dd[i];
  footAlong(second, dd, onArc, e2);
  double w0[3], w1[3], lengths[2];
  // The line starts one gap away from the measured point and ends one overshoot past the arc. On
  // the x axis with the point at 2, the arc at 5, gap 0.1 and overshoot 0.2, it runs from 2.1 to
  // 5.2.
  for (int i = 0; i < 3; ++i) w0[i] = first[i] + s1 * gap * c[i], w1[i] = e1[i] + s1 * over * c[i];
  dimLineAdd(dim, kDimLine, w0, w1, nullptr, nullptr);
  lengths[0] = PtDistance3(w0, w1);
  for (int i = 0; i < 3; ++i) w0[i] = second[i] + s2 * gap * dd[i], w1[i] = e2[i] + s2 * over * dd[i];
  dimLineAdd(dim, kDimLine, w0, w1, nullptr, nullptr);
  lengths[1] = PtDistance3(w0, w1);
  // The stored offset becomes the length of the shorter extension line as drawn, with gap and
  // overshoot counted in; in the example above that line contributes 3.1.
  a->offset = static_cast<float>(std::min(lengths[0], lengths[1]));

  // Which side of the angle the text is on.
  double rel[3], side1[3], side2[3], negN[3];
  // side1 and side2 point from each line into the angle. With n = +z, c = +x and dd = +y they are
  // +y and +x: text at (1,1) is inside and at (1,-1) beyond the first line. At (-1,-1) both tests
  // hold and the second one wins, because it comes last.
  vectSub3(text, centre, rel);
  vectCross(n, c, side1);
  vectCross(vectNeg3(n, negN), dd, side2);
  int32_t side = kDimArcInside;
  if (vectDot3(rel, side1) <= 0) side = kDimArcBeyondFirst;
  if (vectDot3(rel, side2) <= 0) side = kDimArcBeyondSecond;

  vectCopy3(centre, l.centre);
  l.radius = g;
  vectCopy3(n, l.normal);
  vectCopy3(e1, l.e1);
  vectCopy3(e2, l.e2);
  vectCopy3(c, l.dir1);
  vectCopy3(dd, l.dir2);
  vectCopy3(text, l.textPt);
  l.side = side;
  l.overUnder = over2;
  l.arrowLength = z.arrowLength;
  dimArcLayoutAdd(dim, l);

  a->textParam = static_cast<float>(
      dimArcTextParam(centre, text, c, n, dimAcosTurns(vectDot3(dd, c)), a->textParam));
}

// The layout is rebuilt before the parent sees the message, so the parent works with current lines
// and text.
int changed(AdimObj* a, intptr_t x, intptr_t y, intptr_t z) {
  recompute(a);
  return parent(objmChanged, a, x, y, z);
}

// --- Making -------------------------------------------------------------------------

void init(AdimObj* a) {
  const double zero[3] = {0, 0, 0}, x[3] = {1, 0, 0};
  for (int32_t i = 0; i < kAdimPoints; ++i) setPt(a, i, i == kAdimTextAxis ? x : zero);
  a->offset = 0.75f;
  a->textParam = 0.5f;
  a->witOffset = -1;
  a->witExtension = -1;
}

int newAdim(void* rec, intptr_t slotArg, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<AdimObj**>(slotArg);
  // The record is allocated here at the full AdimObj size, before the parent's objmNew gets the
  // slot. A slot that is already filled is kept.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg, b, c);
  if (*slot) init(*slot);
  feProcRun(feproc::kAngularDimUpdateNameArray);
  return rc;
}

int freeAdim(AdimObj* a, intptr_t x, intptr_t y, intptr_t z) {
  // The vertices are released first, while the record that holds them still exists.
  for (Vertex*& v : a->pts) vertexRelease(&v);
  return parent(objmFree, a, x, y, z);
}

int copy(AdimObj* a, GObj** slot) {
  // The parent makes the copy and puts it in the slot; the code after it adds the fields that
  // belong to this class. With no copy, or the object itself in the slot, there is nothing to add.
  parent(objmCopy, a, arg(slot));
  AdimObj* t = adimOf(*slot);
  if (!t || t == a) return 0;
  t->offset = a->offset;
  t->textParam = a->textParam;
  t->witOffset = a->witOffset;
  t->witExtension = a->witExtension;
  for (int32_t i = 0; i < kAdimPoints; ++i) vertexAssign(a->pts[i], &t->pts[i]);
  return 0;
}

// --- Attributes ---------------------------------------------------------------------

int attrGet(AdimObj* a, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(getList, key, &v);
  double p[3];
  switch (id) {
    case kGetTextPt: pt(a, kAdimTextPt, p); break;
    case kGetPt0: pt(a, kAdimFirstPt, p); break;
    case kGetPt1: pt(a, kAdimSecondPt, p); break;
    case kGetEndPt0: pt(a, kAdimFirstEnd, p); break;
    case kGetEndPt1: pt(a, kAdimSecondEnd, p); break;
    case kGetCtrPt: pt(a, kAdimCentre, p); break;
    case kGetNormal: pt(a, kAdimNormal, p); break;
    case kGetOffset: dimAnswerReal(getList, id, out, a->offset); return 0;
    // "text" and "dimflags" have ids in the list but no case here, so they take this path to the
    // parent together with keys the list does not know.
    default: return parent(objmAttrGet, a, arg(key), arg(out), c);
  }
  dimAnswerPoint(getList, id, out, p);
  return 0;
}

}  // namespace

// Shared with the arc-length dimension: the keys both set themselves.
int adimPutShared(DimObj* dim, float* offset, float* witOffset, float* witExtension, const FeObj* key,
                  const FeObj* value, intptr_t c) {
  AChklValue v;
  // Looking up the key alone comes first, so that keys of the general dimension go to the parent
  // without their value being checked against this list. The value is checked afterwards, for the
  // keys handled here.
  const int probe = uiAIdl(putList, key, &v);
  if (probe != kPutOffset && probe != kPutWitOffset && probe != kPutLeadOffset && probe != kPutDimFlags)
    return dimenMethod(dim, objmAttrPut, arg(key), arg(value), c);
  if (uiAChkl(putList, key, value, &v) != probe) return v.error;
  switch (probe) {
    case kPutOffset: *offset = static_cast<float>(v.real); break;
    case kPutWitOffset: *witOffset = static_cast<float>(v.real); break;
    case kPutLeadOffset: *witExtension = static_cast<float>(v.real); break;
    // The bits are added to the mask and none is cleared: a mask of 1 given 4 becomes 5.
    default: dim->d.pointMask = static_cast<uint16_t>(dim->d.pointMask | v.number); break;
  }
  // The layout is not rebuilt here; the flag marks the dimension as needing it.
  dim->g.flags |= kGobjChanged;
  return 0;
}

namespace {

// --- Points -------------------------------------------------------------------------

int enumPts(AdimObj* a, ObjEnumFn fn, void* data, intptr_t index, bool onlySelected) {
  double p[3];
  for (int32_t i = 0; i < kEnumerated; ++i) {
    if (!fn || (onlySelected && !(a->dim.d.pointMask & (1 << i)))) continue;
    pt(a, i, p);
    fn(p, data);
  }
  // The count covers all six points even when some were skipped or fn is null, so the numbering of
  // points that follow does not depend on the selection.
  return static_cast<int>(index + kEnumerated);
}

int ptSelect(AdimObj* a, intptr_t mode, intptr_t index) {
  double p[3] = {0, 0, 0};
  // An index outside the selectable range reads no vertex and passes the zero point on.
  if (index >= 0 && index < kSelectable) pt(a, static_cast<int32_t>(index), p);
  return dimPointSelect(&a->dim, mode, index, kSelectable, p);
}

template <class Fn>
void eachMasked(AdimObj* a, Fn fn) {
  for (int32_t i = 0; i < kEnumerated; ++i)
    if (a->dim.d.pointMask & (1 << i)) fn(i);
}

int ptMove(AdimObj* a, const double* delta) {
  eachMasked(a, [&](int32_t i) {
    double p[3];
    pt(a, i, p);
    setPt(a, i, vectAdd3(p, delta, p));
  });
  // recompute is used and not adimConstruct, so the moved points stay where they were put; the
  // centre moves only if its own bit is set.
  recompute(a);
  return 0;
}

int ptXform(AdimObj* a, const double* m) {
  eachMasked(a, [&](int32_t i) {
    double p[3];
    pt(a, i, p);
    vertexSetXform(p, m, &a->pts[i]);
  });
  recompute(a);
  return 0;
}

int xform(AdimObj* a, const double* m, GObj** result) {
  for (int32_t i = 0; i < kEnumerated; ++i) {
    double p[3];
    pt(a, i, p);
    vertexSetXform(p, m, &a->pts[i]);
  }
  const int32_t mode = classToolSeams.dxMode ? classToolSeams.dxMode() : 0;
  if (mode == 1 || mode == 3) {
    double n[3], axis[3], out[3];
    pt(a, kAdimNormal, n);
    dimXformNormal(n, m);
    setPt(a, kAdimNormal, n);
    pt(a, kAdimTextAxis, axis);
    vectXform0(axis, m, out);
    // An axis the matrix shrinks to almost nothing is left as it is, since normalising it would
    // divide by a length near zero.
    if (vectMag3(out) > 1e-8) vectNorm3(out, out);
    setPt(a, kAdimTextAxis, out);
  }
  // The slot starts out as this object. If dimXformScale leaves it null, the recompute below is
  // skipped.
  if (result) *result = &a->dim.g;
  dimXformScale(&a->dim, m, result);
  if (!result || *result) recompute(a);
  return 0;
}

int envelope(AdimObj* a, double* box) {
  const int rc = parent(objmEnvelope, a, arg(box));
  double p[3];
  // The parent's box is widened by the defining points, since the centre, for one, may lie outside
  // the drawn lines.
  for (int32_t i = 0; i < kEnumerated; ++i) {
    pt(a, i, p);
    vectExpand3(p, box, box + 3);
  }
  return rc;
}

// Which way the normal faces depends on the current view, so drawing may change the record. The
// rebuild is done only when the facing has flipped since the flag was last set.
int draw(AdimObj* a, intptr_t x, intptr_t y, intptr_t z) {
  const bool against = normalAgainstEye(a);
  if (against != ((a->dim.d.textMode & kDimAngReversed) != 0)) {
    setReversed(a, against);
    recompute(a);
  }
  return parent(objmDraw, a, x, y, z);
}

int valueQuery(AdimObj* a, DimValueQuery* q) {
  dimAnswerValue(&a->dim, q, kValueKind);
  double n[3];
  pt(a, kAdimNormal, n);
  const int32_t order[2][5] = {
      {kAdimTextPt, kAdimSecondPt, kAdimFirstPt, kAdimSecondEnd, kAdimFirstEnd},
      {kAdimTextPt, kAdimFirstPt, kAdimSecondPt, kAdimFirstEnd, kAdimSecondEnd},
  };
  // Gives the same order whichever line was taken first. With the first line along +x and the
  // second along +y the normal is +z and the +y line is answered first; with the lines exchanged
  // the normal is -z and the +y line still comes first.
  const int32_t* o = order[n[2] >= 0 ? 0 : 1];
  for (int i = 0; i < 5; ++i)
    if (q->points[i]) pt(a, o[i], q->points[i]);
  return 0;
}

// --- Document record ----------------------------------------------------------------

int32_t io(AdimObj* a, IOStream* s, void** slot) {
  const int32_t n = parent(objmIO, a, arg(s), arg(slot));
  // The parent's part of the record precedes this one, so a failure or an empty result there ends
  // the work before any field here is touched.
  if (n <= 0) return n;
  const uint16_t version = ioClassVersion(s, adimenCls, kAdimClassVersion);
  DimRec& d = a->dim.d;
  const bool reading = ioReading(s);
  int32_t m = 0;
  // Each format string is the exact field order of that record version, with seven points up to
  // version 1 and eight from version 2. A new field needs a new version; changing an existing case
  // would make stored records unreadable.
  switch (version) {
    case 0: m = ioFormat(s, "*V", 7, a->pts); break;
    case 1: m = ioFormat(s, "*Vf", 7, a->pts, &a->offset); break;
    case 2: m = ioFormat(s, "*Vff", 8, a->pts, &a->offset, &a->textParam); break;
    case 3:
      m = ioFormat(s, "*Vffffbbbbffb", 8, a->pts, &a->offset, &a->textParam, &a->witOffset, &a->witExtension,
                   &d.textPos, &d.textOrient, &d.zeroFlags, &d.tolTextPercent, &d.arrowHeight, &d.arrowLength,
                   &d.tolPrecision);
      break;
    default:
      // The two strings are about to be replaced by the ones read, so the old ones are freed
      // first; when writing they must stay.
      if (reading) {
        uFree(&d.tolUpperText);
        uFree(&d.tolLowerText);
      }
      m = ioFormat(s, "*VffffbbbbffbfSS", 8, a->pts, &a->offset, &a->textParam, &a->witOffset, &a->witExtension,
                   &d.textPos, &d.textOrient, &d.zeroFlags, &d.tolTextPercent, &d.arrowHeight, &d.arrowLength,
                   &d.tolPrecision, &d.dotSize, &d.tolUpperText, &d.tolLowerText);
      break;
  }
  if (m < 0) return m;
  if (reading) {
    // A damaged record must not put a NaN into the layout.
    a->offset = dimFiniteOr(a->offset, 0.75f);
    a->textParam = dimFiniteOr(a->textParam, 0.5f);
    a->witOffset = dimFiniteOr(a->witOffset, -1);
    a->witExtension = dimFiniteOr(a->witExtension, -1);
    d.arrowHeight = dimFiniteOr(d.arrowHeight, 0);
    d.arrowLength = dimFiniteOr(d.arrowLength, 0);
    d.dotSize = dimFiniteOr(d.dotSize, 0);
    // For records this old the facing flag is derived from the normal's z, as if seen from +z;
    // draw corrects it for the actual view.
    if (version <= 1) {
      double nv[3];
      pt(a, kAdimNormal, nv);
      setReversed(a, nv[2] < 0);
    }
    if (version <= 2 && d.text) dimResetFromUnits(&a->dim);
    a->dim.g.flags |= kGobjChanged;
  }
  return n + m;
}

// --- Built-ins ------------------------------------------------------------------------

int aADimen(void* group, const FeObj* attrs, void** out) {
  GObj* made = nullptr;
  const int rc = adimMake(static_cast<const Group*>(group), attrs, &made);
  *out = made ? grpObj(made) : nullptr;
  return rc;
}

struct AddPtContext {
  const FeObj* attrs;
  bool made;
};

// Both picks are held: each must be a line; the end nearer its pick is its first.
int addPtDone(double, int32_t, void* data) {
  auto* ctx = static_cast<AddPtContext*>(data);
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  if (n != 2) return -1;
  // Both picks are checked before grpBegin, so the error return leaves no group open.
  for (int32_t i = 0; i < 2; ++i)
    if (!b[i].obj || !lineOf(b[i].obj)) return errNeed2Lines;
  grpBegin();
  for (int32_t i = 0; i < 2; ++i) {
    GObj* line = b[i].obj;
    double p0[3], p1[3];
    lineGetEnds(line, p0, p1);
    // For a line from 0 to 10 picked at 8, the squared distances are 4 to p1 and 64 to p0, so the
    // flag is set; a pick in the exact middle sets it too. The other branch clears a flag left by
    // an earlier pick.
    if (vectDistSq3(p1, b[i].point) <= vectDistSq3(p0, b[i].point)) line->flags |= kLineFlipped;
    else line->flags &= static_cast<uint16_t>(~kLineFlipped);
    grpAdd(line);
  }
  Group* lines = grpEnd();
  GObj* made = nullptr;
  const int rc = adimMake(lines, ctx->attrs, &made);
  grpFree(lines);
  if (rc) return rc;
  FeObj v{};
  v.flags = static_cast<uint16_t>(FeType::Instance);
  v.inst = grpObj(made);
  fePushOpStack(&v);
  ctx->made = true;
  return 0;
}

int aADimenAddPt(const FeArgSlot* screen, const FeObj* attrs, int32_t* made) {
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  AddPtContext ctx{attrs, false};
  const int rc = aFillet2Add(pixel, 0, 0, 0, addPtDone, &ctx);
  *made = ctx.made;
  return rc;
}

}  // namespace

AdimObj* adimOf(GObj* obj) {
  // The cast relies on the GObj being at the very start of AdimObj. Null comes back for a null
  // object, for another class and while the class is not registered.
  return obj && adimenCls && objInClass(obj, "adimen") > 0 ? reinterpret_cast<AdimObj*>(obj) : nullptr;
}

void adimPoint(const AdimObj* a, int32_t which, double out[3]) { pt(a, which, out); }

void adimConstruct(AdimObj* a) {
  double first[3], second[3], d1[3], d2[3], c[3], pa[3], pb[3];
  pt(a, kAdimFirstPt, first);
  pt(a, kAdimSecondPt, second);
  lineDirections(a, d1, d2);
  double t1 = 0, t2 = 0;
  // Lines without a usable intersection, such as parallel ones, take the measured points
  // themselves, which puts the centre halfway between them.
  if (geomSegSegIntersect(first, d1, second, d2, &t1, pa, &t2, pb) < 0 || !std::isfinite(t1) ||
      !std::isfinite(t2)) {
    vectCopy3(first, pa);
    vectCopy3(second, pb);
    t1 = t2 = 0;
  }
  vectInterpolate(3, 0.5, pa, pb, c);
  setPt(a, kAdimCentre, c);
  // Shifts both distances by the same amount until neither is negative, which keeps the two ends
  // equally far from the centre and at least offset past their measured points. For t1 = -2 and t2
  // = 3 they become 0 and 5: the first end is 2 + offset from the centre, and the second is 5 +
  // offset - 3, the same.
  if (t1 < 0) t2 -= t1, t1 = 0;
  if (t2 < 0) t1 -= t2, t2 = 0;
  double e1[3], e2[3], n[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = first[i] + (a->offset + t1) * d1[i];
    e2[i] = second[i] + (a->offset + t2) * d2[i];
  }
  setPt(a, kAdimFirstEnd, e1);
  setPt(a, kAdimSecondEnd, e2);
  pt(a, kAdimNormal, n);
  const DimArc arc = {{e1[0], e1[1], e1[2]}, {c[0], c[1], c[2]}, {e2[0], e2[1], e2[2]}, {n[0], n[1], n[2]}};
  double text[3];
  dimArcEval(arc, a->textParam, text);
  setPt(a, kAdimTextPt, text);
}

int adimMake(const Group* lines, const FeObj* attrs, GObj** out) {
  *out = nullptr;
  GObj* found[2] = {nullptr, nullptr};
  int32_t count = 0;
  grpForEach(lines, [&](GObj* m) {
    if (objInClass(m, "line") <= 0) return 0;
    if (count < 2) found[count] = m;
    // Counting goes on past two, so a group with three lines is refused instead of measuring the
    // first two. Members that are not lines are ignored.
    ++count;
    return 0;
  });
  if (count != 2 || !adimenCls) return -1;
  GObj* obj = objNew(adimenCls);
  AdimObj* a = adimOf(obj);
  if (!a) return -1;
  // Attributes are set before the geometry is made, because adimConstruct uses the offset they may
  // change. If one is refused, the new object is freed and *out stays null.
  if (attrs && !feIs(attrs, FeType::Null)) {
    if (const int rc = objAttrPutList(obj, attrs)) {
      objFree(obj);
      return rc;
    }
  }
  double measured[2][3], dir[2][3];
  for (int k = 0; k < 2; ++k) {
    double p0[3], p1[3];
    lineGetEnds(found[k], p0, p1);
    if (found[k]->flags & kLineFlipped) std::swap(p0, p1);
    vectCopy3(p0, measured[k]);
    const double x[3] = {1, 0, 0};
    // The direction runs from the far end to the measured end and on past it. A line with its
    // measured end at 2 and its far end at 8 gets -x.
    direction(p1, p0, k == 0 ? x : dir[0], dir[k]);
  }
  double n[3], cross[3], wx[3], wy[3];
  vectCross(dir[0], dir[1], cross);
  // Parallel lines have no cross product to use, so the normal comes from the working plane. It
  // must be stored before normalAgainstEye, which reads it back from the record.
  if (!dimUnit(cross, n)) vwWPVect(2, n);
  setPt(a, kAdimNormal, n);
  setReversed(a, normalAgainstEye(a));
  vwWPVect(0, wx);
  vwWPVect(1, wy);
  double nx[3];
  vectCross(n, wx, nx);
  // The squared cross product is below 1/64 when the sine of the angle between n and wx is under
  // 1/8, about 7 degrees. wx is then almost along the normal and gives no good text direction, so
  // wy is taken.
  setPt(a, kAdimTextAxis, vectDot3(nx, nx) * 64 < 1 ? wy : wx);
  setPt(a, kAdimFirstPt, measured[0]);
  setPt(a, kAdimSecondPt, measured[1]);
  double e[3];
  // Provisional ends one unit along each direction: adimConstruct reads the directions from them
  // and then replaces them with the real ends.
  setPt(a, kAdimFirstEnd, vectAdd3(measured[0], dir[0], e));
  setPt(a, kAdimSecondEnd, vectAdd3(measured[1], dir[1], e));
  a->textParam = 0.5f;
  adimConstruct(a);
  recompute(a);
  // The layout was built just above, so the changed mark that setting attributes may have left is
  // no longer needed.
  a->dim.g.flags &= static_cast<uint16_t>(~kGobjChanged);
  *out = obj;
  return 0;
}

GObj* adimFromDXF(const char* text, int32_t length, const double p[5][3]) {
  if (!adimenCls) return nullptr;
  GObj* obj = objNew(adimenCls);
  AdimObj* a = adimOf(obj);
  if (!a) return nullptr;
  strMake(text ? text : "", text ? length : 0, &a->dim.d.templ);
  // The offset is taken from the shorter of the two lines between measured point and end. It has
  // to be set before adimConstruct, which places the ends by it.
  a->offset = static_cast<float>(std::min(PtDistance3(p[1], p[3]), PtDistance3(p[0], p[2])));
  setPt(a, kAdimFirstPt, p[0]);
  setPt(a, kAdimSecondPt, p[1]);
  setPt(a, kAdimFirstEnd, p[2]);
  setPt(a, kAdimSecondEnd, p[3]);
  setPt(a, kAdimTextPt, p[4]);
  double u[3], v[3], n[3];
  vectSub3(p[2], p[0], u);
  vectSub3(p[3], p[1], v);
  vectCross(u, v, n);
  // Lines that are parallel or of no length give a cross product too small to trust, and +z is
  // used.
  if (vectDot3(n, n) < 0.5 || !dimUnit(n, n)) vectSet3(n, 0, 0, 1);
  setPt(a, kAdimNormal, n);
  a->textParam = 0.5f;
  adimConstruct(a);
  // No layout is built here; the first objmChanged does that through recompute.
  obj->flags |= kGobjChanged;
  return obj;
}

int32_t adimenMethod(void* rec, int32_t msg, intptr_t x, intptr_t y, intptr_t z) {
  auto* a = static_cast<AdimObj*>(rec);
  switch (msg) {
    case objmFree: return freeAdim(a, x, y, z);
    case objmAttrGet: return attrGet(a, reinterpret_cast<const FeObj*>(x), reinterpret_cast<FeObj*>(y), z);
    case objmAttrPut:
      return adimPutShared(&a->dim, &a->offset, &a->witOffset, &a->witExtension, reinterpret_cast<const FeObj*>(x),
                           reinterpret_cast<const FeObj*>(y), z);
    case objmNew: return newAdim(rec, x, y, z);
    case objmDraw: return draw(a, x, y, z);
    case objmEnvelope: return envelope(a, reinterpret_cast<double*>(x));
    case objmIO: return io(a, reinterpret_cast<IOStream*>(x), reinterpret_cast<void**>(y));
    case objmCopy: return copy(a, reinterpret_cast<GObj**>(x));
    case objmChanged: return changed(a, x, y, z);
    case objmXform: return xform(a, reinterpret_cast<const double*>(x), reinterpret_cast<GObj**>(y));
    case objmEnumPts: return enumPts(a, reinterpret_cast<ObjEnumFn>(x), reinterpret_cast<void*>(y), z, false);
    // Follows vertices that were replaced elsewhere, then derives the centre, the ends and the
    // text point afresh from the lines. The layout waits for the changed flag to be handled.
    case objmRelinkVerts:
      for (int32_t i = 0; i < kEnumerated; ++i) vertexForward(&a->pts[i]);
      adimConstruct(a);
      a->dim.g.flags |= kGobjChanged;
      return 0;
    case objmPtSelect: return ptSelect(a, y, z);
    case objmPtMove: return ptMove(a, reinterpret_cast<const double*>(x));
    case objmPtXform: return ptXform(a, reinterpret_cast<const double*>(x));
    case objmPtEnumSel: return enumPts(a, reinterpret_cast<ObjEnumFn>(x), reinterpret_cast<void*>(y), z, true);
    case objmTypeName: *reinterpret_cast<const char**>(x) = "Arc Dimension"; return 0;
    case objmDimValue: return valueQuery(a, reinterpret_cast<DimValueQuery*>(x));
    default: return parent(msg, rec, x, y, z);
  }
}

void adimenInit() {
  // Freeing first lets this run again without leaking the lists of an earlier call.
  uiAChklFree(&getList);
  uiAChklFree(&putList);
  uiDefAChkl(&getList, kGetList);
  uiDefAChkl(&putList, kPutList);
  adimenCls = objClassDefD("adimen", dimenClass(), adimenMethod);
  dimSetAdimenClass(adimenCls);
  feInstallOpDS<aADimen>("aADimen", "Q[group]O#Q/attribute-array # dimen/");
  feInstallOpDS<aADimenAddPt>("aADimenAddPt", "A{II}O#B/probe attribute-array # dimen bool/");
}

void adimenClose() {
  uiAChklFree(&getList);
  uiAChklFree(&putList);
  // With the class number at 0, adimOf answers null and both ways of making a dimension refuse.
  adimenCls = 0;
  dimSetAdimenClass(0);
}
