// The Claris CAD conversion's maps: the pen table by midpoints, line fonts,
// colours, arrow kinds, justification, and the characters of a text with
// its paragraph breaks.
#include "plugins/CadImport/cadconvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The cases sit close to either side of a boundary: 0.00349 gives 0 and 0.0035 gives 1. The float
// entries change slightly when widened to double: 0.036f is about 0.0359999985, just below the
// tie, and must still give 6.
TEST(CadConvertMaps, LineWidthsTakeThePenOfTheirMidpointAndATieTheWiderOne) {
  const struct {
    double inches;
    int32_t index;
  } cases[] = {
      {0.0, 0},      {0.002, 0},     {0.00349, 0}, {0.0035, 1}, {0.0074, 1}, {0.0075, 2}, {0.013, 3},
      {0.0179, 3},   {0.0197, 4},    {0.018, 4},   {0.026, 5},  {0.0359, 5}, {0.036, 6}, {0.0394, 6},
      {0.04499, 6},  {0.045, 7},     {1.0, 7},     {-1.0, 0}, {0.013f, 3}, {0.036f, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(cadLineWidthIndex(c.inches), c.index) << c.inches;
}

TEST(CadConvertMaps, FontsColoursArrowsAndJustification) {
  CadObject plain{};
  EXPECT_EQ(cadLineFontNo(&plain), 0);
  plain.dashCode = 2;
  EXPECT_EQ(cadLineFontNo(&plain), 0) << "the code counts only with the dash flag";
  // Codes outside 1 to 6 are covered too: 0 and -3 get font 5, the same as code 4.
  const int32_t fonts[][2] = {{1, 6}, {2, 4}, {3, 7}, {4, 5}, {5, 12}, {6, 6}, {0, 5}, {-3, 5}};
  for (const auto& f : fonts) {
    CadObject dashed{};
    dashed.dash = 1;
    dashed.dashCode = static_cast<int16_t>(f[0]);
    EXPECT_EQ(cadLineFontNo(&dashed), f[1]) << f[0];
  }
  // The last entry, 9, lies past the listed colours and gives 0; the tables below probe values
  // outside their range in the same way.
  const int32_t colours[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 3}, {5, 5}, {6, 2}, {7, 4}, {8, 6}, {9, 0}};
  for (const auto& c : colours) EXPECT_EQ(cadColorNo(c[0]), c[1]) << c[0];
  const int32_t arrows[][2] = {{0, 1}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 4}, {7, 6}, {8, 1}};
  for (const auto& a : arrows) EXPECT_EQ(cadArrowType(a[0]), a[1]) << a[0];
  const int32_t justs[][2] = {{0, 0}, {1, 3}, {2, 2}, {-1, 1}, {-2, 0}, {3, 0}};
  for (const auto& j : justs) EXPECT_EQ(cadJustification(j[0]), j[1]) << j[0];
}

TEST(CadConvertText, LineEndsAndTabsBecomeSpacesAndEachLineEndStartsAParagraph) {
  const struct {
    const char* in;
    const char* out;
    std::vector<int32_t> breaks;
  } cases[] = {
      {"AB\rCD\tE", "AB CD E", {3}},
      {"A\nB\r\nC", "A B  C", {2, 4, 5}},
      {"\r", " ", {1}},
      {"plain", "plain", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    const std::string in = c.in;
    // The output has exactly the input's length, since each character is replaced by one
    // character. The filler shows any position left unwritten.
    std::string out(in.size(), '?');
    std::vector<int32_t> breaks(in.size() + 1, -1);
    const int32_t n = cadTextPrepare(in.data(), static_cast<int32_t>(in.size()), out.data(), breaks.data());
    EXPECT_EQ(out, c.out) << c.in;
    // The return value is the number of breaks. Each is the index just after a line end, and
    // "\r\n" counts as two: in "A\nB\r\nC" the ends at 1, 3 and 4 give 2, 4 and 5.
    breaks.resize(static_cast<size_t>(n));
    EXPECT_EQ(breaks, c.breaks) << c.in;
  }
}

}  // namespace
