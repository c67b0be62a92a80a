/*
 * Makes piecewise splines from IGES curve data, joins boundary curves end to end, trims NURBS
 * surfaces with them and copies surface nets out. A B-spline curve has its knots mapped to 0 to 1,
 * is clamped at both ends, converted to piecewise form and cut to the wanted part. Trimming starts
 * from the unit square, adds a loop for each boundary that can be chained, and releases all loops
 * afterwards. Each curve in a loop array carries one reference, which the array's holder must give
 * back.
 */
#include "freeform/igesconv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "classes/classesc.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbtrim.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/splsplit.h"
#include "model/gobject.h"
#include "model/group.h"

namespace {

// Not exact thirds, and kept so: a file read again gives the same numbers.
constexpr double kThird = 0.333333333;
constexpr double kTwoThirds = 0.66666667;
constexpr int32_t kMaxSegments = (kSplMaxCount - 1) / 3;

bool allFinite(const double* v, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The blossom of span b's polynomial at the p arguments x: de Boor's steps,
// each with its own argument. Every denominator spans the span b, which has
// width, so arguments outside it carry the polynomial on.
double blossom(const double* row, const std::vector<double>& u, int32_t p, int32_t b, const double* x) {
  double d[kSplMaxOrder];
  for (int32_t i = 0; i <= p; ++i) d[i] = row[b - p + i];
  for (int32_t r = 1; r <= p; ++r)
    for (int32_t i = b; i >= b - p + r; --i) {
      // The inner loop goes down so that the lower neighbour in d still holds the previous step's
      // value. As i runs from b - p + r to b, the denominator's two knots stand on either side of
      // span b.
      const double a = (x[r - 1] - u[i]) / (u[i + p + 1 - r] - u[i]);
      d[i - (b - p)] = (1 - a) * d[i - (b - p) - 1] + a * d[i - (b - p)];
    }
  return d[p];
}

// Knots equal to v (within the kernel's tolerance) from index from, stepping by step.
int32_t runOf(const std::vector<double>& u, int32_t from, int32_t step, double v) {
  int32_t m = 0;
  for (int32_t i = from; i >= 0 && i < static_cast<int32_t>(u.size()) && FPCmp(u[i], v) == 0; i += step) ++m;
  return m;
}

// Clamps the start at 0: the new points are the blossoms of the first span
// with 0 in place of the knots before it. Spans narrower than the kernel's
// tolerance count as none, as they do for the piecewise form: carrying a
// sliver's polynomial out would magnify its rounding.
bool clampStart(int32_t k, std::vector<double>& u, std::vector<std::vector<double>>& rows) {
  const int32_t p = k - 1, n = static_cast<int32_t>(u.size()) - k;
  int32_t b = p;
  while (b < n && FPCmp(u[b + 1], u[b]) <= 0) ++b;
  if (b >= n) return false;
  // With k knots already at 0 the old points are the right ones; copying them spares them the
  // blossom's rounding.
  const bool clamped = runOf(u, b, -1, 0.0) >= k;
  for (auto& row : rows) {
    std::vector<double> out;
    for (int32_t j = 0; j < p; ++j) {
      double x[kSplMaxOrder];
      // Point j takes p - j zeros and then the j knots after the span's start: for a cubic and j =
      // 1 that is 0, 0, u[b + 1].
      for (int32_t a = 0; a < p; ++a) x[a] = a < p - j ? 0.0 : u[b + 1 + a - (p - j)];
      out.push_back(clamped ? row[b - p + j] : blossom(row.data(), u, p, b, x));
    }
    // Points from b on depend only on knots after the span's start, so they stay as they are.
    out.insert(out.end(), row.begin() + b, row.end());
    row = std::move(out);
  }
  // The knots may change only now, as the blossoms of every row read the old ones.
  std::vector<double> v(k, 0.0);
  v.insert(v.end(), u.begin() + b + 1, u.end());
  u = std::move(v);
  return true;
}

// The mirror image of clampStart, run on its result. e is the last span with width; the points up
// to e - p stay, and the p after them are blossoms with 1 in place of the knots beyond the span.
bool clampEnd(int32_t k, std::vector<double>& u, std::vector<std::vector<double>>& rows) {
  const int32_t p = k - 1, n = static_cast<int32_t>(u.size()) - k;
  int32_t e = n - 1;
  while (e >= p && FPCmp(u[e + 1], u[e]) <= 0) --e;
  if (e < p) return false;
  const bool clamped = runOf(u, e + 1, 1, 1.0) >= k;
  for (auto& row : rows) {
    std::vector<double> out(row.begin(), row.begin() + e - p + 1);
    for (int32_t j = 1; j <= p; ++j) {
      double x[kSplMaxOrder];
      for (int32_t a = 0; a < p; ++a) x[a] = a < p - j ? u[e - p + j + 1 + a] : 1.0;
      out.push_back(clamped ? row[e - p + j] : blossom(row.data(), u, p, e, x));
    }
    row = std::move(out);
  }
  u.resize(static_cast<size_t>(e) + 1);
  u.insert(u.end(), k, 1.0);
  return true;
}

Spline* bsplineOf(int32_t k, const std::vector<double>& u, const std::vector<std::vector<double>>& rows) {
  const auto n = static_cast<int32_t>(rows[0].size());
  Spline* b = splineAlloc(k, 3, n, rows.size() == 4);
  double* to[4] = {b->xRow, b->yRow, b->zRow, b->wRow};
  for (size_t r = 0; r < rows.size(); ++r)
    for (int32_t i = 0; i < n; ++i) to[r][i] = rows[r][static_cast<size_t>(i)];
  for (int32_t i = 0; i < n + k; ++i) b->knots[i] = u[static_cast<size_t>(i)];
  b->pointCount = static_cast<int16_t>(n);
  return b;
}

// The curve's two end points, or false when it cannot be evaluated.
bool endsOf(GObj* c, double start[3], double end[3]) {
  return c && objEvalPt(c, 0, start) == 0 && objEvalPt(c, 1, end) == 0;
}

// Orders the curves into a chain from the first: each next one the first
// unused curve with an end matching the chain's end, in curve order; one met
// at its end is deleted and its reversed piece takes its place (the slot's
// reference moving to the piece). The array ends with the chain, then the
// curves left over. False, logged, when the chain cannot go on.
template <class Match>
bool chain(GObj** curves, int32_t count, Match match, const char* failure, bool noteReversed) {
  const auto size = static_cast<size_t>(count);
  std::vector<std::array<double, 6>> ends(size);
  // A curve that cannot be evaluated gets NaN ends. Comparisons with NaN are false in both match
  // tests, so nothing joins to it and it ends among the curves left over, unless it is the first.
  for (size_t i = 0; i < size; ++i)
    if (!endsOf(curves[i], ends[i].data(), ends[i].data() + 3)) ends[i].fill(NAN);
  std::vector<bool> used(size, false);
  std::vector<GObj*> out = {curves[0]};
  used[0] = true;
  const double* at = ends[0].data() + 3;
  bool ok = true;
  while (out.size() < size) {
    size_t found = size;
    bool backward = false;
    for (size_t i = 0; i < size && found == size; ++i) {
      if (used[i]) continue;
      if (match(ends[i].data(), at)) found = i;
      else if (match(ends[i].data() + 3, at)) found = i, backward = true;
    }
    GObj* c = found < size ? curves[found] : nullptr;
    if (c && backward) {
      GObj* r = nullptr;
      if (objReParam(c, 1, 0, &r) != 0 || !r) {
        c = nullptr;
      } else {
        if (noteReversed) print("[insertObject] back search\n");
        // The piece gets its reference first, and the old curve's reference is dropped only after
        // objDelete, so c is still held while it is deleted.
        objRef(r);
        objDelete(c, 0);
        objDeRef(&c);
        c = r;
      }
    }
    if (!c) {
      print("%s", failure);
      ok = false;
      break;
    }
    used[found] = true;
    out.push_back(c);
    // The stored ends are those of the curve before reversal, so a reversed one continues the
    // chain from its old start.
    at = backward ? ends[found].data() : ends[found].data() + 3;
  }
  // Runs after a failure too, so the array still holds each reference once and releaseAll can give
  // them all back.
  for (size_t i = 0; i < size; ++i)
    if (!used[i]) out.push_back(curves[i]);
  std::copy(out.begin(), out.end(), curves);
  return ok;
}

void releaseAll(GObj*** curves, int32_t count) {
  for (int32_t i = 0; i < count; ++i) objDeRef(&(*curves)[i]);
  uFree(curves);
}

// Compares x and y separately and ignores z: a gap of 0.00009 in both passes, although the
// distance is about 0.00013.
bool withinXY(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) <= KX_IGES_END_MATCH && std::fabs(a[1] - b[1]) <= KX_IGES_END_MATCH;
}

// Measures the distance in three dimensions and needs it strictly below the tolerance, so a
// tolerance of 0 joins nothing. A null or empty array counts as success.
int32_t checkChain(GObj** curves, int32_t count, double tolerance) {
  if (!curves || count <= 0) return 0;
  const auto near = [tolerance](const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) <
           tolerance;
  };
  return chain(curves, count, near, "[checkObjectTableLine] can't find loop of uvcurves!!!\n", true) ? 0 : 3;
}

}  // namespace

bool igesClampKnots(int32_t order, std::vector<double>& knots, std::vector<std::vector<double>>& rows) {
  std::vector<double> u = knots;
  std::vector<std::vector<double>> r = rows;
  if (!clampStart(order, u, r) || !clampEnd(order, u, r)) return false;
  knots = std::move(u);
  rows = std::move(r);
  return true;
}

extern "C" Spline* IGES112toTarvinSpline(int16_t segments, const double* t, const double* coef) {
  const int32_t n = segments;
  if (n < 1 || n > kMaxSegments || !t || !coef) return nullptr;
  if (!allFinite(t, n + 1) || !allFinite(coef, int64_t{12} * n)) return nullptr;
  const int32_t count = 3 * n + 1;
  Spline* b = splineAlloc(4, 3, count, false);
  double* rows[3] = {b->xRow, b->yRow, b->zRow};
  for (int32_t i = 0; i < n; ++i) {
    const double d = t[i + 1] - t[i];
    for (int c = 0; c < 3; ++c) {
      const double* k = coef + 12 * i + 4 * c;
      const double a = k[0], bb = k[1], cc = k[2], e = k[3];
      double* p = rows[c] + 3 * i;
      // Turns the segment's cubic over length d into Bezier points. With a = 0, bb = 1, cc = e = 0
      // and d = 3 they are about 0, 1, 2 and 3. The fourth is written for the last segment only;
      // elsewhere the next segment's first point takes its place.
      p[0] = a;
      p[1] = a + bb * (d * kThird);
      p[2] = a + bb * (d * kTwoThirds) + cc * d * (d * kThird);
      if (i == n - 1) p[3] = a + d * (bb + d * (cc + d * e));
    }
  }
  double* u = b->knots;
  for (int32_t j = 0; j < 4; ++j) u[j] = 0, u[count + j] = 1;
  // Each inner joint is a triple knot at s / n, whatever the breakpoints were: two segments give 0
  // four times, 0.5 three times and 1 four times, the 11 knots of 7 points.
  for (int32_t s = 1; s < n; ++s)
    for (int32_t j = 0; j < 3; ++j) u[4 + 3 * (s - 1) + j] = static_cast<double>(s) / n;
  b->pointCount = static_cast<int16_t>(count);
  Spline* piecewise = splToPiecewise(b);
  // On success b lives on, linked to the piecewise spline; only a failed conversion leaves it to
  // be freed here.
  if (!piecewise) FreeSpline(b);
  return piecewise;
}

extern "C" Spline* IGES126toTarvinSpline(int16_t upperIndex, int32_t degree, int32_t, int32_t, int32_t polynomial,
                                         const double* knots, const double* weights, const double* points,
                                         double v0, double v1) {
  const int32_t n = upperIndex + 1, k = degree + 1;
  const bool rational = polynomial == 0;
  if (degree < 1 || k > kSplMaxOrder || n < k || n > kSplMaxCount || !knots || !points || (rational && !weights))
    return nullptr;
  const int32_t nk = n + k;
  if (!allFinite(knots, nk) || !allFinite(points, int64_t{3} * n) || (rational && !allFinite(weights, n)) ||
      !std::isfinite(v0) || !std::isfinite(v1))
    return nullptr;
  for (int32_t i = 1; i < nk; ++i)
    if (knots[i] < knots[i - 1]) return nullptr;
  const double r = knots[nk - 1] - knots[0];
  if (!(r > 0) || !std::isfinite(r)) return nullptr;
  std::vector<double> u(static_cast<size_t>(nk));
  // Maps the knots to the range 0 to 1: 2, 2, 4, 6, 6 become 0, 0, 0.5, 1, 1.
  for (int32_t i = 0; i < nk; ++i) u[static_cast<size_t>(i)] = (knots[i] - knots[0]) / r;
  u.back() = 1.0;
  std::vector<std::vector<double>> rows(rational ? 4 : 3, std::vector<double>(static_cast<size_t>(n)));
  for (int32_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) rows[static_cast<size_t>(c)][static_cast<size_t>(i)] = points[3 * i + c];
    if (rational) rows[3][static_cast<size_t>(i)] = weights[i];
  }
  if (!igesClampKnots(k, u, rows)) return nullptr;
  // Clamping can drop points, so the count is taken from the rows; n no longer holds.
  if (!splClamped(k, static_cast<int32_t>(rows[0].size()), u.data())) return nullptr;
  Spline* b = bsplineOf(k, u, rows);
  Spline* whole = splToPiecewise(b);
  if (!whole) {
    FreeSpline(b);
    return nullptr;
  }
  Spline* piece = nullptr;
  // v0 and v1 go through the same mapping as the knots: with knots from 2 to 6, v0 = 3 becomes
  // 0.25. The whole curve is freed whether or not a piece was made.
  splineReParam(whole, (v0 - knots[0]) / r, (v1 - knots[0]) / r, &piece);
  FreeSpline(whole);
  return piece;
}

extern "C" int32_t makeObjectTableLine(Group* boundary, GObj*** curves, int32_t* count) {
  if (!curves || !count) return -1;
  *curves = nullptr;
  *count = 0;
  const int32_t n = boundary ? CountGroup(boundary) : 0;
  if (n <= 0) return -1;
  GObj** a = nullptr;
  uAllocT(&a, nullptr, n);
  int32_t i = 0;
  grpForEach(boundary, [&](GObj* o) {
    objRef(o);
    a[i++] = o;
    return i < n ? 0 : 1;
  });
  // On failure the references and the array are given back here, and the outputs keep the null and
  // 0 set at the start.
  if (!chain(a, n, withinXY, "[makeObjectTableLine] can't find loop of uvcurves!!!\n", false)) {
    releaseAll(&a, n);
    return 3;
  }
  *curves = a;
  *count = n;
  return 0;
}

extern "C" int32_t checkObjectTableLine(GObj** curves, int32_t count, float tolerance) {
  return checkChain(curves, count, tolerance);
}

extern "C" int32_t checkObjectTableLineD(GObj** curves, int32_t count, double tolerance) {
  return checkChain(curves, count, tolerance);
}

extern "C" int32_t igesUnitSquareLoop(GObj*** curves, int32_t* count) {
  static const double corners[5][3] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  GObj** a = nullptr;
  uAllocT(&a, nullptr, 4);
  for (int32_t i = 0; i < 4; ++i) {
    a[i] = lineMake(corners[i], corners[i + 1]);
    objRef(a[i]);
  }
  *curves = a;
  *count = 4;
  return 0;
}

extern "C" int32_t igesNurbSurfTrim(Group* group, int32_t count, Group** boundaries) {
  GObj* surface = nullptr;
  grpForEach(group, [&](GObj* o) {
    if (nurbSurfOf(o)) surface = o;
    return 0;
  });
  if (!surface) {
    print("[igesNurbSurfTrim] no nurbSurf !!!\n");
    return 2;
  }
  // Slot 0 is the unit square, so a size of 1 after the loop means that no boundary could be used.
  // A failed boundary adds no slot, and loops and counts grow together.
  std::vector<GObj**> loops(1);
  std::vector<int32_t> counts(1);
  igesUnitSquareLoop(&loops[0], &counts[0]);
  bool outerFailed = false, innerFailed = false;
  for (int32_t k = 0; k < count; ++k) {
    GObj** a = nullptr;
    int32_t n = 0;
    if (boundaries && makeObjectTableLine(boundaries[k], &a, &n) == 0) {
      loops.push_back(a);
      counts.push_back(n);
    } else {
      (k == 0 ? outerFailed : innerFailed) = true;
    }
  }
  int32_t code = 0;
  if (loops.size() == 1) {
    code = -1;
  } else if (nurbSurfTrimByLoopedCurves(surface, loops.data(), counts.data(), static_cast<int32_t>(loops.size())) !=
             0) {
    print("[igesNurbSurfTrim] nurbSurfTrimByLoopedCurves error return \n");
    code = 4;
  } else {
    // The outer failure wins: with boundaries 0 and 2 failed the result is -7. A trimming failure
    // has already become 4 and hides both.
    code = outerFailed ? -7 : innerFailed ? -8 : 0;
  }
  for (size_t k = 0; k < loops.size(); ++k) releaseAll(&loops[k], counts[k]);
  return code;
}

extern "C" int32_t igesNurbSurfKeepRegion(GObj* surface, int32_t index) {
  NurbSurf* s = surface ? nurbSurfOf(surface) : nullptr;
  return s ? nurbSurfKeepRegion(s, index) : -1;
}

extern "C" int32_t igesNurbSurfUntrim(GObj* surface) {
  NurbSurf* s = surface ? nurbSurfOf(surface) : nullptr;
  if (!s) return -1;
  // Regions, count and flag change together, so that the surface does not still claim to be
  // trimmed by freed regions.
  FreeRegions(&s->regions, s->regionCount);
  s->regionCount = 0;
  s->flags &= static_cast<uint8_t>(~kNurbTrimmed);
  return 0;
}

extern "C" int32_t getNurbSurfInfo(GObj* surface, int32_t* nu, int32_t* nv, int32_t* orderU, int32_t* orderV) {
  const NurbSurf* s = surface ? nurbSurfOf(surface) : nullptr;
  const int32_t values[4] = {s ? s->nu : 0, s ? s->nv : 0, s ? s->orderU : 0, s ? s->orderV : 0};
  int32_t* outs[4] = {nu, nv, orderU, orderV};
  for (int i = 0; i < 4; ++i)
    if (outs[i]) *outs[i] = values[i];
  return values[3];
}

extern "C" int32_t getNurbSurfData(GObj* surface, double* x, double* y, double* z, double* w, double* uKnots,
                                   double* vKnots) {
  const NurbSurf* s = surface ? nurbSurfOf(surface) : nullptr;
  if (!s) return 0;
  const bool rational = s->flags & kNurbRational;
  double* xyz[3] = {x, y, z};
  for (int32_t i = 0; i < s->nu; ++i)
    for (int32_t j = 0; j < s->nv; ++j) {
      // i runs fastest: with nu = 3, point 2 of row 1 lands at 2 * 3 + 1 = 7.
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(s->nu) + static_cast<size_t>(i);
      for (int c = 0; c < 3; ++c)
        if (xyz[c]) xyz[c][at] = s->rows[i].points[3 * j + c];
      if (w) w[at] = rational ? s->rows[i].weights[j] : 1.0;
    }
  if (uKnots) std::copy_n(s->uKnots, s->nu + s->orderU, uKnots);
  if (vKnots) std::copy_n(s->vKnots, s->nv + s->orderV, vKnots);
  // Returned even when vKnots is null, so a caller can ask for the size first.
  return s->nv + s->orderV;
}
