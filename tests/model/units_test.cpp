// Units: the formatters byte for byte, the length and angle parsers, a
// format-then-parse property over every setting, the image block, the class
// "units" and the built-ins as scripts use them.
#include "model/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/class.h"
#include "fe/newbio.h"
#include "tests/model/units_fixture.h"

namespace {

// The marks are single bytes, not UTF-8 sequences; B0 is the degree sign in Latin-1.
const std::string kDeg = "\xB0";
// Stands between the parts of a two-unit length, as between the feet and the inches in 3' 4".
const std::string kSep = "\xAD";

struct FormatCase {
  const char* name;
  uint16_t flags;
  double precision;
  const char* format;
  // Given in inches, the internal unit while the metric flag is off: 1 with the format "mm" is
  // written as 25.4.
  double value;
  // 0 is a plain number, 1 a length and 2 an area. The unit's size is applied once per dimension,
  // so one square inch becomes 25.4 * 25.4 = 645.16 square millimetres.
  int32_t dimension;
  // 255 follows the current settings. The codes 0 and 2 fix the number of decimals, and 130 asks
  // for quarters, whatever the precision is.
  int32_t code;
  std::string want;
};

TEST_F(UnitsTest, FormatTable) {
  // Must come before the settings below: unitParseNames skips words it does not know, so the foot
  // mark would be lost from the format.
  defineFoot();
  const double inf = HUGE_VAL;
  // With feet and inches, 40 becomes 3 feet and 4 inches, while 5 has no foot part. Two-part
  // lengths carry their marks even without kUnitAbbrev; a single unit needs the flag. In quarters
  // 2.3 goes to the nearest, 2 1/4, and 0.5 is reduced to 1/2. Values past 2^31 fall back to a
  // short exponent form in both styles, and NaN prints the same for either sign.
  const FormatCase cases[] = {
      {"default 1.5", 0, 0.001, "\"", 1.5, 1, 255, "1.5"},
      {"default 2", 0, 0.001, "\"", 2.0, 1, 255, "2"},
      {"default .25", 0, 0.001, "\"", 0.25, 1, 255, ".25"},
      {"zero", 0, 0.001, "\"", 0, 1, 255, "0"},
      {"negative", 0, 0.001, "\"", -1.25, 1, 255, "-1.25"},
      {"trailing zeros", kUnitTrailZero, 0.001, "\"", 1.5, 1, 255, "1.500"},
      {"leading zero", kUnitLeadZero, 0.001, "\"", 0.25, 1, 255, "0.25"},
      {"abbreviation", kUnitAbbrev, 0.001, "\"", 1.5, 1, 255, "1.5\""},
      {"rounds half up", 0, 0.01, "\"", 1.0051, 1, 255, "1.01"},
      {"code 2 pads", 0, 0.001, "\"", 1.5, 1, 2, "1.50"},
      {"code 0", 0, 0.001, "\"", 2.4, 1, 0, "2"},
      {"quarters 2.3", 0, 0.001, "\"", 2.3, 1, 130, "2 1/4"},
      {"quarters 0.26", 0, 0.001, "\"", 0.26, 1, 130, "1/4"},
      {"quarters reduce", 0, 0.001, "\"", 0.5, 1, 130, "1/2"},
      {"quarters whole", 0, 0.001, "\"", 3.0, 1, 130, "3"},
      {"fraction flag", kUnitFraction, 1.0 / 16, "\"", 2.5, 1, 255, "2 1/2"},
      {"fraction alone", kUnitFraction, 1.0 / 16, "\"", 0.75, 1, 255, "3/4"},
      {"fraction beyond 2^31", 0, 0.001, "\"", 2.5e9, 1, 130, "2.5e+09"},
      {"decimals beyond 2^31", 0, 0.001, "\"", 3e9 + 0.5, 1, 255, "3e+09"},
      {"foot and inches", 0, 0.001, "' \"", 40, 1, 255, "3'" + kSep + "4\""},
      {"foot under threshold", 0, 0.001, "' \"", 5, 1, 255, "5"},
      {"foot, inch abbreviation", kUnitAbbrev, 0.001, "' \"", 5, 1, 255, "5\""},
      {"foot and fraction", kUnitFraction, 0.25, "' \"", 36.5, 1, 255, "3'" + kSep + "1/2\""},
      {"area, last unit only", kUnitAbbrev, 0.001, "' \"", 2.5, 2, 255, "2.5"},
      {"area in millimetres", 0, 0.01, "mm", 1, 2, 255, "645.16"},
      {"length in millimetres", kUnitAbbrev, 0.01, "mm", 1, 1, 255, "25.4mm"},
      {"infinity", 0, 0.001, "\"", inf, 1, 255, "INF"},
      {"negative infinity", 0, 0.001, "\"", -inf, 1, 255, "-INF"},
      {"NaN", 0, 0.001, "\"", std::nan(""), 1, 255, "-NAN"},
      {"negative NaN", 0, 0.001, "\"", -std::nan(""), 1, 255, "-NAN"},
      {"plain number", kUnitAbbrev, 0.001, "mm", 2.5, 0, 255, "2.5"},
  };
  for (const FormatCase& c : cases) {
    settings(c.flags, c.precision, c.format);
    unitCurrent()->flags = c.flags;  // the precision may have set the fraction flag
    EXPECT_EQ(format(c.value, c.dimension, c.code), c.want) << c.name;
  }
}

TEST_F(UnitsTest, FormatBoundsTheBuffer) {
  // Room for three characters and the terminator: the text is cut, not refused.
  char buffer[4];
  unitValueToStr(12345.5, 1, buffer, sizeof buffer, 255, nullptr, -1);
  EXPECT_STREQ(buffer, "123");
  // With one byte there is space just for the terminator, which must still be written.
  char one[1] = {'x'};
  unitValueToStr(1, 1, one, sizeof one, 255, nullptr, -1);
  EXPECT_EQ(one[0], '\0');
}

TEST_F(UnitsTest, Angles) {
  struct Case {
    double degrees;
    // -1 writes degrees, minutes and seconds but leaves out trailing zero parts: 45.5 has no
    // seconds. Type 0 stops at degrees and 1 at minutes, while 3 and 4 write decimal degrees with
    // one and two places.
    int32_t type;
    std::string want;
  } cases[] = {
      {45, -1, "45" + kDeg},
      {45, 4, "45.00" + kDeg},
      {45.5, -1, "45" + kDeg + " 30'"},
      {45.5 + 15.0 / 3600, -1, "45" + kDeg + " 30' 15\""},
      {-90, 0, "-90" + kDeg},
      {12.25, 1, "12" + kDeg + " 15'"},
      {12.34, 3, "12.3" + kDeg},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // The formatter takes turns, not degrees, so 45 goes in as 0.125.
    unitAngleToStr(c.degrees / 360, buffer, sizeof buffer, c.type);
    EXPECT_EQ(std::string(buffer), c.want) << c.degrees << " type " << c.type;
  }
}

struct ParseCase {
  const char* text;
  const char* format;
  // Inches for lengths and degrees for angles. A failing case expects 0, since the parsers store 0
  // on error.
  double want;
  int rc;
};

TEST_F(UnitsTest, ParseLengths) {
  defineFoot();
  // A bare number takes the display unit, so "2" in mm is 2 / 25.4 inches, and after a foot part
  // it takes the next unit: 3'4 is 36 + 4. The result must be a length or a plain number: 2"*3" is
  // an area and (1+1)/2" an inverse length, so both fail, while 2"/1" is the plain number 2. "1in"
  // fails because "in" is not one of the inch's names.
  const ParseCase cases[] = {
      {"2", "mm", 2 / 25.4, 0},
      {"2", "\"", 2, 0},
      {"4 1/2", "\"", 4.5, 0},
      {"3' 4 1/2\"", "' \"", 40.5, 0},
      {"3'4", "' \"", 40, 0},
      {"3 feet + 2", "' \"", 38, 0},
      {"25.4mm + 1", "\"", 2, 0},
      {"1in", "\"", 0, kExprNameAfterOperand},
      {"1 inch", "mm", 1, 0},
      {"2*3\"", "\"", 6, 0},
      {"(1+1)/2\"", "\"", 0, kExprBadLength},
      {"2/", "\"", 0, kUnitBadNumber},
      {"2/0", "\"", 0, kUnitBadNumber},
      {"2\"*3\"", "\"", 0, kExprBadLength},
      {"2\"/1\"", "\"", 2, 0},
  };
  for (const ParseCase& c : cases) {
    settings(0, 0.001, c.format);
    // Starts at -1 so that an expected 0 proves the parser wrote its result.
    double v = -1;
    EXPECT_EQ(aStringToLength(c.text, static_cast<int32_t>(std::strlen(c.text)), &v), c.rc) << c.text;
    EXPECT_NEAR(v, c.want, 1e-12) << c.text;
  }
}

TEST_F(UnitsTest, ParseAngles) {
  // Bare numbers are degrees, and minutes and seconds add to them: 10 degrees and 36 seconds make
  // 10 + 36 / 3600 = 10.01. Literals are split after B0 where a hex digit follows, or it would
  // join the escape.
  const ParseCase cases[] = {
      {"45", nullptr, 45, 0},
      {"45\xB0" "30'", nullptr, 45.5, 0},
      {"10\xB0 0' 36\"", nullptr, 10.01, 0},
      {"90-45\xB0", nullptr, 45, 0},
      {"1/2", nullptr, 0.5, 0},
      {".5", nullptr, 0.5, 0},
      {"45\xB0/", nullptr, 0, kExprSyntax},
      {"'", nullptr, 0, kExprSyntax},
  };
  for (const ParseCase& c : cases) {
    double v = -1;
    EXPECT_EQ(aStringToAngle(c.text, static_cast<int32_t>(std::strlen(c.text)), &v), c.rc) << c.text;
    // The parser returns turns, so the result is scaled by 360 before comparing.
    EXPECT_NEAR(v * 360, c.want, 1e-9) << c.text;
  }
  // A length operand with the degree mark is read as an angle.
  double v;
  // Unlike aStringToAngle, this returns degrees: 30 degrees and 30 minutes give 30.5, not a
  // fraction of a turn.
  ASSERT_EQ(aCS2V("30\xB0" "30'", 6, 0, &v), 0);
  EXPECT_NEAR(v, 30.5, 1e-12);
}

// Every setting: formatting a value and reading the text back lands within
// half a step of the display unit.
TEST_F(UnitsTest, FormatThenParseWithinHalfAStep) {
  // A fixed seed repeats the same values on every run, so a failure can be reproduced.
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> values(-2000, 2000);
  std::vector<double> steps;
  // Decimal steps from 1 down to 0.000001, then binary ones from 1/2 to 1/64, to cover both
  // decimal and fraction output.
  for (int d = 0; d <= 6; ++d) steps.push_back(std::pow(10.0, -d));
  for (int k = 1; k <= 6; ++k) steps.push_back(std::ldexp(1.0, -k));
  for (const char* display : {"\"", "mm"}) {
    for (double step : steps) {
      for (uint16_t abbrev : {uint16_t{0}, uint16_t{kUnitAbbrev}}) {
        settings(0, step, display);  // selects fractions for powers of two
        unitCurrent()->flags |= abbrev;
        // The step is in display units, while the comparison is in inches. A step of 0.01 mm
        // allows 0.005 / 25.4, about 0.0002 inch. Compute it after settings(), because unitDefault
        // depends on the chosen display unit.
        const double halfStep = step / 2 * unitDefault(1);
        for (int k = 0; k < 300; ++k) {
          const double value = values(rng);
          char text[256];
          unitLengthToStr(value, text, sizeof text, 255);
          double back;
          ASSERT_EQ(aStringToLength(text, static_cast<int32_t>(std::strlen(text)), &back), 0) << text;
          // The small extra terms absorb floating-point error when a value falls almost exactly
          // midway between two steps.
          EXPECT_LE(std::fabs(back - value), halfStep * (1 + 1e-9) + 1e-12) << text << " step " << step << " value " << value;
        }
      }
    }
  }
}

TEST_F(UnitsTest, UnitTableAndNames) {
  EXPECT_EQ(unitCount(), 2);
  EXPECT_STREQ(unitAbbrev(0), "\"");
  EXPECT_STREQ(unitAbbrev(1), "mm");
  // One place more than the limit, for the -1 that ends the list.
  int32_t list[kUnitMaxListed + 1];
  // 28 is the length of the text. Names match in any case, the unknown word is skipped, and the
  // list keeps the order given rather than that of the unit table.
  unitParseNames("MILLIMETERS nonsense inch mm", 28, list);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 0);
  EXPECT_EQ(list[2], -1) << "at most two units";
  // Defining names equal to an existing unit's replaces it.
  ASSERT_EQ(run("(Inch Inches \") 2 aDefUnit"), "");
  EXPECT_EQ(unitCount(), 2);
  // Unit 0 was replaced in place: its size went from 1 to 2, and the match ignored case. Settings
  // that refer to units by number now use the new size.
  EXPECT_EQ(unitSize(0), 2);
}

// Builds the stored form: a four-byte count, then 20 bytes per unit (name offset, size in inches,
// size in millimetres), then the names with their terminators. Offsets count from the start of the
// block, so with one unit the name begins at 4 + 20 = 24.
std::vector<uint8_t> block(const std::vector<std::pair<std::string, double>>& units) {
  std::vector<uint8_t> b(4 + 20 * units.size());
  // Just the low byte of the count is filled in, which limits this helper to 255 units.
  b[0] = static_cast<uint8_t>(units.size());
  uint32_t offset = static_cast<uint32_t>(b.size());
  for (size_t k = 0; k < units.size(); ++k) {
    std::memcpy(&b[4 + 20 * k], &offset, 4);
    double mm = units[k].second * 25.4;
    std::memcpy(&b[8 + 20 * k], &units[k].second, 8);
    std::memcpy(&b[16 + 20 * k], &mm, 8);
    offset += static_cast<uint32_t>(units[k].first.size() + 1);
  }
  for (const auto& u : units) b.insert(b.end(), u.first.c_str(), u.first.c_str() + u.first.size() + 1);
  return b;
}

TEST_F(UnitsTest, ImageBlockIsCheckedBeforeUse) {
  // 24 bytes of count and record plus 14 of name make 38, the size against which the damaged
  // copies below go wrong.
  const std::vector<uint8_t> good = block({{"yard yards yd", 36}});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  // Two records would need 4 + 40 = 44 bytes, more than the block holds.
  std::vector<uint8_t> bigCount = good;
  bigCount[0] = 2;
  // The count becomes 0x80000001: negative if read as signed, and times 20 it wraps in 32 bits to
  // 20, the size of a single record. A size check done in 32 bits would let it pass.
  std::vector<uint8_t> hugeCount = good;
  hugeCount[3] = 0x80;
  std::vector<uint8_t> outside = good;
  outside[4] = 200;
  std::vector<uint8_t> noNul = good;
  // The name now runs up to the last byte without a terminator, so reading it as a C string would
  // leave the block.
  noNul.pop_back();
  const Case cases[] = {{"good", good, true},          {"empty", {}, false},
                        {"count beyond", bigCount, false}, {"huge count", hugeCount, false},
                        {"name outside", outside, false},  {"no terminator", noNul, false}};
  for (const Case& c : cases) {
    // Taken anew for each case, because the good block adds a unit that stays. A rejected block
    // must add nothing.
    const int32_t before = unitCount();
    EXPECT_EQ(unitReadBlock(c.bytes), c.ok) << c.name;
    EXPECT_EQ(unitCount(), before + (c.ok ? 1 : 0)) << c.name;
  }
  // The yard follows inch and millimetre as number 2, and the last of its names serves as the
  // abbreviation.
  EXPECT_STREQ(unitAbbrev(2), "yd");
  EXPECT_EQ(unitSize(2), 36);
}

TEST_F(UnitsTest, ImagePreparationWritesTheTableBack) {
  defineFoot();
  const std::string path = ::testing::TempDir() + "/kx_units.feb";
  ASSERT_EQ(feBWrite(path.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The block as the table holds it: count, records, names.
  std::vector<uint8_t> want = {3, 0, 0, 0};
  const std::vector<std::pair<std::string, std::pair<double, double>>> units = {
      {"inch inches \"", {1, 25.4}}, {"millimeter millimeters mm", {0.03937007874015748, 1}}, {"foot feet '", {12, 12 * 25.4}}};
  // The first name follows the count and three records, at 64. The next two start at 64 + 14 = 78
  // and 78 + 26 = 104.
  uint32_t offset = 4 + 20 * 3;
  for (const auto& u : units) {
    // Written low byte first by hand, so the expected bytes do not depend on the host's byte
    // order.
    for (int k = 0; k < 4; ++k) want.push_back(static_cast<uint8_t>(offset >> (8 * k)));
    for (double d : {u.second.first, u.second.second}) {
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      for (int k = 0; k < 8; ++k) want.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    }
    offset += static_cast<uint32_t>(u.first.size() + 1);
  }
  for (const auto& u : units) want.insert(want.end(), u.first.c_str(), u.first.c_str() + u.first.size() + 1);
  // The block is searched for anywhere in the image, so this does not depend on what else is
  // stored or where.
  EXPECT_NE(image.find(std::string(want.begin(), want.end())), std::string::npos);
  std::remove(path.c_str());

  // Empties the table first, so the three units counted afterwards come from the block alone.
  unitClose();
  EXPECT_TRUE(unitReadBlock(want));
  ASSERT_EQ(unitCount(), 3);
  EXPECT_STREQ(unitNames(2), "foot feet '");
  EXPECT_EQ(unitSize(2), 12);
}

TEST_F(UnitsTest, ClassAttributes) {
  EXPECT_EQ(run("aUnits /format get"), "\"");
  EXPECT_EQ(run("aUnits /precision get"), "0.001");
  // Setting the precision also decides the style: 0.125 is a power of two and turns fractions on,
  // and 0.01 turns them off again.
  ASSERT_EQ(run("aUnits /precision 0.125 put aUnits /fraction get"), "true");
  EXPECT_EQ(unitCurrent()->digits, 1);
  ASSERT_EQ(run("aUnits /precision 0.01 put aUnits /fraction get"), "false");
  EXPECT_EQ(unitCurrent()->digits, 2);
  // A precision of 0 is raised to the smallest allowed, 1e-9; the odd digits come from printing
  // with 17 places.
  ASSERT_EQ(run("aUnits /precision 0 put aUnits /precision get"), "1.0000000000000001e-09");
  // "cm" is not a defined unit and is dropped, and reading back gives abbreviations instead of the
  // names put in.
  ASSERT_EQ(run("aUnits /format (mm inch cm) put aUnits /format get"), "mm \"");
  ASSERT_EQ(run("aUnits /lead0 true put aUnits /lead0 get"), "true");
  EXPECT_EQ(unitGetFlags(), kUnitLeadZero);
  int rc = 0;
  run("aUnits /bogus get", &rc);
  EXPECT_EQ(rc, 281);
  run("aUnits /internal 1 put", &rc);
  EXPECT_EQ(rc, 281);
}

TEST_F(UnitsTest, BuiltIns) {
  // Settings carry over from case to case, so the order matters: 25.4 converts to 1 only because
  // the case before it switched metric on, and the script then switches it off. The last case
  // changes the length precision and has to stay last. An unreadable angle gives 0 without an
  // error.
  struct Case {
    const char* script;
    std::string want;
  } cases[] = {
      {"0.02 aScaleToString", "1:50"},
      {"4 aScaleToString", "4:1"},
      {"1.5 aLengthToString", "1.5"},
      {"2.25 0 aCV2S", "2.25"},
      {"(2 1/2) 1 aCS2V", "2.5"},
      {"(1+1) aStringToLength", "2"},
      {"0.125 aAngleToString", "45" + kDeg},
      {"(90) aStringToAngle", "0.25"},
      {"(bad\xB0) aStringToAngle", "0"},
      {"[/value 2.5 /fraction true /precflag 130 /abrv true] aValueToString", "2 1/2"},
      {"[/value 2.5 /precflag 130 /abrv true /dimension 1] aValueToString", "2.625\""},
      {"[/value 1 /dimension 2 /format (mm)] aValueToString", "645.16"},
      {"[/string (1 1/2) /dimension 1] aStringToValue", "1.5"},
      {"[/string (25.4) /format (mm) /dimension 1] aStringToValue 1000 mul round cvi", "1000"},
      {"true aSetMM aGetMM", "true"},
      {"25.4 aCnvtInternal false aSetMM", "1"},
      {"1 2 0.1 aAngleSetParams aAngleGetParams", "0.10000000000000001"},
      {"[/precision 0.5 /trail0 true] aLengthSetParams 1.25 aLengthToString", "1 1/2"},
  };
  for (const Case& c : cases) {
    // run() reports the top of the stack, so a script that pushed nothing would otherwise show the
    // previous case's result.
    feExecute("clear");
    EXPECT_EQ(run(c.script), c.want) << c.script;
  }
  // 269 answers an operand or a value of the wrong type, 280 a key without a value and 281 an
  // unknown key.
  struct Fail {
    const char* script;
    int rc;
  } fails[] = {
      {"(2\"*3\") aStringToLength", kExprBadLength},
      {"5 aLengthSetParams", 269},
      {"[/precision] aLengthSetParams", 280},
      {"[/colour 1] aValueToString", 281},
      {"[/precision (x)] aLengthSetParams", 269},
  };
  for (const Fail& f : fails) {
    int rc = 0;
    run(f.script, &rc);
    EXPECT_EQ(rc, f.rc) << f.script;
  }
}

TEST_F(UnitsTest, ThresholdAndMetric) {
  defineFoot();
  settings(0, 0.001, "' \"");
  EXPECT_EQ(format(40, 1, 255), "3'" + kSep + "4\"");
  run("4 aUnitThreshold");  // a foot part is written only above 3.5 feet
  // 40 inches are 3.33 feet, under the limit, so they stay inches; 48 are exactly 4 feet, and the
  // zero inches are still written.
  EXPECT_EQ(format(40, 1, 255), "40");
  EXPECT_EQ(format(48, 1, 255), "4'" + kSep + "0\"");

  settings(0, 0.001, "mm");
  unitSetMetric(1);
  // With metric on, the internal unit is the millimetre, so the same display unit now has size 1
  // instead of 1 / 25.4.
  EXPECT_EQ(unitDefault(1), 1);
  EXPECT_EQ(unitCorrection(), 25.4);
  double v[2] = {25.4, 50.8};
  // The conversion works in place and returns the array it was given.
  EXPECT_EQ(unitCnvtInternalV(2, v), v);
  EXPECT_EQ(v[1], 2);
  double m[16];
  EXPECT_EQ(unitConvXform(0, m), 0);
  EXPECT_EQ(m[0], 25.4);
  // With the argument 1 the factor stays 1 although metric is still on.
  EXPECT_EQ(unitConvXform(1, m), 1);
  EXPECT_EQ(m[0], 1);
}

// What the IGES plug-ins ask: the metric flag, directly or through the
// conversion of 1.0 (inches stay, millimetres become 1 / 25.4).
TEST_F(UnitsTest, PluginMetricQueries) {
  for (int32_t metric : {0, 1}) {
    unitSetMetric(metric);
    int32_t flag = -1;
    // The return value is 1 in both states; the flag itself comes back through the pointer.
    EXPECT_EQ(aGetMM(&flag), 1);
    EXPECT_EQ(flag, metric);
    double result = 0;
    EXPECT_DOUBLE_EQ(aCnvtInternal(1.0, &result), metric ? 0.03937007874015748 : 1.0);
    EXPECT_EQ(result, aCnvtInternal(1.0, &result));
  }
  unitSetMetric(0);
}

TEST_F(UnitsTest, DocumentHook) {
  Units doc{};
  unitPutPrecision(unitCurrent(), 0.01);
  // Code 1 copies the current settings into the record, 4 makes that record the current one, and 2
  // detaches it again.
  unitsDocHook(1, &doc);
  EXPECT_EQ(doc.precision, 0.01);
  EXPECT_EQ(doc.cls, 0) << "the record keeps its own header";
  doc.flags = kUnitAbbrev;
  unitsDocHook(4, &doc);
  EXPECT_EQ(unitCurrent(), &doc);
  EXPECT_EQ(format(1, 1, 255), "1\"");
  // Needed before the test ends: doc is a local, and the current settings would otherwise point at
  // a dead object.
  unitsDocHook(2, &doc);
  EXPECT_NE(unitCurrent(), &doc);
  EXPECT_EQ(unitDocObject(&doc)->cls, objFindClass("units"));
}

}  // namespace

namespace {

// What a document stores and reads back, without the document: each value
// read from the variables as written restores the settings.
TEST_F(UnitsTest, PreferenceVariablesRoundTrip) {
  defineFoot();
  // The precision 1/16 also sets the fraction flag, so the stored set covers a flag that was not
  // passed in.
  settings(kUnitAbbrev | kUnitTrailZero, 1.0 / 16, "' \"");
  unitSetMetric(1);
  const char* names[] = {"$UNITS", "$TRAIL0", "$LEAD0", "$UFRAC", "$UABRV", "$UPREC", "$INTUNITS"};
  std::vector<UnitPrefValue> stored;
  for (const char* n : names) {
    UnitPrefValue v;
    ASSERT_EQ(unitPrefGet(n, &v), 0) << n;
    stored.push_back(v);
  }
  EXPECT_EQ(stored[0].text, "' \"");
  // A copy by value, as the record itself is overwritten next.
  const Units before = *unitCurrent();
  // Moves the units, flags, precision and metric setting away from the stored ones, so a variable
  // that restored nothing would show up.
  settings(0, 0.5, "mm");
  unitSetMetric(0);
  for (size_t k = 0; k < stored.size(); ++k) ASSERT_EQ(unitPrefApply(names[k], stored[k]), 0) << names[k];
  // Compares the whole record, so values derived from the variables, such as digits, have to be
  // restored too.
  EXPECT_EQ(std::memcmp(unitCurrent(), &before, sizeof before), 0);
  EXPECT_EQ(unitGetMetric(), 1);

  UnitPrefValue tiny;
  // Stored values get the same lower limit as the class attribute: 1e-12 becomes 1e-9, which means
  // nine digits.
  tiny.number = 1e-12;
  ASSERT_EQ(unitPrefApply("$UPREC", tiny), 0);
  EXPECT_EQ(unitCurrent()->precision, 1e-9);
  EXPECT_EQ(unitCurrent()->digits, 9);
  UnitPrefValue v;
  EXPECT_EQ(unitPrefGet("$OTHER", &v), -1);
}

}  // namespace
