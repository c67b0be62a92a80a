// The dimension text builder byte for byte: every tolerance style with its
// layout codes, the form without "#", overrides, the fraction markup, the
// 400-byte stop, and the precision codes from steps and texts.
#include "dimension/dimtext.h"

#include <gtest/gtest.h>

#include <string>

#include "base/alloc.h"
#include "tests/model/units_fixture.h"

namespace {

// The layout codes as the text object reads them.
const std::string kOpen = "\x01^", kNext = "\x01\n", kClose = "\x01@";
const std::string kFracOpen = "\x01(", kFracBar = "\x01/", kFracClose = "\x01)";
// Held as a single byte, so the expected strings count one byte for the sign.
const std::string kPm = "\xB1";
// The percentage travels as one raw byte after the code, not as digits: size(70) ends in the byte
// 70, which is the letter F.
std::string size(int percent) { return std::string("\x01%") + static_cast<char>(percent); }

// A record owning its strings, freed after each case.
struct Rec {
  // Value initialisation leaves the string pointers null, so a string that was never set reaches
  // the destructor's uFree as null rather than as garbage.
  DimRec d{};
  // A null templ leaves d.templ null, which is how the missing-template cases differ from the
  // empty one: "" still goes through strMake with length 0. The defaults are three decimals for
  // value and tolerance, and tolerance text at full size.
  Rec(const char* templ, uint8_t style, double value) {
    if (templ) strMake(templ, static_cast<int32_t>(std::strlen(templ)), &d.templ);
    d.tolStyle = style;
    d.value = value;
    d.precision = 3;
    d.tolPrecision = 3;
    d.tolTextPercent = 100;
  }
  ~Rec() {
    uFree(&d.templ);
    uFree(&d.tolUpperText);
    uFree(&d.tolLowerText);
  }
  // Takes signed deviations, so a lower limit below the value is negative. The record holds them
  // as floats; 0.1 is then inexact but still prints as .1 at three decimals. Returns the record so
  // that over() can be chained.
  Rec& tol(double up, double low) {
    d.tolUpper = static_cast<float>(up);
    d.tolLower = static_cast<float>(low);
    return *this;
  }
  // A null argument leaves that side without an override, while "" sets an empty one; the builder
  // treats the two differently.
  Rec& over(const char* up, const char* low) {
    if (up) strMake(up, static_cast<int32_t>(std::strlen(up)), &d.tolUpperText);
    if (low) strMake(low, static_cast<int32_t>(std::strlen(low)), &d.tolLowerText);
    return *this;
  }
  // The formatter is passed in, so the numbers follow the unit settings made in the fixture's
  // SetUp.
  std::string text() const { return dimComposeText(d, unitLengthToStrF, false); }
};

// Fixes the unit settings for each case. The expected values carry no inch mark although the
// settings name one.
class DimText : public UnitsTest {
 protected:
  void SetUp() override {
    UnitsTest::SetUp();
    settings(0, 0.001, "\"");
  }
};

struct StyleCase {
  const char* name;
  const char* templ;
  uint8_t style;
  double value, up, low;
  std::string want;
};

// Limits add the signed deviations to the value: 10 with 0.2 and -0.1 gives 10.2 and 9.9. Dual
// units show 1 and 1 x 25.4, keeping trailing zeros with no zero flag set. Without "#" the
// deviations are appended with no size codes, and a zero upper one gets "+" where the "#" form
// gives "-".
TEST_F(DimText, EachToleranceStyleLaysOutItsCodes) {
  const StyleCase cases[] = {
      {"value only", "#", 0, 1.5, 0.1, -0.1, "1.5"},
      {"symmetric shows the upper only", "#", 1, 2, 0.1, -0.3, "2 " + kPm + ".1"},
      {"deviations", "#", 2, 2, 0.1, -0.05, "2" + kOpen + size(100) + "+.1" + kNext + "-.05" + size(100) + kClose},
      {"deviations of zero both minus", "#", 2, 2, 0, 0, "2" + kOpen + size(100) + "-0" + kNext + "-0" + size(100) + kClose},
      {"stacked limits", "#", 3, 10, 0.2, -0.1, kOpen + "10.2" + kNext + "9.9" + kClose},
      {"limits on a line", "#", 4, 10, 0.2, -0.1, "10.2 - 9.9"},
      {"box formats as plain", "#", 5, 1.25, 0.1, 0, "1.25"},
      {"underline formats as plain", "#", 6, 1.25, 0.1, 0, "1.25"},
      {"unknown style formats as plain", "#", 42, 1.25, 0.1, 0, "1.25"},
      {"dual units at the value's code", "#", 7, 1, 0, 0, kOpen + "1.000" + kNext + "25.400" + kClose},
      {"two placeholders", "#x#", 0, 1.5, 0, 0, "1.5x1.5"},
      {"text around", "R=# mm", 0, 0.5, 0, 0, "R=.5 mm"},
      {"no placeholder is the text", "ABC", 1, 2, 0.1, 0, "ABC"},
      {"no placeholder with deviations appends them", "R", 2, 2, 0, 0, "R" + kOpen + "+0" + kNext + "-0" + kClose},
      {"no placeholder, signs by the tolerances", "R", 2, 2, -0.1, 0.2,
       "R" + kOpen + "-.1" + kNext + "+.2" + kClose},
      {"empty template", "", 0, 2, 0, 0, ""},
      {"missing template", nullptr, 0, 2, 0, 0, ""},
      {"missing template with deviations", nullptr, 2, 2, 0.1, -0.1, kOpen + "+.1" + kNext + "-.1" + kClose},
  };
  for (const StyleCase& c : cases) {
    Rec r(c.templ, c.style, c.value);
    r.tol(c.up, c.low);
    EXPECT_EQ(r.text(), c.want) << c.name;
  }
}

// Only the block takes the tolerance's own size and precision: it opens at 70 and goes back to 100
// before closing. 0.125 is exact in a float, so two decimals meet a true tie, which rounds up to
// .13.
TEST_F(DimText, DeviationsTakeTheToleranceSizeAndPrecision) {
  Rec r("#", 2, 2);
  r.tol(0.125, -0.25);
  r.d.tolTextPercent = 70;
  r.d.tolPrecision = 2;
  EXPECT_EQ(r.text(), "2" + kOpen + size(70) + "+.13" + kNext + "-.25" + size(100) + kClose);
}

// Each flag is set alone first, so a flag acting on the wrong number or the wrong end shows up; 15
// then sets all four effects together.
TEST_F(DimText, ZeroFlagsChooseLeadingAndTrailingZerosApart) {
  struct Case {
    uint8_t zero;
    std::string want;
  } cases[] = {
      {0, ".5 " + kPm + ".25"},
      {kDimLeadZero, "0.5 " + kPm + ".25"},
      {kDimTrailZero, ".500 " + kPm + ".25"},
      {kDimTolLeadZero, ".5 " + kPm + "0.25"},
      {kDimTolTrailZero, ".5 " + kPm + ".250"},
      {15, "0.500 " + kPm + "0.250"},
  };
  for (const Case& c : cases) {
    Rec r("#", 1, 0.5);
    r.tol(0.25, 0);
    r.d.zeroFlags = c.zero;
    EXPECT_EQ(r.text(), c.want) << int(c.zero);
  }
  Rec r("#", 0, 0);
  // Even with every bit passed in, these three come back clear: the record's precision and zero
  // flags decide them, not the caller's bits.
  EXPECT_EQ(dimFormatFlags(r.d, false, 0xffff) & (kUnitFraction | kUnitLeadZero | kUnitTrailZero), 0);
  // 0x84 is 128 + 4: the high bit marks a fraction and the rest is the power of two, here
  // sixteenths. Only the value's precision changes, so the tolerance query below still finds
  // decimals.
  r.d.precision = 0x84;
  EXPECT_EQ(dimFormatFlags(r.d, false, 0) & kUnitFraction, kUnitFraction);
  EXPECT_EQ(dimFormatFlags(r.d, true, 0) & kUnitFraction, 0);
}

// An override replaces the sign as well as the number: "MAX" gives "2 MAX" with no plus-minus. A
// text that reads as a number is passed over, so "0.3" still shows the stored .1.
TEST_F(DimText, OverridesReplaceTheFormattedTolerances) {
  struct Case {
    const char* name;
    uint8_t style;
    const char* up;
    const char* low;
    std::string want;
  } cases[] = {
      {"blank upper is used as typed", 1, "   ", nullptr, "2    "},
      {"upper text", 1, "MAX", nullptr, "2 MAX"},
      {"both in the block", 2, "A", "B", "2" + kOpen + size(100) + "A" + kNext + "B" + size(100) + kClose},
      {"only the lower", 2, nullptr, "B", "2" + kOpen + size(100) + "+.1" + kNext + "B" + size(100) + kClose},
      {"a number is no override", 1, "0.3", nullptr, "2 " + kPm + ".1"},
      {"empty counts as override", 1, "", nullptr, "2 "},
  };
  for (const Case& c : cases) {
    Rec r("#", c.style, 2);
    r.tol(0.1, -0.1).over(c.up, c.low);
    EXPECT_EQ(r.text(), c.want) << c.name;
  }
  Rec plain("R", 2, 2);
  plain.tol(0.1, -0.1).over("A", "B");
  EXPECT_EQ(plain.text(), "R" + kOpen + "+.1" + kNext + "-.1" + kClose) << "no placeholder ignores overrides";
}

// The flag after the record picks the upper or lower side. A number is stored as the value and
// clears the text; other text, blanks included, is kept and zeroes the value. The calls build on
// one another: "abc" must wipe the 0.25 stored just before it.
TEST_F(DimText, SettingATolerancePromotesANumberAndKeepsText) {
  Rec r("#", 1, 2);
  dimSetTolerance(r.d, true, "0.25", 4, false);
  EXPECT_EQ(r.d.tolUpperText, nullptr);
  EXPECT_FLOAT_EQ(r.d.tolUpper, 0.25f);
  dimSetTolerance(r.d, true, "abc", 3, false);
  ASSERT_NE(r.d.tolUpperText, nullptr);
  EXPECT_STREQ(r.d.tolUpperText, "abc");
  EXPECT_EQ(r.d.tolUpper, 0);
  dimSetTolerance(r.d, true, "  ", 2, false);
  EXPECT_STREQ(r.d.tolUpperText, "  ");
  dimSetTolerance(r.d, false, "-1/8", 4, false);
  EXPECT_EQ(r.d.tolLowerText, nullptr);
  EXPECT_FLOAT_EQ(r.d.tolLower, -0.125f);
  // A count past the characters stops at the terminator.
  dimSetTolerance(r.d, false, "x", 50, false);
  EXPECT_STREQ(r.d.tolLowerText, "x");
}

// 1.1875 formats as "1 3/16"; the markup drops the space after the whole number and wraps 3 and 16
// in the fraction codes. Slashes and spaces that come from the template must survive.
TEST_F(DimText, FractionMarkupRewritesOnlyThePlaceholdersValue) {
  struct Case {
    const char* name;
    const char* templ;
    double value;
    std::string want;
  } cases[] = {
      {"whole and fraction", "#", 1.1875, "1" + kFracOpen + "3" + kFracBar + "16" + kFracClose},
      {"fraction alone", "#", 0.1875, kFracOpen + "3" + kFracBar + "16" + kFracClose},
      {"whole number", "#", 2, "2"},
      {"slash before the placeholder kept", "1/#", 1.1875, "1/1" + kFracOpen + "3" + kFracBar + "16" + kFracClose},
      {"space before the placeholder kept", "A #", 0.5, "A " + kFracOpen + "1" + kFracBar + "2" + kFracClose},
  };
  for (const Case& c : cases) {
    Rec r(c.templ, 0, c.value);
    r.d.precision = 0x84;
    EXPECT_EQ(r.text(), c.want) << c.name;
  }
  std::string s = "no fraction";
  dimFractionMarkup(s);
  EXPECT_EQ(s, "no fraction");
  s = "5'-1 3/16\"";
  dimFractionMarkup(s);
  EXPECT_EQ(s, "5'-1" + kFracOpen + "3" + kFracBar + "16" + kFracClose + "\"");
}

// The length is tested between template characters, so plain text ends at 401 bytes, the first
// length past 400. With "1.5" for each "#", 133 values make 399 bytes, and the 134th is still
// written whole.
TEST_F(DimText, CopyingStopsPast400BytesButFinishesAnExpansion) {
  Rec plain(std::string(1000, 'a').c_str(), 0, 0);
  EXPECT_EQ(plain.text(), std::string(401, 'a'));
  Rec many(std::string(500, '#').c_str(), 0, 1.5);
  const std::string got = many.text();
  EXPECT_EQ(got.size(), 402u);  // 134 values of three bytes
  // An override far beyond every field is copied whole (the sanitizer
  // watches the buffer).
  const std::string huge(10000, 'x');
  Rec big("#", 2, 2);
  big.tol(0, 0).over(huge.c_str(), huge.c_str());
  EXPECT_EQ(big.text(), "2" + kOpen + size(100) + huge + kNext + huge + size(100) + kClose);
  // At 399 bytes the first "#" is still expanded, override and all; that passes the limit, so the
  // second adds nothing.
  Rec tail((std::string(399, 'a') + "##").c_str(), 1, 2);
  tail.over(huge.c_str(), nullptr);
  EXPECT_EQ(tail.text(), std::string(399, 'a') + "2 " + huge);
}

// A decimal code is the number of places; a fraction code is 128 plus the power of two, so 1/16
// gives 132. Other steps take a near code: 0.3 becomes 130, a quarter. The sign is ignored, and
// steps above 1 give 0.
TEST_F(DimText, PrecisionCodesFromStepsAndTexts) {
  struct Case {
    double step;
    int32_t rc;
    int code;
  } steps[] = {
      {0.001, 0, 3},   {1.0 / 16, 0, 132}, {1, 0, 0},    {10, 0, 0},    {0.1, 0, 1},     {0.5, 0, 129},
      {0.25, 0, 130},  {-0.01, 0, 2},      {0.3, 0, 130},  {1e-9, 0, 9},  {1e-10, 267, 7}, {0, 267, 7},
  };
  for (const Case& c : steps) {
    // Starting from 7 shows that a failed call leaves the caller's code untouched.
    uint8_t code = 7;
    EXPECT_EQ(dimPrecisionFromStep(c.step, &code), c.rc) << c.step;
    EXPECT_EQ(code, c.code) << c.step;
  }
  struct Text {
    const char* text;
    int32_t rc;
    // Text that is no number fails with 265; a number with no usable step, such as 0, fails with
    // 267.
    int code;
  } texts[] = {{"0.001", 0, 3}, {"1/16", 0, 132}, {"abc", 265, 7}, {"", 265, 7}, {"0", 267, 7}};
  for (const Text& c : texts) {
    uint8_t code = 7;
    EXPECT_EQ(dimPrecisionFromText(c.text, static_cast<int32_t>(std::strlen(c.text)), &code), c.rc) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

// Runs each code to its step and text and back. Code 128 is 1/2 to the power 0, a whole step, and
// so the one case that does not return to itself.
TEST_F(DimText, StepsOfCodesAndTheirTextsReadBack) {
  struct Case {
    uint8_t code;
    double step;
    const char* text;
  } cases[] = {{0, 1, "1"}, {3, 0.001, ".001"}, {132, 1.0 / 16, "1/16"}, {128, 1, "1"}, {129, 0.5, "1/2"}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(dimPrecisionStep(c.code), c.step) << int(c.code);
    const std::string text = dimPrecisionText(c.code);
    EXPECT_EQ(text, c.text) << int(c.code);
    uint8_t back = 0;
    EXPECT_EQ(dimPrecisionFromText(text.c_str(), static_cast<int32_t>(text.size()), &back), 0);
    // A whole step reads back as decimals: 1 is as near a power of ten.
    EXPECT_EQ(back, c.code == 128 ? 0 : c.code) << text;
  }
}

// Three decimals are fixed here, and the zero goes only when it is the whole part: -0.5 gives
// "-.500", while 10.25 keeps its 10.
TEST(DimFeedback, TolerancesDropOnlyALeadingZero) {
  struct Case {
    double tol;
    const char* want;
  } cases[] = {{0.5, ".500"}, {-0.5, "-.500"}, {1.5, "1.500"}, {-1.5, "-1.500"}, {0, ".000"}, {10.25, "10.250"}};
  for (const Case& c : cases) EXPECT_EQ(dimFeedbackTolerance(c.tol), c.want) << c.tol;
}

}  // namespace
