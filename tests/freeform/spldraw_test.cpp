// Flattening, clipping and span drawing: the edge cases, bad coordinates and
// tolerances, the device points a plot hook sees, what flattening
// allocates, and the reviewed image of three splines drawn span by span.
#include "freeform/spldraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "tests/alloc_count.h"
#include "tests/freeform/spldraw_testing.h"
#include "tests/gx/gx_testing.h"
#include "tests/golden_update.h"

namespace {

using spldraw_testing::IdentityOut;
using spldraw_testing::plotted;
using P3 = std::array<double, 3>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shared by every test that passes collect as its callback. The callback only appends, so a test
// that does not go through flatten has to clear the list first.
std::vector<P3> emitted;
int collect(const double* p, void*) {
  emitted.push_back({p[0], p[1], p[2]});
  return 0;
}

// The points a span of control points (x, y) emits at the tolerance.
std::vector<P3> flatten(const std::vector<std::pair<double, double>>& pts, double tol) {
  std::vector<double> x, y, z(pts.size(), 0.0);
  for (auto [px, py] : pts) x.push_back(px), y.push_back(py);
  emitted.clear();
  splSubdivideSpan(x.data(), y.data(), z.data(), nullptr, static_cast<int32_t>(pts.size()), tol, collect, nullptr);
  return emitted;
}

// Sums the control values by their Bernstein weights, as a reference for the flattened points. The
// buffer limits v to kSplMaxOrder values.
double bezier(const std::vector<double>& v, double u) {
  double b[kSplMaxOrder];
  splBernstein(u, static_cast<int32_t>(v.size()), b);
  double s = 0;
  for (size_t i = 0; i < v.size(); ++i) s += b[i] * v[i];
  return s;
}

TEST(SplFlatten, TheEdgeCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> span;
    double tol;
    // The lower bound matters for the cubic that runs back on itself. Its x is 9u - 24u² + 16u³,
    // which reaches 1 at u = 0.25, returns to 0 at u = 0.75 and ends at 1. All of it lies on one
    // line, so distance from the chord alone would call it flat after a single point.
    size_t least, most;  // points emitted
  } cases[] = {
      {"a straight cubic", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 1e-6, 1, 1},
      {"a straight cubic at a zero tolerance", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, 1, 1},
      {"a straight line of order 2", {{0, 0}, {5, 1}}, 0, 1, 1},
      {"a straight cubic running back past its end", {{0, 0}, {3, 0}, {-2, 0}, {1, 0}}, 1e-3, 3, 200},
      {"a closed loop", {{0, 0}, {4, 3}, {-4, 3}, {0, 0}}, 1e-3, 8, 2000},
      {"a span that is one point", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, 1e-3, 0, 0},
      {"a quarter circle at a negative tolerance", {{1, 0}, {1, 0.55}, {0.55, 1}, {0, 1}}, -1, 8, 1000000},
      {"a quarter circle at a tolerance that is no number", {{1, 0}, {1, 0.55}, {0.55, 1}, {0, 1}}, kNaN, 8, 1000000},
      {"a coordinate that is no number", {{0, 0}, {1, kNaN}, {2, 0}, {3, 0}}, 1e-3, 0, 0},
      {"an infinite coordinate", {{0, 0}, {1, 1}, {HUGE_VAL, 0}, {3, 0}}, 1e-3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<P3> got = flatten(c.span, c.tol);
    EXPECT_GE(got.size(), c.least);
    EXPECT_LE(got.size(), c.most);
    // Spans that are a single point or hold a value that is not finite emit nothing, and back()
    // needs at least one element.
    if (got.empty()) continue;
    // Exact equality, because the last point has to be the end control point itself and not a
    // value computed near it.
    EXPECT_EQ(got.back(), (P3{c.span.back().first, c.span.back().second, 0})) << "ends on the span's end";
    // Whatever the tolerance asked, every point lies on the span.
    std::vector<double> xs, ys;
    for (auto [x, y] : c.span) xs.push_back(x), ys.push_back(y);
    double reach = -HUGE_VAL, curveReach = -HUGE_VAL;
    for (const P3& p : got) reach = std::max(reach, p[0]);
    for (int i = 0; i <= 1000; ++i) curveReach = std::max(curveReach, bezier(xs, i / 1000.0));
    // A zero, negative or NaN tolerance cannot serve as an allowance, so 1e-6 stands in for it in
    // the comparison.
    const double tol = std::isfinite(c.tol) && c.tol > 0 ? c.tol : 1e-6;
    EXPECT_GE(reach, curveReach - tol) << "the polyline goes as far as the curve";
  }
}

TEST(SplFlatten, HugeCoordinatesAndTinyTolerancesReturnPromptly) {
  for (double far : {1e300, 1e308, -1e300}) {
    SCOPED_TRACE(far);
    const std::vector<P3> got = flatten({{0, 0}, {far, 1}, {1, far}, {3, 0}}, 0);
    // Sums of values near 1e308 can overflow to infinity, so each emitted coordinate is checked.
    // No least count is asked here, and an empty result passes.
    for (const P3& p : got)
      for (double v : p) EXPECT_TRUE(std::isfinite(v));
  }
  // A cusp at a tolerance of zero: bounded by the floor of 1e-9 of its size.
  const std::vector<P3> cusp = flatten({{0, 0}, {10, 10}, {0, 10}, {10, 0}}, 0);
  // Both derivatives vanish at u = 0.5, where the curve reaches (5, 7.5) and turns back sharply. A
  // zero tolerance must still give a fine polyline there, yet one that ends.
  EXPECT_GT(cusp.size(), 100u);
  EXPECT_LT(cusp.size(), 1000000u);
}

// The second argument is the number of weights, one more than the degree: u = 0.25 with 3 gives
// 0.75² = 0.5625, 2 * 0.25 * 0.75 = 0.375 and 0.25² = 0.0625.
TEST(SplFlatten, BernsteinValues) {
  struct Case {
    double u;
    int32_t n;
    std::vector<double> want;
  } cases[] = {{0.5, 4, {0.125, 0.375, 0.375, 0.125}}, {0.25, 3, {0.5625, 0.375, 0.0625}},
               {0, 5, {1, 0, 0, 0, 0}},                {1, 2, {0, 1}},
               {0.3, 1, {1}}};
  for (const Case& c : cases) {
    std::vector<double> out(c.want.size());
    splBernstein(c.u, c.n, out.data());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-15) << c.u << " " << c.n << " " << i;
  }
  double sixteen[16];
  splBernstein(0.7, 16, sixteen);
  double sum = 0;
  for (double v : sixteen) sum += v;
  EXPECT_NEAR(sum, 1, 1e-14);
  // Sixteen weights mean degree 15, and 3003 is 15 choose 5.
  EXPECT_NEAR(sixteen[5], 3003 * std::pow(0.7, 5) * std::pow(0.3, 10), 1e-15);
}

TEST(SplFlatten, LinearizingASplineStartsWithItsFirstPointAndAllocatesNothing) {
  const double x[5] = {0, 2, 2, 6, 8}, y[5] = {0, 4, -4, 4, 0}, z[5] = {0, 1, 2, 3, 4}, w[5] = {1, 0.5, 2, 1, 3};
  const double knots[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  // The first pass is polynomial and the second rational. The cast gives both list entries the
  // same pointer type.
  for (const double* weights : {static_cast<const double*>(nullptr), w}) {
    Spline* s = MakeSpline(4, 5, 0, x, y, z, weights, knots);
    ASSERT_NE(s, nullptr);
    emitted.clear();
    // Room is reserved before counting starts, so that the push_back in collect does not show up
    // as an allocation of the flattening.
    emitted.reserve(100000);
    const long made =
        alloc_count::countAllocations([&] { EXPECT_EQ(splineLinearize(s, 1e-6, collect, collect, nullptr), 0); });
    // A negative count is not treated as a result, so the check is skipped then.
    if (made >= 0) {
      EXPECT_EQ(made, 0);
    }
    ASSERT_GT(emitted.size(), 2u);
    double start[3], end[3];
    splEval(s, 0, 0, 1, start);
    splEval(s, 1, 0, -1, end);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(emitted.front()[i], start[i], 1e-15);
      EXPECT_NEAR(emitted.back()[i], end[i], 1e-12);
    }
    // The B-spline form is not flattened.
    EXPECT_EQ(splineLinearize(splLinkedForm(s), 1e-3, collect, collect, nullptr), 1);
    FreeSpline(s);
  }
  EXPECT_EQ(splineLinearize(nullptr, 1e-3, collect, collect, nullptr), 1);
}

// ---- Clipping and drawing through the plot hook ------------------------------------------

bool inRange(const spldraw_testing::Plotted& p) {
  return p.x >= kClipLow && p.x <= kClipHigh && p.y >= kClipLow && p.y <= kClipHigh;
}

TEST(SplDraw, ClippingKeepsDeviceCubicsInTheDrawableRange) {
  struct Case {
    const char* name;
    double x[4], y[4];
    bool drawn;
  } cases[] = {
      {"inside", {10, 50, 100, 200}, {10, 300, -40, 20}, true},
      {"reaching x = 40000 through the visible area", {-100, 40000, 200, 500}, {100, 200, 300, 400}, true},
      {"wholly right of the range", {33000, 40000, 35000, 50000}, {0, 10, 20, 30}, false},
      {"past 16000 on both axes", {17000, 40000, 18000, 50000}, {17000, 40000, 18000, 50000}, false},
      {"a coordinate that is no number", {0, kNaN, 10, 20}, {0, 1, 2, 3}, false},
      {"far beyond every range", {-1e300, 1e300, -1e300, 1e300}, {1e300, -1e300, 1e300, -1e300}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new hook for each case: plotted is shared, and the cases that draw nothing need it empty
    // at the start.
    IdentityOut out;
    ClipBezier2D(c.x, c.y, 0);
    EXPECT_EQ(!plotted.empty(), c.drawn);
    for (const auto& p : plotted) EXPECT_TRUE(inRange(p)) << p.x << " " << p.y;
    if (!plotted.empty()) {
      EXPECT_EQ(plotted.front().isLine, 0);
    }
  }
}

TEST(SplDraw, ASolidRationalQuadraticIsAMovetoAndTwelveLinetos) {
  // A quarter circle of radius 100, homogeneous rows.
  const double h = std::sqrt(0.5);
  // The middle entries are the corner (100, 100) times its weight h.
  const double x[3] = {100, 100 * h, 0}, y[3] = {0, 100 * h, 100}, z[3] = {0, 0, 0}, w[3] = {1, h, 1};
  IdentityOut out;
  splDrawSpan(x, y, z, w, 3, nullptr);
  ASSERT_EQ(plotted.size(), 13u);
  for (size_t i = 0; i < plotted.size(); ++i) {
    EXPECT_EQ(plotted[i].isLine, i ? 1 : 0);
    // The plotted points are on the curve itself, only the lines between them cut inside it, so
    // the radius holds to rounding error.
    EXPECT_NEAR(std::hypot(plotted[i].x, plotted[i].y), 100, 1e-9) << i;
  }
  // Order 2 is one piece; a weight of zero keeps the homogeneous value.
  plotted.clear();
  // Order 2 reads just the first two entries of each row. Dividing by the second weight would
  // divide by zero, so x has to stay at 100 * h, about 70.71.
  const double w2[2] = {1, 0};
  splDrawSpan(x, y, z, w2, 2, nullptr);
  ASSERT_EQ(plotted.size(), 2u);
  EXPECT_EQ(plotted[1].x, 100 * h);
  plotted.clear();
  const double bad[3] = {0, kNaN, 1};
  splDrawSpan(bad, y, z, w, 3, nullptr);
  EXPECT_TRUE(plotted.empty());
}

TEST(SplDraw, ASolidCubicIsOneDeviceCubicWithinAPixel) {
  const double x[4] = {10, 300, -100, 400}, y[4] = {10, 200, 250, 30}, z[4] = {0, 0, 0, 0};
  std::vector<std::pair<double, double>> curve;
  for (int i = 0; i <= 20000; ++i) {
    const double u = i / 20000.0;
    // The curve moves at most 3 * 546 = 1639 pixels per unit of u, so neighbouring samples are
    // under 0.09 pixels apart and add little to the one pixel allowed below.
    curve.push_back({bezier({x, x + 4}, u), bezier({y, y + 4}, u)});
  }
  for (int32_t font : {0, 3}) {
    SCOPED_TRACE(font);
    // Only the style of this spline is filled in; the control points come from the rows passed
    // beside it.
    Spline s{};
    s.g.style = static_cast<uint8_t>(font);
    IdentityOut out;
    splDrawSpan(x, y, z, nullptr, 4, &s);
    // More than 13 points tells the device's own flattening from the polyline of twelve pieces,
    // which gives exactly 13.
    ASSERT_GT(plotted.size(), 13u) << "flattened by the device";
    EXPECT_EQ(plotted.front().isLine, 0);
    for (const auto& p : plotted) {
      double best = HUGE_VAL;
      for (auto [cx, cy] : curve) best = std::min(best, std::hypot(p.x - cx, p.y - cy));
      EXPECT_LE(best, 1.0) << p.x << " " << p.y;
    }
  }
  // A dashed line font takes the polyline of twelve pieces.
  Spline dashed{};
  dashed.g.style = 4;
  IdentityOut out;
  splDrawSpan(x, y, z, nullptr, 4, &dashed);
  EXPECT_EQ(plotted.size(), 13u);
}

// ---- The reviewed image ----------------------------------------------------------------

void drawSpans(const Spline* s) {
  const int32_t k = s->order;
  for (int32_t i = 0; i < s->spanCount; ++i) {
    double x[kSplMaxOrder], y[kSplMaxOrder], z[kSplMaxOrder], w[kSplMaxOrder];
    splSpanRow(s->xRow, k, i, x);
    splSpanRow(s->yRow, k, i, y);
    splSpanRow(s->zRow, k, i, z);
    if (s->wRow) splSpanRow(s->wRow, k, i, w);
    splDrawSpan(x, y, z, s->wRow ? w : nullptr, k, s);
  }
}

TEST(SplDraw, AnSCurveARationalArcAndAnOrderFiveSpline) {
  gxtest::GxLayer gx;
  gxtest::MemDc m(160, 120);
  // The port needs the memory device context above it. Locals are destroyed in reverse order, so
  // the port goes before the context it draws on.
  gxtest::PortOn port(m.dc);
  IdentityOut out(false);
  const double z[9] = {};
  // An S of two cubic spans, y downwards.
  const double sx[7] = {10, 40, 10, 40, 70, 40, 70}, sy[7] = {20, 0, 50, 55, 60, 110, 90};
  const double cubic[11] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
  // A half circle of radius 30 from two rational quadratic spans.
  const double h = std::sqrt(0.5);
  // The centre is (120, 60). The corners (150, 30) and (90, 30) are stored times h, and with y
  // downwards the arc is the upper half.
  const double ax[5] = {150, 150 * h, 120, 90 * h, 90}, ay[5] = {60, 30 * h, 30, 30 * h, 60};
  const double aw[5] = {1, h, 1, h, 1}, quad[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  // An order-5 wave of nine points.
  const double fx[9] = {80, 90, 100, 110, 120, 130, 140, 150, 155}, fy[9] = {110, 70, 115, 75, 112, 80, 110, 85, 100};
  // Nine points of order 5 need 14 knots; the four inner ones make five spans.
  const double quintic[14] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5};
  Spline* curves[3] = {MakeSpline(4, 7, 0, sx, sy, z, nullptr, cubic), MakeSpline(3, 5, 0, ax, ay, z, aw, quad),
                       MakeSpline(5, 9, 0, fx, fy, z, nullptr, quintic)};
  const int32_t colours[3] = {1, 5, 3};
  for (int i = 0; i < 3; ++i) {
    Spline* s = curves[i];
    ASSERT_NE(s, nullptr);
    gxColor(colours[i]);
    drawSpans(s);
    FreeSpline(s);
  }
  const std::string outDir = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  // The comparison is given paths inside this directory for the actual image and the difference,
  // so it is created first.
  std::filesystem::create_directories(outDir);
  const platform::gdi::Surface* surface = platform::gdi::dcSurface(m.dc);
  ASSERT_NE(surface, nullptr);
  const std::string name = "spline_spans";
  // An empty string means the images match; otherwise the returned text appears in the failure.
  EXPECT_EQ(platform::goldenCompare(*surface, std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png",
                                    outDir + "/" + name + ".actual.png", outDir + "/" + name + ".diff.png",
                                    golden_update::on()),
            "");
}

}  // namespace
