// The plot pipeline, dotted lines, arcs, curves and polygons: what reaches
// the device (call recorder) and the pixels it leaves.
#include <cmath>
#include <limits>
#include <random>

#include "platform/src/gdi_entry.h"
#include "tests/gx/gx_testing.h"

using namespace gxtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Lets a test write a point as two numbers. An isLine of 0 moves there and 1 draws a line from the
// current point.
void plot(int isLine, double x, double y) {
  const double p[2] = {x, y};
  gxPlot(isLine, p);
}

int count(const std::vector<gdi::CallRecord>& calls, const char* name) {
  int n = 0;
  for (const auto& c : calls) n += c.name == name;
  return n;
}

// Every coordinate argument of the drawing calls.
int64_t largestCoordinate(const std::vector<gdi::CallRecord>& calls) {
  // With no drawing calls the result is 0, which meets a limit without proving anything; the
  // random test therefore also asks for at least one LineTo.
  int64_t most = 0;
  for (const auto& c : calls)
    if (c.name == "MoveTo" || c.name == "LineTo" || c.name == "SetPixel")
      for (size_t i = 0; i < 2; ++i) most = std::max<int64_t>(most, std::llabs(c.args[i]));
  return most;
}

// The polyline the plot hook collected, and how many movetos it saw.
struct Collected {
  // Movetos are stored here as well as lines. polylineDistance joins neighbouring entries, so a
  // move that repeats the last point only adds a segment of length 0.
  std::vector<std::pair<double, double>> points;
  int moves = 0;
};
// The hook is a plain function without a context argument, so what it collects has to live in a
// static.
Collected& collected() {
  static Collected c;
  return c;
}
void collect(int32_t isLine, const double* p) {
  if (!isLine) ++collected().moves;
  collected().points.emplace_back(p[0], p[1]);
}

// Projects the point on the segment and clamps to its ends. For a = (0, 0), b = (10, 0) and the
// point (13, 4), t is 1.3, cut to 1, and the distance to (10, 0) is 5. Ends that coincide would
// divide by 0, so t is then 0 and the distance is the one to a.
double segmentDistance(double px, double py, std::pair<double, double> a, std::pair<double, double> b) {
  double dx = b.first - a.first, dy = b.second - a.second, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((px - a.first) * dx + (py - a.second) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(a.first + t * dx - px, a.second + t * dy - py);
}

double polylineDistance(double x, double y, const std::vector<std::pair<double, double>>& line) {
  // Infinity stays the answer for fewer than two points, so a curve that collected nothing fails
  // the "within a pixel" tests instead of passing with 0.
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < line.size(); ++i) best = std::min(best, segmentDistance(x, y, line[i - 1], line[i]));
  return best;
}

// Starts from an empty collection and takes the hook away at the end of the scope. Two of these
// must not overlap: the destructor sets the hook to null and does not put an earlier one back.
struct Hooked {
  Hooked() {
    collected() = Collected{};
    gxSetHook(kGxPlotHook, collect);
  }
  ~Hooked() { gxSetHook(kGxPlotHook, nullptr); }
};

}  // namespace

TEST_F(GxTest, AHugeLineDrawsTheVisibleSpanInFewCallsWithinTheLimit) {
  MemDc m(1000, 20);
  PortOn port(m.dc);
  GxRect limit{0, 0, 1000, 20};
  gxSetLimit(&limit);  // K = 1000, L = 2000
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  plot(0, -1e12, 10);
  plot(1, 1e12, 10);
  // Recording stops before the calls are examined, and before the vector goes out of scope, which
  // happens ahead of the port and the bitmap.
  gdi::recordInto(m.dc, nullptr);
  // The line is 2e12 units long; pieces of 1000 units would take 2e9 calls. Fewer than 70 is
  // possible only if the far parts are dropped in big steps.
  EXPECT_LT(calls.size(), 70u);
  EXPECT_LE(largestCoordinate(calls), 2000);
  // An independent clip: the row across the whole bitmap.
  MemDc expect(1000, 20);
  // One unit beyond the bitmap on either side, so that columns 0 to 999 are covered although
  // LineTo leaves out its end pixel.
  MoveToEx(expect.dc, -1, 10, nullptr);
  LineTo(expect.dc, 1001, 10);
  EXPECT_EQ(m.pixels(), expect.pixels());
}

TEST_F(GxTest, RandomFarSegmentsNeverGiveTheDeviceACoordinateBeyondTheLimit) {
  MemDc m(200, 200);
  PortOn port(m.dc);
  GxRect limit{0, 0, 200, 200};
  gxSetLimit(&limit);
  // The fixed seed repeats the same numbers on each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(0, 13), unit(-1, 1);
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  for (int i = 0; i < 2000; ++i) {
    // The exponent is what is uniform, not the value, so sizes from below 1 up to 1e13 all turn
    // up. The order in which the two arguments of plot are evaluated is open, so x and y may swap
    // between compilers; the checks hold either way.
    auto coordinate = [&] { return unit(rng) * std::pow(10.0, exponent(rng)); };
    plot(i % 7 == 0 ? 0 : 1, coordinate(), coordinate());
  }
  gdi::recordInto(m.dc, nullptr);
  EXPECT_GT(count(calls, "LineTo"), 0);
  // Twice the size of the limit rectangle, as 2000 is for 1000 in the test above.
  EXPECT_LE(largestCoordinate(calls), 400);
}

TEST_F(GxTest, PointsThatAreNotNumbersOrBeyondThirtyTwoBitsDrawNothingWrong) {
  MemDc m(50, 50);
  PortOn port(m.dc);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The finite cases sit just past the 32-bit range: 2147483647.5 is above the largest value,
  // -2147483649.5 below the smallest, and 2147483648 is the first whole number that no longer
  // fits.
  const double big = 2147483647.5, cases[][2] = {{nan, 5}, {5, nan}, {inf, 5}, {-inf, -inf}, {big, 5},
                                                 {-big - 2, 5}, {1e300, -1e300}, {5, 2147483648.0}};
  for (const auto& c : cases) {
    plot(0, 10, 10);
    plot(1, c[0], c[1]);
    plot(1, 20, 20);
  }
  // Only the finite far points draw, and only their visible part.
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  for (const auto& c : cases)
    if (std::isnan(c[0]) || std::isnan(c[1]) || std::isinf(c[0]) || std::isinf(c[1])) {
      plot(0, 10, 10);
      plot(1, c[0], c[1]);
      plot(1, 20, 20);
    }
  gdi::recordInto(m.dc, nullptr);
  // The last plot of each case is a line to an ordinary point, (20, 20), and it must not draw
  // either. A bad point thus also breaks the path, rather than being skipped so that (10, 10) and
  // (20, 20) are joined.
  EXPECT_EQ(count(calls, "LineTo"), 0);
  // Clamped points far out still draw the visible part of their line.
  MemDc far(50, 50);
  // The second port takes over the output while the first is still open; the two close in reverse
  // order.
  PortOn port2(far.dc);
  plot(0, 10, 10);
  plot(1, 1e15, 10);
  EXPECT_EQ(far.at(49, 10), kBlack);
  EXPECT_EQ(far.at(10, 10), kBlack);
}

TEST_F(GxTest, IntegerPointsAtTheThirtyTwoBitEdgesAreSafeAtAnyLimit) {
  MemDc m(20, 20);
  PortOn port(m.dc);
  const LONG lo = std::numeric_limits<LONG>::min(), hi = std::numeric_limits<LONG>::max();
  const GxRect limits[] = {{0, 0, 20, 20}, {lo, lo, hi, hi}};
  // From lo to hi is 4294967295 units, which a signed 32-bit difference cannot hold. The second
  // limit lets these lines through at full length, so the limit cannot hide an overflow.
  for (const GxRect& limit : limits) {
    gxSetLimit(&limit);
    // A dotted line walks every pixel up to the limit, so only the small one.
    for (int style : {0, limit.right == hi ? 0 : 1}) {
      gxLineStyle(style);
      gxMoveTo(POINT{lo, lo});
      gxLineTo(POINT{hi, hi});
      gxLineTo(POINT{lo, hi});
      gxLineTo(POINT{10, 10});
      gxLineTo(POINT{hi, lo});
    }
  }
  EXPECT_EQ(m.at(5, 5), kBlack);  // the diagonal through the store
}

TEST_F(GxTest, TheSplitEndsWhenTheLimitIsZero) {
  MemDc m(10, 10);
  PortOn port(m.dc);
  // With a limit of 0 no piece of nonzero length can ever be short enough, so the splitting needs
  // an end of its own; without one this test would not return.
  GxRect zero{0, 0, 0, 0};
  gxSetLimit(&zero);
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  plot(0, -1e9, 0);
  plot(1, 1e9, 0);
  plot(1, 0, 0);
  // One pixel away from the origin is already beyond this limit, so not even a 1 may reach the
  // device.
  plot(1, 1, 1);
  gdi::recordInto(m.dc, nullptr);
  EXPECT_EQ(largestCoordinate(calls), 0);
}

TEST_F(GxTest, DottedLinesSetEveryFourthPixelScaledByTheDotLevel) {
  struct Case {
    double ppi;
    int period;
  } cases[] = {{75, 4}, {600, 32}};
  for (const Case& c : cases) {
    MemDc m(200, 5);
    PortOn port(m.dc, c.ppi);
    gxLineStyle(1);
    gxMoveTo(POINT{0, 2});
    gxLineTo(POINT{199, 2});
    std::vector<int> set;
    for (int x = 0; x < 200; ++x)
      if (m.at(x, 2) == kBlack) set.push_back(x);
    // Guards set[0] below. An empty list would also pass the spacing loop without a single
    // comparison.
    ASSERT_FALSE(set.empty());
    for (size_t i = 1; i < set.size(); ++i) EXPECT_EQ(set[i] - set[i - 1], c.period) << c.ppi;
    // The first dot is at x = 2 for a period of 4 and at x = 16 for a period of 32: the phase
    // grows with the spacing.
    EXPECT_EQ(set[0], 2 * c.period / 4) << c.ppi;  // the phase of style 1
  }
}

// The line covers 39 rows and 2 columns, so y is the long direction and each dotted row gets one
// pixel. Style 3 starts at phase 3, which is why y % 4 is 3 for each dot.
TEST_F(GxTest, SteepDottedLinesCountAlongY) {
  MemDc m(5, 40);
  PortOn port(m.dc);
  gxLineStyle(3);
  gxMoveTo(POINT{1, 0});
  gxLineTo(POINT{3, 39});
  int dots = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 5; ++x)
      if (m.at(x, y) == kBlack) {
        EXPECT_EQ(y % 4, 3);
        ++dots;
      }
  EXPECT_EQ(dots, 9);  // y = 3, 7 ... 35; the end pixel 39 is not part of a dotted line
}

// Exclusive-or drawing is erased by repeating it, which works only if both passes touch the same
// pixels the same number of times. The draws therefore take no input and leave the line style as
// they found it.
TEST_F(GxTest, ExclusiveOrDrawnTwiceRestoresEveryPixel) {
  using Draw = void (*)();
  const Draw draws[] = {
      [] {  // lines of every direction and the end pixel
        plot(0, 3, 3);
        plot(1, 40, 9);
        plot(1, 12, 44);
        plot(1, 3, 3);
      },
      [] {
        gxLineStyle(1);
        gxMoveTo(POINT{2, 40});
        gxLineTo(POINT{45, 1});
        // Solid again, so the dotted style does not carry over into later drawing.
        gxLineStyle(0);
      },
      [] {
        const double c[2] = {24, 24}, a[2] = {40, 24}, b[2] = {24, 40};
        // Start and sweep are fractions of a full turn, so this arc covers 0.6 of the circle and
        // the next one the whole.
        gxArc(c, a, b, 0.1, 0.6);
        gxArc(c, a, b, 0, 1);
      },
      [] {
        const double c[2] = {24, 24}, a[2] = {40, 30}, b[2] = {20, 34};
        gxArc(c, a, b, 0.3, -0.7);
      },
      [] {
        gxPolygon(0);
        plot(0, 5, 5);
        plot(1, 40, 10);
        plot(1, 20, 40);
        gxPolygon(1);
      },
  };
  for (size_t i = 0; i < std::size(draws); ++i) {
    // Three different channel values, so a pixel restored in only some of its bits is noticed.
    MemDc m(48, 48, RGB(30, 140, 200));
    PortOn port(m.dc);
    gxColor(1);
    gxMode(kGxXor);
    auto before = m.pixels();
    draws[i]();
    // Without this a draw that does nothing would pass the comparison after the second pass.
    EXPECT_NE(m.pixels(), before) << i;
    draws[i]();
    EXPECT_EQ(m.pixels(), before) << i;
  }
}

TEST_F(GxTest, AClosedExclusiveOrOutlineShowsTheBackgroundAtItsVertices) {
  // Each vertex is the end pixel of one side and the first pixel of the next,
  // so it is inverted twice.
  MemDc m(30, 30);
  PortOn port(m.dc);
  gxMode(kGxXor);
  plot(0, 2, 2);
  plot(1, 25, 2);
  plot(1, 25, 20);
  plot(1, 2, 2);
  EXPECT_EQ(m.at(2, 2), kWhite);
  EXPECT_EQ(m.at(25, 2), kWhite);
  EXPECT_EQ(m.at(25, 20), kWhite);
  EXPECT_EQ(m.at(10, 2), kBlack);
  EXPECT_EQ(m.at(25, 10), kBlack);
}

TEST_F(GxTest, SolidLinesSetTheirEndPixelUnlessPrinting) {
  for (int printing : {0, 3}) {
    // Neither lambda captures anything, so both turn into the same function pointer type and can
    // share the conditional. A nonzero answer means printing.
    gxSeams.isPrinting = printing ? [] { return 3; } : [] { return 0; };
    MemDc m(10, 10);
    PortOn port(m.dc);
    gxMoveTo(POINT{1, 1});
    gxLineTo(POINT{8, 1});
    EXPECT_EQ(m.at(8, 1), printing ? kWhite : kBlack);
    // The neighbour is black in both runs, so the white end pixel is not just a line that failed
    // to draw.
    EXPECT_EQ(m.at(7, 1), kBlack);
  }
}

// A whole axis-parallel ellipse goes to Ellipse and a part of a circle to Arc. What fits neither,
// such as rotated axes, part of an unequal ellipse or a tiny box, becomes Bezier pieces, 8 for a
// full turn and 4 for half. Sweeps of 1e12 turns must count as one turn, or the piece count would
// explode.
TEST_F(GxTest, ArcsChooseTheDeviceOrBezierPieces) {
  struct Case {
    const char* name;
    // The centre, the end points of the two axes (points, not lengths), and the angles in turns.
    double c[2], a[2], b[2], start, sweep;
    int ellipses, arcs;  // device calls
    int pieces;          // Bezier pieces through the plot hook, -1: not counted
    int32_t result = 0;  // kGxArcNotDrawn when nothing could be drawn
  } cases[] = {
      {"circle sweep 1", {50, 50}, {70, 50}, {50, 70}, 0, 1, 1, 0, 0},
      {"unequal axes, whole", {50, 50}, {70, 50}, {50, 60}, 0, 1, 1, 0, 0},
      {"circular arc", {50, 50}, {70, 50}, {50, 70}, 0, 0.3, 0, 1, 0},
      {"2-pixel box", {50, 50}, {51, 50}, {50, 51}, 0, 1, 0, 0, 8},
      {"unequal axes, half", {50, 50}, {70, 50}, {50, 60}, 0, 0.5, 0, 0, 4},
      {"rotated ellipse", {50, 50}, {60, 60}, {45, 55}, 0, 1, 0, 0, 8},
      {"sweep 0 through Bezier", {50, 50}, {70, 50}, {50, 60}, 0, 0, 0, 0, 0, kGxArcNotDrawn},
      {"huge sweep", {50, 50}, {70, 50}, {50, 60}, 0.2, 1e12, 1, 0, 0},
      {"huge sweep, rotated", {50, 50}, {60, 60}, {45, 55}, 0.2, -1e12, 0, 0, 8},
      {"centre not finite", {NAN, 50}, {70, 50}, {50, 70}, 0, 0.3, 0, 0, 0, kGxArcNotDrawn},
      {"axis end not finite", {50, 50}, {INFINITY, 50}, {50, 70}, 0, 1, 0, 0, 0, kGxArcNotDrawn},
  };
  for (const Case& c : cases) {
    MemDc m(100, 100);
    PortOn port(m.dc);
    std::vector<gdi::CallRecord> calls;
    gdi::recordInto(m.dc, &calls);
    EXPECT_EQ(gxArc(c.c, c.a, c.b, c.start, c.sweep), c.result) << c.name;
    gdi::recordInto(m.dc, nullptr);
    EXPECT_EQ(count(calls, "Ellipse"), c.ellipses) << c.name;
    EXPECT_EQ(count(calls, "Arc"), c.arcs) << c.name;
    // Set only after the recorded call, since points taken by the hook do not reach the device.
    // The arc is drawn a second time to count its pieces.
    Hooked hook;
    if (c.ellipses == 0 && c.arcs == 0) {
      gxArc(c.c, c.a, c.b, c.start, c.sweep);
      // Each piece ends with a move to its end; the arc starts with one.
      EXPECT_EQ(std::max(0, collected().moves - 1), c.pieces) << c.name;
    }
  }
}

TEST_F(GxTest, BezierArcsAndCubicsStayWithinAPixelOfTheCurve) {
  MemDc m(10, 10);
  PortOn port(m.dc);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-400, 400), turn(-1, 1);
  double worst = 0;
  for (int i = 0; i < 300; ++i) {
    // (u and v are often nearly parallel: thin ellipses turning back at their tips.)
    const double c[2] = {coord(rng), coord(rng)}, u[2] = {coord(rng) / 2, coord(rng) / 2},
                 v[2] = {coord(rng) / 2, coord(rng) / 2};
    // gxArc takes the axis ends as points, so the random vectors are added to the centre. They
    // need not be perpendicular.
    const double a[2] = {c[0] + u[0], c[1] + u[1]}, b[2] = {c[0] + v[0], c[1] + v[1]};
    double start = turn(rng), sweep = turn(rng);
    Hooked hook;
    gxArc(c, a, b, start, sweep);
    for (int k = 0; k <= 64; ++k) {
      // 65 points of the exact curve over the sweep, which may be negative. Each is measured
      // against the drawn polyline, and the worst distance of the 300 arcs is kept.
      double t = 2 * kPi * (start + sweep * k / 64);
      double x = c[0] + u[0] * std::cos(t) + v[0] * std::sin(t), y = c[1] + u[1] * std::cos(t) + v[1] * std::sin(t);
      worst = std::max(worst, polylineDistance(x, y, collected().points));
    }
  }
  EXPECT_LE(worst, 1.0) << "arcs";
  worst = 0;
  for (int i = 0; i < 300; ++i) {
    double p[4][2];
    for (auto& q : p) q[0] = coord(rng), q[1] = coord(rng);
    Hooked hook;
    // gxCurveTo gets three points and starts from the current one, so the first control point is
    // set with a move.
    gxPlot(0, p[0]);
    gxCurveTo(p[1], p[2], p[3]);
    for (int k = 0; k <= 64; ++k) {
      double t = k / 64.0, s = 1 - t;
      // The Bernstein weights of a cubic. They sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and
      // 1/8.
      double w[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
      double x = 0, y = 0;
      for (int j = 0; j < 4; ++j) x += w[j] * p[j][0], y += w[j] * p[j][1];
      worst = std::max(worst, polylineDistance(x, y, collected().points));
    }
  }
  EXPECT_LE(worst, 1.0) << "cubics";
}

TEST_F(GxTest, ACubicOnItsChordIsTwoLinePieces) {
  Hooked hook;
  plot(0, 0, 0);
  // Control points at the thirds of the chord make the curve a straight line run at even speed, so
  // its middle is exactly (15, 0).
  const double c1[2] = {10, 0}, c2[2] = {20, 0}, e[2] = {30, 0};
  gxCurveTo(c1, c2, e);
  ASSERT_EQ(collected().points.size(), 4u);  // move, midpoint, end, move
  EXPECT_EQ(collected().points[1], std::make_pair(15.0, 0.0));
}

TEST_F(GxTest, RationalCurvesProjectAndSkipPiecesAtInfinity) {
  // A quarter of the unit circle scaled by 100: weights 1, 1/sqrt 2, 1.
  const double w = std::sqrt(0.5);
  // Each triple is x and y already multiplied by the weight, then the weight. The middle one,
  // about (70.7, 70.7, 0.707), stands for the point (100, 100), the corner of the tangents.
  const double quarter[9] = {100, 0, 1, 100 * w, 100 * w, w, 0, 100, 1};
  {
    Hooked hook;
    plot(0, 100, 0);
    gxRationalCurveTo(3, quarter);
    double worst = 0;
    for (const auto& p : collected().points) worst = std::max(worst, std::fabs(std::hypot(p.first, p.second) - 100));
    EXPECT_LE(worst, 1.0);
    EXPECT_EQ(collected().points.back(), std::make_pair(0.0, 100.0));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With weights 1, -1, 1 the denominator is (1 - 2t) squared, which is 0 at t = 0.5: the curve
  // goes through infinity halfway. zeroEnd has its zero weight at t = 1 instead.
  const double atInfinity[9] = {100, 0, 1, 5, 5, -1, 0, 100, 1};
  const double zeroEnd[9] = {100, 0, 1, 50, 50, 1, 0, 100, 0};
  const double notNumbers[9] = {nan, 0, 1, 5, nan, 1, 0, 100, nan};
  for (const double* pts : {atInfinity, zeroEnd, notNumbers}) {
    Hooked hook;
    gxRationalCurveTo(3, pts);
    for (const auto& p : collected().points) {
      // For input that is not numbers the curve only has to return; its points are not checked.
      if (pts != notNumbers) {
        EXPECT_TRUE(std::isfinite(p.first) && std::isfinite(p.second));
      }
    }
  }
  Hooked hook;
  // Too few points, a negative count and a null array are ignored, without even a move.
  gxRationalCurveTo(1, quarter);
  gxRationalCurveTo(-5, quarter);
  gxRationalCurveTo(3, nullptr);
  EXPECT_TRUE(collected().points.empty());
}

TEST_F(GxTest, PolygonCaptureFillsWhatWasDrawnAndOutlinesIt) {
  MemDc m(40, 40);
  PortOn port(m.dc);
  gxColor(1);
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  // From here on the points are collected as corners; gxPolygon(1) ends the capture and hands them
  // to one Polygon call. The last side, from (5, 35) back to (5, 5), is not plotted because
  // Polygon closes the figure itself.
  gxPolygon(0);
  plot(0, 5, 5);
  plot(1, 35, 5);
  plot(1, 35, 35);
  plot(1, 5, 35);
  gxPolygon(1);
  gdi::recordInto(m.dc, nullptr);
  EXPECT_EQ(count(calls, "LineTo"), 0);
  ASSERT_EQ(count(calls, "Polygon"), 1);
  EXPECT_EQ(m.at(20, 20), kRed);
  EXPECT_EQ(m.at(2, 2), kWhite);
}

TEST_F(GxTest, PlotHookTakesEveryPointAndSlotTwoIsKept) {
  Hooked hook;
  MemDc m(10, 10);
  PortOn port(m.dc);
  plot(0, 1, 1);
  plot(1, 8, 8);
  // A hook replaces the device output: the bitmap stays white although a line was plotted.
  EXPECT_TRUE(m.notColour(kWhite).empty());
  EXPECT_EQ(collected().points.size(), 2u);
  GxHook two = [](int32_t, const double*) {};
  // Setting a slot returns the hook that was there before, which also shows that it was kept. Slot
  // 3 does not exist and answers null.
  EXPECT_EQ(gxSetHook(2, two), nullptr);
  EXPECT_EQ(gxSetHook(2, nullptr), two);
  EXPECT_EQ(gxSetHook(3, two), nullptr);
}
