/*
 * Checks the double helpers, the guarded division, the bounded byte copy and the tick counter. The
 * value tests loop over local tables of inputs and expected results, and outputs are preloaded
 * with a marker such as 42.0, 123.0 or 'x' so that an untouched output shows. The message and
 * clock tests go through the platform test layer, which records reported text and lets the test
 * move time by hand.
 */
#include "base/util.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/testing.h"

namespace pt = platform::testing;

namespace {

TEST(Util, ClassifyEveryKindOfDouble) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int32_t kind;
  };
  const Case cases[] = {
      {1.5, kFOrdinary},
      {-2.0, kFOrdinary},
      {std::numeric_limits<double>::denorm_min(), kFOrdinary},
      {0.0, kFZero},
      {-0.0, kFZero},
      {inf, kFInfinite},
      {-inf, kFInfinite},
      {std::numeric_limits<double>::quiet_NaN(), kFNaN},
      {-std::numeric_limits<double>::quiet_NaN(), kFNaN},
  };
  for (const Case& c : cases) EXPECT_EQ(fClassify(c.value), c.kind) << c.value;
}

TEST(Util, SetSpecialMakesEachValueWithItsSign) {
  struct Case {
    int32_t code;
    uint64_t bits;
  };
  const Case cases[] = {
      {1, 0x0000000000000000u},  {-1, 0x8000000000000000u}, {2, 0x7FF0000000000000u},
      {-2, 0xFFF0000000000000u}, {3, 0x7FFFFFFFFFFFFFFFu},  {-3, 0xFFFFFFFFFFFFFFFFu},
  };
  for (const Case& c : cases) {
    double d = 42.0;
    fSetSpecial(c.code, &d);
    // Compared as bits because a NaN never equals itself and 0.0 equals -0.0, so comparing doubles
    // would fail code 3 and miss the sign of code -1.
    EXPECT_EQ(std::bit_cast<uint64_t>(d), c.bits) << c.code;
    EXPECT_EQ(fClassify(d), c.code < 0 ? -c.code : c.code);
  }
}

TEST(Util, SafedivRefusesHugeQuotients) {
  struct Case {
    double a, b;
    int32_t result;
    double quotient;
  };
  // The limit lies between 9.9e59, which passes, and 1e60, which is refused; a zero divisor is
  // refused too, even for 0 / 0.
  const Case cases[] = {
      {6, 3, 0, 2},         {-6, 3, 0, -2},  {1, 0, -9, 0},      {0, 0, -9, 0},
      {1e70, 10, -9, 0},    {1e60, 1, -9, 0}, {-1e61, -1, -9, 0}, {9.9e59, 1, 0, 9.9e59},
  };
  for (const Case& c : cases) {
    double q = 123.0;
    EXPECT_EQ(safediv(c.a, c.b, &q), c.result) << c.a << " / " << c.b;
    // A refused division leaves the output as it was.
    EXPECT_EQ(q, c.result == 0 ? c.quotient : 123.0) << c.a << " / " << c.b;
  }
}

TEST(Util, Utf8ToUtf16IsABoundedByteCopy) {
  struct Case {
    const char* source;
    int32_t sourceLength;
    int32_t destinationSize;
    int32_t copied;
    const char* stored;  // the destination as a C string afterwards
  };
  const Case cases[] = {
      {"h\xC3\xA9llo", 6, 16, 6, "h\xC3\xA9llo"},  // bytes pass unconverted
      {"abc", 3, 3, 3, "ab"},                     // full destination: cut for the NUL
      {"abcdef", 6, 4, 4, "abc"},
      {"abc", 2, 16, 2, "ab"},
  };
  for (const Case& c : cases) {
    char destination[16];
    std::memset(destination, 'x', sizeof destination);
    // The count includes the byte that the NUL then overwrites: "abc" into 3 bytes answers 3 but
    // stores "ab".
    EXPECT_EQ(UTF8ToUTF16(c.source, c.sourceLength, destination, c.destinationSize), c.copied);
    EXPECT_STREQ(destination, c.stored);
    if (c.destinationSize < 16) {
      EXPECT_EQ(destination[c.destinationSize], 'x');  // nothing past the end
    }
  }
  // A one-byte destination takes the byte and no terminator.
  char one[2] = {'x', 'x'};
  EXPECT_EQ(UTF8ToUTF16("ab", 2, one, 1), 1);
  EXPECT_EQ(one[0], 'a');
  EXPECT_EQ(one[1], 'x');
}

TEST(Util, BadSpecialCodeIsReportedAndChangesNothing) {
  for (int32_t code : {0, 4, -4}) {
    pt::clearAnswers();
    double d = 2.5;
    fSetSpecial(code, &d);
    EXPECT_EQ(d, 2.5);
    ASSERT_EQ(pt::transcript().size(), 1u);
    EXPECT_EQ(pt::transcript()[0].text, "bad switch in fSetSpecial");
  }
}

TEST(Util, TicksCountSixteenMillisecondsFromTheFirstCall) {
  pt::setClockStep(0);
  // Start just below the 32-bit wrap of the millisecond clock.
  pt::advanceClock(0xFFFFFFFFu - 7);
  EXPECT_EQ(uTicks(), 0u);
  // The clock stands at 0xFFFFFFF8, so 15 ms more wraps it to 7; an unsigned 32-bit difference
  // still gives 15, short of one tick.
  pt::advanceClock(15);
  EXPECT_EQ(uTicks(), 0u);
  pt::advanceClock(1);
  EXPECT_EQ(uTicks(), 1u);
  // Now 1616 ms have passed since the first call, and 1616 / 16 is 101.
  pt::advanceClock(16 * 100);
  EXPECT_EQ(uTicks(), 101u);
}

}  // namespace
