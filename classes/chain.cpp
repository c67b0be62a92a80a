/*
 * Implements the chain, a curve made of straight segments between stored points, as an object
 * class derived from the curve class. Messages arrive at chainMethod, which answers them itself or
 * passes them on to the parent. Positions are given by a parameter proportional to length, and
 * chainPointAt and segmentAt turn it into a segment and a point for the other methods. Chains are
 * built from a point array, from the members of a group through aChain, or point by point with
 * chainBeginPoints, chainAddPoint and chainEndPoints. That last way uses one shared buffer, so two
 * such chains cannot be built at once. chainInit must come first, since it registers the class.
 */
#include "classes/chain.h"

#include <algorithm>
#include <cmath>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/classesc.h"
#include "classes/ptmark.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/vwdraw.h"
#include "view/vwview.h"
#include "view/wplane.h"

// t·L is the distance along the chain from its first point. A chain of
// fewer than two points is empty to every message that reads its ends: it
// draws nothing, has the empty box and answers -1 to evaluation and the
// nearest point. A zero-length segment evaluates as its point.

namespace {

// Zero until chainInit has run; chainOf answers null as long as it is.
uint16_t chainCls = 0;
AChklEntry* chainAttrTbl = nullptr;
ChainBuf accumulator{};

constexpr int32_t kBufFirst = 256;
// The buffer grows by doubling, 256, 512, 1024, and the next step of 2048 would pass this bound,
// so 1024 points are the practical limit.
constexpr int32_t kBufMost = 1365;
constexpr int32_t kSelectedMarker = 1;

enum ChainAttr : int16_t { kLength = 1, kNPoints };
// The letter gives the value's type, and attrGet must fill the matching member: real for R, number
// for I.
constexpr AChklDef kChainAttrs[] = {{kLength, "length", "R"}, {kNPoints, "npoints", "I"}, {0, nullptr, nullptr}};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(curveClass(), msg, rec, a, b, c);
}

bool usable(const ChainObj* ch) { return ch->count >= 2; }
const double* first(const ChainObj* ch) { return ch->points[0]; }
const double* last(const ChainObj* ch) { return ch->points[ch->count - 1]; }
double segLength(const ChainObj* ch, int32_t i) { return PtDistance3(ch->points[i], ch->points[i + 1]); }

// Copies the points, so the caller keeps its own array. The copy is made before the old array is
// freed, which allows the source to be the chain's own points.
void setPoints(ChainObj* ch, int32_t count, const double (*points)[3]) {
  double(*copy)[3] = nullptr;
  if (count > 0) {
    uAllocT(&copy, nullptr, count);
    std::copy_n(&points[0][0], 3 * count, &copy[0][0]);
  }
  uFree(&ch->points);
  ch->points = copy;
  ch->count = count;
}

// The segment where the running length first reaches target (the last one
// when none does), and the length before it.
int32_t segmentAt(const ChainObj* ch, double target, double* before) {
  double sum = 0;
  int32_t i = 0;
  // Stopping at count - 2 leaves the last segment to catch targets that rounding or a large t puts
  // past the end. With lengths 3, 4 and 5 a target of 5 gives segment 1 and 3 before it; a target
  // of exactly 3 still gives segment 0, so an inner point belongs to the segment that ends there.
  for (; i < ch->count - 2; ++i) {
    const double len = segLength(ch, i);
    if (sum + len >= target) break;
    sum += len;
  }
  *before = sum;
  return i;
}

// The result is the whole segment vector, not a unit vector. Outside 0 to 1 the first or last
// segment's direction is used.
bool tangentAt(const ChainObj* ch, double t, double out[3]) {
  if (!usable(ch)) return false;
  int32_t i;
  if (t <= 0) i = 0;
  else if (t >= 1) i = ch->count - 2;
  else {
    double before;
    i = segmentAt(ch, t * chainLength(ch), &before);
  }
  vectSub3(ch->points[i + 1], ch->points[i], out);
  return true;
}

int draw(ChainObj* ch, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, ch, a, b, c);
  if (!usable(ch)) return 0;
  fMoveTo(first(ch));
  for (int32_t i = 1; i < ch->count; ++i) fLineTo(ch->points[i]);
  // End markers are shown when single points are selected and the chain as a whole is not.
  if ((ch->g.flags & kGobjPtsSelected) && !(ch->g.flags & kGobjSelected)) {
    objSelectPen();
    if (ch->selEnds & kChainSelFirst) ptDraw(first(ch), kSelectedMarker);
    if (ch->selEnds & kChainSelLast) ptDraw(last(ch), kSelectedMarker);
  }
  return 0;
}

// An inverted box, with min above max, stands for empty.
void emptyBox(double* box) {
  for (int k = 0; k < 3; ++k) {
    box[k] = 1e30;
    box[k + 3] = -1e30;
  }
}

int rangeEnvelope(ChainObj* ch, double t0, double t1, double* box) {
  emptyBox(box);
  double p0[3], p1[3];
  int32_t i0, i1;
  if (!chainPointAt(ch, t0, p0, &i0) || !chainPointAt(ch, t1, p1, &i1)) return 0;
  vectCopy3(p0, box);
  vectCopy3(p0, box + 3);
  vectExpand3(p1, box, box + 3);
  // Besides the two end points, just the chain points between them count. From segment 1 to
  // segment 3 these are points 2 and 3; within one segment there are none. Taking min and max lets
  // t0 lie after t1.
  for (int32_t i = std::min(i0, i1) + 1; i <= std::max(i0, i1); ++i) vectExpand3(ch->points[i], box, box + 3);
  return 0;
}

int envelope(ChainObj* ch, double* box) {
  emptyBox(box);
  if (!usable(ch)) return 0;
  vectCopy3(first(ch), box);
  vectCopy3(first(ch), box + 3);
  for (int32_t i = 1; i < ch->count; ++i) vectExpand3(ch->points[i], box, box + 3);
  return parent(objmEnvelope, ch, arg(box));
}

int newChain(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<ChainObj**>(slotArg);
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  // Set after the parent's part. An array the record might already own is not freed here, so the
  // slot must be empty or hold a record without points.
  if (ChainObj* ch = *slot) {
    ch->count = 0;
    ch->points = nullptr;
  }
  return rc;
}

int copy(ChainObj* ch, GObj** slot) {
  if (!*slot) newChain(&chainCls, arg(slot));
  parent(objmCopy, ch, arg(slot));
  ChainObj* c = chainOf(*slot);
  // Copying a chain onto itself leaves its points alone. Otherwise the target gets its own array,
  // so each chain can free its points independently.
  if (c && c != ch) setPoints(c, ch->count, ch->points);
  return 0;
}

int reParam(ChainObj* ch, double t0, double t1, GObj** slot) {
  if (!*slot) copy(ch, slot);
  ChainObj* out = chainOf(*slot);
  if (!out || !usable(ch)) return -1;
  if (objIsClosed(&ch->g) > 0) {
    // On a closed chain a parameter above 1 runs on into the next round: 1.25 becomes 0.25.
    // Exactly 1 is left alone, because it would turn into 0, the other end of the point list.
    if (t0 < 0 || t0 > 1) t0 = std::fmod(t0, 1.0);
    if (t1 < 0 || t1 > 1) t1 = std::fmod(t1, 1.0);
  }
  double p0[3], p1[3];
  int32_t i0, i1;
  chainPointAt(ch, t0, p0, &i0);
  chainPointAt(ch, t1, p1, &i1);
  const int32_t n = ch->count;
  // When the range starts in a later segment than it ends, it runs through the end of the list and
  // on from its beginning. With 5 points, from segment 3 to segment 1, it takes point 4 and then
  // points 0 and 1: (4 - 3) + (1 + 1) = 3. Two more places hold the cut ends.
  const int32_t inner = i1 >= i0 ? i1 - i0 : (n - 1 - i0) + (i1 + 1);
  double(*pts)[3] = nullptr;
  uAllocT(&pts, nullptr, inner + 2);
  int32_t k = 0;
  vectCopy3(p0, pts[k++]);
  auto take = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) vectCopy3(ch->points[i], pts[k++]);
  };
  if (i1 >= i0) {
    take(i0 + 1, i1);
  } else {
    take(i0 + 1, n - 1);
    take(0, i1);
  }
  vectCopy3(p1, pts[k++]);
  // The new points are complete before out is changed, so out may be ch itself. setPoints makes
  // its own copy, and the temporary array is freed after it.
  setPoints(out, k, pts);
  uFree(&pts);
  return 0;
}

// Adds up the results of the stream calls; a negative one is an error code and replaces the sum.
int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

int32_t io(ChainObj* ch, IOStream* s, intptr_t b) {
  if (!ch) return -1;
  // Nothing of the chain follows unless the parent's part went through. The count is stored before
  // the coordinates, because reading needs it to size the array.
  int32_t n = parent(objmIO, ch, arg(s), b);
  if (n < 1) return n;
  if (!ioReading(s)) {
    n = add(n, ioFormat(s, "i", &ch->count));
    if (n >= 0 && ch->count > 0) n = add(n, ioFormat(s, "*d", static_cast<int>(3 * ch->count), &ch->points[0][0]));
    return n;
  }
  int32_t count = 0;
  n = add(n, ioFormat(s, "i", &count));
  if (n < 0) return n;
  // Every stored double takes a byte at least.
  if (count < 0 || count > (s->size - s->pos) / 3) {
    ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
    return errBadData;
  }
  uFree(&ch->points);
  // The count drops to 0 along with the freed array and rises again once the new one exists, so
  // the two agree in between.
  ch->count = 0;
  if (count > 0) {
    uAllocT(&ch->points, nullptr, count);
    ch->count = count;
    n = add(n, ioFormat(s, "*d", static_cast<int>(3 * count), &ch->points[0][0]));
  }
  return n;
}

// Distances are measured on the screen, but the parameter is built from world lengths, to match
// the one chainPointAt takes.
int nearest2d(ChainObj* ch, ObjNearest2dBlock* b) {
  if (!usable(ch)) return -1;
  const double total = chainLength(ch);
  double prev[3], next[3], best = 0, param = 0, before = 0;
  vwWorldToScreen(first(ch), prev);
  for (int32_t i = 0; i + 1 < ch->count; ++i) {
    vwWorldToScreen(ch->points[i + 1], next);
    double u = 0, d2 = 0;
    geomLinePtDist(2, prev, next, b->point, 0, &u, &d2, nullptr);
    const double len = segLength(ch, i);
    // The first segment sets the starting best, and a tie keeps the earlier segment. With lengths
    // 3 and 1, halfway along the second gives (0.5 + 3) / 4 = 0.875. A chain of zero length gives
    // 0.
    if (i == 0 || d2 < best) {
      best = d2;
      double t;
      param = safediv(u * len + before, total, &t) == 0 ? t : 0.0;
    }
    before += len;
    vectCopy3(next, prev);
  }
  if (b->out1) *b->out1 = best;
  if (b->out2) *b->out2 = param;
  return 0;
}

// The callback gets copies, so writing to its point does not move the chain. The index advances by
// 2 even when nothing is reported, which keeps the numbering independent of the chain's state.
int enumEnds(ChainObj* ch, ObjEnumFn fn, void* data, intptr_t index) {
  if (fn && usable(ch)) {
    double p[3];
    vectCopy3(first(ch), p);
    fn(p, data);
    vectCopy3(last(ch), p);
    fn(p, data);
  }
  return static_cast<int>(index + 2);
}

// Closed means that the ends are less than 1e-15 apart, as the distance is compared squared.
bool isClosed(const ChainObj* ch) { return usable(ch) && vectDistSq3(first(ch), last(ch)) < 1e-30; }

int boxTest(ChainObj* ch, const RECT* r) {
  if (!usable(ch) || !r) return 0;
  double box[6];
  vectCopy3(first(ch), box);
  vectCopy3(first(ch), box + 3);
  for (int32_t i = 1; i < ch->count; ++i) vectExpand3(ch->points[i], box, box + 3);
  // Two opposite corners of the world box are projected and both must fall inside; pixels on the
  // rectangle's border count as inside.
  for (const double* corner : {box, box + 3}) {
    int32_t px[2];
    vwWorldToPixel(corner, px);
    if (px[0] < r->left || px[0] > r->right || px[1] < r->top || px[1] > r->bottom) return 0;
  }
  return 1;
}

int ptSelect(ChainObj* ch, intptr_t mode, intptr_t index) {
  if (index != 0 && index != 1) return 0;
  const uint16_t bit = index == 0 ? kChainSelFirst : kChainSelLast;
  // Mode 1 selects, mode 2 toggles and other modes deselect. Index 0 is the first point and 1 the
  // last, in the order enumEnds reports them.
  const bool select = mode == 1 || (mode == 2 && !(ch->selEnds & bit));
  if (select) {
    ch->selEnds |= bit;
    ch->g.flags |= kGobjPtsSelected;
  } else {
    ch->selEnds &= static_cast<uint16_t>(~bit);
    ch->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  }
  if (usable(ch)) ptDrawMode(index == 0 ? first(ch) : last(ch), kSelectedMarker, select ? kGxCopy : kGxErase);
  return 0;
}

// The chain already consists of straight pieces, so its points are passed on as they are and no
// tolerance is needed.
int linearize(ChainObj* ch, ObjLinearizeBlock* b) {
  if (!usable(ch)) return 0;
  b->moveTo(first(ch), b->data);
  for (int32_t i = 1; i < ch->count; ++i) b->lineTo(ch->points[i], b->data);
  return 0;
}

// A chain of fewer than two points yields a group without lines.
int flatten(ChainObj* ch, Group** out) {
  grpBegin();
  for (int32_t i = 0; i + 1 < ch->count; ++i) {
    GObj* line = nullptr;
    if (lineReMake(&line, ch->points[i], ch->points[i + 1], &ch->g) == 0) grpAdd(line);
  }
  *out = grpEnd();
  return 0;
}

// Flat means that both parameters fall in the same segment; neighbouring segments in one line
// still answer false.
bool isFlat(const ChainObj* ch, double t0, double t1) {
  double p[3];
  int32_t i0 = 0, i1 = 0;
  return chainPointAt(ch, t0, p, &i0) && chainPointAt(ch, t1, p, &i1) && i0 == i1;
}

int attrGet(ChainObj* ch, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(chainAttrTbl, key, &v);
  switch (id) {
    case kLength: v.real = chainLength(ch); break;
    case kNPoints: v.number = ch->count; break;
    default: return parent(objmAttrGet, ch, arg(key), arg(out), c);
  }
  uiASetl(chainAttrTbl, id, out, &v);
  return 0;
}

// Makes room for one more point. Once the bound is reached the overflow flag stays set until
// chainBufFree clears it.
bool bufGrow(ChainBuf* b) {
  const auto have = static_cast<int32_t>(b->capacity);
  if (b->count < have) return true;
  if (b->overflow || 2 * have > kBufMost) {
    b->overflow = true;
    return false;
  }
  uAllocT(&b->points, &b->capacity, 2 * have);
  return true;
}

}  // namespace

uint16_t chainClass() { return chainCls; }

ChainObj* chainOf(GObj* obj) {
  return obj && chainCls && objInClass(obj, "chain") > 0 ? reinterpret_cast<ChainObj*>(obj) : nullptr;
}

double chainLength(const ChainObj* ch) {
  double sum = 0;
  for (int32_t i = 0; i + 1 < ch->count; ++i) sum += segLength(ch, i);
  return sum;
}

bool chainPointAt(const ChainObj* ch, double t, double out[3], int32_t* segment) {
  if (!usable(ch)) return false;
  int32_t i;
  // The ends are copied directly, so that t = 1 gives exactly the last point, free of rounding. A
  // NaN is treated as 0.
  if (t == 0 || std::isnan(t)) {
    vectCopy3(first(ch), out);
    i = 0;
  } else if (t == 1) {
    vectCopy3(last(ch), out);
    i = ch->count - 2;
  } else {
    double before, u;
    // With lengths 3 and 1, t = 0.875 gives a target of 3.5, which is segment 1 with u = 0.5.
    // Values outside 0 to 1 are not clamped: u then leaves 0 to 1 and is passed on to the
    // interpolation.
    const double target = t * chainLength(ch);
    i = segmentAt(ch, target, &before);
    if (safediv(target - before, segLength(ch, i), &u) != 0) u = 0;
    vectInterpolate(3, u, ch->points[i], ch->points[i + 1], out);
  }
  if (segment) *segment = i;
  return true;
}

GObj* chainMake(int32_t count, const double (*points)[3]) {
  GObj* made = objNew(chainCls);
  if (ChainObj* ch = chainOf(made)) setPoints(ch, count, points);
  return made;
}

// Starts over in the same memory: a second start drops the points collected before it.
int chainBufFirst(const double* point, void* data) {
  auto* b = static_cast<ChainBuf*>(data);
  if (!b->points) uAllocT(&b->points, &b->capacity, kBufFirst);
  vectCopy3(point, b->points[0]);
  b->count = 1;
  return 0;
}

int chainBufAdd(const double* point, void* data) {
  auto* b = static_cast<ChainBuf*>(data);
  // The return is 0 even when the point is not stored; the overflow flag is the one sign of points
  // lost to the bound. Without a first point the call does nothing.
  if (!b->points || !bufGrow(b)) return 0;
  vectCopy3(point, b->points[b->count++]);
  return 0;
}

void chainBufFree(ChainBuf* b) {
  uFree(&b->points);
  *b = ChainBuf{};
}

int aChain(void* group, double tolerance, void** out) {
  *out = nullptr;
  grpBegin();
  ChainBuf buf{};
  const int rc = grpForEach(static_cast<const Group*>(group), [&](GObj* m) {
    // One buffer serves all members. Resetting the count keeps a member that yields no points from
    // repeating the previous member's chain.
    buf.count = 0;
    objLinearizeWorld(m, tolerance, chainBufFirst, chainBufAdd, &buf);
    if (buf.overflow) return static_cast<int>(FE_LIMITCHECK);
    GObj* made = chainMake(buf.count, const_cast<const double(*)[3]>(buf.points));
    if (made) {
      made->color = m->color;
      made->style = m->style;
      grpAdd(made);
    }
    return 0;
  });
  chainBufFree(&buf);
  // The group opened above has to be ended on failure too; it is then freed along with the chains
  // made so far.
  Group* g = grpEnd();
  if (rc) {
    grpFree(g);
    return rc;
  }
  *out = g;
  return 0;
}

void chainBeginPoints(const double* point) {
  // Freeing first also clears an overflow left from an earlier run.
  chainBufFree(&accumulator);
  chainBufFirst(point, &accumulator);
}

// Returns 1 when the point did not fit, and the points collected so far are then gone. Later calls
// are ignored until chainBeginPoints, and chainEndPoints would make a chain without points.
int32_t chainAddPoint(const double* point) {
  chainBufAdd(point, &accumulator);
  if (!accumulator.overflow) return 0;
  chainBufFree(&accumulator);
  return 1;
}

GObj* chainEndPoints() {
  GObj* made = chainMake(accumulator.count, const_cast<const double(*)[3]>(accumulator.points));
  chainBufFree(&accumulator);
  return made;
}

int32_t chainMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* ch = static_cast<ChainObj*>(rec);
  switch (msg) {
    case objmFree:
      // The points go first, while the record that holds their address still exists; the parent
      // then handles the rest.
      if (ch) uFree(&ch->points);
      return parent(msg, rec, a, b, c);
    case objmAttrGet: return attrGet(ch, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmNew: return newChain(rec, a);
    case objmDraw: return draw(ch, a, b, c);
    case objmRangeEnvelope:
      return rangeEnvelope(ch, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                           reinterpret_cast<double*>(c));
    case objmEnvelope: return envelope(ch, reinterpret_cast<double*>(a));
    case objmEvalPt:
      return chainPointAt(ch, *reinterpret_cast<const double*>(a), reinterpret_cast<double*>(b), nullptr) ? 0 : -1;
    case objmEval: {
      auto* block = reinterpret_cast<ObjEvalBlock*>(a);
      if (block->order == 0) return chainPointAt(ch, block->t, block->out, nullptr) ? 0 : -1;
      if (block->order == 1) return tangentAt(ch, block->t, block->out) ? 0 : -1;
      // Second and higher derivatives of straight segments are zero.
      vectSet3(block->out, 0, 0, 0);
      return 0;
    }
    case objmReParam:
      return reParam(ch, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                     reinterpret_cast<GObj**>(c));
    case objmIO: return io(ch, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(ch, reinterpret_cast<GObj**>(a));
    case objmLength: {
      auto* block = reinterpret_cast<ObjLengthBlock*>(a);
      *block->out = (block->t1 - block->t0) * chainLength(ch);
      return 0;
    }
    case objmNearest2d: return nearest2d(ch, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmXform:
      // The points are changed in place, so the object reported through b is the chain itself.
      for (int32_t i = 0; i < ch->count; ++i) vectXform3(ch->points[i], reinterpret_cast<const double*>(a), ch->points[i]);
      if (b) *reinterpret_cast<GObj**>(b) = &ch->g;
      return 0;
    case objmEnumPts: return enumEnds(ch, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmEnumMembers: return 0;
    case objmIsClosed: return isClosed(ch) ? 1 : 0;
    case objmIsCompound: return 1;
    case objmBoxTest: return boxTest(ch, reinterpret_cast<const RECT*>(b));
    case objmPtSelect: return ptSelect(ch, b, c);
    case objmLinearize: return linearize(ch, reinterpret_cast<ObjLinearizeBlock*>(a));
    case objmFlatten: return flatten(ch, reinterpret_cast<Group**>(a));
    case objmIsFlat: return isFlat(ch, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b)) ? 1 : 0;
    case objmCompare: return -1;
    default: return parent(msg, rec, a, b, c);
  }
}

void chainInit() {
  // Freeing the old table first allows a second call without leaking it.
  uiAChklFree(&chainAttrTbl);
  uiDefAChkl(&chainAttrTbl, kChainAttrs);
  chainCls = objClassDefD("chain", curveClass(), chainMethod);
  feInstallOpDS<aChain>("aChain", "Q[group]R#Q");
}

// Also drops points left by a chain that was begun and not ended.
void chainExit() {
  uiAChklFree(&chainAttrTbl);
  chainBufFree(&accumulator);
}
