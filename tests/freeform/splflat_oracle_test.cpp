// Flattening against an outside evaluator (tests/freeform/spline_flat.py):
// random cubics and rational quadratics whose control points advance in x,
// at tolerances from 1e-1 down to 1e-6. Every point emitted lies on the
// curve, and every point of the curve lies within the tolerance of the
// polyline.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "freeform/spldraw.h"
#include "freeform/spline.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/kit/checker.h"

namespace {

std::vector<double> points;
int collect(const double* p, void*) {
  points.insert(points.end(), p, p + 3);
  return 0;
}

// Control points that advance in x, made homogeneous by the weights.
freeform_testing::Arrays advancing(freeform_testing::Rng& rng, int32_t order, int32_t spans, bool rational) {
  freeform_testing::Arrays a = rng.spline(order, spans, rational);
  double x = rng.uniform(-5, 5);
  for (int32_t i = 0; i < a.count; ++i) {
    const double w = rational ? a.w[i] : 1.0;
    x += rng.uniform(0.3, 2.0);
    a.x[i] = x * w;
    a.y[i] = rng.uniform(-3, 3) * w;
    a.z[i] = rng.uniform(-1, 1) * w;
  }
  return a;
}

TEST(SplFlattenOracle, EmittedPointsLieOnTheCurveAndTheCurveNearThePolyline) {
  freeform_testing::Rng rng;
  std::ostringstream in;
  in.precision(17);
  int curves = 0;
  for (double tol : {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6})
    for (int c = 0; c < 8; ++c) {
      const bool rational = c % 2 == 1;
      const freeform_testing::Arrays a = advancing(rng, rational ? 3 : 4, rng.integer(1, tol < 1e-4 ? 4 : 20), rational);
      Spline* s = a.make();
      ASSERT_NE(s, nullptr);
      points.clear();
      ASSERT_EQ(splineLinearize(s, tol, collect, collect, nullptr), 0);
      in << s->order << ' ' << s->spanCount << ' ' << (rational ? 1 : 0) << ' ' << tol << '\n';
      for (int32_t i = 0; i < s->pointCount; ++i)
        in << s->xRow[i] << ' ' << s->yRow[i] << ' ' << s->zRow[i] << ' ' << (s->wRow ? s->wRow[i] : 1.0) << '\n';
      in << points.size() / 3 << '\n';
      for (size_t i = 0; i < points.size(); i += 3)
        in << points[i] << ' ' << points[i + 1] << ' ' << points[i + 2] << '\n';
      FreeSpline(s);
      ++curves;
    }
  const checker::Run r = checker::python({checker::script("freeform/spline_flat.py")}, checker::Io::text(in.str()));
  KX_ASSERT_CHECKER(r) << r.out;
  int checked = 0, endsBad = -1;
  double onCurve = 1, near = 2;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %lf %lf %d", &checked, &onCurve, &near, &endsBad), 4) << r.out;
  EXPECT_EQ(checked, curves);
  EXPECT_EQ(endsBad, 0) << r.out;
  EXPECT_LE(onCurve, 1e-12) << r.out;
  EXPECT_LE(near, 1 + 1e-9) << r.out;
}

}  // namespace
