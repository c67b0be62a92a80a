// The crossing search, flattening, clipping and span drawing on any spans,
// segments and tolerances: coordinates that are not finite, huge or equal,
// zero and negative tolerances. Only crashes, hangs and sanitizer reports
// count.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/alloc.h"
#include "freeform/splcross.h"
#include "freeform/spldraw.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "fuzz/value_feed.h"
#include "gx/gxplot.h"

namespace {

void ignorePlot(int32_t, const double*) {}
int ignorePoint(const double*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  splTablesInit();
  gxSetHook(kGxPlotHook, ignorePlot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t spans = 1 + data[0] % 32;
  const int32_t order = 2 + data[1] % 15;
  const bool raw = data[2] & 1, rational = data[2] & 2;
  ValueFeed feed{data + 3, size - 3, 0, raw, 1.0 / 16};

  // The crossings of a chain of cubic Bezier spans with a segment.
  const int32_t n = 3 * spans + 1;
  std::vector<double> x(n), y(n), z(n, 0.0), knots = {0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) x[i] = feed.next(), y[i] = feed.next();
  for (int32_t s = 1; s < spans; ++s) knots.insert(knots.end(), 3, double(s));
  knots.insert(knots.end(), 4, double(spans));
  if (Spline* s = MakeSpline(4, n, 0, x.data(), y.data(), z.data(), nullptr, knots.data())) {
    const double p0[3] = {feed.next(), feed.next(), 0}, p1[3] = {feed.next(), feed.next(), 0};
    double *ts = nullptr, *us = nullptr;
    int32_t count = 0;
    splSegmentIntersect(s, p0, p1, &ts, &us, &count);
    uFree(&ts);
    uFree(&us);
    FreeSpline(s);
  }

  // One span of any order: flattened, drawn, and clipped as a device cubic.
  double rows[4][kSplMaxOrder];
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t i = 0; i < order; ++i) rows[r][i] = feed.next();
  const double tol = feed.next();
  const double* w = rational ? rows[3] : nullptr;
  splSubdivideSpan(rows[0], rows[1], rows[2], w, order, tol, ignorePoint, nullptr);
  splDrawSpan(rows[0], rows[1], rows[2], w, order, nullptr);
  ClipBezier2D(rows[0], rows[1], 0);
  return 0;
}
