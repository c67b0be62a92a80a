// Claris CAD reader, the object records.
//
// Each layer's object list is a run of 32-byte headers; an object with a
// data record (flag 0x4000) finds it in S6 through the offset its data word
// names. Every read below goes through `Bytes`, a bounded view of one
// buffer: a header, record or string that would leave its buffer skips that
// object only, and a header past the end of its list ends that layer. The
// points and characters the objects take are also counted against the sizes
// of S6 and S7, so that headers pointing at one record many times cannot
// make the walk allocate without bound. Arithmetic on fixed values is done
// in 64 bits, so that no sum of file values can overflow.
#include "plugins/CadImport/cadobj.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "plugins/CadImport/cadhost.h"

namespace {

// The low five bits of the flags word hold the kind, so the masks here start at 0x20. `dispatch`
// tests kSkip ahead of the builders, so a skipped header creates nothing and leaves the group
// stack as it was.
constexpr uint16_t kSkip = 0x0200;
constexpr uint16_t kLocked = 0x2000;
constexpr uint16_t kHasData = 0x4000;
constexpr uint16_t kRotated = 0x8000;
// The meaning of these two bits depends on the kind: a line swaps its ends horizontally or
// vertically, a rounded rectangle takes its radius from its shorter side (0x20), and a kind 8
// point list is closed (0x20).
constexpr uint16_t kFlag20 = 0x0020;
constexpr uint16_t kFlag40 = 0x0040;
constexpr uint32_t kHeaderSize = 32;
// The part of a rectangle's record that must be present, its last two values lying at 32 and 36.
// In a rotated point list the points start right after the same 40 bytes.
constexpr uint32_t kShapeSize = 40;

// A bounded view of part of a buffer.
struct Bytes {
  const uint8_t* p;
  uint64_t length;
  // Written as a subtraction so that a huge offset from the file cannot wrap: with length 100, at
  // 90 and n 20 the test is 20 <= 10, false. The first half keeps `length - at` from going below
  // zero.
  bool has(uint64_t at, uint64_t n) const { return at <= length && n <= length - at; }
  // The readers check nothing themselves, so a call to `has` must cover the bytes first. Fixed
  // values are widened to 64 bits here, which is what lets the builders add and subtract them
  // freely.
  int64_t s32(uint64_t at) const { return cadS32(p + at); }
  uint32_t u32(uint64_t at) const { return cadU32(p + at); }
  uint16_t u16(uint64_t at) const { return cadU16(p + at); }
};

struct Header {
  int64_t top, left, bottom, right;  // fixed, points
  uint16_t flags;
  uint8_t pen;
  uint16_t colour, fill;
  // Read in different ways: `dataRecord` takes the whole word as a position in S6, `setCommon`
  // takes the top byte as the dash code, and `buildRoundRect` takes the low 24 bits as a radius.
  uint32_t data;
  int kind() const { return flags & 0x1F; }
};

// The state one call of `cadReadObjects` carries through all layers. The top of `stack` is the
// member list of the innermost open group, where `append` puts new objects.
struct Walk {
  CadReader* reader;
  CadDocument* doc;
  CadList stack;      // parent lists, not owned
  int16_t layer;
  // Neither total is reset between layers. Each is raised only after a test against what is left,
  // so it never exceeds its section's length and the subtraction in that test cannot wrap.
  uint64_t pointBytes;  // taken from S6 by point lists so far
  uint64_t charBytes;   // taken from S7 by texts so far
};

// ---- Records ---------------------------------------------------------------------

void assignCommon(CadObject* to, const CadObject* from) {
  // Type and ops are not copied: the target keeps its own kind, which `destroyObject` needs to
  // free the right members.
  to->layer = from->layer;
  to->arrowFirst = from->arrowFirst;
  to->arrowSecond = from->arrowSecond;
  to->arrowKind = from->arrowKind;
  to->arrowSize = from->arrowSize;
  to->dash = from->dash;
  to->dashCode = from->dashCode;
  to->fill = from->fill;
  to->lineWidth = from->lineWidth;
  to->locked = from->locked;
}

// The casts rely on the head being the first member of every record. Freeing a member list calls
// `cadObjectDestroy` on each element, so nested groups are freed recursively; the edges and
// corners of rectangles lie inside their record and go with it.
void destroyObject(CadObject* o) {
  switch (o->type) {
    case kCadText:
      uFree(&reinterpret_cast<CadText*>(o)->chars);
      break;
    case kCadGroup:
      cadListFree(&reinterpret_cast<CadGroup*>(o)->members);
      break;
    case kCadPolygon:
      cadListFree(&reinterpret_cast<CadPolygon*>(o)->members);
      break;
    case kCadPolyline:
      cadListFree(&reinterpret_cast<CadPolyline*>(o)->members);
      break;
    default:
      break;
  }
  uFree(&o);
}

constexpr CadObjectOps kOps = {assignCommon, destroyObject};

// Needed for every record, including edges and corners embedded in a rectangle, since the
// zero-filled memory has neither a type nor an ops table. The width is a default that `setCommon`
// or the caller replaces.
void initHead(CadObject* o, int32_t type) {
  o->ops = &kOps;
  o->type = type;
  o->lineWidth = 0.002f;
}

// No constructor runs, so T must be a plain struct whose all-zero state is valid. The caller owns
// the result until it goes into a list, which is why builders finish their checks before calling
// this.
template <class T>
T* make(Walk& w, int32_t type) {
  T* o = static_cast<T*>(cadAlloc(w.reader, 1, static_cast<int32_t>(sizeof(T))));
  initHead(&o->head, type);
  return o;
}

// ---- Values ------------------------------------------------------------------------

double fixedValue(int64_t raw) { return static_cast<double>(raw) / 65536.0; }

// A file point (v, h) in points, y down, as the program's point in inches.
void toPoint(float out[3], int64_t v, int64_t h) {
  // The file puts v before h, the program x before y, and y is negated because it grows upward
  // there. For example v = 4718592 (72 points) and h = 9437184 (144 points) give {2, -1, 0}.
  out[0] = static_cast<float>(fixedValue(h) / 72.0);
  out[1] = static_cast<float>(-(fixedValue(v) / 72.0));
  out[2] = 0.0f;
}

float inches(int64_t raw) { return static_cast<float>(fixedValue(raw) / 72.0); }

// Rounds down for negative values too: -3 gives -2, where -3 / 2 would give -1. Callers add 1
// first, so a midpoint rounds up on both sides of zero: 0 and 3 give 2, -3 and 0 give -1.
int64_t arithmeticHalf(int64_t x) { return x >> 1; }

// The caller has checked that all 32 bytes are there. Byte 18 and the last four bytes are not
// kept.
Header readHeader(Bytes b, uint64_t at) {
  Header h;
  h.top = b.s32(at);
  h.left = b.s32(at + 4);
  h.bottom = b.s32(at + 8);
  h.right = b.s32(at + 12);
  h.flags = b.u16(at + 16);
  h.pen = b.p[at + 19];
  h.colour = b.u16(at + 20);
  h.fill = b.u16(at + 22);
  h.data = b.u32(at + 24);
  return h;
}

int32_t halfWidth(const Walk& w, const Header& h) { return cadPenHalfWidth(w.doc, h.pen); }

void setCommon(const Walk& w, CadObject* o, const Header& h) {
  const int32_t g = halfWidth(w, h);
  o->lineWidth = static_cast<float>(fixedValue(g) * 0.03937008);
  o->dashCode = static_cast<int8_t>(h.data >> 24);
  // The code is signed, so a byte from 0x80 up turns negative; comparing with zero still counts it
  // as dashed.
  o->dash = o->dashCode != 0;
  o->fill = h.fill;
  // Bit 0x4000 says whether the low byte is a colour to keep: 0x4005 gives 5, 0x0005 gives 0.
  o->colour = (h.colour & 0x4000) ? static_cast<int16_t>(h.colour & 0xFF) : 0;
  o->locked = (h.flags & kLocked) ? 1 : 0;
  o->layer = w.layer;
}

// The object's data record: from its start to the end of S6. False when the
// object has none or it lies outside S6.
bool dataRecord(const Walk& w, const Header& h, Bytes* out) {
  if (!(h.flags & kHasData)) return false;
  // S6 is the sixth section, index 5. A missing section of length 0 fails the first `has` and is
  // never dereferenced.
  const Bytes s6{w.doc->sections[5], w.doc->sectionLength[5]};
  if (!s6.has(0, 4) || !s6.has(h.data, 4)) return false;
  // Two steps: the header names the position of a table word, and that word plus the first word of
  // S6 is the record's start. With a first word of 256, data 8 and 40 stored at 8, the record
  // starts at 296. The sum is 64-bit and cannot wrap.
  const uint64_t start = static_cast<uint64_t>(s6.u32(0)) + s6.u32(h.data);
  // A returned view holds at least one byte but promises no more; each builder checks the size it
  // needs.
  if (start >= s6.length) return false;
  *out = Bytes{s6.p + start, s6.length - start};
  return true;
}

// A box of four fixed values (top, left, bottom, right) at `at`.
struct Box {
  int64_t top, left, bottom, right;
};
Box boxAt(Bytes b, uint64_t at) { return {b.s32(at), b.s32(at + 4), b.s32(at + 8), b.s32(at + 12)}; }
Box headerBox(const Header& h) { return {h.top, h.left, h.bottom, h.right}; }
// Moves each side in by the half pen width. A box thinner than the pen comes out reversed (0 to 1
// with g = 1 becomes 1 to 0), which is why users that need ordered sides pass the result to
// `normalised`.
Box insetBox(const Header& h, int64_t g) { return {h.top + g, h.left + g, h.bottom - g, h.right - g}; }
Box normalised(Box b) {
  return {std::min(b.top, b.bottom), std::min(b.left, b.right), std::max(b.top, b.bottom),
          std::max(b.left, b.right)};
}

// The header box, or the data record's box (after a0 to a3) made absolute
// with the header's top-left corner; false when the record is too short.
bool objectBox(const Walk& w, const Header& h, Box* box, Bytes* rec, bool* hasRecord) {
  *box = headerBox(h);
  *hasRecord = dataRecord(w, h, rec);
  // An object that claims a record but has no usable one is dropped, not drawn from its header
  // box.
  if (!*hasRecord) return !(h.flags & kHasData);
  if (!rec->has(16, 16)) return false;
  // The record's box is relative to the header's corner: {0, 0, 100, 200} under a header at top
  // 50, left 60 becomes {50, 60, 150, 260}.
  const Box r = boxAt(*rec, 16);
  *box = {r.top + h.top, r.left + h.left, r.bottom + h.top, r.right + h.left};
  return true;
}

void append(Walk& w, CadObject* o) {
  // With no group open the index is -1, `cadListGet` answers null and the object goes to the
  // document's top level. Either list owns the object from then on.
  CadList* parent = static_cast<CadList*>(cadListGet(&w.stack, cadListCount(&w.stack) - 1));
  cadListAppend(parent ? parent : &w.doc->objects, o);
}

void setLine(CadLine* l, int64_t vA, int64_t hA, int64_t vB, int64_t hB) {
  toPoint(l->a, vA, hA);
  toPoint(l->b, vB, hB);
}

// ---- Builders --------------------------------------------------------------------

void buildLine(Walk& w, const Header& h) {
  Box box;
  Bytes rec;
  bool hasRecord;
  if (!objectBox(w, h, &box, &rec, &hasRecord)) return;
  uint32_t arrows = h.data & 0xFF000000u;
  // Bits 0 and 1 choose the ends that carry an arrow and bits 16 to 23 give its kind: 0x00020003
  // means both ends, kind 2. Without a record the low bits are zero, so no arrow is set.
  if (hasRecord) arrows = rec.u32(8);
  const bool first = arrows & 1, second = arrows & 2;
  double arrowSize = 0;
  if (first || second) {
    if (!hasRecord || !rec.has(32, 24)) return;
    int64_t v[3], hh[3];
    for (int i = 0; i < 3; ++i) {
      v[i] = rec.s32(32 + 8 * i);
      hh[i] = rec.s32(36 + 8 * i);
    }
    // The size is the longest side of the arrow's triangle: corners (0,0), (3,0) and (0,4) have
    // sides 3, 5 and 4 points, so 5 / 72 inch.
    for (int i = 0; i < 3; ++i) {
      const double dv = fixedValue(v[(i + 1) % 3] - v[i]), dh = fixedValue(hh[(i + 1) % 3] - hh[i]);
      arrowSize = std::fmax(arrowSize, std::sqrt(dv * dv + dh * dh));
    }
    arrowSize /= 72.0;
  }
  const int64_t g = halfWidth(w, h);
  int64_t hA = box.left + g, hB = box.right - g;
  // The box alone does not say which diagonal the line follows. With neither flag it runs from top
  // left to bottom right; kFlag20 alone makes it top right to bottom left, and both flags reverse
  // its direction.
  if (h.flags & kFlag20) std::swap(hA, hB);
  int64_t vA = box.top + g, vB = box.bottom - g;
  if (h.flags & kFlag40) std::swap(vA, vB);
  CadLine* l = make<CadLine>(w, kCadLine);
  setCommon(w, &l->head, h);
  setLine(l, vA, hA, vB, hB);
  l->head.arrowFirst = first;
  l->head.arrowSecond = second;
  l->head.arrowKind = static_cast<int16_t>((arrows >> 16) & 0xFF);
  l->head.arrowSize = static_cast<float>(arrowSize);
  append(w, &l->head);
}

// The four edges of a rectangle: plain (normalised box, counter-clockwise
// from the top-left corner) or rotated (corners A to D from a8 and a9).
bool rectangleEdges(const Walk& w, const Header& h, CadLine edges[4], float width) {
  const Box b = insetBox(h, halfWidth(w, h));
  Bytes rec;
  int64_t v[4], hh[4];
  if (dataRecord(w, h, &rec)) {
    if (!rec.has(0, kShapeSize)) return false;
    // Opposite corners mirror each other through the centre of the box, so two values are enough.
    // For a box from 0 to 100 both ways with x = 20 and y = 30, the corners as (h, v) are (20,0),
    // (100,30), (80,100) and (0,70).
    const int64_t x = rec.s32(32), y = rec.s32(36);
    const int64_t cv[4] = {b.top, b.top + y, b.bottom, b.bottom - y};
    const int64_t ch[4] = {b.left + x, b.right, b.right - x, b.left};
    for (int i = 0; i < 4; ++i) v[i] = cv[i], hh[i] = ch[i];
  } else if (h.flags & kHasData) {
    return false;
  } else {
    const Box n = normalised(b);
    const int64_t cv[4] = {n.top, n.bottom, n.bottom, n.top};
    const int64_t ch[4] = {n.left, n.left, n.right, n.right};
    for (int i = 0; i < 4; ++i) v[i] = cv[i], hh[i] = ch[i];
  }
  for (int i = 0; i < 4; ++i) {
    initHead(&edges[i].head, kCadLine);
    edges[i].head.lineWidth = width;
    // The modulo closes the outline: the fourth edge ends at the first corner.
    setLine(&edges[i], v[i], hh[i], v[(i + 1) % 4], hh[(i + 1) % 4]);
  }
  return true;
}

void buildRect(Walk& w, const Header& h) {
  CadLine edges[4] = {};
  // Scratch head, used only to get the line width for the edges before anything is allocated; a
  // rectangle that fails its checks then leaves nothing to free.
  CadObject common = {};
  setCommon(w, &common, h);
  if (!rectangleEdges(w, h, edges, common.lineWidth)) return;
  CadRect* r = make<CadRect>(w, kCadRect);
  setCommon(w, &r->head, h);
  for (int i = 0; i < 4; ++i) r->edges[i] = edges[i];
  append(w, &r->head);
}

// The pairs come as (h, v) while `toPoint` takes v first, hence the reversed indices. The angles
// are left as they are, since the end points describe a corner.
void setArc(CadArc* arc, float width, int64_t a, const int64_t c[2], const int64_t s[2], const int64_t e[2]) {
  initHead(&arc->head, kCadArc);
  arc->head.lineWidth = width;
  toPoint(arc->centre, c[1], c[0]);
  toPoint(arc->start, s[1], s[0]);
  toPoint(arc->end, e[1], e[0]);
  arc->rx = arc->ry = inches(a);
}

void buildRoundRect(Walk& w, const Header& h) {
  CadObject common = {};
  setCommon(w, &common, h);
  const float width = common.lineWidth;
  const Box n = normalised(insetBox(h, halfWidth(w, h)));
  // With kFlag20 the shorter sides become half circles. Otherwise the radius is stored in units of
  // 8 fixed steps: 0x010000 times 8 is 524288, which is 8 points.
  const int64_t a = (h.flags & kFlag20) ? std::min(n.bottom - n.top, n.right - n.left) / 2
                                        : static_cast<int64_t>(h.data & 0xFFFFFF) * 8;
  CadLine edges[4] = {};
  CadArc corners[4] = {};
  bool cornersSet = false;
  // With a record the edges run from corner to corner and no arcs are computed; `cornersSet` stays
  // false to tell the user of the object so.
  if (h.flags & kHasData) {
    if (!rectangleEdges(w, h, edges, width)) return;
  } else {
    // Points as (h, v).
    const int64_t e[4][4] = {{n.left, n.top + a, n.left, n.bottom - a},
                             {n.left + a, n.bottom, n.right - a, n.bottom},
                             {n.right, n.bottom - a, n.right, n.top + a},
                             {n.right - a, n.top, n.left + a, n.top}};
    for (int i = 0; i < 4; ++i) {
      initHead(&edges[i].head, kCadLine);
      edges[i].head.lineWidth = width;
      setLine(&edges[i], e[i][1], e[i][0], e[i][3], e[i][2]);
    }
    // Centre, start, end as (h, v).
    const int64_t c[4][3][2] = {
        {{n.left + a, n.top + a}, {n.left, n.top + a}, {n.left + a, n.top}},
        {{n.left + a, n.bottom - a}, {n.left + a, n.bottom}, {n.left, n.bottom - a}},
        {{n.right - a, n.bottom - a}, {n.right, n.bottom - a}, {n.right - a, n.bottom}},
        {{n.right - a, n.top + a}, {n.right - a, n.top}, {n.right, n.top + a}}};
    // Corner i starts where edge i starts and ends where the edge before it ends, so the outline
    // has no gaps: corner 0 goes from (left, top + a), the start of edge 0, to (left + a, top),
    // the end of edge 3.
    for (int i = 0; i < 4; ++i) setArc(&corners[i], width, a, c[i][0], c[i][1], c[i][2]);
    cornersSet = true;
  }
  CadRoundRect* r = make<CadRoundRect>(w, kCadRoundRect);
  setCommon(w, &r->head, h);
  for (int i = 0; i < 4; ++i) {
    r->edges[i] = edges[i];
    r->corners[i] = corners[i];
    if (!cornersSet) {
      initHead(&r->corners[i].head, kCadArc);
      r->corners[i].head.lineWidth = width;
    }
  }
  r->radius = inches(a);
  r->cornersSet = cornersSet;
  append(w, &r->head);
}

void buildOval(Walk& w, const Header& h) {
  Box box;
  Bytes rec;
  bool hasRecord;
  if (!objectBox(w, h, &box, &rec, &hasRecord)) return;
  const int64_t g = halfWidth(w, h);
  const int64_t hc = arithmeticHalf(box.left + box.right + 1), vc = arithmeticHalf(box.top + box.bottom + 1);
  CadOval* o = make<CadOval>(w, kCadOval);
  setCommon(w, &o->head, h);
  toPoint(o->centre, vc, hc);
  // Measured from the rounded centre to the right and bottom sides, less the half pen width so
  // that the curve follows the middle of the stroke.
  o->rx = inches(box.right - hc - g);
  o->ry = inches(box.bottom - vc - g);
  append(w, &o->head);
}

void buildArc(Walk& w, const Header& h) {
  Bytes rec;
  if (!dataRecord(w, h, &rec)) return;
  const bool rotated = h.flags & kRotated;
  // The rotated record has the same 52-byte arc block 28 bytes further on, and eight outline
  // points of 8 bytes each from 80.
  const uint64_t at = rotated ? 28 : 0;
  if (!rec.has(at, 52) || (rotated && !rec.has(80, 64))) return;
  const int64_t start = rec.s32(at + 12), extent = rec.s32(at + 16);
  int64_t sv = rec.s32(at + 20), sh = rec.s32(at + 24), ev = rec.s32(at + 28), eh = rec.s32(at + 32);
  const Box b = boxAt(rec, at + 36);
  int64_t hc = arithmeticHalf(b.left + b.right + 1), vc = arithmeticHalf(b.top + b.bottom + 1);
  // The radii must be taken before the centre is moved below, while it and the box are both still
  // relative to the header's corner.
  const int64_t rx = b.right - hc, ry = b.bottom - vc;
  const int64_t g = halfWidth(w, h);
  double rotation = 0;
  if (!rotated) {
    hc += h.left + g, vc += h.top + g;
    sh += h.left + g, sv += h.top + g;
    eh += h.left + g, ev += h.top + g;
  } else {
    rotation = fixedValue(rec.s32(12));
    // The midpoint of the fourth and the eighth outline point, made absolute.
    const int64_t v4 = rec.s32(80 + 8 * 3) + h.top, h4 = rec.s32(84 + 8 * 3) + h.left;
    const int64_t v8 = rec.s32(80 + 8 * 7) + h.top, h8 = rec.s32(84 + 8 * 7) + h.left;
    // The fourth and eighth of the eight outline points face each other, so their midpoint
    // replaces the centre taken from the box.
    vc = (v4 + v8) / 2 + g, hc = (h4 + h8) / 2 + g;
    sv += h.top + g, sh += h.left + g;
    ev += h.top + g, eh += h.left + g;
  }
  const double ext = fixedValue(extent);
  // Turns angles running clockwise from the top into angles running counter-clockwise from the
  // right. Start 0 with extent 45 gives 405, brought back to 45, and an end angle of 90. Each
  // correction is a single turn, and exactly 360 is left as it is.
  double a0 = 450.0 - ext - fixedValue(start);
  if (a0 > 360.0) a0 -= 360.0;
  if (a0 < 0.0) a0 += 360.0;
  double a1 = a0 + ext;
  if (a1 > 360.0) a1 -= 360.0;
  CadArc* arc = make<CadArc>(w, kCadArc);
  setCommon(w, &arc->head, h);
  toPoint(arc->centre, vc, hc);
  toPoint(arc->start, sv, sh);
  toPoint(arc->end, ev, eh);
  arc->startAngle = static_cast<float>(a0);
  arc->endAngle = static_cast<float>(a1);
  arc->extent = static_cast<float>(ext);
  arc->rx = inches(rx);
  arc->ry = inches(ry);
  arc->rotation = static_cast<float>(rotation);
  append(w, &arc->head);
}

// The point is not yet in any list; the caller must append it.
CadPoint* makePoint(Walk& w, const Header& h, int64_t v, int64_t hh) {
  CadPoint* p = make<CadPoint>(w, kCadPoint);
  setCommon(w, &p->head, h);
  toPoint(p->p, v, hh);
  return p;
}

void buildPointList(Walk& w, const Header& h) {
  Bytes rec;
  if (!dataRecord(w, h, &rec) || !rec.has(0, 8)) return;
  const uint64_t at = (h.flags & kRotated) ? kShapeSize : 12;
  const uint64_t size = rec.u32(4);
  // The stored size covers the bytes ahead of the points as well: 36 with points from 12 gives 3
  // points. A size below `at` counts as no points, where the subtraction would wrap.
  const uint64_t n = size < at ? 0 : (size - at) / 8;
  if (!rec.has(at, n * 8)) return;
  if (n * 8 > w.doc->sectionLength[5] - w.pointBytes) return;  // taken too often already
  w.pointBytes += n * 8;
  auto pointAt = [&](uint64_t i, int64_t* v, int64_t* hh) {
    *v = rec.s32(at + 8 * i) + h.top;
    *hh = rec.s32(at + 8 * i + 4) + h.left;
  };
  int64_t v0, h0, v1, h1;
  if (n == 0) return;
  pointAt(0, &v0, &h0);
  // One or two points become a plain point or line whatever the kind and the closing flag say, so
  // a polyline or polygon has at least three.
  if (n == 1) {
    append(w, &makePoint(w, h, v0, h0)->head);
    return;
  }
  if (n == 2) {
    pointAt(1, &v1, &h1);
    CadLine* l = make<CadLine>(w, kCadLine);
    setCommon(w, &l->head, h);
    setLine(l, v0, h0, v1, h1);
    append(w, &l->head);
    return;
  }
  CadList* members;
  int32_t* count;
  CadObject* o;
  const bool closed = h.kind() == 8 && (h.flags & kFlag20);
  if (h.kind() == 7) {
    CadPolyline* pl = make<CadPolyline>(w, kCadPolyline);
    members = &pl->members, count = &pl->count, o = &pl->head;
  } else {
    CadPolygon* pg = make<CadPolygon>(w, kCadPolygon);
    pg->closed = closed;
    members = &pg->members, count = &pg->count, o = &pg->head;
  }
  setCommon(w, o, h);
  // Must come before the first append; it also makes the list the owner of its points.
  cadListInit(members, cadObjectDestroy);
  for (uint64_t i = 0; i < n; ++i) {
    pointAt(i, &v1, &h1);
    cadListAppend(members, makePoint(w, h, v1, h1));
  }
  // A closed polygon repeats its first point at the end, but `count` leaves the repeat out: a
  // closed triangle has 4 members and a count of 3.
  if (closed) cadListAppend(members, makePoint(w, h, v0, h0));
  *count = static_cast<int32_t>(n);
  append(w, o);
}

void buildPointMarker(Walk& w, const Header& h) {
  append(w, &makePoint(w, h, h.top + (h.bottom - h.top) / 2, h.left + (h.right - h.left) / 2)->head);
}

void buildText(Walk& w, const Header& h) {
  Bytes rec;
  const bool hasRecord = dataRecord(w, h, &rec);
  if (!hasRecord && (h.flags & kHasData)) return;
  // Holds the words and the rotation until every check has passed, so a rejected text allocates
  // nothing.
  CadText t = {};
  uint64_t textOffset = 0, styleAt = 0;
  bool rotated = false;
  if (hasRecord) {
    rotated = h.flags & kRotated;
    const uint64_t words = rotated ? 40 : 12;
    if (!rec.has(0, words + 10)) return;
    for (int i = 0; i < 5; ++i) t.t[i] = static_cast<int16_t>(rec.u16(words + 2 * i));
    textOffset = rec.u32(8);  // a2, or the third value of a plain record
    // The fourth word counts 2-byte steps and is signed, so the position can fall before the
    // record and is tested for that. In a plain record a value of 3 gives 24 + 6 = 30, and the
    // style index is read at 32.
    const int64_t at = (rotated ? 52 : 24) + 2 * static_cast<int64_t>(t.t[3]);
    if (at < 0 || !rec.has(static_cast<uint64_t>(at), 4)) return;
    styleAt = static_cast<uint64_t>(at);
    if (rotated) {
      // Radians to degrees, with the direction reversed: a quarter turn gives 270, a negative one
      // 90.
      const double r = fixedValue(rec.s32(12)) * 57.29577951308329;
      t.rotation = static_cast<float>(r >= 0 ? 360.0 - r : -r);
    }
  }
  const Bytes s7{w.doc->sections[6], w.doc->sectionLength[6]};
  uint64_t charsAt = 0;
  // A count of zero or less makes a text without characters: S7 is not read and `chars` stays
  // null.
  const uint64_t length = t.t[2] > 0 ? static_cast<uint64_t>(t.t[2]) : 0;
  if (length > 0) {
    if (!s7.has(0, 4) || !s7.has(textOffset, 4)) return;
    // The same two-step lookup as in S6, then 8 bytes are passed over: a first word of 64 and an
    // entry of 16 put the characters at 88.
    charsAt = static_cast<uint64_t>(s7.u32(0)) + s7.u32(textOffset) + 8;
    if (!s7.has(charsAt, length)) return;
    if (length > s7.length - w.charBytes) return;  // taken too often already
    w.charBytes += length;
  }
  CadText* o = make<CadText>(w, kCadText);
  setCommon(w, &o->head, h);
  o->x0 = inches(h.left), o->y0 = -inches(h.top);
  o->x1 = inches(h.right), o->y1 = -inches(h.bottom);
  o->rotation = t.rotation;
  for (int i = 0; i < 5; ++i) o->t[i] = t.t[i];
  if (hasRecord) cadTextStyleWords(w.doc, rec.u16(styleAt + 2), o->style);
  if (length > 0) {
    // The extra byte stays zero from `cadAlloc` and ends the string.
    o->chars = static_cast<char*>(cadAlloc(w.reader, static_cast<int32_t>(length) + 1, 1));
    for (uint64_t i = 0; i < length; ++i) o->chars[i] = static_cast<char>(s7.p[charsAt + i]);
  }
  append(w, &o->head);
}

void buildGroupBegin(Walk& w, const Header& h) {
  CadGroup* g = make<CadGroup>(w, kCadGroup);
  setCommon(w, &g->head, h);
  cadListInit(&g->members, cadObjectDestroy);
  append(w, &g->head);
  // Only after the group itself is appended, or it would become its own member. The pointer stays
  // valid because the group is a separate allocation that lives as long as the document's objects.
  cadListAppend(&w.stack, &g->members);
}

void groupEnd(Walk& w) {
  const int32_t n = cadListCount(&w.stack);
  // An end without an open group is ignored. Removing the entry does not touch the group, which
  // its parent list owns.
  if (n > 0) cadListRemove(&w.stack, n - 1);
}

using Builder = void (*)(Walk&, const Header&);

void buildGroupEnd(Walk& w, const Header&) { groupEnd(w); }

// The builder of each kind; kind 0 and the kinds without one read nothing.
constexpr Builder builderOf(int kind) {
  switch (kind) {
    case 1: return buildText;
    case 2: return buildLine;
    case 3: return buildRect;
    case 4: return buildRoundRect;
    case 5: return buildOval;
    case 6: return buildArc;
    case 7:
    case 8: return buildPointList;
    case 14: return buildPointMarker;
    case 26: return buildGroupBegin;
    case 27: return buildGroupEnd;
    default: return nullptr;
  }
}

void dispatch(Walk& w, const Header& h) {
  const int kind = h.kind();
  if (kind == 0) return;
  const Builder build = builderOf(kind);
  if (!build) {
    print("\tUNKNOWN %d\n", kind);
    return;
  }
  // Tested last, so an unknown kind is logged even when its header is marked to be skipped.
  if (!(h.flags & kSkip)) build(w, h);
}

}  // namespace

// Has the signature `CadList` expects, so one function serves as the destroyer of every object
// list and finds the real one through the record's ops table.
void cadObjectDestroy(void* object) {
  CadObject* o = static_cast<CadObject*>(object);
  o->ops->destroy(o);
}

bool cadReadObjects(CadReader* reader) {
  CadDocument* doc = &reader->doc;
  if (!doc->hasLayers) return false;
  // Set before the first append, so that the document's list frees whatever has been read, however
  // far the walk gets.
  doc->objects.destroy = cadObjectDestroy;
  Walk w{reader, doc, {}, 0, 0, 0};
  cadListInit(&w.stack, nullptr);
  const int32_t layers = cadListCount(&doc->layers);
  for (int32_t i = 0; i < layers; ++i) {
    const CadLayer* layer = static_cast<const CadLayer*>(cadListGet(&doc->layers, i));
    // Layers are numbered from the last one: of three, the first read gets 2 and the last 0.
    w.layer = static_cast<int16_t>(layers - 1 - i);
    const Bytes list{layer->objects, layer->objects ? layer->listLength : 0};
    // The count comes from the file and is not trusted for the bounds: the loop stops at the first
    // header that does not fit. The 64-bit index keeps `k * kHeaderSize` from wrapping.
    for (uint64_t k = 0; k < layer->objectCount; ++k) {
      if (!list.has(k * kHeaderSize, kHeaderSize)) break;
      dispatch(w, readHeader(list, k * kHeaderSize));
    }
  }
  // Frees only the stack's own array; groups still open here remain in the document.
  cadListFree(&w.stack);
  return true;
}
