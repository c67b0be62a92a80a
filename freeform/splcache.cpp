/*
 * Keeps a spline's outline as a chain of integer device points, so that picking need not flatten
 * the curve each time. Building transforms a temporary copy to device space and gathers the points
 * through a plot hook or a linearizing callback. A cache serves only the view, view transform and
 * output matrix it was built under. The pick test rebuilds it when one of these differs, then
 * compares it with the pick rectangle.
 */
#include "freeform/splcache.h"

#include <algorithm>
#include <cmath>

#include "base/alloc.h"
#include "freeform/splbox.h"
#include "freeform/spldraw.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "platform/win/types.h"
#include "tools/pick.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The node the plot hook appends to while a cache is built.
SplineCacheNode* building = nullptr;

// Converting an out-of-range double to int is undefined, so values are limited first. The negated
// test also catches NaN, which becomes 0.
int32_t truncated(double v) {
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void append(SplineCacheNode* n, const double* p) {
  if (n->count == n->capacity) {
    // Each array gets its own copy of the old capacity; the node's value is raised only after both
    // have grown, which keeps x and y the same length.
    uint32_t cap = static_cast<uint32_t>(n->capacity);
    uAllocT(&n->x, &cap, n->capacity + kSplCacheStep);
    cap = static_cast<uint32_t>(n->capacity);
    uAllocT(&n->y, &cap, n->capacity + kSplCacheStep);
    n->capacity += kSplCacheStep;
  }
  n->x[n->count] = truncated(p[0]);
  n->y[n->count] = truncated(p[1]);
  ++n->count;
}

// The hook has no context argument, so the target node comes from the file-level pointer.
void collect(int32_t, const double* p) {
  if (building) append(building, p);
}

int collectPoint(const double* p, void*) {
  collect(1, p);
  return 0;
}

const double* outTransform() {
  const double* m = ctmCurOut();
  return m ? m : kIdentity;
}

int32_t viewXformId(View* v) { return v ? vwGetViewXformId(v) : 0; }

}  // namespace

void splFreeScreenCache(SplineCache* c) {
  if (!c) return;
  uFree(&c->node.x);
  uFree(&c->node.y);
  uFree(&c);
}

void splDropScreenCache(Spline* s) {
  auto* c = static_cast<SplineCache*>(s->screenCache);
  s->screenCache = nullptr;
  splFreeScreenCache(c);
}

bool splScreenCacheCurrent(const Spline* s) {
  const auto* c = static_cast<const SplineCache*>(s->screenCache);
  if (!c) return false;
  View* v = vwGetCurView();
  // Only the first eight matrix values are stored, so changes in the others do not make a cache
  // stale.
  return c->view == v && c->xformId == viewXformId(v) && std::equal(c->out, c->out + 8, outTransform());
}

SplineCache* splBuildScreenCache(Spline* s) {
  splDropScreenCache(s);
  // Cubic spans share their end points: 2 spans need 7 points, and span i starts at index 3 * i.
  if (!(s->splineFlags & kSplPiecewise) || s->order != 4 || s->spanCount < 1 ||
      s->pointCount < 3 * s->spanCount + 1)
    return nullptr;
  SplineCache* c = nullptr;
  uAllocT(&c, nullptr, 1);
  c->view = vwGetCurView();
  c->xformId = viewXformId(c->view);
  std::copy_n(outTransform(), 8, c->out);
  // A bare copy of the piecewise form in device coordinates.
  Spline* device = splineAlloc(s->order, s->dimension, s->rowCapacity, s->splineFlags & kSplRational);
  splCopyFields(s, device);
  splFreeHandles(device);
  splXformRows(device, outTransform());
  building = &c->node;
  const GxHook previous = gxSetHook(kGxPlotHook, collect);
  // ClipBezier2D receives x and y but no weights, so rational curves are linearized instead.
  if (device->splineFlags & kSplRational) {
    splineLinearize(device, 0.5, collectPoint, collectPoint, nullptr);
  } else {
    for (int32_t i = 0; i < device->spanCount; ++i)
      ClipBezier2D(device->xRow + 3 * i, device->yRow + 3 * i, 0);
  }
  // The previous hook must return before building is cleared, or later plotting would still arrive
  // at collect.
  gxSetHook(kGxPlotHook, previous);
  building = nullptr;
  FreeSpline(device);
  s->screenCache = c;
  return c;
}

int splinePickTest(Spline* s) {
  // Other orders have no screen cache and count as hit without a test.
  if (s->order != 4) return 1;
  if (!splScreenCacheCurrent(s)) splBuildScreenCache(s);
  RECT r{};
  pickGetRect(&r);
  if (const auto* c = static_cast<const SplineCache*>(s->screenCache)) {
    const SplineCacheNode& n = c->node;
    for (int32_t i = 0; i + 1 < n.count; ++i) {
      const auto [x0, x1] = std::minmax(n.x[i], n.x[i + 1]);
      const auto [y0, y1] = std::minmax(n.y[i], n.y[i + 1]);
      // Compares the segment's bounding box, not the line: a segment from (0, 0) to (10, 10) hits
      // a rectangle from (8, 0) to (10, 2).
      if (x1 >= r.left && x0 <= r.right && y1 >= r.top && y0 <= r.bottom) return 1;
    }
    // A lone point forms no segment, so the loop above skips it.
    if (n.count == 1 && n.x[0] >= r.left && n.x[0] <= r.right && n.y[0] >= r.top && n.y[0] <= r.bottom) return 1;
  }
  if (s->g.flags & kGobjCtlPtsShown) {
    MakeSplineControl(s);
    double a[3], b[3];
    splTangentHandles(s, a, b);
    if (pickMoveTo(a) || pickMoveTo(b)) return 1;
  }
  return 0;
}
