#include "dimension/parstore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include <sanitizer/asan_interface.h>

#include "base/alloc.h"
#include "dimension/parindex.h"
#include "dimension/parsolve.h"
#include "model/gobj.h"
#include "model/units.h"

// The handle table is an array of words: a record's address (a multiple of
// 8, plus kParConsTag for a constraint's), or, for
// a free slot, the next free slot shifted left with the low bit set, so the
// free list runs through the slots themselves and 0 ends it. Slot 0 is never
// issued. When the list is empty the table grows to 2n + 32 slots and the new
// ones are chained in ascending order, so handles come out 1, 2, 3... and a
// freed handle is the next one issued.
//
// Every node lies on exactly one kind list (points, lines, circles, rigid
// groups) until it is unlinked; every constraint on the global list. A
// constraint is on its first node's chain (through nextFirst) and, for a
// two-node type, on its second node's chain (through nextSecond), unless it
// was added as conflicting, in which case it is on neither.
//
// The points, lines and circles on the kind lists are also filed in the
// spatial index (parindex), which gives the finders and the merging their
// candidates in list order: what they find is what a scan of the list would.

ParStore parStore = {};
ParClasses parClasses = {};

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Which values of a type take part in the duplicate test.
enum : int8_t { kCmpNone = 0, kCmpFirst = 1, kCmpTwo = 2, kCmpThree = 3, kCmpRadius = 4 };

void noTrace(const char*) {}
bool notTracing() { return false; }

constexpr ParSeams kLeastParSeams = {
    .dimValue = parDimValueByMessage,
    .trace = noTrace,
    .tracing = notTracing,
    .solveReset = parSolveReset,
};

}  // namespace

ParSeams parSeams = kLeastParSeams;
void parSeamsReset() { parSeams = kLeastParSeams; }

const ParTypeInfo kParTypes[kParTypeCount + 1] = {
    {0, 0, 0, kCmpNone, nullptr},
    {kParPoint, 0, 0, kCmpTwo, "^0 at (^1,^2)"},
    {kParPoint, 9, kParLine, kCmpNone, "^0 on the line"},
    {kParPoint, 19, kParCircle, kCmpNone, "^0 on the circle"},
    {kParPoint, 17, kParCircle, kCmpNone, "^0 at the center of the circle"},
    {kParPoint, 5, kParPoint, kCmpFirst, "^0 at a distance ^1 from the point"},
    {kParLine, 0, 0, kCmpThree, "^0 is (^1,^2,^3)"},
    {kParLine, 0, 0, kCmpNone, "^0 to be horizontal"},
    {kParLine, 0, 0, kCmpNone, "^0 to be vertical"},
    {kParLine, 2, kParPoint, kCmpNone, "^0 through the point"},
    {kParLine, 20, kParCircle, kCmpNone, "^0 tangent to the circle"},
    {kParLine, 0, 0, kCmpFirst, "^0 at angle ^1 cw to the horizontal (rev=^2)"},
    {kParLine, 0, 0, kCmpFirst, "^0 at angle ^1 ccw to the horizontal (rev=^2)"},
    {kParLine, 14, kParLine, kCmpFirst, "^0 at angle ^1 cw to the other line (rev=^2)"},
    {kParLine, 13, kParLine, kCmpFirst, "^0 at angle ^1 ccw to the other line (rev=^2)"},
    {kParLine, 15, kParLine, kCmpNone, "^0 parallel to the other line"},
    {kParLine, 16, kParLine, kCmpFirst, "^0 at a distance ^1 from line"},
    {kParCircle, 4, kParPoint, kCmpNone, "^0 with its center at the point"},
    {kParCircle, 0, 0, kCmpRadius, "^0 radius ^1"},
    {kParCircle, 3, kParPoint, kCmpNone, "^0 to go through the point"},
    {kParCircle, 10, kParLine, kCmpNone, "^0 to be tangent to the line"},
    {kParCircle, 21, kParCircle, kCmpNone, "^0 to be tangent to the other circle"},
    {kParPoint, 23, kParRigid, kCmpNone, nullptr},
    {kParRigid, 22, kParPoint, kCmpNone, nullptr},
};

// ---- Handles ----

namespace {

// Records live in slots carved from chunks the store keeps for the run: a
// build makes a record per point, line and constraint, and handing each to
// the C library and back at every cleanup made the next build pay for fresh
// pages all over again. A slot is a multiple of 16 bytes: an 8-byte head
// (the handle, the room) and the record. Freed slots go on a list per size;
// parHandleFreeAll drops the lists and carves from the first chunk again.
// A record too big for the largest slot is allocated alone, with its head.
// Under the address sanitizer every byte outside a live record is poisoned,
// so a record read after its release is still caught.
struct SlotHead {
  ParHandle handle;
  uint32_t room;  // bytes the record may grow to in place
};
static_assert(sizeof(SlotHead) == 8);

constexpr uint32_t kSlotStep = 16;
constexpr uint32_t kSlotClasses = 64;  // slots of 16 ... 1024 bytes
constexpr uint32_t kMaxRoom = kSlotClasses * kSlotStep - sizeof(SlotHead);
constexpr uint32_t kChunkBytes = 256 * 1024;

struct Pool {
  char** chunks;
  uint32_t chunksCap;
  uint32_t chunkCount;
  uint32_t at;    // the chunk being carved
  uint32_t used;  // bytes of it carved
  SlotHead* freed[kSlotClasses + 1];  // by slot size / kSlotStep; linked through the heads
  int32_t alone;  // live records allocated alone
};
Pool pool = {};

void poison(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }

SlotHead* headOf(const void* record) {
  return reinterpret_cast<SlotHead*>(const_cast<char*>(static_cast<const char*>(record)) - sizeof(SlotHead));
}
void* recordOf(SlotHead* head) { return head + 1; }
SlotHead*& nextFreed(SlotHead* head) { return *reinterpret_cast<SlotHead**>(head); }

SlotHead* carve(uint32_t bytes) {
  if (pool.chunkCount == 0 || pool.used + bytes > kChunkBytes) {
    if (pool.chunkCount) ++pool.at;
    if (pool.at >= pool.chunkCount) {
      if (pool.chunkCount >= pool.chunksCap)
        uAllocT(&pool.chunks, &pool.chunksCap, static_cast<int32_t>(2 * pool.chunksCap + 8));
      char* chunk = nullptr;
      uAlloc(&chunk, nullptr, kChunkBytes, 1);
      poison(chunk, kChunkBytes);
      pool.chunks[pool.chunkCount++] = chunk;
      pool.at = pool.chunkCount - 1;
    }
    pool.used = 0;
  }
  auto* head = reinterpret_cast<SlotHead*>(pool.chunks[pool.at] + pool.used);
  pool.used += bytes;
  unpoison(head, sizeof(SlotHead));
  return head;
}

// A zero-filled record of the size for handle h.
void* recordNew(ParHandle h, uint32_t size) {
  SlotHead* head;
  uint32_t room;
  if (size > kMaxRoom) {
    uAlloc(&head, nullptr, static_cast<int32_t>(size + sizeof(SlotHead)), 1);
    room = size;
    ++pool.alone;
  } else {
    const uint32_t cls = (size + sizeof(SlotHead) + kSlotStep - 1) / kSlotStep;
    room = cls * kSlotStep - static_cast<uint32_t>(sizeof(SlotHead));
    if ((head = pool.freed[cls])) {
      pool.freed[cls] = nextFreed(head);
    } else {
      head = carve(cls * kSlotStep);
    }
    unpoison(recordOf(head), size);
    std::memset(recordOf(head), 0, size);
  }
  *head = {h, room};
  return recordOf(head);
}

void recordFree(void* record, uint32_t size) {
  SlotHead* head = headOf(record);
  if (head->room > kMaxRoom) {
    uFree(&head);
    --pool.alone;
    return;
  }
  const uint32_t cls = (head->room + sizeof(SlotHead)) / kSlotStep;
  poison(record, size);
  nextFreed(head) = pool.freed[cls];
  pool.freed[cls] = head;
}

// Every record gone: the slots are carved again from the first chunk. The
// chunks the emptied problem did not reach go back: what is kept follows the
// drawing being solved, not the largest ever solved.
void poolReset() {
  const uint32_t keep = pool.chunkCount ? std::min(pool.at + 1, pool.chunkCount) : 0;
  for (uint32_t i = 0; i < keep; ++i) poison(pool.chunks[i], kChunkBytes);
  for (uint32_t i = keep; i < pool.chunkCount; ++i) {
    unpoison(pool.chunks[i], kChunkBytes);
    uFree(&pool.chunks[i]);
  }
  pool.chunkCount = keep;
  std::memset(pool.freed, 0, sizeof pool.freed);
  pool.at = pool.used = 0;
}

void poolClose() {
  for (uint32_t i = 0; i < pool.chunkCount; ++i) {
    unpoison(pool.chunks[i], kChunkBytes);
    uFree(&pool.chunks[i]);
  }
  uFree(&pool.chunks);
  pool = {};
}

// New slots are zero (never issued): parHandleNew hands them out in
// ascending order from `fresh`, so handles come out 1, 2, 3... and a freed
// handle, on the free list through the slots, is the next one issued.
void growTable() {
  const uint32_t old = parStore.cap;
  const uint32_t cap = old ? 2 * old + 32 : 32;
  uint32_t have = old;
  uAlloc(&parStore.slots, &have, static_cast<int32_t>(cap), sizeof(uintptr_t));
  uAlloc(&parStore.sizes, &parStore.sizesCap, static_cast<int32_t>(cap), sizeof(uint32_t));
  parStore.cap = cap;
}

void countNamed(ParHandle node, int32_t by) {
  if (node <= 0) return;
  if (static_cast<uint32_t>(node) >= parStore.namedCap)
    uAllocT(&parStore.named, &parStore.namedCap, static_cast<int32_t>(2 * static_cast<uint32_t>(node) + 32));
  parStore.named[node] += by;
}

}  // namespace

ParHandle parHandleNew(int32_t size) {
  ParHandle h = parStore.freeHead;
  if (h) {
    parStore.freeHead = static_cast<ParHandle>(parStore.slots[h] >> 1);
  } else {
    if (parStore.fresh < 1) parStore.fresh = 1;
    if (static_cast<uint32_t>(parStore.fresh) >= parStore.cap) growTable();
    h = parStore.fresh++;
  }
  if (size < 0) uOutOfMemory();
  parStore.slots[h] = reinterpret_cast<uintptr_t>(recordNew(h, static_cast<uint32_t>(size)));
  parStore.sizes[h] = static_cast<uint32_t>(size);
  return h;
}

void parHandleResize(ParHandle h, int32_t size) {
  void* rec = parHandleGet(h);
  if (!rec) return;
  if (size < 0) uOutOfMemory();
  const uint32_t was = parStore.sizes[h], now = static_cast<uint32_t>(size);
  SlotHead* head = headOf(rec);
  if (now <= head->room) {
    if (now > was) {
      unpoison(static_cast<char*>(rec) + was, now - was);
      std::memset(static_cast<char*>(rec) + was, 0, now - was);
    } else if (head->room <= kMaxRoom) {
      poison(static_cast<char*>(rec) + now, was - now);
    }
  } else {
    void* moved = recordNew(h, now);
    std::memcpy(moved, rec, was);
    recordFree(rec, was);
    parStore.slots[h] = reinterpret_cast<uintptr_t>(moved) | (parStore.slots[h] & kParConsTag);
  }
  parStore.sizes[h] = now;
}

void parHandleFree(ParHandle h) {
  void* rec = parHandleGet(h);
  if (!rec) return;
  if (const ParCons* c = parStore.sizes[h] >= sizeof(ParCons) ? parCons(h) : nullptr) {
    countNamed(c->first, -1);
    countNamed(c->second, -1);
  }
  recordFree(rec, parStore.sizes[h]);
  parStore.slots[h] = (static_cast<uintptr_t>(parStore.freeHead) << 1) | 1;
  parStore.freeHead = h;
}

void parHandleMarkCons(ParHandle h) {
  if (parHandleGet(h)) parStore.slots[h] |= kParConsTag;
}

void parHandleFreeRecord(const void* record) {
  if (!record) return;
  const ParHandle h = headOf(record)->handle;
  if (parHandleGet(h) == record) parHandleFree(h);
}

void parHandleFreeAll() {
  // Only records allocated alone are given back one by one; the pool's go
  // with its reset, and the slots are simply cleared.
  for (ParHandle h = 1; pool.alone > 0 && h < parStore.fresh; ++h)
    if (void* rec = parHandleGet(h); rec && headOf(rec)->room > kMaxRoom) recordFree(rec, parStore.sizes[h]);
  const uint32_t issued = static_cast<uint32_t>(std::max(parStore.fresh, 0));
  if (issued > 1) std::memset(parStore.slots + 1, 0, (issued - 1) * sizeof(uintptr_t));
  if (parStore.named) std::memset(parStore.named, 0, std::min(parStore.namedCap, issued) * sizeof(int32_t));
  parStore.freeHead = 0;
  parStore.fresh = 1;
  poolReset();
}

bool parNamed(ParHandle node) {
  return node > 0 && static_cast<uint32_t>(node) < parStore.namedCap && parStore.named[node] > 0;
}

// ---- Kind lists ----

namespace {

ParHandle* listHead(int16_t type) {
  switch (type) {
    case kParPoint: return &parStore.points;
    case kParLine: return &parStore.lines;
    case kParCircle: return &parStore.circles;
    case kParRigid: return &parStore.rigids;
    default: return nullptr;
  }
}

ParNode* newNode(int32_t size, int16_t type, uint16_t cls, ParHandle* h) {
  *h = parHandleNew(size);
  auto* n = static_cast<ParNode*>(parHandleGet(*h));
  n->head.cls = cls;
  n->type = type;
  n->group = -1;
  return n;
}

void pushNode(ParHandle h) {
  ParNode* n = parNode(h);
  ParHandle* head = listHead(n->type);
  n->prevKind = 0;
  n->nextKind = *head;
  if (ParNode* old = parNode(*head)) old->prevKind = h;
  *head = h;
  parIndexAdd(h);
}

}  // namespace

void parUnlinkNode(ParHandle h) {
  ParNode* n = parNode(h);
  if (!n) return;
  ParHandle* head = listHead(n->type);
  if (!head) return;
  if (ParNode* prev = parNode(n->prevKind)) prev->nextKind = n->nextKind;
  else if (*head == h) *head = n->nextKind;
  if (ParNode* next = parNode(n->nextKind)) next->prevKind = n->prevKind;
  n->nextKind = n->prevKind = 0;
  parIndexRemove(h);
}

// ---- Geometry ----

bool parCoincide(const double* p, const double* q) {
  return std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) < kParDistTol;
}

bool parLineEquation(const double* p, const double* q, double* eq) {
  const double dx = q[0] - p[0], dy = q[1] - p[1];
  const double len = std::hypot(dx, dy);
  if (!(len > 1e-12 * (std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(q[0]) + std::fabs(q[1])))) return false;
  eq[0] = -dy / len;
  eq[1] = dx / len;
  eq[2] = (q[1] * p[0] - q[0] * p[1]) / len;
  return true;
}

namespace {
// std::fmin and std::fmax (a NaN gives the other value), which the compiler
// would not inline: the merging tests run them for every candidate line.
double lower(double a, double b) { return a < b || b != b ? a : b; }
double upper(double a, double b) { return a > b || b != b ? a : b; }
}  // namespace

// The three tests are independent: the cheapest, which most candidates
// fail (they run in another direction), goes first.
bool parSameLine(const ParLine* line, const double* p1, const double* p2, const double* eq) {
  if (!(std::fabs(eq[0] * line->eq[1] - eq[1] * line->eq[0]) < kParAngleTol)) return false;
  if (!(std::fabs(eq[0] * line->p1[0] + eq[1] * line->p1[1] + eq[2]) < kParDistTol)) return false;
  for (int k = 0; k < 2; ++k) {
    const double aLo = lower(line->p1[k], line->p2[k]), aHi = upper(line->p1[k], line->p2[k]);
    const double bLo = lower(p1[k], p2[k]), bHi = upper(p1[k], p2[k]);
    if (!(aLo < bHi + kParDistTol && bLo < aHi + kParDistTol)) return false;
  }
  return true;
}

bool parOnArc(const ParCircle* k, const double* p) {
  const double dx = p[0] - k->centre[0], dy = p[1] - k->centre[1];
  if (!(std::fabs(std::hypot(dx, dy) - k->radius) < kParDistTol)) return false;
  const double slack = kParDistTol / k->radius;
  const double from = k->start - slack;
  double angle = std::atan2(dy, dx);
  angle = from + std::fmod(std::fmod(angle - from, kTwoPi) + kTwoPi, kTwoPi);
  if (angle >= from + kTwoPi) angle -= kTwoPi;
  return angle < k->end + slack;
}

// ---- Creation ----

namespace {

// The first listed point that coincides with the position and carries the
// flags, or 0.
ParHandle firstPointAt(const double* position, uint16_t flags) {
  return parIndexFirst(kParPoint, position, position, [&](ParHandle h) {
    const ParPoint* p = parPoint(h);
    return p && (p->n.flags & flags) == flags && parCoincide(p->drawn, position);
  });
}

}  // namespace

ParHandle parPointAt(const double* position, Vertex* vertex) {
  if (const ParHandle h = firstPointAt(position, 0)) {
    ParPoint* p = parPoint(h);
    // Room for twice the vertices, so a point met by many pieces is not
    // copied at each.
    const uint32_t count = static_cast<uint32_t>(p->vertexCount);
    if (sizeof(ParPoint) + (count + 1) * sizeof(Vertex*) > parStore.sizes[h])
      parHandleResize(h, static_cast<int32_t>(sizeof(ParPoint) + 2 * (count + 1) * sizeof(Vertex*)));
    p = parPoint(h);
    parPointVertices(p)[p->vertexCount++] = vertex;
    return h;
  }
  ParHandle h;
  auto* p = reinterpret_cast<ParPoint*>(
      newNode(static_cast<int32_t>(sizeof(ParPoint) + sizeof(Vertex*)), kParPoint, parClasses.ppoint, &h));
  p->drawn[0] = p->solved[0] = position[0];
  p->drawn[1] = p->solved[1] = position[1];
  p->vertexCount = 1;
  parPointVertices(p)[0] = vertex;
  pushNode(h);
  return h;
}

namespace {

// The end points of two collinear segments: the extremes along the axis the
// line runs closest to; the earlier point wins a tie.
void extremes(const double* eq, const double* const pts[4], double* lo, double* hi) {
  const int axis = std::fabs(eq[0]) >= std::fabs(eq[1]) ? 1 : 0;
  int a = 0, b = 0;
  for (int i = 1; i < 4; ++i) {
    if (pts[i][axis] < pts[a][axis]) a = i;
    if (pts[i][axis] > pts[b][axis]) b = i;
  }
  lo[0] = pts[a][0], lo[1] = pts[a][1];
  hi[0] = pts[b][0], hi[1] = pts[b][1];
}

ParHandle makeLine(const double* p1, const double* p2, const double* eq, bool construction) {
  ParHandle h;
  auto* l = reinterpret_cast<ParLine*>(newNode(sizeof(ParLine), kParLine, parClasses.pline, &h));
  l->p1[0] = p1[0], l->p1[1] = p1[1], l->p2[0] = p2[0], l->p2[1] = p2[1];
  std::memcpy(l->eq, eq, sizeof l->eq);
  if (construction) l->n.flags |= kParConstruction;
  auto absorbs = [&](ParHandle o) {
    const ParLine* other = parLine(o);
    return other && !(other->n.flags & kParConstruction) && parSameLine(other, l->p1, l->p2, l->eq);
  };
  auto absorb = [&](ParHandle o) {
    const ParLine* other = parLine(o);
    const double* const pts[4] = {l->p1, l->p2, other->p1, other->p2};
    double lo[2], hi[2];
    extremes(l->eq, pts, lo, hi);
    l->p1[0] = lo[0], l->p1[1] = lo[1], l->p2[0] = hi[0], l->p2[1] = hi[1];
    parLineEquation(l->p1, l->p2, l->eq);
    parUnlinkNode(o);
    parHandleFree(o);
  };
  if (!construction && parIndexScans(kParLine)) {
    // One pass down the list: a line absorbed, the grown line is tested
    // against those after it, as the index's candidates are below.
    for (ParHandle o = parStore.lines; const ParNode* on = parNode(o);) {
      const ParHandle next = on->nextKind;
      if (absorbs(o)) absorb(o);
      o = next;
    }
  } else if (!construction && parIndexFirst(kParLine, l->p1, l->p2, absorbs, l->eq)) {
    // Most lines absorb none: that is found without putting the candidates
    // in list order, which the absorbing needs.
    const ParNear* near;
    int32_t n = parIndexNear(kParLine, l->p1, l->p2, &near, l->eq);
    for (int32_t i = 0; i < n; ++i) {
      const ParHandle o = near[i].node;
      if (!absorbs(o)) continue;
      absorb(o);
      // The line grew: lines further down the list may meet it now.
      const uint32_t passed = near[i].order;
      n = parIndexNear(kParLine, l->p1, l->p2, &near, l->eq);
      for (i = -1; i + 1 < n && near[i + 1].order >= passed;) ++i;
    }
  }
  std::memcpy(l->solved, l->eq, sizeof l->eq);
  pushNode(h);
  return h;
}

}  // namespace

ParHandle parLineMake(const double* p1, const double* p2, bool construction) {
  double eq[3];
  if (!parLineEquation(p1, p2, eq)) return 0;
  return makeLine(p1, p2, eq, construction);
}

ParHandle parLineZero(const double* p, const double* direction) {
  const double eq[3] = {-direction[1], direction[0], direction[1] * p[0] - direction[0] * p[1]};
  return makeLine(p, p, eq, false);
}

ParHandle parCircleMake(const double* centre, double radius, double start, double end) {
  // Whole turns, so that the stored angles keep the arc's own end points.
  start = std::remainder(start, kTwoPi);
  if (start <= -std::numbers::pi) start += kTwoPi;
  end = start + std::fmod(std::fmod(end - start, kTwoPi) + kTwoPi, kTwoPi);
  if (end >= start + kTwoPi) end -= kTwoPi;
  if (!(radius * (end - start) >= kParDistTol)) end = start + kTwoPi;
  ParHandle h;
  auto* k = reinterpret_cast<ParCircle*>(newNode(sizeof(ParCircle), kParCircle, parClasses.pcircle, &h));
  k->centre[0] = k->solvedCentre[0] = centre[0];
  k->centre[1] = k->solvedCentre[1] = centre[1];
  k->radius = k->solvedRadius = radius;
  k->start = start;
  k->end = end;
  const double slack = kParDistTol / radius;
  const ParNear* near;
  const int32_t n = parIndexNear(kParCircle, centre, centre, &near);
  for (int32_t i = 0; i < n; ++i) {
    const ParHandle o = near[i].node;
    const ParCircle* other = parCircle(o);
    if (other && parCoincide(other->centre, centre) && std::fabs(other->radius - radius) < kParDistTol &&
        k->end + slack >= other->start && other->end + slack >= k->start) {
      k->start = std::fmin(k->start, other->start);
      k->end = std::fmax(k->end, other->end);
      parUnlinkNode(o);
      parHandleFree(o);
    }
  }
  // Two arcs that together go round more than once make a full circle.
  if (k->end > k->start + kTwoPi) k->end = k->start + kTwoPi;
  pushNode(h);
  return h;
}

// ---- Finders ----

ParHandle parFindPoint(const double* position) { return firstPointAt(position, 0); }

ParHandle parFindUserPoint(const double* position) {
  const ParHandle h = firstPointAt(position, kParUserPoint);
  return h ? h : -1;
}

ParHandle parFindLine(const double* p1, const double* p2) {
  double eq[3];
  if (!parLineEquation(p1, p2, eq)) return 0;
  return parIndexFirst(
      kParLine, p1, p2,
      [&](ParHandle h) {
        const ParLine* l = parLine(h);
        return l && parSameLine(l, p1, p2, eq);
      },
      eq);
}

ParHandle parFindCircle(const double* centre, const double* point) {
  return parIndexFirst(kParCircle, centre, centre, [&](ParHandle h) {
    const ParCircle* k = parCircle(h);
    return k && parCoincide(k->centre, centre) && parOnArc(k, point);
  });
}

// ---- Constraints ----


namespace {

bool sameValues(const ParCons* c, const ParValueRef* values, int32_t count) {
  auto given = [&](int i) { return i < count ? parValue(values[i]) : 0.0; };
  switch (kParTypes[c->type].compared) {
    case kCmpFirst: return parValue(c->values[0]) == given(0);
    case kCmpTwo: return parValue(c->values[0]) == given(0) && parValue(c->values[1]) == given(1);
    case kCmpThree:
      return parValue(c->values[0]) == given(0) && parValue(c->values[1]) == given(1) &&
             parValue(c->values[2]) == given(2);
    case kCmpRadius:
      return parValue(c->values[0]) == given(0) &&
             static_cast<int64_t>(parValue(c->values[1])) == static_cast<int64_t>(given(1));
    default: return true;
  }
}

}  // namespace

int32_t parAddCons(ParHandle first, ParHandle second, int16_t type, const ParValueRef* values, int32_t count,
                   ParHandle* out) {
  ParNode* a = parNode(first);
  if (!a) return kParNoFirst;
  if (type < 1 || type > kParTypeCount) return kParBadType;
  const ParTypeInfo& info = kParTypes[type];
  if (a->type != info.firstNode) return kParFirstKind;
  ParNode* b = nullptr;
  if (info.rev) {
    b = parNode(second);
    if (!b) return kParNoSecond;
    if (b->type != info.secondNode) return kParSecondKind;
  } else {
    second = 0;
  }
  bool conflicting = false;
  for (ParHandle ch = a->firstCons; ParCons* c = parCons(ch);) {
    const ParSeen seen = parSeenFrom(c, first);
    const bool matters = seen.type == type && seen.other == second &&
                         (!info.rev || parSeenFrom(c, second).type == info.rev);
    if (matters) {
      if (sameValues(c, values, count)) return kParDuplicate;
      conflicting = true;
      break;
    }
    ch = seen.next;
  }
  // A new record never moves those already made: a and b stay valid.
  const ParHandle h = parHandleNew(sizeof(ParCons));
  auto* c = static_cast<ParCons*>(parHandleGet(h));
  c->head.cls = parClasses.pcons;
  parHandleMarkCons(h);
  c->type = type;
  c->rev = info.rev;
  c->first = first;
  c->second = second;
  c->flags = kParActive;
  for (int32_t i = 0; i < count && i < 4; ++i) c->values[i] = values[i];
  c->next = parStore.cons;
  parStore.cons = h;
  countNamed(first, 1);
  countNamed(second, 1);
  if (!conflicting) {
    c->nextFirst = a->firstCons;
    a->firstCons = h;
    if (b) {
      c->nextSecond = b->firstCons;
      b->firstCons = h;
    }
  }
  if (out) *out = h;
  return conflicting ? kParConflicting : kParAdded;
}

// ---- Values ----

double parValue(ParValueRef ref) {
  if (ref < 0 && ref >= -kParLocalMax) return -ref <= parStore.valueCount ? parStore.values[-ref] : 0.0;
  if (ref > 0 && ref <= parStore.dimCount) {
    if (!parStore.holdValues) return parSeams.dimValue(parStore.dims[ref - 1]);
    if (!parStore.dimKnown[ref - 1]) {
      parStore.dimValues[ref - 1] = parSeams.dimValue(parStore.dims[ref - 1]);
      parStore.dimKnown[ref - 1] = true;
    }
    return parStore.dimValues[ref - 1];
  }
  return 0.0;
}

void parHoldValues(bool hold) {
  parStore.holdValues = false;
  if (!hold || parStore.dimCount == 0) return;
  const auto n = static_cast<uint32_t>(parStore.dimCount);
  if (n > parStore.dimValuesCap) {
    uint32_t known = parStore.dimValuesCap;
    uAllocT(&parStore.dimValues, &parStore.dimValuesCap, static_cast<int32_t>(n));
    uAllocT(&parStore.dimKnown, &known, static_cast<int32_t>(n));
  }
  std::memset(parStore.dimKnown, 0, n * sizeof(bool));
  parStore.holdValues = true;
}

int32_t parMakeValue(double number, ParValueRef* out) {
  if (parStore.valueCount >= kParLocalMax) return 1;
  const int32_t k = parStore.valueCount + 1;
  if (static_cast<uint32_t>(k) >= parStore.valuesCap)
    uAlloc(&parStore.values, &parStore.valuesCap, static_cast<int32_t>(2 * parStore.valuesCap + 4), sizeof(double));
  parStore.values[k] = number;
  parStore.valueCount = k;
  *out = -k;
  return 0;
}

namespace {

// The dimension table's references by object: an open-addressed table of
// reference numbers (0 empty), at most half full.
struct DimLookup {
  int32_t* refs;
  uint32_t cap;  // a power of two, or 0
};
DimLookup dimLookup = {};

uint32_t dimSlot(const GObj* dimension, uint32_t cap) {
  uint64_t k = reinterpret_cast<uintptr_t>(dimension);
  k ^= k >> 29;
  k *= 0xBF58476D1CE4E5B9ull;
  k ^= k >> 32;
  uint32_t i = static_cast<uint32_t>(k) & (cap - 1);
  while (dimLookup.refs[i] && parStore.dims[dimLookup.refs[i] - 1] != dimension) i = (i + 1) & (cap - 1);
  return i;
}

void dimLookupGrow() {
  const uint32_t cap = dimLookup.cap ? 2 * dimLookup.cap : 64;
  uFree(&dimLookup.refs);
  uint32_t have = 0;
  uAllocT(&dimLookup.refs, &have, static_cast<int32_t>(cap));
  dimLookup.cap = cap;
  for (int32_t r = 1; r <= parStore.dimCount; ++r) dimLookup.refs[dimSlot(parStore.dims[r - 1], cap)] = r;
}

}  // namespace

ParValueRef parDimRef(GObj* dimension) {
  if (2 * (static_cast<uint32_t>(parStore.dimCount) + 1) > dimLookup.cap) dimLookupGrow();
  const uint32_t i = dimSlot(dimension, dimLookup.cap);
  if (dimLookup.refs[i]) return dimLookup.refs[i];
  if (static_cast<uint32_t>(parStore.dimCount) >= parStore.dimsCap)
    uAlloc(&parStore.dims, &parStore.dimsCap, static_cast<int32_t>(2 * parStore.dimsCap + 4), sizeof(GObj*));
  objRef(dimension);
  parStore.dims[parStore.dimCount++] = dimension;
  dimLookup.refs[i] = parStore.dimCount;
  return parStore.dimCount;
}

double parDimValueByMessage(GObj* dimension) {
  double pts[5][3] = {};
  ParDimQuery q = {0, nullptr, 0, {pts[0], pts[1], pts[2], pts[3], pts[4]}};
  if (!dimension || objSend(dimension, kObjmDimValue, reinterpret_cast<intptr_t>(&q)) != 0) return 0;
  if (!q.text || q.length <= 0 || std::memchr(q.text, '#', static_cast<size_t>(q.length))) return 0;
  double value = 0;
  if (q.kind == 4) {
    if (aStringToAngle(q.text, q.length, &value) != 0) return 0;
    return value * 360;
  }
  return aStringToLength(q.text, q.length, &value) == 0 ? value : 0;
}

// ---- Interrupt, reset ----

int32_t parInterrupted() {
  if (parStore.interrupted) return 1;
  if (objSeams.attnSuspended() || !objSeams.checkAttn()) return 0;
  parStore.interrupted = true;
  parStoreClose();
  return 1;
}

int32_t paraminit() {
  parSeams.trace("[parfe] parTrace: paraminit called.\n");
  parCleanup();
  parSeams.solveReset();
  parStore.interrupted = false;
  return 0;
}

int32_t parCleanup() {
  parStore.refLine[0] = 0, parStore.refLine[1] = 1, parStore.refLine[2] = 0;
  parStore.valueCount = 0;
  for (ParHandle h = parStore.rigids; ParRigid* r = parRigid(h); h = r->n.nextKind) {
    uFree(&r->members);
    uFree(&r->memberSolved);
    uFree(&r->objects);
  }
  for (int32_t i = 0; i < parStore.dimCount; ++i) objDeRef(&parStore.dims[i]);
  // Emptied in time of its own problem's size: a table far larger than this
  // problem needed goes, to be grown again as the next needs it.
  if (dimLookup.cap > 64 && dimLookup.cap > 8 * static_cast<uint32_t>(parStore.dimCount)) {
    uFree(&dimLookup.refs);
    dimLookup = {};
  } else if (dimLookup.cap) {
    std::memset(dimLookup.refs, 0, dimLookup.cap * sizeof(int32_t));
  }
  parStore.dimCount = 0;
  parStore.holdValues = false;
  parHandleFreeAll();
  parStore.points = parStore.lines = parStore.circles = parStore.rigids = parStore.cons = 0;
  parIndexReset();
  return 0;
}

void parStoreClose() {
  parCleanup();
  uFree(&parStore.slots);
  uFree(&parStore.sizes);
  uFree(&parStore.named);
  parStore.cap = parStore.sizesCap = parStore.namedCap = 0;
  parStore.freeHead = parStore.fresh = 0;
  poolClose();
  uFree(&parStore.values);
  parStore.valuesCap = 0;
  uFree(&parStore.dims);
  parStore.dimsCap = 0;
  uFree(&parStore.dimValues);
  uFree(&parStore.dimKnown);
  parStore.dimValuesCap = 0;
  parStore.holdValues = false;
  uFree(&dimLookup.refs);
  dimLookup = {};
  parIndexClose();
}

// ---- Classes ----

namespace {

int32_t pnodeMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return 0; }

int32_t parRecordMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg == objmFree) parHandleFreeRecord(rec);
  return 0;
}

}  // namespace

void parClassesInit() {
  parClasses.pnode = objClassDefD("pnode", 0, pnodeMethod);
  parClasses.ppoint = objClassDefD("ppoint", parClasses.pnode, parRecordMethod);
  parClasses.pline = objClassDefD("pline", parClasses.pnode, parRecordMethod);
  parClasses.pcircle = objClassDefD("pcircle", parClasses.pnode, parRecordMethod);
  parClasses.pcons = objClassDefD("pcons", 0, parRecordMethod);
}
