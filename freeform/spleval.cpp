#include "freeform/spleval.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/util.h"
#include "freeform/spline.h"

// Rows of a spline: x, y, z, then the weights when rational. A B-spline form
// of order k and n points has n + k knots, clamped and normalised to [0, 1];
// its spans run from k - 1 to n - 1. A piecewise form keeps spanCount + 1
// breakpoints and spanCount * (k - 1) + 1 points, span i starting at point
// i * (k - 1). Every search below is bounded by the last span, so knots that
// fail to end exactly at 1 cannot walk a search off its array.

namespace {

// The evaluation buffers: fixed, so that evaluation allocates nothing.
double basisTable[kSplMaxOrder][2 * kSplMaxOrder];

// a / b, or 0 when the quotient is huge or b is zero: safediv's test,
// inline, as it runs several times for every point evaluated.
inline double quotient(double a, double b) { return std::fabs(a) >= std::fabs(b) * 1e60 ? 0.0 : a / b; }

double clamp01(double t) { return t < 0 ? 0.0 : t > 1 ? 1.0 : t; }

// (k - 1)(k - 2) ... (k - d).
double fallingFactor(int32_t k, int32_t d) {
  double f = 1;
  for (int32_t i = 1; i <= d; ++i) f *= k - i;
  return f;
}

int32_t rowCount(const Spline* s) { return s->dimension + ((s->splineFlags & kSplRational) ? 1 : 0); }

double* row(const Spline* s, int32_t r) {
  switch (r) {
    case 0: return s->xRow;
    case 1: return s->yRow;
    case 2: return s->zRow;
    default: return s->wRow;
  }
}

// The full Cox-de Boor table for span j, order k, into basisTable; row k - 1
// holds the result. The reference the basis below is tested against.
void fillBasisTable(int32_t j, const double* u, int32_t k, double t) {
  for (int32_t c = 0; c <= 2 * k - 2; ++c) basisTable[0][c] = c == k - 1 ? 1.0 : 0.0;
  for (int32_t r = 1; r < k; ++r) {
    for (int32_t c = 0; c <= 2 * k - r - 2; ++c) {
      const int32_t g = c + j - k + 1;
      const double left = quotient(t - u[g], u[g + r] - u[g]) * basisTable[r - 1][c];
      const double right = quotient(u[g + r + 1] - t, u[g + r + 1] - u[g + 1]) * basisTable[r - 1][c + 1];
      basisTable[r][c] = left + right;
    }
  }
}

// The same table, but only its triangle: level r is zero outside columns
// k - 1 - r .. k - 1, so a term taken from outside adds nothing, and the
// rest is the same arithmetic in the same order (the values agree but for
// the sign of a zero). Level r's column k - 1 - r + i is kept in n[i]. K is
// the order when known when compiling (the loops then unroll), else 0.
// Levels run below top (the order for the whole basis); level(r) sees
// each one made.
template <int32_t K, class Level>
void basisTriangle(int32_t j, const double* u, int32_t order, double t, double* n, int32_t top, Level level) {
  const int32_t k = K ? K : order;
  n[0] = 1.0;
  for (int32_t r = 1; r < k && r < top; ++r) {
    const int32_t g0 = j - r;  // the knot index of column k - 1 - r
    double carried = 0;        // level r - 1's column to the left, 0 outside
    for (int32_t i = 0; i <= r; ++i) {
      const int32_t g = g0 + i;
      const double below = i < r ? n[i] : 0.0;
      const double left = i > 0 ? quotient(t - u[g], u[g + r] - u[g]) * carried : 0.0;
      const double right = i < r ? quotient(u[g + r + 1] - t, u[g + r + 1] - u[g + 1]) * below : 0.0;
      carried = below;
      n[i] = i == 0 ? right : i == r ? left : left + right;
    }
    level(r);
  }
}

template <int32_t K>
void basisTriangle(int32_t j, const double* u, int32_t order, double t, double* n) {
  basisTriangle<K>(j, u, order, t, n, order, [](int32_t) {});
}

void fillBasis(int32_t j, const double* u, int32_t k, double t, double* n) {
  switch (k) {
    case 2: return basisTriangle<2>(j, u, k, t, n);
    case 3: return basisTriangle<3>(j, u, k, t, n);
    case 4: return basisTriangle<4>(j, u, k, t, n);
    case 5: return basisTriangle<5>(j, u, k, t, n);
    case 6: return basisTriangle<6>(j, u, k, t, n);
    default: return basisTriangle<0>(j, u, k, t, n);
  }
}

// width^d, the two powers evaluation takes most without a call.
double powerOf(double width, int32_t d) {
  return d == 0 ? 1.0 : d == 1 ? width : d == 2 ? width * width : std::pow(width, d);
}

void zeroRows(const Spline* s, double* out) {
  for (int32_t r = 0; r < rowCount(s); ++r) out[r] = 0;
}

// The d-th derivative of a Bezier span with respect to its own parameter
// at u: (k - 1)...(k - d) times the d-th difference of de Casteljau's level
// k - 1 - d. Unlike differencing one half of a split, this divides by
// nothing, so it keeps its precision at either end of the span.
double spanDerivative(const double* values, int32_t k, double u, int32_t d) {
  if (d >= k) return 0;
  double v[kSplMaxOrder];
  std::copy_n(values, k, v);
  for (int32_t level = 1; level < k - d; ++level)
    for (int32_t m = 0; m < k - level; ++m) v[m] += u * (v[m + 1] - v[m]);
  for (int32_t l = 1; l <= d; ++l)
    for (int32_t m = 0; m <= d - l; ++m) v[m] = v[m + 1] - v[m];
  return fallingFactor(k, d) * v[0];
}

void insertAt(double* values, int32_t count, int32_t at, double v) {
  for (int32_t i = count; i > at; --i) values[i] = values[i - 1];
  values[at] = v;
}

}  // namespace

extern "C" int32_t FPCmp(double a, double b) {
  const double d = a - b;
  return d < -kSplTolerance ? -1 : d > kSplTolerance ? 1 : 0;
}

int32_t splSign(double x) { return FPCmp(x, 0.0); }

void splTablesInit() {
  std::fill(&basisTable[0][0], &basisTable[0][0] + sizeof basisTable / sizeof(double), 0.0);
}

// --- Knots ------------------------------------------------------------------------------

int32_t splNormalizeKnots(double* knots, int32_t n) {
  if (n <= 0) return -1;
  const double first = knots[0];
  for (int32_t i = 0; i < n; ++i) knots[i] -= first;
  for (int pass = 0; pass < 4 && knots[n - 1] != 1.0; ++pass) {
    if (knots[n - 1] > 100) {
      const double scale = 1 / knots[n - 1];
      for (int32_t i = 0; i < n; ++i) knots[i] *= scale;
    }
    double f;
    if (int32_t rc = safediv(1 - knots[n - 1], knots[n - 1], &f)) return rc;
    for (int32_t i = 0; i < n; ++i) knots[i] += knots[i] * f;
  }
  return 0;
}

int32_t splKnotMultiplicity(const double* knots, int32_t n, double t) {
  t = clamp01(t);
  int32_t i = static_cast<int32_t>(
      std::lower_bound(knots, knots + n, t, [](double a, double b) { return FPCmp(a, b) < 0; }) - knots);
  int32_t m = 0;
  while (i + m < n && FPCmp(knots[i + m], t) == 0) ++m;
  return m;
}

int splHasMultipleKnots(const double* knots, int32_t n) {
  for (int32_t i = 0; i + 1 < n; ++i)
    if (FPCmp(knots[i], 0) != 0 && FPCmp(knots[i], 1) != 0 && FPCmp(knots[i + 1], knots[i]) == 0) return 1;
  return 0;
}

// Knots never fall, so the walk "advance while t > knots[j + 1]" (and, for
// the span that starts at t, "while t == knots[j + 1]") is a binary search:
// long curves are searched at every point drawn. The span the walk stops at
// is the one whose own knots bracket t, which is checked in two reads: so
// over more than a few knots the last span found, or the one after it, is
// tried first (a drawing sweep stays in a span for many points), whatever
// curve it was found on.
namespace {
int32_t lastSpan = 0;
constexpr int32_t kFewKnots = 16;
}

int32_t splFindSpan(double t, const double* knots, int32_t side, int32_t start, int32_t last) {
  t = clamp01(t);
  if (last < start) return start - 1;
  const bool after = side > 0 && t < 1;  // the span that starts at t
  auto brackets = [&](int32_t j) {
    if (j < start - 1 || j > last) return false;
    const bool below = j == start - 1 || (after ? knots[j] <= t : knots[j] < t);
    const bool above = j == last || (after ? t < knots[j + 1] : t <= knots[j + 1]);
    return below && above;
  };
  // Over a few knots the halving below takes no longer than trying the
  // last span, and unlike it costs nothing when the guess fails.
  if (last - start >= kFewKnots) {
    if (brackets(lastSpan)) return lastSpan;
    if (brackets(lastSpan + 1)) return ++lastSpan;
  }
  // The first knot from start to last + 1 above t (after) or at or above
  // it, halving without a branch: at random parameters a branch per step
  // would be mispredicted every other time.
  const double* at = knots + start;
  size_t count = static_cast<size_t>(last + 2 - start);
  while (count > 1) {
    const size_t half = count / 2;
    const double x = at[half];
    at = (after ? x <= t : x < t) ? at + half : at;
    count -= half;
  }
  at += after ? *at <= t : *at < t;
  return lastSpan = static_cast<int32_t>(at - knots) - 1;
}

int32_t splSpanOf(const Spline* s, double t, int32_t side) {
  if (s->splineFlags & kSplPiecewise) return splFindBreak(s, t, side);
  return splFindSpan(t, s->knots, side, s->order, s->pointCount - 1);
}

int32_t splFindBreak(const Spline* s, double t, int32_t side) {
  return splFindSpan(t, s->knots, side, 1, s->spanCount - 1);
}

Spline* splInsertKnot(Spline* s, double t) {
  if (s->splineFlags & kSplPiecewise) return s;
  const int32_t k = s->order, n = s->pointCount;
  t = clamp01(t);
  if (splKnotMultiplicity(s->knots, n + k, t) >= k - 1) return s;
  Spline* self = s;
  if (!splEnsureCapacity(s, n + 1, &self)) return nullptr;
  const double* u = s->knots;
  const int32_t j = splFindSpan(t, u, -1, k, n - 1);
  for (int32_t r = 0; r < rowCount(s); ++r) {
    double* p = row(s, r);
    for (int32_t i = n - 1; i >= j; --i) p[i + 1] = p[i];
    for (int32_t i = j; i >= j - k + 2 && i >= 1; --i) {
      const double a = quotient(t - u[i], u[i + k - 1] - u[i]);
      p[i] = (1 - a) * p[i - 1] + a * p[i];
    }
  }
  insertAt(s->knots, n + k, j + 1, t);
  ++s->pointCount;
  return s;
}

// --- Basis and evaluation -------------------------------------------------------------

void splBasis(int32_t span, const double* knots, int32_t order, double t, double* out) {
  fillBasis(span, knots, order, t, out);
}

namespace {

// Derivatives lo .. hi of a B-spline form in span j at t (clamped), each
// row's in out[d]: the difference quotients of the control values and the
// basis of order k - d, every row at once in four lanes (a plain curve's
// fourth is 0), each lane the same arithmetic as a row on its own. The
// bases of the lower orders are the triangle's earlier levels and the
// quotients of derivative d build on those of d - 1, so one triangle and
// one table serve every derivative, with the numbers each would give alone.
template <int32_t K>
void bsplineDerivs(const double* u, int32_t order, int32_t rows, double (*v)[4], double t, int32_t lo, int32_t hi,
                   int32_t j, double (*out)[4]) {
  const int32_t k = K ? K : order;
  // levels[d] is the basis of order k - d: the triangle's level k - 1 - d.
  double levels[kSplMaxOrder][kSplMaxOrder], n[kSplMaxOrder];
  if (hi == k - 1) levels[hi][0] = 1.0;
  basisTriangle<K>(j, u, k, t, n, k - lo, [&](int32_t r) {
    const int32_t d = k - 1 - r;  // the derivative this level's order serves
    if (d <= hi) std::copy_n(n, r + 1, levels[d]);
  });
  for (int32_t d = 0; d <= hi; ++d) {
    if (d > 0)
      for (int32_t m = 0; m < k - d; ++m) {
        const double width = u[j + 1 + m] - u[j - k + 1 + d + m];
        for (int32_t r = 0; r < 4; ++r) v[m][r] = quotient(v[m + 1][r] - v[m][r], width);
      }
    if (d < lo) continue;
    const double factor = fallingFactor(k, d);
    const double* basis = levels[d];
    for (int32_t r = 0; r < rows; ++r) {
      double sum = 0;
      for (int32_t m = 0; m < k - d; ++m) sum += basis[m] * v[m][r];
      out[d][r] = factor * sum;
    }
  }
}

// The same over the k control values of span j in four lanes, v (which it
// overwrites), lo <= hi < k.
void spanDerivs(const double* u, int32_t k, int32_t rows, double (*v)[4], double t, int32_t lo, int32_t hi, int32_t j,
                double (*out)[4]) {
  switch (k) {
    case 2: return bsplineDerivs<2>(u, k, rows, v, t, lo, hi, j, out);
    case 3: return bsplineDerivs<3>(u, k, rows, v, t, lo, hi, j, out);
    case 4: return bsplineDerivs<4>(u, k, rows, v, t, lo, hi, j, out);
    case 5: return bsplineDerivs<5>(u, k, rows, v, t, lo, hi, j, out);
    case 6: return bsplineDerivs<6>(u, k, rows, v, t, lo, hi, j, out);
    default: return bsplineDerivs<0>(u, k, rows, v, t, lo, hi, j, out);
  }
}

// A point's own evaluation (splEval on a B-spline form) takes the same
// triangle and quotients with every knot width's reciprocal taken once:
// each width serves two neighbours of the triangle and the quotients of a
// derivative, so one division replaces three or more, and the divisions no
// longer wait for one another. Products replace quotients, which moves the
// result in its last bits only. A zero width gives 0, as the quotient does.
// Widths below this (but not 0) take the exact path: above it the
// quotient's guard cannot act for parameters in [0, 1] and control values
// below 1e40, so the two paths answer alike.
constexpr double kReciprocalMinWidth = 1e-20;

template <int32_t K, int32_t LO>
bool bsplineDerivsByReciprocals(const double* u, double (*v)[4], double t, int32_t hi, int32_t j, double (*out)[4]) {
  constexpr int32_t lo = LO;  // known when compiling, so that the triangle unrolls
  // inv[r][i] = 1 / (u[j + i] - u[j - r + i]), level r's width i (1 .. r).
  double inv[K][K];
  bool exact = false;
  for (int32_t r = 1; r < K; ++r)
    for (int32_t i = 1; i <= r; ++i) {
      const double width = u[j + i] - u[j - r + i];
      exact |= !(width == 0 || width >= kReciprocalMinWidth);
      const double q = 1.0 / width;
      inv[r][i] = width == 0 ? 0.0 : q;
    }
  if (exact) return false;
  // levels[d] is the basis of order K - d, as above.
  double levels[K][K], n[K];
  if (hi == K - 1) levels[hi][0] = 1.0;
  n[0] = 1.0;
  for (int32_t r = 1; r < K - lo; ++r) {
    double saved = 0;
    for (int32_t i = 0; i < r; ++i) {
      const double share = n[i] * inv[r][i + 1];
      n[i] = saved + (u[j + i + 1] - t) * share;
      saved = (t - u[j - r + i + 1]) * share;
    }
    n[r] = saved;
    const int32_t d = K - 1 - r;
    if (d <= hi) std::copy_n(n, r + 1, levels[d]);
  }
  for (int32_t d = 0; d <= hi; ++d) {
    if (d > 0)
      for (int32_t m = 0; m < K - d; ++m)
        for (int32_t r = 0; r < 4; ++r) v[m][r] = (v[m + 1][r] - v[m][r]) * inv[K - d][m + 1];
    if (d < lo) continue;
    const double factor = fallingFactor(K, d);
    const double* basis = levels[d];
    for (int32_t r = 0; r < 4; ++r) {
      double sum = 0;
      for (int32_t m = 0; m < K - d; ++m) sum += basis[m] * v[m][r];
      out[d][r] = factor * sum;
    }
  }
  return true;
}

template <int32_t K>
bool byReciprocals(const double* u, double (*v)[4], double t, int32_t lo, int32_t hi, int32_t j, double (*out)[4]) {
  // lo <= hi < K.
  if (lo == 0) return bsplineDerivsByReciprocals<K, 0>(u, v, t, hi, j, out);
  if (lo == 1) return bsplineDerivsByReciprocals<K, 1>(u, v, t, hi, j, out);
  if constexpr (K > 2) return bsplineDerivsByReciprocals<K, 2>(u, v, t, hi, j, out);
  return false;
}

// Derivatives lo .. hi (< k) of the B-spline form s in span j at t, every
// lane, by reciprocals where the order allows, else as bsplineAt.
void bsplineAtByReciprocals(const Spline* s, double t, int32_t lo, int32_t hi, int32_t j, double (*out)[4]);

// Span j's control values, every row in four lanes (0 past the rows).
void gatherSpan(const Spline* s, int32_t j, double (*v)[4]) {
  const int32_t k = s->order, rows = rowCount(s);
  const double* p[4] = {s->xRow, s->yRow, s->zRow, s->wRow};
  for (int32_t m = 0; m < k; ++m)
    for (int32_t r = 0; r < 4; ++r) v[m][r] = r < rows ? p[r][j - k + 1 + m] : 0.0;
}

// Derivatives past the order are 0.
void bsplineAt(const Spline* s, double t, int32_t lo, int32_t hi, int32_t j, double (*out)[4]) {
  const int32_t k = s->order;
  for (int32_t d = std::max(lo, k); d <= hi; ++d) zeroRows(s, out[d]);
  hi = std::min(hi, k - 1);
  if (hi < lo) return;
  double v[kSplMaxOrder][4];
  gatherSpan(s, j, v);
  spanDerivs(s->knots, k, rowCount(s), v, t, lo, hi, j, out);
}

void bsplineAtByReciprocals(const Spline* s, double t, int32_t lo, int32_t hi, int32_t j, double (*out)[4]) {
  const int32_t k = s->order;
  if (hi < k && k <= 6) {
    double v[kSplMaxOrder][4];
    gatherSpan(s, j, v);
    bool done = false;
    switch (k) {
      case 2: done = byReciprocals<2>(s->knots, v, t, lo, hi, j, out); break;
      case 3: done = byReciprocals<3>(s->knots, v, t, lo, hi, j, out); break;
      case 4: done = byReciprocals<4>(s->knots, v, t, lo, hi, j, out); break;
      case 5: done = byReciprocals<5>(s->knots, v, t, lo, hi, j, out); break;
      default: done = byReciprocals<6>(s->knots, v, t, lo, hi, j, out); break;
    }
    if (done) return;
  }
  bsplineAt(s, t, lo, hi, j, out);
}

}  // namespace

void splEvalBSpline(const Spline* s, double t, int32_t d, int32_t side, double* out) {
  const int32_t k = s->order, n = s->pointCount;
  if (d < 0) d = 0;
  if (d >= k || n < k) return zeroRows(s, out);
  t = clamp01(t);
  double h[kSplMaxOrder][4];
  bsplineAt(s, t, d, d, splFindSpan(t, s->knots, side, k, n - 1), h);
  std::copy_n(h[d], rowCount(s), out);
}

double splBezierValue(const double* values, int32_t k, double u, int32_t d) {
  double v[kSplMaxOrder];
  std::copy_n(values, k, v);
  bool reversed = false;
  if (FPCmp(u, 1) != 0 && u > kSplTolerance) {
    splDeCasteljau(v, k, u, nullptr, v);
  } else if (FPCmp(u, 1) == 0) {
    std::reverse(v, v + k);
    reversed = true;
  }
  if (d <= 0) return v[0];
  if (d >= k) return 0;
  for (int32_t l = 1; l <= d; ++l)
    for (int32_t m = 0; m < k - l; ++m) v[m] = v[m + 1] - v[m];
  const double r = fallingFactor(k, d) * v[0];
  return reversed && (d % 2) ? -r : r;
}

namespace {

// The rational point (type 0) or derivative (1, 2) from the homogeneous
// value a and its derivatives a1, a2 (weights in the fourth slots) by the
// quotient rule.
void quotientRule(const double a[4], const double a1[4], const double a2[4], int32_t type, double out[3]) {
  const double w = a[3];
  // safediv's test, inline: every rational point takes it.
  const double inv = 1.0 >= std::fabs(w) * 1e60 ? 1e20 : 1.0 / w;
  if (type == 0) {
    for (int i = 0; i < 3; ++i) out[i] = w == 1.0 ? a[i] : a[i] * inv;
    return;
  }
  const double w1 = a1[3];
  double first[3];
  for (int i = 0; i < 3; ++i) first[i] = (w * a1[i] - w1 * a[i]) * inv * inv;
  if (type == 1) {
    std::copy_n(first, 3, out);
    return;
  }
  const double w2 = a2[3];
  for (int i = 0; i < 3; ++i) out[i] = (w * a2[i] - w2 * a[i]) * inv * inv - 2 * w1 * first[i] * inv;
}

// One span's homogeneous derivatives lo .. hi at the span's own u, every
// row at once (rows of order values; the fourth lane 0 for a plain curve):
// one de Casteljau triangle, each derivative taken from the triangle's
// level as spanDerivative takes it (the same operations, so the same
// numbers). K is the order when known when compiling, else 0.
template <int32_t K>
void spanAt(const double* const* rows, int32_t nrows, int32_t order, double u, double width, int32_t lo, int32_t hi,
            double (*out)[4]) {
  const int32_t k = K ? K : order;
  double v[kSplMaxOrder][4];
  for (int32_t m = 0; m < k; ++m)
    for (int32_t r = 0; r < 4; ++r) v[m][r] = r < nrows ? rows[r][m] : 0.0;
  int32_t level = 0;  // the de Casteljau levels done
  for (int32_t d = hi; d >= lo; --d) {
    if (d >= k) {
      for (int32_t r = 0; r < nrows; ++r) out[d][r] = 0;
      continue;
    }
    for (; level < k - 1 - d; ++level)
      for (int32_t m = 0; m < k - level - 1; ++m)
        for (int32_t r = 0; r < 4; ++r) v[m][r] += u * (v[m + 1][r] - v[m][r]);
    const double factor = fallingFactor(k, d), scale = powerOf(width, d);
    for (int32_t r = 0; r < nrows; ++r) {
      double w[3] = {};  // g++ cannot see that m = 0 is always written
      for (int32_t m = 0; m <= d; ++m) w[m] = v[m][r];
      for (int32_t l = 1; l <= d; ++l)
        for (int32_t m = 0; m <= d - l; ++m) w[m] = w[m + 1] - w[m];
      const double x = factor * w[0];
      out[d][r] = d == 0 ? x : quotient(x, scale);
    }
  }
}

// --- The span cache ---------------------------------------------------------------------
// A drawing sweep evaluates one span at many points running. Once a few
// points in a row have fallen in the same span, its polynomial is kept in
// power form in the span's own parameter, every row in four lanes: Horner
// then takes k - 1 multiply-adds per row and derivative where de Casteljau
// or the basis take a triangle. The numbers differ from the direct paths'
// in the last bits only. Curves are edited in place, so the knots and
// control values the span's polynomial comes from are kept beside it and
// compared at every point: an edited, moved or freed curve never answers
// from a polynomial that is no longer its own.

// Points running in one span before its form is made: random parameters
// over a curve of few spans repeat a span now and then, and must not pay
// for forms they seldom use.
constexpr int32_t kCacheAfter = 6;
// Narrower spans take the direct path, whose quotients guard the division.
constexpr double kCacheMinWidth = 1e-10;
// The power form's rounding grows about as 3^(k - 1) times the net's size;
// past order 6 it would no longer stay within 1e-12 of it.
constexpr int32_t kCacheMaxOrder = 6;

struct SpanCache {
  const Spline* spline = nullptr;  // compared only, never read through
  int32_t span = -1;
  int32_t runs = 0;  // points running in this span
  bool ready = false;
  bool piecewise = false;
  int32_t order = 0, rows = 0;
  double lo = 0, hi = 0, inverse = 0, inverse2 = 0;  // the span's knots, 1 / width and its square
  double key[2 * kSplMaxOrder + 4 * kSplMaxOrder];  // the knots, then the control values row by row
  double coef[kSplMaxOrder][4];                        // power coefficients, the lowest first
};
SpanCache spanCache;
bool spanCacheOn = true;

// Where span j's polynomial comes from: a piecewise span from its two
// breakpoints and k values per row; a B-spline span from the 2k - 2 knots
// around it and the k control values over it.
struct SpanSource {
  int32_t firstKnot, knotCount, firstPoint;
};

SpanSource spanSource(const Spline* s, int32_t j) {
  const int32_t k = s->order;
  if (s->splineFlags & kSplPiecewise) return {j, 2, j * (k - 1)};
  return {j - k + 2, 2 * k - 2, j - k + 1};
}

// Whether n doubles at a and b are the same to the bit, two at a time and
// without a branch per value.
template <int32_t N>
bool sameBits(const double* a, const double* b) {
  using Bits = uint64_t __attribute__((vector_size(16)));
  Bits differ = {0, 0};
  for (int32_t i = 0; i + 1 < N; i += 2) {
    Bits x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    differ |= x ^ y;
  }
  if (N % 2) differ[0] |= std::bit_cast<uint64_t>(a[N - 1]) ^ std::bit_cast<uint64_t>(b[N - 1]);
  return (differ[0] | differ[1]) == 0;
}

// Whether the knots and control values span j's form came from are still
// the curve's, to the bit.
template <int32_t K>
bool sameSource(const SpanCache& c, const Spline* s, int32_t j) {
  const SpanSource src = spanSource(s, j);
  const double* key = c.key;
  const double* u = s->knots + src.firstKnot;
  bool same = c.piecewise ? sameBits<2>(u, key) : sameBits<2 * K - 2>(u, key);
  key += src.knotCount;
  const double* p[4] = {s->xRow, s->yRow, s->zRow, s->wRow};
  for (int32_t r = 0; r < c.rows; ++r, key += K) same &= sameBits<K>(p[r] + src.firstPoint, key);
  return same;
}

// A B-spline span's power coefficients from its control values v (in four
// lanes, overwritten): its derivatives at the span's start, each times
// width^d / d!.
void powerForm(const double* u, int32_t k, double (*v)[4], int32_t j, double (*coef)[4]) {
  const double width = u[j + 1] - u[j];
  double h[kSplMaxOrder][4];
  spanDerivs(u, k, 4, v, u[j], 0, k - 1, j, h);
  double scale = 1;
  for (int32_t d = 0; d < k; ++d) {
    for (int32_t r = 0; r < 4; ++r) coef[d][r] = h[d][r] * scale;
    scale *= width / (d + 1);
  }
}

void bsplinePowerForm(const Spline* s, int32_t j, double (*coef)[4]) {
  double v[kSplMaxOrder][4];
  gatherSpan(s, j, v);
  powerForm(s->knots, s->order, v, j, coef);
}

// Makes span j's form; false for a span too narrow to keep.
bool buildSpan(SpanCache& c, const Spline* s, int32_t j) {
  const int32_t k = s->order, rows = rowCount(s);
  const SpanSource src = spanSource(s, j);
  const double* u = s->knots;
  const double lo = u[j], hi = u[j + 1], width = hi - lo;
  if (!(width >= kCacheMinWidth)) return false;
  c.lo = lo, c.hi = hi, c.inverse = 1 / width, c.inverse2 = c.inverse * c.inverse;
  double* key = c.key;
  for (int32_t i = 0; i < src.knotCount; ++i) *key++ = u[src.firstKnot + i];
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t m = 0; m < k; ++m) *key++ = row(s, r)[src.firstPoint + m];
  if (c.piecewise) {
    // A Bezier span's power coefficients: C(k - 1, i) times the i-th forward
    // difference of its values.
    for (int32_t r = 0; r < 4; ++r) {
      double diff[kSplMaxOrder];
      for (int32_t m = 0; m < k; ++m) diff[m] = r < rows ? row(s, r)[src.firstPoint + m] : 0.0;
      double binomial = 1;
      for (int32_t i = 0; i < k; ++i) {
        c.coef[i][r] = binomial * diff[0];
        for (int32_t m = 0; m < k - 1 - i; ++m) diff[m] = diff[m + 1] - diff[m];
        binomial = binomial * (k - 1 - i) / (i + 1);
      }
    }
  } else {
    bsplinePowerForm(s, j, c.coef);
  }
  return true;
}

// Four rows of doubles as two pairs, so that they stay in vector
// registers on any target; read and written in place over double[4] rows,
// as the compiler's own unaligned vector types are.
typedef double Pair __attribute__((vector_size(16), aligned(8), may_alias));

struct Lanes {
  Pair a, b;
};

Lanes lanesOf(const double* p) {
  const Pair* q = reinterpret_cast<const Pair*>(p);
  return {q[0], q[1]};
}
void put(double* p, Lanes v) {
  Pair* q = reinterpret_cast<Pair*>(p);
  q[0] = v.a, q[1] = v.b;
}
Lanes operator+(Lanes x, Lanes y) { return {x.a + y.a, x.b + y.b}; }
Lanes operator*(Lanes x, double f) { return {x.a * f, x.b * f}; }

// The value alone in pairs: c[2i] + c[2i + 1] u, all at once, then Horner's
// scheme in u^2 over the pairs, which halves the chain of dependent
// multiply-adds a point waits for.
template <int32_t K>
void powerValue(const double (*coef)[4], int32_t order, double u, double out[4]) {
  const int32_t k = K ? K : order;
  const double u2 = u * u;
  const int32_t last = (k - 1) / 2;  // the last pair
  Lanes v = lanesOf(coef[2 * last]);
  if (2 * last + 1 < k) v = v + lanesOf(coef[2 * last + 1]) * u;
  for (int32_t i = last - 1; i >= 0; --i) v = lanesOf(coef[2 * i]) + lanesOf(coef[2 * i + 1]) * u + v * u2;
  put(out, v);
}

// Horner's scheme for the value and the first two derivatives at once.
template <int32_t K>
void hornerAt(const SpanCache& c, double u, int32_t lo, int32_t hi, double (*out)[4]) {
  const int32_t k = K;
  if (hi == 0) return powerValue<K>(c.coef, k, u, out[0]);
  Lanes v0 = lanesOf(c.coef[k - 1]), v1 = {}, v2 = {};
  for (int32_t i = k - 2; i >= 0; --i) {
    if (hi >= 2) v2 = v2 * u + v1;
    v1 = v1 * u + v0;
    v0 = v0 * u + lanesOf(c.coef[i]);
  }
  if (lo == 0) put(out[0], v0);
  if (lo <= 1) put(out[1], v1 * c.inverse);
  if (hi >= 2) put(out[2], v2 * 2.0 * c.inverse2);
}

// Derivatives lo .. hi (at most 2) at t from the kept form of the span t
// falls strictly inside: any side's search finds that span there. False
// when there is none, or the curve is no longer what it was made from.
template <int32_t K>
bool fromKept(SpanCache& c, const Spline* s, double t, int32_t lo, int32_t hi, double (*out)[4]) {
  const int32_t j = c.span;
  const bool valid = c.piecewise ? j < s->spanCount && s->pointCount >= s->spanCount * (K - 1) + 1
                                 : j < s->pointCount;
  if (!valid || !sameSource<K>(c, s, j)) {
    c.runs = 0, c.ready = false;
    return false;
  }
  hornerAt<K>(c, (t - c.lo) * c.inverse, lo, hi, out);
  return true;
}

bool fromKept(const Spline* s, double t, int32_t lo, int32_t hi, double (*out)[4]) {
  SpanCache& c = spanCache;
  if (!c.ready || c.spline != s || !(c.lo < t && t < c.hi)) return false;
  if (c.order != s->order || c.piecewise != ((s->splineFlags & kSplPiecewise) != 0) || c.rows != rowCount(s))
    return false;
  switch (c.order) {
    case 2: return fromKept<2>(c, s, t, lo, hi, out);
    case 3: return fromKept<3>(c, s, t, lo, hi, out);
    case 4: return fromKept<4>(c, s, t, lo, hi, out);
    case 5: return fromKept<5>(c, s, t, lo, hi, out);
    default: return fromKept<6>(c, s, t, lo, hi, out);
  }
}

// Counts the points running in span j (as the direct path found it) and
// makes its form once there are enough.
void noteSpan(const Spline* s, int32_t j) {
  SpanCache& c = spanCache;
  if (!spanCacheOn || s->order > kCacheMaxOrder) return;
  // Without a branch on whether the span is the last one's: at random
  // parameters over a few spans that would be mispredicted often.
  const bool piecewise = s->splineFlags & kSplPiecewise;
  const bool same = (c.spline == s) & (c.span == j) & (c.piecewise == piecewise) & (c.order == s->order) &
                    (c.rows == rowCount(s));
  c.runs = same ? std::min(c.runs + 1, kCacheAfter) : 1;
  c.ready &= same;
  c.spline = s, c.span = j, c.piecewise = piecewise, c.order = s->order, c.rows = rowCount(s);
  if (!c.ready && c.runs >= kCacheAfter) c.ready = buildSpan(c, s, j);
}

// A piecewise form's homogeneous derivatives lo .. hi at t, each row's in
// out[d]; the weight slot is 1.0 when not rational. A sweep (splEval)
// counts its spans for the span cache.
void piecewiseAt(const Spline* s, double t, int32_t lo, int32_t hi, int32_t side, double (*out)[4],
                 bool sweep = false) {
  const int32_t k = s->order, rows = rowCount(s);
  const bool rational = s->splineFlags & kSplRational;
  if (s->spanCount < 1 || s->pointCount < s->spanCount * (k - 1) + 1) {
    for (int32_t d = lo; d <= hi; ++d) out[d][0] = out[d][1] = out[d][2] = 0, out[d][3] = 1;
    return;
  }
  const bool end = lo == 0 && (t == 1.0 || t == 0.0);
  if (!end || hi > 0) {
    const double* bp = s->knots;
    const int32_t b = splFindBreak(s, t, side);
    const double width = bp[b + 1] - bp[b];
    const double u = clamp01(std::fabs(width) > 1e-20 ? (t - bp[b]) / width : 0.0);
    const int32_t at = b * (k - 1);
    const double* p[4] = {s->xRow + at, s->yRow + at, s->zRow + at, rational ? s->wRow + at : nullptr};
    if (sweep) noteSpan(s, b);
    switch (k) {
      case 2: spanAt<2>(p, rows, k, u, width, lo, hi, out); break;
      case 3: spanAt<3>(p, rows, k, u, width, lo, hi, out); break;
      case 4: spanAt<4>(p, rows, k, u, width, lo, hi, out); break;
      case 5: spanAt<5>(p, rows, k, u, width, lo, hi, out); break;
      case 6: spanAt<6>(p, rows, k, u, width, lo, hi, out); break;
      default: spanAt<0>(p, rows, k, u, width, lo, hi, out); break;
    }
  }
  if (end) {
    const int32_t at = t == 1.0 ? s->pointCount - 1 : 0;
    for (int32_t r = 0; r < rows; ++r) out[0][r] = row(s, r)[at];
  }
  if (!rational)
    for (int32_t d = lo; d <= hi; ++d) out[d][3] = 1.0;
}

}  // namespace

void splEvalHomogeneous(const Spline* s, double t, int32_t d, int32_t side, double out[4]) {
  if (!(s->splineFlags & kSplPiecewise)) return splEvalBSpline(s, t, d, side, out);
  // Orders past the curve's are all zero, as the last one is.
  d = std::clamp(d, 0, kSplMaxOrder);
  double h[kSplMaxOrder + 1][4];
  piecewiseAt(s, t, d, d, side, h);
  std::copy_n(h[d], 4, out);
}

void splSpanCacheEnable(bool on) {
  spanCacheOn = on;
  spanCache = SpanCache();
}

bool splSpanCacheEnabled() { return spanCacheOn; }

bool splSpanPowerForm(const Spline* s, int32_t span, double (*coef)[4]) {
  const int32_t k = s->order;
  if (s->splineFlags & kSplPiecewise || k > kCacheMaxOrder || span < k - 1 || span >= s->pointCount ||
      !(s->knots[span + 1] - s->knots[span] >= kCacheMinWidth))
    return false;
  bsplinePowerForm(s, span, coef);
  return true;
}

bool splSpanPowerFormOf(const double* knots, int32_t order, int32_t span, const double* const* values,
                        double (*coef)[4]) {
  if (order < 2 || order > kCacheMaxOrder || !(knots[span + 1] - knots[span] >= kCacheMinWidth)) return false;
  double v[kSplMaxOrder][4];
  for (int32_t m = 0; m < order; ++m) std::copy_n(values[m], 4, v[m]);
  powerForm(knots, order, v, span, coef);
  return true;
}

void splPowerValue(const double (*coef)[4], int32_t order, double u, double out[4]) {
  switch (order) {
    case 2: return powerValue<2>(coef, order, u, out);
    case 3: return powerValue<3>(coef, order, u, out);
    case 4: return powerValue<4>(coef, order, u, out);
    case 5: return powerValue<5>(coef, order, u, out);
    case 6: return powerValue<6>(coef, order, u, out);
    default: return powerValue<0>(coef, order, u, out);
  }
}

int splEval(const Spline* s, double t, int32_t type, int32_t side, double out[3]) {
  if (type < 0 || type > 2) return 0;
  const bool rational = s->splineFlags & kSplRational;
  // A plain curve needs only the derivative asked for; the quotient rule
  // needs every one below it.
  const int32_t lo = rational ? 0 : type;
  double h[3][4];
  if (spanCacheOn && fromKept(s, t, lo, type, h)) {
    if (!rational) {
      std::copy_n(h[type], 3, out);
      return 0;
    }
  } else if (s->splineFlags & kSplPiecewise) {
    piecewiseAt(s, t, lo, type, side, h, true);
  } else if (s->pointCount < s->order) {
    for (int32_t d = lo; d <= type; ++d) zeroRows(s, h[d]);
  } else {
    // One span search for every derivative: each would find the same span.
    // The ends take the direct path, which gives the end points exactly.
    const double tc = clamp01(t);
    const int32_t j = splFindSpan(tc, s->knots, side, s->order, s->pointCount - 1);
    noteSpan(s, j);
    bsplineAtByReciprocals(s, tc, lo, type, j, h);
  }
  if (!rational) {
    std::copy_n(h[type], 3, out);
    return 0;
  }
  quotientRule(h[0], h[1], h[2], type, out);
  return 0;
}

// --- Piecewise form and subdivision --------------------------------------------------

// Every interior knot inserted to multiplicity order - 1, span by span: each
// span's Bezier points come from the order points over it by the insertions
// that span needs, so the conversion is linear in the count where inserting
// into the whole rows one knot at a time would be quadratic. The result is
// the same piecewise form (it is unique for the knots).
Spline* splToPiecewise(Spline* b) {
  const int32_t k = b->order, n = b->pointCount, p = k - 1, m = n + k - 1;
  if (b->splineFlags & kSplPiecewise || n < k || k < 2 || k > kSplMaxOrder) return nullptr;
  // The walk below takes every knot run the comparisons see as one knot;
  // runs longer than order - 1 would carry it past the arrays.
  if (!splClamped(k, n, b->knots)) return nullptr;
  const double* u = b->knots;
  int64_t spans = 1;
  for (int32_t i = k; i < n; ++i)
    if (FPCmp(u[i], u[i - 1]) != 0) ++spans;
  if (spans * p + 1 > kSplMaxCount) return nullptr;
  const int32_t rows = rowCount(b);
  Spline* c = splineAlloc(k, b->dimension, static_cast<int32_t>(spans * p + 1), b->splineFlags & kSplRational);
  c->pointCount = static_cast<int16_t>(spans * p + 1);
  c->spanCount = static_cast<int16_t>(spans);
  c->splineFlags = static_cast<uint16_t>(b->splineFlags | kSplPiecewise);
  objCopyHeader(&b->g, &c->g);
  c->g.head.cls = b->g.head.cls;
  double q[kSplMaxOrder][4], next[kSplMaxOrder][4], alphas[kSplMaxOrder];
  for (int32_t i = 0; i <= p; ++i)
    for (int32_t r = 0; r < rows; ++r) q[i][r] = row(b, r)[i];
  int32_t a = p, e = p + 1, span = 0;
  c->knots[0] = 0;
  while (span < spans) {
    const int32_t i0 = e;
    while (e < m && FPCmp(u[e + 1], u[e]) == 0) ++e;
    const int32_t mult = std::min(e - i0 + 1, p);
    const bool last = span + 1 == spans;
    if (!last && mult < p) {
      const double numer = u[e] - u[a];
      for (int32_t j = p; j > mult; --j) alphas[j - mult - 1] = quotient(numer, u[a + j] - u[a]);
      const int32_t times = p - mult;
      for (int32_t j = 1; j <= times; ++j) {
        const int32_t save = times - j, s0 = mult + j;
        for (int32_t x = p; x >= s0; --x) {
          const double al = alphas[x - s0];
          for (int32_t r = 0; r < rows; ++r) q[x][r] = al * q[x][r] + (1 - al) * q[x - 1][r];
        }
        for (int32_t r = 0; r < rows; ++r) next[save][r] = q[p][r];
      }
    }
    for (int32_t i = 0; i <= p; ++i)
      for (int32_t r = 0; r < rows; ++r) row(c, r)[span * p + i] = q[i][r];
    ++span;
    c->knots[span] = last ? 1.0 : u[e];
    if (last) break;
    for (int32_t i = p - mult; i <= p; ++i)
      for (int32_t r = 0; r < rows; ++r) next[i][r] = row(b, r)[e - p + i];
    std::copy(&next[0][0], &next[0][0] + sizeof next / sizeof(double), &q[0][0]);
    a = e;
    ++e;
  }
  b->linked = c;
  c->linked = b;
  return c;
}

int splSplitSpan(Spline* p, double t) {
  if (!(p->splineFlags & kSplPiecewise) || p->spanCount < 1) return -1;
  const int32_t k = p->order, count = p->pointCount;
  t = clamp01(t);
  const int32_t b = splFindBreak(p, t, 1);
  if (FPCmp(t, p->knots[b]) == 0 || FPCmp(t, p->knots[b + 1]) == 0) return 0;
  if (count + k - 1 > kSplMaxCount) return -1;
  Spline* self = p;
  if (!splEnsureCapacity(p, count + k - 1, &self)) return -1;
  const double* bp = p->knots;
  const double u = (t - bp[b]) / (bp[b + 1] - bp[b]);
  const int32_t start = b * (k - 1);
  for (int32_t r = 0; r < rowCount(p); ++r) {
    double* v = row(p, r);
    double span[kSplMaxOrder];
    std::copy_n(v + start, k, span);
    for (int32_t i = count - 1; i >= start + k - 1; --i) v[i + k - 1] = v[i];
    splDeCasteljau(span, k, u, v + start, v + start + k - 1);
  }
  insertAt(p->knots, p->spanCount + 1, b + 1, t);
  ++p->spanCount;
  p->pointCount = static_cast<int16_t>(count + k - 1);
  return 0;
}

void splDeCasteljau(const double* values, int32_t n, double u, double* left, double* right) {
  if (n <= 0 || n > kSplMaxOrder) return;
  double work[kSplMaxOrder];
  std::copy_n(values, n, work);
  for (int32_t i = 0; i < n; ++i) {
    if (left) left[i] = work[0];
    if (right) right[n - 1 - i] = work[n - 1 - i];
    for (int32_t m = 0; m < n - 1 - i; ++m) work[m] += u * (work[m + 1] - work[m]);
  }
}

void splHalve(const double* values, int32_t n, double* left, double* right) {
  splDeCasteljau(values, n, 0.5, left, right);
}

void splSpanRow(const double* row, int32_t order, int32_t span, double* out) {
  std::copy_n(row + span * (order - 1), order, out);
}

// --- Reference paths ---------------------------------------------------------------------
// The kernel's algorithms as first stated, step by step; the fast paths
// above are tested against them.

int32_t splFindSpanWalk(double t, const double* knots, int32_t side, int32_t start, int32_t last) {
  t = clamp01(t);
  int32_t j = start - 1;
  while (j < last && t > knots[j + 1]) ++j;
  if (side > 0 && t < 1)
    while (j < last && t == knots[j + 1]) ++j;
  return j;
}

void splBasisReference(int32_t span, const double* knots, int32_t order, double t, double* out) {
  fillBasisTable(span, knots, order, t);
  std::copy_n(basisTable[order - 1], order, out);
}

namespace {

void evalBSplineReference(const Spline* s, double t, int32_t d, int32_t side, double* out) {
  const int32_t k = s->order, n = s->pointCount;
  if (d < 0) d = 0;
  if (d >= k || n < k) return zeroRows(s, out);
  const double* u = s->knots;
  t = clamp01(t);
  const int32_t j = splFindSpanWalk(t, u, side, k, n - 1);
  const int32_t kd = k - d;
  double basis[kSplMaxOrder], p[kSplMaxOrder];
  splBasisReference(j, u, kd, t, basis);
  const double factor = fallingFactor(k, d);
  for (int32_t r = 0; r < rowCount(s); ++r) {
    std::copy_n(row(s, r) + j - k + 1, k, p);
    for (int32_t l = 1; l <= d; ++l)
      for (int32_t m = 0; m < k - l; ++m) p[m] = quotient(p[m + 1] - p[m], u[j + 1 + m] - u[j - k + 1 + l + m]);
    double sum = 0;
    for (int32_t m = 0; m < kd; ++m) sum += basis[m] * p[m];
    out[r] = factor * sum;
  }
}

void evalHomogeneousReference(const Spline* s, double t, int32_t d, int32_t side, double out[4]) {
  if (!(s->splineFlags & kSplPiecewise)) return evalBSplineReference(s, t, d, side, out);
  const int32_t k = s->order, rows = rowCount(s);
  if (d < 0) d = 0;
  if (s->spanCount < 1 || s->pointCount < s->spanCount * (k - 1) + 1) {
    for (int32_t r = 0; r < 3; ++r) out[r] = 0;
    out[3] = 1;
    return;
  }
  if (d == 0 && (t == 1.0 || t == 0.0)) {
    const int32_t at = t == 1.0 ? s->pointCount - 1 : 0;
    for (int32_t r = 0; r < rows; ++r) out[r] = row(s, r)[at];
  } else {
    const double* bp = s->knots;
    const int32_t b = splFindSpanWalk(t, bp, side, 1, s->spanCount - 1);
    const double width = bp[b + 1] - bp[b];
    const double u = clamp01(std::fabs(width) > 1e-20 ? (t - bp[b]) / width : 0.0);
    double values[kSplMaxOrder];
    for (int32_t r = 0; r < rows; ++r) {
      splSpanRow(row(s, r), k, b, values);
      const double v = spanDerivative(values, k, u, d);
      out[r] = d == 0 ? v : quotient(v, powerOf(width, d));
    }
  }
  if (!(s->splineFlags & kSplRational)) out[3] = 1.0;
}

}  // namespace

int splEvalReference(const Spline* s, double t, int32_t type, int32_t side, double out[3]) {
  if (type < 0 || type > 2) return 0;
  double h[3][4];
  evalHomogeneousReference(s, t, 0, side, h[0]);
  if (!(s->splineFlags & kSplRational)) {
    if (type > 0) evalHomogeneousReference(s, t, type, side, h[0]);
    std::copy_n(h[0], 3, out);
    return 0;
  }
  for (int32_t d = 1; d <= type; ++d) evalHomogeneousReference(s, t, d, side, h[d]);
  quotientRule(h[0], h[1], h[2], type, out);
  return 0;
}
