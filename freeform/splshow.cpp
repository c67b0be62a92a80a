/*
 * Draws a spline in layers: end markers and the tool's buffer, then the spans, then the handles on
 * top. Handles are made on demand by MakeSplineControl. Parts drawn in line font 1 put the
 * object's own font back afterwards, so what follows is not drawn in it.
 */
#include "freeform/splshow.h"

#include <utility>

#include "classes/ptmark.h"
#include "freeform/spldraw.h"
#include "freeform/spleval.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/xpoly.h"
#include "gx/gx.h"
#include "model/gobj.h"
#include "view/vwdrawc.h"

namespace {

void at(const SplineHandle& h, double p[3]) {
  p[0] = h.x;
  p[1] = h.y;
  p[2] = h.z;
}

int32_t fontOf(const Spline* s) { return s->g.style & 0x1f; }

void drawEndMarkers(Spline* s) {
  const uint8_t curve = s->g.undoMark;
  if (!(curve & kSplEndMarkers)) return;
  MakeSplineControl(s);
  if (s->handleCount < 2) return;
  double start[3], end[3];
  at(s->handles[0], start);
  at(s->handles[s->handleCount - 1], end);
  // The points are swapped, not the flags: with swapped ends and no start marker, only handle 0 is
  // marked.
  if (curve & kSplEndsSwapped) {
    for (int r = 0; r < 3; ++r) std::swap(start[r], end[r]);
  }
  if (!(curve & kSplNoStartMarker)) ptDraw(start, kSplEndMarker);
  if (!(curve & kSplNoEndMarker)) ptDraw(end, kSplEndMarker);
}

void drawToolBuffer(const Spline* s) {
  // The buffer belongs to the tool and not to s, so this flag decides whether it is drawn along
  // with s.
  if (!(s->splineFlags & kSplPolygonShown)) return;
  gxPushState();
  gxLineStyle(1);
  objSeams.linefontSelect(1);
  xplDraw(splToolBuffer());
  objSeams.linefontSelect(fontOf(s));
  gxPopState();
}

void drawSpans(Spline* s) {
  SetSplinePointers(s);
  splForEachSpan(s, [s](const SplSpan& p) { splDrawSpan(p.x, p.y, p.z, p.w, s->order, s); });
}

}  // namespace

void splDrawHandles(Spline* s) {
  MakeSplineControl(s);
  const int32_t n = s->handleCount;
  if (!s->handles || n < 1) return;
  const bool shown = s->g.flags & kGobjCtlPtsShown;
  double p[3];
  for (int32_t i = 0; i < n; ++i) {
    const SplineHandle& h = s->handles[i];
    at(h, p);
    // A lock outranks selection, and selected handles wait for the last loop.
    if (h.state & kSplHandleLock) ptDraw(p, kSplLockedMarker);
    else if (!(h.state & kSplHandleSelected) && shown) ptDraw(p, kSplHandleMarker);
  }
  // Four handles keep the two tangent lines apart: with n = 4 they join 0 to 1 and 3 to 2.
  if (shown && n >= 4) {
    double q[3];
    objSeams.linefontSelect(1);
    at(s->handles[0], p);
    at(s->handles[1], q);
    fMoveTo(p);
    fLineTo(q);
    at(s->handles[n - 1], p);
    at(s->handles[n - 2], q);
    fMoveTo(p);
    fLineTo(q);
    objSeams.linefontSelect(fontOf(s));
  }
  bool pen = false;
  for (int32_t i = 0; i < n; ++i) {
    const SplineHandle& h = s->handles[i];
    if ((h.state & kSplHandleLock) || !(h.state & kSplHandleSelected)) continue;
    // The selection pen is set once, and only if a selected, unlocked handle turns up.
    if (!pen) objSelectPen();
    pen = true;
    at(h, p);
    ptDraw(p, kSplSelectedMarker);
  }
}

int splineDraw(Spline* s, uint32_t drawFlags) {
  const bool plain = drawFlags & kSplPlainDrawing;
  if (!plain) {
    drawEndMarkers(s);
    drawToolBuffer(s);
  }
  drawSpans(s);
  // Locked handles are drawn even when nothing is selected and control points are hidden.
  if (!plain && ((s->g.flags & (kGobjCtlPtsShown | kGobjPtsSelected)) || (s->splineFlags & kSplHandleLocked)))
    splDrawHandles(s);
  return 0;
}
