/*
 * Answers messages for compound objects by putting each question to their members and combining
 * the replies: boxes are united, the nearest hit wins, and outlines are drawn one after another.
 * containMethod does this through forMembers, so it needs no knowledge of how a subclass stores
 * its members. The second half works on member chains linked through the header's next field,
 * where the owner holds one count on each member and must keep links and counts in step. The class
 * has to be registered before the subclasses that build on it, and the exit runs in the reverse
 * order.
 */
#include "classes/contain.h"

#include <algorithm>

#include "base/errcodes.h"
#include "classes/clump.h"
#include "classes/instanc.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/viewseams.h"
#include "view/vwview.h"

// Every message here walks the members through 325, so that clumps,
// instances and walls share them whatever holds their members.

namespace {

uint16_t containCls = 0;


// fn travels by address as the data pointer, so a capturing lambda can pass through a plain
// callback; it need only live until this call returns.
template <class F>
int forMembers(GObj* obj, F&& fn) {
  return objEnumMembers(
      obj, [](void* item, void* data) { return (*static_cast<F*>(data))(static_cast<GObj*>(item)); }, &fn, 0);
}

// On equal distances the earlier member stays. With no answer the outputs are left untouched;
// otherwise out2 gets -1 rather than the member's own parameter.
int nearest(GObj* obj, ObjNearest2dBlock* b) {
  bool answered = false;
  double best = 0;
  forMembers(obj, [&](GObj* m) {
    double d = -1, t = -1;
    if (objNearest2d(m, b->point, b->a, b->b, &d, &t, b->e) == 0 && (!answered || d < best)) {
      answered = true;
      best = d;
    }
    return 0;
  });
  if (!answered) return -1;
  if (b->out1) *b->out1 = best;
  if (b->out2) *b->out2 = -1.0;
  return 0;
}

int flatten(GObj* obj, Group** slot) {
  // The kept matrix is fetched once, before any member is copied, so each copy is placed by the
  // same one. Members whose copy fails are left out of the group.
  const double* kept = ctmGetKept();
  grpBegin();
  forMembers(obj, [kept](GObj* m) {
    GObj* placed = nullptr;
    if (objCopyXform(m, kept, &placed) == 0) grpAdd(placed);
    return 0;
  });
  *slot = grpEnd();
  return 0;
}

ContainSeams kLeastContainSeams = {.wallInit = [] {}, .wallExit = [] {}};

}  // namespace

ContainSeams containSeams = kLeastContainSeams;
void containSeamsReset() { containSeams = kLeastContainSeams; }

uint16_t containClass() { return containCls; }

ContainBox::ContainBox() { cboxEmpty(keys); }

void ContainBox::add(GObj* obj) {
  CompactBox k;
  sieveObjBox(obj, k);
  cboxUnion(k, keys);
  any = true;
}

bool ContainBox::get(double box[6]) const {
  if (any) cboxToDoubles(6, keys, box);
  return any;
}

bool containMemberBox(GObj* obj, double box[6]) {
  ContainBox u;
  forMembers(obj, [&u](GObj* m) {
    u.add(m);
    return 0;
  });
  return u.get(box);
}

// tail ends up as the address of the null link, so an empty chain and a filled one are appended to
// in the same way.
ContainAppender::ContainAppender(GObj** first, uint16_t clearedFlags) : tail(first), cleared(clearedFlags) {
  while (*tail) tail = &(*tail)->next;
}

void ContainAppender::add(GObj* m) {
  m->flags &= static_cast<uint16_t>(~cleared);
  m->next = nullptr;
  objRef(m);
  *tail = m;
  tail = &m->next;
}

// The link is cleared before the count is given back, because the member may be gone afterwards;
// containEach has already read the next one.
void containRelease(GObj** first) {
  containEach(*first, [](GObj* m) {
    m->next = nullptr;
    objDeRef(&m);
  });
  *first = nullptr;
}

// Addition makes the sum independent of member order; it wraps modulo 2^32.
uint32_t containSignature(GObj* first) {
  uint32_t sum = 0;
  containEach(first, [&](GObj* m) {
    uint32_t s = 0;
    objSignature(m, &s);
    sum += s;
  });
  return sum;
}

// link is the address of the pointer that leads to the current member, so replacing or dropping
// the first one needs no special case.
void containXformChain(GObj** first, const double* matrix, int32_t mode, void (*join)(GObj* now, const GObj* was)) {
  GObj** link = first;
  while (GObj* member = *link) {
    GObj* next = member->next;
    GObj* result = member;
    objXform(member, matrix, &result, mode + 1);
    if (result == member) {
      link = &member->next;
      continue;
    }
    if (result) {
      join(result, member);
      objRef(result);
      result->next = next;
      *link = result;
      link = &result->next;
    } else {
      *link = next;
    }
    // By now the chain bypasses the old member, so it is detached and its count released last,
    // after join has read it.
    member->next = nullptr;
    objDeRef(&member);
  }
}

void containSelect(GObj* owner, GObj* first, intptr_t mode, bool damageOnDeselect) {
  const bool was = owner->flags & kGobjSelected;
  bool now = was;
  if (mode == 0) now = false;
  else if (mode == 1) now = true;
  else if (mode == 2) now = !was;
  else return;
  if (now == was) return;
  owner->flags ^= kGobjSelected;
  const bool stored = owner->flags & kGobjInSieve;
  // The erase comes before the members change state and the redraw after it, so the damage covers
  // the owner as it was drawn.
  if (stored && !now && damageOnDeselect) aObjErase(owner);
  containEach(first, [now](GObj* m) { objSelect(m, now ? 1 : 0); });
  if (stored) viewSeams.objDrawDeferred(owner);
}

// With the probe at (10, 20) and half 3, members are asked when their boxes meet x 7 to 13 and y
// 17 to 23. The box test comes first because it spares the costlier nearest search.
int containChainNearest(GObj* first, ObjNearest2dBlock* b, double half) {
  constexpr double kDepth = 1e15;  // deeper than any box, short of the keys' clamp
  const double lo[3] = {b->point[0] - half, b->point[1] - half, -kDepth};
  const double hi[3] = {b->point[0] + half, b->point[1] + half, kDepth};
  double wlo[3], whi[3];
  vwOutBoxToWorld(lo, hi, wlo, whi);
  CompactBox pick;
  cboxMake(wlo, whi, pick);
  bool answered = false;
  double best = 0, bestT = -1;
  for (GObj* m = first; m; m = m->next) {
    CompactBox mb;
    sieveObjBox(m, mb);
    if (!cboxOverlap(mb, pick)) continue;
    double dist = -1, t = -1;
    if (objNearest2d(m, b->point, b->a, b->b, &dist, &t, b->e) != 0) continue;
    if (!answered || dist < best) {
      answered = true;
      best = dist;
      bestT = t;
    }
  }
  if (!answered) return -1;
  if (b->out1) *b->out1 = best;
  if (b->out2) *b->out2 = bestT;
  return 0;
}

int32_t containMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* obj = static_cast<GObj*>(rec);
  switch (msg) {
    case objmEnvelope: containMemberBox(obj, reinterpret_cast<double*>(a)); return 0;
    case objmNearest2d: return nearest(obj, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmEnumPts: return 0;
    case objmIsCompound: return 1;
    case objmBoxTest: {
      // Every member must pass: the first that fails decides.
      const int failed = forMembers(obj, [&](GObj* m) { return objSend(m, objmBoxTest, a, b, c) == 1 ? 0 : 1; });
      return failed ? 0 : 1;
    }
    case objmLinearize: {
      auto* block = reinterpret_cast<ObjLinearizeBlock*>(a);
      forMembers(obj, [block](GObj* m) {
        objLinearize(m, block->tol, block->moveTo, block->lineTo, block->data);
        return 0;
      });
      return 0;
    }
    case objmFlatten: return flatten(obj, reinterpret_cast<Group**>(a));
    case objmCompare: return -1;
    default: return objMeth(gobjectClass(), msg, rec, a, b, c);
  }
}

// The abstract class is registered first, since the inits that follow define its subclasses.
void containerInit() {
  containCls = objClassDefD("contain", gobjectClass(), containMethod);
  clumpInit();
  instInit();
  containSeams.wallInit();
}

void containerExit() {
  containSeams.wallExit();
  instExit();
  clumpExit();
}

// Dividing what is left avoids the overflow that count * minBytes could cause. With 100 bytes left
// and 8 per member, 12 passes and 13 aborts the read. minBytes must not be 0.
bool containCountFits(IOStream* s, int32_t count, int32_t minBytes) {
  if (count >= 0 && count <= (s->size - s->pos) / minBytes) return true;
  ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
  return false;
}
