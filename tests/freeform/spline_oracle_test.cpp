// The kernel's evaluation, its piecewise form and knot insertion against an
// outside evaluator (tests/freeform/spline_eval.py) with its own Cox-de Boor
// recursion, basis derivatives and quotient rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/kit/checker.h"

namespace {

using freeform_testing::Arrays;

// A non-rational curve is written with weight 1, so the evaluator reads four columns for every
// point. Rational rows go out as stored, already multiplied by their weights.
void writeRows(std::ofstream& out, const Spline* s) {
  for (int32_t i = 0; i < s->pointCount; ++i)
    out << s->xRow[i] << ' ' << s->yRow[i] << ' ' << s->zRow[i] << ' ' << (s->wRow ? s->wRow[i] : 1.0) << '\n';
}

// The curve, the program's values at the samples on both forms, the
// piecewise form and a copy refined by knot insertion.
void writeCurve(std::ofstream& out, const Arrays& a, freeform_testing::Rng& rng) {
  Spline* p = a.make();
  // In this void helper a failed assertion leaves writeCurve only; the calling test goes on with
  // the next curve.
  ASSERT_NE(p, nullptr);
  Spline* b = splLinkedForm(p);
  ASSERT_NE(b, nullptr);
  const int32_t k = b->order, n = b->pointCount;
  out << k << ' ' << n << '\n';
  writeRows(out, b);
  for (int32_t i = 0; i < n + k; ++i) out << b->knots[i] << ' ';
  out << '\n';
  std::vector<std::pair<double, int>> samples = {{0, 1}, {0, -1}, {1, 1}, {1, -1}};
  for (int i = 0; i < 20; ++i) samples.push_back({rng.uniform(0, 1), i % 2 ? 1 : -1});
  // Interior knots sit at indices k to n - 1. Comparing each with its predecessor takes a repeated
  // knot once, and it is sampled from both sides, where derivatives may differ.
  for (int32_t i = k; i < n; ++i)
    if (b->knots[i] != b->knots[i - 1]) samples.insert(samples.end(), {{b->knots[i], 1}, {b->knots[i], -1}});
  out << samples.size() << '\n';
  for (auto [t, side] : samples) {
    out << t << ' ' << side;
    // The order is fixed by the reader: B-spline form first, then piecewise, each with types 0 to
    // 2. That makes 18 numbers after the parameter and side.
    for (const Spline* s : {static_cast<const Spline*>(b), static_cast<const Spline*>(p)})
      for (int32_t type = 0; type < 3; ++type) {
        double v[3] = {};
        splEval(s, t, type, side, v);
        out << ' ' << v[0] << ' ' << v[1] << ' ' << v[2];
      }
    out << '\n';
  }
  out << p->spanCount << '\n';
  writeRows(out, p);
  for (int32_t i = 0; i <= p->spanCount; ++i) out << p->knots[i] << ' ';
  out << '\n';
  // Insertion works in place, so it gets a record of its own and leaves b and p as they were
  // written.
  Spline* fine = a.makeBSpline();
  ASSERT_NE(fine, nullptr);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(splInsertKnot(fine, rng.uniform(0, 1)), fine);
  // This insertion lands on a knot that already exists. With a single span n equals k, so the
  // index is k and the knot is the end, 1, where nothing is added; the point count is therefore
  // read back from the record below.
  ASSERT_EQ(splInsertKnot(fine, b->knots[(k + n) / 2]), fine);
  out << fine->pointCount << '\n';
  writeRows(out, fine);
  for (int32_t i = 0; i < fine->pointCount + k; ++i) out << fine->knots[i] << ' ';
  out << '\n';
  FreeSpline(fine);
  FreeSpline(p);
}

TEST(SplineOracle, EvaluationPiecewiseFormAndInsertionAgreeWithCoxDeBoor) {
  splTablesInit();
  freeform_testing::Rng rng;
  const std::string in = checker::scratch("spline_eval_input.txt");
  {
    std::ofstream out(in);
    // Seventeen significant digits carry a double through text unchanged; fewer would add an error
    // far above the 1e-12 limits below.
    out.precision(17);
    for (int32_t order : {2, 3, 4, 5, 6, 7, 8, 16})
      for (bool rational : {false, true}) {
        std::vector<int32_t> spans = {1, rng.integer(2, 40)};
        if (order == 4 || order == 16) spans.push_back(200);
        for (int32_t s : spans) writeCurve(out, rng.spline(order, s, rational), rng);
      }
  }
  const checker::Run r = checker::python({checker::script("freeform/spline_eval.py")}, checker::Io::file(in));
  KX_ASSERT_CHECKER(r) << r.out;
  double eval = -1, piece = -1, insert = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf", &eval, &piece, &insert), 3) << r.out;
  EXPECT_LE(eval, 1e-9) << r.out;
  EXPECT_LE(piece, 1e-12) << r.out;
  EXPECT_LE(insert, 1e-12) << r.out;
  // A failed ASSERT above returns before this line, so the input file then stays on disk.
  std::remove(in.c_str());
}

}  // namespace
