// The thermometer: its frame and its fill in the dialog's window.
#include "ui/thrmctl.h"

#include "tests/ui/ctl_fixture.h"
#include "gx/gx.h"

namespace {

using ThermoTest = ctltest::Fixture;

TEST(ThermoFill, IsTheInsideScaledByTheValueWithoutLimit) {
  const int32_t box[4] = {10, 10, 112, 30};
  struct Case {
    int32_t value;
    int32_t right;
  } const cases[] = {{0, 11}, {50, 61}, {100, 111}, {150, 161}, {-50, -39}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    GxRect r;
    thermoFill(box, c.value, &r);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.top, 11);
    EXPECT_EQ(r.bottom, 29);
  }
}

// The rightmost pixel of the inside rows between the columns that differs
// from the background, or -1.
int32_t drawnTo(HWND h, uint32_t background, int32_t from, int32_t to) {
  int32_t right = -1;
  for (int32_t y = 12; y < 28; ++y)
    for (int32_t x = from; x < to; ++x)
      if (ctltest::pixel(h, x, y) != background) right = std::max(right, x);
  return right;
}
// Anything drawn along the rows, and the bar inside the frame.
int32_t filledTo(HWND h, uint32_t background) { return drawnTo(h, background, 12, 290); }
int32_t barTo(HWND h, uint32_t background) { return drawnTo(h, background, 11, 111); }

TEST_F(ThermoTest, AValueDrawsTheBarIntoTheDialogsWindow) {
  DlgRec* d = buildItems("0 << /type /therm /bbox [10 10 112 30] /color 4 >>");
  ASSERT_TRUE(d && d->hwnd);
  const uint32_t background = ctltest::pixel(d->hwnd, 250, 100);
  EXPECT_EQ(filledTo(d->hwnd, background), -1) << "nothing drawn before a value";
  ASSERT_EQ(run("kxd [0 /value] 50 aput"), 0);
  EXPECT_NE(ctltest::pixel(d->hwnd, 10, 20), background) << "the frame";
  EXPECT_NE(ctltest::pixel(d->hwnd, 111, 20), background);
  EXPECT_EQ(filledTo(d->hwnd, background), 111) << "the frame's right edge";
  EXPECT_EQ(barTo(d->hwnd, background), 60) << "50 of the 100 inside pixels";

  ASSERT_EQ(run("kxd [0 /value] 150 aput"), 0);
  EXPECT_EQ(filledTo(d->hwnd, background), 160) << "past the frame";
}

// A window painted again (uncovered, or redrawn whole) erases its inside:
// the bar comes back with it.
TEST_F(ThermoTest, TheBarIsDrawnAgainWhenTheWindowIsPainted) {
  DlgRec* d = buildItems("0 << /type /therm /bbox [10 10 112 30] /color 4 >>");
  ASSERT_TRUE(d && d->hwnd);
  const uint32_t background = ctltest::pixel(d->hwnd, 250, 100);
  ASSERT_EQ(run("kxd [0 /value] 50 aput"), 0);
  ASSERT_EQ(filledTo(d->hwnd, background), 111);
  InvalidateRect(d->hwnd, nullptr, TRUE);
  UpdateWindow(d->hwnd);
  EXPECT_EQ(filledTo(d->hwnd, background), 111) << "the frame";
  EXPECT_EQ(barTo(d->hwnd, background), 60);
}

}  // namespace
