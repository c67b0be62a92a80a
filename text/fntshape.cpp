// Shape tables: a 30-byte header with the entry count (16 bits, little-endian)
// at offset 28, an index of 4-byte entries (shape number, byte length), then
// the shapes in index order, each a NUL-terminated name and its commands.
// In memory the shapes sit in one buffer; an entry gives the offset of its
// shape (the name first) and the count of its bytes, and no command reads
// past them, however the file was cut or bent.
//
// The interpreter counts in internal units of half a shape unit (every length
// read from a shape is doubled) with y upwards. Its state is the program's:
// a shape that leaves the pen down, the ratio changed or points on the stack
// hands them to the next glyph of whatever table. Only differences of the
// current point are ever used, so it wraps rather than overflows.
#include "text/fntshape.h"

#include <algorithm>
#include <array>
#include <bit>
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
// A vector byte's step: its length (high nibble) along its direction.
constexpr auto kSteps = [] {
  std::array<std::array<int8_t, 256>, 2> t{};
  for (int32_t op = 0; op < 256; ++op) {
    t[0][op] = static_cast<int8_t>((op >> 4) * kDirX[op & 15]);
    t[1][op] = static_cast<int8_t>((op >> 4) * kDirY[op & 15]);
  }
  return t;
}();
constexpr const std::array<int8_t, 256>& kStepX = kSteps[0];
constexpr const std::array<int8_t, 256>& kStepY = kSteps[1];
// Bulge of each half of an arc by the doubled bulge of the whole, per 256.
constexpr int32_t kHalfBulge[9] = {0, 127, 252, 371, 483, 587, 682, 768, 846};
constexpr int32_t kHalfCircleBulge = 1016;
constexpr int32_t kBulgeSpan = 2032;  // the midpoint rises chord × bulge ÷ this
constexpr int32_t kUnderlineDrop = 5;

ShapeTable* table(const FontRec* rec) { return static_cast<ShapeTable*>(rec->shape); }

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// An index entry whole: its number in the low half, its length in the high.
uint32_t le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// The place in the index of entry `at`.
int32_t place(const ShapeTable* t, int32_t at) { return t->order.empty() ? at : t->order[static_cast<size_t>(at)]; }

int32_t numberAt(const ShapeTable* t, int32_t at) { return le16(t->index + 4 * place(t, at)); }

// A shape's bytes, read forward to their end.
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
  int8_t s8() { return static_cast<int8_t>(*p++); }
  uint8_t u8() { return *p++; }
};

// The shape of entry `at`, whose offset is summed here on first need.
Cursor shapeAt(const ShapeTable* t, int32_t at) {
  const int32_t i = place(t, at);
  if (i >= t->placed) {
    for (int32_t k = t->placed; k <= i; ++k) t->offsets[k] = t->offsets[k - 1] + le16(t->index + 4 * (k - 1) + 2);
    t->placed = i + 1;
  }
  const uint8_t* p = t->shapes + t->offsets[i];
  return {p, p + le16(t->index + 4 * i + 2)};
}

// The commands behind the entry's name; without a NUL the shape has none.
// Names are passed over here rather than at load, where a scan of every
// name would cost more than reading the file.
Cursor commands(const ShapeTable* t, int32_t at) {
  Cursor c = shapeAt(t, at);
  c.p = std::find(c.p, c.end, 0);
  c.p += c.p < c.end;
  return c;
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

// ---- Arc geometry ------------------------------------------------------------------

// The bulge of each half of an arc: the table runs over twice the bulge and
// gives twice the half's, per 256, interpolated.
int32_t halfBulge(int32_t bulge) {
  const int32_t twice = 2 * std::min(std::abs(bulge), 1024);
  const int32_t at = std::min(twice >> 8, 7), rest = twice - at * 256;
  const int32_t half = (kHalfBulge[at] * 256 + (kHalfBulge[at + 1] - kHalfBulge[at]) * rest) / 512;
  return bulge < 0 ? -half : half;
}

// The chord ends of a bulge arc from (x0, y0) to (x1, y1), kept exact
// until they are rounded: in whole units each level's error would carry into
// the next, and the points would leave the circle by several units. Each
// level halves every chord with the same half bulge, so the levels are made
// one after the other, in place. Into `points` (the start first, the end
// exactly (x1, y1) last); gives the count of points.
constexpr int32_t kShapeBulgePoints = kShapeBulgeOutMax / 2 + 1;
int32_t splitEnds(double x0, double y0, double x1, double y1, int32_t bulge, int32_t depth, double* points) {
  points[0] = x0;
  points[1] = y0;
  points[2] = x1;
  points[3] = y1;
  int32_t n = 2;
  for (; depth > 0 && (bulge <= -64 || bulge >= 64); --depth) {
    const double k = static_cast<double>(bulge) / kBulgeSpan;
    // From the back: point i goes to 2i, the middle of its chord to 2i - 1,
    // both behind every point still to be read.
    for (int32_t i = n - 1; i > 0; --i) {
      const double ax = points[2 * i - 2], ay = points[2 * i - 1], bx = points[2 * i], by = points[2 * i + 1];
      const double dx = bx - ax, dy = by - ay;
      points[4 * i] = bx;
      points[4 * i + 1] = by;
      points[4 * i - 2] = ax + (dy * k + dx * 0.5);
      points[4 * i - 1] = ay + (dy * 0.5 - dx * k);
    }
    n = 2 * n - 1;
    bulge = halfBulge(bulge);
  }
  return n;
}

// The nearest whole unit, halves away from zero, as lround gives it for
// the values arcs make (below 2^31), without a call per chord end.
int32_t nearest(double v) {
  const int64_t whole = static_cast<int64_t>(v);
  const double rest = v - static_cast<double>(whole);
  return static_cast<int32_t>(whole + (rest >= 0.5) - (rest <= -0.5));
}

// Steps to the points behind the first, each rounded to the nearest unit;
// (ax, ay) is the pen's point in whole units, in the frame of the points.
template <class Step>
void chordsTo(const double* points, int32_t n, Step& step, int32_t& ax, int32_t& ay) {
  for (int32_t i = 1; i < n; ++i) {
    const int32_t qx = nearest(points[2 * i]), qy = nearest(points[2 * i + 1]);
    step(qx - ax, qy - ay);
    ax = qx;
    ay = qy;
  }
}

// Angles in 1/2048 turn.
constexpr double kTurnUnit = 2 * std::numbers::pi / 2048;
constexpr int32_t kOctant = 256;

// Cosine and sine of an angle in 1/2048 turn.
struct Trig {
  double cos, sin;
};
// Octant arcs start, step and end on whole octants: their values for the
// angles of four turns either side are worked out once, by the same
// expressions, so that they are the very same numbers.
constexpr int32_t kKeptOctants = 32;
const auto kOctantTrig = [] {
  std::array<Trig, 2 * kKeptOctants + 1> t{};
  for (int32_t k = -kKeptOctants; k <= kKeptOctants; ++k)
    t[k + kKeptOctants] = {std::cos(k * kOctant * kTurnUnit), std::sin(k * kOctant * kTurnUnit)};
  return t;
}();
Trig trigAt(int32_t a) {
  if (a % kOctant == 0 && a >= -kKeptOctants * kOctant && a <= kKeptOctants * kOctant)
    return kOctantTrig[a / kOctant + kKeptOctants];
  return {std::cos(a * kTurnUnit), std::sin(a * kTurnUnit)};
}
// The rise of an arc of `turn` over its half chord, tan(turn / 4), kept the
// same way for whole octants; a step is at most half a turn.
const auto kOctantRise = [] {
  std::array<double, 9> t{};
  for (int32_t k = -4; k <= 4; ++k) t[k + 4] = std::tan(k * kOctant * kTurnUnit / 4);
  return t;
}();
double riseOf(int32_t turn) {
  if (turn % kOctant == 0 && turn >= -4 * kOctant && turn <= 4 * kOctant) return kOctantRise[turn / kOctant + 4];
  return std::tan(turn * kTurnUnit / 4);
}

// The arc is followed exactly from the current point, taken to lie on it,
// and only the chord ends are rounded: every end then lies within one unit
// of the circle (chords between rounded points would carry their error
// into the points between them). Gives the point's move in (x, y). Without
// `chords` (a pen that keeps only where it ends) the arc is one step to its
// end, the same end its chords reach.
template <class Step>
void octantArc(int32_t start, int32_t sweep, int32_t radius, bool chords, Step& step, int32_t& x, int32_t& y) {
  const double r = radius;
  const Trig from = trigAt(start);
  const double cx = -r * from.cos, cy = -r * from.sin;
  int32_t ax = 0, ay = 0;
  if (!chords) {
    if (sweep != 0) {
      const Trig end = trigAt(start + sweep);
      ax = nearest(cx + r * end.cos);
      ay = nearest(cy + r * end.sin);
      step(ax, ay);
    }
    x = ax;
    y = ay;
    return;
  }
  double ex = 0, ey = 0;
  int32_t at = start;
  while (sweep != 0) {
    const int32_t turn = std::clamp(sweep, -1024, 1024);
    at += turn;
    const Trig to = trigAt(at);
    const double nx = cx + r * to.cos, ny = cy + r * to.sin;
    const int32_t bulge = nearest(riseOf(turn) * kHalfCircleBulge);
    double points[2 * kShapeBulgePoints];
    const int32_t n = splitEnds(ex, ey, nx, ny, bulge, kShapeBulgeDepth, points);
    chordsTo(points, n, step, ax, ay);
    ex = nx;
    ey = ny;
    sweep -= turn;
  }
  x = ax;
  y = ay;
}

// The chords of a bulge arc as steps, ending exactly at (dx, dy); without
// `chords`, one step there.
template <class Step>
void bulgeChords(int32_t dx, int32_t dy, int32_t bulge, int32_t depth, bool chords, Step& step) {
  if (!chords) {
    step(dx, dy);
    return;
  }
  double points[2 * kShapeBulgePoints];
  const int32_t n = splitEnds(0, 0, dx, dy, bulge, std::min(depth, kShapeBulgeDepth), points);
  int32_t px = 0, py = 0;
  chordsTo(points, n, step, px, py);
}

// ---- The interpreter ----------------------------------------------------------------

// The pen of a run, inlined. stretch() gives a pen for a stretch of steps
// all drawn or all moved that keeps what it changes in locals; keep() puts
// that back. chords() tells whether an arc's chords matter to the pen or
// only where the arc ends.
struct CallbackPen {
  struct Stretch {
    FntPen fn;
    void step(int32_t down, int32_t dx, int32_t dy) const { fn(down, dx, dy); }
  };
  FntPen fn;
  void operator()(int32_t down, int32_t dx, int32_t dy) const { fn(down, dx, dy); }
  Stretch stretch(int32_t) const { return {fn}; }
  void keep(const Stretch&) const {}
  static bool chords(int32_t) { return true; }
};

// The box takes in the measuring pen's point.
void widen(FntMeasure& m) {
  m.box[0] = std::min(m.box[0], m.x);
  m.box[1] = std::min(m.box[1], m.y);
  m.box[2] = std::max(m.box[2], m.x);
  m.box[3] = std::max(m.box[3], m.y);
}

// fntGlyphExtent's pen, inlined for measuring at load. Over a drawn
// stretch each step's start is the last one's end, taken in once; a glyph
// whose box is not kept leaves it out of its stretches.
struct MeasuringPen {
  struct Stretch {
    FntMeasure m;
    bool box;
    void step(int32_t down, int32_t dx, int32_t dy) {
      m.x += dx;
      m.y += dy;
      if (down && box) widen(m);
    }
  };
  bool box = true;
  void operator()(int32_t down, int32_t dx, int32_t dy) const { fntMeasureStep(fntMeasureState, down, dx, dy); }
  Stretch stretch(int32_t down) const {
    Stretch s{fntMeasureState, box};
    if (down && box) widen(s.m);
    return s;
  }
  void keep(const Stretch& s) const { fntMeasureState = s.m; }
  // Only a drawn stretch of a kept box widens it.
  bool chords(int32_t down) const { return down && box; }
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
  const int32_t down = fntShapeState.pen;
  auto pen = r.pen.stretch(down);
  auto step = [&pen, down](int32_t dx, int32_t dy) { pen.step(down, dx, dy); };
  int32_t x, y;
  octantArc(start, sweep, static_cast<int32_t>(r4 / 2), r.pen.chords(down), step, x, y);
  r.pen.keep(pen);
  fntShapeState.x = wrapAdd(fntShapeState.x, x);
  fntShapeState.y = wrapAdd(fntShapeState.y, y);
}

template <class Pen>
void bulgeArc(const Render<Pen>& r, int8_t dx, int8_t dy, int8_t bulge) {
  if (dx == 0 && dy == 0) return;
  const int32_t x = length(dx), y = length(dy), down = fntShapeState.pen;
  auto pen = r.pen.stretch(down);
  auto step = [&pen, down](int32_t sx, int32_t sy) { pen.step(down, sx, sy); };
  bulgeChords(x, y, bulge * 8, kShapeBulgeDepth, r.pen.chords(down), step);
  r.pen.keep(pen);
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

// A stretch of vector bytes, the first already read and carried out, the
// rest while the budget lasts. The state and the pen's own stay in locals:
// with the pen's steps and the state in memory each step would wait for the
// last one's store, and most of a glyph is such stretches.
template <class Pen>
void vectors(Render<Pen>& r, Cursor& c, uint8_t op) {
  ShapeState& s = fntShapeState;
  const int32_t down = s.pen;
  auto pen = r.pen.stretch(down);
  const bool isScaled = s.scaled;
  const int64_t num = s.num, den = s.den;
  int32_t x = s.x, y = s.y;
  // An exhausted budget stops the stretch, for the caller to find and tell.
  const uint8_t* const from = c.p;
  const uint8_t* const limit = from + std::min<size_t>(static_cast<size_t>(r.budget), static_cast<size_t>(c.end - from));
  for (;;) {
    int32_t dx = kStepX[op], dy = kStepY[op];
    if (isScaled) {
      dx = static_cast<int32_t>(dx * num / den);
      dy = static_cast<int32_t>(dy * num / den);
    }
    pen.step(down, dx, dy);
    x = wrapAdd(x, dx);
    y = wrapAdd(y, dy);
    if (c.p == limit || *c.p < 16) break;
    op = *c.p++;
  }
  r.pen.keep(pen);
  s.x = x;
  s.y = y;
  r.budget -= static_cast<int32_t>(c.p - from);
}

// The shape of entry `at`, for `code`.
template <class Pen>
void runAt(Render<Pen>& r, int32_t code, int32_t at, int32_t depth) {
  const ShapeTable* t = table(r.rec);
  Cursor c = commands(t, at);
  const int32_t startX = fntShapeState.x, startY = fntShapeState.y;
  int32_t skip = 0;
  while (c.p < c.end) {
    if (--r.budget < 0) {
      print("[fntACRender] shape %03d runs too long\n", code);
      r.stopped = true;
      return;
    }
    const bool carry = skip <= 0;
    skip = 0;
    const uint8_t op = c.u8();
    if (op >> 4) {
      if (carry) vectors(r, c, op);
      continue;
    }
    if (!command(r, c, op, code, depth, carry, skip)) break;
    if (r.stopped) return;
  }
  underline(r, code, startX, startY);
}

template <class Pen>
void run(Render<Pen>& r, int32_t code, int32_t depth) {
  code = mapCode(code);
  const int32_t at = fntShapeFind(r.rec, code);
  if (at >= 0) runAt(r, code, at, depth);
}

}  // namespace

// ---- Lookup ----------------------------------------------------------------------

ShapeEntry fntShapeEntry(const ShapeTable* t, int32_t at) {
  const Cursor c = shapeAt(t, at);
  return {numberAt(t, at), static_cast<uint16_t>(c.end - c.p), static_cast<uint32_t>(c.p - t->shapes)};
}

int32_t fntShapeFind(const FontRec* rec, int32_t code) {
  ShapeTable* t = table(rec);
  if (!t) return -1;
  const bool cached = code >= 0 && code < kShapeCacheSize;
  if (cached && t->cache[code] != 0) return t->cache[code];
  // The first entry of the number: the file's first of it.
  int32_t lo = 0, hi = t->entryCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (numberAt(t, mid) < code) lo = mid + 1;
    else hi = mid;
  }
  const int32_t at = lo < t->entryCount && numberAt(t, lo) == code ? lo : -1;
  if (cached) t->cache[code] = at;
  return at;
}

// ---- Drawing -----------------------------------------------------------------------

void fntACRender(const FontRec* rec, int32_t code, FntPen pen) {
  if (!rec || !table(rec) || !pen) return;
  Render<CallbackPen> r{rec, {pen}, kShapeCommandBudget, false};
  run(r, code, 0);
}

// ---- Arcs --------------------------------------------------------------------------

void fntOctantArc(int32_t start, int32_t sweep, int32_t radius, FntPen penCb, int32_t pen, int32_t* x, int32_t* y) {
  auto step = [penCb, pen](int32_t dx, int32_t dy) { penCb(pen, dx, dy); };
  int32_t mx, my;
  octantArc(start, sweep, radius, true, step, mx, my);
  *x = wrapAdd(*x, mx);
  *y = wrapAdd(*y, my);
}

void fntBulge(int32_t dx, int32_t dy, int32_t bulge, FntPen penCb, int32_t pen) {
  auto step = [penCb, pen](int32_t sx, int32_t sy) { penCb(pen, sx, sy); };
  bulgeChords(dx, dy, bulge, kShapeBulgeDepth, true, step);
}

int32_t fntBulgeSplit(int32_t dx, int32_t dy, int32_t bulge, int32_t depth, int32_t* out) {
  int32_t n = 0;
  auto step = [out, &n](int32_t sx, int32_t sy) {
    out[n++] = sx;
    out[n++] = sy;
  };
  bulgeChords(dx, dy, bulge, depth, true, step);
  return n;
}

// ---- Loading -----------------------------------------------------------------------

namespace {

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

// Files up to this size get a buffer of their whole size at once. A larger
// one has its header read first, so that no more is read than its index can
// ask for.
constexpr long kShapeWholeRead = 4 << 20;

// The entry count the header gives.
int32_t entriesIn(const uint8_t* header) { return le16(header + kShapeCountOffset); }

// What the walk over the used index finds.
struct IndexSums {
  uint32_t lengths;  // of every used shape
  bool backwards;    // a number below the one before it
};

// The walk runs over every entry of a large table: where the processor
// has them, with vectors twice as wide.
#if defined(__x86_64__)
#define KX_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define KX_WIDE_VECTORS
#endif

// At most 16368 lengths of 16 bits: the sum fits 32 bits. A number below
// the one before gives a negative difference, which leaves its sign in
// `down`. Whole entries at a time, with no more than sums, the loop
// vectorises; 16 bits at a time it did not.
KX_WIDE_VECTORS IndexSums walkIndex(const uint8_t* p, size_t n) {
  uint32_t sum = n > 0 ? le32(p) >> 16 : 0;
  int32_t down = 0;
  for (size_t i = 1; i < n; ++i) {
    const uint32_t entry = le32(p + 4 * i), before = le32(p + 4 * i - 4);
    sum += entry >> 16;
    down |= static_cast<int32_t>(entry & 0xFFFF) - static_cast<int32_t>(before & 0xFFFF);
  }
  return {sum, down < 0};
}

// Reads the file, `left` bytes at most, into one buffer and walks its
// index; the walk's sums in `sums`. A file up to kShapeWholeRead comes in
// one read. A larger one has its header and index read first, then its
// shapes, no further than the index asks. Gives the bytes read, or 0 when
// the file holds less than its index asks for.
size_t readFile(std::FILE* f, long left, ShapeTable* t, IndexSums& sums) {
  if (left < kShapeHeaderSize) return 0;
  size_t cap = static_cast<size_t>(left), got = 0;
  if (left <= kShapeWholeRead) {
    t->bytes = std::make_unique_for_overwrite<uint8_t[]>(cap);
    if (std::fread(t->bytes.get(), 1, cap, f) != cap) return 0;
    got = cap;
  } else {
    uint8_t header[kShapeHeaderSize];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) return 0;
    const size_t count = static_cast<size_t>(entriesIn(header));
    const size_t used = std::min<size_t>(count, kShapeEntryMax);
    cap = std::min(cap, kShapeHeaderSize + 4 * count + used * 0xFFFF);
    t->bytes = std::make_unique_for_overwrite<uint8_t[]>(cap);
    std::memcpy(t->bytes.get(), header, sizeof header);
    const size_t first = std::min<size_t>(cap, kShapeHeaderSize + 4 * kShapeEntryMax);
    if (std::fread(t->bytes.get() + sizeof header, 1, first - sizeof header, f) != first - sizeof header) return 0;
    got = first;
  }
  const uint8_t* bytes = t->bytes.get();
  const size_t count = static_cast<size_t>(entriesIn(bytes));
  const size_t indexBytes = 4 * count;
  // The used entries lie inside what was read when the whole index does.
  if (cap - kShapeHeaderSize < indexBytes) return 0;
  sums = walkIndex(bytes + kShapeHeaderSize, std::min<size_t>(count, kShapeEntryMax));
  // The shapes begin behind the whole index, used or not.
  const size_t need = kShapeHeaderSize + indexBytes + sums.lengths;
  if (need > cap) return 0;
  if (need > got) {
    if (std::fread(t->bytes.get() + got, 1, need - got, f) != need - got) return 0;
    got = need;
  }
  return got;
}

// The index, the shapes, their order and the description in the bytes read.
void readBody(int32_t count, int32_t used, bool backwards, ShapeTable* t) {
  const size_t n = static_cast<size_t>(used);
  t->index = t->bytes.get() + kShapeHeaderSize;
  t->shapes = t->index + 4 * static_cast<size_t>(count);
  // The offsets are summed when a shape is first looked at.
  t->offsets = std::make_unique_for_overwrite<uint32_t[]>(std::max<size_t>(n, 1));
  t->offsets[0] = 0;
  t->placed = 1;
  // Numbers that run backwards anywhere: the entries are put in order once.
  if (backwards) {
    const uint8_t* p = t->index;
    t->order.resize(n);
    for (size_t i = 0; i < n; ++i) t->order[i] = static_cast<uint16_t>(i);
    std::stable_sort(t->order.begin(), t->order.end(),
                     [p](uint16_t a, uint16_t b) { return le16(p + 4 * a) < le16(p + 4 * b); });
  }
  // The description is the name of the first shape 0, first in order.
  if (n > 0 && numberAt(t, 0) == 0) {
    const Cursor c = shapeAt(t, 0);
    const size_t length = static_cast<size_t>(std::find(c.p, c.end, 0) - c.p);
    t->description.assign(reinterpret_cast<const char*>(c.p), std::min<size_t>(length, kShapeDescriptionMax));
  }
}

// What fntGlyphExtent gives for the code, whose shape is entry `at`, its pen
// inlined: a call per pen move would cost more than the rest of the load.
// The box only when asked for.
int32_t measureGlyph(const FontRec* rec, int32_t code, int32_t at, int8_t* extent) {
  fntMeasureState = FntMeasure{};
  Render<MeasuringPen> r{rec, {extent != nullptr}, kShapeCommandBudget, false};
  runAt(r, code, at, 0);
  if (extent) fntExtentBytes(fntMeasureState, extent);
  return fntMeasureState.x;
}

// Heights from the first shape, advances and extents measured, digit height.
void measure(FontRec* rec, ShapeTable* t) {
  rec->above = rec->below = 0;
  const int32_t n = t->entryCount;
  if (n > 0) {
    const Cursor c = commands(t, 0);
    if (c.has(1)) rec->above = static_cast<int16_t>(2 * c.p[0]);
    if (c.has(2)) rec->below = static_cast<int16_t>(2 * c.p[1]);
  }
  std::memset(rec->advance, 0, sizeof rec->advance);
  const FntMeasure saved = fntMeasureState;
  // Entries in order, the first passed over; a lookup of a number finds the
  // first of its entries, and a code drawn as another's shape looks that up.
  int32_t first = 0;
  for (int32_t at = 1; at < n; ++at) {
    const int32_t code = numberAt(t, at);
    if (code >= 256) break;
    if (code != numberAt(t, at - 1)) first = at;
    int32_t shape = first;
    if (mapCode(code) != code) shape = fntShapeFind(rec, mapCode(code));
    else if (code < kShapeCacheSize) t->cache[code] = first;
    if (shape < 0) continue;
    int8_t* extent = code < kShapeCacheSize ? t->extent[code] : nullptr;
    rec->advance[code] = static_cast<int16_t>(measureGlyph(rec, mapCode(code), shape, extent));
  }
  fntMeasureState = saved;
  int16_t top = 0;
  for (int32_t code = '0'; code <= '9'; ++code) top = std::max<int16_t>(top, t->extent[code][3]);
  rec->digitHeight = top ? top : rec->above;
}

// The table from the file's current place, `left` bytes before its end.
int32_t readTable(std::FILE* f, long left, const char* path, FontRec* rec) {
  auto t = std::make_unique<ShapeTable>();
  IndexSums sums{};
  if (readFile(f, left, t.get(), sums) == 0) return FE_IOERROR;
  const int32_t count = entriesIn(t->bytes.get());
  int32_t used = count;
  if (count > kShapeEntryMax) {
    uError(0, "WToo many entries in shape table [^0]", path);
    used = kShapeEntryMax;
  }
  t->entryCount = static_cast<uint16_t>(used);
  readBody(count, used, sums.backwards, t.get());
  rec->kind = kFntKindShape;
  rec->isSystem = 0;
  rec->shape = t.release();
  measure(rec, table(rec));
  return 0;
}

}  // namespace

int32_t fntReadShape(std::FILE* f, const char* path, FontRec* rec) { return readTable(f, remaining(f), path, rec); }

int32_t fntLoadShapeFile(const char* path, FontRec* rec) {
  std::FILE* f = mi_fopen(path, static_cast<int32_t>(std::strlen(path)), "rb");
  if (!f) return FE_IOERROR;
  // The reader asks for large pieces: unbuffered, each goes straight from
  // the system into its place, never through a buffer of the library's
  // between.
  std::setvbuf(f, nullptr, _IONBF, 0);
  struct stat st;
  const long size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long>(st.st_size) : -1;
  const int32_t rc = readTable(f, size >= 0 ? size : remaining(f), path, rec);
  std::fclose(f);
  return rc;
}

void fntFreeShape(FontRec* rec) {
  delete table(rec);
  rec->shape = nullptr;
}
