// The crossing search against an outside one (tests/freeform/spline_cross.py):
// its own Bezier evaluation and a bisection on the signed distance to the
// segment's line, over random cubic chains of 1 to 50 spans.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "base/alloc.h"
#include "freeform/splcross.h"
#include "freeform/spline.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/kit/checker.h"

namespace {

TEST(SplCrossOracle, RandomCubicsAgainstRandomSegments) {
  freeform_testing::Rng rng;
  std::ostringstream in;
  in.precision(17);
  for (int c = 0; c < 240; ++c) {
    freeform_testing::Arrays a = rng.spline(4, rng.integer(1, 50), false);
    // Spans wide enough that the search halves them down to single crossings.
    for (double& v : a.x) v *= 20;
    for (double& v : a.y) v *= 20;
    Spline* s = a.make();
    ASSERT_NE(s, nullptr);
    double lo[2] = {s->xRow[0], s->yRow[0]}, hi[2] = {lo[0], lo[1]};
    for (int32_t i = 0; i < s->pointCount; ++i) {
      lo[0] = std::min(lo[0], s->xRow[i]), hi[0] = std::max(hi[0], s->xRow[i]);
      lo[1] = std::min(lo[1], s->yRow[i]), hi[1] = std::max(hi[1], s->yRow[i]);
    }
    double p0[3] = {rng.uniform(lo[0], hi[0]), rng.uniform(lo[1], hi[1]), 0};
    double p1[3] = {rng.uniform(lo[0], hi[0]), rng.uniform(lo[1], hi[1]), 0};
    if (c % 4 == 0) p1[0] = p0[0] + rng.uniform(-1, 1);  // steep ones too
    double *ts = nullptr, *us = nullptr;
    int32_t n = 0;
    ASSERT_EQ(splSegmentIntersect(s, p0, p1, &ts, &us, &n), 0);
    in << s->spanCount << '\n';
    for (int32_t i = 0; i < s->pointCount; ++i) in << s->xRow[i] << ' ' << s->yRow[i] << '\n';
    for (int32_t i = 0; i <= s->spanCount; ++i) in << s->knots[i] << ' ';
    in << '\n' << p0[0] << ' ' << p0[1] << ' ' << p1[0] << ' ' << p1[1] << '\n' << n << '\n';
    for (int32_t i = 0; i < n; ++i) in << ts[i] << ' ' << us[i] << '\n';
    uFree(&ts);
    uFree(&us);
    FreeSpline(s);
  }
  const checker::Run r = checker::python({checker::script("freeform/spline_cross.py")}, checker::Io::text(in.str()));
  KX_ASSERT_CHECKER(r) << r.out;
  int cases = 0, left = 0, bad = -1, total = 0;
  double worstT = 1, worstU = 1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d %lf %lf %d %d", &cases, &left, &worstT, &worstU, &bad, &total), 6) << r.out;
  EXPECT_GE(cases, 200) << r.out;
  EXPECT_GE(total, 1000) << r.out;
  EXPECT_EQ(bad, 0) << r.out;
  EXPECT_LE(worstT, 1e-7) << r.out;
  EXPECT_LE(worstU, 1e-7) << r.out;
}

}  // namespace
