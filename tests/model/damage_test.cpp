// The damage region against a recording stand-in of the view services: what
// is pushed, made current, erased and invalidated, and in which order.
#include "model/damage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/cbox.h"
#include "model/ctm.h"
#include "model/viewseams.h"

namespace {

// A view maps x, y and z linearly to pixels and has a device box.
struct FakeView {
  double ax, az, ox;  // px = ax*x + az*z + ox
  double by, bz, oy;  // py = by*y + bz*z + oy
  RECT box;
};

// The seams are captureless functions, so the recorder's log and the faked view state have to live
// at namespace scope. SetUp resets them for each test.
std::vector<std::string> calls;
std::vector<FakeView*> sheetViews;
bool haveSheet = false;
bool changed = false;
FakeView* current = nullptr;
size_t nextView = 0;

std::string rectText(const RECT* r) {
  return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
         std::to_string(r->bottom);
}
// Coordinates are cut to whole numbers, so a test that checks points should use integer ones.
std::string pointText(const double* p) {
  return std::to_string(static_cast<int>(p[0])) + "," + std::to_string(static_cast<int>(p[1])) + "," +
         std::to_string(static_cast<int>(p[2]));
}
// A view outside sheetViews, or null, is logged as -1.
int indexOf(FakeView* v) {
  for (size_t i = 0; i < sheetViews.size(); ++i)
    if (sheetViews[i] == v) return static_cast<int>(i);
  return -1;
}
// The tests never look inside a View; the pointer is only carried through the seams as a handle
// and cast back here.
FakeView* fake(View* v) { return reinterpret_cast<FakeView*>(v); }
View* real(FakeView* v) { return reinterpret_cast<View*>(v); }

// Walks sheetViews with the cursor nextView and answers null once the list is used up, which ends
// the caller's loop.
View* nextSheetView() { return nextView < sheetViews.size() ? real(sheetViews[nextView++]) : nullptr; }

void installRecorder() {
  // Maps through whichever view is current, so the code under test gets right pixels only if it
  // makes a view current before projecting the corners.
  viewSeams.vwWorldToPixel = [](const double w[3], int32_t px[2]) {
    const FakeView& v = *current;
    px[0] = static_cast<int32_t>(v.ax * w[0] + v.az * w[2] + v.ox);
    px[1] = static_cast<int32_t>(v.by * w[1] + v.bz * w[2] + v.oy);
  };
  viewSeams.vwGetCurView = [] { return real(current); };
  // The address of haveSheet serves as a non-null handle for the sheet; nothing here reads through
  // it.
  viewSeams.vwGetCurSheet = [] { return haveSheet ? reinterpret_cast<Sheet*>(&haveSheet) : nullptr; };
  // Setting the cursor back makes each walk start at the first view, even if an earlier one
  // stopped halfway.
  viewSeams.vwFirstSheetView = [] {
    nextView = 0;
    return nextSheetView();
  };
  viewSeams.vwNextSheetView = nextSheetView;
  // Push and pop only leave a log entry and do not save or restore current, so after a repaint
  // current stays on the last view that was set.
  viewSeams.vwPushView = [](View* v) { calls.push_back("push " + std::to_string(indexOf(fake(v)))); };
  viewSeams.vwPopView = [] { calls.push_back("pop"); };
  viewSeams.vwSetCurView = [](View* v) {
    current = fake(v);
    calls.push_back("view " + std::to_string(indexOf(current)));
  };
  viewSeams.vwGetCurViewBox = [](RECT* box) {
    *box = current->box;
    return 0;
  };
  viewSeams.gxRect = [](int32_t verb, const RECT* r) { calls.push_back("rect " + std::to_string(verb) + " " + rectText(r)); };
  viewSeams.fMoveTo = [](const double p[3]) { calls.push_back("move " + pointText(p)); };
  viewSeams.fLineTo = [](const double p[3]) { calls.push_back("line " + pointText(p)); };
  viewSeams.lineSetDrawFlag = [](int32_t on) { calls.push_back("drawflag " + std::to_string(on)); };
  viewSeams.modelChanged = [] { return changed; };
  viewSeams.aCmdEnd = [] { calls.push_back("cmdend"); };
}

class Damage : public ::testing::Test {
 protected:
  // The damage region outlives a test, so it is emptied both here and in TearDown. With plain
  // current at the start, the first push is logged as view 0 when plain leads sheetViews.
  void SetUp() override {
    calls.clear();
    sheetViews.clear();
    haveSheet = true;
    changed = false;
    current = &plain;
    cboxEmpty(damageRegion());
    installRecorder();
  }
  void TearDown() override {
    viewSeamsReset();
    cboxEmpty(damageRegion());
  }
  void addCube() {
    const double p[3] = {0, 0, 0};
    const double q[3] = {10, 10, 10};
    damageAddBox(p, q);
  }
  // Pixels follow x and y, and z leans the picture: the two corners alone
  // would miss the leaning ones.
  FakeView plain = {1, -1, 0, 1, 1, 0, {-100, -100, 100, 100}};
  // px = 50 - 2x turns x from 0..10 into 50..30, so the ends have to be sorted before 4 pixels are
  // added on each side: 26 to 54.
  FakeView mirrored = {-2, 0, 50, 1, 0, 0, {0, 0, 200, 200}};
  // x = 10 maps to pixel 100000. The expected right edge of 32004 is a limit of 32000 plus the
  // margin of 4, which shows that clipping comes before padding.
  FakeView huge = {10000, 0, 0, 1, 0, 0, {0, 0, 40000, 100}};
  // The cube's padded rectangle ends at 14, far from this box that starts at 1000. The view is
  // still made current, but gets no rectangle.
  FakeView elsewhere = {1, 0, 0, 1, 0, 0, {1000, 1000, 1100, 1100}};
  // The box starts at 14, exactly where the cube's padded rectangle ends, so the two share only a
  // corner.
  FakeView touching = {1, 0, 0, 1, 0, 0, {14, 14, 30, 30}};
};

TEST_F(Damage, EmptyRegionPushesNothingAndDrawsNothing) {
  sheetViews = {&plain};
  // Both forms are tried: with 1 the end-of-command step could run, but changed is false here.
  damageRepaint(0);
  damageRepaint(1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Damage, EachTouchedViewGetsThePaddedClippedRectangleOfAllCorners) {
  sheetViews = {&plain, &mirrored, &huge, &elsewhere, &touching};
  addCube();
  damageRepaint(0);
  const std::vector<std::string> want = {
      "push 0",
      "view 0", "rect 5 -14,-4,14,24",     // x - z spans -10..10, y + z 0..20
      "view 1", "rect 5 26,-4,54,14",      // mirrored: left is the smaller x
      "view 2", "rect 5 -4,-4,32004,14",   // clipped to the device limits first
      "view 3",                            // does not touch its box
      "view 4", "rect 5 -4,-4,14,14",      // touching counts
      "pop",
  };
  EXPECT_EQ(calls, want);
  // A repaint consumes the region, so the same damage is not drawn again by the next one.
  EXPECT_TRUE(cboxIsEmpty(damageRegion()));
}

TEST_F(Damage, WithoutASheetOnlyThePushAndPopHappenAndTheRegionEmpties) {
  haveSheet = false;
  sheetViews = {&plain};
  addCube();
  damageRepaint(0);
  // The push and pop stay paired even when there is no view to walk.
  EXPECT_EQ(calls, (std::vector<std::string>{"push 0", "pop"}));
  EXPECT_TRUE(cboxIsEmpty(damageRegion()));
}

TEST_F(Damage, EndOfCommandStepRunsFirstOnlyForAChangedModel) {
  sheetViews = {&touching};
  struct Case {
    int32_t endCommand;
    bool changed;
    bool cmdEnd;
  };
  for (const Case c : {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}}) {
    calls.clear();
    changed = c.changed;
    // The repaint before has emptied the region, so each case needs its own damage; without it
    // nothing would be logged.
    addCube();
    damageRepaint(c.endCommand);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front() == "cmdend", c.cmdEnd) << c.endCommand << c.changed;
    // A repaint of one touched view logs push, view, rect and pop, which makes 4; the
    // end-of-command step adds a fifth in front.
    EXPECT_EQ(calls.size(), c.cmdEnd ? 5u : 4u);
  }
}

TEST_F(Damage, AddBoxWidensOutwardWithoutReordering) {
  const double p[3] = {0.1, 1, 2};
  const double q[3] = {3.14159, 2, 3};
  damageAddBox(p, q);
  const int16_t* r = damageRegion();
  // Entries 0 to 2 hold the minima and 3 to 5 the maxima as 16-bit keys. Minima round down and
  // maxima round up, so the stored box still covers the exact one.
  EXPECT_EQ(r[0], 15820);
  EXPECT_EQ(r[3], 16458);
  // Corners given the wrong way round are not swapped: the maxima come from
  // the second corner.
  const double lo[3] = {5, 5, 5};
  const double hi[3] = {4, 4, 4};
  damageAddBox(lo, hi);
  // 5 is not below the stored minimum of 0.1, so r[0] stays. The maximum grows from 3.14159 to 4,
  // where swapped corners would have made it 5.
  EXPECT_EQ(r[0], 15820);
  EXPECT_EQ(r[3], cboxKey(+1, 4.0));
  EXPECT_EQ(r[5], cboxKey(+1, 4.0));
}

TEST_F(Damage, EraseBoxErasesAtOnceWithItsMarginsAndAddsTheBox) {
  FakeView flipped = {1, 0, 0, -1, 0, 100, {0, 0, 200, 200}};
  current = &flipped;
  // The x values come in the wrong order on purpose. Unlike damageAddBox, damageEraseBox sorts the
  // corners, and it does so in the caller's arrays, as the checks on p and q show.
  double p[3] = {10, 0, 0};
  double q[3] = {0, 10, 0};
  damageEraseBox(p, q);
  // x covers pixels 0 to 10 and 100 - y covers 90 to 100. The margins are therefore 2 on the left,
  // 4 on the right and 3 at the top and bottom.
  EXPECT_EQ(calls, (std::vector<std::string>{"rect 6 -2,87,14,103"}));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(q[0], 10);
  const int16_t* r = damageRegion();
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[3], cboxKey(+1, 10.0));
}

TEST_F(Damage, EraseBoxMarginsStopAtThe32BitRange) {
  FakeView far = {1, 0, 2147483647.0, 1, 0, -2147483648.0, {0, 0, 1, 1}};
  current = &far;
  // This mapping replaces the linear one and answers the extreme pixels directly. Adding a margin
  // to them would overflow a 32-bit integer, so the expected rectangle stays at the limits.
  viewSeams.vwWorldToPixel = [](const double w[3], int32_t px[2]) {
    px[0] = w[0] > 0 ? INT32_MAX : INT32_MIN;
    px[1] = w[1] > 0 ? INT32_MAX : INT32_MIN;
  };
  double p[3] = {-1, -1, 0};
  double q[3] = {1, 1, 0};
  damageEraseBox(p, q);
  EXPECT_EQ(calls, (std::vector<std::string>{"rect 6 -2147483648,-2147483648,2147483647,2147483647"}));
}

TEST_F(Damage, DrawXYOutlinesTheBoxAtItsMinimumZ) {
  // Small whole numbers come back from the compact keys unchanged, so the outline can be compared
  // exactly. It closes at its starting corner, with the draw flag on only around the five calls.
  double p[3] = {1, 2, 3};
  double q[3] = {4, 5, 6};
  CompactBox keys;
  cboxMake(p, q, keys);
  cboxDrawXY(keys);
  const std::vector<std::string> want = {"drawflag 1", "move 1,2,3", "line 4,2,3", "line 4,5,3",
                                         "line 1,5,3", "line 1,2,3", "drawflag 0"};
  EXPECT_EQ(calls, want);
}

// Runs without the fixture, on the seams that viewSeamsReset puts in place. ctmInit has to come
// first because the pixel mapping checked below reads the output transform.
TEST(DamageLeastSeams, NoSheetMeansNoViewsAndNothingDrawn) {
  viewSeamsReset();
  ctmInit();
  const double p[3] = {0, 0, 0};
  const double q[3] = {1, 1, 1};
  damageAddBox(p, q);
  damageRepaint(1);
  EXPECT_TRUE(cboxIsEmpty(damageRegion()));
  RECT box;
  EXPECT_EQ(viewSeams.vwGetCurViewBox(&box), kVwNoCurView);
  // The least pixel mapping goes through the current output transform.
  const double w[3] = {2.4, -3.6, 7};
  int32_t px[2];
  viewSeams.vwWorldToPixel(w, px);
  // Pixels are rounded to the nearest integer and not cut: 2.4 gives 2, but -3.6 gives -4.
  EXPECT_EQ(px[0], 2);
  EXPECT_EQ(px[1], -4);
  ctmClose();
}

}  // namespace
