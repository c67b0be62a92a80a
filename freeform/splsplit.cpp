#include "freeform/splsplit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "base/util.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/gobj.h"
#include "model/vect.h"

// Everything here works on B-spline forms (clamped knots normalised to
// [0, 1]) and makes new records; the piecewise forms are built from the
// results. Knot insertion to multiplicity order - 1 at t makes the control
// point there the curve's point, so the control points and knots on either
// side of it are the two parts, each reparametrised linearly onto [0, 1].
// Rows are homogeneous, so every combination of points below applies to the
// weight row alike.

namespace {

struct Rows {
  std::vector<double> r[4];  // x, y, z, and the weights when rational
  bool rational = false;
  int32_t rowCount() const { return rational ? 4 : 3; }
  void push(const double* p) {
    for (int32_t i = 0; i < rowCount(); ++i) r[i].push_back(p[i]);
  }
  int32_t count() const { return static_cast<int32_t>(r[0].size()); }
};

bool isRational(const Spline* s) { return s->splineFlags & kSplRational; }

double* rowOf(Spline* s, int32_t i) {
  switch (i) {
    case 0: return s->xRow;
    case 1: return s->yRow;
    case 2: return s->zRow;
    default: return s->wRow;
  }
}

// Point i of a B-spline form as homogeneous x, y, z, w (w 1 when not rational).
void pointOf(Spline* s, int32_t i, double p[4]) {
  for (int32_t r = 0; r < 3; ++r) p[r] = rowOf(s, r)[i];
  p[3] = s->wRow ? s->wRow[i] : 1.0;
}

double quotient(double a, double b) {
  double q;
  return safediv(a, b, &q) == 0 ? q : 0.0;
}

double clamp01(double t) { return t < 0 ? 0.0 : t > 1 ? 1.0 : t; }

// A B-spline form of order k from count points of the rows starting at
// first, with the given knots normalised; flags keeps its rational and
// through-points bits. Null when the knots cannot be normalised or the
// form could not be evaluated (counts past 32767 among them).
Spline* formOf(int32_t k, int32_t count, uint16_t flags, double* const* rows, int32_t first, const double* knots) {
  const bool rat = flags & kSplRational;
  if (count < k || count > kSplMaxCount) return nullptr;
  Spline* s = splineAlloc(k, 3, count, rat);
  for (int32_t r = 0; r < (rat ? 4 : 3); ++r) std::copy_n(rows[r] + first, count, rowOf(s, r));
  std::copy_n(knots, count + k, s->knots);
  s->pointCount = static_cast<int16_t>(count);
  s->splineFlags = static_cast<uint16_t>(flags & (kSplRational | kSplThrough));
  if (splNormalizeKnots(s->knots, count + k) != 0 || !splValid(k, 3, count, s->knots)) {
    FreeSpline(s);
    return nullptr;
  }
  return s;
}

Spline* formOf(int32_t k, Rows& rows, uint16_t flags, const double* knots) {
  double* r[4] = {rows.r[0].data(), rows.r[1].data(), rows.r[2].data(), rows.r[3].data()};
  return formOf(k, rows.count(), rows.rational ? (flags | kSplRational) : flags, r, 0, knots);
}

Spline* copyForm(Spline* b) {
  double* rows[4] = {b->xRow, b->yRow, b->zRow, b->wRow};
  return formOf(b->order, b->pointCount, b->splineFlags, rows, 0, b->knots);
}

// The piecewise form of a new B-spline form (freed when it has none).
Spline* piecewiseOf(Spline* b) {
  if (!b) return nullptr;
  Spline* p = splToPiecewise(b);
  if (!p) FreeSpline(b);
  return p;
}

void setSelected(Spline* s, bool selected) {
  if (!s) return;
  if (selected) s->g.flags |= kGobjSelected;
  else s->g.flags &= static_cast<uint16_t>(~kGobjSelected);
}

// t, or the knot it compares equal to: a knot inserted a hair away from an
// existing one would leave a span too thin for the comparisons.
double onKnot(double t, const double* knots, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (FPCmp(knots[i], t) == 0) return knots[i];
  return t;
}

// The parts of the B-spline form b at 0 < t < 1.
void splitInside(Spline* b, double t, Spline** before, Spline** after) {
  const int32_t k = b->order, n = b->pointCount;
  Spline* w = splineAlloc(k, 3, std::min(n + k - 1, kSplMaxCount), isRational(b));
  splCopyFields(b, w);
  for (int32_t m = splKnotMultiplicity(w->knots, n + k, t); m < k - 1; ++m) {
    if (!splInsertKnot(w, t)) {
      FreeSpline(w);
      return;
    }
  }
  const int32_t count = w->pointCount;
  const double* u = w->knots;
  // The span that ends at t: knots s + 1 ... s + k - 1 are t.
  const int32_t s = splFindSpan(t, u, -1, k, count - 1);
  double* rows[4] = {w->xRow, w->yRow, w->zRow, w->wRow};
  std::vector<double> knots(count + k);
  if (before) {
    for (int32_t i = 0; i <= s + k; ++i) knots[i] = u[i] / u[s + 1];
    knots[s + k] = 1.0;
    *before = formOf(k, s + 1, b->splineFlags, rows, 0, knots.data());
  }
  if (after) {
    const int32_t rest = count - s;
    knots[0] = 0;
    for (int32_t j = 1; j < rest + k; ++j) knots[j] = u[s + j] - t;
    *after = formOf(k, rest, b->splineFlags, rows, s, knots.data());
  }
  FreeSpline(w);
}

// The piece of a spline's B-spline form from t0 to t1 (already clamped and
// snapped), backwards when t1 < t0; null when none.
Spline* pieceOf(Spline* b, double t0, double t1) {
  Spline* reversed = nullptr;
  if (t1 < t0) {
    reversed = splReverseBSpline(b);
    if (!reversed) return nullptr;
    b = reversed;
    t0 = 1 - t0;
    t1 = 1 - t1;
  }
  Spline* after = nullptr;
  Spline* piece = nullptr;
  splSplitBSplineAt(b, t0, nullptr, &after);
  if (after) splSplitBSplineAt(after, (t1 - t0) / (1 - t0), &piece, nullptr);
  FreeSpline(after);
  FreeSpline(reversed);
  return piece;
}

// Order 2 to 3: each segment becomes the quadratic with its middle as the
// middle control point, every interior knot doubled.
Spline* raise2to3(Spline* b) {
  const int32_t n = b->pointCount;
  Rows rows;
  rows.rational = isRational(b);
  double p[4], q[4], mid[4];
  for (int32_t i = 0; i < n; ++i) {
    pointOf(b, i, p);
    if (i > 0) {
      pointOf(b, i - 1, q);
      for (int32_t r = 0; r < 4; ++r) mid[r] = (q[r] + p[r]) / 2;
      rows.push(mid);
    }
    rows.push(p);
  }
  std::vector<double> knots = {0.0};
  for (int32_t i = 1; i <= n; ++i) knots.insert(knots.end(), 2, b->knots[i]);
  knots.push_back(1.0);
  return piecewiseOf(formOf(3, rows, 0, knots.data()));
}

// Order 3 to 4: each quadratic span J0, M, J1 (J the curve's points at the
// span's knots) becomes the cubic J0, J0/3 + 2M/3, 2M/3 + J1/3, J1. Where
// the quadratic is smooth (a simple knot) the junction is no control point
// of the cubic and its knot is doubled; where it has a corner (a double
// knot) the junction stays, with the knot three times.
Spline* raise3to4(Spline* b) {
  const int32_t n = b->pointCount;
  const double* u = b->knots;
  Rows rows;
  rows.rational = isRational(b);
  std::vector<double> knots(4, 0.0);
  double start[4], end[4], mid[4], next[4], a[4], c[4];
  pointOf(b, 0, start);
  rows.push(start);
  for (int32_t j = 2; j < n; ++j) {
    if (u[j + 1] == u[j]) continue;
    pointOf(b, j - 1, mid);
    pointOf(b, j, next);
    // The junction at u[j + 1] lies on the leg from P(j - 1) to P(j).
    const double f = quotient(u[j + 1] - u[j], u[j + 2] - u[j]);
    for (int32_t r = 0; r < 4; ++r) {
      end[r] = mid[r] + f * (next[r] - mid[r]);
      a[r] = start[r] / 3 + 2 * mid[r] / 3;
      c[r] = 2 * mid[r] / 3 + end[r] / 3;
    }
    rows.push(a);
    rows.push(c);
    if (j + 1 == n) {
      rows.push(next);
    } else {
      const bool corner = u[j + 2] == u[j + 1];
      if (corner) rows.push(end);
      knots.insert(knots.end(), corner ? 3 : 2, u[j + 1]);
    }
    std::copy_n(end, 4, start);
  }
  knots.insert(knots.end(), 4, 1.0);
  return piecewiseOf(formOf(4, rows, 0, knots.data()));
}

double polygonLength(Rows& rows) {
  double sum = 0;
  for (int32_t i = 1; i < rows.count(); ++i) {
    double d = 0;
    for (int32_t r = 0; r < rows.rowCount(); ++r) d += (rows.r[r][i] - rows.r[r][i - 1]) * (rows.r[r][i] - rows.r[r][i - 1]);
    sum += std::sqrt(d);
  }
  return sum;
}

Spline* refuseJoin() {
  print("Splines don't join\n");
  return nullptr;
}

// The join of two B-spline forms of one order: a's points, then b's from
// the second on, over a's knots scaled by its polygon's length and b's
// after them scaled by its own.
Spline* joinForms(Spline* a, Spline* b) {
  const int32_t k = a->order, na = a->pointCount, nb = b->pointCount;
  Rows ra, rb;
  ra.rational = rb.rational = isRational(a) || isRational(b);
  double p[4];
  for (int32_t i = 0; i < na; ++i) {
    pointOf(a, i, p);
    ra.push(p);
  }
  // Weights scaled so that b's first equals a's last: the curve is the same,
  // and the shared point then carries b's shape on.
  double wa[4], wb[4];
  pointOf(a, na - 1, wa);
  pointOf(b, 0, wb);
  double scale = quotient(wa[3], wb[3]);
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  for (int32_t i = 0; i < nb; ++i) {
    pointOf(b, i, p);
    for (double& v : p) v *= scale;
    rb.push(p);
  }
  double l1 = polygonLength(ra), l2 = polygonLength(rb);
  // A part that is a single point has no length to spread its knots over.
  const bool good1 = std::isfinite(l1) && l1 > 0, good2 = std::isfinite(l2) && l2 > 0;
  if (!good1) l1 = good2 ? l2 : 1;
  if (!good2) l2 = l1;
  std::vector<double> knots;
  for (int32_t i = 0; i <= k + na - 2; ++i) knots.push_back(a->knots[i] * l1);
  for (int32_t j = k; j <= nb + k - 1; ++j) knots.push_back(l1 + l2 * b->knots[j]);
  for (int32_t i = 1; i < nb; ++i)
    for (int32_t r = 0; r < ra.rowCount(); ++r) ra.r[r].push_back(rb.r[r][i]);
  return piecewiseOf(formOf(k, ra, 0, knots.data()));
}

}  // namespace

double splKnotNear(double t, const double* knots, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (std::fabs(knots[i] - t) <= kSplKnotSnap) return knots[i];
  return t;
}

int splSplitBSplineAt(Spline* spline, double t, Spline** before, Spline** after) {
  if (before) *before = nullptr;
  if (after) *after = nullptr;
  Spline* b = splLinkedForm(spline);
  if (!b) return -1;
  t = onKnot(t, b->knots, b->order + b->pointCount);
  if (FPCmp(t, 0) <= 0 || FPCmp(t, 1) >= 0) {
    Spline** whole = FPCmp(t, 0) <= 0 ? after : before;
    if (whole) *whole = copyForm(b);
    return 0;
  }
  splitInside(b, t, before, after);
  return 0;
}

int splSplitAt(Spline* spline, double t, Spline** before, Spline** after) {
  Spline *b = nullptr, *a = nullptr;
  const int rc = splSplitBSplineAt(spline, t, before ? &b : nullptr, after ? &a : nullptr);
  const bool selected = spline && (spline->g.flags & kGobjSelected);
  if (before) setSelected(*before = piecewiseOf(b), selected);
  if (after) setSelected(*after = piecewiseOf(a), selected);
  return rc;
}

int splineReParam(Spline* spline, double t0, double t1, Spline** slot) {
  Spline* b = splLinkedForm(spline);
  if (!slot || !b) return -1;
  t0 = clamp01(t0);
  t1 = clamp01(t1);
  // Snapping works in the direction of the piece: on the reversed curve a
  // breakpoint u sits at 1 - u.
  const bool backwards = t1 < t0;
  const bool piecewise = spline->splineFlags & kSplPiecewise;
  // A piecewise form's knot array holds its breakpoints only; values after
  // them are left over from earlier shapes.
  const double* knots = spline->knots;
  const int32_t n = piecewise ? spline->spanCount + 1 : spline->order + spline->pointCount;
  t0 = splKnotNear(t0, knots, n);
  t1 = splKnotNear(t1, knots, n);
  if (FPCmp(t0, t1) == 0) return 0;
  if (backwards != (t1 < t0)) return 0;
  Spline* piece = piecewiseOf(pieceOf(b, t0, t1));
  if (!piece) return -1;
  if (*slot == spline) {
    splSwapBodies(spline, piece);
    spline->g.flags |= kGobjChanged;
    FreeSpline(piece);
    return 0;
  }
  splCopyHeader(spline, piece);
  setSelected(piece, spline->g.flags & kGobjSelected);
  *slot = piece;
  return 0;
}

extern "C" int32_t splTrimBSpline(Spline* spline, double t0, double t1, Spline** result) {
  Spline* b = splLinkedForm(spline);
  if (!result || !b) return -1;
  t0 = clamp01(t0);
  t1 = clamp01(t1);
  if (FPCmp(t0, t1) == 0) return 0;
  Spline* piece = pieceOf(b, t0, t1);
  if (!piece) return -1;
  *result = piece;
  return 0;
}

Spline* splReverseBSpline(Spline* spline) {
  Spline* b = splLinkedForm(spline);
  if (!b) return nullptr;
  const int32_t k = b->order, n = b->pointCount;
  Spline* r = splineAlloc(k, 3, n, isRational(b));
  for (int32_t row = 0; row < (isRational(b) ? 4 : 3); ++row)
    std::reverse_copy(rowOf(b, row), rowOf(b, row) + n, rowOf(r, row));
  for (int32_t i = 0; i < n + k; ++i) r->knots[i] = 1 - b->knots[n + k - 1 - i];
  r->pointCount = static_cast<int16_t>(n);
  return r;
}

extern "C" int32_t splReverse(Spline* spline, Spline** result) {
  if (!result) return -1;
  *result = piecewiseOf(splReverseBSpline(spline));
  setSelected(*result, true);
  return *result ? 0 : -1;
}

Spline* splRaiseOrder(Spline* spline) {
  Spline* b = splLinkedForm(spline);
  if (!b) return nullptr;
  Spline* raised = b->order == 2 ? raise2to3(b) : b->order == 3 ? raise3to4(b) : spline;
  if (raised != spline) setSelected(raised, true);
  return raised;
}

extern "C" Spline* splJoin(Spline* first, Spline* second) {
  Spline* a = splLinkedForm(first);
  Spline* b = splLinkedForm(second);
  if (!a || !b) return nullptr;
  // Only orders 2 and 3 can be raised, so a lower order of 4 or more never
  // meets the other.
  if (a->order != b->order && std::max(a->order, b->order) > 4) return refuseJoin();
  double end[3], start[3];
  splEval(a, 1.0, 0, -1, end);
  splEval(b, 0.0, 0, 1, start);
  if (!(PtDistance3(end, start) <= kSplJoinGap)) return refuseJoin();
  std::vector<Spline*> raised;
  bool ok = true;
  while (ok && a->order != b->order) {
    Spline*& lower = a->order < b->order ? a : b;
    Spline* r = splRaiseOrder(lower);
    ok = r && r != lower;
    if (ok) {
      raised.push_back(r);
      lower = splLinkedForm(r);
    }
  }
  Spline* joined = ok ? joinForms(a, b) : nullptr;
  for (Spline* r : raised) FreeSpline(r);
  setSelected(joined, true);
  return joined;
}
