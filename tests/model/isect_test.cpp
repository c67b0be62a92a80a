/*
 * Checks the curve intersection search against crossings worked out in closed form. The tests for
 * the stored search fill a request, run intersect, read the results back through the callbacks it
 * installs, and only then release the request, because releasing empties the store. The apparent
 * search instead appends to arrays owned by the test class, so consecutive runs share one count,
 * one capacity and two arrays. Both kinds use the analytic test curves, whose message counts show
 * how much work a search did. A last table checks the box overlap test by itself.
 */
#include "model/isect.h"

#include <random>
#include <string>
#include <vector>

#include "kernel_curves_fixture.h"
#include "model/ctm.h"
#include "platform/testing.h"

namespace {

using namespace kernel_curves;

// Holds copies, so the values stay usable after the request has been released.
struct Found {
  double point[3];  // on curve A, through getPoint
  double tA, tB;
};

// A zero-filled request for two curves.
IsectReq request(GObj* a, GObj* b, double tol, const double* clip = nullptr) {
  // The zero fill matters: the store must start with no hits and capacity 0, and the callbacks
  // must be null until intersect sets them.
  IsectReq req{};
  req.curveA = a;
  req.curveB = b;
  req.tol = tol;
  req.clip = clip;
  return req;
}

// Must run before release. A zero or negative n skips the loop and gives an empty list, so an
// error code from intersect can be passed in.
std::vector<Found> results(IsectReq* req, int n) {
  std::vector<Found> out;
  for (int i = 0; i < n; ++i) {
    Found f{};
    req->getPoint(req, i, f.point);
    req->getParams(req, i, &f.tA, &f.tB);
    out.push_back(f);
  }
  return out;
}

// Runs the search and releases the request.
std::vector<Found> crossings(GObj* a, GObj* b, double tol, const double* clip = nullptr) {
  IsectReq req = request(a, b, tol, clip);
  const int n = intersect(&req);
  EXPECT_GE(n, 0);
  std::vector<Found> out = results(&req, n);
  // A search that nobody answered leaves release null, so it is tested before the call.
  if (req.release) req.release(&req);
  return out;
}

// Ignores z, since the closed forms are worked out in the xy plane.
double distXY(const double* p, double x, double y) { return std::hypot(p[0] - x, p[1] - y); }

// Every result lies within tol of both curves.
void expectOnBoth(GObj* b, const std::vector<Found>& found, double tol, const std::string& name) {
  // The point already comes from curve A, so only curve B has to be evaluated. The distance is
  // taken in all three coordinates.
  for (auto& f : found) {
    double pB[3];
    objEvalPt(b, f.tB, pB);
    EXPECT_LT(vectDist(3, f.point, pB), tol) << name << " at " << f.tA << ", " << f.tB;
  }
}

// Each expected crossing (x, y) is among the results, and nothing else is.
void expectCrossings(const std::vector<Found>& found, const std::vector<std::pair<double, double>>& expected,
                     double tol, const std::string& name) {
  // Equal counts plus a near result for each expected point rule out extras only if the expected
  // points lie well over tol apart. Otherwise one result could serve two of them.
  EXPECT_EQ(found.size(), expected.size()) << name;
  for (auto& [x, y] : expected) {
    bool seen = false;
    for (auto& f : found) seen = seen || distXY(f.point, x, y) < tol;
    EXPECT_TRUE(seen) << name << ": (" << x << ", " << y << ") missed";
  }
}

// Crossings of two circles (centres and radii), none when they do not meet.
std::vector<std::pair<double, double>> circleCircle(double x0, double y0, double r0, double x1, double y1, double r1) {
  // a is the distance from the first centre to the common chord and h half that chord's length.
  // For radii 2 and 1.5 with centres (0, 0) and (1.5, 0.5), a is about 1.344 and h about 1.481,
  // giving (1.743, -0.980) and (0.807, 1.830). The centres must differ, as d is a divisor;
  // touching circles give the same point twice.
  const double d = std::hypot(x1 - x0, y1 - y0);
  const double a = (r0 * r0 - r1 * r1 + d * d) / (2 * d);
  const double h2 = r0 * r0 - a * a;
  if (h2 < 0) return {};
  const double h = std::sqrt(h2);
  const double mx = x0 + a * (x1 - x0) / d, my = y0 + a * (y1 - y0) / d;
  return {{mx + h * (y1 - y0) / d, my - h * (x1 - x0) / d}, {mx - h * (y1 - y0) / d, my + h * (x1 - x0) / d}};
}

// Crossings of the segment p + s (q - p), s in [0, 1], with a circle.
std::vector<std::pair<double, double>> segmentCircle(double px, double py, double qx, double qy, double cx,
                                                     double cy, double r) {
  // Putting the segment into the circle's equation gives a quadratic in s. From (-3, 0.5) to (3,
  // 0.5) with radius 2 about the origin, a = 36, b = -36, c = 5.25 and disc = 540, so s is about
  // 0.177 and 0.823, and x about -1.936 and 1.936. The end points must differ, or a is zero.
  const double dx = qx - px, dy = qy - py, fx = px - cx, fy = py - cy;
  const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), c = fx * fx + fy * fy - r * r;
  const double disc = b * b - 4 * a * c;
  std::vector<std::pair<double, double>> out;
  if (disc < 0) return out;
  for (double sgn : {-1.0, 1.0}) {
    const double s = (-b + sgn * std::sqrt(disc)) / (2 * a);
    // Roots outside [0, 1] lie on the line's extension, not on the segment, so there may be one
    // crossing or none even when disc is positive.
    if (s >= 0 && s <= 1) out.push_back({px + s * dx, py + s * dy});
  }
  return out;
}

using Intersections = Curves;

TEST_F(Intersections, TwoLinesCrossingOnce) {
  // B lies 1e-7 above A: within the box margin, so the stored point is the
  // midpoint of the two curve points.
  GObj* a = keep(line(0, 0, 4, 0));
  GObj* b = keep(line(1, -3, 1, 1, 1e-7));
  IsectReq req = request(a, b, 1e-3);
  ASSERT_EQ(intersect(&req), 1);
  Found f = results(&req, 1)[0];
  // x = 1 is a quarter of the way from 0 to 4, and y = 0 is three quarters of the way from -3 to
  // 1.
  EXPECT_DOUBLE_EQ(f.tA, 0.25);
  EXPECT_DOUBLE_EQ(f.tB, 0.75);
  EXPECT_DOUBLE_EQ(f.point[0], 1);
  EXPECT_EQ(f.point[2], 0);  // getPoint is curve A's point
  EXPECT_DOUBLE_EQ(req.hits[0].point[0], 1);
  EXPECT_DOUBLE_EQ(req.hits[0].point[2], 0.5e-7);
  EXPECT_EQ(req.hits[0].curveA, a);
  EXPECT_EQ(req.hits[0].curveB, b);
  ASSERT_NE(req.release, nullptr);
  req.release(&req);
  // Release also resets the request's bookkeeping, so no pointer to freed hits remains in it.
  EXPECT_EQ(req.hits, nullptr);
  EXPECT_EQ(req.index, nullptr);
  EXPECT_EQ(req.count, 0);
  EXPECT_EQ(req.capacity, 0u);
}

TEST_F(Intersections, SameObjectGivesNothingWithTheCallbacksInstalled) {
  GObj* a = keep(circle(0, 0, 1));
  IsectReq req = request(a, a, 1e-6);
  req.release = [](IsectReq*) {};  // intersect clears a stale one
  EXPECT_EQ(intersect(&req), 0);
  EXPECT_NE(req.getPoint, nullptr);
  EXPECT_NE(req.getParams, nullptr);
  ASSERT_NE(req.release, nullptr);
  EXPECT_EQ(req.hits, nullptr);
  req.release(&req);
  // The one message is the intersect request itself: the search ended before asking the circle for
  // a box or a point.
  EXPECT_EQ(sent(objmIntersect), 1);
  EXPECT_EQ(sentTotal(), 1);
}

TEST_F(Intersections, SharedEndPointGivesTheEndParametersExactly) {
  struct Case {
    const char* name;
    GObj *a, *b;
    double tA, tB;
  } cases[] = {
      {"line end to line start", line(0, 0, 2, 1), line(2, 1, 3, 5), 1, 0},
      {"arc end to line start", arc(0, 0, 1, 1, 0, kPi / 2), line(0, 1, -2, 3), 1, 0},
      {"line start to arc start", line(1, 0, 3, -2), arc(0, 0, 1, 1, 0, kPi / 2), 0, 0},
  };
  for (auto& c : cases) {
    keep(c.a);
    keep(c.b);
    auto found = crossings(c.a, c.b, 1e-3);
    ASSERT_EQ(found.size(), 1u) << c.name;
    // Compared without a tolerance on purpose. The arc's end is computed with cos(pi / 2), which
    // is not exactly 0 in floating point, so the end points agree only nearly, yet the parameters
    // must be exactly 0 or 1.
    EXPECT_EQ(found[0].tA, c.tA) << c.name;
    EXPECT_EQ(found[0].tB, c.tB) << c.name;
  }
}

TEST_F(Intersections, AnalyticPairsAgainstTheirClosedForms) {
  constexpr double tol = 1e-6;
  // The parabola y = x² reaches y = 1.5 at x = ±sqrt(1.5).
  const double r = std::sqrt(1.5);
  struct Case {
    const char* name;
    GObj *a, *b;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {"line and circle", line(-3, 0.5, 3, 0.5), circle(0, 0, 2), segmentCircle(-3, 0.5, 3, 0.5, 0, 0, 2)},
      {"circle and line", circle(0, 0, 2), line(-3, 0.5, 3, 0.5), segmentCircle(-3, 0.5, 3, 0.5, 0, 0, 2)},
      {"circle and circle", circle(0, 0, 2), circle(1.5, 0.5, 1.5), circleCircle(0, 0, 2, 1.5, 0.5, 1.5)},
      {"parabola and line", parabola(1, -2, 4), line(-3, 1.5, 3, 1.5), {{-r, 1.5}, {r, 1.5}}},
      {"line through the parabola's vertex", line(-1, -1, 1, 1), parabola(1, -2, 4), {{0, 0}, {1, 1}}},
      {"ellipse and circle", arc(0, 0, 3, 1, 0, 2 * kPi), circle(0, 0, 2),
       [] {
         // x²/9 + y² = 1 and x² + y² = 4: x² = 27/8, y² = 5/8.
         const double x = std::sqrt(27.0 / 8), y = std::sqrt(5.0 / 8);
         // Subtracting the two equations leaves 8x²/9 = 3. Each choice of signs is a crossing,
         // near (±1.837, ±0.791).
         return std::vector<std::pair<double, double>>{{x, y}, {-x, y}, {-x, -y}, {x, -y}};
       }()},
  };
  for (auto& c : cases) {
    keep(c.a);
    keep(c.b);
    auto found = crossings(c.a, c.b, tol);
    expectCrossings(found, c.expected, tol, c.name);
    expectOnBoth(c.b, found, tol, c.name);
  }
}

// A touch is ill-conditioned: every point within sqrt(2 r tol) of it lies
// within tol of the other curve. Newton accepts the first such point, once on
// each side of a split point at most.
TEST_F(Intersections, TangentLineTouchesNearTheTouchingPoint) {
  constexpr double r = 2;
  GObj* c = keep(circle(0, 0, r));
  for (double tol : {1e-3, 1e-4, 1e-6}) {
    for (double th : {1.0, 2.5, kPi / 2}) {
      // (dx, dy) is the unit tangent at angle th. The line runs 3 units back and 2 forward, so the
      // touch falls at t = 0.6 and not at the line's midpoint.
      const double x = r * std::cos(th), y = r * std::sin(th), dx = -std::sin(th), dy = std::cos(th);
      GObj* l = keep(line(x - 3 * dx, y - 3 * dy, x + 2 * dx, y + 2 * dy));
      auto found = crossings(l, c, tol);
      const std::string name = "tol " + std::to_string(tol) + " at " + std::to_string(th);
      EXPECT_LE(found.size(), 2u) << name;
      expectOnBoth(c, found, tol, name);
      // At distance s along the tangent the gap to the circle is about s² / (2 r). With r = 2 and
      // tol = 1e-3 the gap stays below tol up to s of about 0.063, so the point may be much
      // further off than tol.
      for (auto& f : found) EXPECT_LT(distXY(f.point, x, y), std::sqrt(2 * r * tol)) << name;
    }
  }
}

TEST_F(Intersections, ParallelChordsGiveNothing) {
  GObj* a = keep(line(0, 0, 4, 4));
  // In turn a chord beside a, one overlapping half of it on the same line, and one with equal
  // coordinates. The last is still a separate object, so the shortcut for identical objects does
  // not apply.
  for (GObj* b : {keep(line(1, 0, 5, 4)), keep(line(2, 2, 6, 6)), keep(line(0, 0, 4, 4))}) {
    EXPECT_EQ(crossings(a, b, 1e-6).size(), 0u);
  }
}

TEST_F(Intersections, CrossingsCloserThanTheToleranceAreStoredOnce) {
  // y = x² meets y = 1e-8 at x = ±1e-4, 2e-4 apart.
  GObj* p = keep(parabola(1, -1, 2));
  GObj* l = keep(line(-1, 1e-8, 1, 1e-8));
  auto found = crossings(l, p, 1e-3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LT(distXY(found[0].point, 0, 0), 1e-3);
  // With a finer tolerance both are there.
  EXPECT_EQ(crossings(l, p, 1e-5).size(), 2u);
}

TEST_F(Intersections, AtMost101ResultsInAGrowingSortedStore) {
  // 300 crossings of the x axis.
  GObj* w = keep(wave(1, kPi, 0.5, 300));
  // The wave runs from x = 0.5 to 300.5 and sin(pi x) is zero at each integer, so the crossings
  // are x = 1 to 300, all within this line.
  GObj* l = keep(line(0, 0, 301, 0));
  IsectReq req = request(w, l, 1e-6);
  ASSERT_EQ(intersect(&req), 101);
  // 4, 12, 28, 60, 124: twice the capacity plus 4 each time.
  EXPECT_EQ(req.capacity, 124u);
  // The remainder is the signed distance to the nearest integer. Order by x is required of index,
  // not of hits, and the strict comparison also rules out a crossing stored twice.
  for (int i = 0; i < req.count; ++i) {
    EXPECT_NEAR(std::remainder(req.hits[i].point[0], 1.0), 0, 1e-6);
    if (i > 0) {
      EXPECT_LT(req.index[i - 1]->point[0], req.index[i]->point[0]);
    }
  }
  req.release(&req);
}

TEST_F(Intersections, ClipKeepsCrossingsByXAndYWhateverItsZ) {
  GObj* l = keep(line(-3, 0.5, 3, 0.5));
  GObj* c = keep(circle(0, 0, 2));
  const double x = std::sqrt(4 - 0.25);
  // z from 5 to 6 misses both curves; x and y hold only the right crossing.
  const double clip[6] = {0, -1, 5, 3, 1, 6};
  auto found = crossings(l, c, 1e-6, clip);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LT(distXY(found[0].point, x, 0.5), 1e-6);
  // The crossings at (±1.936, 0.5) miss this box in both x and y.
  const double none[6] = {-1, 1, 5, 1, 3, 6};
  EXPECT_EQ(crossings(l, c, 1e-6, none).size(), 0u);
}

TEST_F(Intersections, RandomPairsFindEveryCrossingOnBothCurves) {
  constexpr double tol = 1e-6;
  // The fixed seed repeats the same pairs on each run. All draws come from one generator, so
  // adding, removing or reordering one changes the curves of later trials.
  std::mt19937 rng(35);
  std::uniform_real_distribution<double> u(-2, 2);
  std::uniform_real_distribution<double> radius(0.3, 2);
  int checked = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int kind = trial % 4;
    GObj *a, *b;
    std::vector<std::pair<double, double>> expected;
    std::string name = "trial " + std::to_string(trial);
    const double px = u(rng), py = u(rng), qx = u(rng), qy = u(rng);
    const double cx = u(rng), cy = u(rng), r = radius(rng);
    if (kind == 0) {  // line and circle
      a = keep(line(px, py, qx, qy));
      b = keep(circle(cx, cy, r));
      expected = segmentCircle(px, py, qx, qy, cx, cy, r);
    } else if (kind == 1) {  // circle and circle
      const double r2 = radius(rng);
      a = keep(circle(px, py, r));
      b = keep(circle(cx, cy, r2));
      expected = circleCircle(px, py, r, cx, cy, r2);
    } else if (kind == 2) {  // parabola y = k x² over [-2, 2] and a horizontal line
      const double k = std::uniform_real_distribution<double>(0.2, 1.5)(rng);
      a = keep(parabola(k, -2, 4));
      b = keep(line(-3, py + 2, 3, py + 2));
      const double y = py + 2;
      // The line reaches x = ±3 but the parabola only ±2, so the parabola's ends decide. With k =
      // 0.5 and y = 3 the crossings would be at ±2.449 and none is expected.
      if (y > 0 && std::sqrt(y / k) <= 2) expected = {{-std::sqrt(y / k), y}, {std::sqrt(y / k), y}};
    } else {  // parabola and circle about its axis: k x² = y, x² + (y - cy)² = r²
      const double k = 1, c0 = cy + 2;
      a = keep(parabola(k, -2, 4));
      b = keep(circle(0, c0, r));
      // y² + (1/k - 2 c0) y + c0² - r² = 0
      const double bb = 1 / k - 2 * c0, cc = c0 * c0 - r * r, disc = bb * bb - 4 * cc;
      if (disc > 0)
        for (double s : {-1.0, 1.0}) {
          const double y = (-bb + s * std::sqrt(disc)) / 2;
          if (y > 0 && std::sqrt(y / k) <= 2) {
            expected.push_back({-std::sqrt(y / k), y});
            expected.push_back({std::sqrt(y / k), y});
          }
        }
    }
    // Near-grazing pairs (two crossings close together) are the tangent test's subject.
    bool clean = true;
    for (size_t i = 0; i < expected.size(); ++i)
      for (size_t j = i + 1; j < expected.size(); ++j)
        if (std::hypot(expected[i].first - expected[j].first, expected[i].second - expected[j].second) < 0.05)
          clean = false;
    // The skip comes after the trial's draws, so it does not shift the random sequence.
    if (!clean) continue;
    ++checked;
    auto found = crossings(a, b, tol);
    expectCrossings(found, expected, tol, name);
    expectOnBoth(b, found, tol, name);
  }
  // Keeps the skip from hollowing out the test: at least 41 of the 60 pairs must really be
  // compared.
  EXPECT_GT(checked, 40);
}

TEST_F(Intersections, CallbacksBeyondTheCountDoNothing) {
  GObj* a = keep(line(0, 0, 4, 0));
  GObj* b = keep(line(1, -3, 1, 1));
  IsectReq req = request(a, b, 1e-6);
  ASSERT_EQ(intersect(&req), 1);
  // One before the first result, one just past the last, and one far beyond. The value 7 shows
  // whether an output was written.
  for (int32_t index : {-1, 1, 1000}) {
    double p[3] = {7, 7, 7}, tA = 7, tB = 7;
    req.getPoint(&req, index, p);
    req.getParams(&req, index, &tA, &tB);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(tA, 7);
    EXPECT_EQ(tB, 7);
  }
  double tB = 7;
  // Either parameter may be left out: a null tA must not stop tB from being filled.
  req.getParams(&req, 0, nullptr, &tB);
  EXPECT_DOUBLE_EQ(tB, 0.75);
  req.release(&req);
}

TEST_F(Intersections, AClassThatDoesNotAnswerGivesTheDispatchCode) {
  GObj* box = nullptr;
  uAllocT(&box, nullptr, 1);
  box->head.cls = world.tbox;
  // Freeing the box lowers the live count in rootMethod. It was not built by make, which raises
  // that count, so it is raised here.
  ++world.live;
  keep(box);
  GObj* l = keep(line(0, 0, 1, 1));
  IsectReq req = request(box, l, 1e-6);
  // The box is curve A, and its class passes everything except the free message on to its parent,
  // so no intersect method is reached.
  EXPECT_EQ(intersect(&req), OBJ_NO_ANSWER);
  EXPECT_EQ(req.release, nullptr);
}

// ---- Apparent intersections ------------------------------------------------

class Apparent : public Curves {
 protected:
  void SetUp() override {
    Curves::SetUp();
    ctmInit();
  }
  void TearDown() override {
    // The search allocates and grows these arrays, but the caller owns them and must free them.
    uFree(&paramsA);
    uFree(&paramsB);
    ctmClose();
    Curves::TearDown();
  }
  void run(GObj* a, GObj* b, int32_t optionsA = 0, int32_t optionsB = 0, uint32_t deadline = 0) {
    EXPECT_EQ(curveApparentIntersect(a, optionsA, b, optionsB, &count, &capacity, &paramsA, &paramsB, deadline), 0);
  }
  // Passed by address on every run. Zero counts and null arrays mean that nothing is held yet.
  int32_t count = 0;
  uint32_t capacity = 0;
  IsectParamPt* paramsA = nullptr;
  IsectParamPt* paramsB = nullptr;
};

TEST_F(Apparent, CurvesApartInZCrossInARotatedView) {
  // Oblique view: x' = x + 0.2 z, then turned by 30 degrees about z.
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  // Stored by rows with the shift (1, 2) in the last column. The third column is the oblique shift
  // 0.2 z after the turn.
  const double view[16] = {c, -s, 0.2 * c, 1, s, c, 0.2 * s, 2, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmSet(view, 0);
  GObj* a = keep(line(0, 0, 4, 0));
  GObj* b = keep(line(2, -2, 2, 2, 5));
  run(a, b);
  ASSERT_EQ(count, 1);
  // B's height of 5 moves it by 0.2 * 5 = 1 in x, so it appears at x = 3, three quarters along A.
  // The points reported stay in model coordinates, each with its own curve's z.
  EXPECT_NEAR(paramsA[0].t, 0.75, 1e-9);
  EXPECT_NEAR(paramsB[0].t, 0.5, 1e-9);
  EXPECT_NEAR(paramsA[0].point[0], 3, 1e-8);
  EXPECT_EQ(paramsA[0].point[2], 0);
  EXPECT_NEAR(paramsB[0].point[1], 0, 1e-8);
  EXPECT_EQ(paramsB[0].point[2], 5);
  // Arrays given with capacity 0 grew by 4.
  EXPECT_EQ(capacity, 4u);
}

TEST_F(Apparent, CurvedPiecesFindEachCrossing) {
  GObj* c = keep(circle(0, 0, 2, 3));
  GObj* l = keep(line(-3, 0.5, 3, 0.5));
  run(l, c);
  auto expected = segmentCircle(-3, 0.5, 3, 0.5, 0, 0, 2);
  // A crossing may be reported more than once here, so the count has only a lower bound, and the
  // loops check both directions: each result is an expected point and each expected point is
  // found.
  ASSERT_GE(count, 2);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(paramsB[i].point[2], 3);
    bool near = false;
    for (auto& [x, y] : expected) near = near || distXY(paramsA[i].point, x, y) < 1e-6;
    EXPECT_TRUE(near) << paramsA[i].point[0] << ", " << paramsA[i].point[1];
  }
  for (auto& [x, y] : expected) {
    bool seen = false;
    for (int i = 0; i < count; ++i) seen = seen || distXY(paramsA[i].point, x, y) < 1e-6;
    EXPECT_TRUE(seen);
  }
  EXPECT_GE(capacity, static_cast<uint32_t>(count));
}

TEST_F(Apparent, AppendsToWhatTheCallerHolds) {
  GObj* a = keep(line(0, 0, 4, 0));
  GObj* b = keep(line(1, -1, 1, 1));
  GObj* d = keep(line(3, -1, 3, 1));
  run(a, b);
  run(a, d);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(capacity, 4u);
  EXPECT_NEAR(paramsA[0].t, 0.25, 1e-12);
  EXPECT_NEAR(paramsA[1].t, 0.75, 1e-12);
  // Full arrays grow to count + 4.
  count = 4;
  run(a, b);
  // Setting count to 4 marks the arrays as full without filling entries 2 and 3, so only the new
  // entry 4 is read.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(capacity, 8u);
  EXPECT_NEAR(paramsB[4].t, 0.5, 1e-12);
}

TEST_F(Apparent, PastDeadlineAppendsNothing) {
  GObj* a = keep(line(0, 0, 4, 0));
  GObj* b = keep(line(1, -1, 1, 1));
  uTicks();  // starts the tick count
  // Moves the clock on after the count has started, so that a deadline of 1 is already past.
  platform::testing::advanceClock(200);
  run(a, b, 0, 0, 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(paramsA, nullptr);
  EXPECT_EQ(sentTotal(), 0);
}

TEST_F(Apparent, OptionBitZeroAsksTheRange) {
  GObj* a = keep(line(0, 0, 4, 0));
  GObj* b = keep(line(3, -1, 3, 1));
  // The cast relies on g being the first member of TCurve. Halving the range ends A at x = 2,
  // short of the crossing at x = 3, which has t = 0.75.
  reinterpret_cast<TCurve*>(a)->range[1] = 0.5;
  run(a, b, kIsectAskRange, 0);
  EXPECT_EQ(sent(objmParamRange), 1);
  EXPECT_EQ(count, 0);
  // Without the option the stored range is not used, and the same pair crosses.
  run(a, b);
  EXPECT_EQ(count, 1);
}

TEST_F(Apparent, SameObjectDoesNothing) {
  GObj* a = keep(circle(0, 0, 1));
  run(a, a);
  EXPECT_EQ(count, 0);
  // Unlike intersect, this search is called directly and not sent as a message, so even the
  // request leaves no count.
  EXPECT_EQ(sentTotal(), 0);
}

TEST(BoxOverlap, XAndYOnlyWithATinyMargin) {
  const double a[6] = {0, 0, 0, 1, 1, 1};
  struct Case {
    // Smallest x, y, z, then largest. The cases place the margin between 1e-13 and 1e-11.
    double b[6];
    int expected;
  } cases[] = {
      {{0.5, 0.5, 5, 2, 2, 6}, 1},        // z apart
      {{1 + 1e-13, 0, 0, 2, 1, 1}, 1},    // within the margin
      {{1 + 1e-11, 0, 0, 2, 1, 1}, 0},
      {{0, -2, 0, 1, -1e-11, 1}, 0},
      {{-3, -3, 0, 3, 3, 0}, 1},          // holds a
  };
  for (auto& c : cases) {
    // The result must be exactly 0 or 1 and must not depend on which box comes first.
    EXPECT_EQ(bboxOverlap(a, c.b), c.expected);
    EXPECT_EQ(bboxOverlap(c.b, a), c.expected);
  }
}

}  // namespace
