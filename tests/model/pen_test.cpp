// Pen widths to device widths, the nearest pen, the width list, and the
// line-style table filling up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "model/ctm.h"
#include "model/pen.h"

namespace {

// Checks how pens become device widths and how line styles are numbered. The view hooks are
// replaced by lambdas that read the resolution and printing flag kept here and append each
// selected width to a list, so a test sets the state, selects pens and compares the list. The
// line-style tests need no hooks, only an emptied table.
std::vector<int32_t>& selected() {
  static std::vector<int32_t> list;
  return list;
}
double& resolution() {
  static double r = 75;
  return r;
}
bool& printing() {
  static bool on = false;
  return on;
}

// The hooks must be in place before a pen is selected. Teardown clears the pen state and the
// hooks, so nothing carries over to the next test.
struct Pens : ::testing::Test {
  Pens() {
    selected().clear();
    resolution() = 75;
    printing() = false;
    penViewSeamsReset();
    penViewSeams.screenRes = [] { return resolution(); };
    penViewSeams.isPrinting = [] { return printing(); };
    penViewSeams.gxPenWidth16 = [](int32_t w) { selected().push_back(w); };
    penReset();
    ctmInit();
  }
  ~Pens() override {
    ctmClose();
    penReset();
    penViewSeamsReset();
  }
};

}  // namespace

TEST_F(Pens, TheNearestPenIsChosenByWidthAndNumbersBeyondSevenHaveNone) {
  struct Case {
    double width;
    int32_t pen;
  };
  for (const Case& c : {Case{0.012, 2}, Case{1.0, 7}, Case{0.0, 0}, Case{0.018, 3}, Case{-5, 0}})
    EXPECT_EQ(penNearest(c.width), c.pen) << c.width;
  EXPECT_EQ(PenWidth(8), 0.0);
  EXPECT_EQ(PenWidth(-1), 0.0);
  EXPECT_EQ(PenWidth(3), 0.016);
  EXPECT_EQ(penMaxWidth(), 0.05);
}

TEST_F(Pens, DeviceWidthsFollowThePrinterAndTheScreen) {
  printing() = true;
  resolution() = 600;
  penSelect(0);  // pen 0
  printing() = false;
  resolution() = 75;
  penSelect(7 << 5);  // fixed screen widths are negative: -ceil(1200 x 0.05)
  // Printed widths are in sixteenths of a device pixel: 0.002 x 600 x 16 = 19.2, rounded to 19.
  EXPECT_EQ(selected(), (std::vector<int32_t>{19, -60}));
}

TEST_F(Pens, WidthsAreRecomputedOnlyWhenThePrintingStateChanges) {
  penSelect(0);
  resolution() = 150;
  penSelect(0);  // same state: the remembered widths stay
  printing() = true;
  penSelect(0);
  // On screen pen 0 gives -ceil(1200 x 0.002) = -3. The 5 is 0.002 x 150 x 16 = 4.8 rounded, so
  // the new resolution is in use once printing starts.
  EXPECT_EQ(selected(), (std::vector<int32_t>{-3, -3, 5}));
}

TEST_F(Pens, AWidthThatComesToZeroIsSelectedAsOne) {
  const double tiny[] = {0.00001};
  printing() = true;
  resolution() = 600;
  double old[1] = {0};
  EXPECT_EQ(penWidthsSwap(1, tiny, old), 1);
  EXPECT_EQ(old[0], 0.002);
  penSelect(0);
  // 0.00001 x 600 x 16 = 0.096 rounds to 0, which is raised to 1.
  EXPECT_EQ(selected(), (std::vector<int32_t>{1}));
  // A count above the eight pens is cut to 8, and both arrays may be null.
  EXPECT_EQ(penWidthsSwap(12, nullptr, nullptr), 8);
}

TEST_F(Pens, TheWidthListHasOneItemPerPen) {
  const std::string list = penSizeList();
  EXPECT_EQ(std::count(list.begin(), list.end(), ';'), 7) << list;
}

struct LineStyles : ::testing::Test {
  LineStyles() { lnstyleReset(); }
  ~LineStyles() override { lnstyleReset(); }
};

TEST_F(LineStyles, EqualValuesShareAnIndexThatStartsAtOne) {
  EXPECT_EQ(lnstyleGet(5)->kind, 0);  // no table yet: the empty entry
  const double tilted[] = {0, 1, 0};
  EXPECT_EQ(lnstyleFind(2, 12, 1, 2, nullptr), 1);
  EXPECT_EQ(lnstyleFind(2, 12, 1, 2, nullptr), 1);
  const double upright[] = {0, 0, 1};
  EXPECT_EQ(lnstyleFind(2, 12, 1, 2, upright), 1);  // null means upright
  EXPECT_EQ(lnstyleFind(2, 12, 1, 2, tilted), 2);
  EXPECT_EQ(lnstyleFind(2, -0.0f, 1, 2, nullptr), 3);
  EXPECT_EQ(lnstyleFind(2, 0.0f, 1, 2, nullptr), 4);  // compared by their bits
  // Four styles plus the empty entry at index 0.
  EXPECT_EQ(lnstyleCount(), 5);
  EXPECT_EQ(lnstyleGet(2)->normal[1], 1.0);
  EXPECT_EQ(lnstyleGet(99), lnstyleGet(0));  // a word from a file beyond the table

  uint8_t kind = 0;
  double size = 0, normal[3] = {};
  EXPECT_EQ(GetLineStyleData(2, &kind, &size, normal), 1);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(size, 12.0);
  EXPECT_EQ(normal[1], 1.0);
  // With five entries the last valid index is 4, so 5 is refused.
  EXPECT_EQ(GetLineStyleData(5, &kind, nullptr, nullptr), 0);
}

TEST_F(LineStyles, AFullTableGivesZero) {
  // Index 0 is reserved, so only kLnstyleMax - 1 styles fit.
  for (int32_t i = 1; i < kLnstyleMax; ++i) ASSERT_EQ(lnstyleFind(1, static_cast<float>(i), 0, 0, nullptr), i);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lnstyleFind(1, -1, 0, 0, nullptr), 0);
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("[lnstyleFind] No more room in lnstyleTbl."), std::string::npos) << logged;
  EXPECT_EQ(lnstyleFind(1, 5, 0, 0, nullptr), 5);  // existing styles are still found
}
