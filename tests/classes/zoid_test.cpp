// The trapezoid decomposition and the section analysis: the table of
// sections (square, hole, open, off the plane, nothing, zero area), the
// tolerance rule, the thin-slab rule, the messages, the principal axes.
#include <cmath>
#include <string>
#include <vector>

#include "classes/ver2d.h"
#include "classes/zoid.h"
#include "classes_testing.h"
#include "zoid_testing.h"
#include "view/vwdraw.h"
#include "model/group.h"
#include "platform/testing.h"

namespace {

using namespace classes_testing;

using namespace zoid_testing;

// Starts a test with the shown-once warning rearmed and no recorded message boxes, so what an
// earlier test provoked can't change the boxes that a later one compares.
class Sections : public Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    zoidResetWarning();
    platform::testing::clearAnswers();
  }
};

struct SectionCase {
  const char* name;
  // Adds curves to the group that the caller has opened with grpBegin. It is a plain function
  // pointer, so the lambdas in the table can't capture anything.
  void (*build)();
  int32_t status;
  // Bit i set means result i is valid. 0x1FFF marks results 0 to 12, 0x183F leaves out 6 to 10
  // (centroid and moments), 0x1010 keeps the perimeter and the tolerance, and 0x1000 the tolerance
  // alone.
  int32_t mask;
  std::vector<double> want;  // the 11 first results where the mask marks them valid
};

TEST_F(Sections, TheTableOfSections) {
  const double i12 = 1.0 / 12;
  // The thin gap runs from height 0 to 0.005, below 1% of the size 1. Its slab is dropped, so the
  // area is 1 - 0.005 = 0.995, and the perimeter sums the lines present: 1 + 1 + 1 + 0.995 =
  // 3.995. The gap of 0.2 exceeds the limit and leaves the section open.
  const SectionCase cases[] = {
      {"unit square", [] { polyline(square(0, 0, 1), true); }, kZoidOk, 0x1FFF,
       {0, 0, 1, 1, 4, 1, 0.5, 0.5, i12, i12, 0}},
      // Even-odd: the hole's area goes; its moments too (4⁴/12 − 2⁴/12).
      {"square with a hole",
       [] {
         // Both squares run the same way round, so direction doesn't make the hole. The perimeter
         // counts both boundaries, 16 + 8 = 24, while the area is 16 - 4 = 12.
         polyline(square(0, 0, 4), true);
         polyline(square(1, 1, 2), true);
       },
       kZoidOk, 0x1FFF, {0, 0, 4, 4, 24, 12, 2, 2, 20, 20, 0}},
      {"open polyline", [] { polyline(square(0, 0, 1), false); }, kZoidOpen, 0x1010, {0, 0, 0, 0, 3, 0}},
      {"off the plane", [] { polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.01}, {0, 1, 0}}, true); }, kZoidAborted,
       0x1000, {0, 0, 0, 0, 0}},
      {"no curves", [] { grpAdd(ptObjMake(std::vector<double>{1, 2, 0}.data())); }, kZoidAborted, 0x1000, {}},
      {"zero area", [] { polyline({{0, 0}, {1, 1}}, true); }, kZoidOk, 0x183F, {0, 0, 1, 1, 2 * std::sqrt(2.0), 0}},
      // A gap inside a slab thinner than 1% of the size is forgiven.
      {"gap in a thin slab", [] { polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.005}}, false); }, kZoidOk,
       0x1FFF, {0, 0, 1, 1, 3.995, 0.995}},
      {"gap in a thick slab", [] { polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.2}}, false); }, kZoidOpen,
       0x1010, {0, 0, 0, 0, 3.8}},
      {"not finite", [] { polyline({{0, 0}, {1, 0}, {INFINITY, 1}}, true); }, kZoidAborted, 0x1000, {}},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    grpBegin();
    c.build();
    Group* g = grpEnd();
    SectionResults r;
    // The arguments after the group are the tolerance, the density, the display mode (0 draws
    // nothing here) and whether the tolerance is fixed.
    const int32_t code = ver2DAnalyze(g, 0.01, 2, 0, 1, &r);
    // The status sits in the upper 16 bits of the answer and the validity mask in the lower 16.
    EXPECT_EQ(code >> 16, c.status);
    EXPECT_EQ(code & 0xFFFF, c.mask);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(r.v[i], c.want[i], 1e-12) << "result " << i;
    // The tolerance is given back even when the analysis aborts, which is why bit 12 is set in
    // every mask of the table.
    EXPECT_EQ(r.v[kSecTolerance], 0.01);
    EXPECT_NEAR(r.v[kSecMass], (c.mask & (1 << kSecMass)) ? 2 * r.v[kSecArea] : 0, 1e-12);
    // Results not marked valid must read 0, also those beyond the end of a short want list.
    for (int32_t i = 0; i < kSecCount; ++i) {
      if (!(c.mask & (1 << i))) {
        EXPECT_EQ(r.v[i], 0) << "invalid result " << i;
      }
    }
    grpFree(g);
  }
}

// Counts trapezoids through data, which must point to an int whenever a trapezoid is reported; the
// corners are ignored.
void count(const double*, const double*, const double*, const double*, void* data) { ++*static_cast<int*>(data); }

TEST_F(Sections, TheRingIsFourTrapezoidsAndTheSquareOne) {
  struct {
    int squares;
    int trapezoids;
  } cases[] = {{1, 1}, {2, 4}};
  // The ring is cut at the heights of the hole's corners: one trapezoid from 0 to 1, two beside
  // the hole from 1 to 3, and one from 3 to 4, which makes four.
  for (const auto& c : cases) {
    grpBegin();
    polyline(square(0, 0, 4), true);
    if (c.squares == 2) polyline(square(1, 1, 2), true);
    Group* g = grpEnd();
    int n = 0;
    double tol = 0.01, lo[3], hi[3], perimeter = 0;
    EXPECT_EQ(zoidDecompose(g, &tol, count, &n, lo, hi, 1, &perimeter, kZoidSelectAll), kZoidOk);
    EXPECT_EQ(n, c.trapezoids);
    grpFree(g);
  }
}

TEST_F(Sections, TheToleranceIsAPowerOfTenTruncatedTowardZero) {
  // The values are the largest power of ten not above 1% of the size, also below one: 3000 gives
  // 30 and so 10, 299 gives 2.99 and so 1, 0.3 gives 0.003 and so 0.001. Size 0 has no such power
  // and gets 1.
  const struct {
    double size;
    double tolerance;
  } cases[] = {{10, 0.1}, {100, 1}, {3000, 10}, {0.3, 0.001}, {1, 0.01}, {299, 1}, {0, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(zoidTolerance(c.size), c.tolerance) << c.size;
  // Not fixed, the tolerance comes from the size and is given back.
  grpBegin();
  polyline(square(0, 0, 100), true);
  Group* g = grpEnd();
  SectionResults r;
  // The passed 123 is ignored because the last flag is 0; side 100 gives 1. Comparing the whole
  // answer with the mask also requires a status of 0.
  EXPECT_EQ(ver2DAnalyze(g, 123, 1, 0, 0, &r), 0x1FFF);
  EXPECT_EQ(r.v[kSecTolerance], 1);
  grpFree(g);
}

TEST_F(Sections, ANegativeToleranceAndAPlaneWarningShownOnce) {
  grpBegin();
  polyline(square(0, 0, 1), true);
  Group* g = grpEnd();
  double tol = -1;
  // The null data pointer works only because the call aborts before it reports a trapezoid; count
  // would write through it.
  EXPECT_EQ(zoidDecompose(g, &tol, count, nullptr, nullptr, nullptr, 1, nullptr, kZoidSelectAll), kZoidAborted);
  grpFree(g);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Aborted!!! Improper Tolerance"}));
  // Drops the tolerance message, so the comparison below sees the plane warning alone.
  platform::testing::clearAnswers();

  grpBegin();
  polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}}, true);
  g = grpEnd();
  // Both runs abort, but the box list must hold one message: the second run stays silent.
  for (int run = 0; run < 2; ++run) {
    // The tolerance is passed by address and still holds -1 from above, so it is set before each
    // run.
    tol = 0.01;
    EXPECT_EQ(zoidDecompose(g, &tol, count, nullptr, nullptr, nullptr, 1, nullptr, kZoidSelectAll), kZoidAborted);
  }
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Aborted!!!  Objects are not parallel to the Current Work Plane"}));
  grpFree(g);
}

TEST_F(Sections, TheBuiltInsReportOpenOverlappedAndZeroArea) {
  struct {
    const char* name;
    void (*build)();
    const char* message;  // of "aVer2D"
  } cases[] = {
      {"open", [] { polyline(square(0, 0, 1), false); }, "Analysis Aborted!!!  Objects are not properly closed"},
      {"zero area", [] { polyline({{0, 0}, {1, 1}}, true); },
       "Zero Area, No Calculation for Centroid and Moments of Inertia"},
      {"closed", [] { polyline(square(0, 0, 1), true); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grpBegin();
    c.build();
    Group* g = grpEnd();
    // Both built-ins must return 0 and the tolerance even for an open section; they differ in
    // whether a box appears.
    for (auto* op : {aVer2D, aVer2DNoError}) {
      platform::testing::clearAnswers();
      FeArgSlot out[kSecCount] = {};
      EXPECT_EQ(op(g, 0.01, 1, 0, 1, out), 0);
      EXPECT_EQ(out[kSecTolerance].r, 0.01);
      const bool quiet = op == aVer2DNoError;
      EXPECT_EQ(boxTexts(), quiet || !c.message ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    grpFree(g);
  }
}

TEST_F(Sections, PrincipalAxesOfASquareAreFinite) {
  // The larger and smaller moments are the mean plus and minus sqrt(((ixx - iyy) / 2)² + ixy²).
  // For 2, 1, 0.5 that is 1.5 ± sqrt(0.25 + 0.25), and the angle is atan(-2 · 0.5 / 1) / 2. With
  // ixx equal to iyy the quotient has a zero divisor, yet the angle must be 0 or ±π/4 and not NaN.
  const struct {
    double ixx, iyy, ixy, larger, smaller, theta;
  } cases[] = {
      {1.0 / 12, 1.0 / 12, 0, 1.0 / 12, 1.0 / 12, 0},
      {1, 1, 0.5, 1.5, 0.5, M_PI / 4},
      {1, 1, -0.5, 1.5, 0.5, -M_PI / 4},
      {1, 2, 0, 2, 1, 0},
      {2, 1, 0.5, 1.5 + std::sqrt(0.5), 1.5 - std::sqrt(0.5), std::atan(-1.0) / 2},
  };
  for (const auto& c : cases) {
    double larger, smaller, theta;
    ver2DPrincipal(c.ixx, c.iyy, c.ixy, &larger, &smaller, &theta);
    EXPECT_NEAR(larger, c.larger, 1e-12);
    EXPECT_NEAR(smaller, c.smaller, 1e-12);
    EXPECT_NEAR(theta, c.theta, 1e-12);
  }
}

TEST_F(Sections, DisplayModesDrawInTheOutput) {
  for (int32_t mode : {1, 2}) {
    gxtest::MemDc m(200, 200);
    gxtest::PortOn port(m.dc);
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With the identity as output transform, model units are pixels: the square covers 40 to 140
    // of the 200-pixel bitmap.
    vwSetCurOut(identity);
    std::vector<platform::gdi::CallRecord> calls;
    platform::gdi::recordInto(m.dc, &calls);
    grpBegin();
    polyline(square(40, 40, 100), true);
    Group* g = grpEnd();
    SectionResults r;
    EXPECT_EQ(ver2DAnalyze(g, 1, 1, mode, 1, &r), 0x1FFF);
    // Recording ends before calls goes out of scope, since m and its device context are destroyed
    // after it.
    platform::gdi::recordInto(m.dc, nullptr);
    grpFree(g);
    int lines = 0;
    for (const auto& c : calls) {
      if (c.name != "LineTo" && c.name != "MoveTo") continue;
      ++lines;
      // A coordinate of 1000 or more would mean that the points were scaled by something other
      // than the identity.
      for (size_t i = 0; i < 2 && i < c.args.size(); ++i) EXPECT_LT(std::llabs(c.args[i]), 1000) << c.name;
    }
    // Four edges with one MoveTo and one LineTo each make 8 calls.
    EXPECT_GE(lines, 8) << mode;
    EXPECT_FALSE(m.notColour(gxtest::kWhite).empty()) << mode;
    // Clears the transform so the next mode or test doesn't inherit it.
    vwSetCurOut(nullptr);
  }
}

}  // namespace

namespace {

// Many short edges: where a vertex of one side lies just above the height at
// which the other side's slab ends, the trapezoids must still meet it.
TEST_F(Sections, AFinePolygonKeepsItsWholeArea) {
  constexpr int kN = 20000;
  Pts pts;
  double shoelace = 0;
  for (int i = 0; i < kN; ++i) {
    // The start angle 0.1 keeps the two sides from sharing vertex heights. Mirrored vertices would
    // need 0.2 to be a whole number of steps of 2π/20000, but it is about 636.6.
    const double t = 0.1 + 2 * M_PI * i / kN;
    pts.push_back({30 + 10 * std::cos(t), -20 + 10 * std::sin(t)});
  }
  for (int i = 0; i < kN; ++i) {
    const auto& p = pts[i];
    const auto& q = pts[(i + 1) % kN];
    // The reference is the polygon's own area, not the circle's: 20000 edges fall short of π·r² by
    // about 1.6e-8 of it, more than the 1e-8 allowed below.
    shoelace += (p[0] * q[1] - q[0] * p[1]) / 2;
  }
  grpBegin();
  polyline(pts, true);
  Group* g = grpEnd();
  SectionResults r;
  EXPECT_EQ(ver2DAnalyze(g, 0.01, 1, 0, 1, &r), 0x1FFF);
  // Edges finished a hair below their ends leave gaps of the second order.
  EXPECT_NEAR(r.v[kSecArea], shoelace, 1e-8 * shoelace);
  EXPECT_NEAR(r.v[kSecCentroidX], 30, 1e-8 * 10);
  EXPECT_NEAR(r.v[kSecCentroidY], -20, 1e-8 * 10);
  grpFree(g);
}

}  // namespace
