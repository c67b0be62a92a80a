// The PDF export's curve emitters: elliptic arcs as cubic pieces with their
// control points, the dash phase running on along a page's curves, arcs
// with their arrowheads, splines of every order and fills, written into the
// writer's pages and read back inflated by tests/exchange/pdf_structure.py.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/ellipse.h"
#include "classes/fill.h"
#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/vertex.h"
#include "tests/exchange/pdf_content.h"
#include "tests/exchange/pdf_files.h"
#include "tests/freeform/splclass_testing.h"
#include "tests/kit/checker.h"
#include "text/pdfwidth.h"

namespace {

using pdf_content::Content;
using pdf_content::Piece;
using pdf_content::Point;

constexpr double kPi = std::numbers::pi;
// Screen pixels are points; screen y runs down from the page's top at 300.
const PdfPageCell kCell{0, 0, 400, 300, 400, 300};
constexpr double kUp[3] = {0, 0, 1};
constexpr double kDown[3] = {0, 0, -1};

Point page(double x, double y) { return {x, 300 - y}; }

void expectAt(const Point& got, const Point& want, double tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
}

class PdfCurves : public splclass_testing::SplineWorld {
 protected:
  void SetUp() override {
    SplineWorld::SetUp();
    fillInit();
    ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def"), 0);
    vwdraw_testing::sceneLineFonts();
    pdfWidthsFreeAll();
    pdfNumberFonts();
    pdfObjLayersReset();
    path = checker::scratch("curves.pdf");
  }
  void TearDown() override {
    pdfAbandon();
    for (GObj* f : fills) objFree(f);
    fillExit();
    SplineWorld::TearDown();
  }
  // The content of the one page `draw` makes, read back.
  template <class F>
  Content draw(F emit) {
    text = pdf_content::onePage(path, kCell, 2, emit);
    return pdf_content::parse(text);
  }
  // An arc about c from s to e turning about n, recomputed.
  ArcObj* arc(std::vector<double> c, std::vector<double> s, std::vector<double> e, const double* n = kUp) {
    auto* a = reinterpret_cast<ArcObj*>(keep(objNew(arcClass())));
    vertexSet(c.data(), &a->centre);
    vertexSet(s.data(), &a->start);
    vertexSet(e.data(), &a->end);
    double f[3] = {n[0], n[1], n[2]};
    vertexSet(f, &a->fourth);
    arcSetNormal(a, n);
    objChanged(&a->g, 0);
    return a;
  }
  GObj* spline(int32_t order, std::vector<Point> p, const double* w = nullptr) {
    const auto n = static_cast<int32_t>(p.size());
    std::vector<double> x, y, z(p.size(), 0), knots;
    for (const Point& q : p) x.push_back(q.x), y.push_back(q.y);
    for (int32_t i = 0; i < order; ++i) knots.push_back(0);
    for (int32_t i = 1; i <= n - order; ++i) knots.push_back(static_cast<double>(i) / (n - order + 1));
    for (int32_t i = 0; i < order; ++i) knots.push_back(1);
    Spline* s = MakeSpline(order, n, 0, x.data(), y.data(), z.data(), w, knots.data());
    EXPECT_NE(s, nullptr);
    return s ? keep(&s->g) : nullptr;
  }
  std::string path, text;
  std::vector<GObj*> fills;
};

// centre + a cos t + b sin t through the emitter: the piece count halves
// the sweep to at most 0.2 turn either way round; each piece runs between
// the curve's points with its inner control points k along the tangents,
// and its middle lies on the curve.
TEST_F(PdfCurves, EllipticArcsAreCubicPiecesOfAtMostAFifthOfATurn) {
  struct Case {
    const char* what;
    double c[3], a[3], b[3];
    double start, sweep;
    size_t pieces;
  } const cases[] = {
      {"quarter", {100, 100, 0}, {50, 0, 0}, {0, 50, 0}, 0, 0.25, 2},
      {"full circle", {200, 150, 0}, {60, 0, 0}, {0, 60, 0}, 0.1, 1, 8},
      {"clockwise half", {200, 150, 0}, {40, 0, 0}, {0, 40, 0}, 0, -0.5, 4},
      {"elliptic quarter", {150, 120, 0}, {80, 0, 0}, {0, 30, 0}, 0.25, 0.25, 2},
      {"slanted ellipse", {150, 120, 0}, {40, 30, 0}, {-15, 20, 0}, 0.6, 0.3, 2},
      {"a fifth", {150, 120, 0}, {40, 0, 0}, {0, 40, 0}, 0, 0.2, 1},
  };
  for (const Case& c : cases) {
    const Content got = draw([&] { pdfEllipseArc(c.c, c.a, c.b, c.start, c.sweep, {0, 0, 0}, 0, 1, -1); });
    ASSERT_EQ(got.curves.size(), c.pieces) << c.what;
    const double phi = 2 * kPi * c.sweep / static_cast<double>(c.pieces);
    const double k = 4 * (1 - std::cos(phi / 2)) / (3 * std::sin(phi / 2));
    auto on = [&](double t) { return page(c.c[0] + c.a[0] * std::cos(t) + c.b[0] * std::sin(t),
                                          c.c[1] + c.a[1] * std::cos(t) + c.b[1] * std::sin(t)); };
    auto along = [&](double t, double f) {
      return Point{f * (-c.a[0] * std::sin(t) + c.b[0] * std::cos(t)), -f * (-c.a[1] * std::sin(t) + c.b[1] * std::cos(t))};
    };
    for (size_t i = 0; i < c.pieces; ++i) {
      const std::string what = std::string(c.what) + " piece " + std::to_string(i);
      const Piece& p = got.curves[i];
      const double t0 = 2 * kPi * c.start + static_cast<double>(i) * phi, t1 = t0 + phi;
      expectAt(p.p[0], on(t0), 2e-6, what + " start");
      expectAt(p.p[3], on(t1), 2e-6, what + " end");
      const Point d0 = along(t0, k), d1 = along(t1, k);
      expectAt(p.p[1], {p.p[0].x + d0.x, p.p[0].y + d0.y}, 4e-6, what + " first control");
      expectAt(p.p[2], {p.p[3].x - d1.x, p.p[3].y - d1.y}, 4e-6, what + " second control");
      // The middle back in the ellipse's own axes: on the unit circle.
      const Point m = pdf_content::bezier(p, 0.5);
      const double x = m.x - c.c[0], y = (300 - m.y) - c.c[1];
      const double det = c.a[0] * c.b[1] - c.a[1] * c.b[0];
      const double u = (x * c.b[1] - y * c.b[0]) / det, v = (c.a[0] * y - c.a[1] * x) / det;
      EXPECT_NEAR(std::hypot(u, v), 1, 1e-3) << what << " middle";
    }
  }
}

// A sweep the control factor cannot be taken for leaves the arc out.
TEST_F(PdfCurves, SweepsWithoutAControlFactorWriteNothing) {
  const double c[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  for (double sweep : {0.0, std::nan(""), HUGE_VAL}) {
    const Content got = draw([&] { pdfEllipseArc(c, a, b, 0, sweep, {0, 0, 0}, 0, 1, -1); });
    EXPECT_TRUE(got.curves.empty()) << sweep;
    EXPECT_EQ(text.find("nan"), std::string::npos) << sweep;
  }
}

// Dashed curves take up the pattern where the last curve of the page left
// it, across pieces and objects; lines and line font 1 start afresh; a
// pattern of no length is drawn solid.
TEST_F(PdfCurves, DashPhasesRunOnAlongThePagesCurves) {
  const double zero[] = {0, 0};
  ASSERT_EQ(linefontDefine(0, "Nothing", 7, 2, zero), 0);
  const int32_t nothing = linefontNameToNum("Nothing", 7);
  const double c[3] = {150, 150, 0}, a[3] = {50, 0, 0}, b[3] = {0, 20, 0};
  const double e0[2] = {0, 0}, e1[2] = {10, 10};
  const Content got = draw([&] {
    pdfEllipseArc(c, a, b, 0, 0.7, {0, 0, 0}, vwdraw_testing::kSceneDashed, 1, -1);
    pdfStrokeLine(e0, e1, {0, 0, 0}, vwdraw_testing::kSceneDashed, 1, -1);
    pdfEllipseArc(c, b, a, 0.3, -0.45, {0, 0, 0}, vwdraw_testing::kSceneDashed, 1, -1);
    pdfEllipseArc(c, a, b, 0, 0.25, {0, 0, 0}, 1, 1, -1);
    pdfEllipseArc(c, a, b, 0, 0.25, {0, 0, 0}, nothing, 1, -1);
  });
  ASSERT_EQ(got.curves.size(), 4u + 4u + 2u + 2u);
  const std::string dash = got.curves[0].dash;
  double total = 0;
  {
    std::istringstream in(dash.substr(1, dash.size() - 2));
    for (double v; in >> v;) total += v;
  }
  ASSERT_GT(total, 0) << dash;
  double run = 0;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(got.curves[i].dash, dash) << i;
    EXPECT_NEAR(got.curves[i].phase, std::fmod(run, total), 2e-5) << i;
    run += pdf_content::tenChords(got.curves[i]);
  }
  EXPECT_GT(got.curves[3].phase + got.curves[5].phase, 0);
  // The line between them starts its pattern at 0.
  bool lineAtZero = false;
  for (const std::string& op : got.ops) lineAtZero |= op.rfind(dash, 0) == 0 && op.find("] 0.000000 d") != std::string::npos;
  EXPECT_TRUE(lineAtZero);
  for (size_t i = 8; i < 10; ++i) EXPECT_EQ(got.curves[i].phase, 0) << i;
  for (size_t i = 10; i < 12; ++i) EXPECT_EQ(got.curves[i].dash, "[]") << i;
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

// Arcs through their class: a quarter in two pieces between its ends, a
// clockwise half round the side it turns to, and arrowheads on an arc
// smaller than the head come out finite.
TEST_F(PdfCurves, ArcsTurnTheirWayAndKeepTheirArrowheadsFinite) {
  ArcObj* quarter = arc({100, 100, 0}, {150, 100, 0}, {100, 150, 0});
  Content got = draw([&] { pdfEmitObject(&quarter->g, nullptr); });
  ASSERT_EQ(got.curves.size(), 2u);
  expectAt(got.curves[0].p[0], page(150, 100), 2e-6, "quarter start");
  expectAt(got.curves[1].p[3], page(100, 150), 2e-6, "quarter end");
  expectAt(got.curves[0].p[3], page(100 + 50 / std::sqrt(2), 100 + 50 / std::sqrt(2)), 2e-6, "quarter middle");

  ArcObj* clockwise = arc({100, 100, 0}, {150, 100, 0}, {50, 100, 0}, kDown);
  got = draw([&] { pdfEmitObject(&clockwise->g, nullptr); });
  ASSERT_EQ(got.curves.size(), 4u);
  expectAt(got.curves[1].p[3], page(100, 50), 2e-6, "clockwise half through the bottom");

  ArcObj* small = arc({0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0});
  small->style = static_cast<uint16_t>(kArcArrowStart | kArcArrowEnd | lnstyleFind(0, 10.0f, 6.0f, 3.0f, kUp));
  ASSERT_NE(arrowShownStyle(small->style), nullptr);
  got = draw([&] { pdfEmitObject(&small->g, nullptr); });
  EXPECT_EQ(got.curves.size(), 2u);
  EXPECT_GE(got.polygons.size() + got.lines.size(), 2u) << text;
  for (const char* bad : {"nan", "inf"}) EXPECT_EQ(text.find(bad), std::string::npos) << text;
}

// An ellipse object gives its sweep from its start angle to its end: a
// part of a turn in pieces of at most a fifth, from the start point to the
// end point.
TEST_F(PdfCurves, EllipsesRunFromTheirStartAngleToTheirEnd) {
  const double c[3] = {200, 150, 0}, a[3] = {80, 0, 0}, b[3] = {0, 40, 0};
  GObj* e = keep(ellipseMake(1, c, a, b, 0.5, 4));
  ASSERT_NE(ellipseOf(e), nullptr);
  const Content got = draw([&] { pdfEmitObject(e, nullptr); });
  ASSERT_EQ(got.curves.size(), 4u);  // 3.5 radians: 0.557 turn in four
  expectAt(got.curves.front().p[0], page(200 + 80 * std::cos(0.5), 150 + 40 * std::sin(0.5)), 2e-6, "start");
  expectAt(got.curves.back().p[3], page(200 + 80 * std::cos(4.0), 150 + 40 * std::sin(4.0)), 2e-6, "end");
}

// Splines span by span: order 3 raised exactly to cubics, order 4 its own
// rows, order 2 as lines; order 5 and a rational quarter circle as line
// pieces that follow the curve.
TEST_F(PdfCurves, SplinesWriteTheirSpansOrTheirFlattening) {
  GObj* quadratic = spline(3, {{0, 0}, {50, 100}, {100, 0}, {150, 50}});
  Content got = draw([&] { pdfEmitObject(quadratic, nullptr); });
  ASSERT_EQ(got.curves.size(), 2u);
  Spline* s = reinterpret_cast<Spline*>(quadratic);
  ASSERT_EQ(s->spanCount, 2);
  for (int32_t span = 0; span < 2; ++span) {
    const Piece& p = got.curves[static_cast<size_t>(span)];
    const int32_t at = span * 2;
    const Point q0 = page(s->xRow[at], s->yRow[at]), q1 = page(s->xRow[at + 1], s->yRow[at + 1]),
                q2 = page(s->xRow[at + 2], s->yRow[at + 2]);
    expectAt(p.p[0], q0, 2e-6, "order 3 start");
    expectAt(p.p[1], {q0.x + 2 * (q1.x - q0.x) / 3, q0.y + 2 * (q1.y - q0.y) / 3}, 2e-6, "order 3 first control");
    expectAt(p.p[2], {q2.x + 2 * (q1.x - q2.x) / 3, q2.y + 2 * (q1.y - q2.y) / 3}, 2e-6, "order 3 second control");
    expectAt(p.p[3], q2, 2e-6, "order 3 end");
  }

  GObj* cubic = spline(4, {{10, 10}, {40, 90}, {80, 90}, {120, 20}});
  got = draw([&] { pdfEmitObject(cubic, nullptr); });
  ASSERT_EQ(got.curves.size(), 1u);
  const Point rows[4] = {page(10, 10), page(40, 90), page(80, 90), page(120, 20)};
  for (size_t i = 0; i < 4; ++i) expectAt(got.curves[0].p[i], rows[i], 2e-6, "order 4 row " + std::to_string(i));

  GObj* segments = spline(2, {{0, 0}, {30, 40}, {60, 0}});
  got = draw([&] { pdfEmitObject(segments, nullptr); });
  EXPECT_TRUE(got.curves.empty());
  ASSERT_EQ(got.lines.size(), 2u);
  expectAt(got.lines[1][1], page(60, 0), 2e-6, "order 2 end");

  // Order 5, one span: its Bernstein form sampled.
  const std::vector<Point> five = {{0, 0}, {40, 120}, {100, -60}, {160, 120}, {200, 0}};
  GObj* quintic = spline(5, five);
  got = draw([&] { pdfEmitObject(quintic, nullptr); });
  EXPECT_TRUE(got.curves.empty());
  ASSERT_GE(got.lines.size(), 8u);
  auto quinticAt = [&](double t) {
    const double b[5] = {std::pow(1 - t, 4), 4 * t * std::pow(1 - t, 3), 6 * t * t * (1 - t) * (1 - t),
                         4 * t * t * t * (1 - t), t * t * t * t};
    Point p{0, 0};
    for (size_t i = 0; i < 5; ++i) p.x += b[i] * five[i].x, p.y += b[i] * five[i].y;
    return page(p.x, p.y);
  };
  std::vector<Point> samples;
  for (int i = 0; i <= 4000; ++i) samples.push_back(quinticAt(i / 4000.0));
  auto offCurve = [&](const Point& q) {
    double best = 1e30;
    for (const Point& p : samples) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
    return best;
  };
  for (const auto& l : got.lines) {
    EXPECT_LT(offCurve(l[0]), 0.1);
    EXPECT_LT(offCurve(l[1]), 0.1);
    // The chord's middle stays within the flattening's reach of the curve.
    EXPECT_LT(offCurve({(l[0].x + l[1].x) / 2, (l[0].y + l[1].y) / 2}), 1.0);
  }
  expectAt(got.lines.front()[0], page(0, 0), 1e-5, "order 5 start");
  expectAt(got.lines.back()[1], page(200, 0), 1e-5, "order 5 end");

  // The quarter circle of radius 100 about (50, 50): homogeneous rows.
  const double h = std::sqrt(0.5), w[3] = {1, h, 1};
  GObj* rational = spline(3, {{150, 50}, {150 * h, 150 * h}, {50, 150}}, w);
  got = draw([&] { pdfEmitObject(rational, nullptr); });
  EXPECT_TRUE(got.curves.empty());
  ASSERT_GE(got.lines.size(), 4u);
  for (const auto& l : got.lines) {
    for (const Point& q : l) EXPECT_NEAR(std::hypot(q.x - 50, (300 - q.y) - 50), 100, 1e-3);
    EXPECT_NEAR(std::hypot((l[0].x + l[1].x) / 2 - 50, 300 - (l[0].y + l[1].y) / 2 - 50), 100, 1.0);
  }
  expectAt(got.lines.front()[0], page(150, 50), 1e-5, "rational start");
  expectAt(got.lines.back()[1], page(50, 150), 1e-5, "rational end");
}

// A fill is its trapezoids, each one filled polygon of four corners; they
// cover the region once.
TEST_F(PdfCurves, FillsAreTheirTrapezoidsAsPolygons) {
  std::vector<GObj*> sides = {&line(0, 0, 100, 0)->g, &line(100, 0, 100, 80)->g, &line(100, 80, 0, 80)->g,
                              &line(0, 80, 0, 0)->g};
  Group* g = group(sides);
  GObj* made = nullptr;
  ASSERT_EQ(fillMake(g, 0.01, &made), 0);
  freeGroupKeeping(g, sides);
  ASSERT_NE(made, nullptr);
  fills.push_back(made);
  const Content got = draw([&] { pdfEmitObject(made, nullptr); });
  ASSERT_FALSE(got.polygons.empty());
  double area = 0;
  for (const auto& p : got.polygons) {
    ASSERT_EQ(p.size(), 4u);
    double a = 0;
    for (size_t i = 0; i < 4; ++i) a += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
    area += std::fabs(a) / 2;
  }
  EXPECT_NEAR(area, 8000, 1e-3);
}

}  // namespace
