/*
 * Stores a spline in a stream and restores it, the record's own form first and then its linked
 * form if it has one. Each form is a line of header fields, its coordinate rows and its knots, and
 * the running count n turns negative on failure and stops further transfers. Reading builds and
 * checks a separate record, then swaps it into the caller's spline, so rejected data leaves that
 * spline's curve unchanged.
 */
#include "freeform/splio.h"

#include <cmath>
#include <memory>

#include "base/errcodes.h"
#include "freeform/splcache.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/stream.h"

namespace {

struct SplineFree {
  void operator()(Spline* s) const { FreeSpline(s); }
};
using Owned = std::unique_ptr<Spline, SplineFree>;

// A failure on either side gives -1, so one check after several transfers is enough.
int32_t add(int32_t n, int32_t m) { return n < 0 || m < 0 ? -1 : n + m; }

int32_t rowsOf(uint16_t flags) { return (flags & kSplRational) ? 4 : 3; }

int32_t writeForm(Spline* s, IOStream* st, int32_t n, int32_t link) {
  SetSplinePointers(s);
  int16_t order = s->order, dimension = s->dimension, count = s->pointCount, capacity = s->rowCapacity,
          spans = s->spanCount;
  uint16_t flags = s->splineFlags;
  n = add(n, ioFormat(st, "sss sss l", &order, &dimension, &count, &capacity, &spans, &flags, &link));
  double* rows[4] = {s->xRow, s->yRow, s->zRow, s->wRow};
  for (int32_t r = 0; r < rowsOf(flags) && n >= 0; ++r) n = add(n, ioFormat(st, "*d", count, rows[r]));
  if (n >= 0) n = add(n, ioFormat(st, "*d", order + count, s->knots));
  return n;
}

// Knots that rise from a finite start to a larger finite end.
bool rising(const double* knots, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
  return n > 1 && knots[n - 1] > knots[0];
}

// Runs before anything is allocated, so a corrupt count cannot size the arrays. A cubic of 2 spans
// must have 2 * 3 + 1 = 7 points.
bool fieldsFit(IOStream* st, int16_t order, int16_t dimension, int16_t count, int16_t spans, uint16_t flags) {
  if (order < 2 || order > kSplMaxOrder || dimension != 3 || count < order) return false;
  if (flags & kSplPiecewise) {
    if (spans < 1 || count != spans * (order - 1) + 1) return false;
  } else if (spans != 0) {
    return false;
  }
  // A stored double takes one byte at least.
  const int64_t least = static_cast<int64_t>(rowsOf(flags)) * count + order + count;
  // Those 7 points, not rational, need at least 3 * 7 + 4 + 7 = 32 bytes left.
  return least <= static_cast<int64_t>(st->size) - static_cast<int64_t>(st->pos);
}

// One form; null after a failure. A nested form must not link on.
Owned readForm(IOStream* st, int32_t* n, bool nested) {
  int16_t order = 0, dimension = 0, count = 0, capacity = 0, spans = 0;
  uint16_t flags = 0;
  int32_t link = 0;
  *n = add(*n, ioFormat(st, "sss sss l", &order, &dimension, &count, &capacity, &spans, &flags, &link));
  if (*n < 0 || (nested && link != 0) || !fieldsFit(st, order, dimension, count, spans, flags)) return nullptr;
  // Room for count points only; the stored capacity is not used.
  Owned f(splineAlloc(order, dimension, count, flags & kSplRational));
  f->pointCount = count;
  f->spanCount = spans;
  f->splineFlags = flags;
  double* rows[4] = {f->xRow, f->yRow, f->zRow, f->wRow};
  for (int32_t r = 0; r < rowsOf(flags) && *n >= 0; ++r) *n = add(*n, ioFormat(st, "*d", int32_t{count}, rows[r]));
  if (*n >= 0) *n = add(*n, ioFormat(st, "*d", order + count, f->knots));
  if (*n < 0) return nullptr;
  // All order + count knots are stored in both forms, but the piecewise one uses just its
  // breakpoints: 3 of 11 for that cubic.
  const int32_t knots = (flags & kSplPiecewise) ? spans + 1 : order + count;
  if (!rising(f->knots, knots) || splNormalizeKnots(f->knots, knots) != 0) return nullptr;
  if (!(flags & kSplPiecewise) && !splValid(order, dimension, count, f->knots)) return nullptr;
  if (link) {
    Owned l = readForm(st, n, true);
    if (!l) return nullptr;
    // From here f owns the linked form and frees it with itself.
    f->linked = l.release();
    f->linked->linked = f.get();
  }
  return f;
}

}  // namespace

int32_t splWrite(Spline* s, IOStream* st, int32_t n) {
  Spline* l = s->linked;
  // The link value tells the reader whether a second form follows.
  n = writeForm(s, st, n, l ? 1 : 0);
  if (l && n >= 0) n = writeForm(l, st, n, 0);
  return n;
}

int32_t splRead(Spline* s, IOStream* st, int32_t n) {
  Owned body = readForm(st, &n, false);
  if (!body) {
    // Reached with n >= 0 when the checks, not the stream, refused the data.
    if (n >= 0 || !st->failed) ioAbort(st, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
    return errBadData;
  }
  splFreeDerived(s);
  // body leaves with the old contents and frees them on return.
  splSwapBodies(s, body.get());
  return n;
}
