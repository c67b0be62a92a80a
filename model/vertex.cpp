#include "model/vertex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/api.h"
#include "model/vect.h"

// Every vertex record is in exactly one place: a bucket chain (counted in
// inUse, whether referenced or not) or the free list. A vertex whose count
// drops to 0 stays in its chain, still findable, until a sweep or a lookup
// walking its chain moves it to the free list. Records come from blocks of
// kVertexPool and go back to the allocator only at close.
//
// A sweep must leave no unreferenced vertex in any chain. Rather than walk
// every bucket, it walks the buckets of the vertices that dropped to 0 since
// the last sweep: each such vertex was put on the pending list once (its
// pending bit tells) when its count reached 0, and a vertex cannot reach 0
// any other way.

namespace {

struct Block {
  Block* next;
  Vertex records[kVertexPool];
};

constexpr uint8_t kInChain = 0x01;
constexpr uint8_t kPending = 0x02;

struct Table {
  Vertex** buckets;
  uint32_t bucketCount;
  uint32_t bucketShift;  // 64 - log2(bucketCount)
  int32_t inUse;
  int32_t unreferenced;  // in chains with a count of 0
  Vertex** pending;      // may hold vertices taken back or revived since
  uint32_t pendingCapacity;
  uint32_t pendingCount;
  int32_t pooled;
  Vertex* free;
  Block* blocks;
  Vertex* zero;
};
Table table;

void makeBuckets(uint32_t n) {
  uint32_t cap = 0;
  table.buckets = nullptr;
  uAllocT(&table.buckets, &cap, static_cast<int32_t>(n));
  table.bucketCount = n;
  table.bucketShift = static_cast<uint32_t>(64 - std::countr_zero(n));
}

void ensureTable() {
  if (!table.buckets) makeBuckets(kVertexFirstBuckets);
}

// The hash's high bits carry most of the coordinates' entropy (round
// values leave the low mantissa bits zero): a multiplicative spread picks the
// bucket from all of them. Zero stays in bucket 0.
uint32_t bucketOf(uint32_t hash) {
  return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> table.bucketShift);
}

void toFreeList(Vertex* v) {
  v->state &= static_cast<uint8_t>(~kInChain);
  v->next = table.free;
  table.free = v;
  --table.inUse;
  --table.unreferenced;
}

void sweepBucket(uint32_t b) {
  Vertex** link = &table.buckets[b];
  while (Vertex* v = *link) {
    if (v->ref == 0) {
      *link = v->next;
      toFreeList(v);
    } else {
      link = &v->next;
    }
  }
}

// Moves every unreferenced vertex to the free list.
void sweep() {
  for (uint32_t i = 0; i < table.pendingCount && table.unreferenced > 0; ++i) {
    Vertex* v = table.pending[i];
    if (!(v->state & kPending)) continue;
    v->state &= static_cast<uint8_t>(~kPending);
    if ((v->state & kInChain) && v->ref == 0) sweepBucket(bucketOf(v->hash));
  }
  for (uint32_t i = 0; i < table.pendingCount; ++i) table.pending[i]->state &= static_cast<uint8_t>(~kPending);
  table.pendingCount = 0;
}

// Drops entries whose vertex was reused since (its pending bit cleared) and
// repeats of one vertex, so that the list stays within the records there are.
void compactPending() {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < table.pendingCount; ++i) {
    Vertex* v = table.pending[i];
    if (!(v->state & kPending)) continue;
    v->state &= static_cast<uint8_t>(~kPending);
    table.pending[kept++] = v;
  }
  for (uint32_t i = 0; i < kept; ++i) table.pending[i]->state |= kPending;
  table.pendingCount = kept;
}

void addPending(Vertex* v) {
  if (v->state & kPending) return;
  v->state |= kPending;
  if (table.pendingCount == table.pendingCapacity) {
    compactPending();
    if (table.pendingCount * 2 >= table.pendingCapacity) {
      uint32_t cap = table.pendingCapacity;
      uAllocT(&table.pending, &cap, static_cast<int32_t>(cap ? cap * 2 : 256));
      table.pendingCapacity = cap;
    }
  }
  table.pending[table.pendingCount++] = v;
}

Vertex* takeRecord() {
  if (!table.free) {
    int32_t before = table.inUse;
    if (table.unreferenced > 0) sweep();
    if (before - table.inUse < kVertexPool) {
      Block* block = nullptr;
      uAllocT(&block, nullptr, 1);
      block->next = table.blocks;
      table.blocks = block;
      for (int32_t i = kVertexPool - 1; i >= 0; --i) {
        block->records[i].next = table.free;
        table.free = &block->records[i];
      }
      table.pooled += kVertexPool;
    }
  }
  Vertex* v = table.free;
  table.free = v->next;
  return v;
}

void grow() {
  if (table.bucketCount >= kVertexMaxBuckets) return;
  sweep();
  Vertex** old = table.buckets;
  uint32_t oldCount = table.bucketCount;
  makeBuckets(oldCount * 2);
  for (uint32_t b = 0; b < oldCount; ++b) {
    for (Vertex* v = old[b]; v;) {
      Vertex* next = v->next;
      Vertex** head = &table.buckets[bucketOf(v->hash)];
      v->next = *head;
      *head = v;
      v = next;
    }
  }
  uFree(&old);
}

void gain(Vertex* v) {
  if (v->ref == 0) --table.unreferenced;
  if (v->ref != kVertexPermanent) ++v->ref;
}

// Drops one reference; a vertex left unreferenced loses its mark and its
// forward vertex, which may in turn become unreferenced.
void lose(Vertex* v) {
  while (v && v->ref != kVertexPermanent && v->ref > 0) {
    if (--v->ref != 0) return;
    ++table.unreferenced;
    addPending(v);
    v->mark = 0;
    Vertex* forward = v->forward;
    v->forward = nullptr;
    v = forward;
  }
}

// Exact comparison; the hash first, since most vertices a walk passes differ.
bool samePoint(const Vertex* v, uint32_t hash, const double* p) {
  return v->hash == hash && v->p[0] == p[0] && v->p[1] == p[1] && v->p[2] == p[2];
}

void normalise(double* p) {
  for (int i = 0; i < 3; ++i)
    if (p[i] == 0.0 || std::isnan(p[i])) p[i] = 0.0;
}

void setInPlane(Vertex* v, int axis, const double* values, int count) {
  double local[3];
  feApiSeams.wpXVect(2, v->p, local);
  for (int i = 0; i < count; ++i) local[axis + i] = values[i];
  double world[3];
  feApiSeams.wpXVect(0, local, world);
  vertexSet(world, &v->forward);
}

}  // namespace

uint32_t vertexHash(const double p[3]) {
  uint32_t h = 0;
  for (int i = 0; i < 3; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &p[i], sizeof bits);
    h += (h >> 1) + static_cast<uint32_t>(bits);
    h += (h >> 1) + static_cast<uint32_t>(bits >> 32);
  }
  h += h >> 9;
  h += h >> 15;
  return h & 0x7FFFFFFFu;
}

Vertex* vertexIntern(double* p) {
  if (!p) return nullptr;
  ensureTable();
  normalise(p);
  const uint32_t hash = vertexHash(p);
  uint32_t b = bucketOf(hash);
  if (b == 0 && table.zero && samePoint(table.zero, hash, p)) {
    gain(table.zero);
    return table.zero;
  }
  Vertex* found = nullptr;
  Vertex** link = &table.buckets[b];
  while (Vertex* v = *link) {
    if (samePoint(v, hash, p)) {
      // To the front: points are often interned again soon after (the
      // shared end of the next segment).
      *link = v->next;
      v->next = table.buckets[b];
      table.buckets[b] = v;
      found = v;
      break;
    }
    if (v->ref == 0) {
      *link = v->next;
      toFreeList(v);
    } else {
      link = &v->next;
    }
  }
  if (!found) {
    found = takeRecord();
    *found = Vertex{};
    vectCopy3(p, found->p);
    found->hash = hash;
    found->state = kInChain;
    ++table.inUse;
    Vertex** head = &table.buckets[b];
    found->next = *head;
    *head = found;
    // Referenced before the growth, whose sweep must not take it back.
    found->ref = 1;
    // Small tables stay dense; past a few thousand buckets each chain step
    // is a cache miss, so a large table keeps one vertex per bucket.
    const int32_t load = table.bucketCount < kVertexDenseBuckets ? kVertexLoad : 1;
    if (table.inUse > load * static_cast<int32_t>(table.bucketCount)) grow();
    return found;
  }
  gain(found);
  return found;
}

Vertex* vertexAssign(Vertex* v, Vertex** slot) {
  if (v) gain(v);
  Vertex* old = *slot;
  *slot = v;
  lose(old);
  return v;
}

Vertex* vertexSet(double* p, Vertex** slot) {
  Vertex* v = vertexIntern(p);
  Vertex* old = *slot;
  *slot = v;
  lose(old);
  return v;
}

void vertexRelease(Vertex** slot) { vertexAssign(nullptr, slot); }

void vertexSetZero(Vertex** slot) {
  if (!*slot && table.zero) {
    vertexAssign(table.zero, slot);
    return;
  }
  double zero[3] = {0, 0, 0};
  vertexSet(zero, slot);
}

Vertex* vertexSetXform(const double* p, const double* m, Vertex** slot) {
  double q[3];
  return vertexSet(vectXform3(p, m, q), slot);
}

Vertex* vertexSetXform0(const double* v, const double* m, Vertex** slot) {
  double q[3];
  return vertexSet(vectXform0(v, m, q), slot);
}

int vertexForward(Vertex** slot) {
  Vertex* v = *slot;
  if (!v || !v->forward) return 0;
  vertexAssign(v->forward, slot);
  return 1;
}

void vertexClearForward() {
  for (uint32_t b = 0; b < table.bucketCount; ++b)
    for (Vertex* v = table.buckets[b]; v; v = v->next)
      if (v->forward) vertexRelease(&v->forward);
}

uint8_t vertexMark(Vertex* v, int on) {
  v->mark = static_cast<uint8_t>(on ? v->mark | 1 : v->mark & ~1);
  return v->mark;
}

void vertexMoveInPlane(Vertex* v, const double* xy) {
  if (xy) setInPlane(v, 0, xy, 2);
  else vertexRelease(&v->forward);
}

void vertexSetPlaneZ(Vertex* v, const double* height) {
  if (height) setInPlane(v, 2, height, 1);
  else vertexRelease(&v->forward);
}

void vertexPoint(const Vertex* v, double out[3]) {
  if (v) vectCopy3(v->p, out);
  else out[0] = out[1] = out[2] = 0.0;
}

Vertex* vertexLoad(int readResult, double* p, Vertex** slot) {
  if (readResult < 0) {
    panic("Bad read in vertexIO");
    p[0] = p[1] = p[2] = 0.0;
  }
  return vertexSet(p, slot);
}

void vertexLoadMany(int32_t n, const int32_t* readResults, double (*points)[3], Vertex** slots) {
  constexpr int32_t kAhead = 16;
  ensureTable();
  for (int32_t from = 0; from < n; from += kAhead) {
    const int32_t count = std::min(kAhead, n - from);
    Vertex** heads[kAhead];
    for (int32_t i = 0; i < count; ++i) {
      double q[3] = {points[from + i][0], points[from + i][1], points[from + i][2]};
      normalise(q);
      heads[i] = &table.buckets[bucketOf(vertexHash(q))];
      __builtin_prefetch(heads[i]);
    }
    for (int32_t i = 0; i < count; ++i)
      if (Vertex* first = *heads[i]) __builtin_prefetch(first);
    for (int32_t i = 0; i < count; ++i) vertexLoad(readResults[from + i], points[from + i], slots + from + i);
  }
}

void vertexTableInit() {
  if (table.zero) return;
  double zero[3] = {0, 0, 0};
  table.zero = vertexIntern(zero);
}

void vertexTableClose() {
  uFree(&table.buckets);
  uFree(&table.pending);
  while (Block* b = table.blocks) {
    table.blocks = b->next;
    uFree(&b);
  }
  table = Table{};
}

VertexStats vertexStats() {
  return VertexStats{static_cast<int32_t>(table.bucketCount), table.inUse, table.inUse - table.unreferenced,
                     table.pooled};
}

int32_t vertexChainLength(int32_t b) {
  if (b < 0 || static_cast<uint32_t>(b) >= table.bucketCount) return 0;
  int32_t n = 0;
  for (Vertex* v = table.buckets[b]; v; v = v->next) ++n;
  return n;
}

Vertex* vertexZero() { return table.zero; }

void vertexLogStats() {
  int32_t shown = 0;
  for (uint32_t b = 0; b < table.bucketCount; ++b) {
    int32_t n = vertexChainLength(static_cast<int32_t>(b));
    if (n == 0) continue;
    print("%d:%d, ", static_cast<int>(b), static_cast<int>(n));
    if (++shown % 10 == 0) print("\n");
  }
  if (shown % 10 != 0) print("\n");
  VertexStats s = vertexStats();
  print("# verticies: %d (%d referenced)\n", static_cast<int>(s.inUse), static_cast<int>(s.referenced));
}
