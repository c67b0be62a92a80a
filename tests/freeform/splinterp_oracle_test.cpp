// Interpolation against an outside solver (tests/freeform/spline_interp.py)
// that builds the same cubic as one dense system from its own basis and
// solves it by Gaussian elimination.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/kit/checker.h"

namespace {

// Writes one case as text in the order the script reads it: count and end flag, the points, the
// two end vectors if given, then the control points, the knots and one curve sample per point. It
// returns void because gtest's fatal assertions can only leave a void function.
void writeCase(std::ofstream& out, freeform_testing::Rng& rng, int32_t n, bool givenEnds) {
  XPolyLine* buf = AllocXPolyLine(n, 0);
  // Uneven steps: short and long legs in any direction, so the chord
  // lengths spread over two orders of magnitude.
  double p[3] = {rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-50, 50)};
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(AddPointToXPolyLine(buf, p), 0);
    const double step = rng.integer(0, 3) == 0 ? rng.uniform(0.05, 0.2) : rng.uniform(1, 8);
    double d[3] = {rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)};
    const double len = std::hypot(d[0], d[1], d[2]);
    // Dividing by the length makes each leg exactly step long, whatever its direction.
    for (int c = 0; c < 3; ++c) p[c] += step * d[c] / len;
  }
  // Drawn even for natural ends, so both kinds of case use up the same number of random values.
  const double s[3] = {rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-50, 50)};
  const double q[3] = {rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-50, 50)};
  Spline* spline = givenEnds ? splInterpolate(buf, 3, kSplGivenEnds, s, q) : MakeInterpolatingSpline(buf, 3);
  ASSERT_NE(spline, nullptr);
  // Interpolating can take points out of the caller's buffer, and the loops below still count to
  // n.
  ASSERT_EQ(buf->pointCount, n) << "no point of a spread-out set is dropped";
  Spline* b = splLinkedForm(spline);
  ASSERT_NE(b, nullptr);
  out << n << ' ' << (givenEnds ? 1 : 0) << '\n';
  for (int32_t i = 0; i < n; ++i) out << buf->points[3 * i] << ' ' << buf->points[3 * i + 1] << ' ' << buf->points[3 * i + 2] << '\n';
  if (givenEnds) out << s[0] << ' ' << s[1] << ' ' << s[2] << '\n' << q[0] << ' ' << q[1] << ' ' << q[2] << '\n';
  out << b->pointCount << '\n';
  for (int32_t i = 0; i < b->pointCount; ++i) out << b->xRow[i] << ' ' << b->yRow[i] << ' ' << b->zRow[i] << '\n';
  // A cubic has four more knots than control points: 5 points give 7 control points and 11 knots.
  for (int32_t i = 0; i < b->pointCount + 4; ++i) out << b->knots[i] << ' ';
  out << '\n';
  for (int32_t i = 0; i < n; ++i) {
    // Knots 0 to 3 are all zero, so point 1 sits at knots[4]. The last point is evaluated from the
    // left, since no span begins at 1.
    const double t = i == 0 ? 0.0 : i == n - 1 ? 1.0 : b->knots[3 + i];
    double at[3];
    splEval(spline, t, 0, i == n - 1 ? -1 : 1, at);
    out << t << ' ' << at[0] << ' ' << at[1] << ' ' << at[2] << '\n';
  }
  FreeSpline(spline);
  FreeXPolyLine(buf);
}

TEST(InterpolationOracle, ControlPointsAgreeWithADenseSolveAndTheCurvePassesThroughThePoints) {
  splTablesInit();
  freeform_testing::Rng rng;
  const std::string in = checker::scratch("spline_interp_input.txt");
  {
    std::ofstream out(in);
    // Seventeen significant digits carry a double through text unchanged.
    out.precision(17);
    for (int32_t n : {3, 4, 5, 7, 12, 40, 131, 500})
      for (bool given : {false, true}) writeCase(out, rng, n, given);
    for (int i = 0; i < 8; ++i) writeCase(out, rng, rng.integer(3, 500), i % 2);
  }
  const checker::Run r = checker::python({checker::script("freeform/spline_interp.py")}, checker::Io::file(in));
  KX_ASSERT_CHECKER(r) << r.out;
  double points = -1, knots = -1, through = -1;
  // The limits below are upper bounds that the initial -1 would pass, so all three numbers must
  // have been read.
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf", &points, &knots, &through), 3) << r.out;
  EXPECT_LE(points, 1e-9) << r.out;
  EXPECT_LE(knots, 1e-14) << r.out;
  EXPECT_LE(through, 1e-12) << r.out;
  std::remove(in.c_str());
}

}  // namespace
