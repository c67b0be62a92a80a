/*
 * Implements the radius and diameter dimension object: the distance from a centre to a circle
 * point, shown as text with leader lines in the object's own plane. Messages arrive at
 * rdimenMethod, which handles what concerns the five vertices and hands the rest to the parent
 * class. Arcs, DXF data or a document supply the points; recompute derives value and text, and
 * Geometry places the text and rebuilds the lines. The text point and the two text offsets
 * describe the same position, and the mask given to rdimGeometry decides which one leads.
 * rdimenInit must run before objects are made.
 */
#include "dimension/rdimen.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "base/alloc.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "dimension/dimenframe.h"
#include "dimension/dimtext.h"
#include "fe/array.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "text/txapic.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

uint16_t rdimenCls = 0;
uint16_t raddimenCls = 0;
uint16_t diadimenCls = 0;
AChklEntry* rdimChkl = nullptr;

// attrGet, attrPut and scanAttributes switch on these numbers, so a new key also needs its row in
// kRDimChkl, ahead of the zero row that ends the table.
enum RDimAttr : int16_t {
  kOffset = 1, kText = 2, kDimType = 3, kPtSel = 4, kCtrPt = 5, kCirPt = 6, kTextPt = 7, kNormal = 8,
  kDimFlags = 62,
};
constexpr AChklDef kRDimChkl[] = {
    {kOffset, "offset", "2D"}, {kText, "text", "S"},       {kDimType, "dimtype", "I"},
    {kPtSel, "ptsel", "I"},    {kCtrPt, "ctrpt", "3W"},    {kCirPt, "cirpt", "3W"},
    {kTextPt, "textpt", "3W"}, {kNormal, "normal", "3V"},  {kDimFlags, "dimflags", "I"},
    {0, nullptr, nullptr},
};

// Text justifications: right, left, under and over the point, centred.
constexpr int32_t kJustRight = 51, kJustLeft = 19, kJustUnder = 36, kJustOver = 33, kJustCentre = 35;
// A change to the stored fields needs a higher number here and a case in io for the old layout, or
// documents already written would be read with the wrong format string.
constexpr uint16_t kRDimClassVersion = 6;
constexpr int32_t kErrTypeCheck = 269;
constexpr int32_t kErrOddLength = 280;
constexpr int32_t kSelectedMarker = 1;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Goes straight to the dimension class instead of one level up. The parent of raddimenCls and
// diadimenCls is rdimenCls, which has the same rdimenMethod, so a single step up would run the
// handler a second time.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(dimenClass(), msg, rec, a, b, c);
}

// The text object's own size wins; the stored size serves while there is no text.
double textSizeOf(const RDimObj* r) {
  double size = r->d.textSize;
  if (r->d.text) textGetAttr(r->d.text, kTxAttrSize, &size, kTxAttrEnd);
  return size;
}

// The dimension's plane: X the axis, Y = normal × X, Z the normal.
struct Plane {
  double x[3], y[3], z[3];
  // The axes are taken as stored, without normalising. The methods in and out undo each other only
  // while axis and normal are unit vectors at right angles, as newRDim and fromArc set them.
  explicit Plane(const RDimObj* r) {
    vertexPoint(r->planeAxis, x);
    vertexPoint(r->normal, z);
    vectCross(z, x, y);
  }
  void in(const double w[3], double out[3]) const {
    const double p[3] = {vectDot3(w, x), vectDot3(w, y), vectDot3(w, z)};
    vectCopy3(p, out);
  }
  void out(const double p[3], double w[3]) const {
    for (int k = 0; k < 3; ++k) w[k] = p[0] * x[k] + p[1] * y[k] + p[2] * z[k];
  }
};

// One rebuild of the dimension's picture. The points are read once, in the constructor, so a
// vertex changed afterwards needs a new Geometry. The array corners holds the text frame, four
// points of three doubles, and has no content until placeText has run; the text must therefore be
// placed before a line is clipped to it.
struct Geometry {
  RDimObj* r;
  Plane plane;
  double c[3], e[3], g[3];  // centre, circle point, text point in plane coordinates
  double margin[2];
  double corners[12];

  explicit Geometry(RDimObj* dim) : r(dim), plane(dim) {
    double w[3];
    vertexPoint(r->centre, w);
    plane.in(w, c);
    vertexPoint(r->circlePt, w);
    plane.in(w, e);
    vertexPoint(r->textPt, w);
    plane.in(w, g);
    margin[0] = margin[1] = textSizeOf(r) / 2;
  }

  // Takes plane coordinates and stores world ones. The vector aux lies in the plane across the
  // line, being the normal crossed with p0 - p1.
  void addLine(int32_t kind, const double p0[3], const double p1[3]) {
    double w0[3], w1[3], d[3], aux[3], n[3];
    plane.out(p0, w0);
    plane.out(p1, w1);
    vertexPoint(r->normal, n);
    vectCross(n, vectSub3(w0, w1, d), aux);
    dimLineAdd(reinterpret_cast<DimObj*>(r), kind, w0, w1, aux, nullptr);
  }
  // A segment from the start up to the text frame (world coordinates of
  // the frame, plane coordinates of the ends).
  void clipToFrame(const double start[3], double end[3]) {
    double ws[3], we[3];
    plane.out(start, ws);
    plane.out(end, we);
    dimClipToTextFrame(corners, ws, we, plane.z);
    plane.in(we, end);
  }

  void placeText(const double at[3], int32_t justify, const double xAxis[3], const double yAxis[3]) {
    double w[3], axes[6];
    plane.out(at, w);
    plane.out(xAxis, axes);
    plane.out(yAxis, axes + 3);
    textSetAttr(r->d.text, kTxAttrJustify, justify, kTxAttrAxes, axes, kTxAttrAnchor, w, kTxAttrEnd);
    textCorners(r->d.text, corners, margin);
  }
  void placePlain(const double at[3], int32_t justify) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    placeText(at, justify, x, y);
  }

  // Aligned with the radius: centred at the point lifted along the text's
  // Y axis; the two base-line points where the radius line meets the lines
  // through the frame's bottom corners along that axis.
  void placeAligned(const double at[3], double base[2][3]) {
    // The text runs along the line from the centre to its point, flipped when that does not lead
    // to the right, so that it does not read backwards: (-0.6, 0.8) becomes x = (0.6, -0.8) with y
    // = (0.8, 0.6). A point on the centre gives no direction, and the plane's X is used.
    double x[3] = {at[0] - c[0], at[1] - c[1], 0};
    const double len = std::hypot(x[0], x[1]);
    if (len < 1e-12) vectSet3(x, 1, 0, 0);
    else vectSet3(x, x[0] / len, x[1] / len, 0);
    if (x[0] <= 0) vectNeg3(x, x);
    double y[3] = {-x[1], x[0], 0};
    double p[3];
    vectCopy3(at, p);
    if (r->d.textPos != 0) {
      const double lift = dimTextHeight(reinterpret_cast<DimObj*>(r), 0.7);
      for (int k = 0; k < 2; ++k) p[k] += lift * y[k];
    }
    placeText(p, kJustCentre, x, y);
    // Kept apart from corners, which must go on holding the frame with its margin for clipToFrame.
    double bare[12];
    textCorners(r->d.text, bare, nullptr);
    double d[3];
    vectSub3(e, c, d);
    for (int i = 0; i < 2; ++i) {
      double b[3];
      plane.in(bare + 3 * (2 + i), b);
      // c + t·d = b + s·y
      const double den = d[0] * y[1] - d[1] * y[0];
      // Solves the equation above for t by crossing both sides with y. When the circle point lies
      // on the centre den is zero, and t = 0 puts both base points at the centre instead of
      // dividing by zero.
      const double t = std::fabs(den) < 1e-30 ? 0 : ((b[0] - c[0]) * y[1] - (b[1] - c[1]) * y[0]) / den;
      for (int k = 0; k < 3; ++k) base[i][k] = c[k] + t * d[k];
      base[i][2] = c[2];
    }
  }
  // Picks the end of the base line away from the given point, so a leader drawn to it runs along
  // the whole text instead of stopping at the near edge. Equal distances give the first end.
  const double* fartherFrom(const double from[3], double base[2][3]) const {
    double d0[3], d1[3];
    return vectMag3(vectSub3(base[0], from, d0)) >= vectMag3(vectSub3(base[1], from, d1)) ? base[0] : base[1];
  }

  bool aligned() const { return (r->d.textMode & kDimRotMask) != 0; }
  bool diameter() const { return r->radKind & kRDimDiameter; }

  // Offsets count from the circle point, positive away from the centre on each axis. With the
  // centre at x = 0, a circle point at 5 and text at 7 give 2, and so do a circle point at -5 and
  // text at -7. Equal coordinates count as the flipped case; textFromOffsets must use the same
  // test, or the two would no longer be inverse.
  void deriveOffsets() {
    double x = g[0] - e[0], y = g[1] - e[1];
    if (c[0] >= e[0]) x = -x;
    if (c[1] >= e[1]) y = -y;
    r->textOffsetX = static_cast<float>(x);
    r->textOffsetY = static_cast<float>(y);
  }
  // Updates g as well as the vertex, because build goes on to work with g. The text takes the
  // circle point's height along the normal.
  void textFromOffsets() {
    g[0] = e[0] + (c[0] >= e[0] ? -r->textOffsetX : r->textOffsetX);
    g[1] = e[1] + (c[1] >= e[1] ? -r->textOffsetY : r->textOffsetY);
    g[2] = e[2];
    double w[3];
    plane.out(g, w);
    vertexSet(w, &r->textPt);
  }

  // With kRDimTextPt in the mask the text point leads and the offsets follow; otherwise the text
  // point is moved to match the offsets. This and the dropping of the old lines happen even when
  // there is no text object.
  void build(int32_t mask) {
    if (mask & kRDimTextPt) deriveOffsets();
    else textFromOffsets();
    auto* dim = reinterpret_cast<DimObj*>(r);
    dimLinesFree(dim);
    if (!r->d.text) return;
    double d[3];
    vectSub3(e, c, d);
    double q[3] = {0, 0, c[2]}, p = 0;
    int32_t justify = kJustCentre;
    bool shoulder = true, found = true;
    if (d[1] != 0) {
      // The place on the radius line level with the text, 0 at the centre and 1 at the circle
      // point. With c = (0, 0), e = (3, 4) and g = (9, 8), p is 2 and q is (6, 8); q lies left of
      // the text, so the text is justified left and a shoulder joins the two.
      p = (g[1] - c[1]) / d[1];
      q[0] = c[0] + p * d[0];
      q[1] = g[1];
      justify = q[0] >= g[0] ? kJustRight : kJustLeft;
    } else if (d[0] != 0) {
      // A horizontal radius line: the vertical line through the text.
      p = (g[0] - c[0]) / d[0];
      q[0] = g[0];
      q[1] = c[1];
      // Text off the line is reached by a vertical shoulder. Text on the line coincides with q, so
      // there is no shoulder to draw.
      if (q[1] != g[1]) {
        justify = q[1] > g[1] ? kJustUnder : kJustOver;
      } else {
        justify = e[0] >= g[0] ? kJustRight : kJustLeft;
        shoulder = false;
      }
    } else {
      found = false;
    }
    if (!found) {
      zeroRadius();
    } else {
      const uint8_t kind = r->radKind & 3;
      // Kind 1 counts as inside between centre and circle point, kind 3 across the whole diameter,
      // where p = -1 is the opposite circle point. The ends are excluded, and kinds 0 and 2 go
      // outside whatever p is.
      const bool inside = (kind == 1 && p > 0 && p < 1) || (kind == 3 && p > -1 && p < 1);
      if (inside) textInside(p);
      else textOutside(q, justify, shoulder);
    }
    dimFrameText(dim, corners);
  }

  // No radius: the text at its point, one arrow from the circle point.
  void zeroRadius() {
    double to[3];
    if (aligned()) {
      double base[2][3];
      placeAligned(g, base);
      vectCopy3(fartherFrom(e, base), to);
    } else {
      placePlain(g, kJustCentre);
      vectCopy3(g, to);
      clipToFrame(e, to);
    }
    addLine(kDimLineArrow0, e, to);
  }

  // The text is drawn on the radius line at m, while the text vertex stays where it is. Two lines
  // run to it: an arrow from the circle point, and a plain line from the centre or, for a
  // diameter, a second arrow from the opposite point o. With textPos 0 each stops at the text
  // frame; otherwise both reach m.
  void textInside(double p) {
    double m[3], o[3];
    for (int k = 0; k < 3; ++k) {
      m[k] = c[k] + p * (e[k] - c[k]);
      o[k] = c[k] - (e[k] - c[k]);
    }
    if (aligned()) {
      double base[2][3];
      placeAligned(m, base);
    } else {
      placePlain(m, kJustCentre);
    }
    double to[3];
    vectCopy3(m, to);
    if (r->d.textPos == 0) clipToFrame(e, to);
    addLine(kDimLineArrow0, e, to);
    const double* from = diameter() ? o : c;
    vectCopy3(m, to);
    if (r->d.textPos == 0) clipToFrame(from, to);
    addLine(diameter() ? kDimLineArrow0 : kDimLine, from, to);
  }

  // With kRDimInside a line with its arrows is drawn within the circle, so the leader to the text
  // is plain; without it the leader carries the arrow. Unaligned text stays at g and is reached in
  // two steps, from e to q along the radius line and then by the shoulder from q to the frame.
  // Aligned text sits at q and needs no shoulder.
  void textOutside(const double q[3], int32_t justify, bool shoulder) {
    const bool in = r->radKind & kRDimInside;
    if (in) {
      if (diameter()) {
        const double o[3] = {2 * c[0] - e[0], 2 * c[1] - e[1], 2 * c[2] - e[2]};
        addLine(kDimLineArrows, e, o);
      } else {
        addLine(kDimLineArrow0, e, c);
      }
    }
    const int32_t leader = in ? kDimLine : kDimLineArrow0;
    double to[3];
    if (aligned()) {
      double base[2][3];
      placeAligned(q, base);
      vectCopy3(fartherFrom(e, base), to);
      if (r->d.textPos == 0) clipToFrame(e, to);
      addLine(leader, e, to);
      return;
    }
    placePlain(g, justify);
    if (!shoulder) {
      vectCopy3(g, to);
      clipToFrame(e, to);
      addLine(leader, e, to);
      return;
    }
    addLine(leader, e, q);
    vectCopy3(g, to);
    clipToFrame(q, to);
    addLine(kDimLine, q, to);
  }
};

RDimObj* rec(void* p) { return static_cast<RDimObj*>(p); }
GObj* self(RDimObj* r) { return &r->g; }

void setPoint(Vertex** slot, const double p[3]) {
  double w[3];
  vectCopy3(p, w);
  vertexSet(w, slot);
}

// The class names the kind; the value, text and geometry follow the points.
int recompute(RDimObj* r) {
  auto* dim = reinterpret_cast<DimObj*>(r);
  if (r->d.text) {
    // The size is read first and set again together with the identity matrix, so it survives the
    // reset; anchor and axes come later from placeText.
    const double size = textSizeOf(r);
    static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    textSetAttr(r->d.text, kTxAttrMatrix, kIdentity, kTxAttrSize, size, kTxAttrEnd);
    r->d.textSize = static_cast<float>(size);
  }
  // New objects start as rdimenCls and get their final class here. It is set again on each change,
  // so altering radKind is enough to switch between radius and diameter.
  r->g.head.cls = (r->radKind & kRDimDiameter) ? diadimenCls : raddimenCls;
  double c[3], e[3], d[3];
  vertexPoint(r->centre, c);
  vertexPoint(r->circlePt, e);
  r->d.value = vectMag3(vectSub3(e, c, d)) * ((r->radKind & kRDimDiameter) ? 2 : 1);
  // The order counts: the text is built from the value, and the geometry measures the finished
  // text. Mask 0 lets the offsets lead, so the text follows a moved circle point.
  dimBuildText(dim, unitLengthToStrF);
  rdimGeometry(r, 0);
  return parent(objmChanged, r);
}

int newRDim(void* cls, intptr_t a, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<RDimObj**>(a);
  // Allocated here when the caller brings no record, so that there is room for the fields this
  // class adds to the dimension's own.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, cls, a, b, c);
  RDimObj* r = *slot;
  if (!r) return rc;
  // All five vertices get a value at once, since Geometry reads them without checking. The three
  // points coincide at the origin, and the plane is XY with X as its axis.
  const double zero[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  setPoint(&r->centre, zero);
  setPoint(&r->circlePt, zero);
  setPoint(&r->textPt, zero);
  setPoint(&r->normal, z);
  setPoint(&r->planeAxis, x);
  feProcRun(feproc::kRadialDimUpdateNameArray);
  return rc;
}

// The vertices are given back first, because r must not be touched once the parent has handled
// objmFree.
int freeRDim(RDimObj* r, intptr_t a, intptr_t b, intptr_t c) {
  for (Vertex** v : {&r->centre, &r->circlePt, &r->textPt, &r->normal, &r->planeAxis}) vertexRelease(v);
  return parent(objmFree, r, a, b, c);
}

// The box holds the minimum and, from box + 3, the maximum. The parent fills it before the points
// widen it. The centre counts only while points are selected, when it may carry a marker.
int envelope(RDimObj* r, double* box) {
  const int rc = parent(objmEnvelope, r, arg(box));
  double p[3];
  vertexPoint(r->textPt, p);
  vectExpand3(p, box, box + 3);
  if (r->g.flags & kGobjPtsSelected) {
    vertexPoint(r->centre, p);
    vectExpand3(p, box, box + 3);
  }
  vertexPoint(r->circlePt, p);
  vectExpand3(p, box, box + 3);
  return rc;
}

// The parent's copy comes first, then the fields it does not know. A target that is not a radial
// dimension, or is r itself, is left alone.
int copy(RDimObj* r, GObj** slot) {
  parent(objmCopy, r, arg(slot));
  RDimObj* t = rdimOf(*slot);
  if (!t || t == r) return 0;
  t->radKind = r->radKind;
  for (auto field : {&RDimObj::centre, &RDimObj::circlePt, &RDimObj::textPt, &RDimObj::normal, &RDimObj::planeAxis})
    vertexAssign(r->*field, &(t->*field));
  t->textOffsetX = r->textOffsetX;
  t->textOffsetY = r->textOffsetY;
  return 0;
}

// The plane axis turns with the transform in the translators' modes; it
// turns as well when the transform left it off the plane (a turn out of
// the plane would leave no plane).
int xform(RDimObj* r, const double* m, GObj** slot) {
  double p[3], n[3], x[3];
  for (Vertex** v : {&r->textPt, &r->centre, &r->circlePt}) {
    vertexPoint(*v, p);
    vertexSetXform(p, m, v);
  }
  // The normal comes first because the axis is tested against the new one. Outside modes 1 and 3,
  // a turn of 30 degrees about Z leaves the axis (1, 0, 0) in the plane, so it stays and the text
  // remains level. A quarter turn about Y makes the normal (1, 0, 0); the test gives 1, and the
  // axis turns to (0, 0, -1).
  vertexPoint(r->normal, n);
  dimXformNormal(n, m);
  vertexSet(n, &r->normal);
  vertexPoint(r->planeAxis, x);
  const int32_t mode = classToolSeams.dxMode ? classToolSeams.dxMode() : 0;
  if (mode == 1 || mode == 3 || std::fabs(vectDot3(x, n)) > 1e-6) {
    double t[3];
    vectXform0(x, m, t);
    if (std::fabs(vectDot3(t, n)) > 1e-6) {
      // Keep only the part in the plane.
      const double k = vectDot3(t, n);
      for (int i = 0; i < 3; ++i) t[i] -= k * n[i];
    }
    // When next to nothing of the turned axis is left in the plane, x keeps its old direction.
    if (vectMag3(t) > 1e-8) vectNorm3(t, x);
    vertexSet(x, &r->planeAxis);
  }
  if (slot) *slot = self(r);
  dimXformScale(reinterpret_cast<DimObj*>(r), m, slot);
  // The transformed text point leads, and the offsets are worked out afresh from it.
  rdimGeometry(r, kRDimTextPt);
  return 0;
}

// Points that vertexForward reports go into the mask. With the text point among them the offsets
// follow it; otherwise the text is placed again from its offsets. The normal and axis are
// forwarded too, but do not cause a rebuild by themselves.
int32_t relink(RDimObj* r) {
  int32_t mask = 0;
  if (vertexForward(&r->textPt)) mask |= kRDimTextPt;
  if (vertexForward(&r->centre)) mask |= kRDimCentrePt;
  if (vertexForward(&r->circlePt)) mask |= kRDimCirclePt;
  vertexForward(&r->normal);
  vertexForward(&r->planeAxis);
  if (mask) rdimGeometry(r, mask);
  return 0;
}

// The index is also the bit number in pointMask, which ptMove and ptXform pass on to rdimGeometry.
// The order here must therefore match kRDimTextPt, kRDimCentrePt and kRDimCirclePt.
Vertex** pointSlot(RDimObj* r, int32_t index) {
  switch (index) {
    case 0: return &r->textPt;
    case 1: return &r->centre;
    case 2: return &r->circlePt;
    default: return nullptr;
  }
}

// The result is n plus three whether or not points went to fn, so a null fn serves to count, and a
// masked call does not tell how many are selected.
int enumPoints(RDimObj* r, ObjEnumFn fn, void* data, intptr_t n, bool onlyMasked) {
  for (int32_t i = 0; i < 3; ++i) {
    if (!fn || (onlyMasked && !(r->d.pointMask & (1 << i)))) continue;
    double p[3];
    vertexPoint(*pointSlot(r, i), p);
    fn(p, data);
  }
  return static_cast<int>(n + 3);
}

int ptSelect(RDimObj* r, intptr_t select, intptr_t index) {
  Vertex** slot = pointSlot(r, static_cast<int32_t>(index));
  if (!slot) return 0;
  const uint16_t bit = static_cast<uint16_t>(1 << index);
  const bool on = r->d.pointMask & bit;
  // A repeated request ends here, before the marker is drawn or erased a second time.
  if (on == (select != 0)) return 0;
  r->d.pointMask = static_cast<uint16_t>(select ? r->d.pointMask | bit : r->d.pointMask & ~bit);
  if (r->d.pointMask & 7) r->g.flags |= kGobjPtsSelected;
  else r->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  double p[3];
  vertexPoint(*slot, p);
  ptDrawMode(p, kSelectedMarker, select ? kGxCopy : kGxErase);
  return 0;
}

int ptMove(RDimObj* r, const double* delta) {
  const int32_t mask = r->d.pointMask & 7;
  for (int32_t i = 0; i < 3; ++i) {
    if (!(mask & (1 << i))) continue;
    double p[3];
    vertexPoint(*pointSlot(r, i), p);
    setPoint(pointSlot(r, i), vectAdd3(p, delta, p));
  }
  // If the text point was moved, its new place sets the offsets. Otherwise the offsets hold and
  // the text goes along with the circle point.
  rdimGeometry(r, mask);
  return 0;
}

int ptXform(RDimObj* r, const double* m) {
  const int32_t mask = r->d.pointMask & 7;
  for (int32_t i = 0; i < 3; ++i) {
    if (!(mask & (1 << i))) continue;
    double p[3];
    vertexPoint(*pointSlot(r, i), p);
    vertexSetXform(p, m, pointSlot(r, i));
  }
  rdimGeometry(r, mask);
  return 0;
}

int attrGet(RDimObj* r, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(rdimChkl, key, &v);
  double p[3];
  switch (id) {
    case kDimType:
      v.number = r->radKind;
      uiASetl(rdimChkl, id, out, &v);
      return 0;
    case kCtrPt: vertexPoint(r->centre, p); break;
    case kCirPt: vertexPoint(r->circlePt, p); break;
    case kTextPt: vertexPoint(r->textPt, p); break;
    case kNormal: vertexPoint(r->normal, p); break;
    default: return parent(objmAttrGet, r, arg(key), arg(out), c);
  }
  v.ptr = p;
  v.number = 3;
  uiASetl(rdimChkl, id, out, &v);
  return 0;
}

int attrPut(RDimObj* r, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  // The key is looked up alone first, so keys left to the parent are not checked against this
  // table's types. Key and value are then checked together, and a mismatch returns v.error.
  const int probe = uiAIdl(rdimChkl, key, &v);
  if (probe != kCirPt && probe != kTextPt && probe != kDimFlags)
    return parent(objmAttrPut, r, arg(key), arg(value), c);
  if (uiAChkl(rdimChkl, key, value, &v) != probe) return v.error;
  switch (probe) {
    case kCirPt: setPoint(&r->circlePt, static_cast<const double*>(v.ptr)); break;
    case kTextPt: {
      setPoint(&r->textPt, static_cast<const double*>(v.ptr));
      // Needed because recompute places the text from the offsets: without this, the next change
      // would put the text back where it was.
      Geometry(r).deriveOffsets();
      break;
    }
    default: r->d.pointMask = static_cast<uint16_t>(r->d.pointMask | v.number); break;
  }
  r->g.flags |= kGobjChanged;
  return 0;
}

// The third name is for an object that recompute has not yet given its final class.
int typeName(RDimObj* r, const char** out) {
  if (r->g.head.cls == raddimenCls) *out = "Radial Dimension";
  else if (r->g.head.cls == diadimenCls) *out = "Diameter Dimension";
  else *out = "Rad Dimension";
  return 0;
}

// Null entries in q->points are skipped; the order is text point, centre, circle point. Without a
// text object the answer is an empty string of length 0, not a null pointer.
int dimValueAnswer(RDimObj* r, DimValueQuery* q) {
  q->kind = (r->radKind & kRDimDiameter) ? 6 : 3;
  q->text = "";
  q->length = 0;
  if (r->d.text) textGetAttr(r->d.text, kTxAttrText, &q->text, &q->length, kTxAttrEnd);
  Vertex* points[3] = {r->textPt, r->centre, r->circlePt};
  for (int i = 0; i < 3; ++i)
    if (q->points[i]) vertexPoint(points[i], q->points[i]);
  return 0;
}

// --- The document record ----------------------------------------------------------

// After reading: the fields older records lack, a plane that is one, and
// the geometry rebuilt about the stored text point. Without a text the
// record cannot be shown: the read result is cleared.
void afterRead(RDimObj* r, uint16_t version, void** slot) {
  DimRec& d = r->d;
  if (!std::isfinite(r->textOffsetX)) r->textOffsetX = 0;
  if (!std::isfinite(r->textOffsetY)) r->textOffsetY = 0;
  if (!d.text) {
    if (slot) *slot = nullptr;
    return;
  }
  double n[3], x[3];
  vertexPoint(r->normal, n);
  vertexPoint(r->planeAxis, x);
  const double k = vectDot3(x, n);
  for (int i = 0; i < 3; ++i) x[i] -= k * n[i];
  // Layouts up to version 2 hold no plane, so they get XY. The finite test catches NaN, which
  // slips through the length tests because a comparison with NaN is false.
  if (version <= 2 || vectMag3(n) < 1e-8 || vectMag3(x) < 1e-8 || !std::isfinite(vectDot3(n, x))) {
    vectSet3(n, 0, 0, 1);
    vectSet3(x, 1, 0, 0);
  }
  vectNorm3(n, n);
  vectNorm3(x, x);
  vertexSet(n, &r->normal);
  vertexSet(x, &r->planeAxis);
  // Arrow sizes and tolerance texts entered the layout with version 6; older records have nothing
  // stored for them.
  if (version <= 5) dimResetFromUnits(reinterpret_cast<DimObj*>(r));
  if (d.tolTextPercent < 1 || d.tolTextPercent > 127) d.tolTextPercent = 100;
  // The stored text point leads, so the offsets just read are replaced by ones derived from it.
  rdimGeometry(r, kRDimTextPt);
}

int32_t io(RDimObj* r, IOStream* s, void** slot) {
  const uint16_t version = ioClassVersion(s, rdimenCls, kRDimClassVersion);
  // The parent's part comes first in the stream, and a result of zero or less ends the work.
  // Below, each letter of a format string stands for one argument in order (V vertex, f float, b
  // byte, S string), so string and arguments must change together.
  const int32_t n = parent(objmIO, r, arg(s), arg(slot));
  if (n <= 0) return n;
  const bool reading = ioReading(s);
  DimRec& d = r->d;
  int32_t m = 0;
  switch (version) {
    case 0: {
      // This layout has a fourth vertex and a second string that the object has no field for. They
      // are read to keep the stream in step and then released.
      Vertex* dropped = nullptr;
      char* droppedText = nullptr;
      if (reading) uFree(&d.templ);
      m = ioFormat(s, "VVVVffSS", &r->centre, &r->circlePt, &r->textPt, &dropped, &r->textOffsetX,
                   &r->textOffsetY, &d.templ, &droppedText);
      vertexRelease(&dropped);
      uFree(&droppedText);
      break;
    }
    case 1: m = ioFormat(s, "VVVff", &r->centre, &r->circlePt, &r->textPt, &r->textOffsetX, &r->textOffsetY); break;
    case 2:
      m = ioFormat(s, "VVVffb", &r->centre, &r->circlePt, &r->textPt, &r->textOffsetX, &r->textOffsetY, &r->radKind);
      break;
    case 3:
      m = ioFormat(s, "VVVffbVV", &r->centre, &r->circlePt, &r->textPt, &r->textOffsetX, &r->textOffsetY,
                   &r->radKind, &r->normal, &r->planeAxis);
      break;
    case 4:
      m = ioFormat(s, "VVVffbVVb", &r->centre, &r->circlePt, &r->textPt, &r->textOffsetX, &r->textOffsetY,
                   &r->radKind, &r->normal, &r->planeAxis, &d.tolPrecision);
      break;
    case 5:
      m = ioFormat(s, "VVVffbVVbb", &r->centre, &r->circlePt, &r->textPt, &r->textOffsetX, &r->textOffsetY,
                   &r->radKind, &r->normal, &r->planeAxis, &d.tolPrecision, &d.zeroFlags);
      break;
    default: {
      // Reading puts new strings into these pointers, so the old ones are freed first. When
      // writing they are still needed.
      if (reading) {
        uFree(&d.tolUpperText);
        uFree(&d.tolLowerText);
      }
      // zeroFlags and tolPrecision each appear twice. On reading the later value stands, and both
      // places must be kept or the fields after them would shift.
      m = ioFormat(s, "VVVffbVVbbbbbbffbfSS", &r->centre, &r->circlePt, &r->textPt, &r->textOffsetX,
                   &r->textOffsetY, &r->radKind, &r->normal, &r->planeAxis, &d.tolPrecision, &d.zeroFlags,
                   &d.textPos, &d.textOrient, &d.zeroFlags, &d.tolTextPercent, &d.arrowHeight, &d.arrowLength,
                   &d.tolPrecision, &d.dotSize, &d.tolUpperText, &d.tolLowerText);
      break;
    }
  }
  if (m < 0) return m;
  if (reading) afterRead(r, version, slot);
  return n + m;
}


// --- Making them --------------------------------------------------------------------

// The offsets and the point mask from the attribute array; true when it
// gave the offsets.
bool scanAttributes(RDimObj* r, const FeObj* attrs) {
  bool offsets = false;
  for (int32_t i = 0; i + 1 < feArrayLength(attrs); i += 2) {
    AChklValue v;
    const int id = uiAChkl(rdimChkl, feArrayAt(attrs, i), feArrayAt(attrs, i + 1), &v);
    switch (id) {
      case kOffset: {
        const auto* xy = static_cast<const double*>(v.ptr);
        r->textOffsetX = static_cast<float>(xy[0]);
        r->textOffsetY = static_cast<float>(xy[1]);
        offsets = true;
        break;
      }
      case kText: strMake(static_cast<const char*>(v.ptr), v.number, &r->d.templ); break;
      case kDimType: r->radKind = static_cast<uint8_t>(v.number); break;
      case kPtSel:
        r->d.pointMask = static_cast<uint16_t>(v.number);
        if (v.number) r->g.flags |= kGobjPtsSelected;
        break;
      default: break;
    }
  }
  return offsets;
}

double sqr(double x) { return x * x; }

// One dimension of the arc from the screen point.
GObj* fromArc(GObj* arcObj, const double probe[3], const FeObj* attrs) {
  GObj* made = objNew(rdimenCls);
  RDimObj* r = rdimOf(made);
  if (!r) return nullptr;
  objAttrPutList(made, attrs);
  const bool given = scanAttributes(r, attrs);
  const auto* arc = reinterpret_cast<const ArcObj*>(arcObj);
  double c[3], n[3], radius = 0;
  arcData(arc, c, nullptr, nullptr, n, nullptr, nullptr);
  arcInfo(arc, nullptr, &radius, nullptr, nullptr);
  double wx[3], wy[3], wn[3];
  vwWPVect(0, wx);
  vwWPVect(1, wy);
  vwWPVect(2, wn);
  // Turned to the same side as the working plane's normal, so the text does not face away from it
  // when the arc runs the other way round. A normal without length is replaced by the working
  // plane's.
  if (vectDot3(n, wn) < 0) vectNeg3(n, n);
  if (!vectNorm3(n, n)) vectCopy3(wn, n);
  // For an arc in the working plane b is that plane's X, since Y × normal = X. With the arc's
  // normal along the working Y, b vanishes and a takes over. The factor of a third favours b, and
  // with it text along the working X.
  double a[3], b[3], x[3];
  vectCross(n, wx, a);
  vectCross(wy, n, b);
  vectNorm3(vectMag3(b) >= vectMag3(a) / 3 ? b : a, x);
  setPoint(&r->centre, c);
  setPoint(&r->normal, n);
  setPoint(&r->planeAxis, x);
  // The arc's point nearest the probe, its angle snapped to 1/24 turn.
  double hit = 0.05, dist = -1, t = 0, at[3];
  objNearest2d(arcObj, probe, &hit, nullptr, &dist, &t, nullptr);
  objEvalPt(arcObj, t, at);
  // Must come after the setPoint calls above, because Plane reads normal and axis when it is
  // built.
  const Plane plane(r);
  double pc[3], pa[3];
  plane.in(c, pc);
  plane.in(at, pa);
  // Steps of 15 degrees: 50 degrees is 0.139 of a turn, times 24 is 3.33, rounded to 3, which
  // gives 45 degrees. The circle point is then computed from the radius, not taken from the
  // nearest point itself.
  const double turns = std::round(std::atan2(pa[1] - pc[1], pa[0] - pc[0]) / (2 * std::numbers::pi) * 24) / 24;
  const double cs = std::cos(turns * 2 * std::numbers::pi), sn = std::sin(turns * 2 * std::numbers::pi);
  const double pe[3] = {pc[0] + radius * cs, pc[1] + radius * sn, pc[2]};
  double e[3];
  plane.out(pe, e);
  setPoint(&r->circlePt, e);
  const double size = textSizeOf(r);
  // With a text size of 2 the offsets are 18 and 0 at angle 0, and 6 and 12 at 90 degrees.
  if (!given) {
    r->textOffsetX = static_cast<float>(std::fabs(cs) * 6 * size + 3 * size);
    r->textOffsetY = static_cast<float>(std::fabs(sn) * 6 * size);
  }
  double sc[3], se[3];
  vwWorldToScreen(c, sc);
  vwWorldToScreen(e, se);
  // A screen point nearer to the centre than the circle point asks for text on the inner side, and
  // negative offsets lead there. With kRDimInside the offsets are replaced, even given ones: at
  // angle 0 and radius 10, kind 1 gets -5, halfway along the radius (p = 0.5), and otherwise it is
  // -10, the centre itself (p = 0).
  if (sqr(probe[0] - sc[0]) + sqr(probe[1] - sc[1]) < sqr(se[0] - sc[0]) + sqr(se[1] - sc[1])) {
    if (r->radKind & kRDimInside) {
      const double half = (r->radKind & 3) == 1 ? 0.5 : 1;
      r->textOffsetX = static_cast<float>(std::fabs(pc[0] - pe[0]) * half);
      r->textOffsetY = static_cast<float>(std::fabs(pc[1] - pe[1]) * half);
    }
    r->textOffsetX = -r->textOffsetX;
    r->textOffsetY = -r->textOffsetY;
  }
  // The text point has not been set here; recompute works it out from the offsets.
  r->g.flags |= kGobjChanged;
  return made;
}

int aRDimen(const FeArgSlot* point, void* group, const FeObj* attrs, void** out) {
  const double probe[2] = {point[0].r, point[1].r};
  Group* made = nullptr;
  const int32_t rc = rdimFromArcs(probe, static_cast<const Group*>(group), attrs, &made);
  *out = made;
  return rc;
}

GObj* fromDXF(uint8_t kind, const char* text, int32_t length, const double* centre, const double* circle,
              const double* textPt) {
  GObj* made = objNew(rdimenCls);
  RDimObj* r = rdimOf(made);
  if (!r) return nullptr;
  r->radKind = kind;
  strMake(text ? text : "", text ? length : 0, &r->d.templ);
  setPoint(&r->centre, centre);
  setPoint(&r->circlePt, circle);
  // These offsets stand when there is no text point. With one they are replaced, which needs the
  // centre and circle point to be in place already. The plane stays the XY plane from newRDim.
  r->textOffsetX = 1.0f;
  r->textOffsetY = 0.5f;
  if (textPt) {
    setPoint(&r->textPt, textPt);
    Geometry(r).deriveOffsets();
  }
  r->g.flags |= kGobjChanged;
  return made;
}

}  // namespace

uint16_t rdimenClass() { return rdimenCls; }
uint16_t raddimenClass() { return raddimenCls; }
uint16_t diadimenClass() { return diadimenCls; }

RDimObj* rdimOf(GObj* obj) {
  if (!obj || !rdimenCls) return nullptr;
  const uint16_t cls = obj->head.cls;
  // All three classes pass, since recompute changes the class during an object's life.
  return cls == rdimenCls || cls == raddimenCls || cls == diadimenCls ? reinterpret_cast<RDimObj*>(obj) : nullptr;
}

// Places text and lines only; a changed distance also needs recompute for the value and the text
// string.
void rdimGeometry(RDimObj* r, int32_t mask) { Geometry(r).build(mask); }

int32_t rdimFromArcs(const double screen[2], const Group* group, const FeObj* attrs, Group** out) {
  *out = nullptr;
  // Both checks come before grpBegin, so an error leaves no group open and a null result.
  if (!feIs(attrs, FeType::Array)) return kErrTypeCheck;
  if (feArrayLength(attrs) % 2) return kErrOddLength;
  const double probe[3] = {screen[0], screen[1], 0};
  grpBegin();
  grpForEach(group, [&](GObj* m) {
    if (objInClass(m, "arc") > 0)
      if (GObj* made = fromArc(m, probe, attrs)) grpAdd(made);
    return 0;
  });
  *out = grpEnd();
  return 0;
}

GObj* rdimRadiusFromDXF(const char* text, int32_t length, const double* first, const double* second,
                        const double* third) {
  return fromDXF(0, text, length, first, second, third);
}

GObj* rdimDiameterFromDXF(const char* text, int32_t length, const double* first, const double* second,
                          const double* third) {
  // The first two points lie opposite each other on the circle: (0, 0) and (10, 0) give the centre
  // (5, 0), and recompute doubles the radius of 5 back to 10. Without a third point the text point
  // goes to the centre.
  double mid[3];
  for (int k = 0; k < 3; ++k) mid[k] = (first[k] + second[k]) / 2;
  return fromDXF(kRDimDiameter, text, length, mid, first, third ? third : mid);
}

// All three classes share this handler. For objmNew p is the class argument, not a record, so r
// must not be read there; newRDim finds the record through a.
int32_t rdimenMethod(void* p, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  RDimObj* r = rec(p);
  switch (msg) {
    case objmFree: return freeRDim(r, a, b, c);
    case objmAttrGet: return attrGet(r, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(r, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newRDim(p, a, b, c);
    case objmEnvelope: return envelope(r, reinterpret_cast<double*>(a));
    case objmIO: return io(r, reinterpret_cast<IOStream*>(a), reinterpret_cast<void**>(b));
    case objmCopy: return copy(r, reinterpret_cast<GObj**>(a));
    case objmChanged: return recompute(r);
    case objmXform: return xform(r, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPoints(r, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmRelinkVerts: return relink(r);
    case objmPtSelect: return ptSelect(r, b, c);
    case objmPtMove: return ptMove(r, reinterpret_cast<const double*>(a));
    case objmPtXform: return ptXform(r, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumPoints(r, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmTypeName: return typeName(r, reinterpret_cast<const char**>(a));
    case objmDimValue: return dimValueAnswer(r, reinterpret_cast<DimValueQuery*>(a));
    default: return parent(msg, p, a, b, c);
  }
}

void rdimenInit() {
  // Freeing first lets a repeated start replace the table instead of losing it. rdimenCls has to
  // be defined before the two classes that name it as their parent.
  uiAChklFree(&rdimChkl);
  uiDefAChkl(&rdimChkl, kRDimChkl);
  rdimenCls = objClassDefD("rdimen", dimenClass(), rdimenMethod);
  raddimenCls = objClassDefD("raddimen", rdimenCls, rdimenMethod);
  diadimenCls = objClassDefD("diadimen", rdimenCls, rdimenMethod);
  feInstallOpDS<aRDimen>("aRDimen", "!A{DD}Q[group]O#Q/point group [attributes] # dimen/");
}

void rdimenClose() { uiAChklFree(&rdimChkl); }
