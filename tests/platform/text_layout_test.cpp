/*
 * Checks how text is broken into lines, measured and placed within a rectangle. Most cases use a
 * fake measure of 7 pixels per character and fixed line facts, so each expected number can be
 * worked out by hand without a font. A parameterised table covers wrapping, prefixes, tabs,
 * ellipsis and vertical alignment; separate tests cover horizontal placement, underlines, tab runs
 * and extreme coordinates. The last test repeats the wrapping rules with the metrics of a real
 * font.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/font_internal.h"
#include "platform/win/gdi_text.h"

namespace {

namespace pf = platform::font;

// Matters to the real-font test at the end, which asserts it; the tests built on sevenEach need no
// font.
const bool pinned = setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1) == 0;

// Every character 7 pixels wide, lines 16 high with 2 of external leading,
// tab stops every 56 pixels.
const pf::LayoutFacts kFacts{16, 2, 56};
// Counts each byte, a tab or blank included, so an unexpanded "a\tb" measures 21.
int32_t sevenEach(std::string_view s) { return 7 * static_cast<int32_t>(s.size()); }

struct Case {
  const char* name;
  const char* text;
  int32_t width;  // of the rectangle, which starts at (10, 20) and is 40 high
  UINT format;
  std::vector<std::string> lines;
  // The value returned for the layout: the height of the lines, plus the vertical offset when the
  // text is centred or at the bottom. One 16-pixel line centred in 40 gives (40 - 16) / 2 + 16 =
  // 28.
  int32_t result;
  // Follows the widest line and not the rectangle: "one two" is 7 characters, hence 49 even in a
  // box of 60.
  int32_t calcRight;  // bounds.right - bounds.left
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of a dump
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DrawTextLayout : public ::testing::TestWithParam<Case> {};

TEST_P(DrawTextLayout, LinesHeightAndBounds) {
  const Case& c = GetParam();
  RECT rc{10, 20, 10 + c.width, 60};
  pf::Layout l = pf::layoutText(c.text, rc, c.format, kFacts, sevenEach);
  std::vector<std::string> lines;
  for (const pf::LayoutLine& line : l.lines) lines.push_back(line.text);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(l.result, c.result);
  EXPECT_EQ(l.bounds.left, 10);
  EXPECT_EQ(l.bounds.top, 20);
  EXPECT_EQ(l.bounds.right - l.bounds.left, c.calcRight);
  // The bounds keep the top of the rectangle and grow by one step per line. They leave out the
  // vertical offset that the result includes, so the centred case has a result of 28 but bounds 16
  // high.
  int32_t step = 16 + ((c.format & DT_EXTERNALLEADING) ? 2 : 0);
  EXPECT_EQ(l.bounds.bottom - l.bounds.top, step * int32_t(c.lines.size()));
}

constexpr UINT WB = DT_WORDBREAK;
// The 13 characters of "one two three" take 91 pixels, so a width of 91 holds them and 90 wraps.
// Blanks at a break count towards neither line, while leading ones do: "  aa" is 28. An expanded
// tab moves "b" to 56, ending at 63. In a width of 50 seven characters fit, so the ellipsis leaves
// four letters and three dots.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawTextLayout,
    ::testing::Values(
        Case{"WrapsAtBlanks", "one two three", 60, WB, {"one two", "three"}, 32, 49},
        Case{"LongWordOverflows", "one two three", 20, WB, {"one", "two", "three"}, 48, 35},
        Case{"WideEnoughStaysWhole", "one two three", 91, WB, {"one two three"}, 16, 91},
        Case{"OneShortOfFitting", "one two three", 90, WB, {"one two", "three"}, 32, 49},
        Case{"BlanksAtTheBreakGo", "aa    bb", 20, WB, {"aa", "bb"}, 32, 14},
        Case{"LeadingBlanksStay", "  aa bb", 30, WB, {"  aa", "bb"}, 32, 28},
        Case{"NoWrapWithoutWordBreak", "one two three", 20, 0, {"one two three"}, 16, 91},
        Case{"LineBreaksOfEveryKind", "a\r\nb\nc\rd", 100, 0, {"a", "b", "c", "d"}, 64, 7},
        Case{"EmptyLinesCount", "a\n\nb", 100, WB, {"a", "", "b"}, 48, 7},
        Case{"FinalBreakAddsNoLine", "ab\n", 100, 0, {"ab"}, 16, 14},
        Case{"EmptyText", "", 100, WB, {}, 0, 0},
        Case{"SingleLineKeepsBreaks", "a\nb", 100, DT_SINGLELINE | WB, {"a\nb"}, 16, 21},
        Case{"ExternalLeading", "one two three", 60, WB | DT_EXTERNALLEADING, {"one two", "three"}, 36, 49},
        Case{"PrefixesRemoved", "&File && &Edit&", 200, 0, {"File & Edit"}, 16, 77},
        Case{"NoPrefix", "&File", 200, DT_NOPREFIX, {"&File"}, 16, 35},
        Case{"TabsExpand", "a\tb", 200, DT_EXPANDTABS, {"a\tb"}, 16, 63},
        Case{"TabsPlainWithoutExpand", "a\tb", 200, 0, {"a\tb"}, 16, 21},
        Case{"EndEllipsis", "abcdefghij", 50, DT_SINGLELINE | DT_END_ELLIPSIS, {"abcd..."}, 16, 49},
        Case{"EllipsisOnlyWhenTooWide", "abcdefg", 50, DT_SINGLELINE | DT_END_ELLIPSIS, {"abcdefg"}, 16, 49},
        Case{"VerticalCentre", "abc", 100, DT_SINGLELINE | DT_VCENTER, {"abc"}, 28, 21},
        Case{"Bottom", "abc", 100, DT_SINGLELINE | DT_BOTTOM, {"abc"}, 40, 21},
        Case{"VCentreNeedsSingleLine", "abc", 100, DT_VCENTER, {"abc"}, 16, 21},
        Case{"CalcRectIgnoresVCentre", "abc", 100, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT, {"abc"}, 16, 21}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawTextLayoutPlacement, AlignmentTabsAndUnderlines) {
  RECT rc{0, 0, 100, 40};
  struct Case {
    UINT format;
    int32_t x;
  } cases[] = {{DT_LEFT, 0}, {DT_CENTER, 39}, {DT_RIGHT, 79}};
  // The ampersand is removed first, so "abc" is 21 wide: centred it starts at (100 - 21) / 2 = 39,
  // right-aligned at 100 - 21 = 79. The underline index counts in the stripped text, where 'b' is
  // 1.
  for (const Case& c : cases) {
    pf::Layout l = pf::layoutText("a&bc", rc, c.format | DT_SINGLELINE, kFacts, sevenEach);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].x, c.x) << c.format;
    EXPECT_EQ(l.lines[0].underline, std::vector<int32_t>{1});
  }
  // Lines stack by the step; the ellipsis drops underlines it cut away.
  pf::Layout l = pf::layoutText("ab\ncd&efghijkl", rc, DT_END_ELLIPSIS | DT_EXTERNALLEADING, kFacts, sevenEach);
  ASSERT_EQ(l.lines.size(), 2u);
  // The second line starts one step down, 16 + 2. Its ten characters take 70 of the 100 pixels, so
  // the ellipsis flag changes nothing.
  EXPECT_EQ(l.lines[1].y, 18);
  EXPECT_EQ(l.lines[1].text, "cdefghijkl");
  // Fifteen characters need 105 pixels and fourteen fit, so eleven letters and three dots remain;
  // the underlined 'q' is among those cut.
  l = pf::layoutText("cdefghijklmnop&q", rc, DT_END_ELLIPSIS, kFacts, sevenEach);
  EXPECT_EQ(l.lines[0].text, "cdefghijklm...");
  EXPECT_TRUE(l.lines[0].underline.empty());

  // Runs between expanded tabs start at the stops.
  std::vector<std::pair<int32_t, std::string>> runs;
  // "ab" ends at 14 and the tab moves on to 56; "c" ends at 63, and two tabs go through 112 to
  // 168. The empty stretch between those two tabs is not reported as a run. The return value is
  // the end of the last run, 168 + 7.
  int32_t w = pf::walkRuns("ab\tc\t\td", DT_EXPANDTABS, kFacts, sevenEach,
                           [&](int32_t x, size_t, std::string_view r) { runs.emplace_back(x, std::string(r)); });
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, std::string>>{{0, "ab"}, {56, "c"}, {168, "d"}}));
  EXPECT_EQ(w, 175);
}

TEST(DrawTextLayoutPlacement, ExtremeRectanglesDoNotOverflow) {
  const RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  pf::Layout l = pf::layoutText("one two", huge, DT_CENTER | DT_WORDBREAK, kFacts, sevenEach);
  ASSERT_EQ(l.lines.size(), 1u);
  // The width of this rectangle is 2^32 - 1, too large for 32 bits. Its edges add up to -1, so a
  // 49-pixel line starts at (-1 - 49) / 2 = -25.
  EXPECT_EQ(l.lines[0].x, -25);  // centred on the origin
  l = pf::layoutText("x", huge, DT_SINGLELINE | DT_BOTTOM, kFacts, sevenEach);
  EXPECT_EQ(l.lines[0].y, INT32_MAX - 16);
  // The distance from the top edge to the bottom of the text does not fit in int32_t, so the
  // result stops at the maximum.
  EXPECT_EQ(l.result, INT32_MAX) << "held to the range";
}

TEST(DrawTextLayoutRealFont, WrapHeightsFollowTheFont) {
  ASSERT_TRUE(pinned);
  LOGFONTA lf;
  lf.lfHeight = -13;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT h = CreateFontIndirectA(&lf);
  ASSERT_TRUE(h);
  const pf::Font& f = *pf::fromHandle(h);
  pf::LayoutFacts facts{f.tm.tmHeight, f.tm.tmExternalLeading, 8 * f.tm.tmAveCharWidth};
  auto measure = [&](std::string_view s) { return pf::extent(f, s); };
  const char* text = "The quick brown fox jumps over the lazy dog";
  const int32_t full = pf::extent(f, text);
  int32_t previousLines = 0;
  // Widths must stay in descending order, since each pass compares its line count with that of the
  // wider box before it. The pair full and full - 1 tests the exact fit and the first forced wrap.
  for (int32_t width : {full + 10, full, full - 1, full / 2, 60, 1}) {
    RECT rc{0, 0, width, 0};
    pf::Layout l = pf::layoutText(text, rc, DT_WORDBREAK | DT_CALCRECT, facts, measure);
    SCOPED_TRACE(width);
    // Narrower never needs fewer lines, no line but a lone word is wider
    // than the box, and the height is lines times the cell.
    EXPECT_GE(int32_t(l.lines.size()), previousLines);
    previousLines = int32_t(l.lines.size());
    for (const pf::LayoutLine& line : l.lines)
      if (line.text.find(' ') != std::string::npos) {
        EXPECT_LE(line.width, width) << line.text;
      }
    EXPECT_EQ(l.bounds.bottom, f.tm.tmHeight * previousLines);
    EXPECT_EQ(l.result, l.bounds.bottom);
  }
  // The last width was 1, where each of the nine words stands on its own line.
  EXPECT_EQ(previousLines, 9) << "one word per line";
  pf::destroy(h);
}

}  // namespace
