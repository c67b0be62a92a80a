// The simplest number between two bounds, by bit pattern.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "model/numsimple.h"

namespace {

// Pins the value numSimplestBetween picks for a pair of bounds. A table drives the scalar form
// through equal, reversed, negative and mixed-sign bounds, then two of the same pairs go through
// the array form. Comparisons are exact, so close bounds are built from raw bit patterns: low
// parts 0x1234 and 0x1FFF first differ at 0x800, which gives 0x1800.
double bits(uint64_t b) { return std::bit_cast<double>(b); }

TEST(NumSimplest, EachBranchAndTheMend) {
  struct Case {
    const char* what;
    double lower, upper, want;
  } cases[] = {
      {"one value", 1.2345, 1.2345, 1.2345},
      {"equal high words: common low bits plus the larger's first differing bit",
       bits(0x3FF0000000001234), bits(0x3FF0000000001FFF), bits(0x3FF0000000001800)},
      {"equal high words, bounds given the other way round", bits(0x3FF0000000001FFF), bits(0x3FF0000000001234),
       bits(0x3FF0000000001800)},
      {"high words differing in the mantissa: the common bits", 1.0, 1.75, 1.0},
      {"the classic value lies below: the first differing bit is kept (the mend)", 1.25, 1.75, 1.5},
      {"exponents differ: the power of two between", 0.75, 1.5, 1.0},
      {"exponents far apart: the classic value falls below, a power of two between", 0.3, 5.0, 2.0},
      {"the classic value when it lies inside", 4.0, 5.0, 4.0},
      {"negative bounds mirror positive ones", -1.75, -1.25, -1.5},
      {"bounds of both signs give zero", -0.5, 3.0, 0.0},
      {"zero as a bound", 0.0, 0.7, 0.0},
      {"zoom rounding: 63/64 of 3.3 up to 3.3", 63.0 / 64.0 * 3.3, 3.3, 3.25},
  };
  for (const Case& c : cases) {
    const double got = numSimplestBetween(c.lower, c.upper);
    EXPECT_EQ(got, c.want) << c.what;
    // The bounds may come reversed, so they are sorted before the closed-range check.
    const double lo = c.lower < c.upper ? c.lower : c.upper, hi = c.lower < c.upper ? c.upper : c.lower;
    EXPECT_TRUE(got >= lo && got <= hi) << c.what;
  }
  // The array form takes parallel lists of bounds and must agree with the table above.
  const double lower[2] = {1.25, -0.5}, upper[2] = {1.75, 3.0};
  double out[2];
  numSimplestBetween(2, lower, upper, out);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], 0.0);
}

}  // namespace
