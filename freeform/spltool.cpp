#include "freeform/spltool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/errcodes.h"
#include "base/util.h"
#include "fe/script.h"
#include "freeform/mycurve.h"
#include "freeform/splattr.h"
#include "freeform/splcache.h"
#include "freeform/spleval.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/xpoly.h"
#include "gx/gx.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "tools/ietrack.h"
#include "tools/nearest.h"
#include "tools/snap.h"
#include "tools/track.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwmodel.h"
#include "view/vwview.h"
#include "view/wplane.h"

// The tool keeps three splines, each holding one reference of the tool's:
// the current preview (after a point was added, the spline it stored), the
// spline it stored last, and, while a point is being added, the earlier
// spline it continues. The buffer holds the points of the spline being
// built; it is empty when no spline is being built. While a control-point
// spline is drawn, its dotted polygon is the buffer, and a preview's own
// end point stands in the slot after the buffer's points, so that each
// preview is drawn and erased with the same polygon.

namespace {

struct SplTool {
  Spline* current;
  Spline* last;
  Spline* earlier;
  int32_t steps;  // of the current point's tracking
  bool shown;     // the continued spline showed its control points
};
SplTool tool{};

void hold(Spline*& slot, Spline* s) {
  if (slot == s) return;
  if (s) objRef(&s->g);
  Spline* old = slot;
  slot = s;
  if (old) objDeRefT(&old);
}

bool isSpline(const GObj* obj) { return obj && splClass() && obj->head.cls == splClass(); }
Spline* asSpline(GObj* obj) { return isSpline(obj) ? reinterpret_cast<Spline*>(obj) : nullptr; }

bool finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Room for the next point and the preview's end point after it.
void makeRoom(XPolyLine* b) {
  if (b->pointCount + 2 > b->pointCapacity) xplGrow(b, b->pointCount + 10, b->markCount);
}

void fill(XPolyLine* b, const std::vector<double>& pts) {
  const auto n = static_cast<int32_t>(pts.size() / 3);
  b->pointCount = 0;
  if (n + 2 > b->pointCapacity) xplGrow(b, n + 10, b->markCount);
  if (n + 2 > b->pointCapacity) return;
  std::copy(pts.begin(), pts.end(), b->points);
  b->pointCount = static_cast<int16_t>(n);
  b->changed = 1;
}

// The points the buffer held for the spline: its defining points, where a
// spline of one point (a segment whose ends coincide) gives that one.
std::vector<double> pointsOf(Spline* s) {
  std::vector<double> pts = splPointList(s);
  if (pts.size() == 6 && splSign(xplDistance(pts.data(), pts.data() + 3)) == 0) pts.resize(3);
  return pts;
}

void drawObj(void* o) { objDraw(static_cast<GObj*>(o)); }
void eraseObj(void* o) { objErase(static_cast<GObj*>(o)); }

// Draws a preview in exclusive-or in every view of the model: twice leaves
// the screen as it was.
void drawPreview(Spline* p) {
  XPolyLine* b = splToolBuffer();
  const bool slot = (p->splineFlags & kSplPolygonShown) && p->pointCount > 0 && b->pointCount < b->pointCapacity;
  if (slot) {
    double* at = b->points + 3 * b->pointCount;
    const int32_t last = p->pointCount - 1;
    vectSet3(at, p->xRow[last], p->yRow[last], p->zRow[last]);
    ++b->pointCount;
  }
  viewSeams.vwDrawInModelViews(nullptr, kGxXor, drawObj, &p->g);
  if (slot) --b->pointCount;
}

// The preview of the buffer's points: through them, or with them as
// control points and the polygon shown. The interpolation works on a copy:
// the buffer keeps every point the user gave.
Spline* preview(const XPolyLine* b) {
  if (b->pointCount <= 0) return nullptr;
  if (splToolType() == kSplToolControl) {
    Spline* s = splMakeFromPoints(reinterpret_cast<const Vect3*>(b->points), b->pointCount, 0);
    if (s) s->splineFlags |= kSplPolygonShown;
    return s;
  }
  XPolyLine* copy = AllocXPolyLine(b->pointCount, 0);
  std::copy_n(b->points, 3 * b->pointCount, copy->points);
  copy->pointCount = b->pointCount;
  Spline* s = MakeInterpolatingSpline(copy, 3);
  FreeXPolyLine(copy);
  return s;
}

void remakeCurrent(void* obj, int32_t, void*) { curObjAdd(static_cast<GObj*>(obj)); }

// Takes the newest current object out of the drawing; the spline the tool
// stored last is continued while the buffer holds its points, anything else
// goes back and the tool starts afresh. Whether a spline is continued.
bool begin() {
  tool.earlier = nullptr;
  tool.shown = false;
  XPolyLine* b = splToolBuffer();
  GObj* popped = curObjPop();
  if (!popped) {
    b->pointCount = 0;
    return false;
  }
  // Taking it off the current list is part of the step: undo puts it back,
  // so that the next point continues what undo restored.
  undoRememberFn(remakeCurrent, popped, 0, nullptr);
  objDelete(popped, 0);
  viewSeams.vwDrawInModelViews(nullptr, 0, eraseObj, popped);
  Spline* s = asSpline(popped);
  if (s && b->pointCount > 0 && s == tool.last) {
    tool.earlier = s;  // the popped reference is the extra one
    tool.shown = s->g.flags & kGobjCtlPtsShown;
    return true;
  }
  objStore(popped);
  curObjAdd(popped);
  objDeRefT(&popped);
  b->pointCount = 0;
  return false;
}

// Stores the spline the steps made, with undo, and makes it current.
void finish(bool announce) {
  Spline* made = tool.steps > 0 ? tool.current : nullptr;
  Spline* earlier = tool.earlier;
  tool.earlier = nullptr;
  if (!made) {
    // Nothing was made: the continued spline must not stay out of the drawing.
    if (earlier) {
      earlier->g.flags &= static_cast<uint16_t>(~kGobjHidden);
      objStore(&earlier->g);
      curObjAdd(&earlier->g);
      objDeRefT(&earlier);
    }
    return;
  }
  undoRememberFn(splTrackUndo, earlier ? &earlier->g : nullptr, 0, &made->g);
  if (earlier) objDeRefT(&earlier);
  if (tool.shown) made->g.flags |= kGobjCtlPtsShown;
  hold(tool.last, made);
  sieveObjBox(&made->g, made->g.box);
  objStore(&made->g);
  curObjAdd(&made->g);
  if (announce) feProcRun(feproc::kSplineUpdateNameArray);
}

void dragStep(const double point[3], int32_t draw, int32_t settled, void*, SnapState*) {
  splTrackStep(point, draw, settled);
}

}  // namespace

void splTrackStep(const double* point, int32_t add, int32_t update) {
  if (!point || !add) return;
  if (update) lastPtUpdate(point, 1);
  XPolyLine* b = splToolBuffer();
  makeRoom(b);
  const bool added = AddPointToXPolyLine(b, point) == 0;
  Spline* p = preview(b);
  if (added) --b->pointCount;
  if (tool.steps > 0 && tool.current) drawPreview(tool.current);
  if (p) drawPreview(p);
  hold(tool.current, p);
  ++tool.steps;
}

int splToolAddPoint(const double* screen, const double* planePoint) {
  if (!vwGetCurModel()) return errNoDoc;
  double at[3] = {};
  if (!screen) {
    vwWPXVect(0, planePoint, nullptr, at);
    if (!finite3(at)) return FE_RANGECHECK;
  }
  begin();
  makeRoom(splToolBuffer());
  tool.steps = 0;
  if (screen) {
    int32_t px[2] = {uRound16(0, screen[0]), uRound16(0, screen[1])};
    daTrackDrag(px, dragStep, at, nullptr);
  } else {
    splTrackStep(at, 1, 1);
  }
  if (finite3(at)) AddPointToXPolyLine(splToolBuffer(), at);
  finish(true);
  return 0;
}

int splReplaceLastPoint(const double point[3]) {
  if (!vwGetCurModel()) return errNoDoc;
  if (!finite3(point)) return FE_RANGECHECK;
  if (!begin()) return 0;
  tool.earlier->g.flags |= kGobjHidden;
  XPolyLine* b = splToolBuffer();
  makeRoom(b);
  if (b->pointCount > 0) --b->pointCount;
  tool.steps = 0;
  splTrackStep(point, 1, 1);
  AddPointToXPolyLine(b, point);
  finish(false);
  return 0;
}

void splTrackUndo(void* restoredObj, int32_t value, void* otherObj) {
  undoRememberFn(splTrackUndo, otherObj, value, restoredObj);
  Spline* restored = asSpline(static_cast<GObj*>(restoredObj));
  Spline* other = asSpline(static_cast<GObj*>(otherObj));
  XPolyLine* b = splToolBuffer();
  // Still building (or this undo is what ended it): the buffer follows.
  if (b->pointCount > 0 || tool.current == other) {
    if (restored) fill(b, pointsOf(restored));
    else b->pointCount = 0;
  }
  if (restored) restored->g.flags &= static_cast<uint16_t>(~kGobjHidden);
  hold(tool.current, restored);
  hold(tool.last, restored);
}

int splToolEnd() {
  XPolyLine* b = splToolBuffer();
  if (Spline* c = tool.current; c && (c->splineFlags & kSplPolygonShown)) {
    if (c->g.flags & kGobjInSieve) {
      viewSeams.vwDrawInModelViews(nullptr, kGxErase, drawObj, &c->g);
      c->splineFlags &= static_cast<uint16_t>(~kSplPolygonShown);
      objDrawAllViews(&c->g);
    } else {
      c->splineFlags &= static_cast<uint16_t>(~kSplPolygonShown);
    }
  }
  hold(tool.current, nullptr);
  b->pointCount = 0;
  return 0;
}

void splToolEdited(Spline* s) {
  XPolyLine* b = splToolBuffer();
  if (s && s == tool.last && b->pointCount > 0) fill(b, pointsOf(s));
}

Spline* splToolCurrent() { return tool.current; }
Spline* splToolLast() { return tool.last; }

void splToolClose() {
  hold(tool.current, nullptr);
  hold(tool.last, nullptr);
  hold(tool.earlier, nullptr);
  tool = SplTool{};
}

// ---- Control points by clicking ------------------------------------------------------

namespace {

struct Found {
  Spline** out;
  int32_t count;
};

void addFound(Found& f, GObj* obj) {
  Spline* s = asSpline(obj);
  if (!s || f.count >= kSplMaxClicked) return;
  for (int32_t i = 0; i < f.count; ++i)
    if (f.out[i] == s) return;
  objRef(&s->g);
  f.out[f.count++] = s;
}

double octagonal(const double a[3], const double b[3]) {
  const double dx = std::fabs(a[0] - b[0]), dy = std::fabs(a[1] - b[1]);
  return std::max(dx, dy) + std::min(dx, dy) / 2;
}

void deviceAt(Spline* s, double t, int32_t side, double out[3]) {
  double p[3];
  splEval(s, t, 0, side, p);
  vwWorldToScreen(p, out);
}

}  // namespace

int splFindSplinesAt(const int32_t screen[2], Spline** found, int32_t* count, double world[3]) {
  *count = 0;
  SnapState st{};
  daStateInit(&st);
  daBegin(&st);
  st.screen[0] = screen[0];
  st.screen[1] = screen[1];
  daSnap(&st);
  Found f{found, 0};
  addFound(f, st.obj);
  addFound(f, st.obj2);
  vectCopy3(st.point, world);
  const double radius = st.hitRadius > 0 ? st.hitRadius : 8;
  daEnd(&st);
  std::free(st.prevPts);
  std::free(st.dirs);
  nearPtEnum(
      world, radius,
      [](GObj* curve, void* arg, double) {
        addFound(*static_cast<Found*>(arg), curve);
        return 0;
      },
      &f);
  *count = f.count;
  return f.count > 0 ? 0 : 1;
}

double splSnapToBreak(Spline* s, double t) {
  if (!(s->splineFlags & kSplPiecewise) || s->spanCount < 1) return t;
  const int32_t i = splFindBreak(s, t, 1);
  const double start = s->knots[i], next = s->knots[std::min<int32_t>(i + 1, s->spanCount)];
  double c[3], a[3], b[3];
  deviceAt(s, t, 1, c);
  deviceAt(s, start, 1, a);
  if (octagonal(c, a) <= kSplBreakSnap) return start;
  if (FPCmp(t, next) == 0) return t;
  deviceAt(s, next, -1, b);
  return octagonal(c, b) <= kSplBreakSnap ? next : t;
}

int splAddControl(const int32_t screen[2]) {
  Spline* found[kSplMaxClicked];
  int32_t n = 0;
  double world[3];
  if (splFindSplinesAt(screen, found, &n, world) != 0) return 1;
  int32_t px[2];
  vwWorldToPixel(world, px);
  const double probe[2] = {static_cast<double>(px[0]), static_cast<double>(px[1])};
  for (int32_t i = 0; i < n; ++i) {
    Spline* s = found[i];
    double d2 = 0, t = 0;
    Spline* b = splLinkedForm(s);
    if (b && mcNearest2d(&s->g, probe, 1e30, &d2, &t) == 0) {
      t = splSnapToBreak(s, t);
      const int32_t m = splKnotMultiplicity(b->knots, b->order + b->pointCount, t);
      // A parameter on a knot already has its handle there: a second one on
      // top of it would only get in the way.
      if (m == 0 && b->order > 1) {
        undoRemember(&s->g, 1);
        viewSeams.vwDrawInModelViews(nullptr, 0, eraseObj, &s->g);
        if (splInsertKnot(b, t) && splSplitSpan(s, t) == 0) {
          splFreeHandles(s);
          splDropScreenCache(s);
          objChanged(&s->g, 0);
        }
        objDrawAllViews(&s->g);
      }
    }
    objDeRefT(&found[i]);
  }
  return 0;
}
