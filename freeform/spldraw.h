// Splines to points and to the device: the Bezier clipping of device cubics
// to the drawable range, the adaptive flattening of spans (message 337) and
// the drawing of single spans.
#pragma once

#include <cstdint>

#include "freeform/spleval.h"
#include "freeform/splinec.h"
#include "freeform/spline.h"
#include "model/gobj.h"

// The drawable range of device coordinates on both axes.
inline constexpr double kClipLow = -16000, kClipHigh = 32767;
// Subdivision that goes this deep drops its piece instead.
inline constexpr int32_t kSplMaxSubdivide = 48;

// Sends the device cubic (x and y of four control points) to the device
// path when its control box lies within the drawable range; otherwise
// halves a piece that overlaps 0 .. 16000 on both axes and drops the rest.
void ClipBezier2D(const double* x, const double* y, int32_t depth);

// Emits the points that follow the span's first one, each through fn, so
// that every point of the span lies within tol of the polyline. Rows of
// order values (w null when not rational; rows homogeneous otherwise). tol
// is taken as at least 1e-9 of the span's control-box size. A span with a
// coordinate that is not finite emits nothing.
void splSubdivideSpan(const double* x, const double* y, const double* z, const double* w, int32_t order, double tol,
                      ObjPtFn fn, void* data);
// out[i] = C(n - 1, i) u^i (1 - u)^(n - 1 - i), i = 0 .. n - 1 (n <= 16).
void splBernstein(double u, int32_t n, double* out);
// Draws one span: a non-rational cubic in a solid or dotted line font as one
// device cubic, anything else as a polyline of 12 pieces (1 below order 3)
// through the current line font. spline gives the line font (null: solid).
void splDrawSpan(const double* x, const double* y, const double* z, const double* w, int32_t order,
                 const Spline* spline);

// Whether the spline is a piecewise form whose order, spans and count agree.
inline bool splSpansUsable(const Spline* s) {
  const int32_t k = s->order;
  return (s->splineFlags & kSplPiecewise) && k >= 2 && k <= kSplMaxOrder && s->spanCount >= 1 &&
         s->pointCount >= s->spanCount * (k - 1) + 1;
}

// The control values of one span, every row; w is null when not rational.
struct SplSpan {
  double x[kSplMaxOrder], y[kSplMaxOrder], z[kSplMaxOrder], weights[kSplMaxOrder];
  const double* w;
};
// Calls fn(span) for each span of a usable piecewise spline, in order.
template <class F>
void splForEachSpan(const Spline* s, F&& fn) {
  if (!splSpansUsable(s)) return;
  const bool rational = s->splineFlags & kSplRational;
  SplSpan span;
  span.w = rational ? span.weights : nullptr;
  for (int32_t i = 0; i < s->spanCount; ++i) {
    splSpanRow(s->xRow, s->order, i, span.x);
    splSpanRow(s->yRow, s->order, i, span.y);
    splSpanRow(s->zRow, s->order, i, span.z);
    if (rational) splSpanRow(s->wRow, s->order, i, span.weights);
    fn(span);
  }
}

// Message 337: the start point through first, then every span's points
// through next. 0, or 1 for a spline that is not a piecewise 3D curve.
int splineLinearize(Spline* spline, double tol, ObjPtFn first, ObjPtFn next, void* data);
