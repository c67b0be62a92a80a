/*
 * Measures the distance between two points along a direction and lays out the value text, the
 * arrowed line and the extension lines that show it. Messages arrive in ldimenMethod, which hands
 * the ones it has no case for to the parent class. The text position exists twice, as a point and
 * as textParam with offset: ldimPlaceText goes from the pair to the point, ldimDeriveParam from
 * the point to the pair, and recompute then rebuilds value, text and lines from the points. The
 * program-wide ldimState carries the last text position, the reference line and the minimum length
 * from one dimension to the next. ldimenInit has to run before a dimension can be made.
 */
#include "dimension/ldimen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "dimension/adimen.h"
#include "dimension/dimarc.h"
#include "dimension/dimenframe.h"
#include "dimension/dimtext.h"
#include "dimension/rdimen.h"
#include "fe/array.h"
#include "fe/op.h"
#include "fe/script.h"
#include "model/achkl.h"
#include "model/group.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "text/txapic.h"
#include "view/vwview.h"
#include "view/wplane.h"

// The text parameter and the offset are what the text point is made from;
// a drag of the text point re-derives them, and every change of the points
// re-places the text from them.

LDimState ldimState;

namespace {

// Zero until ldimenInit has run and again after ldimenClose; ldimOf answers null while it is zero.
uint16_t ldimenCls = 0;
AChklEntry* chkl = nullptr;

// Ids shared by attrGet and attrPut. kPt1 and kEndPt both stand for the second point, and
// kDimFlags writes the mask of selected points.
enum LDimAttr : int16_t {
  kOffset = 6, kDimType = 7, kPt0 = 9, kPt1 = 10, kEndPt = 11, kTextPt = 22, kDimVect = 23, kArrowPt0 = 24,
  kArrowPt1 = 25, kWitLine = 28, kWitOffset = 33, kLeadOffset = 34, kFtxOffset = 36, kStxOffset = 37,
  kOutsideOffset = 38, kAutoOutside = 39, kAutoStyle = 40, kTextOffset = 41, kTextBaseOffset = 42,
  kOutsideValue = 47, kDimFlags = 62,
};
// Several names may lead to one id, so a new spelling needs only a new row. The labels used in
// info are names from this table too. The row with the null name ends it.
constexpr AChklDef kChkl[] = {
    {kOffset, "dimoffset", "R"},        {kOffset, "text-offset", "R"},     {kOffset, "First Offset", "R"},
    {kDimType, "dimtype", "I"},         {kPt0, "pt0", "3W"},               {kPt1, "pt1", "3W"},
    {kEndPt, "endpt", "3W"},            {kTextPt, "textpt", "3W"},         {kDimVect, "dimvect", "3V"},
    {kArrowPt0, "arrowpt0", "3W"},      {kArrowPt1, "arrowpt1", "3W"},     {kWitLine, "witline", "I"},
    {kWitLine, "witness-line", "I"},    {kWitOffset, "witoffset", "R"},    {kWitOffset, "gap", "R"},
    {kLeadOffset, "leadoffset", "R"},   {kLeadOffset, "extension", "R"},   {kFtxOffset, "ftxoffset", "R"},
    {kStxOffset, "stxoffset", "R"},     {kOutsideOffset, "outsideoffset", "R"},
    {kAutoOutside, "autooutside", "R"}, {kAutoStyle, "autostyle", "I"},    {kAutoStyle, "solid-leader", "I"},
    {kTextOffset, "textoffset", "R"},   {kTextOffset, "head room", "R"},   {kTextBaseOffset, "textbaseoffset", "R"},
    {kTextBaseOffset, "Text Offset", "R"}, {kOutsideValue, "outsidevalue", "R"},
    {kOutsideValue, "arrow-leader", "R"}, {kDimFlags, "dimflags", "I"},  {0, nullptr, nullptr},
};

constexpr int32_t kJustRight = 51, kJustLeft = 19, kJustOver = 33, kJustUnder = 36, kJustCentre = 35;
constexpr int32_t kErrTypeCheck = 269;
constexpr int32_t kValueKind = 5;
constexpr const char* kObliqueOutOfDate = "TOblique dimension out of date";

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return dimenMethod(rec, msg, a, b, c);
}
// The cast holds only while LDimObj begins with the same fields as DimObj.
DimObj* dimOf(LDimObj* l) { return reinterpret_cast<DimObj*>(l); }

void pt(const Vertex* v, double out[3]) { vertexPoint(v, out); }
void setPt(Vertex** slot, const double p[3]) {
  double q[3];
  vectCopy3(p, q);
  vertexSet(q, slot);
}
// Signed distance from a to b along v. It is a true length only when v is a unit vector, which is
// why frameOf normalises its axes.
double along(const double v[3], const double a[3], const double b[3]) {
  double d[3];
  return vectDot3(v, vectSub3(b, a, d));
}
// unit(v), else the fallback (coincident points, an unset direction).
void unitOr(const double v[3], const double fallback[3], double out[3]) {
  if (!dimUnit(v, out)) vectCopy3(fallback, out);
}
void workPlane(double x[3], double y[3], double n[3]) {
  vwWPVect(0, x);
  vwWPVect(1, y);
  vwWPVect(2, n);
}

double textSizeOf(const LDimObj* l) { return dimTextSize(l->d); }
double arrowLengthOf(const LDimObj* l, double size) {
  double arrow[2];
  arrowSize(l->d.arrowType, size, arrow);
  return arrow[0];
}
// The rotation mode itself; over and under are told by textPos.
int32_t rotation(const LDimObj* l) { return l->d.textMode & kDimRotMask; }

// A snapshot of the three vertices. It does not follow a later setPt, so code that moves a point
// must build a new Points or update its copy as well.
struct Points {
  double first[3], second[3], text[3];
  explicit Points(const LDimObj* l) {
    pt(l->firstPt, first);
    pt(l->secondPt, second);
    pt(l->textPt, text);
  }
};

// --- The frame -----------------------------------------------------------------------

void frameOf(LDimObj* l, double m[3], double e[3], double n[3]) {
  // m is the measuring direction, e the direction of the extension lines and n the normal.
  // Vertical and horizontal dimensions read the current work plane on each call, so their frame
  // turns when the work plane does; the other types take theirs from stored directions.
  double wx[3], wy[3], wn[3], v[3];
  workPlane(wx, wy, wn);
  const Points p(l);
  switch (l->dimType) {
    case kLDimVertical:
      // Minus y with x as the extension direction keeps m x e equal to the plane's normal, the
      // same as in the horizontal case.
      vectNeg3(wy, m);
      vectCopy3(wx, e);
      vectCross(m, e, n);
      break;
    case kLDimHorizontal:
      vectCopy3(wx, m);
      vectCopy3(wy, e);
      vectCross(m, e, n);
      break;
    case kLDimPointToPoint: {
      vectCopy3(l->dirVect, n);
      // The stored normal should have length 1. A squared length under 0.25 counts as unset: it is
      // reported once until ldimState is reset, and world z is used instead.
      if (vectDot3(n, n) < 0.25) {
        if (!ldimState.obliqueReported) uError(0, kObliqueOutOfDate, nullptr);
        ldimState.obliqueReported = true;
        vectSet3(n, 0, 0, 1);
      }
      vectNorm3(n, n);
      unitOr(vectSub3(p.second, p.first, v), wx, m);
      vectCross(n, m, v);
      // When the measured line runs along the normal the cross product vanishes, so world axes are
      // tried in turn until one gives a usable e. For m = (0, 0, 1) the x axis already does.
      const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (int i = 0; i < 3 && vectDot3(v, v) <= 0.25; ++i) {
        vectCopy3(axes[i], n);
        vectCross(n, m, v);
      }
      unitOr(v, wy, e);
      break;
    }
    // m comes out of the points, so it runs from the first towards the second. With first (0, 0),
    // second (4, 3) and e = (0, 1), n is (0, 0, 1), m is (1, 0, 0) and the value will be 4, not 5.
    case kLDimPerpendicular:
      unitOr(l->dirVect, wy, e);
      unitOr(vectCross(vectSub3(p.second, p.first, v), e, v), wn, n);
      unitOr(vectCross(e, n, v), wx, m);
      break;
    // Aligned and ordinate dimensions store both directions, which need not be perpendicular to
    // each other; only their lengths are corrected here.
    default: {
      unitOr(l->dirVect, wy, e);
      double md[3];
      pt(l->measureDir, md);
      unitOr(md, wx, m);
      unitOr(vectCross(m, e, v), wn, n);
      break;
    }
  }
  // The work plane itself may be all that is left.
  unitOr(m, wx, m);
  unitOr(e, wy, e);
  unitOr(n, wn, n);
}

// The text's axes, turned towards the viewer unless they are stored.
void textAxes(LDimObj* l, const double m[3], const double e[3], double x[3], double y[3]) {
  // Rotation mode 0 uses the stored axes as they are, without turning them for the view.
  if (rotation(l) == 0) {
    pt(l->textAxisX, x);
    pt(l->textAxisY, y);
    return;
  }
  // Ordinate text runs along the leader, so its x axis is the extension direction; the other types
  // write along the dimension line.
  if (l->dimType == kLDimOrdinate) {
    vectCopy3(e, x);
    vectNeg3(m, y);
  } else {
    vectCopy3(m, x);
    vectCopy3(e, y);
  }
  double eye[3];
  // Without a view normal there is nothing to turn towards, and the axes stay as the frame gave
  // them.
  if (vwGetViewNormal(eye) != 0) return;
  double first[3], tip[3], s0[3], sx[3], sy[3], xs[3], ys[3], z[3];
  pt(l->firstPt, first);
  vwWorldToScreen(first, s0);
  vwWorldToScreen(vectAdd3(first, x, tip), sx);
  vwWorldToScreen(vectAdd3(first, y, tip), sy);
  vectSub3(sx, s0, xs);
  vectSub3(sy, s0, ys);
  // Text that would run leftwards on the screen is reversed. Text that is nearly upright on the
  // screen is reversed when its screen y grows, so that upright text settles on one reading
  // direction instead of flickering between two.
  if (xs[0] < 0 || (3 * xs[0] < 1e-6 && xs[1] > 0)) {
    vectNeg3(x, x);
    vectNeg3(xs, xs);
  }
  // xs was reversed together with x, so this tests the final direction. With x at (1, 0) and y at
  // (0, -1) on the screen the product is +1 and y stays; with y at (0, 1) it is -1 and y is
  // reversed, which keeps the text from being mirrored.
  vectCross(ys, xs, z);
  if (z[2] < 0) vectNeg3(y, y);
}

// --- Text placement --------------------------------------------------------------------

double textMargin(const LDimObj* l, double size, double margin[2]) {
  // A negative headRoom means unset. For size 10 the margins are 5 and 5, and with headRoom 2 they
  // are 5 and 2.
  margin[0] = size / 2;
  margin[1] = l->headRoom >= 0 ? l->headRoom : size / 2;
  return margin[0];
}

void putText(LDimObj* l, const double at[3], int32_t justify, const double x[3], const double y[3]) {
  if (!l->d.text) return;
  const double axes[6] = {x[0], x[1], x[2], y[0], y[1], y[2]};
  double a[3];
  vectCopy3(at, a);
  textSetAttr(l->d.text, kTxAttrJustify, justify, kTxAttrAxes, axes, kTxAttrAnchor, a, kTxAttrEnd);
}

// Rotation mode 2: over or under the dimension line through the text point.
void placeOverUnder(LDimObj* l, const double text[3], const double e[3], const double x[3], const double y[3]) {
  // With neither bit set the text object stays where it is.
  const uint8_t pos = l->d.textPos;
  if (!(pos & 0x3)) return;
  double dist = l->textBaseOffset >= 0 ? l->textBaseOffset : dimTextHeight(dimOf(l), 0.7);
  const double ey = vectDot3(e, y);
  // The distance is laid along e, but over and under are meant as the reader sees them, along the
  // text's y. When e and y point opposite ways the sign changes, so bit 0x1 ends on the +y side
  // and bit 0x2 on the -y side.
  if (((pos & 0x2) && ey > 0) || ((pos & 0x1) && ey < 0)) dist = -dist;
  double at[3];
  for (int k = 0; k < 3; ++k) at[k] = text[k] + dist * e[k];
  putText(l, at, (pos & 0x1) ? kJustOver : kJustUnder, x, y);
}

void placeAt(LDimObj* l, const double text[3], const double m[3], const double e[3], const double x[3],
             const double y[3], const double second[3]) {
  if (l->dimType == kLDimOrdinate) {
    // The angle between m and the text's y axis as a part of a full turn, from 0 to 0.5. Below
    // 0.125 or above 0.375 the text runs within 45 degrees of the leader's direction and is
    // justified at its near end; stored axes lying across the leader get centred text.
    const double turns = std::fabs(std::atan2(vectDot3(m, x), vectDot3(m, y))) / (2 * std::numbers::pi);
    int32_t justify = kJustCentre;
    if (rotation(l) != 0 || turns < 0.125 || turns > 0.375)
      justify = along(x, second, text) > 0 ? kJustLeft : kJustRight;
    putText(l, text, justify, x, y);
  } else if (rotation(l) == 2) {
    placeOverUnder(l, text, e, x, y);
  } else {
    putText(l, text, kJustCentre, x, y);
  }
}

// The base point of the dimension line.
const double* basePoint(const LDimObj* l, const Points& p, const double e[3]) {
  // The offset counts from the point farther along e when it is zero or positive, and from the
  // nearer one when negative, so it measures outwards from the pair. With points at heights 0 and
  // 5, offset 7 leads to 12 and offset -3 to -3.
  const bool secondFarther = vectDot3(e, p.second) > vectDot3(e, p.first);
  return secondFarther != (l->offset >= 0) ? p.first : p.second;
}

// Where the line through a along da meets the line through b along db; the
// foot of b on the first line when they are parallel.
void meet(const double a[3], const double da[3], const double b[3], const double db[3], double out[3]) {
  double ta = 0, tb = 0, pa[3], pb[3];
  if (geomSegSegIntersect(a, da, b, db, &ta, pa, &tb, pb) >= 0 && std::isfinite(ta)) {
    vectCopy3(pa, out);
    return;
  }
  // The lower bound on the divisor keeps a zero da from dividing by zero; the result is then a
  // itself.
  const double t = along(da, a, b) / std::max(vectDot3(da, da), 1e-300);
  for (int k = 0; k < 3; ++k) out[k] = a[k] + t * da[k];
}

// --- Recompute ---------------------------------------------------------------------------

struct Layout {
  // Works on one snapshot of the points. Whoever moves p.text must call ends and then place again,
  // since the feet and the text corners are derived from it.
  LDimObj* l;
  Points p;
  double m[3], e[3], n[3], x[3], y[3];
  double size, arrowLength, margin[2];
  double mm[3];  // m turned so that the measured length is positive (ordinates keep m)
  double pEnd[3], qEnd[3];
  double corners[12];

  explicit Layout(LDimObj* dim) : l(dim), p(dim) {
    size = textSizeOf(l);
    arrowLength = arrowLengthOf(l, size);
    textMargin(l, size, margin);
    frameOf(l, m, e, n);
    textAxes(l, m, e, x, y);
    vectCopy3(m, mm);
  }
  // Signed distances in front of the planes B (through the first point)
  // and C (through the second).
  double inB(const double v[3]) const { return along(mm, p.first, v); }
  double inC(const double v[3]) const { return -along(mm, p.second, v); }
  // Projects both measured points onto the line through the text point along m. With text (5, 10),
  // m = (1, 0) and first (0, 0), the distance is -5 and pEnd is (0, 10). The sign of m does not
  // matter here, so m serves as well as mm.
  void ends() {
    for (int k = 0; k < 3; ++k) {
      pEnd[k] = p.text[k] + along(m, p.text, p.first) * m[k];
      qEnd[k] = p.text[k] + along(m, p.text, p.second) * m[k];
    }
  }
  void place() {
    placeAt(l, p.text, m, e, x, y, p.second);
    takeCorners();
  }
  void takeCorners() {
    // The corners start on the text point, so that without a text object they coincide and
    // emptyFrame answers true.
    for (int i = 0; i < 12; ++i) corners[i] = p.text[i % 3];
    if (l->d.text) textCorners(l->d.text, corners, margin);
  }
  // One bit for each text corner behind the plane. Only text that straddles the plane is of
  // interest: corners 0 and 3 behind give 9, while all four behind give 15, which is answered as 0
  // because such text is already clear of the span.
  int32_t mask(bool planeB) const {
    int32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      if ((planeB ? inB(corners + 3 * i) : inC(corners + 3 * i)) < 0) bits |= 1 << i;
    return bits == 15 ? 0 : bits;
  }
  // In rotation mode 2 a line to the text ends under it: of the points where
  // the dimension line meets the lines through the bottom corners along e,
  // the one farther from the measured point.
  void toText(const double from[3], const double measured[3], double end[3]) {
    vectCopy3(p.text, end);
    if (rotation(l) == 2) {
      double a[3], b[3];
      meet(p.text, m, corners + 6, e, a);
      meet(p.text, m, corners + 9, e, b);
      vectCopy3(vectDistSq3(a, measured) >= vectDistSq3(b, measured) ? a : b, end);
    } else if (!emptyFrame()) {
      dimClipToTextFrame(corners, from, end, n);
    }
  }
  // A text of no size has no frame to stop at: every point would count as
  // inside it and the line would shrink to its start.
  bool emptyFrame() const {
    // Tests both sides that leave corner 0, so a frame collapsed in just one direction counts as
    // empty too.
    return vectDistSq3(corners, corners + 3) < 1e-24 || vectDistSq3(corners, corners + 9) < 1e-24;
  }
  void add(int32_t kind, const double a[3], const double b[3], const double* aux) {
    dimLineAdd(dimOf(l), kind, a, b, aux, nullptr);
  }
};

void ordinateLeader(Layout& z, double gap) {
  LDimObj* l = z.l;
  double cn[3];
  vectCross(z.n, z.e, cn);
  if (!dimUnit(cn, cn)) vectCopy3(z.m, cn);
  double plane[4];
  // The plane through the second point that holds e and n. Its meeting with the line from the text
  // along m is the leader's foot, and the second point itself stands in when there is no meeting.
  planeDirPt(cn, z.p.second, plane);
  if (wpLineToPlane(z.m, z.p.text, plane, z.qEnd) != 0) vectCopy3(z.p.second, z.qEnd);
  // An ordinate dimension has a leader in place of the second extension line, so the same bit
  // switches it off.
  if (!(l->witLines & 0x2)) return;
  double u[3], s[3], w[3], ep[3], a[3], b[3], end[3];
  unitOr(vectSub3(z.qEnd, z.p.second, u), z.e, u);
  for (int k = 0; k < 3; ++k) s[k] = z.p.second[k] + gap * u[k];
  vectSub3(z.p.text, s, w);
  // The leader is drawn in three pieces with a jog in the middle third. From s = (0, 0) to text
  // (2, 9) with e = (0, 1), d is 3 and the bends are at (0, 3) and (2, 6).
  const double d = std::fabs(vectDot3(w, z.e)) / 3;
  vectCopy3(z.e, ep);
  if (vectDot3(w, z.e) < 0) vectNeg3(ep, ep);
  for (int k = 0; k < 3; ++k) {
    a[k] = s[k] + d * ep[k];
    b[k] = z.p.text[k] - d * ep[k];
  }
  vectCopy3(z.p.text, end);
  if (!z.emptyFrame()) dimClipToTextFrame(z.corners, b, end, z.n);
  z.add(kDimLine, s, a, nullptr);
  z.add(kDimLine, a, b, nullptr);
  z.add(kDimLine, b, end, nullptr);
}

// Rebuilds everything derived from the points. The order matters: the old lines go first, the
// value is settled before the text is built, and the text has to exist before place can take its
// corners, on which the arrows and lines depend.
void recompute(LDimObj* l) {
  DimObj* dim = dimOf(l);
  const double size0 = textSizeOf(l);
  l->d.textSize = static_cast<float>(size0);
  dimTextReset(dim, size0);
  dimLinesFree(dim);
  Layout z(l);
  DimRec& d = l->d;
  const bool ordinate = l->dimType == kLDimOrdinate;

  // For first (4, 0), second (0, 0) and m = (1, 0) this gives -4; the value becomes 4 and mm turns
  // to (-1, 0), so that inB and inC are positive between the points. An ordinate keeps its sign,
  // as it tells on which side of the origin point it lies.
  d.value = z.inB(z.p.second);
  if (!ordinate && d.value < 0) {
    d.value = -d.value;
    vectNeg3(z.mm, z.mm);
  }
  if (!std::isfinite(d.value)) d.value = 0;
  dimBuildText(dim, unitLengthToStrF);
  z.ends();
  // The side of the span the text point is on: -1 beyond the first point, 1 beyond the second, 0
  // between them.
  int32_t side = 0;
  if (z.inB(z.p.text) < 0) side = -1;
  else if (z.inC(z.p.text) < 0) side = 1;
  z.place();

  // The stored gap and extension count only while the dimension preferences are active; otherwise
  // both are 0.4 of the text size.
  const double gap = dimPrefActive() ? l->witOffset : 0.4 * z.size;
  const double over = dimPrefActive() ? l->witExtension : 0.4 * z.size;
  if (ordinate) {
    ordinateLeader(z, gap);
    dimFrameText(dim, z.corners);
    return;
  }

  int32_t maskB = 0, maskC = 0;
  // The straddling test belongs to style 0 alone. With other styles both masks stay 0 and the text
  // is never pushed out of the way below.
  if (l->leaderStyle == 0) {
    maskB = z.mask(true);
    maskC = z.mask(false);
  }
  const double L = z.arrowLength;
  // Arrows go inside only when the measured length holds two of them: with L = 3 it must be at
  // least 6. Style 1 always has them outside.
  bool inside = (l->leaderStyle == 0 || l->leaderStyle == 2) && z.inB(z.qEnd) >= 2 * L;
  // Text standing between the points must also leave an arrow's length on either side. With L = 3
  // and length 20, corners at 4 and 16 pass, while corners at 2 and 18 send the arrows outside.
  if (inside && side == 0 && !maskB && !maskC && d.textOrient == 0)
    for (int i = 0; i < 4 && inside; ++i)
      inside = z.inB(z.corners + 3 * i) >= L && z.inC(z.corners + 3 * i) >= L;

  if (maskB || maskC) {
    // Free space wanted between the plane and the text; arrows standing outside need their own
    // length on top.
    const double lead = (l->outsideValue >= 0 ? l->outsideValue : l->outsideFactor * z.size) + (inside ? 0 : L);
    // A text point between the planes has no side of its own yet, so the text parameter picks the
    // nearer one, and exactly 0.5 goes beyond the second point.
    if (side == 0) side = l->textParam >= 0.5 ? 1 : -1;
    // How far the text reaches back into the span. Moving it by that plus the lead puts its
    // innermost corner exactly the lead beyond the plane: reaching 4 in with a lead of 6 moves it
    // by 10.
    double deepest = -1e300;
    for (int i = 0; i < 4; ++i)
      deepest = std::max(deepest, side > 0 ? z.inC(z.corners + 3 * i) : z.inB(z.corners + 3 * i));
    const double t = (deepest + lead) * (side > 0 ? 1 : -1);
    for (int k = 0; k < 3; ++k) z.p.text[k] += t * z.mm[k];
    // The vertex gets the new position as well as the snapshot, since the point handles and the
    // next recompute read the vertex. The feet and the corners follow from it, so both are taken
    // again.
    setPt(&l->textPt, z.p.text);
    z.ends();
    z.place();
  }

  // Extension lines.
  double ext[2][4][3];
  const double* measured[2] = {z.p.first, z.p.second};
  const double* foot[2] = {z.pEnd, z.qEnd};
  // Each extension line starts a gap away from its point and runs past the dimension line. For a
  // point at height 0, a foot at 10 and both lengths 2, it goes from 2 to 12. A foot lying on its
  // point gives no direction, so e is used.
  for (int i = 0; i < 2; ++i) {
    double u[3];
    unitOr(vectSub3(foot[i], measured[i], u), z.e, u);
    for (int k = 0; k < 3; ++k) {
      ext[i][0][k] = measured[i][k] + gap * u[k];
      ext[i][1][k] = foot[i][k] + over * u[k];
    }
  }

  // The dimension line.
  double aLine[2][3], bLine[2][3];  // [0] from p, [1] from q
  vectCopy3(z.pEnd, aLine[0]);
  vectCopy3(z.qEnd, aLine[1]);
  double u[3];
  // Direction from the first foot to the second; coinciding feet take mm, so the arrows still have
  // a direction.
  unitOr(vectSub3(z.qEnd, z.pEnd, u), z.mm, u);
  if (inside) {
    if (side == 0) {
      // Text over or under the line does not interrupt it, so both halves meet at the text point;
      // centred text makes them stop at its frame.
      if (rotation(l) == 2) {
        vectCopy3(z.p.text, bLine[0]);
        vectCopy3(z.p.text, bLine[1]);
      } else {
        z.toText(z.pEnd, z.p.first, bLine[0]);
        z.toText(z.qEnd, z.p.second, bLine[1]);
      }
    } else if (side < 0) {
      // The text lies beyond the first point: one line spans the two feet and the other runs from
      // the second foot across the span on to the text. The next branch is its mirror image.
      vectCopy3(z.qEnd, bLine[0]);
      z.toText(z.qEnd, z.p.second, bLine[1]);
    } else {
      z.toText(z.pEnd, z.p.first, bLine[0]);
      vectCopy3(z.pEnd, bLine[1]);
    }
  } else {
    // Length of the stub behind an outside arrow. With factor 1, size 10 and L = 3 it is 13, while
    // a set outsideValue is taken as the whole length.
    const double tail = l->outsideValue >= 0 ? l->outsideValue : l->outsideFactor * z.size + L;
    double pOut[3], qOut[3];
    for (int k = 0; k < 3; ++k) {
      pOut[k] = z.pEnd[k] - tail * u[k];
      qOut[k] = z.qEnd[k] + tail * u[k];
    }
    // On the side where the text stands, the stub is replaced by a line that runs all the way to
    // it.
    if (side < 0) z.toText(z.pEnd, z.p.first, bLine[0]);
    else vectCopy3(pOut, bLine[0]);
    if (side > 0) z.toText(z.qEnd, z.p.second, bLine[1]);
    else vectCopy3(qOut, bLine[1]);
  }
  double ePos[3], eNeg[3];
  vectCopy3(z.e, ePos);
  vectNeg3(z.e, eNeg);
  // An outside line leaves its foot in the opposite direction to an inside one, so for arrow types
  // 4 and 5 the side vector handed to the arrow changes sign with it.
  const bool swapped = !inside && (d.arrowType == 4 || d.arrowType == 5);
  z.add(kDimLineArrow0, aLine[0], bLine[0], swapped ? ePos : eNeg);
  z.add(kDimLineArrow0, aLine[1], bLine[1], swapped ? eNeg : ePos);
  if (l->witLines & 0x1) z.add(kDimLine, ext[0][0], ext[0][1], nullptr);
  if (l->witLines & 0x2) z.add(kDimLine, ext[1][0], ext[1][1], nullptr);
  // Arrows outside leave the span between the feet empty; a style above 0 fills it with a plain
  // line, provided the text has a position over or under the line.
  if (!inside && l->leaderStyle > 0 && d.textPos != 0) z.add(kDimLine, z.pEnd, z.qEnd, nullptr);
  dimFrameText(dim, z.corners);
}

int changed(LDimObj* l, intptr_t a, intptr_t b, intptr_t c) {
  // The text and lines must be current before the parent handles the change.
  recompute(l);
  return parent(objmChanged, l, a, b, c);
}

}  // namespace

// --- Text point and parameter ----------------------------------------------------------------

void ldimFrame(LDimObj* l, double m[3], double e[3], double n[3]) { frameOf(l, m, e, n); }

namespace {

// The text point from the text parameter and the offset, set and given in
// text; the frame is the dimension's (m, e).
void placeTextPoint(LDimObj* l, const double m[3], const double e[3], double text[3]) {
  // textParam has three ranges. From 0 up to 1 it is a fraction of the measured length from the
  // first point; from 1 up it is 1 plus a distance past the second; below 0 it is a distance
  // before the first. With points at 0 and 20 along m, 0.5 gives 10, 1.5 gives 20.5 and -3 gives
  // -3.
  const Points p(l);
  const double* base = basePoint(l, p, e);
  const double t = l->textParam;
  const double* h = t >= 1 ? p.second : p.first;
  double foot[3];
  meet(base, m, h, e, foot);
  const double dist = t >= 1 ? t - 1 : t >= 0 ? t * along(m, p.first, p.second) : t;
  for (int k = 0; k < 3; ++k) text[k] = foot[k] + dist * m[k] + l->offset * e[k];
  // Degenerate points can give coordinates that are not finite; they become 0 before they reach
  // the vertex.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(text[k])) text[k] = 0;
  setPt(&l->textPt, text);
}

}  // namespace

// Unlike placeTextPoint, this places the text object too, so it suits callers after which no
// recompute is certain to follow at once.
void ldimPlaceText(LDimObj* l) {
  double m[3], e[3], n[3], x[3], y[3], text[3];
  frameOf(l, m, e, n);
  placeTextPoint(l, m, e, text);
  const Points p(l);
  textAxes(l, m, e, x, y);
  placeAt(l, text, m, e, x, y, p.second);
}

void ldimDeriveParam(LDimObj* l) {
  double m[3], e[3], n[3];
  frameOf(l, m, e, n);
  const Points p(l);
  // Turns m so that the first point comes first, which lets the comparisons below assume a <= b.
  if (vectDot3(m, p.second) < vectDot3(m, p.first)) vectNeg3(m, m);
  const double u = vectDot3(m, p.text), a = vectDot3(m, p.first), b = vectDot3(m, p.second);
  // Inverse of the ranges in placeTextPoint. With a = 0 and b = 20, u = 10 gives 0.5, u = 23 gives
  // 4 and u = -3 gives -3. Points that coincide along m keep 0.5.
  double t = 0.5;
  if (u < a) t = u - a;
  else if (u > b) t = u - b + 1;
  else if (std::fabs(b - a) >= 1e-30) t = (u - a) / (b - a);
  if (std::isfinite(t)) l->textParam = static_cast<float>(t);
  const double le = vectDot3(e, p.text), l1 = vectDot3(e, p.first), l2 = vectDot3(e, p.second);
  // A text point level with the measured span, between the two heights along e, leaves the offset
  // alone. Beyond it the offset is taken from the nearer height: heights 0 and 5 with text at 12
  // give 7.
  if (le > std::max(l1, l2) || le < std::min(l1, l2)) {
    const double nearer = std::fabs(le - l1) <= std::fabs(le - l2) ? l1 : l2;
    if (std::isfinite(le - nearer)) l->offset = static_cast<float>(le - nearer);
  }
}

namespace {

// --- Lifecycle -------------------------------------------------------------------------------

void setDefaults(LDimObj* l) {
  // Needs the text size, so newLDim calls it after the parent has set up its part. Lengths set to
  // -1 mean unset, and the code that uses them falls back to a value made from the text size or
  // other state.
  const double zero[3] = {0, 0, 0};
  double wx[3], wy[3], wn[3];
  workPlane(wx, wy, wn);
  for (Vertex** v : {&l->firstPt, &l->secondPt, &l->textPt, &l->measureDir}) setPt(v, zero);
  setPt(&l->textAxisX, wx);
  setPt(&l->textAxisY, wy);
  const double size = textSizeOf(l);
  l->textParam = 0.5f;
  // For a point-to-point dimension this vector is the normal, so the default is already a valid
  // one.
  vectSet3(l->dirVect, 0, 0, 1);
  l->witOffset = static_cast<float>(0.4 * size);
  l->witExtension = static_cast<float>(0.4 * size);
  l->witLines = 3;
  l->leaderStyle = 0;
  l->headRoom = -1;
  l->textBaseOffset = -1;
  l->outsideFactor = 1;
  l->outsideValue = -1;
  l->firstOffset = -1;
  l->stackOffset = -1;
  l->d.textPos = 2;
}

int newLDim(void* cls, intptr_t a, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<LDimObj**>(a);
  // The record is allocated here, before the parent sees the slot, because it is larger than the
  // parent's own.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, cls, a, b, c);
  if (*slot) setDefaults(*slot);
  feProcRun(feproc::kLinearDimUpdateNameArray);
  return rc;
}

// The order is relied upon elsewhere: indices 0 to 2 are the bits of pointMask and the points
// offered for selection, 3 to 5 are directions stored as vertices.
Vertex** slots(LDimObj* l, int i) {
  Vertex** all[6] = {&l->textPt, &l->firstPt, &l->secondPt, &l->measureDir, &l->textAxisX, &l->textAxisY};
  return all[i];
}

int freeLDim(LDimObj* l, intptr_t a, intptr_t b, intptr_t c) {
  // The vertices are released first, as the record is not touched after the parent's free.
  for (int i = 0; i < 6; ++i) vertexRelease(slots(l, i));
  return parent(objmFree, l, a, b, c);
}

int envelope(LDimObj* l, double* box) {
  const int rc = parent(objmEnvelope, l, arg(box));
  const Points p(l);
  // The measured points can lie outside the drawn parts, for instance with the extension lines
  // switched off, so they widen the parent's box.
  for (const double* v : {p.text, p.first, p.second}) vectExpand3(v, box, box + 3);
  return rc;
}

int copy(LDimObj* l, GObj** slot) {
  parent(objmCopy, l, arg(slot));
  LDimObj* t = ldimOf(*slot);
  // The parent fills the slot. Nothing more is copied when that gave no linear dimension or gave
  // the source itself.
  if (!t || t == l) return 0;
  for (int i = 0; i < 6; ++i) vertexAssign(*slots(l, i), slots(t, i));
  t->offset = l->offset;
  t->textParam = l->textParam;
  t->dimType = l->dimType;
  t->textMoved = l->textMoved;
  vectCopy3(l->dirVect, t->dirVect);
  t->witOffset = l->witOffset;
  t->witLines = l->witLines;
  t->witExtension = l->witExtension;
  t->leaderStyle = l->leaderStyle;
  t->headRoom = l->headRoom;
  t->textBaseOffset = l->textBaseOffset;
  t->outsideFactor = l->outsideFactor;
  t->outsideValue = l->outsideValue;
  t->firstOffset = l->firstOffset;
  t->stackOffset = l->stackOffset;
  return 0;
}

// --- Attributes --------------------------------------------------------------------------------

void dimLineEnds(LDimObj* l, double p0[3], double p1[3]) {
  // Builds a whole layout just for the feet, so the answer fits the current points even when no
  // recompute has run since they changed.
  Layout z(l);
  z.ends();
  vectCopy3(z.pEnd, p0);
  vectCopy3(z.qEnd, p1);
}

int attrGet(LDimObj* l, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(chkl, key, &v);
  auto real = [&](double x) {
    dimAnswerReal(chkl, id, out, x);
    return 0;
  };
  auto integer = [&](int32_t x) {
    v.number = x;
    uiASetl(chkl, id, out, &v);
    return 0;
  };
  double p[3], q[3];
  switch (id) {
    case kOffset: return real(l->offset);
    case kDimType: return integer(l->dimType);
    case kPt0: pt(l->firstPt, p); break;
    case kPt1: case kEndPt: pt(l->secondPt, p); break;
    case kTextPt: pt(l->textPt, p); break;
    // The feet are fetched in the order q, p so that the difference runs from the first foot to
    // the second.
    case kDimVect: dimLineEnds(l, q, p); vectSub3(p, q, p); break;
    case kArrowPt0: dimLineEnds(l, p, q); break;
    case kArrowPt1: dimLineEnds(l, q, p); break;
    case kWitLine: return integer(l->witLines);
    case kWitOffset: return real(l->witOffset);
    case kLeadOffset: return real(l->witExtension);
    case kFtxOffset: return real(l->firstOffset);
    case kStxOffset: return real(l->stackOffset);
    case kOutsideOffset: return real(l->outsideFactor);
    case kAutoStyle: return integer(l->leaderStyle);
    case kTextOffset: return real(l->headRoom);
    case kTextBaseOffset: return real(l->textBaseOffset);
    case kOutsideValue: return real(l->outsideValue);
    default: return parent(objmAttrGet, l, arg(key), arg(out), c);
  }
  dimAnswerPoint(chkl, id, out, p);
  return 0;
}

bool closerThanMinimum(const LDimObj* l) {
  const Points p(l);
  // A minimum of zero or less switches the test off, which is the state after ldimStateReset.
  return ldimState.minLength > 0 && PtDistance3(p.first, p.second) < ldimState.minLength;
}

int attrPut(LDimObj* l, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  // The key is looked up before the value is checked, so that ids not stored here reach the parent
  // with their value untouched.
  const int probe = uiAIdl(chkl, key, &v);
  switch (probe) {
    case kTextPt: case kDimVect: case kArrowPt0: case kArrowPt1: case 0:
      return parent(objmAttrPut, l, arg(key), arg(value), c);
    default: break;
  }
  if (uiAChkl(chkl, key, value, &v) != probe) return v.error;
  const auto f = static_cast<float>(v.real);
  const auto* point = static_cast<const double*>(v.ptr);
  switch (probe) {
    case kOffset:
      // The number also becomes the program-wide factor. make later multiplies that factor by the
      // text size, so among its attributes a value of 2 with size 5 gives an offset of 10.
      l->offset = f;
      ldimState.offsetFactor = v.real;
      ldimPlaceText(l);
      break;
    case kDimType: l->dimType = static_cast<int16_t>(v.number); break;
    case kPt0: setPt(&l->firstPt, point); break;
    case kPt1: case kEndPt: setPt(&l->secondPt, point); break;
    case kWitLine: l->witLines = static_cast<uint8_t>(v.number); break;
    case kWitOffset: l->witOffset = f; break;
    case kLeadOffset: l->witExtension = f; break;
    case kFtxOffset: l->firstOffset = f; break;
    case kStxOffset: l->stackOffset = f; break;
    case kOutsideOffset: l->outsideFactor = f; break;
    case kAutoOutside:
      ldimState.minLength = v.real;
      // The limit is kept for dimensions made later as well. For this one, 1.5 puts the text just
      // past the second point, and style 0 lets recompute push it fully clear of the span.
      if (closerThanMinimum(l)) {
        l->textParam = 1.5f;
        ldimPlaceText(l);
        l->leaderStyle = 0;
      }
      break;
    case kAutoStyle: l->leaderStyle = static_cast<int16_t>(v.number); break;
    case kTextOffset: l->headRoom = f; break;
    case kTextBaseOffset: l->textBaseOffset = f; break;
    case kOutsideValue: l->outsideValue = f; break;
    // Of the ids left over only kDimFlags can arrive here.
    default: l->d.pointMask = static_cast<uint16_t>(v.number); break;
  }
  // Only marks the dimension; the lines and the text follow with the recompute that objmChanged
  // runs.
  l->g.flags |= kGobjChanged;
  return 0;
}

// --- Points ---------------------------------------------------------------------------------

int enumPts(LDimObj* l, ObjEnumFn fn, void* data, intptr_t index, bool onlySelected) {
  // Offers the text point, the first and the second point, in the order of the mask bits. The
  // count of 3 is added to the index even for points skipped or without a callback, so that the
  // numbering stays the same.
  for (int i = 0; i < 3; ++i) {
    if (!fn || (onlySelected && !(l->d.pointMask & (1 << i)))) continue;
    double p[3];
    pt(*slots(l, i), p);
    fn(p, data);
  }
  return static_cast<int>(index + 3);
}

int ptSelect(LDimObj* l, intptr_t mode, intptr_t index) {
  double p[3] = {0, 0, 0};
  if (index >= 0 && index < 3) pt(*slots(l, static_cast<int>(index)), p);
  return dimPointSelect(dimOf(l), mode, index, 3, p);
}

// After a point change: the parameter follows a lone text point, else the
// text follows the parameter.
void settle(LDimObj* l) {
  // When the text moves together with a measured point, the parameter wins and the text point is
  // placed afresh.
  if ((l->d.pointMask & 7) == kLDimTextPt) ldimDeriveParam(l);
  else ldimPlaceText(l);
  recompute(l);
}

bool samePoint(const double a[3], const double b[3]) { return vectDistSq3(a, b) == 0; }

int ptMove(LDimObj* l, const double* delta) {
  const int32_t mask = l->d.pointMask & 7;
  if (!mask) return 0;
  for (int i = 0; i < 3; ++i) {
    if (!(mask & (1 << i))) continue;
    double p[3];
    pt(*slots(l, i), p);
    if (i == 0) {
      l->textMoved = 1;
      // While dimensions are placed in series, the remembered text must follow if it was this
      // one's. The comparison is exact and uses the position before the move, so it has to come
      // before setPt.
      if (ldimState.mode && ldimState.haveLastText && samePoint(ldimState.lastText, p))
        vectAdd3(ldimState.lastText, delta, ldimState.lastText);
    }
    setPt(slots(l, i), vectAdd3(p, delta, p));
  }
  settle(l);
  return 0;
}

int ptXform(LDimObj* l, const double* m) {
  const int32_t mask = l->d.pointMask & 7;
  for (int i = 0; i < 3; ++i) {
    if (!(mask & (1 << i))) continue;
    double p[3];
    pt(*slots(l, i), p);
    vertexSetXform(p, m, slots(l, i));
  }
  // The offset is signed along e and changes sign with the orientation. This comes before settle,
  // which may place the text from it.
  if (geomOrient3Pt(m)) l->offset = -l->offset;
  settle(l);
  return 0;
}

// Mode 0 is the resolve's question whether the object re-links at all,
// asked before any vertex moved: the answer alone, the text left in place.
int relink(LDimObj* l, intptr_t mode) {
  if (mode == 0) return 0;
  // The answer for the text vertex decides the direction: a replaced text point is the new truth,
  // otherwise the text point is made again from the parameter and the offset.
  const bool textChanged = vertexForward(&l->textPt) != 0;
  vertexForward(&l->firstPt);
  vertexForward(&l->secondPt);
  for (int i = 3; i < 6; ++i) vertexForward(slots(l, i));
  if (textChanged) {
    ldimDeriveParam(l);
  } else {
    // The text object itself is placed by the recompute the change mark
    // asks for (the resolve's at once): placing it here too doubled it.
    double m[3], e[3], n[3], text[3];
    frameOf(l, m, e, n);
    placeTextPoint(l, m, e, text);
  }
  l->g.flags |= kGobjChanged;
  return 0;
}

// --- Transform -------------------------------------------------------------------------------

void directionXform(Vertex** slot, const double* m) {
  double v[3], out[3];
  pt(*slot, v);
  vectXform0(v, m, out);
  // A direction that shrinks to nothing is stored as it is, not divided by its length.
  if (vectMag3(out) > 1e-12) vectNorm3(out, out);
  setPt(slot, out);
}

void alignedFromDXF(LDimObj* l) {
  const Points p(l);
  double md[3];
  pt(l->measureDir, md);
  // A measuring direction along one axis is exchanged for the other, pointing from the first point
  // to the second. For (1, 0, 0) with the second point higher, it becomes (0, 1, 0) and dirVect
  // becomes z x (0, 1, 0) = (-1, 0, 0).
  const bool alongX = std::fabs(md[1]) < 1e-12 && std::fabs(md[2]) < 1e-12;
  const bool alongY = std::fabs(md[0]) < 1e-12 && std::fabs(md[2]) < 1e-12;
  if (alongX) vectSet3(md, 0, p.second[1] >= p.first[1] ? 1 : -1, 0);
  else if (alongY) vectSet3(md, p.second[0] >= p.first[0] ? 1 : -1, 0, 0);
  setPt(&l->measureDir, md);
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double d[3];
  unitOr(vectCross(z, md, d), y, l->dirVect);
  setPt(&l->textAxisX, x);
  setPt(&l->textAxisY, y);
}

int xform(LDimObj* l, const double* m, GObj** result) {
  for (int i = 0; i < 3; ++i) {
    double p[3];
    pt(*slots(l, i), p);
    vertexSetXform(p, m, slots(l, i));
  }
  const int16_t type = l->dimType;
  // For these two types dirVect belongs to the geometry and turns with it, without the
  // translation.
  if (type == kLDimPointToPoint || type == kLDimPerpendicular) {
    double out[3];
    vectXform0(l->dirVect, m, out);
    vectCopy3(out, l->dirVect);
  }
  if (geomOrient3Pt(m)) {
    vectNeg3(l->dirVect, l->dirVect);
    l->offset = -l->offset;
  }
  const int32_t mode = classToolSeams.dxMode ? classToolSeams.dxMode() : 0;
  if (mode == 1 || (mode == 3 && (type == kLDimPointToPoint || type == kLDimPerpendicular)))
    for (int i = 3; i < 6; ++i) directionXform(slots(l, i), m);
  if (mode == 3 && type == kLDimAligned) alignedFromDXF(l);
  if (mode == 3 && type == kLDimOrdinate) {
    directionXform(&l->measureDir, m);
    double out[3];
    vectXform0(l->dirVect, m, out);
    vectCopy3(out, l->dirVect);
  }
  if (result) *result = &l->g;
  dimXformScale(dimOf(l), m, result);
  const double unitY[3] = {0, 1, 0};
  double img[3];
  // The length of the image of a unit y vector serves as the scale. At scale 2 a gap of 4 becomes
  // 8, while an unset -1 must stay -1 and is skipped.
  const double k = vectMag3(vectXform0(unitY, m, img));
  for (float* f : {&l->witOffset, &l->witExtension, &l->textBaseOffset, &l->outsideValue, &l->firstOffset,
                   &l->headRoom})
    if (*f >= 0) *f = static_cast<float>(*f * k);
  // Textparam beyond the points and the offset are lengths, so both are taken again from the
  // transformed points before the layout is rebuilt.
  ldimDeriveParam(l);
  recompute(l);
  return 0;
}

// --- Messages ---------------------------------------------------------------------------------

int valueQuery(LDimObj* l, DimValueQuery* q) {
  dimAnswerValue(dimOf(l), q, kValueKind);
  double m[3], e[3], n[3], feet[2][3];
  frameOf(l, m, e, n);
  const Points p(l);
  // The last two answers are where the extension directions through the measured points meet the
  // dimension line. Null entries in the query are not wanted and are skipped.
  meet(p.text, m, p.first, e, feet[0]);
  meet(p.text, m, p.second, e, feet[1]);
  const double* all[5] = {p.text, p.first, p.second, feet[0], feet[1]};
  for (int i = 0; i < 5; ++i)
    if (q->points[i]) vectCopy3(all[i], q->points[i]);
  return 0;
}

int styleChar(LDimObj* l, intptr_t a, intptr_t b, intptr_t c) {
  const int rc = parent(objmPutStyleChar, l, a, b, c);
  if (!l->d.text) return rc;
  // Text that was dragged by hand keeps its size; only text still in its automatic place takes the
  // new one.
  if (!l->textMoved) l->d.textSize = static_cast<float>(textSizeOf(l));
  ldimPlaceText(l);
  return rc;
}

int info(LDimObj* l) {
  parent(objmInfo, l);
  // A locked dimension shows the same fields, but they cannot be edited.
  const int32_t edit = (l->g.flags & kGobjLocked) ? 0 : 1;
  const Points p(l);
  objSeams.infoAddChoice("dimtype", l->dimType, 'I', edit,
                         "vertical;horizontal;point-to-point;perpendicular;aligned;ordinate");
  objSeams.infoAddLength("First Offset", l->offset, edit);
  objSeams.infoAddPoint("pt0", p.first, edit);
  objSeams.infoAddPoint("pt1", p.second, edit);
  objSeams.infoAddChoice("witness-line", l->witLines, 'I', edit, "none;at-start;at-end;both");
  objSeams.infoAddLength("gap", l->witOffset, edit);
  objSeams.infoAddLength("extension", l->witExtension, edit);
  objSeams.infoAddLength("Text Offset", l->textBaseOffset, edit);
  objSeams.infoAddLength("arrow-leader", l->outsideValue, edit);
  objSeams.infoAddChoice("solid-leader", l->leaderStyle != 0, 'I', edit, "no;yes");
  return 0;
}

// --- The document record -----------------------------------------------------------------------

int16_t olderTypeCode(const LDimObj* l) {
  // A substitute type number for aligned dimensions, which io writes in front of the real type
  // from version 3 on: 0 when measureDir has no x part, 1 when it has no y part, else 2.
  if (l->dimType != kLDimAligned) return l->dimType;
  double md[3];
  pt(l->measureDir, md);
  if (std::fabs(md[0]) < 1e-30) return 0;
  if (std::fabs(md[1]) < 1e-30) return 1;
  return 2;
}

void afterRead(LDimObj* l, uint16_t version) {
  l->offset = dimFiniteOr(l->offset, 0);
  // Values that are not finite turn into -1, which the layout takes as unset for most of these
  // lengths.
  for (float* f : {&l->witOffset, &l->witExtension, &l->headRoom, &l->textBaseOffset, &l->outsideFactor,
                   &l->outsideValue, &l->firstOffset, &l->stackOffset})
    *f = dimFiniteOr(*f, -1);
  l->textParam = dimFiniteOr(l->textParam, 0.5f);
  for (double& v : l->dirVect)
    if (!std::isfinite(v)) v = 0;
  DimRec& d = l->d;
  d.arrowHeight = dimFiniteOr(d.arrowHeight, 0);
  d.arrowLength = dimFiniteOr(d.arrowLength, 0);
  d.dotSize = dimFiniteOr(d.dotSize, 0);
  if (d.tolTextPercent < 1 || d.tolTextPercent > 127) d.tolTextPercent = 100;
  if ((l->dimType == kLDimVertical || l->dimType == kLDimHorizontal) && vectMag3(l->dirVect) < 1e-6)
    vectSet3(l->dirVect, 0, 0, 1);
  // Without a text object putText would do nothing, so a centred one is made, with a reference
  // held by this record.
  if (!d.text) {
    double at[3];
    pt(l->textPt, at);
    d.text = textMake(kTxAttrJustify, kJustCentre, kTxAttrAnchor, at, kTxAttrEnd);
    if (d.text) objRef(d.text);
  }
  // Version 3 stored no text axes of its own; they are taken from the text object, x first and
  // then y.
  if (version == 3 && d.text) {
    double axes[6];
    textGetAttr(d.text, kTxAttrAxes, axes, kTxAttrEnd);
    setPt(&l->textAxisX, axes);
    setPt(&l->textAxisY, axes + 3);
  }
  if (version <= 4) dimResetFromUnits(dimOf(l));
  // Recomputed from the points that were read, so textParam and offset agree with the text point
  // whatever the record said.
  ldimDeriveParam(l);
  l->g.flags |= kGobjChanged;
}

int32_t io(LDimObj* l, IOStream* s, void** slot) {
  // Each version has a fixed order and type of fields, which is the file format itself: new fields
  // need a new version, not a change to an existing case. The format letters must match the
  // arguments one by one.
  const uint16_t version = ioClassVersion(s, ldimenCls, s->version < 3 ? 2 : kLDimClassVersion);
  const int32_t n = parent(objmIO, l, arg(s), arg(slot));
  if (n <= 0) return n;
  const bool reading = ioReading(s);
  DimRec& d = l->d;
  int16_t older = olderTypeCode(l);
  int32_t m = 0;
  // Only aligned and ordinate records carry this vertex, so it can be asked for only after dimType
  // has been read.
  auto measure = [&]() {
    return (l->dimType == kLDimAligned || l->dimType == kLDimOrdinate) ? ioFormat(s, "V", &l->measureDir) : 0;
  };
  switch (version) {
    case 0: {
      char* dropped = nullptr;
      // The template is about to be replaced by the one in the record, so the old string is freed
      // first. The second string of this version is read and thrown away.
      if (reading) uFree(&d.templ);
      m = ioFormat(s, "VVVfSSs", &l->firstPt, &l->secondPt, &l->textPt, &l->offset, &d.templ, &dropped, &l->dimType);
      uFree(&dropped);
      break;
    }
    case 1:
      m = ioFormat(s, "VVVffs", &l->firstPt, &l->secondPt, &l->textPt, &l->offset, &l->textParam, &l->dimType);
      break;
    case 2:
      m = ioFormat(s, "VVVffsc3d", &l->firstPt, &l->secondPt, &l->textPt, &l->offset, &l->textParam, &l->dimType,
                   &l->textMoved, l->dirVect);
      if (m >= 0) {
        const int32_t k = measure();
        m = k < 0 ? k : m + k;
      }
      break;
    case 3:
      m = ioFormat(s, "VVVffsc3ds", &l->firstPt, &l->secondPt, &l->textPt, &l->offset, &l->textParam, &older,
                   &l->textMoved, l->dirVect, &l->dimType);
      if (m >= 0) {
        // A failure in a later piece replaces the count with the negative code; otherwise the
        // counts add up.
        const int32_t k = measure();
        m = k < 0 ? k : m + k;
      }
      break;
    case 4:
      m = ioFormat(s, "VVVffsc3dsVVV", &l->firstPt, &l->secondPt, &l->textPt, &l->offset, &l->textParam, &older,
                   &l->textMoved, l->dirVect, &l->dimType, &l->measureDir, &l->textAxisX, &l->textAxisY);
      break;
    default: {
      // Version 6 added fields in two places, between the ones version 5 already had, hence the
      // separate calls.
      const bool later = version >= 6;
      if (reading) {
        uFree(&d.tolUpperText);
        uFree(&d.tolLowerText);
      }
      m = ioFormat(s, "VVVffsc3dsVVVfb", &l->firstPt, &l->secondPt, &l->textPt, &l->offset, &l->textParam, &older,
                   &l->textMoved, l->dirVect, &l->dimType, &l->measureDir, &l->textAxisX, &l->textAxisY,
                   &l->witOffset, &l->witLines);
      if (m >= 0 && later) {
        const int32_t k = ioFormat(s, "b", &l->v6Byte);
        m = k < 0 ? k : m + k;
      }
      if (m >= 0) {
        const int32_t k = ioFormat(s, "fsffffffbbbbffbfSS", &l->witExtension, &l->leaderStyle, &l->headRoom,
                                   &l->textBaseOffset, &l->outsideFactor, &l->outsideValue, &l->firstOffset,
                                   &l->stackOffset, &d.textPos, &d.textOrient, &d.zeroFlags, &d.tolTextPercent,
                                   &d.arrowHeight, &d.arrowLength, &d.tolPrecision, &d.dotSize, &d.tolUpperText,
                                   &d.tolLowerText);
        m = k < 0 ? k : m + k;
      }
      if (m >= 0 && later) {
        const int32_t k = ioFormat(s, "fffc3d", &l->v6Floats[0], &l->v6Floats[1], &l->v6Floats[2], &l->v6Flag,
                                   l->v6Vector);
        m = k < 0 ? k : m + k;
      }
      break;
    }
  }
  if (m < 0) return m;
  if (reading) afterRead(l, version);
  return n + m;
}

// --- Making them -------------------------------------------------------------------------------

void applyAutoOutside(LDimObj* l) {
  if (!closerThanMinimum(l)) return;
  l->textParam = 1.5f;
  ldimPlaceText(l);
}

// Type 3: the reference line gives the extension direction.
void fromReferenceLine(LDimObj* l, int32_t flag, int32_t mode) {
  const Points p(l);
  const double* ends[2] = {ldimState.refLine[0], ldimState.refLine[1]};
  // The end nearer to the first point is where the extension starts, so d points from the far end
  // out through the near one.
  const bool firstNearer = vectDistSq3(ends[0], p.first) <= vectDistSq3(ends[1], p.first);
  const double* nearer = firstNearer ? ends[0] : ends[1];
  const double* farther = firstNearer ? ends[1] : ends[0];
  double d[3];
  vectSub3(nearer, farther, d);
  // In a chain that continues, the first point stays as given instead of jumping to the reference
  // line.
  if (!(flag == 0 && mode == 2)) setPt(&l->firstPt, nearer);
  // A reference line level in x or y is turned by 90 degrees, (5, 0) to (0, -5) and (0, 5) to (-5,
  // 0), so that the measuring runs along it. A slanted line keeps its own direction as the
  // extension direction.
  if (nearer[1] == farther[1] && nearer[0] != farther[0]) vectSet3(d, 0, -d[0], d[2]);
  else if (nearer[0] == farther[0] && nearer[1] != farther[1]) vectSet3(d, -d[1], 0, d[2]);
  vectCopy3(d, l->dirVect);
  double wx[3], wy[3], wn[3], e[3], n[3], v[3], md[3];
  workPlane(wx, wy, wn);
  unitOr(d, wy, e);
  // The first point may just have moved, so the points are read again.
  const Points q(l);
  vectCross(vectSub3(q.second, q.first, v), e, n);
  // Points lying along e give no normal, and then the work plane's is used.
  if (vectDot3(n, n) < 0.5 || mode == 3) vectCopy3(wn, n);
  else vectNorm3(n, n);
  unitOr(vectCross(e, n, v), wx, md);
  setPt(&l->measureDir, md);
}

void toAligned(LDimObj* l) {
  // Stores the directions that vertical and horizontal take from the work plane, so that a later
  // change of work plane leaves the finished dimension as it is.
  double wx[3], wy[3], wn[3], m[3], e[3];
  workPlane(wx, wy, wn);
  if (l->dimType == kLDimVertical) {
    vectNeg3(wy, m);
    vectCopy3(wx, e);
  } else {
    vectCopy3(wx, m);
    vectCopy3(wy, e);
  }
  const Points p(l);
  // Both directions turn together, which keeps the normal and makes m run from the first point to
  // the second.
  if (along(m, p.first, p.second) < 0) {
    vectNeg3(m, m);
    vectNeg3(e, e);
  }
  vectCopy3(e, l->dirVect);
  setPt(&l->measureDir, m);
  l->dimType = kLDimAligned;
}

void placeByMode(LDimObj* l, int32_t flag, int32_t mode) {
  if (!mode) return;
  // Flag 1 starts a new series: the dimension keeps its own place and only leaves its text
  // position for the next one.
  if (flag != 1 && ldimState.haveLastText) {
    double m[3], e[3], n[3], base[3], text[3];
    frameOf(l, m, e, n);
    const Points p(l);
    if (l->dimType == kLDimOrdinate) vectCopy3(p.second, base);
    else vectInterpolate(3, 0.5, p.first, p.second, base);
    double level = vectDot3(e, ldimState.lastText);
    // Mode 1 stacks dimensions: the level rises by stackOffset, or by three text sizes when unset,
    // but never falls below the dimension's own. A last level of 10 with size 2 gives 16, and an
    // own level of 20 wins over it. The other modes continue at the same level.
    if (mode == 1) {
      level += l->stackOffset >= 0 ? l->stackOffset : 3 * textSizeOf(l);
      level = std::max(level, vectDot3(e, p.text));
    }
    const double t = level - vectDot3(e, base);
    for (int k = 0; k < 3; ++k) text[k] = base[k] + t * e[k];
    setPt(&l->textPt, text);
    ldimDeriveParam(l);
  }
  pt(l->textPt, ldimState.lastText);
  ldimState.haveLastText = true;
}

GObj* make(const FeObj* attrs, int32_t flag, int32_t mode, int* rc) {
  *rc = 0;
  GObj* obj = objNew(ldimenCls);
  LDimObj* l = ldimOf(obj);
  if (!l) return nullptr;
  if (attrs && !feIs(attrs, FeType::Null)) {
    *rc = objAttrPutList(obj, attrs);
    // A failed attribute discards the new object, and the caller gets the code with a null result.
    if (*rc) {
      objFree(obj);
      return nullptr;
    }
  }
  ldimState.mode = mode;
  // The attributes are in place by now, so the type is known. The type is settled before the
  // offset and the text, because the frame they use depends on it.
  if (l->dimType == kLDimPerpendicular) fromReferenceLine(l, flag, mode);
  if (l->dimType == kLDimVertical || l->dimType == kLDimHorizontal) toAligned(l);
  if (l->dimType == kLDimPointToPoint) {
    double n[3];
    vwWPVect(2, n);
    vectCopy3(n, l->dirVect);
  }
  if (mode == 3) {
    l->dimType = kLDimOrdinate;
    // Puts the ordinate's text level with the second point, the one it labels.
    l->textParam = 1;
  }
  l->offset = static_cast<float>(l->firstOffset >= 0 ? l->firstOffset : ldimState.offsetFactor * textSizeOf(l));
  ldimPlaceText(l);
  placeByMode(l, flag, mode);
  l->textMoved = 0;
  applyAutoOutside(l);
  obj->flags |= kGobjChanged;
  return obj;
}

int aLDimen(const FeObj* attrs, int32_t flag, int32_t mode, void** out) {
  Group* g = nullptr;
  const int32_t rc = ldimMake(attrs, flag, mode, &g);
  *out = g;
  return rc;
}

int firstMember(const Group* g, GObj** out) {
  *out = nullptr;
  grpForEach(g, [&](GObj* m) {
    *out = m;
    return 1;
  });
  return *out ? 0 : -1;
}

int aPDimenRef(void* group) {
  GObj* first = nullptr;
  if (firstMember(static_cast<const Group*>(group), &first) != 0) return 0;
  // The two points stay in ldimState for later dimensions that are made from a reference line. An
  // empty group leaves the previous ones.
  objEvalPt(first, 0, ldimState.refLine[0]);
  objEvalPt(first, 1, ldimState.refLine[1]);
  return 0;
}

int aDimPref(const FeObj* list, void*) { return ldimPrefCheck(list); }

// The linear types of the DXF entry.
GObj* linearFromDXF(int32_t type, const char* text, int32_t length, int32_t count, const double p[5][3]) {
  GObj* obj = objNew(ldimenCls);
  LDimObj* l = ldimOf(obj);
  if (!l) return nullptr;
  strMake(text ? text : "", text ? length : 0, &l->d.templ);
  double v[3], w[3];
  if (type == 1) {
    setPt(&l->firstPt, p[0]);
    setPt(&l->secondPt, p[1]);
    l->dimType = kLDimPointToPoint;
    double a[3], b[3];
    // The normal of the plane through the three points; when they lie on one line the zero vector
    // is kept, and frameOf then uses world z.
    vectCross(vectSub3(p[0], p[2], a), vectSub3(p[1], p[2], b), v);
    unitOr(v, v, l->dirVect);
  } else if (type == 6 || type == 70) {
    setPt(&l->firstPt, p[0]);
    setPt(&l->secondPt, p[2]);
    l->dimType = kLDimOrdinate;
    vectSub3(p[1], p[2], l->dirVect);
    // Keeps only the leader's x part for type 6 and only its y part for type 70.
    l->dirVect[type == 6 ? 1 : 0] = 0;
    double u[3], c[3], md[3];
    unitOr(l->dirVect, l->dirVect, u);
    vectSub3(p[2], p[0], w);
    vectCross(w, u, c);
    unitOr(c, c, c);
    // u x (w x u) is the part of w across the leader, so the measured value is positive. For type
    // 70 with p[0] = (0, 0), p[1] = (4, 9) and p[2] = (4, 3), u is (0, 1, 0), md is (1, 0, 0) and
    // the value is 4.
    vectCross(u, c, md);
    setPt(&l->measureDir, md);
  } else {
    setPt(&l->firstPt, p[0]);
    setPt(&l->secondPt, p[1]);
    vectSub3(p[2], p[1], l->dirVect);
    // The comparison with zero is exact. From p[1] = (10, 0) to p[2] = (10, 5) the direction is
    // (0, 5), which has no x part and so makes a horizontal dimension.
    l->dimType = l->dirVect[0] == 0 ? kLDimHorizontal : l->dirVect[1] != 0 ? kLDimPerpendicular : kLDimVertical;
  }
  l->offset = static_cast<float>(-PtDistance3(p[1], p[2]));
  // Without a text point the negative offset would put the dimension line on
  // the far side of the measured points from the third point, which lies on
  // it: the offset is taken from that point when it lies beyond both.
  setPt(&l->textPt, count >= 4 ? p[3] : p[2]);
  ldimDeriveParam(l);
  // The third point served only to find the offset; the text itself goes to the middle.
  if (count < 4) l->textParam = 0.5f;
  ldimPlaceText(l);
  obj->flags |= kGobjChanged;
  return obj;
}

}  // namespace

void ldimStateReset() {
  ldimState = LDimState{};
  // A negative limit keeps the minimum-length test off until an attribute sets it.
  ldimState.minLength = -1;
}

uint16_t ldimenClass() { return ldimenCls; }

LDimObj* ldimOf(GObj* obj) {
  // The check for a zero class covers calls made before ldimenInit or after ldimenClose.
  return obj && ldimenCls && objInClass(obj, "ldimen") > 0 ? reinterpret_cast<LDimObj*>(obj) : nullptr;
}

int32_t ldimPrefCheck(const FeObj* list) {
  if (!list || feIs(list, FeType::Null)) return 0;
  if (!feIs(list, FeType::Array)) return kErrTypeCheck;
  for (int32_t i = 0; i < feArrayLength(list); ++i) (void)feArrayAt(list, i);
  return 0;
}

int32_t ldimMake(const FeObj* attrs, int32_t flag, int32_t mode, Group** out) {
  *out = nullptr;
  int rc = 0;
  GObj* made = make(attrs, flag, mode, &rc);
  // A null result can come with code 0 when no object could be made, so callers must look at *out
  // as well as at the code.
  if (made) *out = grpObj(made);
  return rc;
}

GObj* MakeLinearDimension(const char* templ, const double* first, const double* second, const double* linePt,
                          const double* textPt) {
  if (!ldimenCls || !first || !second || !linePt) return nullptr;
  GObj* obj = objNew(ldimenCls);
  LDimObj* l = ldimOf(obj);
  if (!l) return nullptr;
  strMake(templ ? templ : "", templ ? static_cast<int32_t>(std::strlen(templ)) : 0, &l->d.templ);
  setPt(&l->firstPt, first);
  setPt(&l->secondPt, second);
  double v[3];
  vectSub3(linePt, second, v);
  // The step from the second point to the line point decides the type: no x part gives horizontal,
  // no y part vertical, anything else perpendicular along that step.
  l->dimType = std::fabs(v[0]) < 1e-100 ? kLDimHorizontal
               : std::fabs(v[1]) < 1e-100 ? kLDimVertical
                                          : kLDimPerpendicular;
  vectCopy3(v, l->dirVect);
  l->offset = static_cast<float>(vectMag3(v));
  if (textPt) {
    setPt(&l->textPt, textPt);
    // With a text point given, it sets the parameter, and also replaces the offset when it lies
    // beyond both measured points.
    ldimDeriveParam(l);
  } else {
    l->textParam = 0.5f;
  }
  ldimPlaceText(l);
  obj->flags |= kGobjChanged;
  return obj;
}

void SetTextWorkPlane(GObj* dim) {
  LDimObj* l = ldimOf(dim);
  if (!l) return;
  // Sets the stored axes to world x and y. They show only in rotation mode 0, since textAxes
  // derives the others from the frame.
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  setPt(&l->textAxisX, x);
  setPt(&l->textAxisY, y);
}

GObj* dimDXFIn(int32_t type, const char* text, int32_t length, int32_t count, const double points[5][3], int32_t,
               int32_t, int32_t) {
  // A missing array counts as no points, so the checks below refuse it before it is read.
  if (!points) count = 0;
  switch (type) {
    case 0: case 1: case 6: case 70:
      if (count < 3) {
        panic("expected at least 3 points to linear dimen");
        return nullptr;
      }
      return ldimenCls ? linearFromDXF(type, text, length, count, points) : nullptr;
    case 2:
      if (count < 5) {
        panic("expected 5 points to angular dimen");
        return nullptr;
      }
      return adimFromDXF(text, length, points);
    case 3: case 4: {
      if (count < 2) {
        panic(type == 3 ? "expected at least 2 points to diameter dimen" : "expected at least 2 points to radial dimen");
        return nullptr;
      }
      const double* third = count > 2 ? points[2] : nullptr;
      return type == 3 ? rdimDiameterFromDXF(text, length, points[0], points[1], third)
                       : rdimRadiusFromDXF(text, length, points[0], points[1], third);
    }
    default:
      print("[dimDXFIn] dimen type %d not implemented\n", type);
      return nullptr;
  }
}

// The meaning of a, b and c depends on the message, and each cast here must match what the senders
// pass. objmPtSelect, for one, takes its mode and index from b and c.
int32_t ldimenMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* l = static_cast<LDimObj*>(rec);
  switch (msg) {
    case objmFree: return freeLDim(l, a, b, c);
    case objmAttrGet: return attrGet(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newLDim(rec, a, b, c);
    case objmEnvelope: return envelope(l, reinterpret_cast<double*>(a));
    case objmIO: return io(l, reinterpret_cast<IOStream*>(a), reinterpret_cast<void**>(b));
    case objmCopy: return copy(l, reinterpret_cast<GObj**>(a));
    case objmChanged: return changed(l, a, b, c);
    case objmXform: return xform(l, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPts(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmRelinkVerts: return relink(l, a);
    case objmPtSelect: return ptSelect(l, b, c);
    case objmPtMove: return ptMove(l, reinterpret_cast<const double*>(a));
    case objmPtXform: return ptXform(l, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumPts(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmInfo: return info(l);
    case objmTypeName: *reinterpret_cast<const char**>(a) = "linear dimension"; return 0;
    case objmPutStyleChar: return styleChar(l, a, b, c);
    case objmDimValue: return valueQuery(l, reinterpret_cast<DimValueQuery*>(a));
    default: return parent(msg, rec, a, b, c);
  }
}

void ldimenInit() {
  ldimStateReset();
  // Freed first, so running init again replaces the table instead of adding to it.
  uiAChklFree(&chkl);
  uiDefAChkl(&chkl, kChkl);
  // The parent class is looked up here, so it has to be registered before this runs.
  ldimenCls = objClassDefD("ldimen", dimenClass(), ldimenMethod);
  feInstallOpDS<aLDimen>("aLDimen", "!OBI#Q/attributes # dimen/");
  feInstallOpDS<aPDimenRef>("aPDimenRef", "!Q[group] /group aPDimenRef/");
  feInstallOpDS<aDimPref>("aDimPref", "!OQ[group] /group aPDimenRef/");
}

void ldimenClose() {
  uiAChklFree(&chkl);
  // From here on ldimOf answers null, and MakeLinearDimension and dimDXFIn make no more linear
  // dimensions.
  ldimenCls = 0;
}
