#include "freeform/spldraw.h"

#include <algorithm>
#include <cmath>

#include "base/message.h"
#include "base/util.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "model/vect.h"
#include "view/vwdrawc.h"

// Flattening and clipping halve pieces on the stack, never on the heap:
// a piece is its rows of up to 16 values, and both recursions stop at
// kSplMaxSubdivide levels, dropping what is left, so that a zero tolerance
// or coordinates far outside the range cannot run them away. Flattening
// also counts the pieces of a span against a budget.

namespace {

constexpr int32_t kClipWarnDepth = 6;
constexpr int32_t kSpanSteps = 12;
// Relative rounding a halved piece's points carry, with room to spare.
constexpr double kRounding = 1e-13;
// Pieces one span may examine: far more than a span needs at a tolerance of
// 1e-9 of its size, far fewer than a piece near a pole could ask for.
constexpr int32_t kSpanBudget = 1 << 16;

bool finite(const double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A span's rows: x, y, z and, when rational, w.
struct Piece {
  double r[4][kSplMaxOrder];
};

struct Flattening {
  int32_t k;
  bool rational;
  double tol;
  ObjPtFn fn;
  void* data;
  int32_t budget;  // pieces left to examine
};

// Control point i divided by its weight; false when that is not finite.
bool pointOf(const Piece& p, const Flattening& f, int32_t i, double out[3]) {
  for (int32_t r = 0; r < 3; ++r) out[r] = f.rational ? p.r[r][i] / p.r[3][i] : p.r[r][i];
  return finite(out, 3);
}

// A segment from a to b, its length and direction taken once for every
// point measured against it; all within a box whose size is finite, so
// that no product here can overflow.
struct Chord {
  const double* a;
  const double* b;
  double d[3], len;
  Chord(const double* from, const double* to) : a(from), b(to) {
    for (int i = 0; i < 3; ++i) d[i] = b[i] - a[i];
    len = std::hypot(d[0], d[1], d[2]);
    if (len > 0)
      for (double& c : d) c /= len;
  }
  // The distance from q to the segment.
  double distance(const double q[3]) const {
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = q[i] - a[i];
    if (!(len > 0)) return std::hypot(v[0], v[1], v[2]);
    const double s = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
    if (s <= 0) return std::hypot(v[0], v[1], v[2]);
    if (s >= len) return std::hypot(q[0] - b[0], q[1] - b[1], q[2] - b[2]);
    return std::hypot(v[1] * d[2] - v[2] * d[1], v[2] * d[0] - v[0] * d[2], v[0] * d[1] - v[1] * d[0]);
  }
};

// Both halves of a piece at once, row by row as splHalve halves one (the
// same operations, so the same numbers).
void halve(const Piece& p, int32_t k, int32_t rows, Piece& left, Piece& right) {
  double work[4][kSplMaxOrder];
  for (int32_t r = 0; r < rows; ++r) std::copy_n(p.r[r], k, work[r]);
  for (int32_t i = 0; i < k; ++i) {
    for (int32_t r = 0; r < rows; ++r) {
      left.r[r][i] = work[r][0];
      right.r[r][k - 1 - i] = work[r][k - 1 - i];
    }
    for (int32_t m = 0; m < k - 1 - i; ++m)
      for (int32_t r = 0; r < rows; ++r) work[r][m] += 0.5 * (work[r][m + 1] - work[r][m]);
  }
}

// The piece's interior control points are measured against its chord as a
// segment, not as a line: a piece that runs back past an end of its chord
// (a loop, a straight span that overshoots) is then halved instead of being
// replaced by the chord, and every point of the curve, inside the hull of
// the control points, lies within tol of the chord.
void subdivide(const Piece& p, Flattening& f, int32_t depth) {
  if (depth >= kSplMaxSubdivide) return;
  double q[kSplMaxOrder][3], magnitude = 0;
  for (int32_t i = 0; i < f.k; ++i) {
    if (!pointOf(p, f, i, q[i])) return;
    for (double v : q[i]) magnitude = std::max(magnitude, std::fabs(v));
  }
  const double* first = q[0];
  const double* last = q[f.k - 1];
  // Below the rounding of its own coordinates a piece cannot get flatter
  // (one near a pole of a rational span is far out); past the budget every
  // piece left is taken as flat, so that the polyline still reaches the end.
  const double tol = std::max(f.tol, kRounding * magnitude);
  bool flat = true;
  if (--f.budget > 0) {
    const Chord chord(first, last);
    for (int32_t i = 1; i < f.k - 1 && flat; ++i) flat = !(chord.distance(q[i]) > tol);
  }
  if (flat) {
    // A piece that is one point adds nothing to the polyline.
    if (first[0] != last[0] || first[1] != last[1] || first[2] != last[2]) f.fn(last, f.data);
    return;
  }
  Piece left, right;
  halve(p, f.k, f.rational ? 4 : 3, left, right);
  subdivide(left, f, depth + 1);
  subdivide(right, f, depth + 1);
}

void plot(int32_t isLine, double x, double y) {
  const double p[2] = {x, y};
  gxPlot(isLine, p);
}

}  // namespace

void ClipBezier2D(const double* x, const double* y, int32_t depth) {
  if (depth >= kClipWarnDepth) uError(0, "TDeep recursion in ClipBezier2D", nullptr);
  if (depth >= kSplMaxSubdivide || !finite(x, 4) || !finite(y, 4)) return;
  const auto [xlo, xhi] = std::minmax_element(x, x + 4);
  const auto [ylo, yhi] = std::minmax_element(y, y + 4);
  if (*xlo >= kClipLow && *xhi <= kClipHigh && *ylo >= kClipLow && *yhi <= kClipHigh) {
    plot(0, x[0], y[0]);
    const double c1[2] = {x[1], y[1]}, c2[2] = {x[2], y[2]}, end[2] = {x[3], y[3]};
    gxCurveTo(c1, c2, end);
    return;
  }
  if (*xhi > 0 && *xlo < 16000 && *yhi > 0 && *ylo < 16000) {
    double lx[4], ly[4], rx[4], ry[4];
    splHalve(x, 4, lx, rx);
    splHalve(y, 4, ly, ry);
    ClipBezier2D(lx, ly, depth + 1);
    ClipBezier2D(rx, ry, depth + 1);
  }
}

void splSubdivideSpan(const double* x, const double* y, const double* z, const double* w, int32_t k, double tol,
                      ObjPtFn fn, void* data) {
  if (k < 2 || k > kSplMaxOrder || !fn) return;
  Piece p;
  const double* rows[4] = {x, y, z, w};
  for (int32_t r = 0; r < (w ? 4 : 3); ++r) {
    if (!finite(rows[r], k)) return;
    std::copy_n(rows[r], k, p.r[r]);
  }
  Flattening f{k, w != nullptr, tol, fn, data, kSpanBudget};
  // A zero tolerance would halve every piece down to the depth bound.
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int32_t i = 0; i < k; ++i) {
    double q[3];
    if (!pointOf(p, f, i, q)) return;
    for (int j = 0; j < 3; ++j) lo[j] = std::min(lo[j], q[j]), hi[j] = std::max(hi[j], q[j]);
  }
  const double size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  if (!std::isfinite(size)) return;
  if (!(f.tol >= 1e-9 * size)) f.tol = 1e-9 * size;
  subdivide(p, f, 0);
}

void splBernstein(double u, int32_t n, double* out) {
  if (n <= 0 || n > kSplMaxOrder) return;
  // The triangle of de Casteljau on unit vectors builds every basis value.
  out[0] = 1;
  for (int32_t j = 1; j < n; ++j) {
    double saved = 0;
    for (int32_t i = 0; i < j; ++i) {
      const double t = out[i];
      out[i] = saved + (1 - u) * t;
      saved = u * t;
    }
    out[j] = saved;
  }
}

namespace {
// Through the current output transform, as the line font's points go: with
// no current view (a group drawn into a window of its own) the view's
// mapping would leave the points in world units.
void toDevice(const double p[3], double out[3]) {
  const double* m = ctmCurOut();
  if (m) vectXform3(p, m, out);
  else vectCopy3(p, out);
}
}  // namespace

void splDrawSpan(const double* x, const double* y, const double* z, const double* w, int32_t k,
                 const Spline* spline) {
  if (k < 2 || k > kSplMaxOrder) return;
  const double* rows[4] = {x, y, z, w};
  for (int32_t r = 0; r < (w ? 4 : 3); ++r)
    if (!finite(rows[r], k)) return;
  const int32_t font = spline ? spline->g.style & 0x1f : 0;
  if (!w && k == 4 && font <= 3) {
    double s[4][3];
    for (int32_t i = 0; i < 4; ++i) {
      const double p[3] = {x[i], y[i], z[i]};
      toDevice(p, s[i]);
      if (!finite(s[i], 2)) return;
    }
    gxPlot(0, s[0]);
    gxCurveTo(s[1], s[2], s[3]);
    return;
  }
  const int32_t n = k < 3 ? 1 : kSpanSteps;
  for (int32_t step = 0; step <= n; ++step) {
    double b[kSplMaxOrder];
    splBernstein(static_cast<double>(step) / n, k, b);
    double p[4] = {0, 0, 0, 0};
    for (int32_t r = 0; r < (w ? 4 : 3); ++r)
      for (int32_t i = 0; i < k; ++i) p[r] += b[i] * rows[r][i];
    if (w) {
      // An overflowing division keeps the homogeneous value.
      for (int32_t r = 0; r < 3; ++r) {
        double q;
        if (safediv(p[r], p[3], &q) == 0) p[r] = q;
      }
    }
    (step == 0 ? fMoveTo : fLineTo)(p);
  }
}

int splineLinearize(Spline* s, double tol, ObjPtFn first, ObjPtFn next, void* data) {
  if (!s || s->dimension != 3 || !splSpansUsable(s)) return 1;
  double start[3] = {s->xRow[0], s->yRow[0], s->zRow[0]};
  if (s->splineFlags & kSplRational) splEval(s, 0.0, 0, 1, start);
  if (first) first(start, data);
  splForEachSpan(s, [&](const SplSpan& p) { splSubdivideSpan(p.x, p.y, p.z, p.w, s->order, tol, next, data); });
  return 0;
}
