// The snap assistant's queries on random cubic splines against an outside
// oracle (tests/freeform/spline_snap.py): its own evaluation, dense sampling
// and Newton steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "freeform/spline.h"
#include "model/gobj.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/freeform/splclass_testing.h"
#include "tests/kit/checker.h"

namespace {

// Each of 150 rounds builds one random curve, asks the three queries about it, and appends the
// curve, the questions and the answers to a single text stream. The script gets that stream in one
// run after the loop and prints seven numbers, which are all the final checks look at. The order
// of the writes is therefore a format shared with the script, and a round writes its answers even
// when a query found nothing.
class MyCurveOracle : public splclass_testing::SplineWorld {};

TEST_F(MyCurveOracle, NearestPerpendicularAndTangentOnRandomSplines) {
  freeform_testing::Rng rng;
  std::ostringstream in;
  in.precision(17);
  constexpr double kResolution = 1e-3;
  for (int c = 0; c < 150; ++c) {
    freeform_testing::Arrays a = rng.spline(4, rng.integer(1, 5), false);
    // Some hundreds of device units across, as splines are seen on a
    // screen: the leaves (12 units) then hold simple pieces.
    for (double& v : a.x) v *= 30;
    for (double& v : a.y) v *= 30;
    for (double& v : a.z) v = 0;
    Spline* s = a.make();
    ASSERT_NE(s, nullptr);
    GObj* g = keep(&s->g);
    // Each axis moves by at most spread, so near(9) lies within a squared distance of 81 + 81 =
    // 162 from the curve, below the 200 at which the nearest-point query gives up.
    auto near = [&](double spread) {
      double p[3];
      objEvalPt(g, rng.uniform(0, 1), p);
      p[0] += rng.uniform(-spread, spread), p[1] += rng.uniform(-spread, spread), p[2] = 0;
      return std::vector<double>{p[0], p[1], p[2]};
    };
    in << s->spanCount << '\n';
    for (int32_t i = 0; i < s->pointCount; ++i) in << s->xRow[i] << ' ' << s->yRow[i] << '\n';
    for (int32_t i = 0; i <= s->spanCount; ++i) in << s->knots[i] << ' ';
    in << '\n';

    const auto probe = near(9);
    double res = kResolution, d = -1, t = -1;
    // Here 0 means found, while objPerp and objTanFromPt return 1 for it. The script is given
    // kResolution because res goes in by address.
    const int rn = objNearest2d(g, probe.data(), &res, nullptr, &d, &t, nullptr);
    in << probe[0] << ' ' << probe[1] << ' ' << kResolution << ' ' << rn << ' ' << t << ' ' << d << '\n';

    const auto q = near(150);
    double foot[3] = {0, 0, 0};
    t = -1;
    const int rp = objPerp(g, probe.data(), q.data(), &t, foot, 0);
    in << q[0] << ' ' << q[1] << ' ' << rp << ' ' << t << ' ' << foot[0] << ' ' << foot[1] << '\n';

    const std::vector<double> outside = {rng.uniform(-450, 450), rng.uniform(-450, 450), 0};
    double tp[3] = {0, 0, 0};
    t = -1;
    // The hover point is not written out, so the script cannot judge which of several tangents was
    // picked.
    const int rt = objTanFromPt(g, near(0.5).data(), outside.data(), &t, tp, 0);
    in << outside[0] << ' ' << outside[1] << ' ' << rt << ' ' << t << ' ' << tp[0] << ' ' << tp[1] << '\n';
  }
  const checker::Run r = checker::python({checker::script("freeform/spline_snap.py")}, checker::Io::text(in.str()));
  KX_ASSERT_CHECKER(r) << r.out;
  int cases = 0, badN = -1, perps = 0, badP = -1, tans = 0, badT = -1;
  double worst = 1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %lf %d %d %d %d %d", &cases, &worst, &badN, &perps, &badP, &tans, &badT), 7)
      << r.out;
  EXPECT_EQ(cases, 150) << r.out;
  EXPECT_LE(worst, kResolution) << r.out;
  EXPECT_EQ(badN, 0) << r.out;
  EXPECT_EQ(badP, 0) << r.out;
  EXPECT_EQ(badT, 0) << r.out;
  // Most queries find their answer (a few legitimately have none).
  EXPECT_GE(perps, 75) << r.out;
  // Zero wrong answers would say little if hardly any were found, hence a floor of a third of the
  // cases.
  EXPECT_GE(tans, 50) << r.out;
}

}  // namespace
