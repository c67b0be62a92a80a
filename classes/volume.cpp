/*
 * Implements the class that bundles surfaces and curves into one object by forwarding messages to
 * a chain of owned members. volumeMethod is the entry: it unpacks the message arguments, calls the
 * handler and falls back on the parent class for what it does not treat itself. volumeMake builds
 * a volume from two groups, and flatten goes the other way, giving copies of the members in a new
 * group. Curves stand for the whole when it is measured or its members are listed. volumeInit must
 * run first, since the class ids and the attribute table are set there.
 */
#include "classes/volume.h"

#include <algorithm>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/clstool.h"
#include "classes/contain.h"
#include "classes/surface.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/viewseams.h"
#include "view/vwdraw.h"

// A volume owns its members: copies made when it is made, read or copied,
// each counted once and chained through its header link, released when the
// volume is freed or read again. Unlike a clump's, a member keeps its
// hidden flag (0x200), which the record stores beside it. The colour byte
// is the members' common colour, or 254 when they differ; drawing locks
// whatever it is for the members. The subdivision counts are stored 2
// above the value put and read back as stored.

namespace {

// Zero until volumeInit registers the class; volumeOf answers null while it is.
uint16_t volumeCls = 0;
uint16_t containCls = 0;
AChklEntry* volumeAttrTbl = nullptr;
// Shared by all volumes: flatten reads it at the time of the call.
bool retainSurfaces = false;

enum : int16_t { kUDivide = 6, kVDivide = 7 };
// The ids up to 5 are here so that putAttr recognises them and passes them to the members; storing
// them on the volume is left to the parent.
constexpr AChklDef kVolumeAttrs[] = {{1, "layer", "S"},         {2, "layerno", "I"},        {3, "colorno", "I"},
                                     {4, "color", "S"},         {5, "control-pts", "B"},    {kUDivide, "U-divide-num", "I"},
                                     {kVDivide, "V-divide-num", "I"}, {0, nullptr, nullptr}};
// Marks that volumeMake has not met an object yet, so the first one's colour is taken without a
// comparison.
constexpr uint8_t kNoColorYet = 255;
constexpr const char* kDivideChoices = "1;2;3;4;5;6;7;8;9;10";
// Three rows of four, written at the end of each record; read takes twelve numbers there and drops
// them.
constexpr double kIdentityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(containCls, msg, rec, a, b, c);
}

bool isCurve(GObj* m) { return objInClass(m, "curve") > 0; }
void setFlag(GObj* m, uint16_t flag, bool on) {
  if (on) m->flags |= flag;
  else m->flags &= static_cast<uint16_t>(~flag);
}

template <class F>
void eachMember(VolumeObj* v, F&& fn) {
  containEach(v->first, fn);
}

struct Appender : ContainAppender {
  explicit Appender(VolumeObj* v) : ContainAppender(&v->first) {}
};

void releaseMembers(VolumeObj* v) { containRelease(&v->first); }

// Frees an object that nobody has counted; one that is held elsewhere is left to its holders.
void dropIfUnheld(GObj* obj) {
  if (obj->head.ref == 0) objFree(obj);
}

// Allocates the record just when the slot is empty. The chain head is cleared without a release,
// so this must not run on a volume that already has members.
int newVolume(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<VolumeObj**>(slotArg);
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  VolumeObj* v = *slot;
  if (!v) return rc;
  v->first = nullptr;
  v->g.color = kVolumeMixedColor;
  feProcRun(feproc::kVolumeUpdateNameArray);
  return rc;
}

int getAttr(VolumeObj* v, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(volumeAttrTbl, key, &rec);
  if (id == kUDivide || id == kVDivide) {
    // Answers the stored count: after a put of 4 this gives 6, while the info panel shows 4.
    feMakeInt(out, id == kUDivide ? v->uDivide : v->vDivide);
    return 0;
  }
  return parent(objmAttrGet, v, arg(key), arg(out));
}

// A subdivision count reaches the NURBS members and stops at the first that
// refuses; the other keys reach every member whatever it answers, then the
// volume itself.
int putAttr(VolumeObj* v, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(volumeAttrTbl, key, value, &rec);
  if (id == kUDivide || id == kVDivide) {
    (id == kUDivide ? v->uDivide : v->vDivide) = rec.number + 2;
    // The volume's count is already stored, so a refusal leaves it and the members before the
    // refusing one changed. Members receive the value as given, without the 2 added.
    for (GObj* m = v->first; m; m = m->next) {
      if (objInClass(m, "nurbsurf") <= 0) continue;
      if (int rc = objAttrPut(m, key, value)) return rc;
    }
    return 0;
  }
  if (id > 0) {
    eachMember(v, [&](GObj* m) { objAttrPut(m, key, value); });
    return parent(objmAttrPut, v, arg(key), arg(value));
  }
  // A value of the wrong type is reported here; a key that the table does not know goes on to the
  // parent.
  if (rec.error == FE_TYPECHECK) return FE_TYPECHECK;
  return parent(objmAttrPut, v, arg(key), arg(value));
}

// Erasing draws each member in its own way; otherwise the lock makes the
// members take the volume's colour.
int draw(VolumeObj* v, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  parent(msg, v, a, b, c);
  int32_t mode = kGxCopy;
  gxGetParam(2, &mode);
  // The lock is a count, so the same test must guard the raising here and the lowering after the
  // members are drawn.
  const bool lock = mode != kGxErase;
  if (lock) objColorLock(1);
  eachMember(v, [msg](GObj* m) {
    if (msg == objmDrawGL) objDrawGL(m);
    else objDraw(m);
  });
  if (lock) objColorLock(-1);
  return 0;
}

// Only the curves count: a volume of surfaces alone has the zero box.
int envelope(VolumeObj* v, double* box) {
  SurfaceBox u;
  eachMember(v, [&u](GObj* m) {
    if (isCurve(m)) u.add(m);
  });
  u.get(box);
  return 0;
}

// Fills the slot's volume, or a new one if the slot is empty. The old members of the target are
// released before the source chain is walked, so the slot must not hold the source itself.
int copy(VolumeObj* v, GObj** slot) {
  if (!*slot) newVolume(v, arg(slot));
  VolumeObj* c = volumeOf(*slot);
  if (!c) return 0;
  parent(objmCopy, v, arg(slot));
  c->vDivide = v->vDivide;
  c->uDivide = v->uDivide;
  releaseMembers(c);
  Appender to(c);
  eachMember(v, [&](GObj* m) {
    GObj* d = objDup(m);
    if (!d) return;
    setFlag(d, kGobjHidden, m->flags & kGobjHidden);
    to.add(d);
  });
  return 0;
}

// A member whose transform answers another object is swapped for it in the
// chain (keeping its hidden flag); one that answers nothing leaves.
int xform(VolumeObj* v, const double* matrix, GObj** slot, intptr_t mode) {
  containXformChain(&v->first, matrix, static_cast<int32_t>(mode),
                    [](GObj* now, const GObj* was) { setFlag(now, kGobjHidden, was->flags & kGobjHidden); });
  aObjErase(&v->g);
  // The volume is changed in place, so the answer is the object itself.
  if (slot) *slot = &v->g;
  return 0;
}

// Offers the curves alone and visits them all: the answers are or-ed together, and a nonzero one
// does not stop the walk.
int enumMembers(VolumeObj* v, ObjEnumFn fn, void* data) {
  int rc = 0;
  eachMember(v, [&](GObj* m) {
    if (isCurve(m)) rc |= fn(m, data);
  });
  return rc;
}

int linearize(VolumeObj* v, const ObjLinearizeBlock* b) {
  eachMember(v, [b](GObj* m) { objLinearize(m, b->tol, b->moveTo, b->lineTo, b->data); });
  return 0;
}

// Copies of the members, not transformed; a visible member's copy comes
// selected, a hidden one's not. Without the retain flag only curves.
int flatten(VolumeObj* v, Group** slot) {
  // grpBegin must be matched by grpEnd, so an interrupt leaves the loop and the part-built group
  // is closed before it is dropped.
  grpBegin();
  bool stopped = false;
  for (GObj* m = v->first; m && !stopped; m = m->next) {
    if (classToolSeams.spin(1)) {
      stopped = true;
      break;
    }
    if (!retainSurfaces && !isCurve(m)) continue;
    GObj* d = objDup(m);
    if (!d) continue;
    setFlag(d, kGobjSelected, !(m->flags & kGobjHidden));
    grpAdd(d);
  }
  Group* g = grpEnd();
  if (stopped) {
    if (g && g->head.ref == 0) grpFree(g);
    *slot = nullptr;
    return FE_INTERRUPT;
  }
  *slot = g;
  return 0;
}

// Shows the counts less the 2 added on storing, which brings them back to the scale of the
// choices; a locked volume's fields cannot be edited.
int info(VolumeObj* v) {
  objInfoFields(&v->g, 0xFFFFFFFFu);
  const int32_t edit = (v->g.flags & kGobjLocked) ? 0 : 1;
  objSeams.infoAddChoice("U-divide-num", v->uDivide - 2, 'I', edit, kDivideChoices);
  objSeams.infoAddChoice("V-divide-num", v->vDivide - 2, 'I', edit, kDivideChoices);
  return 0;
}

// --- Records ----------------------------------------------------------------------------

int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

// The order is the record's layout and must match read: V count, U count, member count, then for
// each member a hidden byte and its own record, then the twelve numbers. The loop stops at the
// first failure.
int32_t write(VolumeObj* v, IOStream* s, int32_t n) {
  n = add(n, ioFormat(s, "ii", &v->vDivide, &v->uDivide));
  int32_t count = 0;
  eachMember(v, [&](GObj*) { ++count; });
  n = add(n, ioFormat(s, "i", &count));
  for (GObj* m = v->first; m && n >= 0; m = m->next) {
    int8_t hidden = (m->flags & kGobjHidden) ? 1 : 0;
    n = add(n, ioFormat(s, "b", &hidden));
    if (n >= 0) n = add(n, objWrite(m, s));
  }
  double rows[12];
  std::copy_n(kIdentityRows, 12, rows);
  return n < 0 ? n : add(n, ioFormat(s, "12d", rows));
}

// The old members go first, so a record that fails early leaves the volume empty.
int32_t read(VolumeObj* v, IOStream* s, int32_t n) {
  releaseMembers(v);
  n = add(n, ioFormat(s, "ii", &v->vDivide, &v->uDivide));
  int32_t count = 0;
  n = add(n, ioFormat(s, "i", &count));
  if (n < 0) return n;
  // Checks the count against the stream before the loop, so that a damaged one is refused instead
  // of being followed.
  if (!containCountFits(s, count, 3)) return errBadData;  // its flag and a record header
  Appender to(v);
  for (int32_t i = 0; i < count; ++i) {
    int8_t hidden = 0;
    if (ioFormat(s, "b", &hidden) < 0) break;
    int32_t end = 0;
    void* obj = nullptr;
    const int32_t r = objRead(s, &end, &obj);
    // A failed member ends the loop but keeps those already read; one that yields no object is
    // skipped.
    if (end < 0) break;
    if (!obj) continue;
    auto* m = static_cast<GObj*>(obj);
    setFlag(m, kGobjHidden, hidden != 0);
    to.add(m);
    if (r > 0) n += r;
  }
  double rows[12];
  return add(n, ioFormat(s, "12d", rows));
}

int32_t io(VolumeObj* v, IOStream* s, intptr_t b) {
  // The parent's part comes first in the record. An answer below 1 means there is nothing to
  // continue with, so the volume's own fields are left alone.
  const int32_t n = parent(objmIO, v, arg(s), b);
  if (n < 1) return n;
  ioClassVersion(s, volumeCls, kVolumeClassVersion);
  return ioReading(s) ? read(v, s, n) : write(v, s, n);
}

}  // namespace

uint16_t volumeClass() { return volumeCls; }

VolumeObj* volumeOf(GObj* obj) {
  return obj && volumeCls && objInClass(obj, "volume") > 0 ? reinterpret_cast<VolumeObj*>(obj) : nullptr;
}

int32_t volumeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* v = static_cast<VolumeObj*>(rec);
  switch (msg) {
    // The members go before the parent handles the free, because the chain's head lies in the
    // record.
    case objmFree: releaseMembers(v); return parent(msg, rec, a, b, c);
    case objmAttrGet: return getAttr(v, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return putAttr(v, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: return newVolume(rec, a);
    case objmDraw:
    case objmDrawGL: return draw(v, msg, a, b, c);
    case objmEnvelope: return envelope(v, reinterpret_cast<double*>(a));
    case objmIO: return io(v, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(v, reinterpret_cast<GObj**>(a));
    case objmNearest2d:
      return containChainNearest(v->first, reinterpret_cast<ObjNearest2dBlock*>(a), classToolSeams.hitRadius());
    case objmChanged:
      eachMember(v, [](GObj* m) { objChanged(m, 0); });
      return parent(msg, rec, a, b, c);
    case objmXform: return xform(v, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b), c);
    case objmEnumMembers: return enumMembers(v, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmIsCompound: return 1;
    case objmSelect: containSelect(&v->g, v->first, a, true); return 0;
    case objmLinearize: return linearize(v, reinterpret_cast<const ObjLinearizeBlock*>(a));
    case objmFlatten: return flatten(v, reinterpret_cast<Group**>(a));
    case objmStore: {
      const int rc = parent(msg, rec, a, b, c);
      aObjErase(&v->g);
      return rc;
    }
    case objmInfo: return info(v);
    case objmTypeName: *reinterpret_cast<const char**>(a) = "Structured Surface"; return 0;
    case objmUpdateStyle:
      eachMember(v, [](GObj* m) { objSend(m, objmUpdateStyle); });
      return parent(msg, rec, a, b, c);
    case objmSignature: *reinterpret_cast<uint32_t*>(a) = containSignature(v->first); return 0;
    default: return parent(msg, rec, a, b, c);
  }
}

// Builds in an order that matters: the attributes are put while the chain is empty, so they reach
// the volume and not the copies, and the selected flag they leave is then given to each copy.
// Hidden copies come first in the chain.
int volumeMake(const Group* hidden, const Group* visible, const FeObj* attrs, Group** out) {
  if (out) *out = nullptr;
  GObj* made = objNew(volumeCls);
  VolumeObj* v = volumeOf(made);
  if (!v) return -1;
  if (int rc = objAttrPutList(made, attrs)) {
    dropIfUnheld(made);
    return rc;
  }
  const bool selected = made->flags & kGobjSelected;
  const int32_t temp = objSeams.layerLookup(".temp", 1);
  uint8_t summary = kNoColorYet;
  Appender to(v);
  auto take = [&](const Group* g, bool hide) {
    return grpForEach(g, [&](GObj* o) {
      if (classToolSeams.spin(1)) return static_cast<int>(FE_INTERRUPT);
      // A negative lookup means there is no such layer, and then nothing is left out.
      if (temp >= 0 && o->layer == temp) return 0;
      // Colours 3, 3, 5 give 3, 3, 254, and once at 254 it stays there.
      if (summary == kNoColorYet) summary = o->color;
      else if (summary != o->color) summary = kVolumeMixedColor;
      GObj* d = objDup(o);
      if (!d) return 0;
      to.add(d);
      setFlag(d, kGobjCtlPtsShown, false);
      setFlag(d, kGobjSelected, selected);
      setFlag(d, kGobjHidden, hide);
      return 0;
    });
  };
  int rc = take(hidden, true);
  if (rc == 0) rc = take(visible, false);
  // Also reached when both groups held nothing but objects on the left-out layer.
  if (rc == 0 && !v->first) rc = errGroupIsEmpty;
  if (rc != 0) {
    dropIfUnheld(made);
    return rc;
  }
  // A common colour replaces one set by the attributes; when the colours differ, the byte is left
  // as it was.
  if (summary != kVolumeMixedColor) made->color = summary;
  if (out) *out = grpObj(made);
  else dropIfUnheld(made);
  return 0;
}

void volumeSetRetainSurfaces(bool on) { retainSurfaces = on; }

// Walks a bare chain, so it needs no volume; a null chain gives whatever grpEnd makes of no
// objects. The chain itself is left unchanged.
int volumeMembersOfClass(GObj* members, const char* className, Group** out) {
  *out = nullptr;
  grpBegin();
  bool stopped = false;
  for (GObj* m = members; m; m = m->next) {
    if (classToolSeams.spin(1)) {
      stopped = true;
      break;
    }
    if (objInClass(m, className) <= 0) continue;
    if (GObj* d = objDup(m)) grpAdd(d);
  }
  Group* g = grpEnd();
  if (stopped) {
    if (g && g->head.ref == 0) grpFree(g);
    return FE_INTERRUPT;
  }
  *out = g;
  return 0;
}

// The class "contain" must already be registered, as its id is looked up here. The table is freed
// before it is defined, so a repeated call does not keep the old one.
void volumeInit() {
  containCls = objFindClass("contain");
  volumeCls = objClassDefD("volume", containCls, volumeMethod);
  volumeBuiltinsInit();
  uiAChklFree(&volumeAttrTbl);
  uiDefAChkl(&volumeAttrTbl, kVolumeAttrs);
}

void volumeExit() { uiAChklFree(&volumeAttrTbl); }
