/*
 * Implements the base class of the dimension objects: attributes, storage, drawing, hit tests and
 * conversion to plain objects. Messages arrive at dimenMethod, which hands them to the handlers
 * here or to the parent class. A dimension's picture is a list of line records plus a nested text
 * object; drawing, envelope and flattening walk that list and share forArrows, so they agree on
 * where arrowheads sit. Records are not copied or stored, so code that replaces a dimension's
 * fields sets kGobjChanged, and a subclass rebuilds them on objmChanged. dimInit has to run first,
 * since it sets the class ids, the attribute table and the default record that new dimensions
 * copy.
 */
#include "dimension/dimen.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "base/alloc.h"
#include "base/message.h"
#include "base/translate.h"
#include "classes/arcgeom.h"
#include "classes/arrow.h"
#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "classes/ptmark.h"
#include "dimension/dimtext.h"
#include "dimension/rdimen.h"
#include "fe/api.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/gobject.h"
#include "model/plane.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "text/fntbox.h"
#include "text/txapic.h"
#include "text/txdraw.h"
#include "text/txobj.h"
#include "text/txstyle.h"
#include "view/vwio.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"
#include "view/wplane.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/sieve.h"
#include "tools/iehover.h"
#include "tools/polysel.h"
#include "tools/ptdrag.h"
#include "tools/ptsel.h"
#include "fe/exec.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "fe/array.h"
#include "fe/string.h"

namespace {

constexpr int32_t kSelectedMarker = 1;
void drawMarker(const double* p) { ptDraw(p, kSelectedMarker); }
// The drawing handlers call through dimDrawSeams, a variable copy of this table. A replacement put
// there therefore catches the lines, arcs, arrowheads, text and markers alike, and
// dimDrawSeamsReset brings these entries back.
constexpr DimDrawSeams kDimDrawSeams = {.moveTo = fMoveTo,
                                        .lineTo = fLineTo,
                                        .arc = arcDrawTemp,
                                        .arrow = arrowDrawHW,
                                        .text = txDrawOneLinePlaced,
                                        .marker = drawMarker};

// Class ids stay 0 until registration, and the class tests below treat 0 as "not registered" and
// answer false. The angular id comes from outside through dimSetAdimenClass.
uint16_t dimenCls = 0;
uint16_t parentCls = 0;
uint16_t adimenCls = 0;
AChklEntry* dimChkl = nullptr;
// The record new dimensions take their settings from. It is allocated as a bare dimen record, so
// its class id must remain dimenCls and a subclass handler must not run on it.
DimObj* defaultRec = nullptr;

constexpr int32_t kErrRange = 267;
constexpr double kBadCoordinate = 1e10;
constexpr int32_t kTextJustify = kTxJustCentre | kTxJustMiddle;

enum DimAttr : int16_t {
  kText = 1, kTextSize = 2, kTextSizeScaled = 3, kArrowHeightKind = 4, kArrowWidthKind = 5,
  kDimOffset = 6, kDimType = 7, kPt0 = 9, kPt1 = 10, kEndPt = 11, kDimStyle = 13, kPrecision = 14,
  kArrowType = 15, kRotText = 16, kTolUpper = 17, kTolLower = 18, kDimText = 21, kTextPt = 22,
  kDimVect = 23, kArrowPt0 = 24, kArrowPt1 = 25, kDimPrec = 26, kDimPrecStr = 27, kWitLine = 28,
  kArrowHeight = 29, kArrowLength = 30, kTextPos = 31, kTextOrient = 32, kWitOffset = 33,
  kLeadOffset = 34, kTolSize = 35, kFtxOffset = 36, kStxOffset = 37, kOutsideOffset = 38,
  kAutoOutside = 39, kAutoStyle = 40, kTextOffset = 41, kTextBaseOffset = 42, kBaseLead0 = 43,
  kBaseTrail0 = 44, kTolLead0 = 45, kTolTrail0 = 46, kOutsideValue = 47, kFontName = 48,
  kTolPrecision = 49, kDimLayer = 50, kDotSize = 51, kFontStyle = 52, kTolPrec = 53, kTolPrecStr = 54,
  kArrowAngle = 55, kArrowSide = 56, kArrowEdit = 57, kArrowSizeScaled = 58,
};

// Several names can share an id, so "arrowprefsize" and "arrow-height" reach the same field. An id
// without a case in attrGet or attrPut goes on to the parent class, so an entry here alone gives
// an attribute no behaviour.
constexpr AChklDef kDimChkl[] = {
    {kText, "text", "S"},
    {kTextSize, "textsize", "R"},
    {kTextSizeScaled, "text-size", "R"},
    {kArrowHeightKind, "arrowheight", "R"},
    {kArrowWidthKind, "arrowwidth", "R"},
    {kDimOffset, "dimoffset", "R"},
    {kDimOffset, "text-offset", "R"},
    {kDimOffset, "First Offset", "R"},
    {kDimType, "dimtype", "I"},
    {kPt0, "pt0", "3W"},
    {kPt1, "pt1", "3W"},
    {kEndPt, "endpt", "3W"},
    {kDimStyle, "dimstyle", "I"},
    {kPrecision, "precision", "I"},
    {kArrowType, "arrowtype", "I"},
    {kRotText, "rottext", "I"},
    {kTolUpper, "tolupper", "S"},
    {kTolLower, "tollower", "S"},
    {kDimText, "dimtext", "S"},
    {kTextPt, "textpt", "3W"},
    {kDimVect, "dimvect", "3V"},
    {kArrowPt0, "arrowpt0", "3W"},
    {kArrowPt1, "arrowpt1", "3W"},
    {kDimPrec, "dimprec", "R"},
    {kDimPrecStr, "dimprecstr", "S"},
    {kWitLine, "witline", "I"},
    {kWitLine, "witness-line", "I"},
    {kArrowHeight, "arrowprefsize", "R"},
    {kArrowHeight, "arrow-height", "R"},
    {kArrowLength, "arrowprefwidth", "R"},
    {kArrowLength, "arrow-length", "R"},
    {kTextPos, "dimtextpos", "I"},
    {kTextOrient, "dimtextori", "I"},
    {kWitOffset, "witoffset", "R"},
    {kWitOffset, "gap", "R"},
    {kLeadOffset, "leadoffset", "R"},
    {kLeadOffset, "extension", "R"},
    {kTolSize, "tolsize", "I"},
    {kFtxOffset, "ftxoffset", "R"},
    {kStxOffset, "stxoffset", "R"},
    {kOutsideOffset, "outsideoffset", "R"},
    {kAutoOutside, "autooutside", "R"},
    {kAutoStyle, "autostyle", "I"},
    {kAutoStyle, "solid-leader", "I"},
    {kTextOffset, "textoffset", "R"},
    {kTextOffset, "head room", "R"},
    {kTextBaseOffset, "textbaseoffset", "R"},
    {kTextBaseOffset, "Text Offset", "R"},
    {kBaseLead0, "baselead0", "B"},
    {kBaseLead0, "dim-lead0", "B"},
    {kBaseTrail0, "basetrail0", "B"},
    {kBaseTrail0, "dim-trail0", "B"},
    {kTolLead0, "tollead0", "B"},
    {kTolLead0, "tol-lead0", "B"},
    {kTolTrail0, "toltrail0", "B"},
    {kTolTrail0, "tol-trail0", "B"},
    {kOutsideValue, "outsidevalue", "R"},
    {kOutsideValue, "arrow-leader", "R"},
    {kFontName, "fontName", "S"},
    {kTolPrecision, "tol-precision", "I"},
    {kDimLayer, "dimlayer", "S"},
    {kDotSize, "arrowprefptsize", "R"},
    {kDotSize, "arrowdotsize", "R"},
    {kFontStyle, "fontStyle", "I"},
    {kTolPrec, "tolprec", "R"},
    {kTolPrecStr, "tolprecstr", "S"},
    {kArrowAngle, "arrow-angle", "R"},
    {kArrowSide, "arrow-side", "R"},
    {kArrowEdit, "arrow-edit", "I"},
    {kArrowSizeScaled, "arrowprefsize2", "R"},
    {0, nullptr, nullptr},
};

// Shared by all dimensions rather than stored in a record: 0 shows length and height, 1 side and
// angle, 2 the dot size. Putting "arrow-edit" on one dimension changes what info lists for the
// next one too.
int32_t arrowEditMode = 0;
int32_t prefActive = 0;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Calls the parent class's method by its class id instead of sending to the record, whose own
// class would lead back into the same handler.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(parentCls, msg, rec, a, b, c);
}

// The result is above zero even without a view or with a bad scale, so callers may divide by it.
double viewScale() {
  const double s = viewSeams.viewScale ? viewSeams.viewScale(1) : 1;
  return s > 0 ? s : 1;
}

// The kind tests compare ranges, so the line kinds and the arc kinds must each stay consecutive in
// the enum. Records of a kind outside both ranges are passed over when drawing, measuring and
// flattening.
bool isLineKind(int32_t k) { return k >= kDimLine && k <= kDimLineArrows; }
bool isArcKind(int32_t k) { return k >= kDimArc && k <= kDimArcPlain; }
bool drawnKind(int32_t k) { return isLineKind(k) || isArcKind(k); }

// The text object's size comes before the record's copy, which serves when there is no text or the
// query leaves size untouched.
double textSizeOf(const DimRec& d) {
  double size = d.textSize;
  if (d.text) textGetAttr(d.text, kTxAttrSize, &size, kTxAttrEnd);
  return size;
}

// An arc's start frame: e from the centre to the start, f = normal × e.
void arcFrame(const DimLine& l, double e[3], double f[3]) {
  // Neither vector is normalised. With a unit normal at right angles to the radius, f is as long
  // as e, so cos(a) * e + sin(a) * f stays on the arc's circle.
  vectSub3(l.p0, l.aux, e);
  vectCross(l.normal, e, f);
}

// The sweep in turns; a full turn when it is all but zero.
double arcSweep(const DimLine& l) {
  double e[3], f[3], g[3];
  arcFrame(l, e, f);
  vectSub3(l.p1, l.aux, g);
  // Both dot products carry the same length factor, which atan2 cancels, so no normalising is
  // needed. The quotient lies between -0.5 and 0.5; a negative one is lifted by a turn, so an end
  // a quarter turn against the normal gives -0.25 and then 0.75.
  double t = std::atan2(vectDot3(g, f), vectDot3(g, e)) / (2 * std::numbers::pi);
  if (t < 0) t += 1;
  return t < 1e-8 ? 1 : t;
}

// The arrowhead tail on the arc at angle a (turns) from the start. Without
// a length the tail lies along the tangent, on the arc's side of the tip:
// forwards at the start, backwards at the end.
void arcTail(const DimLine& l, double length, bool end, double out[3]) {
  double e[3], f[3];
  arcFrame(l, e, f);
  if (length == 0) {
    if (!end) {
      vectAdd3(l.p0, f, out);
      return;
    }
    // The cross product is the forward tangent at the end point; subtracting it puts the tail back
    // on the side the arc comes from.
    double g[3], back[3];
    vectCross(l.normal, vectSub3(l.p1, l.aux, g), back);
    vectSub3(l.p1, back, out);
    return;
  }
  const double r = vectMag3(e);
  // The length is laid off as a tangent and turned into an angle: length 1 on radius 10 gives
  // atan(0.1), about 0.0997 radians or 0.0159 turns. A quarter arc then has its start tail at
  // 0.0159 and its end tail at 0.25 - 0.0159 = 0.2341 turns.
  const double step = std::atan2(length, r) / (2 * std::numbers::pi);
  const double a = (end ? arcSweep(l) - step : step) * 2 * std::numbers::pi;
  for (int i = 0; i < 3; ++i) out[i] = l.aux[i] + std::cos(a) * e[i] + std::sin(a) * f[i];
}

// Each arrowhead of a record: tip, the point it points from, up (null for arcs).
template <class Fn>
void forArrows(const DimRec& d, const DimLine& l, Fn fn) {
  double up[3];
  // A line with two arrowheads reports p1 here and p0 on the next line, while the one-arrowhead
  // kind has its tip at p0. The up vector is aux negated, which matches the default aux that
  // dimLineListAdd works out.
  if (l.kind == kDimLineArrows) fn(l.p1, l.p0, vectNeg3(l.aux, up));
  if (l.kind == kDimLineArrow0 || l.kind == kDimLineArrows) fn(l.p0, l.p1, vectNeg3(l.aux, up));
  if (l.kind < kDimArcArrow0 || l.kind > kDimArcArrows) return;
  double size[2];
  arrowSize(d.arrowType, textSizeOf(d), size);
  double tail[3];
  // The low bits of an arc's kind say which ends carry an arrowhead: bit 0 the start, bit 1 the
  // end. Renumbering the kinds in the enum would move or lose arrowheads.
  if (l.kind & 0x1) {
    arcTail(l, size[0], false, tail);
    fn(l.p0, tail, static_cast<const double*>(nullptr));
  }
  if (l.kind & 0x2) {
    arcTail(l, size[0], true, tail);
    fn(l.p1, tail, static_cast<const double*>(nullptr));
  }
}

void drawLines(DimObj* dim) {
  const DimRec& d = dim->d;
  for (const DimLine* l = d.lines; l; l = l->next) {
    if (!drawnKind(l->kind)) continue;
    forArrows(d, *l, [&](const double* tip, const double* from, const double* up) {
      dimDrawSeams.arrow(d.arrowType, tip, from, d.arrowLength, d.arrowHeight, d.dotSize, up);
    });
    if (isLineKind(l->kind)) {
      dimDrawSeams.moveTo(l->p0);
      dimDrawSeams.lineTo(l->p1);
    } else {
      dimDrawSeams.arc(l->p0, l->aux, l->p1, l->normal);
    }
  }
}

int draw(DimObj* dim, intptr_t a, intptr_t b, intptr_t c) {
  // A record of the bare dimen class, as the default record is, stays invisible, and so does a
  // dimension that has neither lines nor text yet.
  if (dim->g.head.cls == dimenCls || (!dim->d.lines && !dim->d.text)) return 0;
  parent(objmDraw, dim, a, b, c);
  drawLines(dim);
  // Starts as plain copying, so the text is still drawn if the query leaves the mode alone. Under
  // xor the text is left out while lines and arrowheads appear.
  int32_t mode = kGxCopy;
  gxGetParam(2, &mode);
  if (dim->d.text && mode != kGxXor) dimDrawSeams.text(dim->d.text);
  // The class names its selected points (message 334).
  if (dim->g.flags & kGobjPtsSelected) {
    objSelectPen();
    objPtEnumSel(
        &dim->g,
        [](void* p, void*) {
          dimDrawSeams.marker(static_cast<const double*>(p));
          return 0;
        },
        nullptr, 0);
  }
  return 0;
}

int envelope(DimObj* dim, double* box) {
  // The flag is cleared before the message goes out, so a handler that asks for the envelope while
  // rebuilding does not start a second rebuild. The rebuild must come before the lines are read
  // below.
  if (dim->g.flags & kGobjChanged) {
    dim->g.flags &= static_cast<uint16_t>(~kGobjChanged);
    objSend(dim, objmChanged, 0);
  }
  const DimRec& d = dim->d;
  // Until this is true the box holds nothing usable. The first point sets both corners and later
  // ones only widen them; a text that answers 0 has already filled the box, so the points then
  // widen the text's extent.
  bool started = false;
  auto add = [&](const double* p) {
    if (!started) {
      vectCopy3(p, box);
      vectCopy3(p, box + 3);
      started = true;
    } else {
      vectExpand3(p, box, box + 3);
    }
  };
  if (d.text && objSend(d.text, objmEnvelope, arg(box)) == 0) started = true;
  for (const DimLine* l = d.lines; l; l = l->next) {
    if (!drawnKind(l->kind)) continue;
    add(l->p0);
    add(l->p1);
    forArrows(d, *l, [&](const double* tip, const double* from, const double* up) {
      double pts[kArrowMaxPoints + 1][3];
      const int32_t n = arrowGetPointsHW(d.arrowType, tip, from, d.arrowLength, d.arrowHeight, d.dotSize, up, pts);
      for (int32_t i = 0; i < n; ++i) add(pts[i]);
    });
  }
  // An empty dimension yields a box of zeros rather than whatever the caller's memory held.
  if (!started) std::memset(box, 0, 6 * sizeof(double));
  return 0;
}

int nearest(DimObj* dim, ObjNearest2dBlock* q) {
  double best = 1e30;
  bool any = false;
  if (dim->d.text) {
    double dist = -1, t = -1;
    // The text gets a copy of the query with outputs of its own, so its answer cannot overwrite
    // the caller's before the lines have been compared. The distance starts at -1, and one still
    // negative counts as no answer.
    ObjNearest2dBlock sub = *q;
    sub.out1 = &dist;
    sub.out2 = &t;
    if (objSend(dim->d.text, objmNearest2d, arg(&sub)) == 0 && dist >= 0) best = dist, any = true;
  }
  for (const DimLine* l = dim->d.lines; l; l = l->next) {
    if (!drawnKind(l->kind)) continue;
    double s0[3], s1[3], t = 0, dist = 0;
    vwWorldToScreen(l->p0, s0);
    vwWorldToScreen(l->p1, s1);
    geomLinePtDist(2, s0, s1, q->point, 0, &t, &dist, nullptr);
    if (dist < best) best = dist;
    any = true;
  }
  // With no text answer and no drawable record the caller's outputs stay untouched and the result
  // is -1.
  if (!any) return -1;
  if (q->out1) *q->out1 = best;
  return 0;
}

void freeStrings(DimRec& d) {
  uFree(&d.templ);
  uFree(&d.tolUpperText);
  uFree(&d.tolLowerText);
}

// A null source removes the target's string as well, so a target does not keep an old override
// that the source lacks.
void copyText(const char* src, char** dst) {
  if (src) strMake(src, static_cast<int32_t>(std::strlen(src)), dst);
  else uFree(dst);
}

// The dimen part only; the target's own line records stay until it is rebuilt.
// The template, the tolerance texts and a copy of the text object, each the
// target's own.
void copyTexts(const DimRec& s, DimRec& t, bool textToo) {
  copyText(s.templ, &t.templ);
  copyText(s.tolUpperText, &t.tolUpperText);
  copyText(s.tolLowerText, &t.tolLowerText);
  // The old text is given up before the new one is made. The reference taken on the copy is the
  // dimension's own, which freeDim later drops.
  if (s.text && textToo) {
    objDeRef(&t.text);
    objCopy(s.text, &t.text);
    if (t.text) objRef(t.text);
  }
}

// The fields a copy and the eyedropper both carry over.
void copyLook(const DimRec& s, DimRec& t) {
  // The value, the dot size and the tolerance precision are left out on purpose: copyRec takes
  // them over as they are, while dimEyedropperCopy has rules of its own for them. A new appearance
  // field usually belongs here.
  t.tolUpper = s.tolUpper;
  t.tolLower = s.tolLower;
  t.textSize = s.textSize;
  t.precision = s.precision;
  t.tolStyle = s.tolStyle;
  t.arrowType = s.arrowType;
  t.textMode = s.textMode;
  t.pointMask = s.pointMask;
  t.textPos = s.textPos;
  t.textOrient = s.textOrient;
  t.zeroFlags = s.zeroFlags;
  t.tolTextPercent = s.tolTextPercent;
  t.arrowHeight = s.arrowHeight;
  t.arrowLength = s.arrowLength;
}

void copyRec(const DimObj* src, DimObj* dst) {
  const DimRec& s = src->d;
  DimRec& t = dst->d;
  copyTexts(s, t, true);
  copyLook(s, t);
  t.value = s.value;
  t.dotSize = s.dotSize;
  t.tolPrecision = s.tolPrecision;
  // The line records are not copied, so the target is marked for a rebuild from its new settings.
  dst->g.flags |= kGobjChanged;
}

int copy(DimObj* dim, GObj** slot) {
  // The parent fills the slot first, since the dimen part needs an object to go into. A slot that
  // is still null afterwards means there is nothing to complete.
  parent(objmCopy, dim, arg(slot));
  if (!*slot) return 0;
  copyRec(dim, reinterpret_cast<DimObj*>(*slot));
  return 0;
}

void arrowSizesFromText(DimRec& d) {
  // The extents are proportions of the text size for the arrow type. With extents 1 and 0.5 and
  // text size 12, the length is 12, the height 6 and the dot 0.75 * 6 = 4.5.
  double ext[2];
  arrowExtent(d.arrowType, ext);
  d.arrowLength = static_cast<float>(d.textSize * ext[0]);
  d.arrowHeight = static_cast<float>(d.textSize * ext[1]);
  d.dotSize = static_cast<float>(0.75 * d.textSize * ext[1]);
}

int newDim(void* rec, intptr_t a, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<DimObj**>(a);
  if (!*slot) uAllocT(slot, nullptr, 1);
  DimObj* dim = *slot;
  // The defaults go in before the parent's handler runs. The test against defaultRec keeps the
  // default record from being copied onto itself.
  if (defaultRec && dim != defaultRec) copyRec(defaultRec, dim);
  const int rc = parent(objmNew, rec, a, b, c);
  const char* layer = nullptr;
  translate(0, "Dimension", &layer);
  if (layer && objSeams.layerLookup) {
    const int32_t id = objSeams.layerLookup(layer, 0);
    // Without a layer of the translated name, or when the query answers non-zero, the dimension
    // stays on the layer it already has.
    if (id >= 0 && objSeams.layerNoQuery(id, 1) == 0)
      objSeams.layerNameSet(&dim->g, layer, static_cast<int32_t>(std::strlen(layer)));
  }
  // Set after the parent's handler, so the default style wins over one the parent may have given.
  if (defaultRec) dim->g.style = defaultRec->g.style;
  // The text copied from the defaults is replaced by a new centred one-line text. Its size is then
  // read back and the arrowheads derived from it, so the arrow sizes copied from the defaults do
  // not survive creation.
  objDeRef(&dim->d.text);
  dim->d.text = textMake(kTxAttrJustify, kTextJustify, kTxAttrOneLine, 1, kTxAttrEnd);
  if (dim->d.text) objRef(dim->d.text);
  dim->d.textSize = static_cast<float>(textSizeOf(dim->d));
  arrowSizesFromText(dim->d);
  // copyRec has set this flag, but a new dimension has no geometry to rebuild yet; left set, the
  // next envelope call would send objmChanged.
  dim->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  return rc;
}

int freeDim(DimObj* dim, intptr_t a, intptr_t b, intptr_t c) {
  // The owned parts are released before the parent's handler, because the record that points to
  // them must still be there.
  objDeRef(&dim->d.text);
  freeStrings(dim->d);
  dimLinesFree(dim);
  return parent(objmFree, dim, a, b, c);
}

int attrGet(DimObj* dim, const FeObj* key, FeObj* out, intptr_t c) {
  // The table turns the key into an id, and the helpers below put the answer into v in the form
  // that id needs before uiASetl writes it out. Ids without a case go to the parent.
  AChklValue v;
  const int id = uiAIdl(dimChkl, key, &v);
  DimRec& d = dim->d;
  auto real = [&](double x) {
    v.real = x;
    uiASetl(dimChkl, id, out, &v);
    return 0;
  };
  auto integer = [&](int32_t x) {
    v.number = x;
    uiASetl(dimChkl, id, out, &v);
    return 0;
  };
  auto text = [&](const char* s, int32_t n) {
    v.ptr = const_cast<char*>(s ? s : "");
    v.number = s ? n : 0;
    uiASetl(dimChkl, id, out, &v);
    return 0;
  };
  auto str = [&](const char* s) { return text(s, s ? static_cast<int32_t>(std::strlen(s)) : 0); };
  double ext[2];
  switch (id) {
    case kText: return str(d.templ);
    case kTextSize: return real(textSizeOf(d));
    case kTextSizeScaled: return real(textSizeOf(d) * viewScale());
    // These two are worked out from the arrow type and the text size, unlike "arrow-height" and
    // "arrow-length" further down, which give the stored sizes.
    case kArrowHeightKind: arrowSize(d.arrowType, textSizeOf(d), ext); return real(ext[1]);
    case kArrowWidthKind: arrowSize(d.arrowType, textSizeOf(d), ext); return real(ext[0]);
    case kDimStyle: return integer(d.tolStyle);
    case kPrecision: return integer(d.precision);
    case kArrowType: return integer(d.arrowType);
    case kRotText: return integer(dimRotation(d));
    case kTolUpper: return str(d.tolUpperText);
    case kTolLower: return str(d.tolLowerText);
    case kDimText: {
      const char* s = nullptr;
      int32_t n = 0;
      if (d.text) textGetAttr(d.text, kTxAttrText, &s, &n, kTxAttrEnd);
      return text(s, n);
    }
    case kDimPrec: return real(dimPrecisionStep(d.precision));
    case kTolPrec: return real(dimPrecisionStep(d.tolPrecision));
    // The temporary string lives until the whole return expression is done, so its characters
    // still exist while uiASetl runs inside str.
    case kDimPrecStr: return str(dimPrecisionText(d.precision).c_str());
    case kTolPrecStr: return str(dimPrecisionText(d.tolPrecision).c_str());
    case kArrowHeight: return real(d.arrowHeight);
    case kArrowLength: return real(d.arrowLength);
    case kTextPos: return integer(d.textPos);
    case kTextOrient: return integer(d.textOrient);
    case kTolSize: return integer(d.tolTextPercent);
    case kBaseLead0: return integer((d.zeroFlags & kDimLeadZero) != 0);
    case kBaseTrail0: return integer((d.zeroFlags & kDimTrailZero) != 0);
    case kTolLead0: return integer((d.zeroFlags & kDimTolLeadZero) != 0);
    case kTolTrail0: return integer((d.zeroFlags & kDimTolTrailZero) != 0);
    case kTolPrecision: return integer(d.tolPrecision);
    case kDotSize: return real(d.dotSize);
    case kArrowSizeScaled: return real(d.arrowHeight * viewScale());
    default: return parent(objmAttrGet, dim, arg(key), arg(out), c);
  }
}

void setBit(uint8_t& word, uint8_t bit, bool on) {
  word = static_cast<uint8_t>(on ? word | bit : word & ~bit);
}

void setTextSize(DimRec& d, double size) {
  // The size is kept in both places, because textSizeOf reads the text object while copyLook,
  // dimXformScale and others read the record.
  if (d.text) textSetAttr(d.text, kTxAttrSize, size, kTxAttrEnd);
  d.textSize = static_cast<float>(size);
}

void arrowSideAngle(DimRec& d, double side, double angle) {
  // The angle is the one between the arrowhead's axis and its side, in half turns. Side 10 at
  // angle 1/6 (30 degrees) gives length 8.66 and height 2 * 10 * 0.5 = 10; arrowSide and
  // arrowAngle turn those back into 10 and 1/6.
  d.arrowLength = static_cast<float>(side * std::cos(angle * std::numbers::pi));
  d.arrowHeight = static_cast<float>(2 * side * std::sin(angle * std::numbers::pi));
}
double arrowSide(const DimRec& d) { return std::hypot(d.arrowLength, d.arrowHeight / 2.0); }
double arrowAngle(const DimRec& d) { return std::atan2(d.arrowHeight / 2.0, d.arrowLength) / std::numbers::pi; }

int attrPut(DimObj* dim, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  // The id is found from the key alone first, so an attribute this class does not set goes to the
  // parent before its value is checked. A new settable attribute needs an entry in this list as
  // well as a case below.
  const int probe = uiAIdl(dimChkl, key, &v);
  DimRec& d = dim->d;
  switch (probe) {
    case kText: case kTextSize: case kTextSizeScaled: case kDimStyle: case kPrecision: case kArrowType:
    case kRotText: case kTolUpper: case kTolLower: case kDimPrec: case kDimPrecStr: case kArrowHeight:
    case kArrowLength: case kTextPos: case kTextOrient: case kTolSize: case kBaseLead0: case kBaseTrail0:
    case kTolLead0: case kTolTrail0: case kFontName: case kTolPrecision: case kDimLayer: case kDotSize:
    case kFontStyle: case kTolPrec: case kTolPrecStr: case kArrowAngle: case kArrowSide: case kArrowEdit:
    case kArrowSizeScaled: break;
    default: return parent(objmAttrPut, dim, arg(key), arg(value), c);
  }
  // A value of the wrong type does not give the expected id back, and the function leaves with the
  // table's error before a field has changed.
  if (uiAChkl(dimChkl, key, value, &v) != probe) return v.error;
  const char* s = static_cast<const char*>(v.ptr);
  const bool angular = dimIsAngular(dim);
  int32_t rc = 0;
  switch (probe) {
    case kText: strMake(s, v.number, &d.templ); break;
    case kTextSize: setTextSize(d, v.real); break;
    // The reverse of the read, which multiplies by the view scale: at scale 2 a put of 24 stores
    // 12, and a get gives 24 again.
    case kTextSizeScaled: setTextSize(d, v.real / viewScale()); break;
    case kDimStyle: d.tolStyle = static_cast<uint8_t>(v.number); break;
    case kPrecision: d.precision = static_cast<uint8_t>(v.number); break;
    case kArrowType: d.arrowType = static_cast<uint8_t>(v.number); break;
    case kRotText: dimSetRotation(d, v.number); break;
    case kTolUpper: dimSetTolerance(d, true, s, v.number, angular); break;
    case kTolLower: dimSetTolerance(d, false, s, v.number, angular); break;
    case kDimPrec: rc = dimPrecisionFromStep(v.real, &d.precision); break;
    case kTolPrec: rc = dimPrecisionFromStep(v.real, &d.tolPrecision); break;
    case kDimPrecStr: rc = dimPrecisionFromText(s, v.number, &d.precision); break;
    case kTolPrecStr: rc = dimPrecisionFromText(s, v.number, &d.tolPrecision); break;
    case kArrowHeight: d.arrowHeight = static_cast<float>(v.real); break;
    case kArrowLength: d.arrowLength = static_cast<float>(v.real); break;
    case kDotSize: d.dotSize = static_cast<float>(v.real); break;
    case kTextPos:
      d.textPos = static_cast<uint8_t>(v.number);
      // A text position other than 0 only makes sense beside the line, so it forces rotation mode
      // 2. Position 0 leaves the mode as it was.
      if (v.number) d.textMode = static_cast<uint8_t>((d.textMode & ~kDimRotMask) | 2);
      break;
    case kTextOrient: {
      d.textOrient = static_cast<uint8_t>(v.number);
      // The mode depends on the position already stored: orientation 0 gives mode 0, another
      // orientation gives 2 when a text position is set and 1 when none is. Putting the two
      // attributes in the opposite order can therefore end in a different mode.
      const uint8_t mode = v.number == 0 ? 0 : d.textPos ? 2 : 1;
      d.textMode = static_cast<uint8_t>((d.textMode & ~kDimRotMask) | mode);
      break;
    }
    case kTolSize:
      // Checked before the value is narrowed to a byte, where 356 would otherwise turn into 100.
      if (v.number < 1 || v.number > 127) return kErrRange;
      d.tolTextPercent = static_cast<uint8_t>(v.number);
      break;
    case kBaseLead0: setBit(d.zeroFlags, kDimLeadZero, v.number); break;
    case kBaseTrail0: setBit(d.zeroFlags, kDimTrailZero, v.number); break;
    case kTolLead0: setBit(d.zeroFlags, kDimTolLeadZero, v.number); break;
    case kTolTrail0: setBit(d.zeroFlags, kDimTolTrailZero, v.number); break;
    case kTolPrecision: d.tolPrecision = static_cast<uint8_t>(v.number); break;
    case kFontName:
      if (d.text) textSetAttr(d.text, kTxAttrFontName, s, v.number, kTxAttrEnd);
      break;
    case kDimLayer: objSeams.layerNameSet(&dim->g, s, v.number); break;
    case kFontStyle:
      if (d.text) txPutStyleReal(reinterpret_cast<TextObj*>(d.text), objmPutStyleChar, "flag", v.number);
      break;
    // Side and angle are not stored. Setting one works out the other from the present length and
    // height and holds it fixed, so both fields change together.
    case kArrowAngle: arrowSideAngle(d, arrowSide(d), v.real); break;
    case kArrowSide: arrowSideAngle(d, v.real, arrowAngle(d)); break;
    case kArrowEdit: arrowEditMode = v.number; break;
    case kArrowSizeScaled: {
      const double k = viewScale();
      d.arrowHeight = static_cast<float>(d.arrowHeight / k);
      d.arrowLength = static_cast<float>(d.arrowLength / k);
      d.dotSize = static_cast<float>(d.dotSize / k);
      break;
    }
    default: break;
  }
  return rc;
}

int select(DimObj* dim, intptr_t a, intptr_t b, intptr_t c) {
  if (dim->d.text) objSend(dim->d.text, objmSelect, a, b, c);
  return parent(objmSelect, dim, a, b, c);
}

int convertUnits(DimObj* dim, intptr_t from, intptr_t to) {
  // Only zero or non-zero counts, and equal sides need no work. Non-zero stands for millimetres: a
  // tolerance of 0.5 going from 0 to 1 becomes 0.5 * 25.4 = 12.7.
  if ((from != 0) == (to != 0)) return 0;
  const double k = from ? 1 / 25.4 : 25.4;
  DimRec& d = dim->d;
  const bool angular = dimIsAngular(dim);
  for (bool upper : {true, false}) {
    char* over = upper ? d.tolUpperText : d.tolLowerText;
    float& tol = upper ? d.tolUpper : d.tolLower;
    if (over) {
      // The text is copied first, because over points at the record's own string, which
      // dimSetTolerance may replace while reading it. A typed tolerance is read again rather than
      // scaled.
      std::string text = over;
      dimSetTolerance(d, upper, text.c_str(), static_cast<int32_t>(text.size()), angular);
    } else if (!angular) {
      // An angle's tolerance is in turns, whatever the length unit.
      tol = static_cast<float>(tol * k);
    }
  }
  dim->g.flags |= kGobjChanged;
  return 0;
}

int styleGet(DimObj* dim, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  return dim->d.text ? objSend(dim->d.text, msg, a, b, c) : 0;
}

int stylePut(DimObj* dim, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (!dim->d.text) return -1;
  objUpdate(&dim->g, 1);
  const int rc = objSend(dim->d.text, msg, a, b, c);
  objSend(dim->d.text, objmSelect, 2);
  return rc;
}

bool inClass(uint16_t cls, uint16_t wanted) {
  // A class counts as a member of itself. The depth limit ends the walk even if the parent links
  // were to form a loop.
  for (int depth = 0; cls && depth < 64; ++depth, cls = objClassParent(cls))
    if (cls == wanted) return true;
  return false;
}

}  // namespace

namespace {

int feedbackSetup(DimObj* dim) {
  // The procedures find their input on the operand stack as one array in the order template, upper
  // tolerance, lower tolerance. The array must be pushed before the first of them runs.
  const std::string texts[3] = {dim->d.templ ? dim->d.templ : "", dimFeedbackTolerance(dim->d.tolUpper),
                                dimFeedbackTolerance(dim->d.tolLower)};
  FeObj elements[3];
  for (int i = 0; i < 3; ++i) feMakeString(&elements[i], texts[i].data(), static_cast<int32_t>(texts[i].size()));
  FeObj array;
  feMakeArray(&array, elements, 3);
  fePushFree(&feOperandStack, &array);
  feExecuteX(feproc::kADimenFeedback);
  feExecuteX(feproc::kFeedBoxShowDim);
  return 0;
}

const char* translated(const char* key) {
  const char* out = nullptr;
  translate(0, key, &out);
  // Without a translation the key itself is used, so a list such as "no;yes" still gives working
  // choices.
  return out ? out : key;
}

std::string toleranceText(DimObj* dim, bool upper) {
  const DimRec& d = dim->d;
  // A typed tolerance is shown exactly as typed; only without one is the number formatted, as an
  // angle or as a length depending on the class.
  if (const char* over = upper ? d.tolUpperText : d.tolLowerText) return over;
  const double tol = upper ? d.tolUpper : d.tolLower;
  char buf[64] = {};
  if (dimIsAngular(dim)) unitAngleToStr(tol, buf, sizeof buf, d.tolPrecision);
  else unitLengthToStrF(tol, buf, sizeof buf, d.tolPrecision, dimFormatFlags(d, true, unitGetFlags()));
  buf[sizeof buf - 1] = 0;
  return buf;
}

int info(DimObj* dim) {
  parent(objmInfo, dim);
  const DimRec& d = dim->d;
  // A locked dimension still lists its fields, but they are passed on as not editable.
  const int32_t edit = (dim->g.flags & kGobjLocked) ? 0 : 1;
  const bool angular = dimIsAngular(dim);
  const double scale = viewScale();
  auto text = [&](const char* name, const std::string& t) {
    objSeams.infoAddText(name, t.data(), static_cast<int32_t>(t.size()), edit);
  };
  text("text", d.templ ? d.templ : "");
  objSeams.infoAddReal("text-size", textSizeOf(d) * scale, edit);
  objSeams.infoAddChoice("dimstyle", d.tolStyle, 'I', edit, translated(angular ? "DimTolStyleA" : "DimTolStyle"));
  if (angular) objSeams.infoAddChoice("precision", d.precision, 'I', edit, translated("DimAngPrec"));
  else text("dimprecstr", dimPrecisionText(d.precision));
  objSeams.infoAddReal("arrowtype", d.arrowType, edit);
  objSeams.infoAddChoice("rottext", dimRotation(d), 'I', edit, "Horizontal;Break-in;Over;Under");
  text("tolupper", toleranceText(dim, true));
  text("tollower", toleranceText(dim, false));
  if (angular) objSeams.infoAddChoice("tol-precision", d.tolPrecision, 'I', edit, translated("DimAngPrec"));
  else text("tolprecstr", dimPrecisionText(d.tolPrecision));
  const char* noYes = translated("no;yes");
  objSeams.infoAddChoice("dim-lead0", (d.zeroFlags & kDimLeadZero) != 0, 'B', edit, noYes);
  objSeams.infoAddChoice("dim-trail0", (d.zeroFlags & kDimTrailZero) != 0, 'B', edit, noYes);
  objSeams.infoAddChoice("tol-lead0", (d.zeroFlags & kDimTolLeadZero) != 0, 'B', edit, noYes);
  objSeams.infoAddChoice("tol-trail0", (d.zeroFlags & kDimTolTrailZero) != 0, 'B', edit, noYes);
  objSeams.infoAddChoice("arrow-edit", arrowEditMode, 'I', edit, "Length&Height;Side&Angle;DotSize");
  // Only the arrow fields of the chosen edit mode are listed, and an unknown mode falls back to
  // height and length. The names match entries of kDimChkl, which is how attrPut would recognise
  // them.
  if (arrowEditMode == 1) {
    objSeams.infoAddReal("arrow-side", arrowSide(d) * scale, edit);
    objSeams.infoAddReal("arrow-angle", arrowAngle(d), edit);
  } else if (arrowEditMode == 2) {
    objSeams.infoAddReal("arrowdotsize", d.dotSize, edit);
  } else {
    objSeams.infoAddReal("arrow-height", d.arrowHeight * scale, edit);
    objSeams.infoAddReal("arrow-length", d.arrowLength * scale, edit);
  }
  objSeams.infoAddReal("toltextsize%", d.tolTextPercent, edit);
  return 0;
}


// The class's part of the document record. Older streams put the class
// version before the parent's part. The value and the line records are not
// stored: the subclass recomputes them.
constexpr uint16_t kDimClassVersion = 4;

int32_t readNestedText(DimObj* dim, IOStream* s, uint16_t version) {
  DimRec& d = dim->d;
  // Above version 4 the stream holds a whole object that objRead creates. Up to 4 it holds only
  // the text's contents, which need an existing text object to be read into, so one is made below
  // if necessary.
  if (version > 4) {
    int32_t end = 0;
    void* made = nullptr;
    const int32_t rc = objRead(s, &end, &made);
    objDeRef(&d.text);
    if (made && static_cast<GObj*>(made)->head.cls == txClass()) {
      d.text = static_cast<GObj*>(made);
      objRef(d.text);
    } else if (made) {
      // An object of another class is not kept; taking a reference and dropping it again releases
      // it.
      objRef(made);
      objDeRef(&made);
    }
    return rc < 0 ? rc : 0;
  }
  if (!d.text || d.text->head.cls != txClass()) {
    objDeRef(&d.text);
    d.text = objNew(txClass());
    if (!d.text) return -1;
    objRef(d.text);
  }
  void* slot = d.text;
  const int32_t rc = objIO(d.text, s, &slot);
  // The read may hand back a different object than it was given. The new one is referenced before
  // the old one is dropped, so the record does not point at a released object in between.
  if (slot && slot != d.text) {
    objRef(slot);
    objDeRef(&d.text);
    d.text = static_cast<GObj*>(slot);
  }
  return rc;
}

int32_t io(DimObj* dim, IOStream* s, void** slot) {
  uint16_t version = 0;
  if (s->version < 3) version = ioClassVersion(s, dimenCls, kDimClassVersion);
  const int32_t n = parent(objmIO, dim, arg(s), arg(slot));
  if (n <= 0) return n;
  if (s->version >= 3) version = ioClassVersion(s, dimenCls, kDimClassVersion);
  // Streams before version 2 have no dimen part, so what the parent read is the whole record and
  // the fields keep their present values.
  if (version < 2) return n;
  DimRec& d = dim->d;
  const bool reading = ioReading(s);
  // Written as a flag that says whether a text follows. On reading, the stream's value replaces it
  // and decides whether a nested text is read or the present one dropped.
  int32_t hasText = d.text ? 1 : 0;
  if (reading) uFree(&d.templ);
  const int32_t m = ioFormat(s, "Sffbbbbi", &d.templ, &d.tolUpper, &d.tolLower, &d.precision, &d.tolStyle,
                             &d.arrowType, &d.textMode, &hasText);
  if (m < 0) return m;
  // A tolerance that is not a finite number would spread into the formatted text, so it is
  // replaced by zero.
  if (reading && !std::isfinite(d.tolUpper)) d.tolUpper = 0;
  if (reading && !std::isfinite(d.tolLower)) d.tolLower = 0;
  if (hasText) {
    int32_t rc = 0;
    if (reading) rc = readNestedText(dim, s, version);
    else if (version > 4) rc = objWrite(d.text, s);
    else {
      void* same = d.text;
      rc = objIO(d.text, s, &same);
    }
    if (rc < 0) return rc;
  } else if (reading) {
    objDeRef(&d.text);
  }
  if (reading && d.text) {
    if (version == 3) vwReadHoldObj(d.text);
    textSetAttr(d.text, kTxAttrOneLine, 1, kTxAttrEnd);
  }
  // Neither the value nor the line records come from the stream, and this flag makes envelope or
  // dimValue ask the subclass for them.
  if (reading) dim->g.flags |= kGobjChanged;
  return n + m;
}


// Plain objects that look the same: lines in the dimension's style, the
// arrowheads as drawn, arcs, and the text last.
constexpr uint16_t kArcCopiedFlags = 0x264;

int flatten(DimObj* dim, Group** out) {
  const DimRec& d = dim->d;
  grpBegin();
  auto addLine = [&](const DimLine& l, bool solid) {
    GObj* line = nullptr;
    if (lineReMake(&line, l.p0, l.p1, &dim->g) != 0 || !line) return;
    // The low five bits of the style hold the line pattern, and clearing them makes the line
    // solid. Lines with arrowheads are made solid, while plain ones keep the dimension's pattern.
    if (solid) line->style &= static_cast<uint8_t>(~0x1f);
    grpAdd(line);
  };
  for (const DimLine* l = d.lines; l; l = l->next) {
    if (!drawnKind(l->kind)) continue;
    forArrows(d, *l, [&](const double* tip, const double* from, const double* up) {
      // Drawn arrowheads are solid; so are their objects.
      arrowMakeObjs(d.arrowType, tip, from, d.arrowLength, d.arrowHeight, d.dotSize, up,
                    static_cast<uint8_t>(dim->g.style & ~0x1f));
    });
    if (isLineKind(l->kind)) {
      addLine(*l, l->kind != kDimLine);
      continue;
    }
    GObj* arc = makeArc(l->p0, l->aux, l->p1, l->normal);
    if (!arc) continue;
    if (l->kind != kDimArcPlain) {
      arc->style = dim->g.style;
      // Bits in the mask come from the dimension, the others stay as makeArc set them. With arc
      // flags 0x007 and dimension flags 0x061 the result is 0x003 | 0x060 = 0x063.
      arc->flags = static_cast<uint16_t>((arc->flags & ~kArcCopiedFlags) | (dim->g.flags & kArcCopiedFlags));
      arc->layer = dim->g.layer;
      arc->viewNo = dim->g.viewNo;
    }
    grpAdd(arc);
  }
  if (d.text) {
    // The group receives the dimension's own text object, not a copy, so the layer and view set
    // here also change the text the dimension still holds.
    d.text->layer = dim->g.layer;
    d.text->viewNo = dim->g.viewNo;
    grpAdd(d.text);
  }
  *out = grpEnd();
  return 0;
}

// --- Built-ins -------------------------------------------------------------------

int aDimenDefault(void** out) {
  *out = grpObj(&defaultRec->g);
  return 0;
}

int aSetDimenDefaults(void* q) {
  dimSetDefaults(static_cast<Group*>(q));
  return 0;
}

int aDimPrefActivate(int32_t on) {
  prefActive = on;
  return 0;
}

int aOverDimenText(const FeArgSlot* screen, int32_t* over) {
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  *over = dimFindTextAt(pixel) != nullptr;
  return 0;
}

int32_t lastOver = -1;
// Calls the hook only when the pointer moves onto or off a dimension text, not at every movement.
// The start value -1 differs from both answers, so the first call reports in either case;
// aDimenTrack sets it again for each run.
int32_t trackGate(const int32_t point[2], void*) {
  const int32_t over = dimFindTextAt(point) != nullptr;
  if (over != lastOver) {
    lastOver = over;
    feProcRunInt(feproc::kDimenTrackHook, over);
  }
  return over ? 0 : -1;
}

int aDimenTrack() {
  lastOver = -1;
  ieRun(trackGate, nullptr);
  return 0;
}

int aDimenDragText(const FeArgSlot* screen) {
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  GObj* obj = dimFindTextAt(pixel);
  if (!obj) return 0;
  auto* dim = reinterpret_cast<DimObj*>(obj);
  // The mask names point 0 alone, and the flags change from the whole object being selected to
  // points being selected, so the drag applies to that point. objSelect afterwards selects the
  // dimension again.
  dim->d.pointMask = 1;
  obj->flags &= static_cast<uint16_t>(~kGobjSelected);
  obj->flags |= kGobjPtsSelected;
  // The drag takes and drops a reference of its own: ours keeps the group.
  Group* g = grpObj(obj);
  objRef(g);
  double start[3];
  vwScreenToWPlane(pixel, start);
  ptDragXform(start, pixel, 0, 0, g);
  objSelect(obj, 1);
  objDeRef(&g);
  return 0;
}

struct FindText {
  int32_t point[2];
  GObj* found;
};

int findTextIn(GObj* obj, void* data) {
  auto* f = static_cast<FindText*>(data);
  if (obj->flags & (kGobjHidden | kGobjMasked)) return 0;
  if (!(obj->flags & kGobjSelected) || !dimIsDimension(obj)) return 0;
  // View number 0 passes in whatever view is current; another number must be that of the current
  // model view.
  if (obj->viewNo != 0 && obj->viewNo != viewSeams.vwGetCurModelNo()) return 0;
  auto* dim = reinterpret_cast<DimObj*>(obj);
  if (!dim->d.text) return 0;
  const double half = textSizeOf(dim->d) / 2;
  const double margin[2] = {half, half};
  double c[12];
  textCorners(dim->d.text, c, margin);
  int32_t px[4][2];
  for (int i = 0; i < 4; ++i) vwWorldToPixel(c + 3 * i, px[i]);
  int32_t left = 0;
  // Counts the edges that have the point on their left. Inside a convex frame the answer is the
  // same for all four, 4 or 0 depending on which way the corners run on screen, so rotated and
  // mirrored texts work too; a count of 1 to 3 means outside.
  for (int i = 0; i < 4; ++i) left += scrPtLeftOf(f->point, px[i], px[(i + 1) % 4]);
  if (left == 0 || left == 4) f->found = obj;
  return 0;
}

bool linearKind(const char* cls) {
  return !std::strcmp(cls, "ldimen") || !std::strcmp(cls, "raddimen") || !std::strcmp(cls, "diadimen");
}

GObj* textOfDim(GObj* obj) { return dimIsDimension(obj) ? reinterpret_cast<DimObj*>(obj)->d.text : nullptr; }

}  // namespace

// Feedback tolerances: three decimals, a leading "0" before the point dropped.
std::string dimFeedbackTolerance(double tol) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", tol);
  std::string s = buf;
  // Only a zero directly before the point goes, after a minus sign if there is one: 0.125 gives
  // ".125", -0.5 gives "-.500", and 1.25 stays "1.250".
  const size_t at = s[0] == '-' ? 1 : 0;
  if (s.compare(at, 2, "0.") == 0) s.erase(at, 1);
  return s;
}

uint16_t dimenClass() { return dimenCls; }
uint16_t adimenClass() { return adimenCls; }
void dimSetAdimenClass(uint16_t cls) { adimenCls = cls; }
bool dimIsDimension(const GObj* obj) { return obj && dimenCls && inClass(obj->head.cls, dimenCls); }
bool dimIsAngular(const DimObj* dim) { return dim && adimenCls && inClass(dim->g.head.cls, adimenCls); }

DimObj* dimDefault() { return defaultRec; }

// Only the dimen part is copied (through the class itself): the default
// record has no room for a subclass's fields.
void dimSetDefaults(const Group* g) {
  // The members are taken in turn, so with several dimensions in the group the last one visited
  // supplies the defaults. The default record itself is skipped, as it can be in the group that
  // aDimenDefault returns.
  grpForEach(g, [](GObj* m) {
    if (!dimIsDimension(m) || m == &defaultRec->g) return 0;
    GObj* slot = &defaultRec->g;
    objMeth(dimenCls, objmCopy, m, arg(&slot));
    // The copy may carry over the member's subclass id; with that left in place, messages would
    // reach a subclass handler that expects fields this record lacks.
    defaultRec->g.head.cls = dimenCls;
    return 0;
  });
}
int32_t dimPrefActive() { return prefActive; }

DimDrawSeams dimDrawSeams = kDimDrawSeams;

void noSubclass() {}
// dimInit calls these entries without a test, so an unused one holds a function that does nothing
// rather than null. A replacement must be in place before dimInit runs.
constexpr DimSubclassSeams kNoSubclasses = {
    .ldimenInit = noSubclass,
    .rdimenInit = rdimenInit,
    .adimenInit = noSubclass,
    .arclendiInit = noSubclass,
};
DimSubclassSeams dimSubclassSeams = kNoSubclasses;
void dimSubclassSeamsReset() { dimSubclassSeams = kNoSubclasses; }
void dimDrawSeamsReset() { dimDrawSeams = kDimDrawSeams; }

int32_t scrPtLeftOf(const int32_t p[2], const int32_t a[2], const int32_t b[2]) {
  // Differences are taken in 64 bits, since two 32-bit coordinates can lie too far apart for 32.
  // For a (0,0), b (10,0) and p (5,5) the cross product is 10 * 5 - 0 * 5 = 50, so the answer is
  // 1; a point on the line gives 0.
  auto d = [](int32_t x, int32_t y) { return static_cast<int64_t>(x) - y; };
  const int64_t cross = d(b[0], a[0]) * d(p[1], a[1]) - d(b[1], a[1]) * d(p[0], a[0]);
  return cross > 0;
}

GObj* dimFindTextAt(const int32_t point[2]) {
  Sieve* sieve = sieveCurrent();
  if (!sieve) return nullptr;
  FindText f{{point[0], point[1]}, nullptr};
  // The sieve only narrows the choice to objects near the pixel, with a box reaching one pixel to
  // each side. findTextIn makes the actual decision against the text's frame.
  const RECT box{point[0] - 1, point[1] - 1, point[0] + 1, point[1] + 1};
  sieveEnum(sieve, findTextIn, &f, 0, &box, 0, 0);
  return f.found;
}

int32_t dimValueInfo(GObj* dim, int32_t* kind, const char** text, int32_t* length, double points[5][3]) {
  DimValueQuery q{};
  // The points are cleared first, so those a subclass does not fill read as zero. The caller must
  // provide room for five, while the other outputs may be null.
  for (int i = 0; i < 5; ++i) {
    vectZero3(points[i]);
    q.points[i] = points[i];
  }
  objSend(dim, objmDimValue, arg(&q));
  if (kind) *kind = q.kind;
  if (text) *text = q.text ? q.text : "";
  if (length) *length = q.text ? q.length : 0;
  return q.text ? q.length : 0;
}

double* dimValue(GObj* obj) {
  // The result lives in one static variable: the next call overwrites it, so a caller comparing
  // two dimensions must copy the first value. Other objects give zero.
  static double value = 0;
  value = 0;
  if (!dimIsDimension(obj)) return &value;
  auto* dim = reinterpret_cast<DimObj*>(obj);
  // A changed dimension is brought up to date first, since the stored value is only as recent as
  // the last rebuild.
  if (obj->flags & kGobjChanged) objChanged(obj, 0);
  int32_t kind = 0;
  double pts[5][3];
  dimValueInfo(obj, &kind, nullptr, nullptr, pts);
  const char* templ = dim->d.templ ? dim->d.templ : "";
  // A '#' in the template stands for the measured value, so the stored number is used. Without it
  // the typed text is read as a number, which may differ from the geometry. Kind 4 is an angle in
  // turns, so 0.25 leaves here as 90 degrees.
  if (std::strchr(templ, '#')) value = dim->d.value;
  else if (kind == 4) aStringToAngle(templ, static_cast<int32_t>(std::strlen(templ)), &value);
  else aStringToLength(templ, static_cast<int32_t>(std::strlen(templ)), &value);
  if (kind == 4) value *= 360;
  return &value;
}

int32_t dimShownText(GObj* obj, const char** text, int32_t* length) {
  *text = "";
  *length = 0;
  if (!dimIsDimension(obj)) return 0;
  auto* dim = reinterpret_cast<DimObj*>(obj);
  // With a '#' the result is 1 while the text stays empty and its length zero. Only a template
  // without it has its shown text fetched.
  if (dim->d.templ && std::strchr(dim->d.templ, '#')) return 1;
  double pts[5][3];
  int32_t kind = 0;
  return dimValueInfo(obj, &kind, text, length, pts);
}

// Over and under are both stored as mode 2 and differ only in the text position, so bit 1 of the
// position has to be looked at before the mode bits. This undoes what dimSetRotation stores for 3.
int32_t dimRotation(const DimRec& d) { return d.textPos & 0x2 ? 3 : d.textMode & kDimRotMask; }

void dimSetRotation(DimRec& d, int32_t mode) {
  d.textMode = static_cast<uint8_t>((d.textMode & ~kDimRotMask) | (mode & kDimRotMask));
  if (mode == 0 || mode == 1) {
    d.textPos = 0;
    d.textOrient = 0;
  } else if (mode == 2) {
    d.textMode = 2;
    d.textPos = 1;
    d.textOrient = 2;
  } else if (mode == 3) {
    d.textMode = 2;
    d.textPos = 2;
    d.textOrient = 3;
  }
}

DimObj* dimLineAdd(DimObj* dim, int32_t kind, const double* p0, const double* p1, const double* aux,
                   const double* normal) {
  dimLineListAdd(&dim->d.lines, kind, p0, p1, aux, normal);
  return dim;
}

void dimLineListAdd(DimLine** lines, int32_t kind, const double* p0, const double* p1, const double* aux,
                    const double* normal) {
  DimLine* l = nullptr;
  // The points are copied into the new record, so callers may pass temporary arrays. Records go in
  // at the head of the list, which means they are drawn in the reverse of the order they were
  // added.
  uAllocT(&l, nullptr, 1);
  l->kind = kind;
  vectCopy3(p0, l->p0);
  vectCopy3(p1, l->p1);
  if (isLineKind(kind)) {
    for (int i = 0; i < 3; ++i)
      if (std::fabs(p0[i]) > kBadCoordinate || std::fabs(p1[i]) > kBadCoordinate) uError(0, "TBad vect", nullptr);
    if (kind != kDimLine) {
      if (aux) vectCopy3(aux, l->aux);
      else {
        // Without an aux the line's direction is crossed with the z axis: (1,0,0) gives (0,-1,0),
        // which forArrows negates to an up of (0,1,0).
        double d[3];
        const double z[3] = {0, 0, 1};
        vectCross(vectSub3(p1, p0, d), z, l->aux);
      }
    }
  } else {
    if (aux) vectCopy3(aux, l->aux);
    if (normal) vectCopy3(normal, l->normal);
    double e[3], f[3], n[3], u[3];
    // The normal is worked out from the two radii, and the one passed in only settles its sign.
    // Ends at (1,0) and (0,1) about the origin give +z; a passed -z flips that, and the arc runs
    // the long way, 0.75 turns.
    vectCross(vectSub3(l->p0, l->aux, e), vectSub3(l->p1, l->aux, f), n);
    vectNorm3(n, u);
    // Radii in one line, as for a half circle or equal ends, have no cross product, and the passed
    // normal is kept; without it such an arc would have no plane.
    if (vectDot3(u, u) > 0.5) {
      if (vectDot3(u, l->normal) < 0) vectNeg3(u, u);
      vectCopy3(u, l->normal);
    }
  }
  l->next = *lines;
  *lines = l;
}

void dimLinesFree(DimObj* dim) { dimLineListFree(&dim->d.lines); }

void dimLineListFree(DimLine** lines) {
  // The head moves on before its record is freed, so the list stays whole throughout and ends up
  // null.
  while (DimLine* l = *lines) {
    *lines = l->next;
    uFree(&l);
  }
}

void dimFrameText(DimObj* dim, const double c[12]) {
  if (dim->d.tolStyle == kDimTolBox) {
    for (int i = 0; i < 4; ++i) dimLineAdd(dim, kDimLine, c + 3 * i, c + 3 * ((i + 1) % 4), nullptr, nullptr);
  } else if (dim->d.tolStyle == kDimTolUnderline) {
    // Corners 2 and 3 are the bottom edge of the frame, so the order in which the corners arrive
    // matters here though not for the box.
    dimLineAdd(dim, kDimLine, c + 6, c + 9, nullptr, nullptr);
  }
}

void dimResetFromUnits(DimObj* dim) {
  DimRec& d = dim->d;
  dim->g.style &= 0x1f;
  const int32_t mode = d.textMode & kDimRotMask;
  if (mode == 0 || mode == 1) d.textPos = 0, d.textOrient = 0;
  else if (mode == 2) d.textPos = 1, d.textOrient = 2;
  d.tolPrecision = d.precision;
  d.zeroFlags = unitGetFlags() & kUnitLeadZero ? 15 : 10;
  // Refreshed before arrowDimsV, which derives the arrow sizes from this very field.
  d.textSize = static_cast<float>(textSizeOf(d));
  float length = 0, height = 0, width = 0;
  arrowDimsV(&d.textSize, d.arrowType, &length, &height, &width);
  d.arrowLength = length;
  d.arrowHeight = height;
  d.dotSize = width;
}

void dimXformScale(DimObj* dim, const double* m, GObj** result) {
  const double y[3] = {0, 1, 0};
  double img[3];
  // The scale is the length of the transformed unit y vector. A matrix that stretches x by 3 and y
  // by 2 gives 2, so a text size of 10 becomes 20 and the arrowheads grow alike; the measured
  // value and the tolerances are left alone.
  const double k = vectMag3(vectXform0(y, m, img));
  DimRec& d = dim->d;
  d.textSize = static_cast<float>(d.textSize * k);
  d.arrowHeight = static_cast<float>(d.arrowHeight * k);
  d.arrowLength = static_cast<float>(d.arrowLength * k);
  d.dotSize = static_cast<float>(d.dotSize * k);
  GObj* same = d.text;
  // A text that cannot be transformed clears the caller's result, while the sizes above have
  // already been scaled.
  if (d.text && objXform(d.text, m, &same, 0) != 0 && result) *result = nullptr;
}

void dimXformNormal(double normal[3], const double* m) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double a[3], b[3], ta[3], tb[3], n[3];
  // Two directions in the plane are transformed and crossed again, because a normal sent straight
  // through a skewed or unevenly scaled matrix would no longer stand upright on the plane. A
  // mirror in x turns +z into -z this way, which keeps the arc's direction right.
  vectCross(normal, x, a);
  // A normal along x has no cross product with x, so y takes its place.
  if (vectMag3(a) < 1e-8) vectCross(normal, y, a);
  vectCross(normal, a, b);
  vectXform0(a, m, ta);
  vectXform0(b, m, tb);
  vectCross(ta, tb, n);
  // If the matrix flattens the plane there is no direction to take, and the old normal stays.
  if (vectMag3(n) > 1e-8) vectNorm3(n, normal);
}

void dimEyedropperCopy(GObj* source, GObj* target, const char* sourceClass, const char* targetClass) {
  if (!dimIsDimension(source) || !dimIsDimension(target) || source == target) return;
  const DimRec& s = reinterpret_cast<DimObj*>(source)->d;
  DimRec& t = reinterpret_cast<DimObj*>(target)->d;
  // The text object is only taken over when the target already has one; the template and tolerance
  // texts are copied in either case.
  copyTexts(s, t, t.text != nullptr);
  copyLook(s, t);
  t.dotSize = static_cast<float>(0.75 * s.textSize);
  target->style = source->style;
  target->color = source->color;
  // A value measured as a length means nothing to a dimension that measures in turns, so it passes
  // only between linear classes, together with the tolerance precision.
  if (sourceClass && targetClass && linearKind(sourceClass) && linearKind(targetClass)) {
    t.value = s.value;
    t.tolPrecision = s.tolPrecision;
  }
  target->flags |= kGobjChanged;
}

void dimConnect() {
  ptSelSeams.copyDimension = dimEyedropperCopy;
  selPolySeams.dimText = textOfDim;
}

GObj* adimflags(GObj* dim, int32_t bits) {
  // Bits are only added to the mask, not cleared, and an object that is not a dimension comes back
  // unchanged.
  if (dimIsDimension(dim)) reinterpret_cast<DimObj*>(dim)->d.pointMask |= static_cast<uint16_t>(bits);
  return dim;
}
// Plug-ins know the one function under both names.
GObj* ldimflags(GObj* dim, int32_t bits) { return adimflags(dim, bits); }

int32_t dimenMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* dim = static_cast<DimObj*>(rec);
  // The arguments are pointers or plain numbers depending on the message, so each case must cast
  // them to what its handler takes. objmChanged and objmDimValue have no case here: rebuilding the
  // lines and answering the value are the subclass's part.
  switch (msg) {
    case objmFree: return freeDim(dim, a, b, c);
    case objmAttrGet: return attrGet(dim, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(dim, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newDim(rec, a, b, c);
    case objmDraw: return draw(dim, a, b, c);
    case objmEnvelope: return envelope(dim, reinterpret_cast<double*>(a));
    case objmCopy: return copy(dim, reinterpret_cast<GObj**>(a));
    case objmIO: return io(dim, reinterpret_cast<IOStream*>(a), reinterpret_cast<void**>(b));
    case objmNearest2d: return nearest(dim, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmSelect: return select(dim, a, b, c);
    case objmBoxTest: return dim->d.text ? objSend(dim->d.text, msg, a, b, c) : 0;
    case objmViewBound: return 1;
    case objmConvertUnits: return convertUnits(dim, a, b);
    case objmCompare: return -1;
    case objmInfo: return info(dim);
    case objmFlatten: return flatten(dim, reinterpret_cast<Group**>(a));
    case objmFeedbackSetup: return feedbackSetup(dim);
    case objmGetStyleText:
    case objmGetStylePara:
    case objmGetStyleChar: return styleGet(dim, msg, a, b, c);
    case objmPutStyleText:
    case objmPutStylePara:
    case objmPutStyleChar: return stylePut(dim, msg, a, b, c);
    default: return parent(msg, rec, a, b, c);
  }
}

void dimInit(uint16_t parentClass) {
  parentCls = parentClass;
  // Freed first, so a second start builds the attribute table anew instead of adding to the old
  // one. The parent's id above must be set before the class is registered with it.
  uiAChklFree(&dimChkl);
  uiDefAChkl(&dimChkl, kDimChkl);
  dimenCls = objClassDefD("dimen", parentCls, dimenMethod);
  if (!defaultRec) {
    uAllocT(&defaultRec, nullptr, 1);
    defaultRec->g.head.cls = dimenCls;
    // Starting with eight references, the record outlasts the groups that aDimenDefault puts it
    // in. dimClose frees it directly, whatever the count.
    defaultRec->g.head.ref = 8;
    DimRec& d = defaultRec->d;
    strMake("#", 1, &d.templ);
    d.precision = 3;
    d.tolPrecision = 3;
    d.tolTextPercent = 100;
    defaultRec->g.style = static_cast<uint8_t>((defaultRec->g.style & 0x1f) | (1 << 5));
  }
  feInstallOpDS<aDimenDefault>("aDimenDefault", "!#Q");
  feInstallOpDS<aSetDimenDefaults>("aSetDimenDefaults", "!Q[group]");
  feInstallOpDS<aDimenTrack>("aDimenTrack", "!");
  feInstallOpDS<aOverDimenText>("aOverDimenText", "!A{II}#B");
  feInstallOpDS<aDimenDragText>("aDimenDragText", "!A{II}");
  feInstallOpDS<aDimPrefActivate>("aDimPrefActivate", "!B");
  // The subclasses come last, when the class id they derive from and the default record exist.
  dimSubclassSeams.ldimenInit();
  dimSubclassSeams.rdimenInit();
  dimSubclassSeams.adimenInit();
  dimSubclassSeams.arclendiInit();
}

void dimClose() {
  uiAChklFree(&dimChkl);
  rdimenClose();
  if (defaultRec) {
    // What the record owns is released before the record itself, since its pointers are the only
    // way to reach those parts.
    objDeRef(&defaultRec->d.text);
    freeStrings(defaultRec->d);
    dimLinesFree(defaultRec);
    uFree(&defaultRec);
  }
  arrowEditMode = 0;
  prefActive = 0;
  // A later start registers the classes anew; a stale id would make another
  // class angular.
  adimenCls = 0;
}
