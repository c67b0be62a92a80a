/*
 * Checks arc lengths between two curve parameters against closed forms, through direct SuperLength
 * calls and through the objLength message. Each test builds a curve, hands it to keep, and reads
 * back a result code and a length. Code 0 means the integral converged, while code 1 comes with a
 * length of 0. Two tests also count the evaluation messages, which pins how far the refinement
 * went.
 */
#include "model/curvelen.h"

#include <gsl/gsl_mode.h>
#include <gsl/gsl_sf_ellint.h>

#include "kernel_curves_fixture.h"

namespace {

using namespace kernel_curves;

// Arc length of y = k x² from 0 to x.
double parabolaLength(double k, double x) {
  // u is the slope at x, so the integral of sqrt(1 + (2kt)²) takes this closed form. k divides the
  // result and must not be 0.
  const double u = 2 * k * x;
  return (u * std::sqrt(1 + u * u) + std::asinh(u)) / (4 * k);
}

// Length of x = a cos θ, y = b sin θ (a ≥ b) for θ from 0 to phi ≤ π/2.
double ellipseArc(double a, double b, double phi) {
  const double e = std::sqrt(1 - b * b / (a * a));
  // E counts its angle from the minor axis and theta starts at the major one, so the arc is the
  // complete integral less the part up to π/2 - phi.
  return a * (gsl_sf_ellint_E(kPi / 2, e, GSL_PREC_DOUBLE) - gsl_sf_ellint_E(kPi / 2 - phi, e, GSL_PREC_DOUBLE));
}

using Lengths = Curves;

TEST_F(Lengths, StraightLineConvergesAtTheFirstLevelToItsChord) {
  GObj* g = keep(line(1, 2, 4, 6));
  double length = -1;
  EXPECT_EQ(SuperLength(g, 0, 1, 1e-9, &length), 0);
  EXPECT_DOUBLE_EQ(length, 5);
  // 5 on the first trapezoid, 4 midpoints at level 1.
  EXPECT_EQ(sent(objmEval), 9);
}

TEST_F(Lengths, ClosedFormsWithinTheTolerance) {
  constexpr double tol = 1e-9;
  const double e = ellipseArc(3, 1, kPi / 2);
  struct Case {
    const char* name;
    GObj* curve;
    double t0, t1, expected;
  } cases[] = {
      {"circular arc r theta", arc(1, -2, 2.5, 2.5, 0.3, 1.9), 0, 1, 2.5 * 1.9},
      {"part of a circular arc", arc(0, 0, 2, 2, 0, kPi), 0.25, 0.75, kPi},
      {"parabola", parabola(0.75, 0, 2), 0, 1, parabolaLength(0.75, 2)},
      {"parabola across its vertex", parabola(0.5, -1, 3), 0, 1, parabolaLength(0.5, 1) + parabolaLength(0.5, 2)},
      {"ellipse perimeter", arc(0, 0, 3, 1, 0, 2 * kPi), 0, 1, 4 * e},
      {"ellipse quarter from its minor axis", arc(0, 0, 3, 1, 0, kPi / 2), 0, 1, e},
      {"ellipse arc of 0.6 rad", arc(0, 0, 3, 1, 0, kPi / 2), 0, 0.6 / (kPi / 2), ellipseArc(3, 1, 0.6)},
      {"helix", helix(1, 2, 3), 0, 1, std::hypot(4 * kPi, 3.0)},
  };
  for (auto& c : cases) {
    keep(c.curve);
    double length = -1;
    EXPECT_EQ(SuperLength(c.curve, c.t0, c.t1, tol, &length), 0) << c.name;
    EXPECT_NEAR(length, c.expected, 10 * tol) << c.name;
  }
}

TEST_F(Lengths, ZeroToleranceNeverConverges) {
  GObj* g = keep(arc(0, 0, 3, 1, 0, 2 * kPi));
  double length = -1;
  EXPECT_EQ(SuperLength(g, 0, 1, 0, &length), 1);
  EXPECT_EQ(length, 0);
  // 65537 is 4 · 2^14 + 1: four starting intervals halved 14 times, with each point evaluated
  // once.
  EXPECT_EQ(sent(objmEval), 65537);
}

TEST_F(Lengths, ClassCurveAnswersTheLengthMessage) {
  GObj* g = keep(arc(0, 0, 2, 2, 0, kPi));
  double length = -1;
  EXPECT_EQ(objLength(g, 0, 0.5, 1e-10, &length), 0);
  EXPECT_NEAR(length, kPi, 1e-9);
  // A reversed interval gives the length with its sign, as the integral does.
  EXPECT_EQ(objLength(g, 0.5, 0, 1e-10, &length), 0);
  EXPECT_NEAR(length, -kPi, 1e-9);
  EXPECT_EQ(objLength(g, 0, 1, 0, &length), 1);
  EXPECT_EQ(length, 0);
}

}  // namespace
