/*
 * Implements a straight segment kept as two vertices, together with its dash phases, arrowhead
 * word and selection mask. lineMethod receives the object messages and hands them to a helper
 * here, to the tool code, or to the parent curve class. Edits read both ends, compute new points,
 * store them through setStart and setEnd, and then call refit, because the stored dash scale
 * depends on the length, font and phases. lineReMake is the common path for making a line,
 * transforming it and storing a merge. lineInit must run first: until it has registered the class,
 * lineOf answers null for every object.
 */
#include "classes/line.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "classes/arrow.h"
#include "classes/clstool.h"
#include "classes/linetool.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "fe/script.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/edition.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "view/docdata.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"

// A line is start + t·(end − start): exactly the start at t = 0 and the end
// at t = 1, never clamped. The middle of the mid-point form is not stored:
// it is the average of the ends wherever it is needed, and its control
// points are start, middle, end (mask bits 0, 1, 2) where the normal form has
// start and end (bits 0, 1). The phase bytes and scale mean something only
// for fonts from kLineFittedFont on; fonts below keep scale 1.

namespace {

// Zero until lineInit registers the class; lineOf tests it, so nothing counts as a line before
// then.
uint16_t lineCls = 0;
AChklEntry* lineAttrTbl = nullptr;
// While this is zero, draw puts the previous dash scale back before the stroke, so the fitted
// scale of a line has no effect on the screen.
int32_t linePhaseScaling = 0;
// Static storage behind the pointer lineAngleResult returns.
double angleResult = 0;

// Ids start at 1 because 0 closes the tables and marks a key this class does not know. kDeltaX,
// kDeltaY and kDeltaZ must stay consecutive: putKeyed subtracts kDeltaX to get the axis 0, 1 or 2.
enum LineAttr : int16_t {
  kPt0 = 1, kPt1, kEndPt, kDelta, kDeltaX, kDeltaY, kDeltaZ, kPtMask, kArrowType, kArrowHead, kTextSize,
  kArrowSize, kLength, kQLength, kAngle, kQAngle, kLineFont, kArrowHeight, kArrowWidth, kIsMidPoint, kHalfLength
};
// Two keys may share an id, as "linefont" and "pattern" do. Some ids can be put but have no case
// in attrGet, which leaves them to the parent.
constexpr AChklDef kLineAttrs[] = {
    {kPt0, "pt0", "3W"},           {kPt1, "pt1", "3W"},         {kEndPt, "endpt", "3W"},
    {kDelta, "delta", "3V"},       {kDeltaX, "delta.x", "R"},   {kDeltaY, "delta.y", "R"},
    {kDeltaZ, "delta.z", "R"},     {kPtMask, "ptmask", "I"},    {kArrowType, "arrowtype", "I"},
    {kArrowHead, "arrowhead", "I"}, {kTextSize, "textsize", "R"}, {kArrowSize, "arrowsize", "R"},
    {kLength, "length", "R"},      {kQLength, "qlength", "R"},  {kAngle, "angle", "R"},
    {kQAngle, "qangle", "R"},      {kLineFont, "linefont", "S"}, {kLineFont, "pattern", "S"},
    {kArrowHeight, "arrowheight", "R"}, {kArrowWidth, "arrowwidth", "R"}, {kIsMidPoint, "ismidpoint", "B"},
    {kHalfLength, "length/2", "R"}, {0, nullptr, nullptr}};
// The attribute names message 406 gives.
constexpr char kEnumKeys[] = {kPt0, kPt1, kDelta, kLength, kAngle, kArrowHead, kArrowType, kArrowSize,
                              kArrowHeight, kArrowWidth, kIsMidPoint, 0};

constexpr uint16_t kArrowBits = kArrowAtStart | kArrowAtEnd;
constexpr uint8_t kStartPhase = 0x00;
constexpr uint8_t kEndPhase = 0x10;
constexpr uint8_t kCentrePhase = 0x28;  // element 2, half of it
constexpr int32_t kSelectedMarker = 1;
// The range answered to objmParamRange: from nine line lengths before the start (t = -9) to nine
// beyond the end (t = 10), as evalAt does not clamp.
constexpr double kParamLo = -9, kParamHi = 10;

int32_t noCentres(const double*) { return 0; }
// With this default no point counts as an arc centre, so lineReMake gives new centre lines the
// plain start and end phases until lineSeams is replaced.
constexpr LineSeams kLeastLineSeams = {.arcCentreCount = noCentres};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(curveClass(), msg, rec, a, b, c);
}

// The low five bits of the style hold the line font.
int32_t fontOf(const LineObj* l) { return l->g.style & 0x1f; }
int32_t controlCount(const LineObj* l) { return l->midPoint ? 3 : 2; }

void middle(const LineObj* l, double out[3]) {
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  vectInterpolate(3, 0.5, p0, p1, out);
}

// Control point i: start, (middle,) end.
void controlPoint(const LineObj* l, int32_t i, double out[3]) {
  // In the normal form index 1 is already the last point and gives the end, so the middle is
  // reached only with three control points.
  if (i == 0) lineStart(l, out);
  else if (i == controlCount(l) - 1) lineEnd(l, out);
  else middle(l, out);
}

void evalAt(const LineObj* l, double t, double out[3]) {
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  // The ends are copied instead of computed, since p0 + 1·(p1 − p0) can differ from p1 by
  // rounding.
  if (t == 0) vectCopy3(p0, out);
  else if (t == 1) vectCopy3(p1, out);
  else
    for (int k = 0; k < 3; ++k) out[k] = p0[k] + t * (p1[k] - p0[k]);
}

void setStart(LineObj* l, const double* p) {
  // Stores the point without refitting, so that an edit of both ends can call refit once, when
  // both are in place.
  double q[3];
  vectCopy3(p, q);
  vertexSet(q, &l->v0);
}
void setEnd(LineObj* l, const double* p) {
  double q[3];
  vectCopy3(p, q);
  vertexSet(q, &l->v1);
}

void refit(LineObj* l) {
  // Recomputes the dash scale from the present length, font and phases. It must run after a change
  // to any of them, or a fitted font would be drawn with the scale of the old length.
  const int32_t font = fontOf(l);
  if (font < kLineFittedFont) {
    l->phaseScale = 1.0f;
    return;
  }
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  linefontFitScale(font, PtDistance3(p0, p1), l->phase0, l->phase1, &l->phaseScale);
}

// --- Geometry edits ---------------------------------------------------------------------

void setLength(LineObj* l, double length) {
  // Scales the line about a fixed point: the start, or the middle in the mid-point form. For ends
  // at x = 0 and 4 and a new length of 6, f is 1.5: the normal form gives 0 and 6, the mid-point
  // form keeps 2 and gives -1 and 5.
  double p0[3], p1[3], m[3], d[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  const double* fixed = p0;
  if (l->midPoint) {
    vectInterpolate(3, 0.5, p0, p1, m);
    fixed = m;
  }
  double len = PtDistance3(p0, p1);
  // Such a line has no usable direction, so one unit along x is taken for it. This also keeps the
  // division below finite.
  if (len < 1e-30) {
    vectSet3(d, 1, 0, 0);
    vectAdd3(fixed, d, p1);
    len = 1;
  }
  // A negative length gives a negative factor and turns the line round its fixed point; zero draws
  // both ends together there.
  const double f = length / len;
  if (l->midPoint) {
    for (int k = 0; k < 3; ++k) {
      const double s = fixed[k] + f * (p0[k] - fixed[k]);
      p1[k] = fixed[k] + f * (p1[k] - fixed[k]);
      p0[k] = s;
    }
    setStart(l, p0);
  } else {
    for (int k = 0; k < 3; ++k) p1[k] = p0[k] + f * (p1[k] - p0[k]);
  }
  setEnd(l, p1);
  refit(l);
}

void setDelta(LineObj* l, const double* delta) {
  // The normal form keeps its start and puts the end at start + delta. The mid-point form keeps
  // its middle and gives each end half: a middle at x = 5 with a delta of 4 gives ends at 3 and 7.
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  if (l->midPoint) {
    double m[3];
    vectInterpolate(3, 0.5, p0, p1, m);
    for (int k = 0; k < 3; ++k) {
      p0[k] = m[k] - delta[k] / 2;
      p1[k] = m[k] + delta[k] / 2;
    }
    setStart(l, p0);
  } else {
    vectAdd3(p0, delta, p1);
  }
  setEnd(l, p1);
  refit(l);
}

// One work-plane component of end − start replaced.
void setDeltaComponent(LineObj* l, int32_t axis, double value) {
  double p0[3], p1[3], d[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  vectSub3(p1, p0, d);
  // Mode 258 takes the world vector into work-plane components and mode 2 takes it back. The
  // replacement has to happen between the two, or the axis would be a world axis.
  feArgWPConvert(d, 258);
  d[axis] = value;
  feArgWPConvert(d, 2);
  vectAdd3(p0, d, p1);
  setEnd(l, p1);
  refit(l);
}

void setMask(LineObj* l, int32_t mask) {
  // Keeps the flag in step with the mask, which draw relies on: it looks at the mask bits only
  // when kGobjPtsSelected is set. The test uses the stored 16-bit value, not the argument.
  l->mask = static_cast<uint16_t>(mask);
  if (l->mask) l->g.flags |= kGobjPtsSelected;
  else l->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
}

// --- Attributes -------------------------------------------------------------------------

int attrGet(LineObj* l, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(lineAttrTbl, key, &v);
  double p0[3], p1[3], pt[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  switch (id) {
    case kPt0: v.ptr = vectCopy3(p0, pt); break;
    case kPt1:
    case kEndPt: v.ptr = vectCopy3(p1, pt); break;
    case kDelta: v.ptr = vectSub3(p1, p0, pt); break;
    case kArrowType: v.number = static_cast<int32_t>(arrowStyleGet(l->styleWord, kArrowFieldKind)); break;
    // The two top bits of the word are the arrow flags, so the answer runs from 0 to 3.
    case kArrowHead: v.number = l->styleWord >> 14; break;
    case kArrowSize: v.real = arrowStyleGet(l->styleWord, kArrowFieldSize); break;
    case kLength: v.real = PtDistance3(p0, p1); break;
    case kAngle: v.real = lineAngleInPlane(p0, p1); break;
    case kArrowHeight: v.real = arrowStyleGet(l->styleWord, kArrowFieldHeight); break;
    case kArrowWidth: v.real = arrowStyleGet(l->styleWord, kArrowFieldWidth); break;
    case kIsMidPoint: v.number = l->midPoint; break;
    case kHalfLength: v.real = PtDistance3(p0, p1) / 2; break;
    // Keys with an id but no case above, such as "ptmask", "qlength", "textsize" and "linefont",
    // go to the parent too, along with unknown keys.
    default: return parent(objmAttrGet, l, arg(key), arg(out), c);
  }
  // The point and vector cases set ptr and need the count of three reals beside it. The other
  // cases must arrive here with ptr null, or their number would be overwritten.
  if (v.ptr) v.number = 3;
  uiASetl(lineAttrTbl, id, out, &v);
  return 0;
}

int putKeyed(LineObj* l, int id, const AChklValue& v) {
  // Cases that break out reach the refit at the end. Those that return at once either call a
  // helper that refits itself or change nothing the dash scale depends on.
  const auto* p = static_cast<const double*>(v.ptr);
  switch (id) {
    case kPt0: setStart(l, p); break;
    case kPt1:
    case kEndPt: setEnd(l, p); break;
    case kDelta: setDelta(l, p); return 0;
    case kDeltaX:
    case kDeltaY:
    case kDeltaZ: setDeltaComponent(l, id - kDeltaX, v.real); return 0;
    case kPtMask: setMask(l, v.number); return 0;
    case kArrowType: arrowStylePut(&l->styleWord, kArrowFieldKind, v.number); return 0;
    case kArrowHead: arrowSetEnds(&l->styleWord, v.number); return 0;
    case kTextSize:
    case kArrowSize: arrowStylePut(&l->styleWord, kArrowFieldSize, v.real); return 0;
    case kLength:
    case kQLength: setLength(l, v.real); return 0;
    case kAngle:
    case kQAngle: lineSetAngle(l, v.real); return 0;
    case kArrowHeight: arrowStylePut(&l->styleWord, kArrowFieldHeight, v.real); return 0;
    case kArrowWidth: arrowStylePut(&l->styleWord, kArrowFieldWidth, v.real); return 0;
    case kIsMidPoint:
      // A false value, or a line already in the mid-point form, changes nothing.
      if (v.number && !l->midPoint) {
        // The old start becomes the middle and the end stays, so the new start is the end mirrored
        // in the old start. With start 1 and end 3 on one axis the new start is 2·1 − 3 = -1, and
        // the middle of -1 and 3 is 1 again.
        double p0[3], p1[3];
        lineStart(l, p0);
        lineEnd(l, p1);
        for (int k = 0; k < 3; ++k) p0[k] = 2 * p0[k] - p1[k];
        setStart(l, p0);
        l->midPoint = 1;
        break;
      }
      return 0;
    case kHalfLength: setLength(l, 2 * v.real); return 0;
    default: return 0;
  }
  refit(l);
  return 0;
}

int attrPut(LineObj* l, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(lineAttrTbl, key, &v);
  if (id == 0 || id == kLineFont) {
    // The font lives in the common style word, so the parent stores it, as it does attributes
    // unknown here. The refit follows because a new font may need another dash scale.
    const int rc = parent(objmAttrPut, l, arg(key), arg(value), c);
    if (rc == 0) refit(l);
    return rc;
  }
  // An answer other than the id found above means the value was refused; the error left in v is
  // passed on and the line stays as it was.
  if (uiAChkl(lineAttrTbl, key, value, &v) != id) return v.error;
  return putKeyed(l, id, v);
}

// --- Messages ---------------------------------------------------------------------------

int newLine(void* rec, intptr_t a) {
  auto** slot = reinterpret_cast<LineObj**>(a);
  // The slot may come with storage already in it; only an empty one is allocated here.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, a);
  LineObj* l = *slot;
  if (!l) return rc;
  l->mask = 0;
  l->styleWord = 0;
  vertexAssign(vertexZero(), &l->v0);
  vertexAssign(vertexZero(), &l->v1);
  l->phase0 = kStartPhase;
  l->phase1 = kEndPhase;
  l->phaseScale = 1.0f;
  l->midPoint = 0;
  feProcRun(feproc::kLineUpdateNameArray);
  return rc;
}

const LnStyle* shownArrows(const LineObj* l) { return arrowShownStyle(l->styleWord); }

// Calls fn(tip, other, side) for each flagged end. The side is the style's
// normal across the line, or (0, 1, 0) when the normal runs along it.
template <class F>
void forEachHead(const LineObj* l, const LnStyle* s, F&& fn) {
  double p0[3], p1[3];
  // Each head gets its own end as the tip and the opposite end as the other point, so the heads
  // point outwards at both ends.
  lineStart(l, p0);
  lineEnd(l, p1);
  auto one = [&](const double* tip, const double* other) {
    double side[3];
    lineArrowSide(tip, other, s->normal, side);
    fn(tip, other, side);
  };
  if (l->styleWord & kArrowAtStart) one(p0, p1);
  if (l->styleWord & kArrowAtEnd) one(p1, p0);
}

// The style's width is the length along the line and its size the width
// across (the conversion of old records gives width 1.2·s).
void drawArrows(const LineObj* l) {
  const LnStyle* s = shownArrows(l);
  if (!s) return;
  forEachHead(l, s, [s](const double* tip, const double* other, const double* side) {
    arrowDrawHW(s->kind, tip, other, s->width, s->height, s->pointSize, side);
  });
}

int draw(LineObj* l, intptr_t a, intptr_t b, intptr_t c) {
  // The parent draws first; the position, dash phase and dash scale must all be set before
  // fLineTo, which draws with them.
  parent(objmDraw, l, a, b, c);
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  fMoveTo(p0);
  if (fontOf(l) >= kLineFittedFont) {
    lnfontSetPhaseIndex(l->phase0);
    float previous = 1.0f;
    // The call sets the fitted scale and fetches the one in force. With phase scaling off that one
    // is put back immediately, so the stroke uses it instead of the fitted scale.
    lnfontSetScale(l->phaseScale, &previous);
    if (!linePhaseScaling) lnfontSetScale(previous, nullptr);
  }
  fLineTo(p1);
  drawArrows(l);
  // Marks for single points appear only when the object as a whole is not selected. They use the
  // same mask bits as ptSelect.
  if ((l->g.flags & kGobjPtsSelected) && !(l->g.flags & kGobjSelected)) {
    objSelectPen();
    double pt[3];
    for (int32_t i = 0; i < controlCount(l); ++i)
      if (l->mask & (1 << i)) {
        controlPoint(l, i, pt);
        ptDraw(pt, kSelectedMarker);
      }
  }
  return 0;
}

// The arrowhead polygons of the flagged ends, as drawn.
void addArrowBoxes(const LineObj* l, double* box) {
  const LnStyle* s = shownArrows(l);
  if (!s) return;
  forEachHead(l, s, [s, box](const double* tip, const double* other, const double* side) {
    double pts[kArrowMaxPoints + 1][3];
    const int32_t n = arrowGetPointsHW(s->kind, tip, other, s->width, s->height, s->pointSize, side, pts);
    envAddPoints(box, box + 3, pts, n);
  });
}

int envelope(LineObj* l, double* box) {
  // The box is six doubles, low corner first and high corner from index 3. It starts as the start
  // point alone, grows to the end and then to the arrowheads, and the parent receives the result
  // last.
  double p1[3];
  lineStart(l, box);
  vectCopy3(box, box + 3);
  lineEnd(l, p1);
  vectExpand3(p1, box, box + 3);
  addArrowBoxes(l, box);
  return parent(objmEnvelope, l, arg(box));
}

int reParam(LineObj* l, double t0, double t1, GObj** slot) {
  // Both points are evaluated before anything is stored, because the slot may hold this very line
  // and the second would then be measured on a changed one. Parameters outside 0 to 1 extend the
  // line: ends 0 and 10 with t0 = 0.5 and t1 = 2 give 5 and 20.
  double p0[3], p1[3];
  evalAt(l, t0, p0);
  evalAt(l, t1, p1);
  if (*slot != &l->g) *slot = objDup(&l->g);
  LineObj* r = lineOf(*slot);
  if (!r) return -1;
  setStart(r, p0);
  setEnd(r, p1);
  refit(r);
  return 0;
}

// --- Records ----------------------------------------------------------------------------

int32_t add(int32_t n, int32_t m) { return m < 0 ? -1 : n + m; }

int32_t io(LineObj* l, IOStream* s, intptr_t b) {
  // The version decides which fields follow: phases from 1, arrows from 2, the arrow normal from
  // 3, separate arrow width and height from 4, the mid-point flag from 5. The order of the calls
  // is the record layout and must not change.
  const uint16_t v = ioClassVersion(s, lineCls, kLineClassVersion);
  // The parent's part comes first, since the test for phases below needs the font from the style.
  int32_t n = parent(objmIO, l, arg(s), b);
  if (n <= 0) return n;
  const bool reading = ioReading(s);
  n = add(n, ioFormat(s, "VV", &l->v0, &l->v1));
  // Phases are stored only for fitted fonts. When reading another font the values already in the
  // line remain.
  if (n >= 0 && v >= 1 && fontOf(l) >= kLineFittedFont) n = add(n, ioFormat(s, "bb", &l->phase0, &l->phase1));
  if (n >= 0 && v >= 2) {
    n = add(n, ioFormat(s, ".s .s", static_cast<int>(kArrowAtStart), &l->styleWord, static_cast<int>(kArrowAtEnd),
                        &l->styleWord));
    if (n >= 0 && (l->styleWord & kArrowBits)) {
      // The index in the style word refers to the style table in memory, so the record holds the
      // style's fields instead. Writing looks them up by the index; reading fills a fresh style
      // and lets arrowRestyle set the word.
      LnStyle st = reading ? LnStyle{} : *lnstyleGet(l->styleWord & kLineStyleIndexMask);
      // Version 2 records carry no normal, so this default stands for them.
      if (reading) vectSet3(st.normal, 0, 0, 1);
      if (v <= 3) {
        n = add(n, ioFormat(s, "bf", &st.kind, &st.pointSize));
        // Up to version 3 there is one size only; the width and height are derived from it.
        if (reading) arrowStyleFromOneSize(&st);
      } else {
        n = add(n, ioFormat(s, "bfff", &st.kind, &st.pointSize, &st.width, &st.height));
      }
      if (n >= 0 && v >= 3) n = add(n, ioFormat(s, "3d", st.normal));
      if (reading && n >= 0) arrowRestyle(&l->styleWord, st.kind, st.pointSize, st.width, st.height, st.normal);
    }
  }
  if (n >= 0 && v >= 5) n = add(n, ioFormat(s, "b", &l->midPoint));
  if (reading) {
    if (v < 5) l->midPoint = 0;
    // Any nonzero byte becomes 1, because compare tests the two flags for equality.
    l->midPoint = l->midPoint ? 1 : 0;
    // The dash scale is not in the record and is computed again from the ends, font and phases
    // just read.
    refit(l);
  }
  return n;
}

int copy(LineObj* l, GObj** slot) {
  if (!*slot) newLine(l, arg(slot));
  LineObj* c = lineOf(*slot);
  if (!c) return 0;
  parent(objmCopy, l, arg(slot));
  vertexAssign(l->v0, &c->v0);
  vertexAssign(l->v1, &c->v1);
  c->mask = l->mask;
  c->styleWord = l->styleWord;
  c->phase0 = l->phase0;
  c->phase1 = l->phase1;
  c->phaseScale = l->phaseScale;
  c->midPoint = l->midPoint;
  return 0;
}

// --- Points -----------------------------------------------------------------------------

int enumPts(LineObj* l, ObjEnumFn fn, void* data, intptr_t index, bool onlySelected) {
  double pt[3];
  // The answer is the running index plus all control points, whether or not they were passed to
  // fn. With a null fn the method therefore only counts, and unselected points keep their place in
  // the numbering.
  for (int32_t i = 0; i < controlCount(l); ++i) {
    if (!fn || (onlySelected && !(l->mask & (1 << i)))) continue;
    controlPoint(l, i, pt);
    fn(pt, data);
  }
  return static_cast<int>(index + controlCount(l));
}

int ptSelect(LineObj* l, intptr_t mode, intptr_t index) {
  if (index < 0 || index >= controlCount(l)) return 0;
  const uint16_t bit = static_cast<uint16_t>(1 << index);
  const bool selected = l->mask & bit;
  // Mode 1 selects, 0 deselects and any other value toggles.
  const bool select = mode == 1 ? true : mode == 0 ? false : !selected;
  if (select == selected) return 0;
  setMask(l, select ? l->mask | bit : l->mask & ~bit);
  double pt[3];
  controlPoint(l, static_cast<int32_t>(index), pt);
  // Only the mark of this one point is drawn or erased; the line itself is not redrawn. An
  // unchanged point has already returned above, so its mark is not drawn twice.
  ptDrawMode(pt, kSelectedMarker, select ? kGxCopy : kGxErase);
  return 0;
}

int ptMove(LineObj* l, const double* v) {
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  // In the normal form each selected end moves by itself, and both bits together shift the whole
  // line.
  if (!l->midPoint) {
    if (!(l->mask & 3)) return 0;
    if (l->mask & 2) vectAdd3(p1, v, p1);
    if (l->mask & 1) vectAdd3(p0, v, p0);
  } else {
    // A selected middle carries both ends with it, whatever else is selected.
    if (l->mask & 2) {
      vectAdd3(p0, v, p0);
      vectAdd3(p1, v, p1);
    }
    // A single selected end moves and the opposite end goes the other way, which keeps the middle:
    // ends 0 and 4 with the end moved by 1 become -1 and 5, middle 2. With both ends but not the
    // middle selected (mask 5) the two moves would cancel, and no branch applies.
    if (l->mask == 1) {
      vectAdd3(p0, v, p0);
      vectSub3(p1, v, p1);
    } else if (l->mask == 4) {
      vectAdd3(p1, v, p1);
      vectSub3(p0, v, p0);
    }
  }
  setStart(l, p0);
  setEnd(l, p1);
  refit(l);
  return 0;
}

int ptXform(LineObj* l, const double* m) {
  if (!l->mask) return 0;
  double p[3];
  // The end is the third control point in the mid-point form (value 4) and the second in the
  // normal form (value 2).
  const uint16_t endBit = l->midPoint ? 4 : 2;
  if (l->mask & endBit) {
    lineEnd(l, p);
    vertexSetXform(p, m, &l->v1);
  }
  if (l->mask & 1) {
    lineStart(l, p);
    vertexSetXform(p, m, &l->v0);
  }
  refit(l);
  return 0;
}

int boxTest(LineObj* l, const RECT* box) {
  if (!box) {
    panic("scrbox is NULL");
    return 0;
  }
  double p[3];
  int32_t px[2];
  // A rectangle is convex, so both ends inside it put the whole segment inside. Points on the
  // border count as inside.
  for (int i = 0; i < 2; ++i) {
    i == 0 ? lineStart(l, p) : lineEnd(l, p);
    ctmWorldToPixel(p, px);
    if (px[0] < box->left || px[0] > box->right || px[1] < box->top || px[1] > box->bottom) return 0;
  }
  return 1;
}

// --- Queries ----------------------------------------------------------------------------

int nearest3d(LineObj* l, ObjNearest3dBlock* b) {
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  // The field a has a pointer type but carries a flag here: bit 0 asks for the unbounded line.
  const int32_t flags = (reinterpret_cast<intptr_t>(b->a) & 1) ? kGeomUnbounded : 0;
  geomLinePtDist(3, p0, p1, b->point, flags, static_cast<double*>(b->b), static_cast<double*>(b->c),
                 static_cast<double*>(b->d));
  return 0;
}

int nearest2d(LineObj* l, ObjNearest2dBlock* b) {
  double p0[3], p1[3], s0[3], s1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  // The ends are projected first, so the distance and the nearest place are measured on the screen
  // and not in the world.
  vwWorldToScreen(p0, s0);
  vwWorldToScreen(p1, s1);
  geomLinePtDist(2, s0, s1, b->point, 0, b->out2, b->out1, nullptr);
  return 0;
}

int perp(LineObj* l, ObjTangentBlock* b) {
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  return geomLinePtDist(3, p0, p1, b->in2, b->options ? kGeomUnbounded : 0, b->out1, nullptr, b->out2);
}

void isectPoint(IsectReq* req, int32_t index, double* point) {
  // A line request holds one hit at most, so the index only has to be below count; otherwise the
  // caller's point is left untouched.
  if (index < req->count) vectCopy3(req->hits[0].point, point);
}
void isectParams(IsectReq* req, int32_t index, double* tA, double* tB) {
  if (index >= req->count) return;
  if (tA) *tA = req->hits[0].tA;
  if (tB) *tB = req->hits[0].tB;
}
void isectRelease(IsectReq* req) { uFree(&req->hits); }

// An arc answers for a line and an arc: asked the other way round, with the
// options' two range bits swapped, and its results swapped back.
int intersectArc(LineObj* l, IsectReq* req) {
  GObj* arc = req->curveB;
  const uint32_t options = req->options;
  req->curveA = arc;
  req->curveB = &l->g;
  // Swaps bits 0 and 1 and keeps the rest: options 5 (binary 101) become 6 (binary 110).
  req->options = (options & ~3u) | ((options & 1) << 1) | ((options >> 1) & 1);
  const int n = objSend(arc, objmIntersect, arg(req));
  // The request is put back as the caller made it before the hits are swapped, so curveA is this
  // line again both in the request and in each hit.
  req->curveA = &l->g;
  req->curveB = arc;
  req->options = options;
  for (int32_t i = 0; i < req->count; ++i) {
    IsectHit& h = req->hits[i];
    std::swap(h.curveA, h.curveB);
    std::swap(h.tA, h.tB);
  }
  return n;
}

int intersect(LineObj* l, IsectReq* req) {
  LineObj* other = lineOf(req->curveB);
  // Arcs are handed over, other curves that are not lines go to the parent, and the code below
  // deals with two lines.
  if (!other && req->curveB && objInClass(req->curveB, "arc") > 0) return intersectArc(l, req);
  if (!other) return parent(objmIntersect, l, arg(req));
  double a[3], da[3], b[3], db[3], pa[3], pb[3], ta = 0, tb = 0;
  lineStartDir(&l->g, da, a);
  lineStartDir(&other->g, db, b);
  const int hit = geomLineLineClosest(a, da, b, db, req->tol / 16, static_cast<int32_t>(req->options & 3), &ta, pa,
                                      &tb, pb);
  req->count = 0;
  req->getPoint = isectPoint;
  req->getParams = isectParams;
  // Without a hit there is nothing to free, so release stays null. With one, the hit array is
  // allocated here and freed through req->release.
  req->release = nullptr;
  if (hit != 1) return 0;
  uAllocT(&req->hits, nullptr, 1);
  req->release = isectRelease;
  req->capacity = 1;
  req->count = 1;
  IsectHit& h = req->hits[0];
  // Two lines in space may pass each other within the tolerance without meeting, so the hit is put
  // half-way between their nearest points.
  vectInterpolate(3, 0.5, pa, pb, h.point);
  h.curveA = &l->g;
  h.tA = ta;
  h.curveB = &other->g;
  h.tB = tb;
  return 1;
}

int32_t styleHash(const LineObj* l) {
  const auto vh = [](const Vertex* v) { return v ? static_cast<int32_t>(v->hash) : 0; };
  // The sum is made in unsigned arithmetic, which wraps; signed overflow would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(objStyleHash(&l->g)) + 43u * static_cast<uint32_t>(vh(l->v0)) +
                              97u * static_cast<uint32_t>(vh(l->v1)) + 5u * l->phase0 + 7u * l->phase1 +
                              l->styleWord);
}

int merge(LineObj* l, GObj* otherObj, GObj** slot) {
  LineObj* o = lineOf(otherObj);
  if (!o) return FE_TYPECHECK;
  // The result has one colour and one style, so lines that differ in either cannot become one.
  if (o->g.color != l->g.color || o->g.style != l->g.style) return -10;
  double a[3], d1[3], b[3], d2[3], c[3], e[3];
  lineStartDir(&l->g, d1, a);
  lineStartDir(&o->g, d2, b);
  const double m1 = vectMag3(d1), m2 = vectMag3(d2);
  // A zero-length line has no direction to compare.
  if (m1 == 0 || m2 == 0) return -1;
  // The cross product's length is m1·m2 times the sine of the angle, so dividing the lengths out
  // this way makes the limit independent of how long the lines are. Opposite directions pass too.
  if (vectMag3(vectCross(d1, d2, c)) > 1e-12 * m1 * m2) return -1;
  double t0 = 0, t1 = 0, foot[3], end[3];
  geomLinePtParam(3, b, a, d1, &t0);
  for (int k = 0; k < 3; ++k) foot[k] = a[k] + t0 * d1[k];
  // Parallel lines may still lie side by side; the other line's start must fall on this line's
  // carrier.
  if (PtDistance3(foot, b) > 1e-12) return -1;
  vectAdd3(b, d2, end);
  geomLinePtParam(3, end, a, d1, &t1);
  // The other line may run the opposite way, so its range is put in rising order before the
  // overlap test.
  if (t0 > t1) std::swap(t0, t1);
  // Ranges that only touch, such as t0 = 1, still merge; a gap between them answers -3.
  if (t1 < 0 || t0 > 1) return -3;
  // The merged line covers both ranges in this line's parameter: an other line from 0.5 to 1.5
  // gives lo = 0 and hi = 1.5. This line's own direction is kept.
  const double lo = std::min(t0, 0.0), hi = std::max(t1, 1.0);
  objUpdate(&l->g, 1);
  for (int k = 0; k < 3; ++k) {
    c[k] = a[k] + lo * d1[k];
    e[k] = a[k] + hi * d1[k];
  }
  GObj* self = &l->g;
  lineReMake(&self, c, e, &l->g);
  if (slot) *slot = &l->g;
  return 0;
}

// Defined wrap-around of a non-negative value to 32 bits.
uint32_t wrap32(double x) {
  // Converting a double outside the target's range is undefined, hence the zero for infinities and
  // NaN and the remainder taken first: 4294967297 gives 1.
  if (!std::isfinite(x)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(std::trunc(x), 4294967296.0)));
}

int32_t carrierKey(LineObj* l) {
  // The key describes the endless line the segment lies on, so collinear segments agree, up to
  // rounding, whatever their ends or direction. It mixes the direction, with signs dropped, and
  // the distance of the line from the origin. A zero-length line gives 0.
  double a[3], d[3], u[3], foot[3];
  lineStartDir(&l->g, d, a);
  if (!vectNorm3(d, u)) return 0;
  vectScale3(1024, u, u);
  const uint32_t k = (wrap32(std::fabs(u[0])) * 1023u + wrap32(std::fabs(u[1]))) * 1023u + wrap32(std::fabs(u[2]));
  const double origin[3] = {0, 0, 0};
  double t = 0;
  geomLinePtParam(3, origin, a, d, &t);
  for (int i = 0; i < 3; ++i) foot[i] = a[i] + t * d[i];
  // A line along x at y = 2 has u = (1024, 0, 0) and distance 2, so the key is 1024·1023·1023 +
  // 999·2000 = 1073643696. The line at y = -2 gets the same key, so equal keys do not prove the
  // same carrier.
  return static_cast<int32_t>(k + 999u * wrap32(1000 * vectMag3(foot)));
}

int compare(LineObj* l, GObj* otherObj) {
  if (parent(objmCompare, l, arg(otherObj)) != 0) return -1;
  LineObj* o = lineOf(otherObj);
  if (!o || o->midPoint != l->midPoint) return -1;
  // The vertices are compared as pointers, not by coordinates, and either order of the ends counts
  // as equal.
  const bool same = l->v0 == o->v0 && l->v1 == o->v1;
  const bool swapped = l->v0 == o->v1 && l->v1 == o->v0;
  return same || swapped ? 0 : -1;
}

int info(LineObj* l) {
  objInfoFields(&l->g, 0xFFFFFFFFu);
  const int32_t edit = (l->g.flags & kGobjLocked) ? 0 : 1;
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  objSeams.infoAddPoint("pt0", p0, edit);
  objSeams.infoAddPoint("pt1", p1, edit);
  const double length = PtDistance3(p0, p1);
  if (l->midPoint) objSeams.infoAddLength("length/2", length / 2, edit);
  else objSeams.infoAddLength("length", length, edit);
  objSeams.infoAddAngle("angle", lineAngleInPlane(p0, p1), edit);
  arrowInfoFields(l->styleWord, edit);
  return 0;
}

int create(const FeObj* pairs, GObj** slot) {
  *slot = objNew(lineCls);
  if (!*slot) return -1;
  return objAttrPutList(*slot, pairs);
}

}  // namespace

LineSeams lineSeams = kLeastLineSeams;
void lineSeamsReset() { lineSeams = kLeastLineSeams; }

uint16_t lineClass() { return lineCls; }

LineObj* lineOf(GObj* obj) {
  // Serves as type test and cast in one: null, an object of another class, or a call before
  // registration gives null. The cast relies on the common object being at the start of LineObj.
  return obj && lineCls && objInClass(obj, "line") > 0 ? reinterpret_cast<LineObj*>(obj) : nullptr;
}

void lineStart(const LineObj* l, double out[3]) { vertexPoint(l->v0, out); }
void lineEnd(const LineObj* l, double out[3]) { vertexPoint(l->v1, out); }

int lineGetEnds(GObj* obj, double out0[3], double out1[3]) {
  const LineObj* l = lineOf(obj);
  // The outputs are left untouched when the object is not a line.
  if (!l) return -1;
  lineStart(l, out0);
  lineEnd(l, out1);
  return 0;
}

double* lineStartDir(GObj* obj, double dir[3], double start[3]) {
  // The class is not checked, so the caller must already know that obj is a line. The direction is
  // end − start at full length, not a unit vector.
  const LineObj* l = reinterpret_cast<const LineObj*>(obj);
  double p1[3];
  lineStart(l, start);
  lineEnd(l, p1);
  return vectSub3(p1, start, dir);
}

double lineAngleInPlane(const double p0[3], const double p1[3]) {
  double d[3];
  vectSub3(p1, p0, d);
  // The angle is measured in the work plane, so the vector is turned into plane components first
  // and the third one is ignored.
  feArgWPConvert(d, 258);
  double t = 0;
  // A zero-length line, or one square to the plane, has no direction in it and answers 0.
  if (d[0] == 0 && d[1] == 0) return 0;
  uATan2(d[1], d[0], &t);
  return t;
}

double* lineAngleResult(const double p0[3], const double p1[3]) {
  // The result lives in one static variable, so the next call overwrites what an earlier pointer
  // refers to.
  angleResult = lineAngleInPlane(p0, p1);
  return &angleResult;
}

void lineSetAngle(LineObj* l, double turns) {
  // Turns the line to the angle at its full length, about the start or, in the mid-point form,
  // about the middle.
  double p0[3], p1[3], dir[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  double c = 1, s = 0;
  uCosSin(turns, &c, &s);
  // The direction is built flat in the plane, so a part out of the plane is folded into it: plane
  // components (3, 0, 4) set to angle 0 become (5, 0, 0).
  vectSet3(dir, c, s, 0);
  feArgWPConvert(dir, 2);
  if (l->midPoint) {
    double m[3];
    vectInterpolate(3, 0.5, p0, p1, m);
    const double r = PtDistance3(p1, m);
    for (int k = 0; k < 3; ++k) {
      p0[k] = m[k] - r * dir[k];
      p1[k] = m[k] + r * dir[k];
    }
    setStart(l, p0);
  } else {
    const double r = PtDistance3(p0, p1);
    for (int k = 0; k < 3; ++k) p1[k] = p0[k] + r * dir[k];
  }
  setEnd(l, p1);
  refit(l);
}

void lineUpdateStyle(GObj* obj) {
  if (LineObj* l = lineOf(obj)) refit(l);
}

GObj* lineMake(const double p0[3], const double p1[3]) {
  GObj* made = nullptr;
  lineReMake(&made, p0, p1, nullptr);
  return made;
}

int32_t lineReMake(GObj** slot, const double* p0, const double* p1, const GObj* templ) {
  // An empty slot gets a new line, a filled one is changed in place. A null point leaves that end
  // as it is, and a null template leaves style, colour, layer and flags alone.
  const bool created = !*slot;
  // There is no line to pass yet, so the address of the class number goes in as the record;
  // newLine must not read that argument as a LineObj.
  if (created) newLine(&lineCls, arg(slot));
  LineObj* l = lineOf(*slot);
  if (!l) return -1;
  if (templ) {
    l->g.style = templ->style;
    l->g.color = templ->color;
    l->g.layer = templ->layer;
    // Only these flags come from the template; the line's other flags keep their own values.
    constexpr uint16_t kTaken = kGobjStored4 | kGobjCtlPtsShown | kGobjPtsSelected | kGobjHidden;
    l->g.flags = static_cast<uint16_t>((l->g.flags & ~kTaken) | (templ->flags & kTaken));
  }
  if (p0) setStart(l, p0);
  if (p1) setEnd(l, p1);
  // A centre line starts and ends half-way into its long dash at arc centres.
  if (created && fontOf(l) == kLineFittedFont) {
    // Phases are chosen at creation only, so later edits keep them. The template's style and the
    // new ends must already be in place, since the font and both points are looked at here.
    double q[3];
    lineStart(l, q);
    l->phase0 = lineSeams.arcCentreCount(q) > 0 ? kCentrePhase : kStartPhase;
    lineEnd(l, q);
    l->phase1 = lineSeams.arcCentreCount(q) > 0 ? kCentrePhase : kEndPhase;
  }
  refit(l);
  return 0;
}

int32_t lineArrowState(const Group* group) {
  int32_t lines = 0, starts = 0, ends = 0;
  grpForEach(group, [&](GObj* m) {
    const LineObj* l = lineOf(m);
    if (!l) return 0;
    ++lines;
    starts += (l->styleWord & kArrowAtStart) != 0;
    ends += (l->styleWord & kArrowAtEnd) != 0;
    return 0;
  });
  const DocData* d = docDataCur();
  const int32_t defaults = d ? d->arrowBits : 0;
  auto bit = [&](int32_t count, int32_t mask) {
    // More than half of the lines decides: 3 of 5 with a start arrow set the bit. An exact tie,
    // such as 2 of 4, takes the document's default, and so does a group without lines (0 of 0).
    if (2 * count == lines) return defaults & mask;
    return 2 * count > lines ? mask : 0;
  };
  return bit(starts, 1) | bit(ends, 2);
}

uint16_t* lineStyleWord(GObj* obj) {
  LineObj* l = lineOf(obj);
  // The pointer leads into the line itself, so writing through it changes the line and it must not
  // outlive the object.
  return l ? &l->styleWord : nullptr;
}

void lineSetPhaseScaling(int32_t on) { linePhaseScaling = on; }
int32_t lineGetPhaseScaling() { return linePhaseScaling; }

int32_t lineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* l = static_cast<LineObj*>(rec);
  double p[3];
  switch (msg) {
    case objmFree:
      // The vertices are let go before the parent frees the record that holds them.
      vertexRelease(&l->v0);
      vertexRelease(&l->v1);
      return parent(msg, rec, a, b, c);
    case objmAttrGet: return attrGet(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newLine(rec, a);
    case objmDraw: return draw(l, a, b, c);
    case objmRangeEnvelope: {
      auto* box = reinterpret_cast<double*>(c);
      // On a straight line the two range ends bound everything between them. Arrowheads are not
      // included here, unlike in envelope.
      evalAt(l, *reinterpret_cast<const double*>(a), box);
      vectCopy3(box, box + 3);
      evalAt(l, *reinterpret_cast<const double*>(b), p);
      vectExpand3(p, box, box + 3);
      return 0;
    }
    case objmEnvelope: return envelope(l, reinterpret_cast<double*>(a));
    case objmEvalPt: evalAt(l, *reinterpret_cast<const double*>(a), reinterpret_cast<double*>(b)); return 0;
    case objmEval: {
      auto* block = reinterpret_cast<ObjEvalBlock*>(a);
      // The first derivative of start + t·(end − start) is the constant end − start, and higher
      // ones are zero; p only takes the start, which is not needed.
      if (block->order == 0) evalAt(l, block->t, block->out);
      else if (block->order == 1) lineStartDir(&l->g, block->out, p);
      else vectZero3(block->out);
      return 0;
    }
    case objmNearest3d: return nearest3d(l, reinterpret_cast<ObjNearest3dBlock*>(a));
    case objmReParam:
      return reParam(l, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                     reinterpret_cast<GObj**>(c));
    case objmIntersect: return intersect(l, reinterpret_cast<IsectReq*>(a));
    case objmIO: return io(l, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(l, reinterpret_cast<GObj**>(a));
    case objmLength: {
      auto* block = reinterpret_cast<ObjLengthBlock*>(a);
      double q[3];
      // The result is a distance, so the order of t0 and t1 does not matter.
      evalAt(l, block->t0, p);
      evalAt(l, block->t1, q);
      *block->out = PtDistance3(p, q);
      return 0;
    }
    case objmSetLength: setLength(l, *reinterpret_cast<const double*>(a)); return 0;
    case objmCurve317: std::swap(l->v0, l->v1); return 0;
    case objmNearest2d: return nearest2d(l, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmPickTest: {
      lineStart(l, p);
      if (classToolSeams.pickMoveTo(p)) return -1;
      lineEnd(l, p);
      return classToolSeams.pickLineTo(p);
    }
    case objmXform: {
      const auto* m = reinterpret_cast<const double*>(a);
      double q[3];
      lineStart(l, p);
      lineEnd(l, q);
      vectXform3(p, m, p);
      vectXform3(q, m, q);
      // A slot filled with this line makes lineReMake work in place, and without a template the
      // style, flags and phases are kept while the dash scale is refitted.
      GObj* self = &l->g;
      lineReMake(&self, p, q, nullptr);
      if (b) *reinterpret_cast<GObj**>(b) = &l->g;
      return 0;
    }
    case objmEnumPts: return enumPts(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmRelinkVerts:
      vertexForward(&l->v0);
      vertexForward(&l->v1);
      return 0;
    case objmBoxTest: return boxTest(l, reinterpret_cast<const RECT*>(b));
    case objmPtSelect: return ptSelect(l, b, c);
    case objmPtMove: return ptMove(l, reinterpret_cast<const double*>(a));
    case objmPtXform: return ptXform(l, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumPts(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmLinearize: {
      auto* block = reinterpret_cast<ObjLinearizeBlock*>(a);
      double q[3];
      lineStart(l, p);
      lineEnd(l, q);
      // Either callback may be null and is then skipped.
      if (block->moveTo) block->moveTo(p, block->data);
      if (block->lineTo) block->lineTo(q, block->data);
      return 0;
    }
    case objmInfo: return info(l);
    case objmTypeName:
      *reinterpret_cast<const char**>(a) = l->midPoint ? "MidPoint line" : "line";
      return 0;
    case objmPerp: return perp(l, reinterpret_cast<ObjTangentBlock*>(a));
    case objmIsFlat: return 1;
    case objmToSpline: {
      double q[3];
      lineStart(l, p);
      lineEnd(l, q);
      return splineSeams.splMakeSegment(reinterpret_cast<GObj**>(b), p, q, 0);
    }
    case objmCreate: return create(reinterpret_cast<const FeObj*>(a), reinterpret_cast<GObj**>(b));
    case objmUpdateStyle: refit(l); return 0;
    case objmSignature: *reinterpret_cast<uint32_t*>(a) = static_cast<uint32_t>(styleHash(l)); return 0;
    case objmParamRange:
      *reinterpret_cast<double*>(a) = kParamLo;
      *reinterpret_cast<double*>(b) = kParamHi;
      return 0;
    case objmEnumAttrs:
      return objEnumAttrs(reinterpret_cast<ObjAttrNameFn>(a), reinterpret_cast<void*>(b), kEnumKeys, lineAttrTbl,
                          lineCls, &l->g);
    case objmMerge: return merge(l, reinterpret_cast<GObj*>(a), reinterpret_cast<GObj**>(b));
    case objmCarrierHash: return carrierKey(l);
    case objmDrawGL: return editionSeams.lineDrawGL(&l->g);
    case objmCompare: return compare(l, reinterpret_cast<GObj*>(a));
    case objmTrack:
    case objmFeedbackSetup: return lineToolMessage(l, msg, a, b, c);
    default: return parent(msg, rec, a, b, c);
  }
}

void lineInit() {
  // The keys are names of the running interpreter.
  uiAChklFree(&lineAttrTbl);
  uiDefAChkl(&lineAttrTbl, kLineAttrs);
  // The attribute table is built before the class is registered, because lineMethod reads it as
  // soon as attribute messages can arrive.
  lineCls = objClassDefD("line", curveClass(), lineMethod);
  feInstallOpDS<aLineMake>("aLineMake", "O#Q/attribute-array # line/");
  feInstallOpDS<aSetAngle>("aSetAngle", "!Q[group]R");
  feInstallOpDS<aLinePerp>("aLinePerp", "Q[group]#AV{3D}");
  lineToolInit();
}

void lineExit() { uiAChklFree(&lineAttrTbl); }

void lineArrowSide(const double tip[3], const double other[3], const double normal[3], double side[3]) {
  // The side is normal × direction, with the direction taken from the tip back along the line:
  // normal (0, 0, 1), tip (5, 0, 0) and other (0, 0, 0) give (0, -1, 0).
  double dir[3];
  vectSub3(other, tip, dir);
  // A zero-length line leaves a zero direction, so the product is zero too and the fixed side
  // below is used.
  if (!vectNorm3(dir, dir)) vectZero3(dir);
  vectCross(normal, dir, side);
  if (vectMag3(side) < 0.00001) vectSet3(side, 0, 1, 0);
}
