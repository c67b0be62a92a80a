#include "freeform/splcross.h"

#include <algorithm>
#include <cmath>

#include "base/alloc.h"
#include "base/log.h"
#include "base/util.h"
#include "freeform/spleval.h"
#include "model/gobj.h"

// The search keeps its state in the module (one search at a time, on the
// program's one thread): the segment and its line a x + b y + c = 0, the
// span being searched, and the two result arrays, which grow by 10 (by half
// once longer) and are the only memory a search allocates. Pieces are cubic Bezier x and y rows
// of four values on the stack; a piece's range [lo, hi] is a fraction of
// its span.

namespace {

constexpr int32_t kGrowBy = 10;
constexpr int32_t kMaxDepth = 16;      // both search steps stop here
constexpr int32_t kSplitDepth = 8;     // pieces are halved by size up to here
constexpr int32_t kParallelDepth = 10; // a parallel end leg splits up to here
constexpr int32_t kMaxSteps = 100;
constexpr double kRepeat = 1e-6;

struct Search {
  double p0[2], p1[2];
  double a, b, c;
  bool steep;
  double sizeTol;
  double spanLo, spanHi;  // the span's parameter range on the spline
  double* ts;
  double* us;
  int32_t count;
  uint32_t tsCap, usCap;
};
Search st{};

double side(double x, double y) { return st.a * x + st.b * y + st.c; }

// The signed step along d from p to the line, in units of d; false when the
// division fails (d runs along the line).
bool step(double px, double py, double dx, double dy, int32_t* sign) {
  double q;
  if (safediv(-side(px, py), st.a * dx + st.b * dy, &q) != 0) return false;
  *sign = splSign(q);
  return true;
}

bool oneSide(const double* x, const double* y) {
  const int32_t s = splSign(side(x[0], y[0]));
  if (s == 0) return false;
  for (int i = 1; i < 4; ++i)
    if (splSign(side(x[i], y[i])) != s) return false;
  return true;
}

void halve(const double* x, const double* y, double* lx, double* ly, double* rx, double* ry) {
  splHalve(x, 4, lx, rx);
  splHalve(y, 4, ly, ry);
}

bool finite(const double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

void push(double t, double u) {
  if (st.count >= static_cast<int32_t>(st.tsCap)) {
    // By 10, and by half once longer: a segment along a long straight
    // spline crosses it at every piece, and steps of 10 would then copy
    // the arrays over and over.
    const int32_t grown = st.count + std::max(kGrowBy, st.count / 2);
    uAllocT(&st.ts, &st.tsCap, grown);
    uAllocT(&st.us, &st.usCap, grown);
  }
  st.ts[st.count] = t;
  st.us[st.count] = u;
  ++st.count;
}

void resetSearch() {
  uFree(&st.ts);
  uFree(&st.us);
  st = Search{};
}

// Hands a result array to its slot, or frees it when not wanted.
void handOver(double*& array, double** slot) {
  if (slot) {
    *slot = array;
    array = nullptr;
  }
  uFree(&array);
}

}  // namespace

void splRecordHit(double fraction, const double point[2]) {
  const double t = std::clamp(st.spanLo + (st.spanHi - st.spanLo) * fraction, 0.0, 1.0);
  if (st.count > 0 && std::fabs(st.ts[st.count - 1] - t) < kRepeat) return;
  const double u = st.steep ? (point[1] - st.p0[1]) / (st.p1[1] - st.p0[1])
                            : (point[0] - st.p0[0]) / (st.p1[0] - st.p0[0]);
  if (!std::isfinite(u) || splSign(u) < 0 || FPCmp(u, 1.0) > 0) return;
  push(t, u);
}

void splIntersectHalves(const double* x, const double* y, double lo, double hi, int32_t depth) {
  if (FPCmp(lo, hi) == 0) return;
  double lx[4], ly[4], rx[4], ry[4];
  halve(x, y, lx, ly, rx, ry);
  const double mid = (lo + hi) / 2;
  if (!oneSide(lx, ly)) splIntersectFlat(lx, ly, lo, mid, depth + 1);
  if (!oneSide(rx, ry)) splIntersectFlat(rx, ry, mid, hi, depth + 1);
}

void splIntersectFlat(const double* x, const double* y, double lo, double hi, int32_t depth) {
  if (depth >= kMaxDepth) {
    print("depth > 15 in Interspl.c\n");
    return;
  }
  int32_t s0, s1;
  if (!step(x[0], y[0], x[1] - x[0], y[1] - y[0], &s0)) {
    if (depth < kParallelDepth) splIntersectHalves(x, y, lo, hi, depth);
    return;
  }
  if (s0 < 0) return;
  if (s0 == 0) {
    const double p[2] = {x[0], y[0]};
    splRecordHit(lo, p);
  }
  if (!step(x[3], y[3], x[3] - x[2], y[3] - y[2], &s1)) {
    if (depth < kParallelDepth) splIntersectHalves(x, y, lo, hi, depth);
    return;
  }
  if (s1 > 0) return;
  if (s1 == 0) {
    const double p[2] = {x[3], y[3]};
    splRecordHit(hi, p);
  }
  // Bisection on the fraction f of [lo, hi]: the side of the line ahead of
  // the middle point tells which half holds the crossing.
  double cx[4], cy[4];
  std::copy_n(x, 4, cx);
  std::copy_n(y, 4, cy);
  double from = 0, to = 1, f = 0.5, mid[2] = {};
  for (int32_t n = 0;; ++n) {
    if (n == kMaxSteps) {
      print("iteration did not converge\n");
      return;
    }
    double lx[4], ly[4], rx[4], ry[4];
    halve(cx, cy, lx, ly, rx, ry);
    mid[0] = rx[0];
    mid[1] = ry[0];
    int32_t s;
    if (!step(mid[0], mid[1], rx[1] - rx[0], ry[1] - ry[0], &s)) {
      // The current piece spans [from, to] of [lo, hi], not the whole of it.
      const double a = lo + (hi - lo) * from, m = lo + (hi - lo) * f, b = lo + (hi - lo) * to;
      splIntersectHalves(lx, ly, a, m, depth + 1);
      splIntersectHalves(rx, ry, m, b, depth + 1);
      return;
    }
    if (s == 0) break;
    if (s == s0) {
      from = f;
      std::copy_n(rx, 4, cx);
      std::copy_n(ry, 4, cy);
    } else {
      to = f;
      std::copy_n(lx, 4, cx);
      std::copy_n(ly, 4, cy);
    }
    f = (from + to) / 2;
    if (FPCmp(from, to) == 0) break;
  }
  splRecordHit(lo + (hi - lo) * f, mid);
}

void splIntersectSpan(const double* x, const double* y, double lo, double hi, int32_t depth) {
  if (depth >= kMaxDepth) {
    print("depth > 15 in interspl.c\n");
    return;
  }
  if (oneSide(x, y)) return;
  const auto [xlo, xhi] = std::minmax_element(x, x + 4);
  const auto [ylo, yhi] = std::minmax_element(y, y + 4);
  if ((*xhi - *xlo > st.sizeTol || *yhi - *ylo > st.sizeTol) && depth < kSplitDepth) {
    double lx[4], ly[4], rx[4], ry[4];
    halve(x, y, lx, ly, rx, ry);
    const double mid = (lo + hi) / 2;
    splIntersectSpan(lx, ly, lo, mid, depth + 1);
    splIntersectSpan(rx, ry, mid, hi, depth + 1);
    return;
  }
  splIntersectFlat(x, y, lo, hi, depth);
}

int splSegmentIntersect(const Spline* s, const double p0[3], const double p1[3], double** splineParams,
                        double** segmentParams, int32_t* count) {
  if (count) *count = 0;
  if (splineParams) *splineParams = nullptr;
  if (segmentParams) *segmentParams = nullptr;
  if (!s || s->order != 4 || s->dimension != 3 || (s->splineFlags & kSplRational) ||
      !(s->splineFlags & kSplPiecewise) || s->pointCount < 3 * s->spanCount + 1)
    return 1;
  resetSearch();
  st.p0[0] = p0[0], st.p0[1] = p0[1], st.p1[0] = p1[0], st.p1[1] = p1[1];
  st.a = -(p1[1] - p0[1]);
  st.b = p1[0] - p0[0];
  st.c = -(st.a * p0[0] + st.b * p0[1]);
  st.steep = std::fabs(p1[1] - p0[1]) > std::fabs(p1[0] - p0[0]);
  // A segment whose ends meet has no line and no parameter along it.
  const bool degenerate = p0[0] == p1[0] && p0[1] == p1[1];
  if (!degenerate && finite(st.p0, 2) && finite(st.p1, 2)) {
    for (int32_t i = 0; i < s->spanCount; ++i) {
      const double* x = s->xRow + 3 * i;
      const double* y = s->yRow + 3 * i;
      if (!finite(x, 4) || !finite(y, 4)) continue;
      const auto [xlo, xhi] = std::minmax_element(x, x + 4);
      const auto [ylo, yhi] = std::minmax_element(y, y + 4);
      st.sizeTol = std::max(0.001 * std::hypot(*xhi - *xlo, *yhi - *ylo), 3.0);
      st.spanLo = s->knots[i];
      st.spanHi = s->knots[i + 1];
      splIntersectSpan(x, y, 0.0, 1.0, 0);
    }
  }
  if (count) *count = st.count;
  handOver(st.ts, splineParams);
  handOver(st.us, segmentParams);
  resetSearch();
  return 0;
}

int splLineIntersect(Spline* spline, GObj* other, double** splineParams, double** segmentParams, int32_t* count) {
  double p0[3] = {}, p1[3] = {};
  if (other) {
    objEval(other, 0.0, 0, 1, p0);
    objEval(other, 1.0, 0, -1, p1);
  }
  return splSegmentIntersect(spline, p0, p1, splineParams, segmentParams, count);
}
