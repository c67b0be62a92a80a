// Shape tables: a 30-byte header with the entry count (16 bits, little-endian)
// at offset 28, an index of 4-byte entries (shape number, byte length), then
// the shapes in index order, each a NUL-terminated name and its commands.
// In memory the shapes sit in blocks of a little over 32 KB that never split a
// shape; an entry holds its block, the offset of its shape (the name first)
// and the count of its bytes, and no command reads past them, however the
// file was cut or bent.
//
// The interpreter counts in internal units of half a shape unit (every length
// read from a shape is doubled) with y upwards. Its state is the program's:
// a shape that leaves the pen down, the ratio changed or points on the stack
// hands them to the next glyph of whatever table. Only differences of the
// current point are ever used, so it wraps rather than overflows.
#include "text/fntshape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <sys/stat.h>

#include "base/log.h"
#include "base/message.h"
#include "base/mifile.h"
#include "fe/obj.h"

ShapeState fntShapeState;
bool fntShapeUnderline = false;

void fntShapeStateReset() { fntShapeState = ShapeState{}; }

namespace {

// Steps per direction, in internal units.
constexpr int8_t kDirX[16] = {2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1, 0, 1, 2, 2};
constexpr int8_t kDirY[16] = {0, 1, 2, 2, 2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1};
// Bulge of each half of an arc by the doubled bulge of the whole, per 256.
constexpr int32_t kHalfBulge[9] = {0, 127, 252, 371, 483, 587, 682, 768, 846};
constexpr int32_t kHalfCircleBulge = 1016;
constexpr int32_t kBulgeSpan = 2032;  // the midpoint rises chord × bulge ÷ this
constexpr int32_t kUnderlineDrop = 5;

ShapeTable* table(const FontRec* rec) { return static_cast<ShapeTable*>(rec->shape); }

// The bytes of one shape's commands.
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
  int8_t s8() { return static_cast<int8_t>(*p++); }
  uint8_t u8() { return *p++; }
};

// The commands behind the entry's name; without a NUL the shape has none.
// Names are passed over here rather than at load, where a scan of every
// name would cost more than reading the file.
Cursor commands(const ShapeTable* t, const ShapeEntry& e) {
  const uint8_t* p = t->blocks[e.block].data + e.offset;
  const uint8_t* end = p + e.length;
  p = std::find(p, end, 0);
  return {p + (p < end), end};
}

int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The codes a keyboard gives for signs the tables keep elsewhere.
int32_t mapCode(int32_t code) {
  switch (code) {
    case 176: return 127;  // degree
    case 177: return 128;  // plus-minus
    case 216: return 129;  // diameter
    case 173: return '-';  // soft hyphen
    default: return code;
  }
}

int64_t scaled(int64_t v) {
  const ShapeState& s = fntShapeState;
  return s.scaled ? v * s.num / s.den : v;
}

// A doubled file length, scaled: at most 254 × kShapeScaleMax, well inside 32 bits.
int32_t length(int8_t v) { return static_cast<int32_t>(scaled(2 * static_cast<int64_t>(v))); }

template <class Pen>
void move(const Pen& pen, int32_t down, int32_t dx, int32_t dy) {
  pen(down, dx, dy);
  fntShapeState.x = wrapAdd(fntShapeState.x, dx);
  fntShapeState.y = wrapAdd(fntShapeState.y, dy);
}

// The pen of a run: any callable, inlined, with the callback behind it for
// the arcs.
struct CallbackPen {
  FntPen fn;
  void operator()(int32_t down, int32_t dx, int32_t dy) const { fn(down, dx, dy); }
};
// fntGlyphExtent's pen, inlined for measuring at load.
struct MeasuringPen {
  FntPen fn = fntMeasurePen;
  void operator()(int32_t down, int32_t dx, int32_t dy) const { fntMeasureStep(fntMeasureState, down, dx, dy); }
};

// One glyph's run through its shapes and subshapes.
template <class Pen>
struct Render {
  const FontRec* rec;
  Pen pen;
  int32_t budget;
  bool stopped;
};

void ratio(int32_t code, int32_t command, int8_t c) {
  ShapeState& s = fntShapeState;
  int64_t num = s.num, den = s.den;
  (command == 3 ? den : num) *= c;
  if (den == 0) den = 1;
  else if (den != 1 && num % den == 0) {
    num /= den;
    den = 1;
  }
  if (std::abs(num) > kShapeScaleMax || std::abs(den) > kShapeScaleMax) {
    print("[fntACRender] scale out of range in shape %03d\n", code);
    return;
  }
  s.num = num;
  s.den = den;
  s.scaled = !(num == 1 && den == 1);
}

// Codes 10 and 11: the octant byte's sign gives the direction, bits
// 4 to 6 of its size the start octant, bits 0 to 2 the octant count (0: 8).
template <class Pen>
void arc(const Render<Pen>& r, int32_t code, int32_t startOffset, int32_t endOffset, int32_t radius, int8_t octants,
         bool fractional) {
  const int32_t size = std::abs(static_cast<int32_t>(octants));
  const int32_t octant = size >> 4 & 7, count = (size & 7) ? (size & 7) : 8;
  const int32_t start = octant * 256 + startOffset;
  int32_t sweep = count * 256 - startOffset + endOffset;
  if (octants < 0) sweep = fractional ? -count * 256 - endOffset - startOffset : -count * 256;
  const int64_t r4 = std::clamp<int64_t>(scaled(4 * static_cast<int64_t>(radius)), -2 * int64_t{kShapeRadiusMax},
                                         2 * int64_t{kShapeRadiusMax});
  // A line per arc would flood the log: only while tracing.
  if (uDebugFlags())
    print("[fntACRender] octant arc %c: %d %d %d\n", code, start, sweep, static_cast<int32_t>(r4));
  fntOctantArc(start, sweep, static_cast<int32_t>(r4 / 2), r.pen.fn, fntShapeState.pen, &fntShapeState.x,
               &fntShapeState.y);
}

template <class Pen>
void bulgeArc(const Render<Pen>& r, int8_t dx, int8_t dy, int8_t bulge) {
  if (dx == 0 && dy == 0) return;
  const int32_t x = length(dx), y = length(dy);
  fntBulge(x, y, bulge * 8, r.pen.fn, fntShapeState.pen);
  fntShapeState.x = wrapAdd(fntShapeState.x, x);
  fntShapeState.y = wrapAdd(fntShapeState.y, y);
}

template <class Pen>
void run(Render<Pen>& r, int32_t code, int32_t depth);

// Code 7: a subshape by its code, or an extended code passed over.
template <class Pen>
void subshape(Render<Pen>& r, Cursor& c, int32_t code, int32_t depth, bool carry) {
  if (!c.has(1)) {
    c.p = c.end;
    return;
  }
  const uint8_t n = c.u8();
  if (n == 0) {
    print("extended shape code\n");
    c.p += std::min<size_t>(6, static_cast<size_t>(c.end - c.p));
    return;
  }
  if (!carry) return;
  if (depth >= kShapeDepthMax) {
    print("[fntACRender] subshapes nested too deep in shape %03d\n", code);
    r.stopped = true;
    return;
  }
  run(r, n, depth + 1);
}

// The end of a run: underlined, a line under what the run drew.
template <class Pen>
void underline(const Render<Pen>& r, int32_t code, int32_t startX, int32_t startY) {
  if (!fntShapeUnderline || code == ' ') return;
  const int32_t x = fntShapeState.x, y = fntShapeState.y;
  r.pen(0, wrapAdd(startX, -x), wrapAdd(wrapAdd(startY, -y), -kUnderlineDrop));
  r.pen(1, wrapAdd(x, -startX), 0);
  r.pen(0, 0, kUnderlineDrop);
}

// One command with high nibble 0, its bytes consumed whether carried out or
// not; false at the end of the shape.
template <class Pen>
bool command(Render<Pen>& r, Cursor& c, uint8_t op, int32_t code, int32_t depth, bool carry, int32_t& skip) {
  ShapeState& s = fntShapeState;
  // Operand bytes a command needs; a shape cut inside them ends there.
  static constexpr uint8_t kOperands[16] = {0, 0, 0, 1, 1, 0, 0, 0, 2, 0, 2, 5, 3, 0, 0, 0};
  if (!c.has(kOperands[op])) {
    c.p = c.end;
    return true;
  }
  switch (op) {
    case 0:
      return !carry;
    case 1:
      if (carry) s.pen = 1;
      break;
    case 2:
      if (carry) s.pen = 0;
      break;
    case 3:
    case 4: {
      const int8_t k = c.s8();
      if (carry) ratio(code, op, k);
      break;
    }
    case 5:
      if (!carry) break;
      if (s.depth >= kShapeStackMax) {
        print("Position stack overflow in shape %03d\n", code);
        break;
      }
      s.stack[s.depth][0] = s.x;
      s.stack[s.depth][1] = s.y;
      ++s.depth;
      break;
    case 6:
      if (!carry) break;
      if (s.depth == 0) {
        print("Position stack underflow in shape %03d\n", code);
        break;
      }
      --s.depth;
      move(r.pen, 0, wrapAdd(s.stack[s.depth][0], -s.x), wrapAdd(s.stack[s.depth][1], -s.y));
      break;
    case 7:
      subshape(r, c, code, depth, carry);
      break;
    case 8: {
      const int8_t dx = c.s8(), dy = c.s8();
      if (carry) move(r.pen, s.pen, length(dx), length(dy));
      break;
    }
    case 9:
      while (c.has(2)) {
        const int8_t dx = c.s8(), dy = c.s8();
        if (dx == 0 && dy == 0) break;
        if (carry) move(r.pen, s.pen, length(dx), length(dy));
      }
      break;
    case 10: {
      const int8_t radius = c.s8(), octants = c.s8();
      if (carry) arc(r, code, 0, 0, radius, octants, false);
      s.pen = 0;
      break;
    }
    case 11: {
      const uint8_t from = c.u8(), to = c.u8();
      const int8_t high = c.s8(), low = c.s8(), octants = c.s8();
      if (carry) arc(r, code, from, to, high * 256 + low, octants, true);
      s.pen = 0;
      break;
    }
    case 12: {
      const int8_t dx = c.s8(), dy = c.s8(), bulge = c.s8();
      if (carry) bulgeArc(r, dx, dy, bulge);
      s.pen = 0;
      break;
    }
    case 13:
      while (c.has(3)) {
        const int8_t dx = c.s8(), dy = c.s8(), bulge = c.s8();
        if (dx == 0 && dy == 0) break;
        if (carry) bulgeArc(r, dx, dy, bulge);
      }
      s.pen = 0;
      break;
    case 14:
      if (carry) skip = 1;
      break;
    default:
      break;
  }
  return true;
}

template <class Pen>
void run(Render<Pen>& r, int32_t code, int32_t depth) {
  code = mapCode(code);
  const int32_t at = fntShapeFind(r.rec, code);
  if (at < 0) return;
  const ShapeTable* t = table(r.rec);
  const ShapeEntry& e = t->entries[static_cast<size_t>(at)];
  Cursor c = commands(t, e);
  const int32_t startX = fntShapeState.x, startY = fntShapeState.y;
  int32_t skip = 0;
  while (c.p < c.end) {
    if (--r.budget < 0) {
      print("[fntACRender] shape %03d runs too long\n", code);
      r.stopped = true;
    }
    if (r.stopped) return;
    if (skip < 0) skip = 0;
    const bool carry = --skip < 0;
    const uint8_t op = c.u8();
    if (op >> 4) {
      const int32_t n = op >> 4, dir = op & 15;
      if (carry)
        move(r.pen, fntShapeState.pen, static_cast<int32_t>(scaled(n * kDirX[dir])),
             static_cast<int32_t>(scaled(n * kDirY[dir])));
      continue;
    }
    if (!command(r, c, op, code, depth, carry, skip)) break;
    if (r.stopped) return;
  }
  underline(r, code, startX, startY);
}

}  // namespace

// ---- Lookup ----------------------------------------------------------------------

int32_t fntShapeFind(const FontRec* rec, int32_t code) {
  ShapeTable* t = table(rec);
  if (!t) return -1;
  const bool cached = code >= 0 && code < kShapeCacheSize;
  if (cached && t->cache[code] != 0) return t->cache[code];
  const auto& e = t->entries;
  auto it = std::lower_bound(e.begin(), e.end(), code, [](const ShapeEntry& a, int32_t n) { return a.number < n; });
  const int32_t at = it != e.end() && it->number == code ? static_cast<int32_t>(it - e.begin()) : -1;
  if (cached) t->cache[code] = at;
  return at;
}

// ---- Interpreter -------------------------------------------------------------------

void fntACRender(const FontRec* rec, int32_t code, FntPen pen) {
  if (!rec || !table(rec) || !pen) return;
  Render<CallbackPen> r{rec, {pen}, kShapeCommandBudget, false};
  run(r, code, 0);
}

// ---- Arcs --------------------------------------------------------------------------

namespace {

// The bulge of each half of an arc: the table runs over twice the bulge and
// gives twice the half's, per 256, interpolated.
int32_t halfBulge(int32_t bulge) {
  const int32_t twice = 2 * std::min(std::abs(bulge), 1024);
  const int32_t at = std::min(twice >> 8, 7), rest = twice - at * 256;
  const int32_t half = (kHalfBulge[at] * 256 + (kHalfBulge[at + 1] - kHalfBulge[at]) * rest) / 512;
  return bulge < 0 ? -half : half;
}

// The ends of the chords from (x, y), kept exact until they are rounded: in
// whole units each level's error would carry into the next, and the points
// would leave the circle by several units.
void splitEnds(double x, double y, double dx, double dy, int32_t bulge, int32_t depth, double* ends, int32_t& n) {
  if (depth <= 0 || (bulge > -64 && bulge < 64)) {
    ends[n++] = x + dx;
    ends[n++] = y + dy;
    return;
  }
  const int32_t half = halfBulge(bulge);
  const double hx = dy * bulge / kBulgeSpan + dx / 2, hy = dy / 2 - dx * bulge / kBulgeSpan;
  splitEnds(x, y, hx, hy, half, depth - 1, ends, n);
  splitEnds(x + hx, y + hy, dx - hx, dy - hy, half, depth - 1, ends, n);
}

int32_t nearest(double v) { return static_cast<int32_t>(std::lround(v)); }

// Pen calls to the chord ends, each rounded to the nearest unit; (ax, ay)
// is the pen's point in whole units, in the frame of the ends.
void chordsTo(const double* ends, int32_t n, FntPen penCb, int32_t pen, int32_t& ax, int32_t& ay) {
  for (int32_t i = 0; i < n; i += 2) {
    const int32_t qx = nearest(ends[i]), qy = nearest(ends[i + 1]);
    penCb(pen, qx - ax, qy - ay);
    ax = qx;
    ay = qy;
  }
}

}  // namespace

// The arc is followed exactly from the current point, taken to lie on it,
// and only the chord ends are rounded: every end then lies within one unit
// of the circle (chords between rounded points would carry their error
// into the points between them).
void fntOctantArc(int32_t start, int32_t sweep, int32_t radius, FntPen penCb, int32_t pen, int32_t* x, int32_t* y) {
  constexpr double kUnit = 2 * std::numbers::pi / 2048;
  const double r = radius;
  const double cx = -r * std::cos(start * kUnit), cy = -r * std::sin(start * kUnit);
  double ex = 0, ey = 0;
  int32_t ax = 0, ay = 0, at = start;
  while (sweep != 0) {
    const int32_t step = std::clamp(sweep, -1024, 1024);
    at += step;
    const double nx = cx + r * std::cos(at * kUnit), ny = cy + r * std::sin(at * kUnit);
    // The rise of an arc of angle a over its half chord is tan(a / 4).
    const int32_t bulge = nearest(std::tan(step * kUnit / 4) * kHalfCircleBulge);
    double ends[kShapeBulgeOutMax];
    int32_t n = 0;
    splitEnds(ex, ey, nx - ex, ny - ey, bulge, kShapeBulgeDepth, ends, n);
    chordsTo(ends, n, penCb, pen, ax, ay);
    ex = nx;
    ey = ny;
    sweep -= step;
  }
  *x = wrapAdd(*x, ax);
  *y = wrapAdd(*y, ay);
}

void fntBulge(int32_t dx, int32_t dy, int32_t bulge, FntPen penCb, int32_t pen) {
  int32_t out[kShapeBulgeOutMax];
  const int32_t n = fntBulgeSplit(dx, dy, bulge, kShapeBulgeDepth, out);
  for (int32_t i = 0; i < n; i += 2) penCb(pen, out[i], out[i + 1]);
}

int32_t fntBulgeSplit(int32_t dx, int32_t dy, int32_t bulge, int32_t depth, int32_t* out) {
  double ends[kShapeBulgeOutMax];
  int32_t n = 0;
  splitEnds(0, 0, dx, dy, bulge, std::min(depth, kShapeBulgeDepth), ends, n);
  ends[n - 2] = dx;
  ends[n - 1] = dy;
  int32_t px = 0, py = 0;
  for (int32_t i = 0; i < n; i += 2) {
    const int32_t qx = nearest(ends[i]), qy = nearest(ends[i + 1]);
    out[i] = qx - px;
    out[i + 1] = qy - py;
    px = qx;
    py = qy;
  }
  return n;
}

// ---- Loading -----------------------------------------------------------------------

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What one walk of the index learns beside the entries.
struct IndexWalk {
  size_t total = 0;    // bytes of all the shapes
  bool sorted = true;  // numbers never run backwards
  int32_t zero = -1;   // the first shape 0
};

// Reads the index entries in use, assigning each its block and its offset
// there, in one walk.
bool readIndex(std::FILE* f, int32_t count, int32_t used, ShapeTable* t, IndexWalk& w) {
  const size_t size = 4 * static_cast<size_t>(used);
  auto index = std::make_unique_for_overwrite<uint8_t[]>(size);
  if (size > 0 && std::fread(index.get(), 1, size, f) != size) return false;
  // The shapes begin behind the whole index, used or not.
  if (count > used && std::fseek(f, 4L * (count - used), SEEK_CUR) != 0) return false;
  // Sized without filling, then written through local pointers with no call
  // in the walk: with push_back the vector's end, and around a call the
  // walk's locals, would go to memory and back every entry.
  t->entries.resize(static_cast<size_t>(used));
  ShapeEntry* e = t->entries.data();
  auto sizes = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(used) + 1);
  const uint8_t* p = index.get();
  uint32_t fill = 0;
  uint16_t block = 0;
  int32_t last = -1, zero = -1;
  bool sorted = true;
  size_t total = 0;
  for (int32_t i = 0; i < used; ++i, ++e, p += 4) {
    if (fill > kShapeBlockFill) {
      sizes[block++] = fill;
      total += fill;
      fill = 0;
    }
    const int32_t number = le16(p);
    const uint16_t length = le16(p + 2);
    *e = {number, block, length, fill};
    fill += length;
    sorted &= number >= last;
    if (number == 0 && zero < 0) zero = i;
    last = number;
  }
  if (used > 0) {
    sizes[block] = fill;
    t->blocks.resize(static_cast<size_t>(block) + 1);
    for (size_t k = 0; k <= block; ++k) t->blocks[k] = {sizes[k], nullptr};
  }
  w = {total + fill, sorted, zero};
  return true;
}

// The bytes left in the file from where it stands, or -1: a file on disk
// asks the system for its size, a stream without one seeks to its end and back.
long remaining(std::FILE* f) {
  const long at = std::ftell(f);
  if (at < 0) return -1;
  struct stat st;
  const int fd = fileno(f);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return st.st_size >= at ? st.st_size - at : -1;
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (std::fseek(f, at, SEEK_SET) != 0 || end < at) return -1;
  return end - at;
}

// Every block in one read into one buffer. A file holding fewer bytes than
// its index claims fails before anything is allocated.
bool readBlocks(std::FILE* f, ShapeTable* t, const IndexWalk& w) {
  if (w.total > 0) {
    const long left = remaining(f);
    if (left < 0 || static_cast<size_t>(left) < w.total) return false;
    t->bytes = std::make_unique_for_overwrite<uint8_t[]>(w.total);
    if (std::fread(t->bytes.get(), 1, w.total, f) != w.total) return false;
  }
  size_t at = 0;
  for (ShapeBlock& b : t->blocks) {
    b.data = t->bytes.get() + at;
    at += b.size;
  }
  // The description is the name of the first shape 0.
  if (w.zero >= 0) {
    const ShapeEntry& e = t->entries[static_cast<size_t>(w.zero)];
    const uint8_t* shape = t->blocks[e.block].data + e.offset;
    const size_t n = static_cast<size_t>(std::find(shape, shape + e.length, 0) - shape);
    t->description.assign(reinterpret_cast<const char*>(shape), std::min<size_t>(n, kShapeDescriptionMax));
  }
  if (!w.sorted)
    std::stable_sort(t->entries.begin(), t->entries.end(),
                     [](const ShapeEntry& a, const ShapeEntry& b) { return a.number < b.number; });
  return true;
}

// What fntGlyphExtent gives, its pen inlined: a call per pen move would
// cost more than the rest of the load.
int32_t measureGlyph(const FontRec* rec, int32_t code, int8_t extent[4]) {
  fntMeasureState = FntMeasure{};
  Render<MeasuringPen> r{rec, {}, kShapeCommandBudget, false};
  run(r, code, 0);
  fntExtentBytes(fntMeasureState, extent);
  return fntMeasureState.x;
}

// Heights from the first shape, advances and extents measured, digit height.
void measure(FontRec* rec, ShapeTable* t) {
  rec->above = rec->below = 0;
  if (!t->entries.empty()) {
    const Cursor c = commands(t, t->entries.front());
    if (c.has(1)) rec->above = static_cast<int16_t>(2 * c.p[0]);
    if (c.has(2)) rec->below = static_cast<int16_t>(2 * c.p[1]);
  }
  std::memset(rec->advance, 0, sizeof rec->advance);
  const FntMeasure saved = fntMeasureState;
  for (size_t i = 1; i < t->entries.size() && t->entries[i].number < 256; ++i) {
    const int32_t code = t->entries[i].number;
    int8_t extent[4];
    rec->advance[code] = static_cast<int16_t>(measureGlyph(rec, code, extent));
    if (code < kShapeCacheSize) std::memcpy(t->extent[code], extent, sizeof extent);
  }
  fntMeasureState = saved;
  int16_t top = 0;
  for (int32_t code = '0'; code <= '9'; ++code) top = std::max<int16_t>(top, t->extent[code][3]);
  rec->digitHeight = top ? top : rec->above;
}

}  // namespace

int32_t fntReadShape(std::FILE* f, const char* path, FontRec* rec) {
  uint8_t header[kShapeHeaderSize];
  if (std::fread(header, 1, sizeof header, f) != sizeof header) return FE_IOERROR;
  const int32_t count = le16(header + kShapeCountOffset);
  int32_t used = count;
  if (count > kShapeEntryMax) {
    uError(0, "WToo many entries in shape table [^0]", path);
    used = kShapeEntryMax;
  }
  auto t = std::make_unique<ShapeTable>();
  IndexWalk w;
  if (!readIndex(f, count, used, t.get(), w) || !readBlocks(f, t.get(), w)) return FE_IOERROR;
  t->entryCount = static_cast<uint16_t>(used);
  rec->kind = kFntKindShape;
  rec->isSystem = 0;
  rec->shape = t.release();
  measure(rec, table(rec));
  return 0;
}

int32_t fntLoadShapeFile(const char* path, FontRec* rec) {
  std::FILE* f = mi_fopen(path, static_cast<int32_t>(std::strlen(path)), "rb");
  if (!f) return FE_IOERROR;
  // The reader asks for whole parts (header, index, every shape): unbuffered,
  // each goes straight from the system into its place, never through a
  // buffer of the library's between.
  std::setvbuf(f, nullptr, _IONBF, 0);
  const int32_t rc = fntReadShape(f, path, rec);
  std::fclose(f);
  return rc;
}

void fntFreeShape(FontRec* rec) {
  delete table(rec);
  rec->shape = nullptr;
}
