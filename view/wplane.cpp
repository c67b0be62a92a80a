/*
 * Keeps the named work planes of models and the one plane in use across the program, and converts
 * points and vectors between plane and world coordinates. Records start in newRecord and join a
 * model through vwWPAdd, which settles title clashes; only the standard four of a new model are
 * inserted directly. Setters store an axis or origin and leave the recomputing to upToDate, which
 * readers call before using equation or matrices. aSetWPlane changes curPlane and raises
 * changeCount, while a model's own curPlane is a separate pointer. vwWPlaneClassInit must run
 * before planes are made, because newRecord stamps them with planeCls.
 */
#include "view/wplane.h"

// A plane's frame is kept three ways: the axes and origin as the user set
// them, the plane equation, and the two matrices. Only the axes and origin
// are ever set; equation, y axis and matrices follow from them in
// vwWPUpdate, and a plane whose axes or origin changed carries kWPStale
// until it is next used. The matrices are built from the normal, the y axis
// and the origin alone, so the x axis may keep any length.
//
// References: a model's plane list holds one on each member, and the current
// plane (one for the program) holds one more.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/message.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/pen.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwlist.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/vwview.h"

const ListLink kVwWPlaneLink = VW_LIST_LINK(WPlane, next, model, Model, planes);

namespace {

uint16_t planeCls;
// Holds a reference of its own, unlike Model::curPlane, a plain pointer that wplaneDelete protects
// by refusing to delete its plane.
WPlane* curPlane;
int32_t changeCount;
AChklEntry* planeChkl;

struct Standard {
  const char* title;
  double x[3];
  double y[3];
  uint16_t flags;
};
constexpr Standard kWorld = {"World", {1, 0, 0}, {0, 1, 0}, kWPWorld};
constexpr Standard kTop = {"Top", {1, 0, 0}, {0, 1, 0}, kWPLocked};
constexpr Standard kFront = {"Front", {1, 0, 0}, {0, 0, 1}, kWPLocked};
constexpr Standard kRight = {"Right", {0, 1, 0}, {0, 0, 1}, kWPLocked};

bool isPlane(const void* rec) {
  return rec && planeCls && static_cast<const ObjHeader*>(rec)->cls == planeCls;
}

// Drops a reference and frees the plane at the last.
void release(WPlane* p) {
  if (p && vwDropRef(p->head)) vwWPFree(p);
}

std::string_view titleOf(const WPlane* p) { return {p->title, static_cast<size_t>(p->titleLen)}; }

// The old title is freed before the new one is made, so text must not point into p->title.
void setTitle(WPlane* p, const char* text, int32_t length) {
  strFree(&p->title);
  strMake(text, length, &p->title);
  p->titleLen = length;
}

// Writing -0.0 would show as "-0" to the user; it is 0.
void clearNegativeZero(double v[3]) {
  for (int i = 0; i < 3; ++i) v[i] += 0.0;
}

// --- The model's list ----------------------------------------------------------------

int32_t listIndex(const Model* m, const WPlane* p) {
  int32_t i = 0;
  for (const WPlane* q = m->planes; q; q = q->next, ++i)
    if (q == p) return i;
  return -1;
}

WPlane* worldPlaneOf(Model* m) {
  for (WPlane* q = m->planes; q; q = q->next)
    if (q->flags & kWPWorld) return q;
  return nullptr;
}

// The model's world plane goes last; it stands for a world plane offered.
WPlane* worldToEnd(Model* m) {
  WPlane* w = worldPlaneOf(m);
  if (w && vwListUnlink(w) == 0) vwListInsert(w, -1);
  return w;
}

// The test vwUniqueName applies to a candidate title: context is the model searched, nonzero means
// taken.
int planeTitleTaken(void* context, const char* text, int32_t length) {
  return vwWPFind(static_cast<Model*>(context), text, length) != nullptr;
}

void worldFrame(WPlane* p) {
  vectSet3(p->xAxis, 1, 0, 0);
  vectSet3(p->yAxis, 0, 1, 0);
  vectZero3(p->origin);
  vectSet(4, p->equation, 0.0, 0.0, 1.0, 0.0);
  xformIdentN(4, p->toPlane);
  xformIdentN(4, p->toWorld);
}

// The frame written here is complete, matrices included, so a fresh record is usable without
// vwWPUpdate.
WPlane* newRecord() {
  WPlane* p = nullptr;
  uAllocT(&p, nullptr, 1);
  p->head.cls = planeCls;
  p->link = &kVwWPlaneLink;
  strMake("", 0, &p->title);
  worldFrame(p);
  return p;
}

// The plane message 300 and 402 make: the current model's current plane's
// frame, or the world frame, untitled and without flags.
WPlane* newPlane() {
  Model* m = vwGetCurModel();
  WPlane* p = nullptr;
  vwWPAlloc(m ? m->curPlane : nullptr, &p);
  setTitle(p, "", 0);
  // Drops the lock and world marks copied from the source, so a plane made while World is current
  // can still be edited and deleted.
  p->flags = 0;
  return p;
}

WPlane* standard(const Standard& s) {
  const char* title = s.title;
  // A failed translation falls back to the built-in title.
  if (translate(0, s.title, &title) != 0 || !title) title = s.title;
  WPlane* p = newRecord();
  setTitle(p, title, static_cast<int32_t>(std::strlen(title)));
  p->flags = s.flags;
  vectCopy3(s.x, p->xAxis);
  vectCopy3(s.y, p->yAxis);
  vwWPUpdate(p);
  return p;
}

// Titles and flags do not count here. The x axes are compared as set, so a different length of x
// makes a different frame.
bool sameFrame(const WPlane* a, const WPlane* b) {
  return vectEq3(a->origin, b->origin) && vectEq3(a->xAxis, b->xAxis) && vectEq3(a->yAxis, b->yAxis);
}

// Offers a plane to the model: the plane that stands for it there (itself,
// or the identical plane of that title), or null when it could not be added
// and was freed.
WPlane* offer(Model* m, WPlane* p) {
  switch (vwWPAdd(m, p)) {
    case 1: return p;
    case 2: {
      // The search reads p->title, so it must come before p is freed.
      WPlane* same = vwWPFind(m, p->title, p->titleLen);
      vwWPFree(p);
      return same;
    }
    default: vwWPFree(p); return nullptr;
  }
}

// The current plane of the current model, which conversions use.
WPlane* planeInUse() { return vwGetCurModel() ? curPlane : nullptr; }

// Accepts null, so the result of planeInUse can be passed unchecked.
void upToDate(WPlane* p) {
  if (p && (p->flags & kWPStale)) vwWPUpdate(p);
}

// --- Attributes ----------------------------------------------------------------------

enum PlaneKey : int16_t {
  kKeyTitle = 6,
  kKeyOrder = 105,
  kKeyNormal = 32,
  kKeyRight = 30,
  kKeyUp = 31,
  kKeyOrigin = 37,
  kKeyUpdate = 25,
  kKeyLock = 38,
  kKeyActive = 36,
};

constexpr AChklDef kPlaneChkl[] = {{kKeyTitle, "title", "S"},   {kKeyOrder, "order", "I"},
                                   {kKeyNormal, "normal", "3V"}, {kKeyRight, "right", "3V"},
                                   {kKeyUp, "up", "3V"},         {kKeyOrigin, "origin", "3W"},
                                   {kKeyUpdate, "update", "B"},  {kKeyLock, "lock", "B"},
                                   {kKeyActive, "active", "B"},  {0, nullptr, nullptr}};

int attrGet(WPlane* p, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(planeChkl, key, &rec);
  double v[3];
  upToDate(p);
  switch (id) {
    case kKeyTitle:
      rec.ptr = p->title;
      rec.number = p->titleLen;
      break;
    case kKeyNormal: rec.ptr = vectCopy3(p->equation, v); break;
    case kKeyRight: rec.ptr = vectCopy3(p->xAxis, v); break;
    case kKeyUp: rec.ptr = vectCopy3(p->yAxis, v); break;
    case kKeyOrigin: rec.ptr = vectCopy3(p->origin, v); break;
    // World carries kWPWorld without kWPLocked, yet must read as locked.
    case kKeyLock: rec.number = (p->flags & (kWPLocked | kWPWorld)) != 0; break;
    // Active means current in its own model, so a plane of a model that is not the current one can
    // be active too.
    case kKeyActive: rec.number = p->model && p->model->curPlane == p; break;
    default: return kVwBadKey;  // none, or written only ("order", "update")
  }
  uiASetl(planeChkl, id, out, &rec);
  return 0;
}

// A new axis: unit length, and far enough from the other axis.
int setAxis(WPlane* p, const double* value, bool right) {
  // Both axes are checked as copies, but only the one given is stored. With right (1,0,0), an up
  // of (1,1,0) is stored as (0.707,0.707,0) and vwWPUpdate later squares it to (0,1,0). The check
  // uses the other axis as it stands: from right (1,0,0) and up (0,1,0), a change to right (0,1,0)
  // and up (0,0,1) succeeds only when up is set first.
  double x[3], y[3];
  vectCopy3(right ? value : p->xAxis, x);
  vectCopy3(right ? p->yAxis : value, y);
  if (int rc = vwWPCheckAxes(x, y)) return rc;
  vectCopy3(right ? x : y, right ? p->xAxis : p->yAxis);
  p->flags |= kWPStale;
  return 0;
}

int attrPut(WPlane* p, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(planeChkl, key, value, &rec);
  // An unknown key comes back as id 0 with FE_UNDEFINED and is reported as kVwBadKey; other errors
  // pass through.
  if (id == 0) return rec.error == FE_UNDEFINED ? kVwBadKey : rec.error;
  if (rec.error) return rec.error;
  const bool locked = (p->flags & (kWPLocked | kWPWorld)) != 0;
  // The lock key must stay writable or a plane could never be unlocked; the order does not touch
  // the frame.
  if (locked && id != kKeyLock && id != kKeyOrder) return kVwLocked;
  const auto* d = static_cast<const double*>(rec.ptr);
  switch (id) {
    // Title and order go through vwWPSetKeys for its checks and its change event; the axes and
    // origin only mark the plane stale.
    case kKeyTitle: {
      const VwKeyValue kv{kVwKeyTitle, rec.ptr, rec.number};
      return vwWPSetKeys(p, {&kv, 1});
    }
    case kKeyOrder: {
      const VwKeyValue kv{kVwKeyOrder, nullptr, rec.number};
      return vwWPSetKeys(p, {&kv, 1});
    }
    case kKeyRight: return setAxis(p, d, true);
    case kKeyUp: return setAxis(p, d, false);
    case kKeyOrigin:
      vectCopy3(d, p->origin);
      p->flags |= kWPStale;
      return 0;
    case kKeyUpdate: return rec.number ? vwWPUpdate(p) : 0;
    case kKeyLock:
      if (rec.number) {
        p->flags |= kWPLocked;
        return 0;
      }
      // World can be marked locked like the others, but never unlocked.
      if (p->flags & kWPWorld) return kVwLocked;
      p->flags &= ~kWPLocked;
      return 0;
    default: return 1;  // "normal" and "active" are read only
  }
}

// --- Class "wplane" --------------------------------------------------------------------

int32_t wplaneIO(WPlane* p, IOStream* s) {
  int32_t n = vwIOStr(&p->title, &p->titleLen, s);
  // Must precede the writing of the flags, so that the record carries no kWPStale and a kWPAway
  // that fits its origin.
  if (!ioReading(s)) upToDate(p);
  n += ioFormat(s, "s 4d 3d 3d", &p->flags, p->equation, p->origin, p->yAxis);
  if (ioReading(s)) {
    vectCross(p->yAxis, p->equation, p->xAxis);
    clearNegativeZero(p->xAxis);
    // The matrices are not in the file, so the first use has to compute them.
    p->flags |= kWPStale;
  }
  return n;
}

// The plane is handed out before the list is applied, so the caller receives it even when an
// attribute fails.
int createPlane(const FeObj* list, WPlane** out) {
  WPlane* p = newPlane();
  *out = p;
  return objAttrPutList(reinterpret_cast<GObj*>(p), list);
}

int32_t planeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* p = static_cast<WPlane*>(rec);
  switch (msg) {
    case objmFree:
      // A referenced plane refuses to go, since a list or curPlane may still point at it.
      if (p->head.ref != 0) return -1;
      vwWPFree(p);
      return 0;
    case objmAttrGet: return attrGet(p, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(p, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: *reinterpret_cast<WPlane**>(a) = newPlane(); return 0;
    case objmIO: return wplaneIO(p, reinterpret_cast<IOStream*>(a));
    case objmStore: return vwGetCurModel() ? (vwWPAdd(nullptr, p), 0) : kVwNoCurModel;
    case objmDelete: return wplaneDelete(p);
    case objmCreate: return createPlane(reinterpret_cast<const FeObj*>(a), reinterpret_cast<WPlane**>(b));
    default: return objMeth(vwViewObjClass(), msg, rec, a, b, c);
  }
}

// --- Services for the floors below -------------------------------------------------

void convert(int32_t mode, const double in[3], double out[3]) { vwWPXVect(mode, in, nullptr, out); }
void planeNormal(double normal[3]) { vwWPVect(2, normal); }
int32_t planesIO(Model* model, IOStream* s) { return vwWPlanesIO(model, s); }

// Bytes of the file not read yet: each plane record takes more than one.
void checkCount(IOStream* s, int32_t count) {
  if (count < 0 || count > s->size - s->pos) ioAbort(s, errBadData, nullptr, nullptr);
}

int32_t writePlanes(Model* m, IOStream* s) {
  int32_t count = 0;
  for (WPlane* p = m->planes; p; p = p->next, ++count) upToDate(p);
  // Without a current plane the index is -1, which readPlanes answers with the first plane of the
  // list.
  int32_t current = m->curPlane ? listIndex(m, m->curPlane) : -1;
  int32_t n = ioFormat(s, "ii", &count, &current);
  for (WPlane* p = m->planes; p; p = p->next) n += objWrite(p, s);
  return n;
}

// A plane read from a file: the model's world plane stands for a stored
// world plane; another is offered. Null when it could not be added.
WPlane* takeRead(Model* m, WPlane* p) {
  // Planes are appended as they are read, so moving World to the end at its turn gives it its
  // stored place: a model holding just World that reads A, World, B ends with A, World, B.
  if (p->flags & kWPWorld) {
    vwWPFree(p);
    return worldToEnd(m);
  }
  double x[3], y[3];
  // vwWPCheckAxes normalises in place; copies keep the axes as they were read.
  vectCopy3(p->xAxis, x);
  vectCopy3(p->yAxis, y);
  if (vwWPCheckAxes(x, y) != 0) {  // no frame: it would map every point to one
    vwWPFree(p);
    return nullptr;
  }
  return offer(m, p);
}

int32_t readPlanes(Model* m, IOStream* s) {
  int32_t count = 0, current = -1;
  int32_t n = ioFormat(s, "ii", &count, &current);
  checkCount(s, count);
  // A bad index counts as no current plane and does not abort the reading.
  if (current < -1 || current >= count) current = -1;
  WPlane* standsForCurrent = nullptr;
  bool warned = false;
  for (int32_t i = 0; i < count; ++i) {
    void* rec = nullptr;
    int32_t end = 0;
    objRead(s, &end, &rec);
    if (!isPlane(rec)) {
      if (rec && static_cast<ObjHeader*>(rec)->ref == 0) objFree(rec);
      // What follows treats rec as a plane, so it relies on ioAbort not returning.
      ioAbort(s, errBadData, "SBad data in file", nullptr);
    }
    WPlane* stand = takeRead(m, static_cast<WPlane*>(rec));
    if (!stand && !warned) {
      uError(0, "WOne (or more) Work Planes Removed!", nullptr);
      warned = true;
    }
    if (i == current) standsForCurrent = stand;
  }
  // Reached when the index was -1 or when the plane it named was dropped.
  if (!standsForCurrent) {
    standsForCurrent = m->planes;
    uError(0, "WWork Plane reset to World!", nullptr);
  }
  m->curPlane = standsForCurrent;
  // Reading into a model that is not current leaves the program's plane alone.
  if (m == vwGetCurModel()) aSetWPlane(standsForCurrent);
  return n;
}

}  // namespace

uint16_t vwWPlaneClass() { return planeCls; }

void vwWPlaneClassInit() {
  // Freeing the previous key list first allows the class to be initialised again.
  uiAChklFree(&planeChkl);
  uiDefAChkl(&planeChkl, kPlaneChkl);
  planeCls = objClassDefD("wplane", vwViewObjClass(), planeMethod);
}

void vwWPlaneConnectSeams() {
  feApiSeams.wpXVect = convert;
  penViewSeams.workPlaneNormal = planeNormal;
  vwIoSeams.planesIO = planesIO;
  vwPlaneSeams.alignTempPlane = vwWPAlignToView;
  vwPlaneSeams.screenToPlane = vwScreenToWPlane;
}

void vwWPlaneReset() {
  WPlane* p = curPlane;
  curPlane = nullptr;
  release(p);
  changeCount = 0;
}

// --- Making, copying, freeing --------------------------------------------------------------

WPlane* vwWPMake(const char* title, int32_t titleLen, uint16_t flags, const double origin[3], const double x[3],
                 const double y[3]) {
  // The axes are not checked here. Parallel ones have no normal, so doubtful axes need
  // vwWPCheckAxes first, as in vwWPAlignToView. With a null title the plane stays untitled and
  // vwWPAdd will name it.
  WPlane* p = newPlane();
  p->flags |= flags;
  vectCopy3(origin, p->origin);
  vectCopy3(x, p->xAxis);
  vectCopy3(y, p->yAxis);
  if (title) setTitle(p, title, titleLen);
  vwWPUpdate(p);
  return p;
}

// Reference count, owner and list link are not copied, but the flags are, lock and world marks
// included. The matrices can be copied as they are because the source has just been refreshed.
int vwWPAlloc(WPlane* source, WPlane** out) {
  WPlane* p = newRecord();
  if (source) {
    upToDate(source);
    setTitle(p, source->title, source->titleLen);
    p->flags = source->flags;
    std::copy_n(source->equation, 4, p->equation);
    vectCopy3(source->xAxis, p->xAxis);
    vectCopy3(source->yAxis, p->yAxis);
    vectCopy3(source->origin, p->origin);
    std::copy_n(source->toPlane, 16, p->toPlane);
    std::copy_n(source->toWorld, 16, p->toWorld);
  }
  *out = p;
  return 0;
}

// Looks at neither the reference count nor the list, so the plane must already be unlinked.
// Clearing curPlane keeps it from pointing at a freed record.
void vwWPFree(WPlane* plane) {
  if (!plane) return;
  if (curPlane == plane) curPlane = nullptr;
  strFree(&plane->title);
  uFree(&plane);
}

// The result is 0 either way; a caller recognises the missing model by the null plane.
int vwNewWPlaneRec(WPlane** out) {
  *out = vwGetCurModel() ? newPlane() : nullptr;
  return 0;
}

// Inserts without the title check and the event of vwWPAdd. The list must be empty beforehand:
// World goes in first, and whatever heads the list becomes current.
void vwWPMakeStandard(Model* model) {
  for (const Standard* s : {&kWorld, &kTop, &kFront, &kRight}) {
    WPlane* p = standard(*s);
    objRef(p);
    p->model = model;
    vwListInsert(p, -1);
  }
  model->curPlane = model->planes;
}

// Both current pointers and the lock marks are cleared first, because wplaneDelete refuses on any
// of them. The head is fetched anew each round, since the plane just deleted may be freed.
void vwWPFreeAll(Model* model) {
  if (curPlane && curPlane->model == model) aSetWPlane(nullptr);
  model->curPlane = nullptr;
  while (WPlane* p = model->planes) {
    p->flags &= ~(kWPLocked | kWPWorld);
    if (wplaneDelete(p) != 0) {  // held elsewhere as current: leave it ownerless
      vwListUnlink(p);
      p->model = nullptr;
      release(p);
    }
  }
}

// After 0 or 2 the plane is unchanged and still the caller's; after 1 the list holds a reference.
// A title in use by a different frame is no refusal: the user is warned and the plane gets a free
// name built from "Plane ^0".
int vwWPAdd(Model* model, WPlane* plane) {
  if (!model) model = vwGetCurModel();
  if (!model) return 0;
  if (plane->titleLen == 0) {
    vwUniqueName(&plane->title, &plane->titleLen, "Plane ^0", planeTitleTaken, model);
  } else if (WPlane* same = vwWPFind(model, plane->title, plane->titleLen)) {
    if (sameFrame(same, plane)) return 2;
    uError(0, "WPlane named '^0' already exists.", same->title);
    vwUniqueName(&plane->title, &plane->titleLen, "Plane ^0", planeTitleTaken, model);
  }
  objRef(plane);
  // vwListInsert is given only the plane and a position, so the owner must be set before it. The
  // event comes last, when listeners can find the plane in the list.
  plane->model = model;
  vwListInsert(plane, -1);
  eventBroadcast(kEvWPlaneCreated, plane);
  return 1;
}

int vwWPCheckAxes(double x[3], double y[3]) {
  double u[3], v[3], n[3];
  if (!vectNorm3(x, u) || !vectNorm3(y, v)) return kVwBadWP;
  vectCross(u, v, n);
  // The cross product of unit vectors is as long as the sine of their angle, so 0.5 asks for at
  // least 30 degrees between the axes: 45 degrees gives 0.707 and passes, 20 degrees gives 0.342
  // and fails. The negated form rejects NaN as well.
  if (!(vectMag3(n) >= 0.5)) return kVwBadWP;
  vectCopy3(u, x);
  vectCopy3(v, y);
  return 0;
}

// Keys are applied in order. A failing one returns at once, with the earlier ones in place and no
// event; otherwise one event covers the whole batch.
int vwWPSetKeys(WPlane* plane, std::span<const VwKeyValue> keys) {
  for (const VwKeyValue& kv : keys) {
    switch (kv.key) {
      case kVwKeyTitle: {
        const auto* text = static_cast<const char*>(kv.ptr);
        if (plane->model) {
          const WPlane* other = vwWPFind(plane->model, text, kv.number);
          // A plane may be given the title it already has.
          if (other && other != plane) return kVwTitleNotUnique;
        }
        setTitle(plane, text, kv.number);
        break;
      }
      case kVwKeyOrder:
        if (!plane->model) return kVwNoCurDoc;
        vwListUnlink(plane);
        vwListInsert(plane, kv.number);
        break;
      default: uError(0, "TUnknown key", nullptr); break;
    }
  }
  eventBroadcast(kEvWPlaneChanged, plane);
  return 0;
}

int wplaneDelete(WPlane* plane) {
  Model* m = plane->model;
  // Refusing here keeps both current pointers from outliving their plane.
  if (plane == curPlane || (m && m->curPlane == plane)) return kVwCannotDeleteWP;
  if (plane->flags & (kWPLocked | kWPWorld)) return kVwLocked;
  // A plane that was in no list has no list reference to drop.
  if (vwListUnlink(plane) != 0) return 0;
  // Sent while the record still exists and still names its model; the release below may free it.
  eventBroadcast(kEvWPlaneDeleted, plane);
  plane->model = nullptr;
  release(plane);
  return 0;
}

WPlane* vwWPFind(Model* model, const char* name, int32_t length) {
  if (!model) return nullptr;
  // A negative length counts as 0; the cast alone would turn it into a huge size.
  const std::string_view want(name, static_cast<size_t>(std::max(length, 0)));
  for (WPlane* p = model->planes; p; p = p->next)
    if (alphaEq(titleOf(p), want)) return p;
  return nullptr;
}

// Finding the plane by its translated title lets repeated calls move one plane instead of adding
// more.
WPlane* vwTempPlane(Model* model, const double origin[3], const double x[3], const double y[3]) {
  const char* title = "TempPlane";
  if (translate(0, "TempPlane", &title) != 0 || !title) title = "TempPlane";
  const auto len = static_cast<int32_t>(std::strlen(title));
  WPlane* p = vwWPFind(model, title, len);
  if (p) {
    vectCopy3(origin, p->origin);
    vectCopy3(x, p->xAxis);
    vectCopy3(y, p->yAxis);
  } else {
    p = vwWPMake(title, len, 0, origin, x, y);
    if (vwWPAdd(nullptr, p) != 1) {
      vwWPFree(p);
      return nullptr;
    }
  }
  // kWPAligned goes because the new frame need not face a view; vwWPAlignToView sets it again.
  // kWPStale makes aSetWPlane refresh the plane even when it is already current.
  p->flags = static_cast<uint16_t>((p->flags & ~(kWPStale | kWPAligned)) | kWPStale);
  return p;
}

// Turns the frame about the current origin until its normal is the eye direction. For eye (0,0,1)
// and up (0,1,0), x is up cross eye, (1,0,0), and y is eye cross x, (0,1,0). Since y is rebuilt,
// up need not be square to the eye; an up parallel to it gives no x, and the current plane stays.
void vwWPAlignToView(View* view) {
  Model* m = vwGetCurModel();
  if (!m || !curPlane || !view) return;
  const ViewZoom& z = view->zoom[0];
  double x[3], y[3], t[3];
  vectCross(z.up, z.eye, x);
  vectNorm3(vectCross(z.eye, x, t), y);
  if (vwWPCheckAxes(x, y) != 0) return;
  double origin[3];
  vectCopy3(curPlane->origin, origin);
  WPlane* temp = vwTempPlane(m, origin, x, y);
  if (!temp) return;
  temp->flags |= kWPAligned;
  aSetWPlane(temp);
}

int vwCopyPlanes(Model* source, Model* destination) {
  if (!source) {
    for (const Standard* s : {&kTop, &kRight, &kFront}) offer(destination, standard(*s));
    worldToEnd(destination);
    return 0;
  }
  WPlane* standsForCurrent = nullptr;
  for (WPlane* p = source->planes; p; p = p->next) {
    WPlane* stand;
    if (p->flags & kWPWorld) {
      // World is not copied: the destination's own moves to the end at its turn, so it falls
      // between the same added neighbours as in the source.
      stand = worldToEnd(destination);
    } else {
      WPlane* copy = nullptr;
      vwWPAlloc(p, &copy);
      stand = offer(destination, copy);
    }
    if (p == source->curPlane) standsForCurrent = stand;
  }
  // Sets the model's pointer only; curPlane changes through aSetWPlane. If the current plane could
  // not be copied, the destination keeps the one it had.
  if (standsForCurrent) destination->curPlane = standsForCurrent;
  return 0;
}

// --- The current plane -----------------------------------------------------------------

WPlane* aSetWPlane(WPlane* plane) {
  WPlane* previous = curPlane;
  // A stale plane passes even when it is already current: it is refreshed and the count rises, but
  // its references stay as they are.
  if (plane == previous && (!plane || !(plane->flags & kWPStale))) return previous;
  if (plane) {
    upToDate(plane);
    // Wraps from 32767 to 0, so a change shows as a different value, not always a larger one.
    changeCount = (changeCount + 1) & 0x7FFF;
  }
  // A plane in a model's list has a count of 2 while it is current and falls back to 1 when
  // another replaces it.
  if (plane != previous) {
    // The old plane's count is lowered only while another holder remains.
    if (previous && previous->head.ref > 1 && previous->head.ref < 255) --previous->head.ref;
    else if (previous && previous->head.ref == 0) vwWPFree(previous);
    curPlane = plane;
    if (plane) objRef(plane);
  }
  return previous;
}

int aCurWPlane(WPlane** out) {
  *out = planeInUse();
  return *out ? 0 : 1;
}

// Gives the plane even without a current model, where aCurWPlane reports none.
WPlane* vwCurWPlane() { return curPlane; }
int32_t vwWPChangeCount() { return changeCount; }

// Without a plane all four numbers are 0, and the zero normal tells the caller so.
void vwGetWPEquation(double out[4]) {
  WPlane* p = planeInUse();
  if (!p) {
    vectZero(4, out);
    return;
  }
  upToDate(p);
  std::copy_n(p->equation, 4, out);
}

int32_t vwWPlanesIO(Model* model, IOStream* s) {
  return ioReading(s) ? readPlanes(model, s) : writePlanes(model, s);
}

// --- Frames and conversions ---------------------------------------------------------------

int vwWPXforms(const double normal[3], const double origin[3], const double y[3], double* toPlane, double* toWorld) {
  double r[16], rt[16], back[3];
  vwGetVecXform2(normal, y, r, rt);
  if (toPlane) vwXformTranslate(r, vectNeg3(origin, back), toPlane);
  if (toWorld) vwTranslateXform(rt, origin, toWorld);
  return 0;
}

int vwWPUpdate(WPlane* plane) {
  // Until the class is registered there is no class number to compare, so the type test is
  // skipped.
  if (!plane || (planeCls && plane->head.cls != planeCls)) return FE_TYPECHECK;
  double n[3], t[3];
  // The normal comes from both axes, then y is rebuilt from normal and x, so x keeps its direction
  // and y gives way. Front's axes (1,0,0) and (0,0,1) give the normal (0,-1,0); with the origin at
  // (0,2,0) the offset is 2. The axes must not be parallel.
  vectNorm3(vectCross(plane->xAxis, plane->yAxis, t), n);
  clearNegativeZero(n);
  vectCopy3(n, plane->equation);
  plane->equation[3] = -vectDot3(n, plane->origin) + 0.0;
  vectNorm3(vectCross(n, plane->xAxis, t), plane->yAxis);
  clearNegativeZero(plane->yAxis);
  vwWPXforms(n, plane->origin, plane->yAxis, plane->toPlane, plane->toWorld);
  if (vectMag3(plane->origin) > 1e-8) plane->flags |= kWPAway;
  else plane->flags &= ~kWPAway;
  plane->flags &= ~kWPStale;
  return 0;
}

void vwPlaneXforms(double* toPlane, double* toWorld) {
  WPlane* p = planeInUse();
  upToDate(p);
  if (toPlane) {
    if (p) std::copy_n(p->toPlane, 16, toPlane);
    else xformIdentN(4, toPlane);
  }
  if (toWorld) {
    if (p) std::copy_n(p->toWorld, 16, toWorld);
    else xformIdentN(4, toWorld);
  }
}

// Without a plane, or for an unknown kind, the input is copied unchanged. The result is built in r
// so that in and out may be the same array.
double* vwWPXVect(int32_t kind, const double in[3], WPlane* plane, double out[3]) {
  if (!plane) plane = planeInUse();
  double r[3];
  if (!plane) return vectCopy3(in, out);
  upToDate(plane);
  switch (kind) {
    case 0: vectXform3(in, plane->toWorld, r); break;
    case 1: vectXform0(in, plane->toWorld, r); break;
    case 2: vectXform3(in, plane->toPlane, r); break;
    case 3: vectXform0(in, plane->toPlane, r); break;
    default: return vectCopy3(in, out);
  }
  return vectCopy3(r, out);
}

void vwWPVect(int32_t which, double out[3]) {
  WPlane* p = planeInUse();
  if (!p) {
    vectZero3(out);
    if (which >= 0 && which < 3) out[which] = 1;
    return;
  }
  upToDate(p);
  // The frame's vectors are the columns of toWorld: 2, 6, 10 hold the normal and 3, 7, 11 the
  // origin. An index out of range is clamped, so 7 gives the origin. The x axis read here has unit
  // length, unlike WPlane::xAxis.
  const int32_t c = std::clamp(which, 0, 3);
  vectSet3(out, p->toWorld[c], p->toWorld[4 + c], p->toWorld[8 + c]);
}

void vwWorldToPixel(const double world[3], int32_t out[2]) {
  const double* m = ctmCurOut();
  // Without an output transform, world x and y are rounded as they stand.
  if (!m) {
    vectRoundToInt(2, world, out);
    return;
  }
  vectXformToInt(0x302, world, m, out);
}

// The pixel becomes a world point, which is then carried along the eye direction onto the plane.
// With eye (0,0,1) and a plane at z = 2, equation (0,0,1,-2), the point (3,4,0) lands on (3,4,2).
// Without a view or plane the unprojected point is the answer.
void vwScreenToWPlane(const int32_t pixel[2], double world[3]) {
  const double p[3] = {static_cast<double>(pixel[0]), static_cast<double>(pixel[1]), 0.0};
  double w[3];
  vwScreenToWorld(p, w);
  const View* v = vwGetCurView();
  WPlane* plane = planeInUse();
  if (!v || !plane) {
    vectCopy3(w, world);
    return;
  }
  upToDate(plane);
  wpLineToPlane(v->zoom[0].eye, w, plane->equation, world);
}
