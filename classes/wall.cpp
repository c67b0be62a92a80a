/*
 * Implements the wall object: a reference line between two vertices, given a thickness and a side,
 * and drawn through outline and jamb lines it owns. wallMethod takes each message and calls its
 * handler, or the parent class. Edits of the geometry meet in wallRebuild, which drops the lines,
 * sets the ends and makes four new sides from wallCorners; a transform instead moves the lines it
 * has. Changes also mark the surroundings of the wall, and that has to happen while the old box or
 * layer can still be read. wallInit must run before walls are made.
 */
#include "classes/wall.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/message.h"
#include "base/translate.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/contain.h"
#include "classes/line.h"
#include "classes/ptmark.h"
#include "classes/walljoin.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/cbox.h"
#include "model/ctab.h"
#include "model/gobject.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "tools/ietrack.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"

// The outline lines are the wall's own: they are never stored or shown on
// their own, so the dragged and hidden flags are cleared wherever one joins.
// Every change of the ends, the thickness or the side rebuilds the plain
// outline at once; the joins replace it at the next idle pass.

namespace {

uint16_t wallCls = 0;
AChklEntry* wallAttrTbl = nullptr;

constexpr uint16_t kLineClearedFlags = kGobjDragged | kGobjHidden;
constexpr int32_t kSelectedMarker = 1;
// Below this length a wall has no usable direction, and setLength falls back on the x axis.
constexpr double kShortWall = 1e-10;
// The stream flag saying the repair message was shown for this read.
constexpr uint32_t kIoWallsRepaired = 0x80000000u;

// The order carries meaning: ids up to kDelta hold three coordinates, which attrGet relies on, and
// attrPut treats kPt0 to kSide as the wall's own range.
enum WallAttr : int16_t {
  kPt0 = 1, kPt1, kEndPt, kDelta, kLength, kQLength, kThickness, kAngle, kQAngle, kLayer, kLayerNo, kSide
};
constexpr AChklDef kWallAttrs[] = {
    {kPt0, "pt0", "3W"},         {kPt1, "pt1", "3W"},           {kEndPt, "endpt", "3W"},
    {kDelta, "delta", "3V"},     {kLength, "length", "R"},      {kQLength, "qlength", "R"},
    {kThickness, "thickness", "R"}, {kAngle, "angle", "R"},     {kQAngle, "qangle", "R"},
    {kLayer, "layer", "S"},      {kLayerNo, "layerno", "I"},    {kSide, "side", "I"},
    {0, nullptr, nullptr}};
// The ids offered when attributes are listed, ended by 0. The second names and the layer keys are
// left out.
constexpr char kEnumKeys[] = {kPt0, kPt1, kDelta, kLength, kThickness, kAngle, kSide, 0};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(containClass(), msg, rec, a, b, c);
}

template <class F>
void eachLine(GObj* first, F&& fn) {
  containEach(first, fn);
}

// --- Marking neighbours -----------------------------------------------------------------

void markAround(WallObj* w) {
  // Uses the envelope and layer of this moment, so before a delete or a layer change it must be
  // called first, and after a store it comes last.
  double box[6];
  objEnvelope(&w->g, box);
  wallMarkInBox(box, w->g.layer);
}

// --- Messages ---------------------------------------------------------------------------

int newWall(void* rec, intptr_t slotArg) {
  // Allocates just for an empty slot. The line chains are cleared without a release, so this is
  // for a fresh record.
  auto** slot = reinterpret_cast<WallObj**>(slotArg);
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  WallObj* w = *slot;
  if (!w) return rc;
  w->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  w->thickness = 1;
  w->side = 1;
  w->update = 0;
  w->selected = 0;
  w->outline = w->jambs = nullptr;
  vertexSetZero(&w->v0);
  vertexSetZero(&w->v1);
  feProcRun(feproc::kWallsUpdateNameArray);
  return rc;
}

// Lets go of what the wall holds; the record itself is left to the parent's free.
void freeWall(WallObj* w) {
  wallReleaseLines(w);
  vertexRelease(&w->v0);
  vertexRelease(&w->v1);
}

void drawLines(GObj* first) {
  // Draws the ends directly in the pen now set, not through each line's own draw, so a line's own
  // colour plays no part.
  eachLine(first, [](GObj* m) {
    double p0[3], p1[3];
    if (lineGetEnds(m, p0, p1) != 0) return;
    fMoveTo(p0);
    fLineTo(p1);
  });
}

// Bit 0 of selected is the start and bit 1 the end. A how of -1 draws in the current mode, 0
// erases and other values draw in copy mode.
void markSelected(const WallObj* w, int32_t how) {
  double p[3];
  for (int bit = 0; bit < 2; ++bit) {
    if (!(w->selected & (1 << bit))) continue;
    if (bit == 0) wallStart(w, p);
    else wallEnd(w, p);
    if (how == -1) ptDraw(p, kSelectedMarker);
    else ptDrawMode(p, kSelectedMarker, how == 0 ? kGxErase : kGxCopy);
  }
}

int draw(WallObj* w, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, w, a, b, c);
  drawLines(w->outline);
  drawLines(w->jambs);
  // End markers appear just when the wall as a whole is not selected.
  if (!(w->g.flags & kGobjSelected) && w->selected) {
    objSelectPen();
    markSelected(w, -1);
  }
  return 0;
}

// The parameter runs from 0 at the start to 1 at the end and may go beyond: from (0,0,0) to
// (10,0,0), -0.5 gives (-5,0,0). The ends are copied, not computed, so they come out exact.
void pointAt(const WallObj* w, double t, double out[3]) {
  double p0[3], p1[3];
  wallStart(w, p0);
  wallEnd(w, p1);
  if (t == 0) vectCopy3(p0, out);
  else if (t == 1) vectCopy3(p1, out);
  else
    for (int i = 0; i < 3; ++i) out[i] = p0[i] + t * (p1[i] - p0[i]);
}

// Boxes the reference line between the two parameters, without the body's thickness. The order of
// t0 and t1 does not matter.
int rangeEnvelope(WallObj* w, double t0, double t1, double* box) {
  double p[3];
  pointAt(w, t0, box);
  vectCopy3(box, box + 3);
  pointAt(w, t1, p);
  vectExpand3(p, box, box + 3);
  return 0;
}

// Starts from the four plain corners, so there is a box even without an outline, then grows it by
// the outline, which joins may have carried further. On the way it refreshes the stored box of
// each outline line. The jambs are not counted.
int envelope(WallObj* w, double* box) {
  double c[4][3];
  wallCorners(w, c);
  vectCopy3(c[0], box);
  vectCopy3(c[0], box + 3);
  for (int i = 1; i < 4; ++i) vectExpand3(c[i], box, box + 3);
  eachLine(w->outline, [box](GObj* m) {
    double r[6];
    objEnvelope(m, r);
    cboxMake(r, r + 3, m->box);
    vectExpand3(r, box, box + 3);
    vectExpand3(r + 3, box, box + 3);
  });
  return 0;
}

// The wall as a straight curve: order 0 is the point, order 1 the constant vector from start to
// end, order 2 zero. Other orders are refused.
int eval(WallObj* w, ObjEvalBlock* b) {
  double p0[3], p1[3];
  switch (b->order) {
    case 0: pointAt(w, b->t, b->out); return 0;
    case 1:
      wallStart(w, p0);
      wallEnd(w, p1);
      vectSub3(p1, p0, b->out);
      return 0;
    case 2: vectZero3(b->out); return 0;
    default: return -1;
  }
}

// Copies every line of the chain as a new line onto the tail.
void copyLines(GObj* from, GObj** to) {
  ContainAppender tail(to, kLineClearedFlags);
  eachLine(from, [&tail](GObj* m) {
    if (GObj* d = objDup(m)) tail.add(d);
  });
}

int copy(WallObj* w, GObj** slot) {
  if (!*slot) objMeth(wallCls, objmNew, &wallCls, arg(slot));
  WallObj* c = wallOf(*slot);
  if (!c) return 0;
  parent(objmCopy, w, arg(slot));
  c->update = w->update;
  c->selected = w->selected;
  c->thickness = w->thickness;
  c->side = w->side;
  vertexAssign(w->v0, &c->v0);
  vertexAssign(w->v1, &c->v1);
  // The target may have lines of its own, so they are released before the copies are chained on.
  // The slot must therefore not hold the source wall.
  wallReleaseLines(c);
  copyLines(w->outline, &c->outline);
  copyLines(w->jambs, &c->jambs);
  return 0;
}

// Cuts or extends the wall to the given parameters: in place when the slot holds the wall itself,
// otherwise on a duplicate. Both points are taken from the source before the rebuild, since the
// two may be one object. The result has a plain outline without jambs.
int reParam(WallObj* w, double t0, double t1, GObj** slot) {
  if (*slot != &w->g) *slot = objDup(&w->g);
  WallObj* r = wallOf(*slot);
  if (!r) return -1;
  double p0[3], p1[3];
  pointAt(w, t0, p0);
  pointAt(w, t1, p1);
  wallRebuild(r, p0, p1);
  return 0;
}

int length(WallObj* w, ObjLengthBlock* b) {
  double p0[3], p1[3];
  pointAt(w, b->t0, p0);
  pointAt(w, b->t1, p1);
  *b->out = PtDistance3(p0, p1);
  return 0;
}

int xform(WallObj* w, const double* m, GObj** slot) {
  double c[4][3];
  // Taken before the vertices move, because the new thickness is measured on the old end cap.
  wallCorners(w, c);
  double p0[3], p1[3], q1[3], q2[3];
  wallStart(w, p0);
  wallEnd(w, p1);
  vertexSetXform(p0, m, &w->v0);
  vertexSetXform(p1, m, &w->v1);
  // A mirroring matrix swaps left and right, so the side is negated to keep the body where the
  // lines go; a centred wall, side 0, stays as it is.
  if (geomOrient3Pt(m)) w->side = static_cast<int16_t>(-w->side);
  eachLine(w->outline, [m](GObj* line) { objXform(line, m, nullptr, 0); });
  eachLine(w->jambs, [m](GObj* line) { objXform(line, m, nullptr, 0); });
  // The end cap mapped: its length is the new thickness.
  vectXform3(c[1], m, q1);
  vectXform3(c[2], m, q2);
  w->thickness = PtDistance3(q1, q2);
  if (slot) *slot = &w->g;
  return 0;
}

int enumPts(WallObj* w, ObjEnumFn fn, void* data, intptr_t index) {
  if (fn) {
    double p[3];
    wallStart(w, p);
    fn(p, data);
    wallEnd(w, p);
    fn(p, data);
  }
  // Counts both ends even without a callback, so that the numbering of points runs on from index.
  return static_cast<int>(index + 2);
}

int enumSelected(WallObj* w, ObjEnumFn fn, void* data, intptr_t index) {
  double p[3];
  if (fn && (w->selected & 1)) {
    wallStart(w, p);
    fn(p, data);
  }
  if (fn && (w->selected & 2)) {
    wallEnd(w, p);
    fn(p, data);
  }
  // Advances by two whatever is selected, which keeps the numbering in step with enumPts.
  return static_cast<int>(index + 2);
}

int enumMembers(WallObj* w, ObjEnumFn fn, void* data) {
  int rc = 0;
  eachLine(w->outline, [&](GObj* m) { rc |= fn(m, data); });
  eachLine(w->jambs, [&](GObj* m) { rc |= fn(m, data); });
  return rc;
}

// Mode 1 selects, 0 deselects, 2 toggles and other values change nothing. With selected at 1,
// toggling index 1 gives bit 2 and so selected 3. An index other than 0 or 1 is ignored.
int ptSelect(WallObj* w, intptr_t mode, intptr_t index) {
  if (index < 0 || index > 1) return 0;
  const uint8_t bit = static_cast<uint8_t>(1 << index);
  const bool on = w->selected & bit;
  const bool want = mode == 1 ? true : mode == 0 ? false : mode == 2 ? !on : on;
  // Without a change there is nothing to draw or erase.
  if (want == on) return 0;
  w->selected = static_cast<uint8_t>(want ? w->selected | bit : w->selected & ~bit);
  // The object's flag says whether either end is selected, so it is cleared when the last one
  // goes.
  if (w->selected) w->g.flags |= kGobjPtsSelected;
  else w->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  double p[3];
  if (index == 0) wallStart(w, p);
  else wallEnd(w, p);
  ptDrawMode(p, kSelectedMarker, want ? kGxCopy : kGxErase);
  return 0;
}

// Moves the selected ends alone, so a wall with one end selected stretches and turns. Thickness
// and side are kept, even under a scaling matrix.
int ptXform(WallObj* w, const double* m) {
  if (!(w->selected & 3)) return 0;
  double p0[3], p1[3];
  wallStart(w, p0);
  wallEnd(w, p1);
  if (w->selected & 1) vectXform3(p0, m, p0);
  if (w->selected & 2) vectXform3(p1, m, p1);
  wallRebuild(w, p0, p1);
  return 0;
}

int storeWall(WallObj* w, intptr_t a, intptr_t b, intptr_t c) {
  const int rc = parent(objmStore, w, a, b, c);
  markAround(w);
  return rc;
}

int deleteWall(WallObj* w, intptr_t a, intptr_t b, intptr_t c) {
  // Done while the wall is still there to give its envelope and its ends.
  markAround(w);
  double p[3];
  wallStart(w, p);
  ieSnapPtEdit(-1, p);
  wallEnd(w, p);
  ieSnapPtEdit(-1, p);
  return parent(objmDelete, w, a, b, c);
}

// Marks both the place the stored box records and the place the wall takes up now, so neighbours
// it has left are marked as well as those it has reached. A wall with an empty box has no earlier
// place.
int changed(WallObj* w, intptr_t a, intptr_t b, intptr_t c) {
  if (!cboxIsEmpty(w->g.box)) {
    double was[6];
    cboxToDoubles(6, w->g.box, was);
    wallMarkInBox(was, w->g.layer);
  }
  markAround(w);
  return parent(objmChanged, w, a, b, c);
}

// --- Attributes -------------------------------------------------------------------------

double wallLength(const WallObj* w) {
  double p0[3], p1[3];
  wallStart(w, p0);
  wallEnd(w, p1);
  return PtDistance3(p0, p1);
}

// Answers the geometry from the vertices. The keys without a case here, among them the layer and
// the second names of length and angle, go to the parent.
int attrGet(WallObj* w, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(wallAttrTbl, key, &v);
  double p[3], q[3];
  switch (id) {
    case kPt0: wallStart(w, p); break;
    case kPt1: case kEndPt: wallEnd(w, p); break;
    case kDelta: wallStart(w, q), wallEnd(w, p), vectSub3(p, q, p); break;
    case kLength: v.real = wallLength(w); break;
    case kThickness: v.real = w->thickness; break;
    case kAngle: wallStart(w, q), wallEnd(w, p), v.real = lineAngleInPlane(q, p); break;
    default: return parent(objmAttrGet, w, arg(key), arg(out), c);
  }
  if (id <= kDelta) {
    // Points at a local array, so the value must be handed over by uiASetl before returning.
    v.ptr = p;
    v.number = 3;
  }
  uiASetl(wallAttrTbl, id, out, &v);
  return 0;
}

// Keeps the start and the direction and moves the end: from (0,0,0) to (3,4,0), a length of 10
// scales by 10/5 and ends at (6,8,0). A negative length puts the end on the other side of the
// start.
void setLength(WallObj* w, double value) {
  double p0[3], p1[3], d[3];
  wallStart(w, p0);
  wallEnd(w, p1);
  vectSub3(p1, p0, d);
  const double now = vectMag3(d);
  if (now < kShortWall) vectSet3(d, value, 0, 0);
  else vectScale3(value / now, d, d);
  vectAdd3(p0, d, p1);
  wallRebuild(w, nullptr, p1);
}

// Keeps the start and the length. The new direction is built with a zero third coordinate and
// converted before it is added to the start, so an earlier slope of the wall is lost.
void setAngle(WallObj* w, double turns) {
  double p0[3], d[3], cs, sn;
  wallStart(w, p0);
  uCosSin(turns, &cs, &sn);
  const double len = wallLength(w);
  vectSet3(d, len * cs, len * sn, 0);
  feArgWPConvert(d, 2);
  vectAdd3(p0, d, d);
  wallRebuild(w, nullptr, d);
}

// Sets one attribute and then sends objChanged, through which the neighbours are marked. The layer
// keys take another way: they go to the parent and leave the outline alone.
int attrPut(WallObj* w, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(wallAttrTbl, key, &v);
  if (id < kPt0 || id > kSide) return parent(objmAttrPut, w, arg(key), arg(value), c);
  if (id == kLayer || id == kLayerNo) {
    // Has to come first, since marking uses the layer the wall is about to leave.
    markAround(w);
    return parent(objmAttrPut, w, arg(key), arg(value), c);
  }
  // The value is checked before anything is changed, so a refused put leaves the wall as it was.
  if (uiAChkl(wallAttrTbl, key, value, &v) != id || v.error) return v.error ? v.error : FE_TYPECHECK;
  const auto* p = static_cast<const double*>(v.ptr);
  double q[3];
  switch (id) {
    case kPt0: vectCopy3(p, q), wallRebuild(w, q, nullptr); break;
    case kPt1: case kEndPt: vectCopy3(p, q), wallRebuild(w, nullptr, q); break;
    case kDelta: wallStart(w, q), vectAdd3(q, p, q), wallRebuild(w, nullptr, q); break;
    case kLength: case kQLength: setLength(w, v.real); break;
    case kThickness: w->thickness = v.real, wallRebuild(w, nullptr, nullptr); break;
    case kAngle: case kQAngle: setAngle(w, v.real); break;
    case kSide: w->side = wallSideOf(v.number), wallRebuild(w, nullptr, nullptr); break;
    default: break;
  }
  objChanged(&w->g, 0);
  return 0;
}

int info(WallObj* w) {
  parent(objmInfo, w);
  const int32_t edit = (w->g.flags & kGobjLocked) ? 0 : 1;
  double p0[3], p1[3];
  wallStart(w, p0);
  wallEnd(w, p1);
  objSeams.infoAddPoint("pt0", p0, edit);
  objSeams.infoAddPoint("pt1", p1, edit);
  objSeams.infoAddLength("thickness", w->thickness, edit);
  objSeams.infoAddLength("length", PtDistance3(p0, p1), edit);
  objSeams.infoAddAngle("angle", lineAngleInPlane(p0, p1), edit);
  const char* choices = nullptr;
  translate(0, "center;left;right", &choices);
  // The choices are numbered 0, 1, 2, so side -1 is shown as 2; on a put wallSideOf turns 2 back
  // into -1.
  objSeams.infoAddChoice("side", w->side == -1 ? 2 : w->side, 'I', edit, choices);
  return 0;
}

// --- Nearest ----------------------------------------------------------------------------

int nearest(WallObj* w, ObjNearest2dBlock* b) {
  return wallNearest2d(&w->g, b->point, b->a, b->b, b->out1, b->out2, reinterpret_cast<intptr_t>(b->e));
}

// --- Records ----------------------------------------------------------------------------

int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

// Whether any outline point lies beyond the reference line from the side
// the wall says its body is on.
bool sideInconsistent(WallObj* w) {
  // A centred wall has no wrong side, and a zero thickness could not be divided by.
  if (w->side == 0 || w->thickness == 0) return false;
  double p0[3], p1[3];
  wallStart(w, p0);
  wallEnd(w, p1);
  const double dx = p1[0] - p0[0], dy = p1[1] - p0[1], len = std::hypot(dx, dy);
  if (len == 0) return false;
  // The right-hand normal, turned left for side 1, over the thickness.
  double n[2] = {dy / len, -dx / len};
  // Now n points to the body and measures in thicknesses. For a wall from (0,0) to (10,0),
  // thickness 2 and side 1, n is (0, 0.5): an outline point at y = 2 gives 1, one at y = -2 gives
  // -1 and is reported. Up to half a thickness on the far side is tolerated.
  if (w->side == 1) n[0] = -n[0], n[1] = -n[1];
  n[0] /= w->thickness, n[1] /= w->thickness;
  bool bad = false;
  eachLine(w->outline, [&](GObj* m) {
    double a[3], b[3];
    if (lineGetEnds(m, a, b) != 0) return;
    for (const double* q : {a, b})
      if (n[0] * (q[0] - p1[0]) + n[1] * (q[1] - p1[1]) < -0.5) bad = true;
  });
  return bad;
}

void repairSide(WallObj* w, IOStream* s) {
  // The flag lives in the stream, so the message comes once for a read, however many walls are
  // repaired.
  if (!(s->flags & kIoWallsRepaired)) {
    s->flags |= kIoWallsRepaired;
    const char* name = ctabIdName(kWallRepairColor);
    vwViewStack(1);
    uError(0,
           "SAn inconsistency has been found in some walls of this drawing. The problem has been fixed. The color "
           "of the affected walls has been changed to ^0",
           name ? name : "");
    vwViewStack(2);
  }
  // The stored outline is taken as right and the side is made to agree with it, so the wall looks
  // the same apart from its colour.
  w->side = static_cast<int16_t>(-w->side);
  w->g.color = kWallRepairColor;
  eachLine(w->outline, [](GObj* m) { m->color = kWallRepairColor; });
}

int32_t readLines(WallObj* w, IOStream* s, int32_t n) {
  wallReleaseLines(w);
  int32_t count = 0;
  n = add(n, ioFormat(s, "i", &count));
  if (n < 0) return n;
  // Checked before the loop, so a damaged count is refused instead of being followed.
  if (!containCountFits(s, count, 2)) return errBadData;  // a record header at least
  ContainAppender tail(&w->outline, kLineClearedFlags);
  for (int32_t i = 0; i < count; ++i) {
    int32_t end = 0;
    void* obj = nullptr;
    const int32_t r = objRead(s, &end, &obj);
    // A failed record ends the loop but keeps the lines already read.
    if (end < 0) break;
    if (!obj) continue;
    auto* m = static_cast<GObj*>(obj);
    if (!lineOf(m)) {
      // The outline is drawn as lines: anything else is dropped.
      objFree(m);
      continue;
    }
    tail.add(m);
    if (r > 0) n += r;
  }
  return n;
}

// Reads or writes the parent's part, the wall's fields and the outline, in that order. The jambs
// are not in the record.
int32_t io(WallObj* w, IOStream* s, intptr_t b) {
  if (!w) return -1;
  const uint16_t v = ioClassVersion(s, wallCls, s->version >= 3 ? kWallClassVersion : 0);
  int32_t n = parent(objmIO, w, arg(s), b);
  if (n < 1) return n;
  // Both widths are loaded with the present side because one call serves both directions: on
  // writing they are the source, on reading the target. Version 0 holds the side in one byte,
  // later ones in two.
  int16_t side = w->side;
  int8_t side8 = static_cast<int8_t>(w->side);
  uint8_t flag = w->update & kWallUpdate;
  const bool reading = ioReading(s);
  int32_t r;
  if (v >= 1) r = ioFormat(s, "VVxs.b", &w->v0, &w->v1, &w->thickness, &side, 1, &flag);
  else r = ioFormat(s, "VVxc.b", &w->v0, &w->v1, &w->thickness, &side8, 1, &flag);
  n = add(n, r);
  if (n < 0) return n;
  if (!reading) {
    int32_t count = 0;
    eachLine(w->outline, [&](GObj*) { ++count; });
    n = add(n, ioFormat(s, "i", &count));
    eachLine(w->outline, [&](GObj* m) {
      if (n >= 0) n = add(n, objWrite(m, s));
    });
    return n;
  }
  w->side = v >= 1 ? side : side8;
  n = readLines(w, s, n);
  if (n < 0) return n;
  // The stored flag is read to keep the place in the record, but a wall that was read is put up
  // for updating whatever it said.
  w->update = kWallUpdate;
  w->selected = 0;
  wallSetChanged();
  if (v <= 1) {
    // Reduces a stored side to -1, 0 or 1: 0x00FF and 0xFFFF both hit the mask and give -1, while
    // 0x0001 and 0x0100 miss it and give 1. This must precede the check below, which compares the
    // side with 1.
    if (static_cast<uint16_t>(w->side) & 0xF0F0) w->side = -1;
    else if (w->side != 0) w->side = 1;
    if (sideInconsistent(w)) repairSide(w, s);
  }
  return n;
}

}  // namespace

// --- The module's interface -------------------------------------------------------------

uint16_t wallClass() { return wallCls; }

WallObj* wallOf(GObj* obj) {
  return obj && wallCls && objInClass(obj, "wall") > 0 ? reinterpret_cast<WallObj*>(obj) : nullptr;
}

void wallStart(const WallObj* w, double out[3]) { vertexPoint(w->v0, out); }
void wallEnd(const WallObj* w, double out[3]) { vertexPoint(w->v1, out); }

// The values 0 and 1 stand for themselves; anything else, such as choice 2, becomes -1.
int16_t wallSideOf(int32_t value) { return value == 0 ? 0 : value == 1 ? 1 : -1; }

// The corners run start, end along one edge, then end, start along the other, so c[1] to c[2] is
// the end cap. For a wall from (0,0) to (10,0) with thickness 2 the body spans y from 0 to 2 for
// side 1, -1 to 1 for side 0 and 0 to -2 for side -1. The width is laid off at right angles to the
// z axis.
void wallCorners(const WallObj* w, double c[4][3]) {
  double s[3], e[3], d[3], p[3];
  wallStart(w, s);
  wallEnd(w, e);
  vectSub3(e, s, d);
  const double z[3] = {0, 0, 1};
  vectCross(z, d, p);
  // A zero direction stays zero: a wall of coincident ends has no width.
  if (!vectNorm3(p, p)) vectZero3(p);
  const double t = w->thickness;
  double lo, hi;
  if (w->side == 0) lo = -t / 2, hi = t / 2;
  else if (w->side > 0) lo = 0, hi = t;
  else lo = 0, hi = -t;
  for (int i = 0; i < 3; ++i) {
    c[0][i] = s[i] + lo * p[i];
    c[1][i] = e[i] + lo * p[i];
    c[2][i] = e[i] + hi * p[i];
    c[3][i] = s[i] + hi * p[i];
  }
}

void wallReleaseLines(WallObj* w) {
  containRelease(&w->outline);
  containRelease(&w->jambs);
}

// Puts a new line where tail points, counts it once for the wall and moves tail to its link. If no
// line can be made it returns false and leaves the chain and tail as they were.
bool wallAddLine(GObj*** tail, const double* p0, const double* p1, const GObj* templ) {
  GObj* line = nullptr;
  if (lineReMake(&line, p0, p1, templ) != 0 || !line) return false;
  line->next = nullptr;
  line->flags &= static_cast<uint16_t>(~kLineClearedFlags);
  objRef(line);
  **tail = line;
  *tail = &line->next;
  return true;
}

// Replaces the lines by the plain four-sided outline; a null end keeps its vertex, and two nulls
// apply a new thickness or side. The lines are released first, so p0 and p1 must not point into
// them, and jambs are not made again.
void wallRebuild(WallObj* w, const double* p0, const double* p1) {
  wallReleaseLines(w);
  double q[3];
  if (p0) vectCopy3(p0, q), vertexSet(q, &w->v0);
  if (p1) vectCopy3(p1, q), vertexSet(q, &w->v1);
  double c[4][3];
  wallCorners(w, c);
  // Each new line goes to the head, so the last made comes first.
  for (int i = 0; i < 4; ++i) {
    // wallAddLine overwrites the head, so the old one is saved here and linked behind the new
    // line. A side that cannot be made is skipped.
    GObj* first = w->outline;
    GObj** tail = &w->outline;
    if (!wallAddLine(&tail, c[i], c[(i + 1) % 4], &w->g)) continue;
    w->outline->next = first;
  }
}

GObj* wallMake() { return objNew(wallCls); }

// Measures in screen coordinates, to the reference line or, in mode 1, to the nearest outline
// line. In mode 1 param is the position along that line and not along the wall, and a wall without
// a usable line answers -1.
int wallNearest2d(GObj* obj, const double* point, void*, void*, double* dist, double* param, intptr_t mode) {
  WallObj* w = wallOf(obj);
  if (!w) return -1;
  if (mode != 1) {
    double p0[3], p1[3], s0[3], s1[3];
    wallStart(w, p0);
    wallEnd(w, p1);
    vwWorldToScreen(p0, s0);
    vwWorldToScreen(p1, s1);
    geomLinePtDist(2, s0, s1, point, 0, param, dist, nullptr);
    return 0;
  }
  bool any = false;
  double best = 0, bestT = 0;
  eachLine(w->outline, [&](GObj* m) {
    double p0[3], p1[3], s0[3], s1[3], d = 0, t = 0;
    if (lineGetEnds(m, p0, p1) != 0) return;
    vwWorldToScreen(p0, s0);
    vwWorldToScreen(p1, s1);
    geomLinePtDist(2, s0, s1, point, 0, &t, &d, nullptr);
    // A tie keeps the line found earlier in the chain.
    if (!any || d < best) best = d, bestT = t, any = true;
  });
  if (!any) return -1;
  if (dist) *dist = best;
  if (param) *param = bestT;
  return 0;
}

// Unpacks the untyped arguments for each message: the same three slots hold pointers, numbers or
// callbacks depending on msg. The free alone allows for a null wall.
int32_t wallMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* w = static_cast<WallObj*>(rec);
  switch (msg) {
    case objmFree:
      if (w) freeWall(w);
      return parent(msg, rec, a, b, c);
    case objmAttrGet: return attrGet(w, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(w, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newWall(rec, a);
    case objmDraw: return draw(w, a, b, c);
    case objmRangeEnvelope:
      return rangeEnvelope(w, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                           reinterpret_cast<double*>(c));
    case objmEnvelope: return envelope(w, reinterpret_cast<double*>(a));
    // Walls are cut like curves: the intersection code asks for points by 307.
    case objmEvalPt: pointAt(w, *reinterpret_cast<const double*>(a), reinterpret_cast<double*>(b)); return 0;
    case objmEval: return eval(w, reinterpret_cast<ObjEvalBlock*>(a));
    case objmReParam:
      return reParam(w, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                     reinterpret_cast<GObj**>(c));
    case objmIO: return io(w, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(w, reinterpret_cast<GObj**>(a));
    case objmLength: return length(w, reinterpret_cast<ObjLengthBlock*>(a));
    case objmNearest2d: return nearest(w, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmChanged: return changed(w, a, b, c);
    case objmXform: return xform(w, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPts(w, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmRelinkVerts:
      vertexForward(&w->v0);
      vertexForward(&w->v1);
      return 0;
    case objmEnumMembers: return enumMembers(w, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmPtSelect: return ptSelect(w, b, c);
    case objmPtXform: return ptXform(w, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumSelected(w, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmStore: return storeWall(w, a, b, c);
    case objmDelete: return deleteWall(w, a, b, c);
    case objmInfo: return info(w);
    case objmIsFlat: return 1;
    case objmTrack: return wallTrack(a, reinterpret_cast<const IeTrackRec*>(b), reinterpret_cast<GObj**>(c));
    // The wall may be evaluated up to ten of its lengths beyond either end, which pointAt handles
    // by extending the line.
    case objmParamRange:
      *reinterpret_cast<double*>(a) = -10;
      *reinterpret_cast<double*>(b) = 11;
      return 0;
    case objmEnumAttrs:
      return objEnumAttrs(reinterpret_cast<ObjAttrNameFn>(a), reinterpret_cast<void*>(b), kEnumKeys, wallAttrTbl,
                          wallCls, &w->g);
    default: return parent(msg, rec, a, b, c);
  }
}

// Needs the container class registered, since containClass() gives the parent here. The old table
// is freed before the new one is defined, so the call can be repeated.
void wallInit() {
  uiAChklFree(&wallAttrTbl);
  uiDefAChkl(&wallAttrTbl, kWallAttrs);
  wallCls = objClassDefD("wall", containClass(), wallMethod);
  feInstallOpDS<aWallTrack>("aWallTrack", "A{II}R#B");
  feInstallOpDS<aWallCreate>("aWallCreate", "O#Q");
  feInstallOpDS<aWF>("aWF", "!Q[group]");
}

void wallExit() { uiAChklFree(&wallAttrTbl); }
