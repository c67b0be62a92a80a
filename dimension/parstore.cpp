#include "dimension/parstore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "base/alloc.h"
#include "dimension/parsolve.h"
#include "model/gobj.h"
#include "model/units.h"

// The handle table is an array of words: a record's address (even), or, for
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

bool slotHolds(uintptr_t w) { return w != 0 && (w & 1) == 0; }

void growTable() {
  const uint32_t old = parStore.cap;
  const uint32_t cap = old ? 2 * old + 32 : 32;
  uint32_t have = old;
  uAlloc(&parStore.slots, &have, static_cast<int32_t>(cap), sizeof(uintptr_t));
  uAlloc(&parStore.sizes, &parStore.sizesCap, static_cast<int32_t>(cap), sizeof(uint32_t));
  parStore.cap = cap;
  const uint32_t first = old ? old : 1;
  for (uint32_t i = first; i < cap; ++i) parStore.slots[i] = (i + 1 < cap ? (uintptr_t(i) + 1) << 1 : 0) | 1;
  parStore.freeHead = static_cast<ParHandle>(first);
}

}  // namespace

ParHandle parHandleNew(int32_t size) {
  if (parStore.freeHead == 0) growTable();
  const ParHandle h = parStore.freeHead;
  parStore.freeHead = static_cast<ParHandle>(parStore.slots[h] >> 1);
  void* rec = nullptr;
  uAlloc(&rec, nullptr, size, 1);
  parStore.slots[h] = reinterpret_cast<uintptr_t>(rec);
  parStore.sizes[h] = static_cast<uint32_t>(size);
  return h;
}

void* parHandleGet(ParHandle h) {
  if (h <= 0 || static_cast<uint32_t>(h) >= parStore.cap) return nullptr;
  const uintptr_t w = parStore.slots[h];
  return slotHolds(w) ? reinterpret_cast<void*>(w) : nullptr;
}

void parHandleResize(ParHandle h, int32_t size) {
  void* rec = parHandleGet(h);
  if (!rec) return;
  uint32_t have = parStore.sizes[h];
  uAlloc(&rec, &have, size, 1);
  parStore.slots[h] = reinterpret_cast<uintptr_t>(rec);
  parStore.sizes[h] = static_cast<uint32_t>(size);
}

void parHandleFree(ParHandle h) {
  void* rec = parHandleGet(h);
  if (!rec) return;
  uFree(&rec);
  parStore.slots[h] = (static_cast<uintptr_t>(parStore.freeHead) << 1) | 1;
  parStore.freeHead = h;
}

void parHandleFreeRecord(const void* record) {
  if (!record) return;
  for (uint32_t h = 1; h < parStore.cap; ++h)
    if (parStore.slots[h] == reinterpret_cast<uintptr_t>(record)) {
      parHandleFree(static_cast<ParHandle>(h));
      return;
    }
}

void parHandleFreeAll() {
  for (uint32_t h = 1; h < parStore.cap; ++h) {
    void* rec = parHandleGet(static_cast<ParHandle>(h));
    uFree(&rec);
  }
  uFree(&parStore.slots);
  uFree(&parStore.sizes);
  parStore.cap = parStore.sizesCap = 0;
  parStore.freeHead = 0;
}

namespace {

template <class T>
T* nodeOf(ParHandle h, int16_t type) {
  auto* n = static_cast<ParNode*>(parHandleGet(h));
  return n && n->head.cls != parClasses.pcons && n->type == type ? reinterpret_cast<T*>(n) : nullptr;
}

}  // namespace

ParNode* parNode(ParHandle h) {
  auto* n = static_cast<ParNode*>(parHandleGet(h));
  return n && n->head.cls != parClasses.pcons ? n : nullptr;
}
ParPoint* parPoint(ParHandle h) { return nodeOf<ParPoint>(h, kParPoint); }
ParLine* parLine(ParHandle h) { return nodeOf<ParLine>(h, kParLine); }
ParCircle* parCircle(ParHandle h) { return nodeOf<ParCircle>(h, kParCircle); }
ParRigid* parRigid(ParHandle h) { return nodeOf<ParRigid>(h, kParRigid); }
ParCons* parCons(ParHandle h) {
  auto* c = static_cast<ParCons*>(parHandleGet(h));
  return c && c->head.cls == parClasses.pcons ? c : nullptr;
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

bool parSameLine(const ParLine* line, const double* p1, const double* p2, const double* eq) {
  for (int k = 0; k < 2; ++k) {
    const double aLo = std::fmin(line->p1[k], line->p2[k]), aHi = std::fmax(line->p1[k], line->p2[k]);
    const double bLo = std::fmin(p1[k], p2[k]), bHi = std::fmax(p1[k], p2[k]);
    if (!(aLo < bHi + kParDistTol && bLo < aHi + kParDistTol)) return false;
  }
  if (!(std::fabs(eq[0] * line->eq[1] - eq[1] * line->eq[0]) < kParAngleTol)) return false;
  return std::fabs(eq[0] * line->p1[0] + eq[1] * line->p1[1] + eq[2]) < kParDistTol;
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

ParHandle parPointAt(const double* position, Vertex* vertex) {
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) {
    if (!parCoincide(p->drawn, position)) continue;
    parHandleResize(h, static_cast<int32_t>(sizeof(ParPoint) + (p->vertexCount + 1) * sizeof(Vertex*)));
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
  if (!construction) {
    for (ParHandle o = parStore.lines; ParLine* other = parLine(o);) {
      const ParHandle next = other->n.nextKind;
      if (!(other->n.flags & kParConstruction) && parSameLine(other, l->p1, l->p2, l->eq)) {
        const double* const pts[4] = {l->p1, l->p2, other->p1, other->p2};
        double lo[2], hi[2];
        extremes(l->eq, pts, lo, hi);
        l->p1[0] = lo[0], l->p1[1] = lo[1], l->p2[0] = hi[0], l->p2[1] = hi[1];
        parLineEquation(l->p1, l->p2, l->eq);
        parUnlinkNode(o);
        parHandleFree(o);
      }
      o = next;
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
  for (ParHandle o = parStore.circles; ParCircle* other = parCircle(o);) {
    const ParHandle next = other->n.nextKind;
    if (parCoincide(other->centre, centre) && std::fabs(other->radius - radius) < kParDistTol &&
        k->end + slack >= other->start && other->end + slack >= k->start) {
      k->start = std::fmin(k->start, other->start);
      k->end = std::fmax(k->end, other->end);
      parUnlinkNode(o);
      parHandleFree(o);
    }
    o = next;
  }
  // Two arcs that together go round more than once make a full circle.
  if (k->end > k->start + kTwoPi) k->end = k->start + kTwoPi;
  pushNode(h);
  return h;
}

// ---- Finders ----

ParHandle parFindPoint(const double* position) {
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
    if (parCoincide(p->drawn, position)) return h;
  return 0;
}

ParHandle parFindUserPoint(const double* position) {
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
    if ((p->n.flags & kParUserPoint) && parCoincide(p->drawn, position)) return h;
  return -1;
}

ParHandle parFindLine(const double* p1, const double* p2) {
  double eq[3];
  if (!parLineEquation(p1, p2, eq)) return 0;
  for (ParHandle h = parStore.lines; ParLine* l = parLine(h); h = l->n.nextKind)
    if (parSameLine(l, p1, p2, eq)) return h;
  return 0;
}

ParHandle parFindCircle(const double* centre, const double* point) {
  for (ParHandle h = parStore.circles; ParCircle* k = parCircle(h); h = k->n.nextKind)
    if (parCoincide(k->centre, centre) && parOnArc(k, point)) return h;
  return 0;
}

// ---- Constraints ----

ParSeen parSeenFrom(const ParCons* c, ParHandle node) {
  if (c->rev == 0 || c->first == node) return {c->second, c->type, c->nextFirst};
  return {c->first, c->rev, c->nextSecond};
}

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
  const ParHandle h = parHandleNew(sizeof(ParCons));
  auto* c = static_cast<ParCons*>(parHandleGet(h));
  a = parNode(first);
  b = parNode(second);
  c->head.cls = parClasses.pcons;
  c->type = type;
  c->rev = info.rev;
  c->first = first;
  c->second = second;
  c->flags = kParActive;
  for (int32_t i = 0; i < count && i < 4; ++i) c->values[i] = values[i];
  c->next = parStore.cons;
  parStore.cons = h;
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
  if (ref > 0 && ref <= parStore.dimCount) return parSeams.dimValue(parStore.dims[ref - 1]);
  return 0.0;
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

ParValueRef parDimRef(GObj* dimension) {
  for (int32_t i = 0; i < parStore.dimCount; ++i)
    if (parStore.dims[i] == dimension) return i + 1;
  if (static_cast<uint32_t>(parStore.dimCount) >= parStore.dimsCap)
    uAlloc(&parStore.dims, &parStore.dimsCap, static_cast<int32_t>(2 * parStore.dimsCap + 4), sizeof(GObj*));
  objRef(dimension);
  parStore.dims[parStore.dimCount++] = dimension;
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
  parCleanup();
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
  parStore.dimCount = 0;
  parHandleFreeAll();
  parStore.points = parStore.lines = parStore.circles = parStore.rigids = parStore.cons = 0;
  return 0;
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
