#include "freeform/splinterp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/util.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/xpoly.h"
#include "model/gobj.h"
#include "platform/win/user.h"

// The cubic through Q0 ... Q(n-1) has n + 2 control points P0 ... P(n+1) and
// the knots 0, 0, 0, 0, t1 ... t(n-2), 1, 1, 1, 1, where t(i) is the
// normalised chord length up to Q(i) (knot 3 + i). P0 = Q0 and P(n+1) =
// Q(n-1) are fixed; P1 ... Pn are the n unknowns of a tridiagonal system
// whose row i holds the coefficients of P(i), P(i + 1), P(i + 2): the two
// end conditions in rows 0 and n - 1, the curve at t(i) = Q(i) between.

namespace {

double quotientOr(double a, double b, bool* failed) {
  double q = 0;
  if (safediv(a, b, &q) != 0) *failed = true;
  return q;
}

bool finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

const Vect3* pointsOf(const XPolyLine* b) { return reinterpret_cast<const Vect3*>(b->points); }

void beep() { MessageBeep(MB_OK); }

// Takes every point that repeats the one kept before it out of the buffer:
// within 1e-8 (the buffer's own repeat test), or so close for the whole
// length that its knot would compare equal to the one before (knots are
// one when within 1e-8 of each other, and a margin covers normalising).
// Marks move with their vertices. Whether any point went.
bool dropRepeats(XPolyLine* b) {
  const int32_t n = b->pointCount;
  double total = 0;
  for (int32_t i = 1; i < n; ++i) total += xplDistance(b->points + 3 * i, b->points + 3 * (i - 1));
  const double knotStep = std::isfinite(total) ? 4 * kSplTolerance * total : 0;
  std::vector<int32_t> moved(n);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double* p = b->points + 3 * i;
    const double step = kept > 0 ? xplDistance(p, b->points + 3 * (kept - 1)) : 0;
    if (kept > 0 && (splSign(step) == 0 || step <= knotStep)) {
      moved[i] = kept - 1;
      continue;
    }
    if (kept != i) std::copy_n(p, 3, b->points + 3 * kept);
    moved[i] = kept++;
  }
  if (kept == n) return false;
  for (int32_t m = 0; m < b->markCount; ++m) {
    const int32_t v = b->markVertices[m];
    if (v >= 0 && v < n) b->markVertices[m] = static_cast<int16_t>(moved[v]);
  }
  b->pointCount = static_cast<int16_t>(kept);
  return true;
}

// The system's rows for the knots u; false when a division fails.
bool fillRows(const double* u, int32_t n, int32_t ends, double (*m)[3]) {
  bool failed = false;
  if (ends == kSplGivenEnds) {
    m[0][0] = 0, m[0][1] = 1, m[0][2] = 0;
    m[n - 1][0] = 0, m[n - 1][1] = 1, m[n - 1][2] = 0;
  } else {
    // Zero second derivative at both ends: (P2 - P1) / u5 = (P1 - P0) / u4,
    // and its mirror over the last two spans.
    m[0][0] = 0;
    m[0][1] = quotientOr(u[4] + u[5], u[5], &failed);
    m[0][2] = quotientOr(-u[4], u[5], &failed);
    const double width = 1 - u[n];
    m[n - 1][0] = quotientOr(u[n + 1] - 1, width, &failed);
    m[n - 1][1] = quotientOr(2 - u[n] - u[n + 1], width, &failed);
    m[n - 1][2] = 0;
  }
  for (int32_t i = 1; i < n - 1; ++i) {
    // The span that ends at t(i), where N(i - 1) is already 0.
    double basis[4];
    splBasis(i + 2, u, 4, u[i + 3], basis);
    std::copy_n(basis + 1, 3, m[i]);
  }
  return !failed;
}

// The piecewise cubic, or null when the system cannot be solved.
Spline* solve(const Vect3* q, int32_t n, int32_t ends, const double* start, const double* end) {
  Spline* b = splineAlloc(4, 3, n + 2, false);
  b->pointCount = static_cast<int16_t>(n + 2);
  b->splineFlags |= kSplThrough;
  auto m = std::make_unique<double[][3]>(n);
  std::vector<double> rhs(n);
  bool ok = splChordKnots(q, n, 4, b->knots, 0) == 0 && fillRows(b->knots, n, ends, m.get()) &&
            splTridiagFactor(m.get(), n) == 0;
  double* rows[3] = {b->xRow, b->yRow, b->zRow};
  for (int32_t c = 0; ok && c < 3; ++c) {
    for (int32_t i = 0; i < n; ++i) rhs[i] = q[i][c];
    if (ends == kSplGivenEnds) {
      rhs[0] = start[c];
      rhs[n - 1] = end[c];
    }
    rows[c][0] = q[0][c];
    rows[c][n + 1] = q[n - 1][c];
    ok = splTridiagSolve(m.get(), rows[c] + 1, rhs.data(), n) == 0;
    for (int32_t i = 1; ok && i <= n; ++i) ok = std::isfinite(rows[c][i]);
  }
  Spline* p = ok ? splToPiecewise(b) : nullptr;
  if (!p) {
    FreeSpline(b);
    return nullptr;
  }
  p->g.flags |= kGobjSelected;
  return p;
}

// How many leading points keep the running chord length finite: past
// them every longer buffer fails alike, so the retries may skip there.
int32_t finiteChordPrefix(const Vect3* q, int32_t n) {
  double sum = 0;
  for (int32_t i = 1; i < n; ++i) {
    sum += xplDistance(q[i], q[i - 1]);
    if (!std::isfinite(sum)) return i;
  }
  return n;
}

// A pivot that 1 cannot be divided by. The test is on the matrix alone:
// guarding the back pass's own quotients would refuse every point set with
// coordinates past 1e60 however sound its system.
int32_t badPivot(double pivot) {
  double inverse;
  return safediv(1.0, pivot, &inverse);
}

// The last resort: the caller's buffer loses points from its end down to
// keep, one beep each. Whether any went.
bool dropLast(XPolyLine* b, int32_t keep) {
  if (keep >= b->pointCount) return false;
  for (int32_t i = keep; i < b->pointCount; ++i) beep();
  b->pointCount = static_cast<int16_t>(keep);
  return true;
}

}  // namespace

int32_t splChordKnots(const Vect3* points, int32_t n, int32_t k, double* knots, int32_t uniform) {
  for (int32_t i = 0; i < k; ++i) knots[i] = 0;
  double sum = 0;
  for (int32_t i = 1; i < n; ++i) {
    sum = uniform ? static_cast<double>(i) / (n - 1) : sum + xplDistance(points[i], points[i - 1]);
    knots[k - 1 + i] = sum;
  }
  int32_t rc = splNormalizeKnots(knots, k + n - 1);
  // Lengths that overflow scale to NaN without a failed division.
  if (rc == 0 && !std::isfinite(knots[k + n - 3])) rc = -1;
  for (int32_t i = 0; i < k; ++i) knots[k + n - 2 + i] = 1;
  return rc;
}

int32_t splTridiagFactor(double (*m)[3], int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    double f;
    if (int32_t rc = safediv(m[i][0], m[i - 1][1], &f)) return rc;
    m[i][0] = f;
    m[i][1] -= f * m[i - 1][2];
  }
  return 0;
}

int32_t splTridiagSolve(const double (*m)[3], double* out, const double* rhs, int32_t n) {
  // Forward into out, then back over it.
  out[0] = rhs[0];
  for (int32_t i = 1; i < n; ++i) out[i] = rhs[i] - m[i][0] * out[i - 1];
  for (int32_t i = n - 1; i >= 0; --i) {
    if (int32_t rc = badPivot(m[i][1])) return rc;
    const double y = i == n - 1 ? out[i] : out[i] - m[i][2] * out[i + 1];
    out[i] = y / m[i][1];
  }
  return 0;
}

Spline* splInterpolate(XPolyLine* buffer, int32_t stride, int32_t ends, const double* start, const double* end) {
  if (!buffer || stride != 3 || buffer->pointCount <= 0 || !buffer->points) return nullptr;
  for (int32_t i = 0; i < buffer->pointCount; ++i)
    if (!finite3(buffer->points + 3 * i)) return nullptr;
  if (ends == kSplGivenEnds && (!start || !end || !finite3(start) || !finite3(end))) return nullptr;
  if (ends != kSplGivenEnds) ends = kSplNaturalEnds;
  // A chord length past the largest double fails every buffer that holds
  // it, so the last resort takes those points at once.
  if (dropLast(buffer, std::max(finiteChordPrefix(pointsOf(buffer), buffer->pointCount), 2))) ends = kSplNaturalEnds;
  // Coinciding neighbours give equal knots, which no retry from the end
  // would mend without losing every point after them.
  if (dropRepeats(buffer)) beep();
  if (buffer->pointCount > kSplMaxThroughPoints) return nullptr;
  for (;;) {
    const int32_t n = buffer->pointCount;
    const Vect3* q = pointsOf(buffer);
    if (n <= 2) {
      Spline* s = nullptr;
      splMakeSegment(&s, q[0], q[n - 1], false);
      s->g.flags |= kGobjSelected;
      return s;
    }
    if (Spline* p = solve(q, n, ends, start, end)) return p;
    dropLast(buffer, n - 1);
    ends = kSplNaturalEnds;
  }
}

extern "C" Spline* MakeInterpolatingSpline(XPolyLine* points, int32_t stride) {
  return splInterpolate(points, stride, kSplNaturalEnds, nullptr, nullptr);
}
