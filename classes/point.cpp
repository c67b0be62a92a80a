/*
 * Implements a point and an origin as curve classes whose geometry is a single vertex. Messages
 * reach pointMethod, which answers those that concern the location, selection or marker and hands
 * the rest to the curve class; originMethod sits in front of it and changes only drawing and
 * input/output. The location is read through one helper into a caller's buffer and changed through
 * the vertex calls. The class numbers and the attribute check list are shared statics filled by
 * pointInit, which must therefore run before an object is made or an attribute is used.
 */
#include "classes/point.h"

#include "base/alloc.h"
#include "base/log.h"
#include "classes/clstool.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "fe/array.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/stream.h"
#include "model/vertex.h"

namespace {

uint16_t pointCls = 0;
uint16_t originCls = 0;
AChklEntry* pointChkl = nullptr;

enum PointAttr : int16_t { kLoc = 1, kPtSel = 2 };
// Two keys share one id, so "loc" and "pt0" read and write the same location.
constexpr AChklDef kPointChkl[] = {
    {kLoc, "loc", "3D"}, {kLoc, "pt0", "3D"}, {kPtSel, "ptsel", "I"}, {0, nullptr, nullptr}};

// Marker by style; styles 11 to 31 show the plus, as style 0 does.
constexpr int8_t kStyleMarkers[] = {2, 5, 3, 4, 0, 1, 3, 6, 8, 11, 13};

constexpr int32_t kPtSelectMarker = 1;
constexpr int32_t kTrackMarker = 9;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Names the curve class outright instead of the record's own class, so a message forwarded for an
// origin does not come back to pointMethod.
int32_t parent(int32_t msg, void* rec, intptr_t a, intptr_t b, intptr_t c) {
  return objMeth(curveClass(), msg, rec, a, b, c);
}

// Returns the buffer it fills, so that a call can stand directly as an argument.
double* at(PointObj* p, double out[3]) {
  vertexPoint(p->v, out);
  return out;
}

int newPoint(void* rec, intptr_t a, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<PointObj**>(a);
  // An empty slot is filled with a whole PointObj before the curve class sees it, so that the
  // record has room for the vertex behind the GObj.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, a, b, c);
  PointObj* p = *slot;
  if (!p) return rc;
  vertexSetZero(&p->v);
  // Clears the five style bits and keeps the upper three: 0xE5 becomes 0xE0. Style 0 shows marker
  // 2.
  p->g.style &= static_cast<uint8_t>(~0x1f);
  return rc;
}

int attrGet(PointObj* p, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  if (uiAIdl(pointChkl, key, &v) != kLoc) return parent(objmAttrGet, p, arg(key), arg(out), c);
  double pt[3];
  v.ptr = at(p, pt);
  v.number = 3;
  uiASetl(pointChkl, kLoc, out, &v);
  return 0;
}

int attrPut(PointObj* p, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  if (uiAIdl(pointChkl, key, &v) != kLoc) return parent(objmAttrPut, p, arg(key), arg(value), c);
  // The key is known to be the location by now, so a different id here means the value was
  // refused, and its error is returned.
  if (uiAChkl(pointChkl, key, value, &v) != kLoc) return v.error;
  double pt[3];
  vectCopy3(static_cast<const double*>(v.ptr), pt);
  vertexSet(pt, &p->v);
  return 0;
}

int io(PointObj* p, IOStream* s, intptr_t b) {
  const int32_t n = parent(objmIO, p, arg(s), b, 0);
  // The vertex follows the curve's data and is touched only when that part gave a positive result.
  // The two results are added, while a negative one from the vertex is returned alone.
  if (n <= 0) return n;
  const int32_t m = ioFormat(s, "V", &p->v);
  return m < 0 ? m : n + m;
}

int copy(PointObj* p, PointObj** slot) {
  // An empty slot gets a new point first, a filled one is copied over. If no point could be made
  // the slot stays null although the result is 0.
  if (!*slot) newPoint(p, arg(slot), 0, 0);
  if (!*slot) return 0;
  parent(objmCopy, p, arg(slot), 0, 0);
  vertexAssign(p->v, &(*slot)->v);
  return 0;
}

int boxTest(PointObj* p, const RECT* box) {
  if (!box) {
    panic("scrbox is NULL");
    return 0;
  }
  double pt[3];
  int32_t px[2];
  ctmWorldToPixel(at(p, pt), px);
  // All four borders count as inside: with left 10 and right 20, pixel column 20 is a hit.
  return px[0] >= box->left && px[0] <= box->right && px[1] >= box->top && px[1] <= box->bottom;
}

int ptSelect(PointObj* p, const double* point, intptr_t mode) {
  const bool selected = p->g.flags & kGobjPtsSelected;
  // Mode 1 selects, 0 deselects and any other value toggles.
  const bool select = mode == 1 ? true : mode == 0 ? false : !selected;
  // With no change of state there is nothing to redraw.
  if (select == selected) return 0;
  if (select) p->g.flags |= kGobjPtsSelected;
  else p->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  double pt[3];
  ptDrawMode(point ? point : at(p, pt), kPtSelectMarker, select ? kGxCopy : kGxErase);
  return 0;
}

// The result is the running index for the next object: 4 becomes 5 when this point counts and
// stays 4 when the selection filter leaves it out. A null fn just counts.
int enumPoint(PointObj* p, ObjEnumFn fn, void* data, intptr_t index, bool onlySelected) {
  if (onlySelected && !(p->g.flags & kGobjPtsSelected)) return static_cast<int>(index);
  double pt[3];
  if (fn) fn(at(p, pt), data);
  return static_cast<int>(index + 1);
}

int track(intptr_t step, const IeTrackRec* t) {
  if (step < 0 || !t || t->count <= 0) return 0;
  // Step 2 draws a marker at every buffered position. Other steps from 0 up draw one at the
  // previous position, if there is one, and one at the newest, which also becomes the last point.
  if (step == 2) {
    for (int32_t i = 0; i < t->count; ++i) ptDraw(t->buffer[i].point, kTrackMarker);
    return 0;
  }
  if (t->previous) ptDraw(t->previous->point, kTrackMarker);
  const double* newest = t->buffer[t->count - 1].point;
  ptDraw(newest, kTrackMarker);
  classToolSeams.setLastPt(newest);
  return 0;
}

// "ptsel" selects a new point for point editing; every other key is an attribute.
int putMade(GObj* obj, const FeObj* key, const FeObj* value) {
  AChklValue v;
  // Only the making of a point comes through here; on an existing point attrPut passes "ptsel" on
  // to the curve class.
  if (uiAIdl(pointChkl, key, &v) != kPtSel) return objAttrPut(obj, key, value);
  if (uiAChkl(pointChkl, key, value, &v) != kPtSel) return v.error;
  // The flag is set directly, without ptSelect, so no selection marker is drawn.
  if (v.number) obj->flags |= kGobjPtsSelected;
  else obj->flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  return 0;
}

}  // namespace

uint16_t pointClass() { return pointCls; }
uint16_t originClass() { return originCls; }

int32_t ptMarkerOfStyle(int32_t style) {
  // The mask keeps the index within 0 to 31, negative styles included. Style 0x25 becomes 5 and
  // gives marker 1; style 15 is past the table and gives 2.
  style &= 0x1f;
  return style < static_cast<int32_t>(std::size(kStyleMarkers)) ? kStyleMarkers[style] : 2;
}

int32_t pointMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* p = static_cast<PointObj*>(rec);
  double pt[3];
  switch (msg) {
    // The vertex is released first, while the record that points to it still exists.
    case objmFree: vertexRelease(&p->v); return parent(msg, rec, a, b, c);
    case objmAttrGet: return attrGet(p, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(p, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newPoint(rec, a, b, c);
    case objmDraw:
      parent(msg, rec, a, b, c);
      ptDraw(at(p, pt), ptMarkerOfStyle(p->g.style));
      return 0;
    case objmRangeEnvelope:
    case objmEnvelope: {
      // The box arrives in a different argument for each message. Both of its corners are set to
      // the location, giving a box of no size.
      auto* box = reinterpret_cast<double*>(msg == objmEnvelope ? a : c);
      at(p, box);
      vectCopy3(box, box + 3);
      return 0;
    }
    case objmEval: {
      auto* block = reinterpret_cast<ObjEvalBlock*>(a);
      // Only order 0 has a value; for a higher order the output is zeroed and -1 reports the
      // failure.
      if (block->order == 0) {
        at(p, block->out);
        return 0;
      }
      vectZero3(block->out);
      return -1;
    }
    case objmReParam: {
      auto** slot = reinterpret_cast<GObj**>(c);
      // A slot that already names this point is left as it is; otherwise it receives a duplicate.
      if (*slot != &p->g) *slot = objDup(&p->g);
      return 0;
    }
    case objmIO: return io(p, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(p, reinterpret_cast<PointObj**>(a));
    case objmPickTest: return classToolSeams.pickMoveTo(at(p, pt));
    case objmXform:
      vertexSetXform(at(p, pt), reinterpret_cast<const double*>(a), &p->v);
      // The point is transformed in place, so the optional result is the same object and not a new
      // one.
      if (b) *reinterpret_cast<GObj**>(b) = &p->g;
      return 0;
    case objmEnumPts: return enumPoint(p, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmRelinkVerts: vertexForward(&p->v); return 0;
    case objmBoxTest: return boxTest(p, reinterpret_cast<const RECT*>(b));
    case objmPtSelect: return ptSelect(p, reinterpret_cast<const double*>(a), b);
    case objmPtMove:
      // The offset applies only to a point selected for point editing.
      if (p->g.flags & kGobjPtsSelected) {
        vectAdd3(at(p, pt), reinterpret_cast<const double*>(a), pt);
        vertexSet(pt, &p->v);
      }
      return 0;
    case objmPtEnumSel: return enumPoint(p, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmTrack: return track(a, reinterpret_cast<const IeTrackRec*>(b));
    case objmCompare: return -1;
    default: return parent(msg, rec, a, b, c);
  }
}

int32_t originMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    // Only drawing is suppressed; picking, box tests and envelopes still go through the point's
    // code.
    case objmDraw: return 0;
    case objmIO: {
      auto* s = reinterpret_cast<IOStream*>(a);
      // The origin's class version goes ahead of the point's data, so this call must stay before
      // the forwarding.
      ioClassVersion(s, originCls, 1);
      return pointMethod(rec, msg, a, b, c);
    }
    default: return pointMethod(rec, msg, a, b, c);
  }
}

// Fills the record directly: objmNew is not sent, so neither newPoint nor the curve class sets it
// up. Only the class and the vertex are written here.
GObj* ptObjMake(const double point[3]) {
  PointObj* p = nullptr;
  uAllocT(&p, nullptr, 1);
  p->g.head.cls = pointCls;
  double pt[3];
  vectCopy3(point, pt);
  vertexSet(pt, &p->v);
  return &p->g;
}

GObj* ptOriginMake(const double point[3]) {
  // Unlike ptObjMake this goes through the object system, and the location is put as the "loc"
  // attribute.
  GObj* o = objNew(originCls);
  if (!o) return nullptr;
  FeObj key, value;
  feMakeNameX(&key, "loc");
  feMakeRealArray(&value, point, 3);
  objAttrPut(o, &key, &value);
  feFree(&value);
  return o;
}

int aPointMake(const FeObj* pairs, void** out) {
  return classMakeWithPairs(pointCls, pairs, putMade, reinterpret_cast<GObj**>(out));
}
int aOriginMake(const FeObj* pairs, void** out) {
  // Uses the plain attribute put, so "ptsel" has no special handling for an origin.
  return classMakeWithPairs(originCls, pairs, objAttrPut, reinterpret_cast<GObj**>(out));
}

void pointInit() {
  // The keys are names of the running interpreter.
  uiAChklFree(&pointChkl);
  uiDefAChkl(&pointChkl, kPointChkl);
  pointCls = objClassDefD("point", curveClass(), pointMethod);
  feInstallOpDS<aPointMake>("aPointMake", "O#Q/attribute-array # point/");
  // Must follow the definition of "point", whose class number is the parent here.
  originCls = objClassDefD("origin", pointCls, originMethod);
  feInstallOpDS<aOriginMake>("aOriginMake", "O#Q/attribute-array # origin/");
}

void pointExit() { uiAChklFree(&pointChkl); }
