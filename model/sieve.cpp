#include "model/sieve.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "base/translate.h"
#include "fe/op.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/vect.h"
#include "model/viewseams.h"

namespace {

uint16_t sieveCls = 0;
Sieve* current = nullptr;
bool extentGrown = false;
int32_t changedDocWarnings = 0;

constexpr double kHuge = 1e30;

bool isSieve(const Sieve* s) { return s && sieveCls && s->head.cls == sieveCls; }

void countUp(Sieve* s) {
  if (s->objCount < kSieveCountCap) ++s->objCount;
}
void countDown(Sieve* s) {
  if (s->objCount < kSieveCountCap) --s->objCount;
}

// Drops the sieve's hold without freeing: the caller holds its own reference.
void unlinkObj(Sieve* s, GObj* obj) {
  obj->next = nullptr;
  if (obj->head.ref != kRefPermanent && obj->head.ref > 0) --obj->head.ref;
  obj->flags &= ~kGobjInSieve;
  obj->sieve = nullptr;
  countDown(s);
}

void indexNoteInsert(Sieve* s, int32_t b);

void linkObj(Sieve* s, GObj* obj) {
  const int32_t b = sieveBinIndex(s->bins, s->binCount, obj->box);
  SieveBin& bin = s->bins[b];
  indexNoteInsert(s, b);
  obj->next = bin.head;
  bin.head = obj;
  objRef(obj);
  obj->flags |= kGobjInSieve;
  obj->sieve = s;
  countUp(s);
  if (cboxUnion(obj->box, s->bins[0].box)) extentGrown = true;
}

std::string typeName(GObj* obj) {
  const char* name = "???";
  objTypeName(obj, &name);
  return name;
}

int objBox(GObj* obj, int16_t* keys, bool bare = false);

// A box the check refuses or clamps makes the object unusable in the index.
bool boxIsBad(GObj* obj) {
  // A clean box is left as made; a refused one is checked (and reported) again.
  if (objBox(obj, obj->box) == 0 || cboxCheck(obj->box) == 0) return false;
  uError(107, "WObject of type '^0' contains bad data and has been deleted", typeName(obj).c_str());
  return true;
}

// Every id in use by the document's objects, then the smallest free one.
int collectIds(GObj* obj, void* data) {
  (*static_cast<std::vector<bool>*>(data))[obj->id & kSieveIdMask] = true;
  return 0;
}
int collectModelIds(Model* model, void* data) {
  auto* used = static_cast<std::pair<void*, std::vector<bool>*>*>(data);
  Sieve* s = viewSeams.vwModelSieve(model);
  if (s && s->doc == used->first) sieveEnum(s, collectIds, used->second, -1, nullptr, 0, 0);
  return 0;
}
uint32_t freeId(Sieve* s) {
  std::vector<bool> used(kSieveIdMask + 1u);
  used[0] = true;
  sieveEnum(s, collectIds, &used, -1, nullptr, 0, 0);
  std::pair<void*, std::vector<bool>*> walk{s->doc, &used};
  viewSeams.vwForEachModel(s->doc, collectModelIds, &walk);
  auto it = std::find(used.begin(), used.end(), false);
  return it == used.end() ? 0 : static_cast<uint32_t>(it - used.begin());
}

uint32_t newId(Sieve* s, uint8_t tag, uint32_t* counter) {
  const uint32_t last = *counter & kSieveIdMask;
  if (last < kSieveIdMask && (*counter >> 24) == tag) {
    *counter = (uint32_t{tag} << 24) | (last + 1);
    return *counter;
  }
  // The counter is used up: reuse a free id rather than spill into the tag.
  const uint32_t low = freeId(s);
  if (!low) panic("no free object id in document %u", tag);
  return (uint32_t{tag} << 24) | low;
}

// The document's id tag and counter; the counter keeps the tag in its top byte.
struct IdSource {
  uint8_t tag = 0;
  uint32_t* counter = nullptr;
};

bool idSource(Sieve* s, IdSource* ids) {
  if (objSeams.docIds(s->doc, &ids->tag, &ids->counter)) return true;
  uError(0, "Wsieve has no document", nullptr);
  return false;
}

void completeIdFrom(Sieve* s, GObj* obj, const IdSource& ids) {
  const uint8_t tag = ids.tag;
  uint32_t* counter = ids.counter;
  const uint32_t top = obj->id >> 24;
  if (obj->id == 0) {
    obj->id = newId(s, tag, counter);
  } else if (top == tag) {
    return;
  } else if (top == 0) {
    obj->id |= uint32_t{tag} << 24;
    if (*counter < obj->id) *counter = obj->id;
  } else {
    if (changedDocWarnings < 3) {
      ++changedDocWarnings;
      uError(0, "T^0 object has changed documents", typeName(obj).c_str());
    }
    obj->id = newId(s, tag, counter);
  }
}

// --- Walks -------------------------------------------------------------------------------

struct Walk {
  SieveFn fn;
  void* data;
  uint16_t mask;
  uint16_t value;
  bool maskOn;
  bool contain;
  CompactBox query;
  bool planesOn;
  std::array<std::array<double, 4>, 4> planes;
};

bool maskPasses(const Walk& w, const GObj* obj) { return !w.maskOn || (obj->flags & w.mask) == w.value; }

// Device planes through the transpose of the output transform; each keeps
// the side a·x + b·y + c·z + d ≥ 0.
void makePlanes(const RECT& r, std::array<std::array<double, 4>, 4>& out) {
  const double device[4][4] = {{1, 0, 0, -static_cast<double>(r.left)},
                               {0, 1, 0, -static_cast<double>(r.top)},
                               {-1, 0, 0, static_cast<double>(r.right)},
                               {0, -1, 0, static_cast<double>(r.bottom)}};
  const double* m = ctmCurOut();
  static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (!m) m = kIdentity;
  for (int i = 0; i < 4; ++i) {
    const double* p = device[i];
    for (int k = 0; k < 3; ++k) out[i][k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k];
    out[i][3] = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + p[3];
  }
}

bool planesReject(const std::array<std::array<double, 4>, 4>& planes, const int16_t* box) {
  double lo[3], hi[3];
  cboxToDoubles(3, box, lo);
  cboxToDoubles(3, box + kCboxMax, hi);
  for (const auto& pl : planes) {
    double s = pl[3];
    for (int k = 0; k < 3; ++k) s += pl[k] * (pl[k] < 0 ? lo[k] : hi[k]);
    if (s < 0) return true;
  }
  return false;
}

bool binPasses(const Walk& w, const int16_t* box) {
  return w.planesOn ? !planesReject(w.planes, box) : cboxOverlap(box, w.query) != 0;
}
bool boxPasses(const Walk& w, const int16_t* box) {
  if (w.planesOn) return !planesReject(w.planes, box);
  return w.contain ? cboxContains(w.query, box) != 0 : cboxOverlap(box, w.query) != 0;
}
bool objPasses(const Walk& w, const GObj* obj) { return boxPasses(w, obj->box); }

void walkChain(GObj* from, const Walk& w) {
  for (GObj* o = from; o;) {
    GObj* next = o->next;
    if (maskPasses(w, o) && objPasses(w, o)) w.fn(o, w.data);
    o = next;
  }
}

}  // namespace

// A long chain is a pointer chase per object; its boxes copied side by side
// and sorted along one axis let a walk test only a run of neighbours. The
// copy is checked against the chain, never trusted blindly: insertions go in
// front of it (walked as the chain), a removal drops it.
struct BinEntry {
  int16_t box[6];
  uint32_t pos;  // place in the chain when the copy was made
  GObj* obj;
};

struct BinIndex {
  std::vector<BinEntry> entries;  // by box[axis]
  std::vector<int16_t> keys;      // their box[axis], searched without touching the entries
  GObj* base = nullptr;           // the chain's head when the copy was made
  bool built = false;
  int8_t axis = 0;
  int32_t reach = 0;   // the longest entry along axis, in keys
  int32_t recent = 0;  // inserted in front of base since
  uint32_t epoch = 0;  // counts removals from the bin
  uint32_t walks = 0;  // walks since the chain last changed
};

struct SieveIndex {
  std::vector<BinIndex> bins;
};

namespace {

void indexFree(Sieve* s) {
  delete s->index;
  s->index = nullptr;
}

void indexNoteInsert(Sieve* s, int32_t b) {
  if (!s->index) return;
  BinIndex& ix = s->index->bins[static_cast<size_t>(b)];
  if (ix.built) {
    ++ix.recent;
  } else {
    ix.walks = 0;
  }
}

void indexNoteRemove(Sieve* s, int32_t b) {
  if (!s->index) return;
  BinIndex& ix = s->index->bins[static_cast<size_t>(b)];
  ++ix.epoch;
  ix.built = false;
  ix.walks = 0;
}

// Objects straddle their bin's split, so along the split axis their boxes all
// meet one value and sorting there would sort nothing: take the longest other.
int8_t sortAxis(const Sieve* s, int32_t b) {
  double v[6];
  cboxToDoubles(6, s->bins[b].box, v);
  int32_t split = -1;
  if (2 * b < s->binCount)
    for (int32_t k = 0; k < 3; ++k)
      if (s->bins[2 * b].box[kCboxMax + k] != s->bins[b].box[kCboxMax + k]) split = k;
  int8_t axis = split == 0 ? 1 : 0;
  for (int8_t k = 0; k < 3; ++k)
    if (k != split && v[3 + k] - v[k] > v[3 + axis] - v[axis]) axis = k;
  return axis;
}

bool indexBuild(Sieve* s, int32_t b, BinIndex& ix) {
  ix.entries.clear();
  uint32_t pos = 0;
  for (GObj* o = s->bins[b].head; o; o = o->next) {
    BinEntry e;
    std::memcpy(e.box, o->box, sizeof e.box);
    e.pos = pos++;
    e.obj = o;
    ix.entries.push_back(e);
  }
  if (ix.entries.size() < static_cast<size_t>(kIndexMinChain)) {
    ix.entries.clear();
    ix.keys.clear();
    ix.built = false;
    return false;
  }
  ix.axis = sortAxis(s, b);
  const int32_t a = ix.axis;
  std::sort(ix.entries.begin(), ix.entries.end(), [a](const BinEntry& x, const BinEntry& y) {
    return x.box[a] != y.box[a] ? x.box[a] < y.box[a] : x.pos < y.pos;
  });
  ix.reach = 0;
  ix.keys.clear();
  for (const BinEntry& e : ix.entries) {
    ix.reach = std::max(ix.reach, int32_t{e.box[kCboxMax + a]} - e.box[a]);
    ix.keys.push_back(e.box[a]);
  }
  ix.base = s->bins[b].head;
  ix.recent = 0;
  ix.built = true;
  return true;
}

// The bin's copy, made now if the chain is long and this walk is the second
// since it last changed (a chain edited between every walk is cheaper walked).
BinIndex* indexFor(Sieve* s, int32_t b) {
  if (!s->index) s->index = new SieveIndex{std::vector<BinIndex>(s->binCount)};
  BinIndex& ix = s->index->bins[static_cast<size_t>(b)];
  if (ix.built && ix.recent <= kIndexMaxRecent) return &ix;
  if (!ix.built && ++ix.walks < 2) return nullptr;
  return indexBuild(s, b, ix) ? &ix : nullptr;
}

struct Hit {
  uint32_t pos;
  GObj* obj;
};
// Shared by nested walks: each keeps its own run above the mark it found.
std::vector<Hit> hitStack;

// The entries whose key along the axis can meet the query's range.
std::pair<const BinEntry*, const BinEntry*> entryRange(const BinIndex& ix, const Walk& w) {
  const BinEntry* first = ix.entries.data();
  if (w.planesOn) return {first, first + ix.entries.size()};
  const int32_t a = ix.axis;
  const int32_t lo = w.contain ? int32_t{w.query[a]} : int32_t{w.query[a]} - ix.reach;
  const int32_t hi = w.query[kCboxMax + a];
  const int16_t* keys = ix.keys.data();
  const int16_t* end = keys + ix.keys.size();
  const int16_t* from = std::lower_bound(keys, end, lo, [](int16_t k, int32_t v) { return k < v; });
  const int16_t* to = std::upper_bound(from, end, hi, [](int32_t v, int16_t k) { return v < k; });
  return {first + (from - keys), first + (to - keys)};
}

void walkIndexed(Sieve* s, int32_t b, BinIndex& ix, const Walk& w) {
  const uint32_t epoch = ix.epoch;
  GObj* const base = ix.base;
  for (GObj* o = s->bins[b].head; o && o != base;) {
    GObj* next = o->next;
    if (maskPasses(w, o) && objPasses(w, o)) w.fn(o, w.data);
    // A removal may have taken base out of the chain: the chain alone is sure.
    if (ix.epoch != epoch) return walkChain(next, w);
    o = next;
  }
  const size_t mark = hitStack.size();
  const auto [first, last] = entryRange(ix, w);
  for (const BinEntry* e = first; e != last; ++e)
    if (boxPasses(w, e->box)) hitStack.push_back({e->pos, e->obj});
  const size_t top = hitStack.size();
  // Callers see the chain's order whatever the index's.
  std::sort(hitStack.begin() + static_cast<ptrdiff_t>(mark), hitStack.end(),
            [](const Hit& x, const Hit& y) { return x.pos < y.pos; });
  std::vector<GObj*> live;
  uint32_t liveAt = epoch;
  for (size_t i = mark; i < top; ++i) {
    GObj* o = hitStack[i].obj;
    if (ix.epoch != liveAt) {
      // A callback removed objects from this bin: call only those still in it.
      live.clear();
      for (GObj* m = s->bins[b].head; m; m = m->next) live.push_back(m);
      std::sort(live.begin(), live.end());
      liveAt = ix.epoch;
    }
    if (liveAt != epoch && (!std::binary_search(live.begin(), live.end(), o) || !objPasses(w, o))) continue;
    if (maskPasses(w, o)) w.fn(o, w.data);
  }
  hitStack.resize(mark);
}

void walkBin(Sieve* s, int32_t b, const Walk& w) {
  if (BinIndex* ix = indexFor(s, b)) {
    walkIndexed(s, b, *ix, w);
  } else {
    walkChain(s->bins[b].head, w);
  }
  const int32_t c = 2 * b;
  if (c >= s->binCount) return;
  if (binPasses(w, s->bins[c].box)) walkBin(s, c, w);
  if (binPasses(w, s->bins[c + 1].box)) walkBin(s, c + 1, w);
}

void walkAll(const Sieve* s, SieveFn fn, void* data, bool maskOn, uint16_t mask, uint16_t value) {
  for (int32_t b = 1; b < s->binCount; ++b)
    for (GObj* o = s->bins[b].head; o;) {
      GObj* next = o->next;
      if (!maskOn || (o->flags & mask) == value) fn(o, data);
      o = next;
    }
}

// The axis the output transform looks along (2 z, 1 y, 0 x), or -1.
int32_t viewAxis() {
  const double* m = ctmCurOut();
  if (!m) return 2;
  static constexpr double kOrigin[3] = {0, 0, 0};
  static constexpr double kUnit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double o[3], u[3];
  vectXform3(kOrigin, m, o);
  for (int32_t axis = 2; axis >= 0; --axis) {
    vectXform3(kUnit[axis], m, u);
    if (u[0] == o[0] && u[1] == o[1]) return axis;
  }
  return -1;
}

// --- Queries -----------------------------------------------------------------------------

bool classListed(uint16_t cls, int32_t count, const uint16_t* list) {
  return std::find(list, list + std::max(count, 0), cls) != list + std::max(count, 0);
}

// Callback result r: |r| = 2 adds; negative ends the bin.
bool applyCallback(int r, GObj* obj) {
  if (r == 2 || r == -2) grpAdd(obj);
  return r < 0;
}

template <class Q, class Test, class Child>
void queryBin(const Sieve* s, int32_t b, Q* q, Test&& test, Child&& child) {
  for (GObj* o = s->bins[b].head; o;) {
    GObj* next = o->next;
    if (q->pre) {
      const int r = q->pre(o, q->data);
      if (applyCallback(r, o)) return;
      if (r > 0) {
        o = next;
        continue;
      }
    }
    if ((!(q->flags & kSieveQueryClasses) || classListed(o->head.cls, q->classCount, q->classes)) && test(o)) {
      if (q->post && applyCallback(q->post(o, q->data), o)) return;
    }
    o = next;
  }
  const int32_t c = 2 * b;
  if (c >= s->binCount) return;
  if (child(s->bins[c].box)) queryBin(s, c, q, test, child);
  if (child(s->bins[c + 1].box)) queryBin(s, c + 1, q, test, child);
}

int filterMember(void* item, void* data) {
  return sieveQueryFilter(static_cast<GObj*>(item), static_cast<const SieveQueryRect*>(data)) ? 1 : 0;
}

// --- Class and built-ins -----------------------------------------------------------------

int32_t sieveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmFree) {
    sieveFree(static_cast<Sieve*>(rec), 1);
    return 0;
  }
  return objMeth(objClassParent(sieveCls), msg, rec, a, b, c);
}

int opSieveResort() {
  Sieve* s = current;
  if (!s || !s->bins) return 0;
  sieveResort(s, static_cast<int32_t>(s->objCount / 32), 1);
  for (int32_t b = 1; b < s->binCount; ++b)
    if (s->bins[b].head) cboxDrawXY(s->bins[b].box);
  return 0;
}

int drawWithBox(GObj* obj, void*) {
  cboxDrawXY(obj->box);
  viewSeams.objDraw(obj);
  return 0;
}
int opSieveDraw() {
  viewSeams.gxMode(0);
  sieveEnum(current, drawWithBox, nullptr, -1, nullptr, 0, 0);
  return 0;
}

int opSieveStat() {
  Sieve* s = current;
  if (!s || !s->bins) return 0;
  int32_t total = 0;
  for (int32_t b = 1; b < s->binCount; ++b) {
    int32_t n = 0;
    for (GObj* o = s->bins[b].head; o; o = o->next) ++n;
    total += n;
    double v[6];
    cboxToDoubles(6, s->bins[b].box, v);
    print("\t%-3d:%-5d [%g %g %g %g %g %g]\n", b, n, v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  print("total: %-3d:%-5d\n", s->binCount, total);
  return 0;
}

int enumAll(GrpEnumCb cb, void* data, int32_t value) { return sieveEnumCur(cb, data, value); }

}  // namespace

uint16_t sieveClass() { return sieveCls; }

void sieveBinsMake(Sieve* s, int32_t requested, const int16_t* keys) {
  indexFree(s);
  int32_t count = kSieveMinBins;
  while (count < requested && count < kSieveMaxBins) count *= 2;
  SieveBin* bins = nullptr;
  uAllocT(&bins, nullptr, count);
  std::memset(bins, 0, sizeof(SieveBin) * static_cast<size_t>(count));
  std::memcpy(bins[0].box, keys, sizeof(CompactBox));
  std::memcpy(bins[1].box, keys, sizeof(CompactBox));
  // Parents come before their children, so one forward pass splits the tree.
  for (int32_t k = 1; 2 * k < count; ++k) {
    double v[6];
    cboxToDoubles(6, bins[k].box, v);
    int32_t axis = 0;
    for (int32_t i = 1; i < 3; ++i)
      if (v[3 + i] - v[i] > v[3 + axis] - v[axis]) axis = i;
    const double mid = v[axis] + (v[3 + axis] - v[axis]) / 2;
    std::memcpy(bins[2 * k].box, bins[k].box, sizeof(CompactBox));
    std::memcpy(bins[2 * k + 1].box, bins[k].box, sizeof(CompactBox));
    cboxFromDoubles(1, 1, &mid, &bins[2 * k].box[3 + axis]);
    cboxFromDoubles(-1, 1, &mid, &bins[2 * k + 1].box[axis]);
  }
  s->bins = bins;
  s->binCount = static_cast<uint16_t>(count);
}

namespace {
// cboxContains(bin, box) for one box against many bins, all six keys in one
// comparison: the bin's minima and the box's maxima must not exceed the
// box's minima and the bin's maxima.
using Keys8 = int16_t __attribute__((vector_size(16)));
constexpr Keys8 kMinima = {-1, -1, -1, 0, 0, 0, 0, 0};
constexpr Keys8 kMaxima = {0, 0, 0, -1, -1, -1, 0, 0};
static_assert(offsetof(SieveBin, box) == 0 && sizeof(SieveBin) >= sizeof(Keys8));

Keys8 keysOf(const int16_t* box) { return Keys8{box[0], box[1], box[2], box[3], box[4], box[5], 0, 0}; }

struct Placing {
  explicit Placing(const int16_t* box) : minima(keysOf(box) & kMinima), maxima(keysOf(box) & kMaxima) {}
  bool inside(const SieveBin& bin) const {
    // The whole front of the bin in one load; the lanes past the keys drop out.
    Keys8 b;
    std::memcpy(&b, &bin, sizeof b);
    const Keys8 outside = ((b & kMinima) | maxima) > (minima | (b & kMaxima));
    uint64_t halves[2];
    std::memcpy(halves, &outside, sizeof halves);
    return (halves[0] | halves[1]) == 0;
  }
  Keys8 minima;
  Keys8 maxima;
};
}  // namespace

int32_t sieveBinIndex(const SieveBin* bins, int32_t count, const int16_t* box) {
  const Placing placing(box);
  int32_t b = 2;
  while (b < count) {
    if (placing.inside(bins[b])) {
      b *= 2;
    } else if (placing.inside(bins[b ^ 1])) {
      b = 2 * (b ^ 1);
    } else {
      break;
    }
  }
  return b / 2;
}

Sieve* sieveMake(int32_t requestedBins, const int16_t* keys, void* doc, int32_t word) {
  if (!doc) uError(0, "WNo current drawing", nullptr);
  Sieve* s = nullptr;
  uAllocT(&s, nullptr, 1);
  *s = Sieve{};
  s->head.cls = sieveCls;
  s->doc = doc;
  s->word = word;
  sieveBinsMake(s, requestedBins, keys);
  return s;
}

void sieveFree(Sieve* s, int32_t release) {
  if (!s) return;
  if (s->bins && release)
    for (int32_t b = 1; b < s->binCount; ++b)
      for (GObj* o = s->bins[b].head; o;) {
        GObj* next = o->next;
        o->next = nullptr;
        o->flags &= ~kGobjInSieve;
        o->sieve = nullptr;
        objDeRef(&o);
        o = next;
      }
  if (current == s) current = nullptr;
  indexFree(s);
  uFree(&s->bins);
  uFree(&s);
}

void sieveObjBox(GObj* obj, int16_t* keys) { objBox(obj, keys); }

namespace {
// The object's box and cboxMake's check of it.
// bare leaves out the pen allowance, for an extent that must not depend on
// the zoom each object was stored at.
int objBox(GObj* obj, int16_t* keys, bool bare) {
  if (obj->flags & kGobjChanged) objChanged(obj, 0);
  double box[6] = {kHuge, kHuge, kHuge, -kHuge, -kHuge, -kHuge};
  bare ? objGeomEnvelope(obj, box) : objEnvelope(obj, box);
  if (const double widen = objSeams.arrowAllowance(obj); widen > 0) {
    for (int i : {0, 1}) {
      box[i] -= widen;
      box[3 + i] += widen;
    }
  }
  return cboxMakeChecked(box, box + 3, keys);
}

// One insertion once the sieve is known sound and its ids found.
void insertOne(Sieve* s, GObj* obj, const IdSource* ids) {
  if (!obj) {
    panic("tried to insert NULL into sieve");
    return;
  }
  if (obj->flags & kGobjInSieve) {
    panic("0: object already in sieve [%lx]", reinterpret_cast<unsigned long>(obj->sieve));
    if (obj->sieve) panic("%s: object already in sieve [%lx]", typeName(obj).c_str(),
                          reinterpret_cast<unsigned long>(obj->sieve));
    return;
  }
  if (ids) completeIdFrom(s, obj, *ids);
  if (obj->next) return void(panic("sieve panic: obj->gobj_next!=0"));
  if (!s->bins) return void(panic("sieve panic: sieve==0"));
  if (!obj->head.cls) return void(panic("object has no Class"));
  if (boxIsBad(obj)) return;
  linkObj(s, obj);
}
}  // namespace

void sieveInsert(Sieve* s, GObj* obj) {
  if (!isSieve(s)) {
    panic("arg1 in sieveInsert is not a sieve");
    return;
  }
  IdSource ids;
  insertOne(s, obj, obj && !(obj->flags & kGobjInSieve) && idSource(s, &ids) ? &ids : nullptr);
}

void sieveInsertMany(Sieve* s, std::span<GObj* const> objs) {
  if (!isSieve(s)) {
    panic("arg1 in sieveInsert is not a sieve");
    return;
  }
  // The document's tag and counter stay put while objects are added, so one
  // look serves them all; without a document each object reports it as before.
  IdSource ids;
  const bool haveIds = objSeams.docIds(s->doc, &ids.tag, &ids.counter);
  for (GObj* obj : objs) {
    if (!haveIds && obj && !(obj->flags & kGobjInSieve)) uError(0, "Wsieve has no document", nullptr);
    insertOne(s, obj, haveIds ? &ids : nullptr);
  }
}

int sieveRemove(Sieve* s, GObj* obj) {
  if (!obj || !(obj->flags & kGobjInSieve) || obj->sieve != s) {
    panic("tried to remove object not in sieve");
    return -1;
  }
  if (!s->bins) {
    panic("sieve is NULL in sieveRemove");
    return -1;
  }
  if (!isSieve(s)) {
    panic("arg1 in sieveRemove is not a sieve");
    return errBadArg;
  }
  if (!obj->head.cls) {
    panic("obj has no Class in sieveRemove");
    return -1;
  }
  const int32_t b = sieveBinIndex(s->bins, s->binCount, obj->box);
  for (GObj** link = &s->bins[b].head; *link; link = &(*link)->next) {
    if (*link != obj) continue;
    *link = obj->next;
    indexNoteRemove(s, b);
    unlinkObj(s, obj);
    return 0;
  }
  print("obj=%lx, index=%d\n", reinterpret_cast<unsigned long>(obj), b);
  for (GObj* o = s->bins[b].head; o; o = o->next)
    print("%lx [%d], ", reinterpret_cast<unsigned long>(o), o == obj ? 1 : 0);
  print("\n");
  panic("sieveRemove failed\n");
  return -1;
}

Sieve* sieveCurrent() { return current; }
void sieveSetCurrent(Sieve* s) { current = s; }

void sieveEnum(Sieve* s, SieveFn fn, void* data, int32_t mode, const RECT* rect, uint16_t mask, uint16_t value) {
  if (!s || !s->bins) return;
  if (mode < 0) return walkAll(s, fn, data, mode == -2, mask, value);
  Walk w{};
  w.fn = fn;
  w.data = data;
  w.mask = mask;
  w.value = value;
  w.maskOn = mask != 0;
  w.contain = mode == 1;
  const int32_t axis = viewAxis();
  if (axis >= 0) {
    const int32_t corners[4][2] = {
        {rect->left, rect->top}, {rect->right, rect->top}, {rect->left, rect->bottom}, {rect->right, rect->bottom}};
    double lo[3] = {kHuge, kHuge, kHuge}, hi[3] = {-kHuge, -kHuge, -kHuge};
    for (const auto& c : corners) {
      double p[3];
      viewSeams.vwScreenToWorld(c, p);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
    lo[axis] = -kHuge;
    hi[axis] = kHuge;
    cboxMake(lo, hi, w.query);
  } else {
    w.planesOn = true;
    makePlanes(*rect, w.planes);
  }
  walkBin(s, 1, w);
}

void sieveEnumBox(Sieve* s, SieveFn fn, void* data, int32_t mode, double* p, double* q) {
  if (!s || !s->bins) return;
  if (mode < 0) return walkAll(s, fn, data, false, 0, 0);
  Walk w{};
  w.fn = fn;
  w.data = data;
  w.contain = mode == 1;
  cboxMake(p, q, w.query);
  walkBin(s, 1, w);
}

int sieveEnumCur(SieveFn fn, void* data, int32_t) {
  sieveEnum(current, fn, data, -1, nullptr, 0, 0);
  return 0;
}

void sieveEnumDoc(SieveFn fn, void* data) {
  struct Pass {
    SieveFn fn;
    void* data;
  } pass{fn, data};
  viewSeams.vwForEachModel(
      viewSeams.vwGetCurDoc(),
      [](Model* m, void* d) {
        auto* p = static_cast<Pass*>(d);
        sieveEnum(viewSeams.vwModelSieve(m), p->fn, p->data, -1, nullptr, 0, 0);
        return 0;
      },
      &pass);
}

int sieveEnumIf(SieveFn fn, void* data, SieveFn filter, void* filterData) {
  if (!current || !current->bins) return 0;
  for (int32_t b = 1; b < current->binCount; ++b)
    for (GObj* o = current->bins[b].head; o;) {
      GObj* next = o->next;
      if (!filter || filter(o, filterData)) fn(o, data);
      o = next;
    }
  return 0;
}

int sieveExtent(Sieve* s, int16_t* keysOut, int32_t mode) {
  if (mode == 2) {
    std::memcpy(keysOut, s->bins[0].box, sizeof(CompactBox));
    return 0;
  }
  const char* construction = "Construction";
  translate(0, construction, &construction);
  const int32_t constructionLayer = objSeams.layerLookup(construction, 1);
  const int32_t modelNo = viewSeams.vwGetCurModelNo();
  CompactBox u, geom;
  cboxEmpty(u);
  cboxEmpty(geom);
  bool any = false;
  for (int32_t b = 1; b < s->binCount; ++b)
    for (GObj* o = s->bins[b].head; o; o = o->next) {
      if (o->layer == constructionLayer || (o->flags & kGobjHidden)) continue;
      if (mode && o->viewNo && o->viewNo != modelNo) continue;
      cboxUnion(o->box, u);
      // The views fit the geometry: the stored boxes carry the redraw padding,
      // which depends on the zoom each object was stored at.
      CompactBox bare;
      if (mode == 1) cboxUnion(objBox(o, bare, true) == 0 ? bare : o->box, geom);
      any = true;
    }
  if (!any) std::memcpy(u, s->bins[1].box, sizeof(CompactBox));
  std::memcpy(s->bins[0].box, u, sizeof(CompactBox));
  std::memcpy(keysOut, mode == 1 && any ? geom : u, sizeof(CompactBox));
  return any ? 0 : -1;
}

void sieveAutoResort(Sieve* s) {
  if (!s || !s->bins || s->binCount >= kSieveMaxBins) return;
  if (s->objCount <= 64u * s->binCount) return;
  print("Resorting Sieve.\n");
  sieveResort(s, static_cast<int32_t>(s->objCount / 32), 0);
}

Sieve* sieveResort(Sieve* s, int32_t requested, int32_t rebox) {
  CompactBox extent;
  sieveExtent(s, extent, 0);
  SieveBin* old = s->bins;
  const int32_t oldCount = s->binCount;
  sieveBinsMake(s, requested, extent);
  std::vector<GObj*> objs;
  for (int32_t b = 1; b < oldCount; ++b)
    for (GObj* o = old[b].head; o;) {
      GObj* next = o->next;
      unlinkObj(s, o);
      objs.push_back(o);
      o = next;
    }
  uFree(&old);
  for (GObj* o : objs) {
    if (rebox && boxIsBad(o)) {
      // The sieve's hold is gone; an object nobody else holds goes with it.
      if (o->head.ref == 0) objFree(o);
      continue;
    }
    linkObj(s, o);
  }
  return s;
}

void sieveChk(int32_t tag) {
  sieveEnum(
      current,
      [](GObj* o, void* d) {
        if (int rc = objClassCheck(o)) panic("sieveChk(%d)=%d", *static_cast<int32_t*>(d), rc);
        return 0;
      },
      &tag, -1, nullptr, 0, 0);
}

int sieveQueryFilter(GObj* obj, const SieveQueryRect* query) {
  if (obj->flags & (kGobjDragged | kGobjHidden | kGobjMasked)) return 0;
  if (obj->viewNo && obj->viewNo != viewSeams.vwGetCurModelNo()) return 0;
  if (objPick(obj) == 0) return 0;  // a class without a pick test answers non-zero: taken
  if (objIsCompound(obj) <= 0) return 1;
  auto* q = const_cast<SieveQueryRect*>(query);
  if (objInClass(obj, "surface") > 0) return objEnumEdges(obj, filterMember, q) > 0 ? 1 : 0;
  return objEnumMembers(obj, filterMember, q, 0) > 0 ? 1 : 0;
}

int32_t sieveQueryRect(Model* model, SieveQueryRect* q, Group** out) {
  grpBegin();
  Sieve* s = viewSeams.vwModelSieve(model);
  if (s && s->bins) {
    std::array<std::array<double, 4>, 4> planes;
    makePlanes(q->rect, planes);
    queryBin(
        s, 1, q,
        [&](GObj* o) {
          if (planesReject(planes, o->box)) return false;
          if (sieveQueryFilter(o, q)) grpAdd(o);
          return true;
        },
        [&](const int16_t* box) { return !planesReject(planes, box); });
  }
  *out = grpEnd();
  return CountGroup(*out);
}

int32_t sieveQuery(Model* model, SieveQuery* q, Group** out) {
  grpBegin();
  Sieve* s = viewSeams.vwModelSieve(model);
  if (s && s->bins) {
    const bool boxOn = q->flags & kSieveQueryBox;
    const bool contain = q->flags & kSieveQueryContain;
    CompactBox box;
    if (boxOn) cboxMake(q->p, q->q, box);
    queryBin(
        s, 1, q,
        [&](GObj* o) { return !boxOn || (contain ? cboxContains(box, o->box) : cboxOverlap(o->box, box)) != 0; },
        [&](const int16_t* child) { return !boxOn || cboxOverlap(child, box); });
  }
  *out = grpEnd();
  return CountGroup(*out);
}

bool sieveExtentGrown() { return extentGrown; }
void sieveClearExtentGrown() { extentGrown = false; }

void sieveInit() {
  sieveCls = objClassDefD("sieve", 0, sieveMethod);
  feInstallOpDS<opSieveResort>("SieveResort", "!");
  feInstallOpDS<opSieveDraw>("SieveDraw", "!");
  feInstallOpDS<opSieveStat>("aSieveStat", "!");
  grpDefEnum("all", enumAll, 0);
}

void sieveClose() {
  current = nullptr;
  extentGrown = false;
  changedDocWarnings = 0;
}
