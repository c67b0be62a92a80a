#include "dimension/parindex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/alloc.h"

// Every point, line and circle on a kind list is filed once, in the grid of
// one level: level k has square cells of side 2^(k-4), and a node goes to the
// first even level whose cells are half to twice as wide as its box (so that
// it meets one to three cells in each direction, and a point query near it
// meets few other long nodes filed in the same cells; only every other level
// is used, so that a query has fewer levels to look through), or to a
// coarser one if it would still meet more than 4 x 4 there. A box wider than
// the coarsest cells, or not finite, goes on its type's wide chain, which
// every query returns. A cell is a slot of an open-addressed table keyed by
// (type, level, column, row) that heads a chain of entries; cells stay in the
// table, empty or not, until the reset; the table is kept at most a quarter
// full, since the blocks below make runs that a fuller one would lengthen
// into long probes. Columns and rows are kept modulo
// 2^32: cells that far apart share a chain, which costs a few candidates
// more in huge drawings and never one less.
//
// A type with few nodes is not filed at all: its queries scan its list,
// which costs less than the cells would. When its count reaches
// parIndexScanBelow every node of it on the list is filed, and from then on
// each new one, until the reset.
//
// A node's order is a counter taken when it went onto its list. The lists
// grow only at the head, so descending order is list order, and a query
// sorted by it visits its candidates as the list scan would.
//
// An entry also carries its node's order and, for a line, a key of its
// normal's direction (a pseudo-angle in 2^16 steps round the half turn, each
// step wider than the angle tolerance), so that a query for lines parallel to
// a given one passes over the others without reading their records.
//
// A filed line is also on the chain of its key in the direction table (a line
// whose key is kAnyDir on a chain of its own). A query for lines parallel to
// a given one, wherever they lie, whose key and the two beside it hold few
// lines (most drawings have few lines of one direction) walks those three
// chains instead of the grid. These entries are dropped lazily: one whose
// node left its list, or was filed again, no longer matches its filed record
// and is passed over; a key's count of entries, dropped or not, decides
// whether it is short enough to walk.

bool parIndexScanAll = false;
int32_t parIndexScanBelow = 24;

namespace {

constexpr int kLevels = 64;
constexpr int kFineExp = -4;  // level 0 cells have side 2^kFineExp
constexpr double kCellClamp = 0x1p60;

// A slot holds a cell of this problem when its tag is set and its round is
// the index's: the reset empties the table by starting a new round.
struct Cell {
  uint32_t x, y;
  int8_t type;
  int8_t tag;  // level + 1; 0 for an empty slot
  uint16_t round;
  int32_t head;
};

struct Entry {
  ParHandle node;
  int32_t next;  // 0 ends a chain; entry 0 is never used
  uint32_t order;
  uint32_t dir;  // a line's direction key, or kAnyDir
};

// A node whose direction is not keyed (not a line, or a normal not of unit
// length): every direction query takes it.
constexpr uint32_t kAnyDir = 0x10000;

// The key of a normal (a, b): its half turn's pseudo-angle a / (|a| + |b|)
// (after turning it into b > 0, or b = 0 and a > 0) in steps of 2^-15. The
// pseudo-angle changes no faster than the angle, so two normals whose cross
// product is below the angle tolerance, about 1e-5 rad apart or the opposite
// of that, get keys at most one step apart round the circle of 2^16 steps.
uint32_t dirKey(const double* n) {
  double a = n[0], b = n[1];
  if (!(std::fabs(a * a + b * b - 1) < 1e-9)) return kAnyDir;
  if (b < 0 || (b == 0 && a < 0)) a = -a, b = -b;
  const double t = a / (std::fabs(a) + b);
  return static_cast<uint32_t>((1 - t) * 32768) & 0xFFFF;
}

bool dirNear(uint32_t key, uint32_t query) {
  return key == kAnyDir || query == kAnyDir || ((key - query + 1) & 0xFFFF) <= 2;
}

struct Filed {
  uint32_t order;
  uint32_t dir;
  uint32_t x, y;  // the first cell
  int16_t type;
  int8_t level;  // -1 on the wide chain, -2 not filed (its type is scanned)
  uint8_t nx, ny;
  bool on;
};

struct DirSlot {
  int32_t head;
  int32_t entries;  // dropped ones too
};
constexpr int32_t kDirKeys = 0x10000;
// Three keys holding more entries than this are searched through the grid.
constexpr int32_t kDirShort = 12;

struct Index {
  DirSlot* dirs;  // kDirKeys slots, or null
  uint16_t* dirsUsed;  // the keys whose slots are not empty
  uint32_t dirsUsedCap;
  int32_t dirsUsedCount;
  int32_t anyDir;  // the lines keyed kAnyDir (dropped eagerly)
  Cell* cells;
  uint32_t cellsCap;  // a power of two, or 0
  uint32_t cellCount;
  Entry* entries;
  uint32_t entriesCap;
  int32_t entryEnd;
  int32_t freeEntry;
  Filed* filed;  // by handle
  uint32_t filedCap;
  ParHandle filedEnd;  // above every handle filed since the reset
  uint16_t round;      // of the cells in use, from 1
  int32_t wide[kParCircle + 1];
  int32_t count[kParCircle + 1];
  bool filing[kParCircle + 1];  // the type's nodes are in the grid
  int32_t perLevel[kParCircle + 1][kLevels];
  uint64_t levels[kParCircle + 1];  // a bit per level in use
  uint32_t nextOrder;  // a problem never makes 2^32 nodes
  ParNear* found;
  uint32_t foundCap;
  int32_t foundCount;
};
Index X = {};

bool indexedType(int16_t type) { return type == kParPoint || type == kParLine || type == kParCircle; }

bool finite4(double a, double b, double c, double d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The box spanned by two corners, in either order; false when not finite.
bool span(const double* a, const double* b, double* lo, double* hi) {
  if (!finite4(a[0], a[1], b[0], b[1])) return false;
  for (int i = 0; i < 2; ++i) lo[i] = std::min(a[i], b[i]), hi[i] = std::max(a[i], b[i]);
  return true;
}

bool boxOf(const ParNode* n, double* lo, double* hi) {
  switch (n->type) {
    case kParPoint: {
      const auto* p = reinterpret_cast<const ParPoint*>(n);
      return span(p->drawn, p->drawn, lo, hi);
    }
    case kParLine: {
      // Far from the origin a short segment's equation is coarse: the check
      // then takes points up to that error off the segment.
      const auto* l = reinterpret_cast<const ParLine*>(n);
      if (!span(l->p1, l->p2, lo, hi)) return false;
      const double m = std::max({std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(hi[0]), std::fabs(hi[1])});
      // A margin, not a measure: the library's exactly rounded hypot is not needed.
      const double dx = l->p2[0] - l->p1[0], dy = l->p2[1] - l->p1[1];
      const double len = std::sqrt(dx * dx + dy * dy);
      const double error = 2e-15 * (len > 0 ? m * m / len + 4 * m : 4 * m);
      for (int i = 0; i < 2; ++i) lo[i] -= error, hi[i] += error;
      return std::isfinite(lo[0]) && std::isfinite(lo[1]) && std::isfinite(hi[0]) && std::isfinite(hi[1]);
    }
    default: {
      const auto* k = reinterpret_cast<const ParCircle*>(n);
      const double r = std::fabs(k->radius);
      const double a[2] = {k->centre[0] - r, k->centre[1] - r}, b[2] = {k->centre[0] + r, k->centre[1] + r};
      return span(a, b, lo, hi);
    }
  }
}

// 1 / the side of a level's cells: powers of two, so scaling is monotone.
constexpr auto kScale = [] {
  std::array<double, kLevels> s{};
  double f = 1;
  for (int k = 0; k < -kFineExp; ++k) f *= 2;
  for (int k = 0; k < kLevels; ++k, f /= 2) s[k] = f;
  return s;
}();

// Cells start off round numbers, where drawn geometry most often lies, so
// that a small query around such a point falls in one cell, not four.
constexpr double kCellShift = 0.3819660112501051;

// std::floor, which is a library call on the machines we build for.
double floorOf(double v) {
  if (!(std::fabs(v) < 0x1p52)) return v;  // whole already, infinite or NaN
  const double t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1 : t;
}

// Monotone in v, so boxes that overlap get cell ranges that overlap.
int64_t cellOf(double v, int level) {
  const double t = floorOf(v * kScale[level] + kCellShift);
  return static_cast<int64_t>(std::clamp(t, -kCellClamp, kCellClamp));
}

constexpr uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}
// Cells of one 4 x 4 block get neighbouring slots, so that a query's cells,
// and those of the next query along a drawn chain, share cache lines.
constexpr auto kSalt = [] {
  std::array<uint64_t, (kParCircle + 1) * kLevels> s{};
  for (size_t i = 0; i < s.size(); ++i) s[i] = mix(i);
  return s;
}();
uint64_t hashOf(int16_t type, int level, uint32_t x, uint32_t y) {
  const uint64_t block = uint64_t{x >> 2} << 32 | (y >> 2);
  return mix(block ^ kSalt[type * kLevels + level]) + ((y & 3) << 2 | (x & 3));
}

bool inUse(const Cell& c) { return c.tag != 0 && c.round == X.round; }

Cell* slotFor(Cell* cells, uint32_t cap, int16_t type, int level, uint32_t x, uint32_t y) {
  const uint32_t mask = cap - 1;
  for (uint32_t i = static_cast<uint32_t>(hashOf(type, level, x, y)) & mask;; i = (i + 1) & mask) {
    Cell* c = &cells[i];
    if (!inUse(*c) || (c->tag == level + 1 && c->type == type && c->x == x && c->y == y)) return c;
  }
}

void growCells() {
  const uint32_t cap = X.cellsCap ? 2 * X.cellsCap : 256;
  Cell* cells = nullptr;
  uAllocT(&cells, nullptr, static_cast<int32_t>(cap));
  for (uint32_t i = 0; i < X.cellsCap; ++i) {
    const Cell& c = X.cells[i];
    if (inUse(c)) *slotFor(cells, cap, c.type, c.tag - 1, c.x, c.y) = c;
  }
  uFree(&X.cells);
  X.cells = cells;
  X.cellsCap = cap;
}

// The head of the cell's chain; null for a cell never used unless create.
int32_t* cellHead(int16_t type, int level, uint32_t x, uint32_t y, bool create) {
  if (create && 4 * (X.cellCount + 1) > X.cellsCap) growCells();
  if (!X.cellsCap) return nullptr;
  Cell* c = slotFor(X.cells, X.cellsCap, type, level, x, y);
  if (!inUse(*c)) {
    if (!create) return nullptr;
    *c = {x, y, static_cast<int8_t>(type), static_cast<int8_t>(level + 1), X.round, 0};
    ++X.cellCount;
  }
  return &c->head;
}

void pushEntry(int32_t* head, ParHandle node, const Filed& f) {
  int32_t e = X.freeEntry;
  if (e) {
    X.freeEntry = X.entries[e].next;
  } else {
    if (X.entryEnd == 0) X.entryEnd = 1;
    if (static_cast<uint32_t>(X.entryEnd) >= X.entriesCap)
      uAllocT(&X.entries, &X.entriesCap, static_cast<int32_t>(2 * X.entriesCap + 64));
    e = X.entryEnd++;
  }
  X.entries[e] = {node, *head, f.order, f.dir};
  *head = e;
}

void dropEntry(int32_t* head, ParHandle node) {
  for (int32_t* at = head; *at; at = &X.entries[*at].next) {
    const int32_t e = *at;
    if (X.entries[e].node != node) continue;
    *at = X.entries[e].next;
    X.entries[e].next = X.freeEntry;
    X.freeEntry = e;
    return;
  }
}

// The cell ranges of the box at the level.
struct Range {
  int64_t x0, x1, y0, y1;
};
Range rangeOf(const double* lo, const double* hi, int level) {
  return {cellOf(lo[0], level), cellOf(hi[0], level), cellOf(lo[1], level), cellOf(hi[1], level)};
}

void pushFound(ParHandle node, uint32_t order) {
  if (static_cast<uint32_t>(X.foundCount) >= X.foundCap)
    uAllocT(&X.found, &X.foundCap, static_cast<int32_t>(2 * X.foundCap + 64));
  X.found[X.foundCount++] = {node, order};
}

void addFound(ParHandle node) {
  pushFound(node, static_cast<uint32_t>(node) < X.filedCap ? X.filed[node].order : 0);
}

// A chain holds only nodes filed with its type and still on their lists
// (parIndexRemove takes them out), so its entries are all it reads.
void addChain(int32_t head, uint32_t dir) {
  for (int32_t e = head; e; e = X.entries[e].next) {
    const Entry& entry = X.entries[e];
    if (dirNear(entry.dir, dir)) pushFound(entry.node, entry.order);
  }
}

int32_t scanList(int16_t type, const ParNear** out) {
  const ParHandle head = type == kParPoint ? parStore.points : type == kParLine ? parStore.lines : parStore.circles;
  for (ParHandle h = head; const ParNode* n = parNode(h); h = n->nextKind) addFound(h);
  *out = X.found;
  return X.foundCount;
}

}  // namespace

namespace {

constexpr int8_t kUnfiled = -2;

// A filed line goes on its direction's chain.
void fileDirection(ParHandle node, const Filed& f) {
  if (f.dir == kAnyDir) {
    pushEntry(&X.anyDir, node, f);
    return;
  }
  if (!X.dirs) uAllocT(&X.dirs, nullptr, kDirKeys);
  DirSlot& slot = X.dirs[f.dir];
  if (slot.entries++ == 0) {
    if (static_cast<uint32_t>(X.dirsUsedCount) >= X.dirsUsedCap)
      uAllocT(&X.dirsUsed, &X.dirsUsedCap, static_cast<int32_t>(2 * X.dirsUsedCap + 64));
    X.dirsUsed[X.dirsUsedCount++] = static_cast<uint16_t>(f.dir);
  }
  pushEntry(&slot.head, node, f);
}

// Files the node in the grid (or on its type's wide chain). Its direction is
// keyed only now: most problems stay small enough never to file a node.
void fileNode(ParHandle node, const ParNode* n, Filed& f) {
  f.dir = n->type == kParLine ? dirKey(reinterpret_cast<const ParLine*>(n)->eq) : kAnyDir;
  if (f.type == kParLine) fileDirection(node, f);
  double lo[2], hi[2];
  int level = kLevels;
  if (boxOf(n, lo, hi)) {
    // Cells half to twice as wide as the box, on an even level: it meets one
    // to three in each direction, and a query meets few nodes that lie
    // elsewhere in them.
    const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    int exp = 0;
    std::frexp(extent, &exp);
    level = extent > 0 ? (std::max(0, exp - 1 - kFineExp) + 1) & ~1 : 0;
    for (; level < kLevels; level += 2) {
      const Range r = rangeOf(lo, hi, level);
      if (r.x1 - r.x0 < 4 && r.y1 - r.y0 < 4) {
        f.x = static_cast<uint32_t>(r.x0), f.y = static_cast<uint32_t>(r.y0);
        f.nx = static_cast<uint8_t>(r.x1 - r.x0 + 1), f.ny = static_cast<uint8_t>(r.y1 - r.y0 + 1);
        break;
      }
    }
  }
  if (level >= kLevels) {
    f.level = -1;
    pushEntry(&X.wide[f.type], node, f);
    return;
  }
  f.level = static_cast<int8_t>(level);
  for (int i = 0; i < f.nx; ++i)
    for (int j = 0; j < f.ny; ++j) pushEntry(cellHead(f.type, level, f.x + i, f.y + j, true), node, f);
  if (X.perLevel[f.type][level]++ == 0) X.levels[f.type] |= uint64_t{1} << level;
}

// The type has grown past scanning: every node of it on its list is filed.
void startFiling(int16_t type) {
  X.filing[type] = true;
  const ParHandle head = type == kParPoint ? parStore.points : type == kParLine ? parStore.lines : parStore.circles;
  for (ParHandle h = head; const ParNode* n = parNode(h); h = n->nextKind)
    if (static_cast<uint32_t>(h) < X.filedCap && X.filed[h].on && X.filed[h].level == kUnfiled)
      fileNode(h, n, X.filed[h]);
}

}  // namespace

void parIndexAdd(ParHandle node) {
  const ParNode* n = parNode(node);
  if (!n || !indexedType(n->type)) return;
  parIndexRemove(node);
  if (static_cast<uint32_t>(node) >= X.filedCap) uAllocT(&X.filed, &X.filedCap, 2 * node + 64);
  X.filedEnd = std::max(X.filedEnd, node + 1);
  Filed& f = X.filed[node];
  f = {};
  f.order = ++X.nextOrder;
  f.type = n->type;
  f.on = true;
  f.level = kUnfiled;
  ++X.count[f.type];
  if (X.filing[f.type]) {
    fileNode(node, n, f);
  } else if (X.count[f.type] >= parIndexScanBelow) {
    startFiling(f.type);
  }
}

void parIndexRemove(ParHandle node) {
  if (node <= 0 || static_cast<uint32_t>(node) >= X.filedCap || !X.filed[node].on) return;
  Filed& f = X.filed[node];
  f.on = false;
  --X.count[f.type];
  if (f.level == kUnfiled) return;
  if (f.type == kParLine && f.dir == kAnyDir) dropEntry(&X.anyDir, node);
  if (f.level < 0) {
    dropEntry(&X.wide[f.type], node);
    return;
  }
  for (int i = 0; i < f.nx; ++i)
    for (int j = 0; j < f.ny; ++j)
      if (int32_t* head = cellHead(f.type, f.level, f.x + i, f.y + j, false)) dropEntry(head, node);
  if (--X.perLevel[f.type][f.level] == 0) X.levels[f.type] &= ~(uint64_t{1} << f.level);
}

// The tables stay for the next problem; emptying them costs what this
// problem filed, not what the largest one did.
void parIndexReset() {
  if (++X.round == 0) {  // the rounds wrapped: every slot is emptied once
    if (X.cellsCap) std::memset(X.cells, 0, X.cellsCap * sizeof(Cell));
    X.round = 1;
  }
  for (int32_t i = 0; i < X.dirsUsedCount; ++i) X.dirs[X.dirsUsed[i]] = {};
  X.dirsUsedCount = 0;
  X.anyDir = 0;
  X.cellCount = 0;
  X.entryEnd = 0;
  X.freeEntry = 0;
  if (X.filedEnd > 0) std::memset(X.filed, 0, static_cast<size_t>(X.filedEnd) * sizeof(Filed));
  X.filedEnd = 0;
  for (int t = 0; t <= kParCircle; ++t) {
    X.wide[t] = X.count[t] = 0;
    X.filing[t] = false;
    // A level's count is not 0 only where its bit is set.
    for (uint64_t m = X.levels[t]; m; m &= m - 1) X.perLevel[t][std::countr_zero(m)] = 0;
    X.levels[t] = 0;
  }
  X.nextOrder = 0;
  X.foundCount = 0;
}

void parIndexClose() {
  uFree(&X.dirs);
  uFree(&X.dirsUsed);
  uFree(&X.cells);
  uFree(&X.entries);
  uFree(&X.filed);
  uFree(&X.found);
  X = {};
}

namespace {

// The lines keyed dir or beside it, from the direction table; false when
// they are too many to walk.
bool collectParallel(uint32_t dir) {
  if (dir == kAnyDir || !X.dirs) return false;
  const uint32_t keys[3] = {(dir - 1) & 0xFFFF, dir, (dir + 1) & 0xFFFF};
  if (X.dirs[keys[0]].entries + X.dirs[keys[1]].entries + X.dirs[keys[2]].entries > kDirShort) return false;
  for (uint32_t k : keys)
    for (int32_t e = X.dirs[k].head; e; e = X.entries[e].next) {
      const Entry& entry = X.entries[e];
      const Filed& f = X.filed[entry.node];
      if (f.on && f.order == entry.order) pushFound(entry.node, entry.order);
    }
  addChain(X.anyDir, kAnyDir);
  return true;
}

// The candidates into X.found; true when they are the list scan's, in list
// order already.
bool collect(int16_t type, const double* a, const double* b, const double* normal) {
  X.foundCount = 0;
  if (!indexedType(type)) return true;
  const ParNear* out;
  double lo[2], hi[2];
  if (parIndexScanAll || !X.filing[type] || !span(a, b, lo, hi)) return scanList(type, &out), true;
  const uint32_t dir = normal && type == kParLine ? dirKey(normal) : kAnyDir;
  if (collectParallel(dir)) return false;
  for (int i = 0; i < 2; ++i) lo[i] -= kParIndexReach, hi[i] += kParIndexReach;
  // A query wider than its cells hold nodes is cheaper as the list scan.
  const double budget = 16 + X.count[type] / 2.0;
  double cells = 0;
  int levels[kLevels];
  Range ranges[kLevels];
  int used = 0;
  for (uint64_t m = X.levels[type]; m; m &= m - 1, ++used) {
    levels[used] = std::countr_zero(m);
    const Range r = ranges[used] = rangeOf(lo, hi, levels[used]);
    cells += (static_cast<double>(r.x1 - r.x0) + 1) * (static_cast<double>(r.y1 - r.y0) + 1);
    if (cells > budget) return scanList(type, &out), true;
  }
  for (int i = 0; i < used; ++i) {
    const Range& r = ranges[i];
    for (int64_t x = r.x0; x <= r.x1; ++x)
      for (int64_t y = r.y0; y <= r.y1; ++y)
        if (const int32_t* head = cellHead(type, levels[i], static_cast<uint32_t>(x), static_cast<uint32_t>(y), false))
          addChain(*head, dir);
  }
  addChain(X.wide[type], dir);
  return false;
}

}  // namespace

bool parIndexScans(int16_t type) { return indexedType(type) && (parIndexScanAll || !X.filing[type]); }

int32_t parIndexCandidates(int16_t type, const double* a, const double* b, const ParNear** out,
                           const double* normal) {
  collect(type, a, b, normal);
  *out = X.found;
  return X.foundCount;
}

int32_t parIndexNear(int16_t type, const double* a, const double* b, const ParNear** out, const double* normal) {
  const bool listed = collect(type, a, b, normal);
  *out = X.found;
  if (listed) return X.foundCount;
  // A node filed in two cells of the range comes twice. Most queries find a
  // handful: those are sorted by insertion.
  ParNear* f = X.found;
  const int32_t n = X.foundCount;
  auto later = [](const ParNear& p, const ParNear& q) { return p.order > q.order; };
  if (n > 16) {
    std::sort(f, f + n, later);
  } else {
    for (int32_t i = 1; i < n; ++i)
      for (int32_t j = i; j > 0 && later(f[j], f[j - 1]); --j) std::swap(f[j], f[j - 1]);
  }
  X.foundCount = static_cast<int32_t>(
      std::unique(f, f + n, [](const ParNear& p, const ParNear& q) { return p.order == q.order; }) - f);
  *out = X.found;
  return X.foundCount;
}
