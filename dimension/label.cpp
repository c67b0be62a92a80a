// A label keeps everything in its frame's local coordinates: the three
// points, the leader records and the frame's members; the frame's P (local
// to world) places the whole label. The leader is derived: every change of
// A or B lays it out again and moves the frame to the new T, so only the
// points, the kind and the frame's rows are stored.
#include "dimension/label.h"

#include <algorithm>
#include <cmath>

#include "base/alloc.h"
#include "classes/arrow.h"
#include "classes/classesc.h"
#include "dimension/gdt.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/lnfont.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "tools/polysel.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"

namespace {

// Zero until labelInit registers the class; while it is zero labelOf and labelMake answer null.
uint16_t labelCls = 0;
// The superclass index handed to labelInit; parent() sends there whatever a label does not handle
// itself.
uint16_t parentCls = 0;
AChklEntry* labelChkl = nullptr;
// While set, attrPut swallows puts of the ids kHeight to kLabelZ and reports success.
bool creating = false;
// World positions of the arrow and label points, written by labelTrackPoints and zeroed by
// labelClose.
GdtTracked tracked{};

// Version 1 added the word holding arrow type and point selection, version 2 the three arrow
// sizes; io branches on both, so a new field needs a new number and its own branch.
constexpr uint16_t kLabelClassVersion = 2;
constexpr double kFarAway = 1e20;
// Subtracted from the label point's x in labelLayout. A vertical leader takes its x from the
// arrow, so without the nudge the test a.x > b.x in labelPlaceFrame would turn false and the frame
// would jump to the other side.
constexpr double kSideNudge = 1e-9;

// The order matters: attrPut tests ranges of these ids and setCoordinate subtracts kArrowX or
// kLabelX to get an axis index, so each x, y, z triple must stay consecutive.
enum LabelAttr : int16_t {
  kHeight = 1, kOriginX = 2, kOriginY = 3, kOriginZ = 4, kArrowX = 5, kArrowY = 6, kArrowZ = 7, kLabelX = 8,
  kLabelY = 9, kLabelZ = 10, kArrowType = 11, kArrowPrefSize = 12, kArrowPrefWidth = 13, kArrowPrefPtSize = 14,
  kFontName = 15, kFontStyle = 16, kDimLayer = 17, kTextSize = 18,
};

constexpr AChklDef kLabelChklRows[] = {
    {kHeight, "height", "R"},           {kOriginX, "origin.x", "R"},         {kOriginY, "origin.y", "R"},
    {kOriginZ, "origin.z", "R"},        {kArrowX, "arrow.x", "R"},           {kArrowY, "arrow.y", "R"},
    {kArrowZ, "arrow.z", "R"},          {kLabelX, "label.x", "R"},           {kLabelY, "label.y", "R"},
    {kLabelZ, "label.z", "R"},          {kArrowType, "arrowtype", "I"},      {kArrowPrefSize, "arrowprefsize", "R"},
    {kArrowPrefWidth, "arrowprefwidth", "R"}, {kArrowPrefPtSize, "arrowprefptsize", "R"},
    {kFontName, "fontName", "S"},       {kFontStyle, "fontStyle", "I"},      {kDimLayer, "dimlayer", "S"},
    {kTextSize, "textsize", "R"},       {0, nullptr, nullptr},
};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(parentCls, msg, rec, a, b, c);
}

// Without a frame the height is 0, which gives a kind 0 leader a shoulder of no length.
double frameHeight(const GdtLabel* l) { return l->frame ? l->frame->height : 0; }

void identity(double m[16]) { xformIdentN(4, m); }
// P of the label: its frame's, or the identity without a frame.
void placementOf(const GdtLabel* l, double m[16]) {
  if (l->frame) std::copy_n(l->frame->placement, 16, m);
  else identity(m);
}

void toWorld(const GdtLabel* l, const double local[3], double out[3]) {
  double p[16];
  placementOf(l, p);
  vectXform3(local, p, out);
}

bool isLeaderKind(int32_t kind) { return kind >= kDimLine && kind <= kDimLineArrows; }

// The pointer is cleared before the reference is dropped, so the label never points at a frame it
// no longer holds.
void releaseFrame(GdtLabel* l) {
  if (!l->frame) return;
  GObj* f = &l->frame->g;
  l->frame = nullptr;
  objDeRef(&f);
}

// The old frame is released before the new one is referenced, so f must not be the label's current
// frame held by this reference alone. Null just leaves the label without a frame.
void adoptFrame(GdtLabel* l, GdtFrame* f) {
  releaseFrame(l);
  if (!f) return;
  objRef(&f->g);
  l->frame = f;
}

// Deselected and selected again, so that a selection list and the drawn
// selection see the label as it now is.
void reselect(GdtLabel* l) {
  if (!(l->g.flags & kGobjSelected)) return;
  objSelect(&l->g, 0);
  objSelect(&l->g, 1);
}

// ---- Drawing, boxes, hits --------------------------------------------------------

void arrowAt(const GdtLabel* l, const double tip[3], const double from[3]) {
  // The pen width is set inside a pushed state so that it does not carry over to the lines drawn
  // next.
  gxPushState();
  gxPenWidth(1);
  arrowDrawHW(l->arrowType, tip, from, l->arrowLength, l->arrowHeight, l->dotSize, nullptr);
  gxPopState();
}

int draw(GdtLabel* l, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, l, a, b, c);
  if (!l->frame) return 0;
  linefontSelect(0);
  ctmPush();
  // Leader points and members are local, so the placement goes onto the matrix stack for both; the
  // pop below must stay paired with the push.
  ctmConcatT(l->frame->placement);
  for (const DimLine* d = l->lines; d; d = d->next) {
    if (!isLeaderKind(d->kind)) continue;
    // Tip first, then the point the arrow comes from: kDimLineArrows gets a head at both ends,
    // kDimLine none, and another leader kind one at p0.
    if (d->kind == kDimLineArrows) arrowAt(l, d->p1, d->p0);
    if (d->kind != kDimLine) arrowAt(l, d->p0, d->p1);
    fMoveTo(d->p0);
    fLineTo(d->p1);
  }
  gdtDrawMembers(l->frame);
  ctmPop();
  return 0;
}

// Gathers the frame's box and the ends of the leader lines in local coordinates, then carries the
// result to world once. If the frame gives no box, the first leader point seeds it, so the
// uninitialised local array is never expanded.
int envelope(GdtLabel* l, double* box) {
  double local[6];
  bool any = l->frame && gdtLocalBox(l->frame, local);
  for (const DimLine* d = l->lines; d; d = d->next) {
    if (!isLeaderKind(d->kind)) continue;
    for (const double* p : {d->p0, d->p1}) {
      if (!any) {
        vectCopy3(p, local);
        vectCopy3(p, local + 3);
        any = true;
      }
      vectExpand3(p, local, local + 3);
    }
  }
  // Neither a frame box nor a leader: the answer is a zero box at the origin, still reported as
  // success.
  if (!any) {
    std::fill_n(box, 6, 0.0);
    return 0;
  }
  double p[16];
  placementOf(l, p);
  vectXformBox(local, p, box);
  return 0;
}

// Keeps the smallest distance over the members and the leader lines, together with the parameter t
// of that hit. With nothing hit, out1 receives 1e20 and out2 receives -1.
int nearest(GdtLabel* l, ObjNearest2dBlock* q) {
  double best = kFarAway, foot = -1;
  double p[16];
  placementOf(l, p);
  ctmPush();
  ctmConcatT(p);
  if (l->frame)
    grpForEach(l->frame->members, [&](GObj* m) {
      // Starting at -1 makes a member that reports success without setting a distance fail the d
      // >= 0 test.
      double d = -1, t = -1;
      if (objNearest2d(m, q->point, q->a, q->b, &d, &t, q->e) == 0 && d >= 0 && d < best) {
        best = d;
        foot = t;
      }
      return 0;
    });
  for (const DimLine* d = l->lines; d; d = d->next) {
    if (!isLeaderKind(d->kind)) continue;
    double s0[3], s1[3], t = 0, dist = kFarAway;
    // Leader lines are measured on the screen: both ends are projected and the distance to the
    // query point is taken in two dimensions.
    vwWorldToScreen(d->p0, s0);
    vwWorldToScreen(d->p1, s1);
    geomLinePtDist(2, s0, s1, q->point, 0, &t, &dist, nullptr);
    if (dist < best) {
      best = dist;
      foot = t;
    }
  }
  ctmPop();
  if (q->out1) *q->out1 = best;
  if (q->out2) *q->out2 = foot;
  return 0;
}

// The frame answers for its members under P (the parent would ask them in
// local coordinates).
int boxTest(GdtLabel* l, intptr_t a, intptr_t b, intptr_t c) {
  return l->frame ? objSend(&l->frame->g, objmBoxTest, a, b, c) : 0;
}

// ---- Transforms and points -------------------------------------------------------

void applyTo(Vertex** slot, const double m[16]) {
  double p[3];
  vertexPoint(*slot, p);
  vertexSetXform(p, m, slot);
}

// The leader as 321 and the reader rebuild it, without choosing the kind.
void rebuildLeader(GdtLabel* l, bool fromRecord) {
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  dimLineListFree(&l->lines);
  // Takes the points as they stand. Kinds 1 and 2 get two lines from a record, but labelLayout
  // puts B on T for them, so the line from B to T has no length there.
  if (fromRecord) {
    if (l->kind == 0) dimLineListAdd(&l->lines, kDimLineArrow0, a, b, nullptr, nullptr);
    else if (l->kind == 1 || l->kind == 2) dimLineListAdd(&l->lines, kDimLine, a, b, nullptr, nullptr);
    dimLineListAdd(&l->lines, kDimLine, b, t, nullptr, nullptr);
  } else if (l->kind == 0) {
    dimLineListAdd(&l->lines, kDimLine, b, t, nullptr, nullptr);
    dimLineListAdd(&l->lines, kDimLineArrow0, a, b, nullptr, nullptr);
  } else if (l->kind == 1 || l->kind == 2) {
    dimLineListAdd(&l->lines, kDimLine, a, t, nullptr, nullptr);
  }
}

// Applies a world transform to a label that stores local points, in place. The matrix for the
// points goes local to world, through m, and back. Example: with a placement that scales by 2 and
// m moving x by 10, local x = 1 becomes 2, 12 and then 6, a local move of 5.
int xform(GdtLabel* l, const double* m, GObj** slot) {
  if (slot) *slot = &l->g;
  if (!l->frame) return 0;
  double inv[16], pm[16], local[16];
  // A placement that cannot be inverted has no local equivalent of m, so the label is left as it
  // is and 0 is returned.
  if (xformInvert(4, l->frame->placement, inv, 0) != 0) return 0;
  xformMult(4, l->frame->placement, m, pm);
  xformMult(4, pm, inv, local);
  applyTo(&l->arrowPt, local);
  applyTo(&l->labelPt, local);
  applyTo(&l->attachPt, local);
  GObj* same = &l->frame->g;
  objXform(&l->frame->g, m, &same, 0);
  // Not labelLayout, which could choose another kind and snap the points that were just
  // transformed.
  rebuildLeader(l, false);
  // Of the three kinds only 0 carries an arrowhead. Its sizes grow by the length of the image of
  // the unit y vector: a uniform scale by 3 gives k = 3, a plain rotation gives 1.
  if (l->kind == 0) {
    const double up[3] = {0, 1, 0};
    double img[3];
    const double k = vectMag3(vectXform0(up, local, img));
    l->arrowLength *= k;
    l->arrowHeight *= k;
    l->dotSize *= k;
  }
  objChanged(&l->g, 0);
  return 0;
}

// Reports B, then A, in world coordinates. The count returned is n + 2 even when the selection
// filter or a null callback skips points.
int enumPts(GdtLabel* l, ObjEnumFn fn, void* data, intptr_t n, bool selectedOnly) {
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  const struct {
    const double* p;
    uint16_t bit;
  } points[] = {{b, kLabelSelLabel}, {a, kLabelSelArrow}};
  for (const auto& e : points) {
    if (!fn || (selectedOnly && !(l->pointSel & e.bit))) continue;
    double w[3];
    toWorld(l, e.p, w);
    fn(w, data);
  }
  return static_cast<int>(n + 2);
}

// Index 0 is the label point, 1 the arrow point. Mode 1 selects, 0 deselects, other modes toggle:
// with pointSel 1, toggling index 1 gives 3, and toggling it again gives 1.
int ptSelect(GdtLabel* l, intptr_t mode, intptr_t index) {
  if (index < 0 || index > 2) return 0;
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  const bool was = l->pointSel & bit;
  const bool select = mode == 1 ? true : mode == 0 ? false : !was;
  if (select == was) return 0;
  l->pointSel = static_cast<uint16_t>(select ? l->pointSel | bit : l->pointSel & ~bit);
  // The object flag mirrors whether any bit of pointSel is set; io restores the same rule after
  // reading.
  if (l->pointSel) l->g.flags |= kGobjPtsSelected;
  else l->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  if (index == 2) return 0;  // no point of its own to mark
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  double w[3];
  toWorld(l, index == 1 ? a : b, w);
  ptDrawMode(w, 1, select ? kGxCopy : kGxErase);
  return 0;
}

// The move arrives as a world vector; the points are local.
int ptMove(GdtLabel* l, const double* world) {
  double p[16], inv[16], d[3];
  placementOf(l, p);
  // With a placement that cannot be inverted the world vector is used as if it were local.
  if (xformInvert(4, p, inv, 0) != 0) identity(inv);
  // vectXform0 leaves out the translation, as d is a displacement and not a position.
  vectXform0(world, inv, d);
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  if (l->pointSel & kLabelSelLabel) vectAdd3(b, d, b);
  if (l->pointSel & kLabelSelArrow) vectAdd3(a, d, a);
  labelSetPoints(l, a, t, b);
  // The order counts: layout reads the stored points and derives T, placing the frame needs that
  // T, and tracking must see the points after layout has snapped them.
  labelLayout(l, frameHeight(l));
  labelPlaceFrame(l);
  labelTrackPoints(l);
  return 0;
}

// ---- Attributes ------------------------------------------------------------------

void remember(GdtLabel* l) {
  if (objSeams.undoRemember) objSeams.undoRemember(&l->g);
}

// Takes only the ids kArrowX to kLabelZ; kArrowY, for example, indexes a[1]. For kinds 1 and 2 the
// layout may snap the label point afterwards, so the stored coordinate can differ from the value
// put.
void setCoordinate(GdtLabel* l, int32_t id, double value) {
  // Must come before the change, so that undo sees the old state.
  remember(l);
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  if (id <= kArrowZ) a[id - kArrowX] = value;
  else b[id - kLabelX] = value;
  labelSetPoints(l, a, t, b);
  labelLayout(l, frameHeight(l));
  labelPlaceFrame(l);
  objChanged(&l->g, 1);
}

// A new frame at the new height from the frame's own settings, in the
// label's own plane; the program-wide settings and an edited frame stay.
int setHeight(GdtLabel* l, double h) {
  if (!l->frame) return -1;
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  if (l->kind < 0 || l->kind > 2) return -1;
  remember(l);
  // Marks the label's extent while the old frame still defines it.
  objDamage(&l->g);
  // Must start zeroed: gdtParse fills only the settings the frame has, and the rest have to read
  // as unset.
  GdtSettings own{};
  gdtParse(l->frame, own);
  // Copied out because adoptFrame drops the reference to the old frame, which may free it.
  double placement[16];
  std::copy_n(l->frame->placement, 16, placement);
  GdtFrame* made = gdtBuild(own, t[0], l->kind == 0 ? t[1] + h : t[1], t[2], h, l->g.color);
  // The parsed texts are owned here, so they are freed before the early return below.
  gdtSettingsClear(own);
  // Nothing to show at the new height: the old frame stays and the put still counts as done.
  if (!made) return 0;
  adoptFrame(l, made);
  std::copy_n(placement, 16, made->placement);
  // The shoulder length and the choice between kinds 1 and 2 depend on h, so the leader is laid
  // out anew before the frame is moved to T.
  labelLayout(l, h);
  labelPlaceFrame(l);
  objChanged(&l->g, 1);
  reselect(l);
  return 0;
}

// Only the height, the arrow type and the arrow sizes are answered here; other keys, the
// coordinates included, go to the parent.
int attrGet(GdtLabel* l, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(labelChkl, key, &v);
  auto give = [&] {
    uiASetl(labelChkl, id, out, &v);
    return 0;
  };
  switch (id) {
    case kHeight: v.real = frameHeight(l); return give();
    case kArrowType: v.number = l->arrowType; return give();
    case kArrowPrefSize: v.real = l->arrowHeight; return give();
    case kArrowPrefWidth: v.real = l->arrowLength; return give();
    case kArrowPrefPtSize: v.real = l->dotSize; return give();
    default: return parent(objmAttrGet, l, arg(key), arg(out), c);
  }
}

// Both the frame and the label's own base part receive the value; the result is the parent's
// alone.
int putOnFrame(GdtLabel* l, const FeObj* key, const FeObj* value, intptr_t c) {
  if (l->frame) objSend(&l->frame->g, objmAttrPut, arg(key), arg(value), c);
  return parent(objmAttrPut, l, arg(key), arg(value), c);
}

int attrPut(GdtLabel* l, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(labelChkl, key, &v);
  if (creating && id >= kHeight && id <= kLabelZ) return 0;
  // Id 0 means the key is not in the label's table. The origin and font keys are in it, but belong
  // to the frame.
  if (id == 0 || (id >= kOriginX && id <= kOriginZ) || id == kFontName || id == kFontStyle || id == kTextSize)
    return putOnFrame(l, key, value, c);
  // The second lookup also checks the value against its declared type; a mismatch returns the
  // error it left in v.
  if (uiAChkl(labelChkl, key, value, &v) != id) return v.error;
  switch (id) {
    // The height is put at view scale and stored without it: at scale 2, a put of 6 stores 3, and
    // info shows 6 again.
    case kHeight: return setHeight(l, v.real / gdtViewScale(&l->g));
    case kArrowType: l->arrowType = static_cast<uint8_t>(v.number & 0xff); return 0;
    case kArrowPrefSize: l->arrowHeight = v.real; return 0;
    case kArrowPrefWidth: l->arrowLength = v.real; return 0;
    case kArrowPrefPtSize: l->dotSize = v.real; return 0;
    case kDimLayer: layerNameSet(&l->g, static_cast<const char*>(v.ptr), v.number, 0); return 0;
    // The cases above leave just the six arrow and label coordinates.
    default: setCoordinate(l, id, v.real); return 0;
  }
}

int info(GdtLabel* l) {
  objInfoFields(&l->g, static_cast<uint32_t>(-49));
  const int32_t edit = (l->g.flags & kGobjLocked) ? 0 : 1;
  if (objSeams.infoAddTextSize) objSeams.infoAddTextSize("height", frameHeight(l) * gdtViewScale(&l->g), edit);
  if (!objSeams.infoAddLength) return 0;
  // These are local coordinates, the same ones setCoordinate writes.
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  static const char* const kArrow[] = {"arrow.x", "arrow.y", "arrow.z"};
  static const char* const kLabel[] = {"label.x", "label.y", "label.z"};
  for (int i = 0; i < 3; ++i) objSeams.infoAddLength(kArrow[i], a[i], edit);
  // The attachment point shows; a put sets the leader's end.
  for (int i = 0; i < 3; ++i) objSeams.infoAddLength(kLabel[i], t[i], edit);
  return 0;
}

// ---- Life, copies, records -------------------------------------------------------

int newLabel(void* rec, intptr_t a, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<GdtLabel**>(a);
  if (!*slot) {
    uAllocT(slot, nullptr, 1);
    (*slot)->g.head.cls = labelCls;
  }
  // Stands in for rec when there is none, as when labelNew calls, so that the parent still gets a
  // class index.
  uint16_t cls = labelCls;
  const int rc = parent(objmNew, rec ? rec : &cls, a, b, c);
  GdtLabel* l = *slot;
  static constexpr char kLayer[] = "dimension";
  if (layerQuery(1, kLayer, sizeof kLayer - 1) == 0) layerNameSet(&l->g, kLayer, sizeof kLayer - 1, 0);
  l->g.style = 0;
  return rc;
}

// Frees what the label owns first and calls the parent last, since the record is still being read
// until then.
int freeLabel(GdtLabel* l, intptr_t a, intptr_t b, intptr_t c) {
  objFreeAttrs(&l->g);
  releaseFrame(l);
  dimLineListFree(&l->lines);
  vertexRelease(&l->arrowPt);
  vertexRelease(&l->attachPt);
  vertexRelease(&l->labelPt);
  return parent(objmFree, l, a, b, c);
}

// Copies into *slot, creating a label when it is null. The attachment point is not copied, because
// labelLayout derives it from the other two points.
int copy(GdtLabel* l, GObj** slot) {
  if (!*slot) {
    GdtLabel* made = nullptr;
    labelNew(&made);
    *slot = &made->g;
  }
  parent(objmCopy, l, arg(slot));
  GdtLabel* dst = labelOf(*slot);
  // Stops when the target is not a label or is the source itself; releasing the target's frame
  // further down would otherwise destroy the source's.
  if (!dst || dst == l) return 0;
  vertexAssign(l->arrowPt, &dst->arrowPt);
  vertexAssign(l->labelPt, &dst->labelPt);
  dst->kind = l->kind;
  dst->arrowType = l->arrowType;
  // Uses the source's height, as the target does not have its new frame yet.
  labelLayout(dst, frameHeight(l));
  releaseFrame(dst);
  // The copy gets a frame of its own instead of a second reference, so later moves of one label
  // leave the other's frame alone.
  if (l->frame) {
    GdtFrame* f = nullptr;
    gdtNew(&f);
    gdtCopyBody(l->frame, f);
    adoptFrame(dst, f);
  }
  dst->arrowLength = l->arrowLength;
  dst->arrowHeight = l->arrowHeight;
  dst->dotSize = l->dotSize;
  return 0;
}

// Sums byte counts but lets an error through: add(12, 8) is 20, add(12, -1) is -1. Callers must
// test n before the next step, or a later success would hide the error.
int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

// One path reads and writes, so the order of the calls is the record's layout: base part, points,
// kind, packed word, frame, arrow sizes.
int32_t io(GdtLabel* l, IOStream* s, void** slot) {
  const bool reading = ioReading(s);
  const uint16_t version = ioClassVersion(s, labelCls, kLabelClassVersion);
  int32_t n = parent(objmIO, l, arg(s), arg(slot));
  if (n <= 0) return n;
  n = add(n, ioFormat(s, "3V", &l->arrowPt, &l->attachPt, &l->labelPt));
  if (n >= 0) n = add(n, ioFormat(s, "i", &l->kind));
  if (n >= 0 && version >= 1) {
    // Arrow type in the low byte, selection bits from bit 16 up: type 3 with selection 2 is
    // 131075, which unpacks to 3 and 2 again. Reading keeps three selection bits.
    int32_t word = l->arrowType | (static_cast<int32_t>(l->pointSel) << 16);
    n = add(n, ioFormat(s, "i", &word));
    if (reading) {
      l->arrowType = static_cast<uint8_t>(word & 0xff);
      l->pointSel = static_cast<uint16_t>((static_cast<uint32_t>(word) >> 16) & 0x7);
      if (l->pointSel) l->g.flags |= kGobjPtsSelected;
      else l->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
    }
  } else if (reading) {
    l->arrowType = 0;
  }
  if (n < 0) return n;
  if (reading) {
    // The old frame goes, so that the record is read into a fresh one and not over existing rows.
    releaseFrame(l);
    // The frame height is not read yet, so the leader comes from the stored points; labelLayout
    // would need that height.
    rebuildLeader(l, true);
  }
  // Also reached when writing a label without a frame: an empty one is made so that the record
  // still has its frame part.
  if (!l->frame) {
    GdtFrame* f = nullptr;
    gdtNew(&f);
    adoptFrame(l, f);
  }
  n = add(n, gdtFrameIO(l->frame, s));
  if (n >= 0 && version >= 2) n = add(n, ioFormat(s, "ddd", &l->arrowHeight, &l->arrowLength, &l->dotSize));
  if (n < 0) return n;
  if (reading) {
    // Older records carry no arrow sizes, so they are derived from the frame height, which is
    // known only after gdtFrameIO.
    if (version < 2) arrowDims(l->frame->height, l->arrowType, &l->arrowLength, &l->arrowHeight, &l->dotSize);
    // Infinite or NaN sizes in a record become 0 before drawing or scaling can use them.
    for (double* v : {&l->arrowLength, &l->arrowHeight, &l->dotSize})
      if (!std::isfinite(*v)) *v = 0;
    gdtSetColor(l->frame, l->g.color);
  }
  reselect(l);
  return n;
}

int32_t labelMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  // Handled before the cast, because rec may be null or just point to a class index here.
  if (msg == objmNew) return newLabel(rec, a, b, c);
  auto* l = static_cast<GdtLabel*>(rec);
  // A null record is allowed only for reading: a label is made, handed back through b, and then
  // filled by io.
  if (msg == objmIO && !l) {
    auto* s = reinterpret_cast<IOStream*>(a);
    if (!ioReading(s)) return -1;
    l = labelMake();
    if (!l) return -1;
    if (b) *reinterpret_cast<void**>(b) = l;
  }
  switch (msg) {
    case objmFree: return freeLabel(l, a, b, c);
    case objmAttrGet: return attrGet(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmDraw: return draw(l, a, b, c);
    case objmEnvelope: return envelope(l, reinterpret_cast<double*>(a));
    case objmIO: return io(l, reinterpret_cast<IOStream*>(a), reinterpret_cast<void**>(b));
    case objmCopy: return copy(l, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return nearest(l, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmXform: return xform(l, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPts(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmEnumMembers:
      return l->frame ? gdtEnumMembers(l->frame, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b)) : 0;
    case objmPtSelect: return ptSelect(l, b, c);
    case objmPtMove: return ptMove(l, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumPts(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmBoxTest: return boxTest(l, a, b, c);
    // A label does not flatten into a group: the result slot is cleared and -1 returned.
    case objmFlatten:
      if (a) *reinterpret_cast<Group**>(a) = nullptr;
      return -1;
    case objmInfo: return info(l);
    case objmViewBound: return 1;
    default: return parent(msg, rec, a, b, c);
  }
}

}  // namespace

uint16_t labelClass() { return labelCls; }

GdtLabel* labelOf(GObj* obj) {
  // The test of labelCls keeps an object with class index 0 from passing as a label before
  // registration.
  return obj && labelCls && obj->head.cls == labelCls ? reinterpret_cast<GdtLabel*>(obj) : nullptr;
}

int labelNew(GdtLabel** slot) { return newLabel(nullptr, arg(slot), 0, 0); }

GdtLabel* labelMake() { return labelOf(labelCls ? objNew(labelCls) : nullptr); }

void labelPoints(const GdtLabel* l, double a[3], double t[3], double b[3]) {
  vertexPoint(l->arrowPt, a);
  vertexPoint(l->attachPt, t);
  vertexPoint(l->labelPt, b);
}

void labelSetPoints(GdtLabel* l, const double a[3], const double t[3], const double b[3]) {
  double p[3];
  vertexSet(vectCopy3(a, p), &l->arrowPt);
  vertexSet(vectCopy3(t, p), &l->attachPt);
  vertexSet(vectCopy3(b, p), &l->labelPt);
}

// Derives T and the leader lines from A, B and h, and may snap B and switch between kinds 1 and 2.
// Callers move the frame afterwards with labelPlaceFrame. A kind outside 0 to 2 ends with no lines
// and its points unchanged.
void labelLayout(GdtLabel* l, double h) {
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  dimLineListFree(&l->lines);
  if (l->kind == 0) {
    // At exactly equal heights the leader is already horizontal, so there is no shoulder and T is
    // B.
    if (a[1] == b[1]) {
      vectCopy3(b, t);
      dimLineListAdd(&l->lines, kDimLineArrow0, a, t, nullptr, nullptr);
    } else {
      // A shoulder of h pointing away from the arrow.
      vectCopy3(b, t);
      // With A = (0, 0), B = (10, 5) and h = 2, T is (12, 5); with B = (-10, 5) it is (-12, 5).
      t[0] += a[0] <= b[0] ? h : -h;
      dimLineListAdd(&l->lines, kDimLine, b, t, nullptr, nullptr);
      dimLineListAdd(&l->lines, kDimLineArrow0, a, b, nullptr, nullptr);
    }
  } else if (l->kind == 1 || l->kind == 2) {
    // Kind 2 when B is above A by less than 3h, both bounds excluded. With a.y = 0 and h = 2, b.y
    // = 4 gives kind 2, while 6 and -1 give kind 1.
    l->kind = a[1] < b[1] && b[1] < a[1] + 3 * h ? 2 : 1;
    // Snaps the leader to an axis. With A = (0, 0) and h = 2, B = (3, 7) is vertical and becomes
    // (0, 7); B = (3, -1) is less than h below and becomes (3, 0).
    const bool vertical = l->kind == 1 && (b[1] <= a[1] - h || b[1] >= a[1] + h);
    double p[3] = {vertical ? a[0] : b[0], vertical ? b[1] : a[1], a[2]};
    // Keeps the frame on the arrow's far side below.
    if ((l->kind == 2 || vertical) && a[0] > b[0]) p[0] -= kSideNudge;
    vectCopy3(p, b);
    vectCopy3(p, t);
    dimLineListAdd(&l->lines, kDimLine, a, t, nullptr, nullptr);
  }
  labelSetPoints(l, a, t, b);
}

// Moves the frame by the offset from where row 0 starts now to where T wants it, so T must be up
// to date. An empty frame has no row to measure from and stays put.
void labelPlaceFrame(GdtLabel* l) {
  GdtFrame* f = l->frame;
  if (!f || f->rowCount == 0) return;
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  const double* s = f->rows[0].start;
  const double h = f->height;
  double d[3];
  vectSub3(t, s, d);
  // With the arrow to the right, the frame's right edge meets T instead of its left. For start x
  // 0, cursor x 21 and h = 4 the row is 20 wide, so T at x = -30 puts it from -50 to -30.
  if (a[0] > b[0]) d[0] -= f->rows[0].cursor[0] - s[0] - 0.25 * h;
  // The row start lies on the text base line, so each kind needs its own vertical offset from T,
  // in units of h.
  if (l->kind == 0) d[1] -= 0.5 * h;
  else if (l->kind == 1) d[1] -= 1.5 * h;
  else if (l->kind == 2) d[1] += 0.5 * h;
  double m[16];
  identity(m);
  // The translation sits in the last column of the row-major matrix.
  m[3] = d[0];
  m[7] = d[1];
  m[11] = d[2];
  gdtMoveLocal(f, m);
}

GObj* labelFrame(GObj* obj) {
  GdtLabel* l = labelOf(obj);
  return l && l->frame ? &l->frame->g : nullptr;
}

GdtTracked& labelTracked() { return tracked; }

// Call it after labelLayout, which may still move the label point.
void labelTrackPoints(const GdtLabel* l) {
  double a[3], t[3], b[3];
  labelPoints(l, a, t, b);
  toWorld(l, a, tracked.arrow);
  toWorld(l, b, tracked.label);
}

void labelSetCreating(bool on) { creating = on; }

// Can run again: the old attribute table is freed before a new one is defined. The selection tool
// gets labelFrame as its way from a label to the frame inside.
void labelInit(uint16_t supGdt) {
  parentCls = supGdt;
  uiAChklFree(&labelChkl);
  uiDefAChkl(&labelChkl, kLabelChklRows);
  labelCls = objClassDefD("label", supGdt, labelMethod);
  selPolySeams.labelGdt = labelFrame;
}

// The class indices keep their values; only the table, the creation flag and the tracked points
// are reset.
void labelClose() {
  uiAChklFree(&labelChkl);
  creating = false;
  tracked = {};
}
