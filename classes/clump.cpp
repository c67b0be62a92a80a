/*
 * Keeps a clump as a singly linked chain of owned members hanging off its record, and answers the
 * object messages for it. The class's messages enter through clumpMethod, which hands each one to
 * a helper that walks the chain, to the parent class, or to both. Building takes two steps shared
 * by clumpMake and clumpMake2: fill appends copies of a group's objects and works out their common
 * colour, then finish stores it. clumpInit has to run first, since the class number and the
 * attribute check list are set there.
 */
#include "classes/clump.h"

#include <cmath>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/clstool.h"
#include "classes/contain.h"
#include "classes/symb.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/viewseams.h"
#include "view/vwdraw.h"
#include "view/vwview.h"

// A clump owns copies: its members are never stored, shown with their
// points or hidden, so the flags that say so are cleared wherever a member
// joins. The colour byte is the members' common colour, or 254 when they
// differ; drawing in a colour other than 254 locks it for the members.

namespace {

uint16_t clumpCls = 0;
AChklEntry* clumpAttrTbl = nullptr;

constexpr uint16_t kMemberClearedFlags = kGobjCtlPtsShown | kGobjHidden;
// Marks that fill has copied nothing yet. It is kept apart from 254, which already means mixed.
constexpr uint8_t kNoColorYet = 255;

// Keys with the same number are synonyms, such as "linewidth" and "weight" (7). Numbers start at 1
// because attrPut takes a result above 0 as a listed key; the zero entry ends the table.
constexpr AChklDef kClumpAttrs[] = {
    {1, "layer", "S"},     {2, "layerno", "I"}, {3, "linefont", "S"}, {3, "pattern", "S"},   {4, "linefontno", "I"},
    {5, "color", "S"},     {6, "colorno", "I"}, {7, "linewidth", "I"}, {7, "weight", "I"}, {0, nullptr, nullptr}};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(containClass(), msg, rec, a, b, c);
}

template <class F>
void eachMember(ClumpObj* k, F&& fn) {
  containEach(k->first, fn);
}

// A member joins with the flags a member never has cleared.
struct Appender : ContainAppender {
  explicit Appender(ClumpObj* k) : ContainAppender(&k->first, kMemberClearedFlags) {}
};

void releaseMembers(ClumpObj* k) { containRelease(&k->first); }

int newClump(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<ClumpObj**>(slotArg);
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  ClumpObj* k = *slot;
  if (!k) return rc;
  // Set after the parent's own set-up, so the empty chain and the mixed colour are what remain.
  // Walks and releases rely on the null head.
  k->first = nullptr;
  k->g.color = kClumpMixedColor;
  feProcRun(feproc::kGroupsUpdateNameArray);
  return rc;
}

// A listed key goes to the members and then to the clump itself; any other key goes to the clump
// alone. The answer is that of the clump's own put.
int attrPut(ClumpObj* k, const FeObj* key, const FeObj* value) {
  AChklValue v;
  if (uiAIdl(clumpAttrTbl, key, &v) > 0) eachMember(k, [&](GObj* m) { objAttrPut(m, key, value); });
  return parent(objmAttrPut, k, arg(key), arg(value));
}

int draw(ClumpObj* k, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, k, a, b, c);
  // Preset to mixed, so nothing is locked unless gxGetParam supplies another colour. The lock and
  // unlock below hang on the same flag and must stay paired.
  int32_t color = kClumpMixedColor;
  gxGetParam(0, &color);
  const bool lock = color != kClumpMixedColor;
  if (lock) objColorLock(1);
  eachMember(k, [](GObj* m) { objDraw(m); });
  if (lock) objColorLock(-1);
  return 0;
}

// Only the whole range 0 to 1 is answered: 0 to 0.5 gives -1 with the box untouched. Member
// results are or-ed, so one failure shows in the answer while the others are still visited.
int rangeEnvelope(ClumpObj* k, double t0, double t1, double* box) {
  if (t0 != 0.0 || t1 != 1.0) return -1;
  int rc = 0;
  eachMember(k, [&](GObj* m) { rc |= objRangeEnvelope(m, t0, t1, box); });
  return rc;
}

int envelope(ClumpObj* k, double* box) {
  if (!containMemberBox(&k->g, box))
    for (int i = 0; i < 6; ++i) box[i] = 0;
  return 0;
}

int copy(ClumpObj* k, GObj** slot) {
  if (!*slot) newClump(k, arg(slot));
  ClumpObj* c = clumpOf(*slot);
  if (!c) return 0;
  parent(objmCopy, k, arg(slot));
  // A slot that already held a clump drops its old members here, so it ends up with the copies
  // only.
  releaseMembers(c);
  Appender to(c);
  eachMember(k, [&](GObj* m) {
    if (GObj* d = objDup(m)) to.add(d);
  });
  return 0;
}

void changed(ClumpObj* k) {
  eachMember(k, [](GObj* m) {
    m->flags &= static_cast<uint16_t>(~kMemberClearedFlags);
    objChanged(m, 0);
  });
}

// A member whose transform answers another object is replaced in place by
// it; one that answers nothing leaves the clump.
int xform(ClumpObj* k, const double* m, GObj** slot, intptr_t mode) {
  containXformChain(&k->first, m, static_cast<int32_t>(mode), [](GObj* now, const GObj*) {
    now->flags &= static_cast<uint16_t>(~kMemberClearedFlags);
  });
  // The clump is transformed in place, so the answer is the clump itself even when members were
  // replaced.
  if (slot) *slot = &k->g;
  return 0;
}

int enumMembers(ClumpObj* k, ObjEnumFn fn, void* data) {
  int rc = 0;
  eachMember(k, [&](GObj* m) { rc |= fn(m, data); });
  return rc;
}

// Collects copies of the members, placed by the kept matrix, in a new group. The walk has no early
// exit, so after an interrupt the flag skips the rest: stopped at the fourth member, the three
// copies made so far are freed with the group. grpEnd runs either way to close what grpBegin
// opened.
int flatten(ClumpObj* k, Group** slot) {
  const double* kept = ctmGetKept();
  grpBegin();
  bool stopped = false;
  eachMember(k, [&](GObj* m) {
    if (stopped) return;
    if (classToolSeams.spin(1)) {
      stopped = true;
      return;
    }
    GObj* placed = nullptr;
    if (objCopyXform(m, kept, &placed) == 0) grpAdd(placed);
  });
  Group* g = grpEnd();
  if (stopped) {
    grpFree(g);
    *slot = nullptr;
    return FE_INTERRUPT;
  }
  *slot = g;
  return 0;
}

// --- Records ----------------------------------------------------------------------------

constexpr double kIdentityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// Adds to a running total, or lets a new error replace it. An error already in n is not kept:
// add(-5, 12) gives 7, so callers test n before adding again.
int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

int32_t io(ClumpObj* k, IOStream* s, intptr_t b) {
  const uint16_t v = ioClassVersion(s, clumpCls, kClumpClassVersion);
  int32_t n = parent(objmIO, k, arg(s), b);
  if (n < 1) return n;
  double rows[12];
  // Identity rows are what gets written. On reading they are consumed to keep the stream in step,
  // and not applied.
  std::copy_n(kIdentityRows, 12, rows);
  if (!ioReading(s)) {
    int32_t count = 0;
    eachMember(k, [&](GObj*) { ++count; });
    n = add(n, ioFormat(s, "i", &count));
    eachMember(k, [&](GObj* m) {
      if (n >= 0) n = add(n, objWrite(m, s));
    });
    return n < 0 ? n : add(n, ioFormat(s, "12d", rows));
  }
  // Class version 2 in a version 4 stream, for example, takes the mixed colour here and still has
  // rows to read at the end; class version 1 has none.
  if (s->version < 3 || v < 3) k->g.color = kClumpMixedColor;
  releaseMembers(k);
  int32_t count = 0;
  n = add(n, ioFormat(s, "i", &count));
  if (n < 0) return n;
  if (!containCountFits(s, count, 2)) return errBadData;  // a record header at least
  Appender to(k);
  for (int32_t i = 0; i < count; ++i) {
    int32_t end = 0;
    void* obj = nullptr;
    const int32_t r = objRead(s, &end, &obj);
    // A negative end stops the loop and keeps the members read so far, while a null object is
    // merely skipped, so the clump may hold fewer than count.
    if (end < 0) break;
    if (!obj) continue;
    to.add(static_cast<GObj*>(obj));
    if (r > 0) n += r;
  }
  if (v >= 2) n = add(n, ioFormat(s, "12d", rows));
  return n;
}

}  // namespace

uint16_t clumpClass() { return clumpCls; }

ClumpObj* clumpOf(GObj* obj) {
  return obj && clumpCls && objInClass(obj, "clump") > 0 ? reinterpret_cast<ClumpObj*>(obj) : nullptr;
}

int32_t clumpMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* k = static_cast<ClumpObj*>(rec);
  switch (msg) {
    // Members go first, because the chain's head lies in the record the parent is about to free.
    case objmFree: releaseMembers(k); return parent(msg, rec, a, b, c);
    case objmAttrPut: return attrPut(k, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: return newClump(rec, a);
    case objmDraw: return draw(k, a, b, c);
    case objmRangeEnvelope:
      return rangeEnvelope(k, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                           reinterpret_cast<double*>(c));
    case objmEnvelope: return envelope(k, reinterpret_cast<double*>(a));
    case objmIO: return io(k, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(k, reinterpret_cast<GObj**>(a));
    case objmNearest2d:
      // The reach is twice the hit radius: 16 for a radius of 8.
      return containChainNearest(k->first, reinterpret_cast<ObjNearest2dBlock*>(a), 2.0 * classToolSeams.hitRadius());
    case objmChanged: changed(k); return parent(msg, rec, a, b, c);
    case objmXform: return xform(k, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b), c);
    case objmEnumMembers: return enumMembers(k, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmIsCompound: return 1;
    case objmSelect: containSelect(&k->g, k->first, a, false); return 0;
    case objmFlatten: return flatten(k, reinterpret_cast<Group**>(a));
    // -49 is ~0x30, so the mask has every bit set except 0x10 and 0x20.
    case objmInfo: return objInfoFields(&k->g, static_cast<uint32_t>(-49));
    case objmTypeName: *reinterpret_cast<const char**>(a) = "group"; return 0;
    case objmUpdateStyle:
      eachMember(k, [](GObj* m) { objSend(m, objmUpdateStyle); });
      return parent(msg, rec, a, b, c);
    case objmSignature: *reinterpret_cast<uint32_t*>(a) = containSignature(k->first); return 0;
    default: return parent(msg, rec, a, b, c);
  }
}

namespace {

// Copies of the group's objects off ".temp" appended to the clump; the
// members' common colour, 255 when none was copied and 254 when mixed.
uint8_t fill(ClumpObj* k, const Group* group) {
  // A negative answer means there is no such layer, and then nothing is left out.
  const int32_t temp = objSeams.layerLookup(".temp", 1);
  const bool selected = k->g.flags & kGobjSelected;
  uint8_t common = kNoColorYet;
  Appender to(k);
  grpForEach(group, [&](GObj* o) {
    if (temp >= 0 && o->layer == temp) return 0;
    GObj* d = objDup(o);
    if (!d) return 0;
    to.add(d);
    // The copy's selection follows the clump and not the object it was copied from.
    d->flags &= static_cast<uint16_t>(~kGobjSelected);
    if (selected) d->flags |= kGobjSelected;
    // Colours 3, 3 give 3; 3, 5 give 254, and a later 3 leaves it at 254.
    if (common == kNoColorYet) common = d->color;
    else if (common != d->color) common = kClumpMixedColor;
    return 0;
  });
  return common;
}

void finish(ClumpObj* k, uint8_t common) {
  k->g.flags |= kGobjChanged;
  // A mixed result leaves the colour byte as newClump or the attributes set it.
  if (common != kClumpMixedColor) k->g.color = common;
}

}  // namespace

int clumpMake(void* group, const FeObj* attrs, void** out) {
  if (out) *out = nullptr;
  GObj* made = objNew(clumpCls);
  ClumpObj* k = clumpOf(made);
  if (!k) return -1;
  // The chain is still empty here, so the attributes reach the clump alone, and a refused one ends
  // the call before any object is copied.
  if (int rc = objAttrPutList(made, attrs)) {
    objFree(made);
    return rc;
  }
  const uint8_t common = group ? fill(k, static_cast<Group*>(group)) : kNoColorYet;
  if (!k->first) {
    objFree(made);
    return errGroupIsEmpty;
  }
  finish(k, common);
  if (out) *out = grpObj(made);
  return 0;
}

GObj* clumpMake2(Group* group) {
  GObj* made = objNew(clumpCls);
  ClumpObj* k = clumpOf(made);
  if (!k) return nullptr;
  const uint8_t common = group ? fill(k, group) : kNoColorYet;
  // An empty clump is allowed here, so the "none yet" value must become 254 before it is stored as
  // a colour.
  finish(k, common == kNoColorYet ? kClumpMixedColor : common);
  return made;
}

// A clump on the layer is drawn whole, whatever layers its members are on. For a clump on layer 2
// with members on 5 and 7, asking for 5 draws the first member and answers 1 with clumps set, or
// draws nothing and answers 0 without.
int clumpDrawOnLayer(GObj* obj, int32_t layer, bool clumps) {
  if (obj->layer == layer) {
    objDraw(obj);
    return 1;
  }
  ClumpObj* k = clumps ? clumpOf(obj) : nullptr;
  if (!k) return 0;
  int drawn = 0;
  eachMember(k, [&](GObj* m) { drawn |= clumpDrawOnLayer(m, layer, true); });
  return drawn;
}

void clumpInit() {
  // Freeing first lets a repeated init rebuild the list without leaking the old one.
  uiAChklFree(&clumpAttrTbl);
  uiDefAChkl(&clumpAttrTbl, kClumpAttrs);
  // The parent class number is read at this point, so "contain" has to be registered earlier.
  clumpCls = objClassDefD("clump", containClass(), clumpMethod);
  feInstallOpDS<clumpMake>("aClump", "Q[group]O#Q/group attrs # clump/");
  symbInit();
}

void clumpExit() {
  symbExit();
  uiAChklFree(&clumpAttrTbl);
}
