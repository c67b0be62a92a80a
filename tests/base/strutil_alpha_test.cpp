// Name ordering with digit runs compared by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/strutil.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(AlphaCmp, OrdersDigitRunsByValue) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"a2", "a10", -1},
      {"name9", "name10", -1},
      {"Layer 10", "layer 9", 1},
      {"x10a", "x9a", -1},  // a letter after the digits: characters decide
      {"10", "9", -1},      // a difference at the first character is a character difference
      {"a7", "a07", -1},    // a leading zero makes the run longer
      {"a007", "a7", 1},
      {"ABC", "abc", 0},
      {"abc", "abcd", -1},  // the text that ends first orders first
      {"abd", "abc", 1},
      {"a_", "aB", -1},  // folded to lower case: '_' sorts before 'b'
      {"", "", 0},
      // 25-digit runs would overflow any integer.
      {"v1234567890123456789012345", "v1234567890123456789012346", -1},
      {"v9999999999999999999999999", "v10000000000000000000000000", -1},
      {"v100000000000000000000000000", "v99999999999999999999999999", 1},
      {"v5555555555555555555555555", "v5555555555555555555555555", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(alphacmp(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(alphacmp(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(AlphaCmp, CountLimitsTheComparison) {
  EXPECT_EQ(alphancmp("abcX", "ABCY", 3), 0);
  EXPECT_LT(alphancmp("abcX", "ABCY", 4), 0);
  // The run is cut at the n-th character: "9" against "10".
  EXPECT_LT(alphancmp("a9", "a10z", 3), 0);
  // Without the limit the "10" run is followed by a letter.
  EXPECT_GT(alphancmp("a9", "a10z", 4), 0);
}

TEST(AlphaCmp, SortComparatorIsTotal) {
  std::vector<const char*> names = {"Part10", "part2", "Part2", "part1", "PART10", "part02"};
  std::qsort(names.data(), names.size(), sizeof(const char*), alphaSortCmp);
  const std::vector<std::string> want = {"part1", "Part2", "part2", "part02", "PART10", "Part10"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), want);
}

TEST(AlphaCmp, EqualityNeedsTheSameLength) {
  EXPECT_TRUE(alphaEq("Screen", "sCREEN"));
  EXPECT_FALSE(alphaEq("a1", "a01"));
  EXPECT_FALSE(alphaEq("abc", "abd"));
  // Script strings are views: nothing past their length is read.
  const char buf[] = "OFFSET";
  EXPECT_TRUE(alphaEq(std::string_view(buf, 3), "off"));
}

}  // namespace
