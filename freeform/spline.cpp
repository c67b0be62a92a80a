/*
 * Builds, copies, resizes and frees spline records, and hands their arrays out to callers.
 * Construction checks the input arrays, fills a B-spline form, scales its knots to run from 0 to 1
 * and has splToPiecewise derive the linked piecewise form; one to three points go straight to a
 * ready-made Bezier pair instead. The caller normally holds the piecewise record, while the
 * accessors go through splLinkedForm to read the B-spline record behind it. Either record reaches
 * the other through linked, so freeing, swapping and collapsing must mend or cut both directions.
 */
#include "freeform/spline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/class.h"
#include "freeform/spleval.h"
#include "model/gobj.h"

// A spline's data block is one allocation: order + rowCapacity knots, then
// dimension rows of rowCapacity doubles, then the weight row when rational.
// The row pointers are derived from the block (SetSplinePointers), so any
// routine that swaps or regrows the block, or reaches a record through
// linked, lays them out again before use. A piecewise form owns its B-spline
// form through linked; the B-spline form's link back is not ownership.

namespace {

// Zero until splSetClass runs. Until then isSpline is false for every record and splineAlloc skips
// the parent class's set-up.
uint16_t splineCls = 0;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

bool isSpline(const void* rec) { return rec && splineCls && static_cast<const ObjHeader*>(rec)->cls == splineCls; }

bool rational(const Spline* s) { return s->splineFlags & kSplRational; }

// A fresh block for the spline's order, dimension and rational bit.
void newBlock(Spline* s, int32_t capacity) {
  // Order, dimension and the rational bit must be set before this call, since both the size and
  // the row offsets come from them. The old values are lost; a caller that needs them detaches the
  // block first, as splEnsureCapacity does.
  uFree(&s->dataBlock);
  const int32_t doubles = splDataSize(s->order, s->dimension, capacity, rational(s)) / 8;
  uAllocT(&s->dataBlock, nullptr, doubles);
  s->rowCapacity = static_cast<int16_t>(capacity);
  SetSplinePointers(s);
}

// The caller owns the copy. At least one double is allocated even for n of 0, and a null source
// leaves the block as the allocator gave it.
double* copyOf(const double* from, int32_t n) {
  double* out = nullptr;
  uAllocT(&out, nullptr, std::max(n, 1));
  if (from) std::copy_n(from, n, out);
  return out;
}

// A Bezier pair of one span: points are x, y, z (and w when rational).
int makeBezierPair(Spline** slot, int32_t order, const double* const* points, bool rat, uint16_t extra) {
  // The slot is read before it is written, so it must hold null or a readable record. An existing
  // spline is refilled in place, which keeps its address and object header for whoever points at
  // it; anything else in the slot is replaced, not freed.
  Spline* p = isSpline(*slot) ? *slot : nullptr;
  if (p) {
    // The old partner, handles and cache describe the previous curve, so they go before the new
    // shape is set. newBlock then frees the old rows, so points must not point into this record.
    splFreeDerived(p);
    p->order = static_cast<int16_t>(order);
    p->dimension = 3;
    p->splineFlags = rat ? kSplRational : 0;
    newBlock(p, order);
  } else {
    p = splineAlloc(order, 3, order, rat);
  }
  // Both forms of a single span have the same control points, so one loop fills the two records.
  Spline* b = splineAlloc(order, 3, order, rat);
  for (Spline* s : {p, b}) {
    for (int32_t i = 0; i < order; ++i) {
      s->xRow[i] = points[i][0];
      s->yRow[i] = points[i][1];
      s->zRow[i] = points[i][2];
      if (rat) s->wRow[i] = points[i][3];
    }
    s->pointCount = static_cast<int16_t>(order);
    s->splineFlags |= extra;
  }
  // The B-spline form gets order zeros and then order ones: for order 3 the knots are 0 0 0 1 1 1.
  // The piecewise form keeps only its two breakpoints, 0 and 1.
  for (int32_t i = 0; i < order; ++i) {
    b->knots[i] = 0;
    b->knots[order + i] = 1;
  }
  p->knots[0] = 0;
  p->knots[1] = 1;
  p->spanCount = 1;
  p->splineFlags |= kSplPiecewise;
  p->linked = b;
  b->linked = p;
  *slot = p;
  return 0;
}

// MakeSpline's cases of fewer points than the order, the points read from
// the rows: null for none or for more than a quadratic can take.
Spline* fewPoints(int32_t n, const double* x, const double* y, const double* z, const double* w) {
  // The requested order and knots play no part here: three points give a curve of order 3 and one
  // or two give a segment of order 2. With order 5 asked for, four points are refused.
  if (n <= 0 || n > 3 || !x || !y || !z) return nullptr;
  double p[3][4];
  for (int32_t i = 0; i < n; ++i) {
    p[i][0] = x[i];
    p[i][1] = y[i];
    p[i][2] = z[i];
    p[i][3] = w ? w[i] : 1.0;
  }
  // Null tells makeBezierPair to allocate a fresh record.
  Spline* s = nullptr;
  if (n == 3) splMakeQuadratic(&s, p[0], p[1], p[2], w != nullptr);
  else splMakeSegment(&s, p[0], p[n - 1], w != nullptr);
  s->g.flags |= kGobjSelected;
  return s;
}

// The B-spline form of the arrays, checked; null when refused.
Spline* bForm(int32_t k, int32_t n, int32_t through, const double* x, const double* y, const double* z, const double* w,
              const double* knots) {
  // Checked before anything is allocated or copied: the count must fit the record's 16-bit fields,
  // and n + k knots are read below. A null w makes the curve non-rational.
  if (!x || !y || !z || !splValid(k, 3, n, knots)) return nullptr;
  Spline* s = splineAlloc(k, 3, n, w != nullptr);
  std::copy_n(x, n, s->xRow);
  std::copy_n(y, n, s->yRow);
  std::copy_n(z, n, s->zRow);
  if (w) std::copy_n(w, n, s->wRow);
  std::copy_n(knots, n + k, s->knots);
  s->pointCount = static_cast<int16_t>(n);
  if (through) s->splineFlags |= kSplThrough;
  // Knots that cannot be scaled to end at 1 (a range too small or too
  // large for doubles) would leave the searches without their bound.
  if (splNormalizeKnots(s->knots, n + k) != 0 || !splValid(k, 3, n, s->knots) || !splClamped(k, n, s->knots)) {
    FreeSpline(s);
    return nullptr;
  }
  return s;
}

void dumpNumber(const char* format, int32_t i, double v) {
  char text[32];
  // to_chars writes no terminator, so one byte of the buffer is held back for the zero stored at
  // end. Six significant digits are kept.
  const auto end = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::general, 6).ptr;
  *end = 0;
  print(format, i, text);
}

}  // namespace

void splSetClass(uint16_t cls) { splineCls = cls; }
uint16_t splClass() { return splineCls; }

// Accepts finite, nondecreasing knots over a range that is not empty, for exactly three dimensions
// and at least order points. It does not ask for clamped ends; splClamped does that once the knots
// are scaled.
bool splValid(int32_t order, int32_t dimension, int32_t count, const double* knots) {
  if (order < 2 || order > kSplMaxOrder || dimension != 3 || count < order || count > kSplMaxCount || !knots)
    return false;
  const int32_t n = order + count;
  for (int32_t i = 0; i < n; ++i) {
    // Needed ahead of the order test: a comparison with NaN is false, so a NaN knot would pass as
    // nondecreasing.
    if (!std::isfinite(knots[i])) return false;
    if (i > 0 && knots[i] < knots[i - 1]) return false;
  }
  return knots[n - 1] > knots[0];
}

// Expects knots already scaled to 0..1. The first k must be 0 and the last k must be 1, within
// FPCmp's tolerance, and an interior knot may neither touch an end nor occur more than k - 1
// times. For k = 4, n = 7 the knots 0 0 0 0 .5 .5 .5 1 1 1 1 pass; a fourth .5 would fail.
bool splClamped(int32_t k, int32_t n, const double* knots) {
  for (int32_t i = 0; i < k; ++i)
    if (FPCmp(knots[i], 0) != 0 || FPCmp(knots[n + i], 1) != 0) return false;
  for (int32_t i = k, run = 1; i < n; ++i) {
    run = i > k && FPCmp(knots[i], knots[i - 1]) == 0 ? run + 1 : 1;
    if (FPCmp(knots[i], 0) == 0 || FPCmp(knots[i], 1) == 0 || run > k - 1) return false;
  }
  return true;
}

// In bytes. The capacity is counted dimension + 1 times because the knots need order + capacity
// slots beside the rows. Order 4, dimension 3 and capacity 10 give 8 * (4 + 40) = 352, or 432 when
// rational.
int32_t splDataSize(int32_t order, int32_t dimension, int32_t capacity, bool rat) {
  return 8 * (order + capacity * (dimension + 1) + (rat ? capacity : 0));
}

// Offsets depend on rowCapacity, not pointCount, so the pointers go stale when the order,
// capacity, rational bit or block changes. For order 4 and capacity 10, x starts at double 14, y
// at 24, z at 34 and the weights at 44. Null passes through, which lets callers chain it on
// linked.
extern "C" Spline* SetSplinePointers(Spline* s) {
  if (!s) return s;
  double* block = s->dataBlock;
  const int32_t cap = s->rowCapacity;
  s->knots = block;
  s->xRow = block + s->order + cap;
  s->yRow = s->xRow + cap;
  s->zRow = s->yRow + cap;
  s->wRow = rational(s) ? s->xRow + cap * s->dimension : nullptr;
  return s;
}

Spline* splineAlloc(int32_t order, int32_t dimension, int32_t capacity, bool rat) {
  Spline* s = nullptr;
  uAllocT(&s, nullptr, 1);
  if (splineCls) {
    uint16_t cls = splineCls;
    GObj* g = &s->g;
    // The parent class's objmNew sets up the object header; the spline's own class is stamped on
    // the record afterwards.
    objMeth(objClassParent(splineCls), objmNew, &cls, arg(&g));
  }
  s->g.head.cls = splineCls;
  s->order = static_cast<int16_t>(order);
  s->dimension = static_cast<int16_t>(dimension);
  s->splineFlags = rat ? kSplRational : 0;
  newBlock(s, capacity);
  return s;
}

// On entry *result says where growth may happen: if it is s itself the block is regrown in place,
// otherwise a larger copy is made and s is left alone. When s already has room, *result becomes s
// and no copy is made, so the caller must compare the two before freeing either. Past kSplMaxCount
// it returns null and leaves *result untouched.
Spline* splEnsureCapacity(Spline* s, int32_t n, Spline** result) {
  if (s->rowCapacity >= n) return *result = s;
  if (n > kSplMaxCount) return nullptr;
  if (*result == s) {
    double* old = s->dataBlock;
    // Detached so that newBlock does not free the values still to be copied.
    s->dataBlock = nullptr;
    const int32_t oldCap = s->rowCapacity;
    newBlock(s, n);
    splCopyBlock(old, oldCap, s->dataBlock, n, s->dimension, s->order, s->pointCount, rational(s));
    uFree(&old);
    return s;
  }
  Spline* c = splineAlloc(s->order, s->dimension, n, rational(s));
  splCopyFields(s, c);
  *result = c;
  return c;
}

// Moves the contents between blocks of different capacity, where each row starts at a different
// offset. Both capacities must be at least count, and the blocks must not overlap.
void splCopyBlock(const double* from, int32_t fromCap, double* to, int32_t toCap, int32_t dimension, int32_t order,
                  int32_t count, bool rat) {
  std::copy_n(from, order + count, to);
  const int32_t rows = dimension + (rat ? 1 : 0);
  for (int32_t r = 0; r < rows; ++r)
    std::copy_n(from + order + fromCap + r * fromCap, count, to + order + toCap + r * toCap);
}

// The target's block must already suit the source's order, dimension and rational bit, as nothing
// here allocates it. Handles are copied deeply; linked, the screen cache and the object header are
// left to the caller.
void splCopyFields(const Spline* from, Spline* to) {
  to->order = from->order;
  to->dimension = from->dimension;
  to->pointCount = from->pointCount;
  to->spanCount = from->spanCount;
  to->splineFlags = from->splineFlags;
  // The order and flags just copied may move the rows, so the pointers are laid out again.
  SetSplinePointers(to);
  splCopyBlock(from->dataBlock, from->rowCapacity, to->dataBlock, to->rowCapacity, from->dimension, from->order,
               std::min(from->pointCount, to->rowCapacity), rational(from));
  uFree(&to->handles);
  to->handleCount = 0;
  if (from->handles && from->handleCount > 0) {
    uAllocT(&to->handles, nullptr, from->handleCount);
    std::copy_n(from->handles, from->handleCount, to->handles);
    to->handleCount = from->handleCount;
  }
}

void splCopyHeader(Spline* from, Spline* to) {
  GObj* g = &to->g;
  // Dispatch starts at the parent class, which copies the header part of the object; the spline's
  // own fields are splCopyFields' work.
  if (isSpline(from)) objMeth(objClassParent(splineCls), objmCopy, &from->g, arg(&g));
  else objCopyHeader(&from->g, &to->g);
  to->g.head.cls = from->g.head.cls;
}

// Exchanges the curves but not the object headers, so each record keeps its address, class and
// attributes while taking on the other's shape.
void splSwapBodies(Spline* a, Spline* b) {
  std::swap(a->order, b->order);
  std::swap(a->dimension, b->dimension);
  std::swap(a->pointCount, b->pointCount);
  std::swap(a->rowCapacity, b->rowCapacity);
  std::swap(a->spanCount, b->spanCount);
  std::swap(a->splineFlags, b->splineFlags);
  std::swap(a->dataBlock, b->dataBlock);
  std::swap(a->linked, b->linked);
  std::swap(a->handleCount, b->handleCount);
  std::swap(a->handles, b->handles);
  std::swap(a->screenCache, b->screenCache);
  for (Spline* s : {a, b}) {
    SetSplinePointers(s);
    // Each partner still points back at the record that used to own it. Without this step, freeing
    // or following the link from the partner's side would reach the wrong spline.
    if (s->linked) SetSplinePointers(s->linked)->linked = s;
  }
}

namespace {
// Copies one record without its partner. Pointers are laid out first because s may have been
// reached through linked.
Spline* copyOne(Spline* s) {
  SetSplinePointers(s);
  Spline* c = splineAlloc(s->order, s->dimension, s->rowCapacity, rational(s));
  splCopyFields(s, c);
  splCopyHeader(s, c);
  return c;
}
}  // namespace

// Copies both forms and links the copies to each other, so the result shares no block with the
// source. The screen cache is not copied.
int splineCopy(Spline* s, Spline** slot) {
  Spline* c = copyOne(s);
  if (s->linked) {
    c->linked = copyOne(s->linked);
    c->linked->linked = c;
  }
  *slot = c;
  return 0;
}

// Frees the record and its partner, whichever of the two is passed in. No other pointer to either
// may be used afterwards.
extern "C" void FreeSpline(Spline* s) {
  if (!s) return;
  if (Spline* l = s->linked) {
    SetSplinePointers(l);
    // Both directions are cut before the recursive call; otherwise the partner would follow its
    // link back and free this record a second time.
    if (l->linked == s) l->linked = nullptr;
    s->linked = nullptr;
    FreeSpline(l);
  }
  uFree(&s->screenCache);
  uFree(&s->handles);
  uFree(&s->dataBlock);
  objFreeAttrs(&s->g);
  uFree(&s);
}

// Drops what was computed from the curve but keeps the record, its header and its data block,
// ready for refilling. The partner is freed outright, so pointers to it become invalid.
void splFreeDerived(Spline* s) {
  if (Spline* l = s->linked) {
    if (l->linked == s) l->linked = nullptr;
    s->linked = nullptr;
    FreeSpline(l);
  }
  uFree(&s->screenCache);
  uFree(&s->handles);
  s->handleCount = 0;
}

// All rows share one block, so the caller frees only the returned pointer, never y, z or w. A
// non-rational request sets *w to null.
double* splAllocRows(int32_t n, double** x, double** y, double** z, double** w, bool rat) {
  double* block = nullptr;
  uAllocT(&block, nullptr, std::max(1, (rat ? 4 : 3) * n));
  *x = block;
  *y = block + n;
  *z = block + 2 * n;
  if (w) *w = rat ? block + 3 * n : nullptr;
  return block;
}

void splDump(const Spline* s) {
  print("\nSpline, order %d:\n", s->order);
  print("Knots:\n");
  // A piecewise form keeps breakpoints in the knot array, one more than its spans, instead of
  // order + pointCount knots.
  const int32_t knots = (s->splineFlags & kSplPiecewise) ? s->spanCount + 1 : s->order + s->pointCount;
  for (int32_t i = 0; i < knots; ++i) dumpNumber("%d: %s\n", i, s->knots[i]);
  print("\ndata:\n");
  print("\ndimension %d\n", 0);
  for (int32_t i = 0; i < s->pointCount; ++i) dumpNumber("\t%d: %s\n", i, s->xRow[i]);
}

// --- Construction ---------------------------------------------------------------------

extern "C" Spline* MakeSpline(int32_t k, int32_t n, int32_t through, const double* x, const double* y, const double* z,
                              const double* w, const double* knots) {
  // The order is tested before the small-count branch, so an invalid order is refused even when
  // there are few enough points for fewPoints.
  if (k < 2 || k > kSplMaxOrder) return nullptr;
  if (n < k) return fewPoints(n, x, y, z, w);
  Spline* b = bForm(k, n, through, x, y, z, w, knots);
  if (!b) return nullptr;
  Spline* p = splToPiecewise(b);
  // Until the forms are linked nothing else refers to b, so it must be freed here. After success b
  // belongs to p, and freeing p frees both.
  if (!p) {
    FreeSpline(b);
    return nullptr;
  }
  p->g.flags |= kGobjSelected;
  return p;
}

// Like MakeSpline, but returns the B-spline form without deriving a piecewise one. With fewer
// points than the order it still returns the piecewise record of a Bezier pair, so callers should
// go through splLinkedForm.
Spline* splMakeBSpline(int32_t k, int32_t n, int32_t through, const double* x, const double* y, const double* z,
                       const double* w, const double* knots) {
  if (k < 2 || k > kSplMaxOrder) return nullptr;
  if (n < k) return fewPoints(n, x, y, z, w);
  return bForm(k, n, through, x, y, z, w, knots);
}

int splMakeSegment(Spline** slot, const double* p0, const double* p1, bool rat) {
  const double* points[2] = {p0, p1};
  return makeBezierPair(slot, 2, points, rat, kSplThrough);
}

int splMakeQuadratic(Spline** slot, const double* p0, const double* p1, const double* p2, bool rat) {
  const double* points[3] = {p0, p1, p2};
  return makeBezierPair(slot, 3, points, rat, 0);
}

// Spaces the interior knots by the distances between control points; knots must have room for n +
// k values. For k = 4, n = 5 the legs P1P2 and P2P3 are summed: lengths 3 and 1 give running sums
// 3 and 4, scaled to .75 and 1, and so the knots 0 0 0 0 .75 1 1 1 1.
void splControlKnots(const Vect3* points, int32_t n, int32_t k, double* knots) {
  for (int32_t i = 0; i < k; ++i) knots[i] = 0;
  double sum = 0;
  for (int32_t i = 0; i <= n - k; ++i) {
    if (k % 2 == 0) sum += PtDistance3(points[k / 2 - 1 + i + 1], points[k / 2 - 1 + i]);
    else sum += PtDistance3(points[i + 2], points[i]) / 2;
    knots[k + i] = sum;
  }
  // Only the first n + 1 knots are set so far, and the last of them holds the full sum, so it
  // becomes 1. The outcome is not tested here: splMakeFromPoints checks the finished knots.
  splNormalizeKnots(knots, n + 1);
  for (int32_t i = 0; i < k; ++i) knots[n + i] = 1;
}

// The points become the control points of a cubic, so the curve does not in general pass through
// the inner ones. Fewer than four go to fewPoints.
Spline* splMakeFromPoints(const Vect3* points, int32_t n, int32_t marks) {
  constexpr int32_t k = 4;
  if (n < k) {
    std::vector<double> x(n), y(n), z(n);
    for (int32_t i = 0; i < n; ++i) {
      x[i] = points[i][0];
      y[i] = points[i][1];
      z[i] = points[i][2];
    }
    return fewPoints(n, x.data(), y.data(), z.data(), nullptr);
  }
  if (n > kSplMaxCount) return nullptr;
  // marks reserves extra room in the rows beyond the n points. The sum is taken in 64 bits so that
  // a large marks cannot overflow before it is capped.
  const int32_t cap = static_cast<int32_t>(std::min<int64_t>(kSplMaxCount, int64_t{n} + std::max(marks, 0)));
  Spline* b = splineAlloc(k, 3, cap, false);
  for (int32_t i = 0; i < n; ++i) {
    b->xRow[i] = points[i][0];
    b->yRow[i] = points[i][1];
    b->zRow[i] = points[i][2];
  }
  b->pointCount = static_cast<int16_t>(n);
  splControlKnots(points, n, k, b->knots);
  // splClamped turns away point sets whose spacing puts an interior knot on an end or repeats it
  // too often, as when many neighbouring points coincide.
  Spline* p = splValid(k, 3, n, b->knots) && splClamped(k, n, b->knots) ? splToPiecewise(b) : nullptr;
  if (!p) {
    FreeSpline(b);
    return nullptr;
  }
  p->g.flags |= kGobjSelected;
  return p;
}

// --- Accessors ------------------------------------------------------------------------

Spline* splLinkedForm(Spline* s) {
  // Gives the B-spline form of either record. A piecewise form without a partner yields null,
  // since SetSplinePointers passes null through. Only a partner's pointers are laid out again; s
  // itself is returned as it stands.
  if (!s) return nullptr;
  if (!(s->splineFlags & kSplPiecewise)) return s;
  return SetSplinePointers(s->linked);
}

// The arrays handed out are the record's own, not copies: they stop being valid when its block is
// regrown, swapped or freed. Each output may be null if it is not wanted.
extern "C" int32_t SplineData(Spline* s, int32_t* count, int32_t* capacity, int32_t* order, double** x, double** y,
                              double** z, double** w, double** knots) {
  Spline* b = splLinkedForm(s);
  if (count) *count = b ? b->pointCount : 0;
  if (capacity) *capacity = b ? b->rowCapacity : 0;
  if (order) *order = b ? b->order : 0;
  if (x) *x = b ? b->xRow : nullptr;
  if (y) *y = b ? b->yRow : nullptr;
  if (z) *z = b ? b->zRow : nullptr;
  if (w) *w = b ? b->wRow : nullptr;
  if (knots) *knots = b ? b->knots : nullptr;
  return b ? 0 : -1;
}

int splCopyArrays(Spline* s, int32_t* order, int32_t* count, int32_t* through, double** x, double** y, double** z,
                  double** w, double** knots) {
  // The outputs are cleared before the test for a missing form, so on -1 the caller can still free
  // them all. On success the caller owns every array, and *w stays null for a non-rational curve.
  Spline* b = splLinkedForm(s);
  *x = *y = *z = *w = *knots = nullptr;
  *order = *count = *through = 0;
  if (!b) return -1;
  const int32_t n = b->pointCount;
  *order = b->order;
  *count = n;
  *through = (b->splineFlags & kSplThrough) ? 1 : 0;
  *x = copyOf(b->xRow, n);
  *y = copyOf(b->yRow, n);
  *z = copyOf(b->zRow, n);
  if (b->wRow) *w = copyOf(b->wRow, n);
  *knots = copyOf(b->knots, b->order + n);
  return 0;
}

// Returns the number of knots, order + point count, or -1 with *knots null. The caller owns the
// array.
int32_t splGetKnots(Spline* s, double** knots) {
  *knots = nullptr;
  Spline* b = splLinkedForm(s);
  if (!b) return -1;
  *knots = copyOf(b->knots, b->order + b->pointCount);
  return b->order + b->pointCount;
}

int32_t splGetPoints(Spline* s, double** points, double** weights) {
  *points = nullptr;
  *weights = nullptr;
  Spline* b = splLinkedForm(s);
  if (!b) return -1;
  const int32_t n = b->pointCount;
  // Points are packed as x, y, z triples, so point 2 starts at index 6. For a rational curve these
  // are the stored values, not yet divided by the weights.
  uAllocT(points, nullptr, std::max(1, 3 * n));
  for (int32_t i = 0; i < n; ++i) {
    (*points)[3 * i] = b->xRow[i];
    (*points)[3 * i + 1] = b->yRow[i];
    (*points)[3 * i + 2] = b->zRow[i];
  }
  if (b->wRow) *weights = copyOf(b->wRow, n);
  return n;
}

int32_t splGetOrder(Spline* s) {
  Spline* b = splLinkedForm(s);
  return b ? b->order : -1;
}

// Returns the flag bit itself, so test it for nonzero rather than for 1.
int splIsRational(const Spline* s) { return s->splineFlags & kSplRational; }

int32_t getNControl(const Spline* s) { return s->handleCount; }

namespace {
const SplineHandle* handle(const Spline* s, int32_t i) {
  return s->handles && i >= 0 && i < s->handleCount ? &s->handles[i] : nullptr;
}
}  // namespace

double getControlX(const Spline* s, int32_t i) { return handle(s, i) ? handle(s, i)->x : 0.0; }
double getControlY(const Spline* s, int32_t i) { return handle(s, i) ? handle(s, i)->y : 0.0; }
double getControlZ(const Spline* s, int32_t i) { return handle(s, i) ? handle(s, i)->z : 0.0; }

// Moves every control point onto one place but keeps the order, knots and point count, then
// derives a new piecewise partner. Returns -1 and changes nothing when given a piecewise form.
int splCollapseToPoint(Spline* s, const double point[3]) {
  // Only the B-spline form: freeing a piecewise form's own record here would
  // leave the caller's pointer dangling.
  if (s->splineFlags & kSplPiecewise) return -1;
  if (Spline* p = s->linked) {
    SetSplinePointers(p);
    // Cut on both sides first, or FreeSpline would follow the link back and free s as well.
    p->linked = nullptr;
    s->linked = nullptr;
    FreeSpline(p);
  }
  for (int32_t i = 0; i < s->pointCount; ++i) {
    s->xRow[i] = point[0];
    s->yRow[i] = point[1];
    s->zRow[i] = point[2];
    // Rational rows hold coordinates multiplied by their weight, so a weight of 1 makes the stored
    // values the point itself.
    if (s->wRow) s->wRow[i] = 1.0;
  }
  splToPiecewise(s);
  return 0;
}
