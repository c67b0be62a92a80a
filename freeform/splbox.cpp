/*
 * Computes boxes and flatness for a parameter range of a spline, and moves splines through a
 * matrix. The hull box and the flat test share one walk that cuts the range into Bezier pieces and
 * hands over their control points, so neither has to evaluate the curve. The sampled box evaluates
 * points on the curve instead. Transforming changes the control rows, the handles and the linked
 * form together, then discards the screen cache, which holds points of the old shape.
 */
#include "freeform/splbox.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/util.h"
#include "freeform/splcache.h"
#include "freeform/spldraw.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/gobj.h"
#include "model/vect.h"

namespace {

// The control values of one piece of a range, all rows (w last when
// rational), order values each.
struct Piece {
  int32_t order = 0;
  int32_t rows = 3;
  double v[4][kSplMaxOrder];
  void point(int32_t i, double out[3]) const {
    for (int32_t r = 0; r < 3; ++r) {
      out[r] = v[r][i];
      double q;
      // An overflowing division keeps the stored value.
      if (rows == 4 && safediv(v[r][i], v[3][i], &q) == 0) out[r] = q;
    }
  }
};

const double* rowOf(const Spline* s, int32_t r) {
  const double* rows[4] = {s->xRow, s->yRow, s->zRow, s->wRow};
  return rows[r];
}

// Position of t within its span, from 0 to 1: in a span from 0.25 to 0.5, t = 0.3 gives 0.2. A
// span of zero width gives 0.
double localParam(const Spline* s, int32_t span, double t) {
  const double a = s->knots[span], b = s->knots[span + 1];
  double u;
  if (safediv(t - a, b - a, &u) != 0) return 0;
  return std::clamp(u, 0.0, 1.0);
}

// Calls fn(piece) for the pieces of [t0, t1] (clamped, in order): the first
// span cut at t0, the whole spans between, the last cut at t1.
template <class F>
void forEachPiece(const Spline* s, double t0, double t1, F&& fn) {
  t0 = std::clamp(t0, 0.0, 1.0);
  t1 = std::clamp(t1, 0.0, 1.0);
  if (t1 < t0) std::swap(t0, t1);
  const int32_t k = s->order;
  // The start looks to the right and the end to the left, so a bound lying on a break selects the
  // span inside the range.
  const int32_t i = splFindBreak(s, t0, 1), j = splFindBreak(s, t1, -1);
  const double g = localParam(s, i, t0), h = localParam(s, j, t1);
  Piece p;
  p.order = k;
  p.rows = (s->splineFlags & kSplRational) ? 4 : 3;
  for (int32_t span = i; span <= j; ++span) {
    for (int32_t r = 0; r < p.rows; ++r) {
      double* v = p.v[r];
      splSpanRow(rowOf(s, r), k, span, v);
      double lo = span == i ? g : 0, hi = span == j ? h : 1;
      if (lo > 0) {
        splDeCasteljau(v, k, lo, nullptr, v);
        double u;
        // Cutting at lo leaves a piece that runs from lo to 1, so hi must be rescaled to it. With
        // lo 0.25 and hi 0.75 the second cut falls at 0.5 / 0.75, about 0.667.
        hi = safediv(hi - lo, 1 - lo, &u) == 0 ? u : 0;
      }
      if (hi < 1) splDeCasteljau(v, k, hi, v, nullptr);
    }
    fn(p);
  }
}

// The corners are inverted so that the first point added sets both of them.
void emptyBox(double* box) {
  for (int r = 0; r < 3; ++r) {
    box[r] = 1e50;
    box[r + 3] = -1e50;
  }
}

}  // namespace

// With positive weights a curve piece stays inside the hull of its control points, so the box
// encloses the curve but may be larger. Unusable spans leave the box as it was.
void splHullBox(const Spline* s, double t0, double t1, double* box) {
  if (!splSpansUsable(s)) return;
  forEachPiece(s, t0, t1, [box](const Piece& p) {
    for (int32_t i = 0; i < p.order; ++i) {
      double q[3];
      p.point(i, q);
      vectExpand3(q, box, box + 3);
    }
  });
}

void splSampledBox(const Spline* s, double t0, double t1, double* box) {
  if (!splSpansUsable(s)) return;
  t0 = std::clamp(t0, 0.0, 1.0);
  t1 = std::clamp(t1, 0.0, 1.0);
  if (t1 < t0) std::swap(t0, t1);
  const int32_t from = static_cast<int32_t>(std::floor(1000 * t0));
  const int32_t to = static_cast<int32_t>(1000 * t1) + 1;
  // The last sample is the range's end, never past it.
  for (int32_t k = from; k <= to; ++k) {
    // Clamping puts both ends among the samples: for 0.2505 to 0.2515, k runs from 250 to 252 and
    // gives 0.2505, 0.251 and 0.2515.
    const double t = std::clamp(k / 1000.0, t0, t1);
    double q[3];
    splEval(s, t, 0, t < 1 ? 1 : -1, q);
    vectExpand3(q, box, box + 3);
  }
}

int splineSubBox(const Spline* s, double t0, double t1, double* box) {
  emptyBox(box);
  if (uDebugFlags() & kSplSampledBoxFlag) splSampledBox(s, t0, t1, box);
  else splHullBox(s, t0, t1, box);
  return 0;
}

int splineIsFlat(const Spline* s, double t0, double t1, double tol) {
  if (!splSpansUsable(s)) return 0;
  double first[3] = {}, last[3] = {};
  bool started = false;
  // A first pass is needed because the chord's far end is known only after the last piece.
  forEachPiece(s, t0, t1, [&](const Piece& p) {
    if (!started) p.point(0, first);
    started = true;
    p.point(p.order - 1, last);
  });
  double d[3], u[3];
  vectSub3(last, first, d);
  const double len = vectMag3(d);
  bool flat = true, firstPiece = true;
  forEachPiece(s, t0, t1, [&](const Piece& p) {
    for (int32_t i = 0; i < p.order && flat; ++i) {
      double q[3], e[3], c[3];
      p.point(i, q);
      vectSub3(q, first, e);
      if (len >= kSplTolerance) {
        vectScale3(1 / len, d, u);
        // The cross product with the unit chord is the distance from the chord's line. For a chord
        // along x and a point at (3, 0.2, 0) it is 0.2, which fails a tolerance of 0.1.
        if (vectMag3(vectCross(u, e, c)) >= tol) flat = false;
      } else if (firstPiece && i > 0 && i < p.order - 1 && vectDot3(e, e) >= tol * tol) {
        flat = false;
      }
    }
    firstPiece = false;
  });
  return flat ? 1 : 0;
}

void splXformRows(Spline* s, const double* m) {
  SetSplinePointers(s);
  const bool rational = s->splineFlags & kSplRational;
  for (int32_t i = 0; i < s->pointCount; ++i) {
    double p[4] = {s->xRow[i], s->yRow[i], s->zRow[i], rational ? s->wRow[i] : 1.0}, q[4];
    // Rational rows hold coordinates already multiplied by the weight, so the weight goes through
    // the matrix with them.
    if (rational) aPtTransform(4 | (4 << 8), p, m, q);
    else vectXform3(p, m, q);
    s->xRow[i] = q[0];
    s->yRow[i] = q[1];
    s->zRow[i] = q[2];
    if (rational) s->wRow[i] = q[3];
  }
  for (int32_t i = 0; s->handles && i < s->handleCount; ++i) {
    SplineHandle* h = &s->handles[i];
    double p[3] = {h->x, h->y, h->z}, q[3];
    vectXform3(p, m, q);
    h->x = q[0];
    h->y = q[1];
    h->z = q[2];
  }
}

int splineXform(Spline* s, const double* m, Spline** slot) {
  Spline* out = s;
  // The caller's spline stays unchanged when the slot holds something else.
  if (slot && *slot != s) splineCopy(s, &out);
  splXformRows(out, m);
  // Both forms describe one curve and must move together.
  if (out->linked) splXformRows(SetSplinePointers(out->linked), m);
  splDropScreenCache(out);
  if (splClass() && out->g.head.cls) objChanged(&out->g, 0);
  if (slot) *slot = out;
  return 0;
}
