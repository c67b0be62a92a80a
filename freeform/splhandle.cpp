#include "freeform/splhandle.h"

#include <algorithm>

#include "base/alloc.h"
#include "base/util.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"

// Handle layout for a B-spline form of n points of order k: 0 the start,
// 1 the start tangent, 2 .. n - k + 1 the points at the interior knots,
// n - k + 2 the end tangent, n - k + 3 the end. Handles hold plain points
// (never homogeneous) and a state byte that outlives redrawing but not a
// change of the curve: whoever changes the shape frees them.

namespace {

void point(const Spline* s, int32_t i, double out[3]) {
  out[0] = s->xRow[i];
  out[1] = s->yRow[i];
  out[2] = s->zRow[i];
  if (!(s->splineFlags & kSplRational)) return;
  // An overflowing division keeps the stored value.
  for (int32_t r = 0; r < 3; ++r) {
    double q;
    if (safediv(out[r], s->wRow[i], &q) == 0) out[r] = q;
  }
}

void set(SplineHandle* h, const double p[3]) {
  h->x = p[0];
  h->y = p[1];
  h->z = p[2];
}

}  // namespace

void splTangentHandles(const Spline* s, double start[3], double end[3]) {
  const int32_t n = s->pointCount;
  if (n < 2) {
    point(s, 0, start);
    point(s, 0, end);
    return;
  }
  point(s, 1, start);
  point(s, n - 2, end);
}

int32_t splMakeHandles(Spline* s, const Spline* b) {
  splFreeHandles(s);
  const int32_t k = b->order, n = b->pointCount;
  const int32_t count = n - k + 4;
  if (n <= 0 || count <= 0) return kSplNoHandles;
  uAllocT(&s->handles, nullptr, count);
  s->handleCount = count;
  double p[3], q[3];
  splEval(b, 0.0, 0, 1, p);
  set(&s->handles[0], p);
  for (int32_t i = k; i < n; ++i) {
    const double u = b->knots[i];
    splEval(b, u, 0, u != b->knots[i - 1] ? -1 : 1, p);
    set(&s->handles[i - k + 2], p);
  }
  splEval(b, 1.0, 0, -1, p);
  set(&s->handles[count - 1], p);
  splTangentHandles(s, p, q);
  set(&s->handles[1], p);
  set(&s->handles[count - 2], q);
  return 0;
}

int32_t MakeSplineControl(Spline* s) {
  if (!s || (s->handles && s->handleCount > 0)) return 0;
  Spline* b = splLinkedForm(s);
  if (!b) return 0;
  if (b != s && (b->splineFlags & kSplPiecewise)) {
    splDump(s);
    splDump(b);
  }
  splMakeHandles(s, b);
  return 0;
}

void splCopyHandles(const Spline* from, Spline* to) {
  splFreeHandles(to);
  if (!from->handles || from->handleCount <= 0) return;
  uAllocT(&to->handles, nullptr, from->handleCount);
  std::copy_n(from->handles, from->handleCount, to->handles);
  to->handleCount = from->handleCount;
}

void splFreeHandles(Spline* s) {
  uFree(&s->handles);
  s->handleCount = 0;
}

SplineHandle* splHandle(Spline* s, int32_t i) {
  MakeSplineControl(s);
  return s->handles && i >= 0 && i < s->handleCount ? &s->handles[i] : nullptr;
}

// The plug-ins' accessors make the handles they ask about.
extern "C" int32_t getNControl(const Spline* s) {
  MakeSplineControl(const_cast<Spline*>(s));
  return s->handleCount;
}
extern "C" double getControlX(const Spline* s, int32_t i) {
  const SplineHandle* h = splHandle(const_cast<Spline*>(s), i);
  return h ? h->x : 0.0;
}
extern "C" double getControlY(const Spline* s, int32_t i) {
  const SplineHandle* h = splHandle(const_cast<Spline*>(s), i);
  return h ? h->y : 0.0;
}
extern "C" double getControlZ(const Spline* s, int32_t i) {
  const SplineHandle* h = splHandle(const_cast<Spline*>(s), i);
  return h ? h->z : 0.0;
}
