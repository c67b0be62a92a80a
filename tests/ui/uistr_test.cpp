// Text measuring: a text's pixel width and font metrics against a font made
// independently from the same description, text blocks in dialog units
// rounded up, and the dialog base units.
#include "ui/uistr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win/controls.h"
#include "platform/win/gdi_text.h"
#include "tests/ui/wind_fixture.h"
#include "ui/uifont.h"

namespace {

using namespace wind_fixture;

class UiStrTest : public WindTest {};

// Looks a font name up by its text and length, giving the index that uiGetFont takes as its first
// argument.
int32_t fontIndex(const char* name) { return uiFontNameIndex(name, static_cast<int32_t>(std::strlen(name))); }

// A copy of the cached font made from its own description, selected into the
// desktop's context.
struct Reference {
  // The members are initialised in the order they are declared, so the desktop handle is ready
  // when the context is fetched from it.
  HWND desk = GetDesktopWindow();
  HDC dc = GetDC(desk);
  HFONT font{};
  HGDIOBJ old{};
  explicit Reference(HFONT cached) {
    LOGFONTA lf{};
    EXPECT_NE(GetObjectA(cached, sizeof lf, &lf), 0);
    // A new font from the same description keeps the measurement apart from the cached handle,
    // which the code under test may have in use.
    font = CreateFontIndirectA(&lf);
    old = SelectObject(dc, font);
  }
  ~Reference() {
    // The old font goes back first, because GDI does not delete a font that is still selected into
    // a context.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(desk, dc);
  }
};

// The script leaves four numbers: text width, ascent, descent and internal leading. Each row
// compares them with GDI's own answers for a font built separately from the cached one's
// description.
TEST_F(UiStrTest, StrSizeGivesTheMetricsOfTheNamedFont) {
  struct Case {
    const char* fontString;
    const char* name;
    const char* style;
    int32_t size, bold;
    const char* text;
  };
  const Case cases[] = {
      {"Arial", "Arial", "", 12, 0, "Hello, world"},
      {"Arial", "Arial", "bold", 12, 1, "Hello, world"},
      // The string's own size and bold give way to the arguments.
      {"Courier New.14.b", "Courier New", "", 10, 0, "mono"},
      {"Nosuch Face", "Nosuch Face", "", 12, 0, "fallback"},
      {"Arial", "Arial", "", 12, 0, ""},
  };
  for (const Case& c : cases) {
    const std::string script = "(" + std::string(c.fontString) + ") (" + c.style + ") " + std::to_string(c.size) +
                               " (" + c.text + ") aStrSize";
    const std::string got = results(script);
    HFONT cached = uiGetFont(fontIndex(c.name), c.size, c.bold);
    ASSERT_TRUE(cached) << script;
    Reference ref(cached);
    SIZE extent{};
    TEXTMETRICA tm{};
    GetTextExtentPoint32A(ref.dc, c.text, static_cast<int>(std::strlen(c.text)), &extent);
    ASSERT_TRUE(GetTextMetricsA(ref.dc, &tm));
    EXPECT_EQ(got, std::to_string(extent.cx) + " " + std::to_string(tm.tmAscent) + " " +
                       std::to_string(tm.tmDescent) + " " + std::to_string(tm.tmInternalLeading))
        << script;
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << script;
    // An empty text still has the font's metrics; just its width is 0.
    if (!*c.text) {
      EXPECT_EQ(got.substr(0, 2), "0 ");
    }
  }
  // Bold really is wider than plain.
  EXPECT_NE(results("(Arial) () 12 (Hello, world) aStrSize"), results("(Arial) (bold) 12 (Hello, world) aStrSize"));
}

// The cache is judged by how much it grows, since earlier calls may have filled it already.
// Another text at size 17 adds nothing, while size 18 adds one font.
TEST_F(UiStrTest, StrSizeMakesEachFontOnce) {
  results("(Arial) () 17 (a) aStrSize");
  const int32_t fonts = uiFontCacheSize();
  EXPECT_EQ(results("(Arial) () 17 (b) aStrSize").empty(), false);
  EXPECT_EQ(uiFontCacheSize(), fonts);
  results("(Arial) () 18 (b) aStrSize");
  EXPECT_EQ(uiFontCacheSize(), fonts + 1);
}

TEST_F(UiStrTest, StringWHMeasuresTheBlockInDialogUnits) {
  EXPECT_EQ(results("(Arial.12) () aStringWH"), "0 0");
  const LONG units = GetDialogBaseUnits();
  const int32_t bx = LOWORD(units), by = HIWORD(units);
  EXPECT_EQ(results("aDialogUnits"), std::to_string(bx) + " " + std::to_string(by));

  // The pixels DrawText gives with the same font.
  auto pixels = [](const char* text) {
    Reference ref(uiGetFont(fontIndex("Arial"), 12, 0));
    RECT r{0, 0, 0, 0};
    DrawTextA(ref.dc, text, static_cast<int>(std::strlen(text)), &r, DT_CALCRECT | DT_EXTERNALLEADING);
    return r;
  };
  const RECT one = pixels("A wider first line");
  const RECT two = pixels("A wider first line\nab");
  EXPECT_EQ(two.right, one.right) << "the wider line sets the width";
  EXPECT_EQ(two.bottom, 2 * one.bottom);
  // Adding the base less one before dividing rounds up. With a base of 8, 3 pixels across give (12
  // + 7) / 8 = 2 units, where plain division would give 1.
  auto units4 = [&](const RECT& r) {
    return std::to_string((4 * r.right + bx - 1) / bx) + " " + std::to_string((8 * r.bottom + by - 1) / by);
  };
  EXPECT_EQ(results("(Arial.12) (A wider first line) aStringWH"), units4(one));
  EXPECT_EQ(results("(Arial.12) (A wider first line\nab) aStringWH"), units4(two));
}

// Horizontally a unit is a quarter of the base, vertically an eighth: 17 pixels on a base of 16
// are 83 / 16 = 5 across and 151 / 16 = 9 down. Negative pixels and a zero base both give 0. The
// rounding formula alone would give -2 down for -3 pixels on a base of 8, and would divide by zero
// on a base of 0.
TEST(UiStrRounding, PixelsRoundUpToDialogUnits) {
  struct Case {
    int32_t pixels, base, x, y;
  };
  const Case cases[] = {
      {0, 8, 0, 0},   {1, 8, 1, 1},   {2, 8, 1, 2},   {3, 8, 2, 3},  {4, 8, 2, 4},
      {1, 16, 1, 1},  {2, 16, 1, 1},  {3, 16, 1, 2},  {4, 16, 1, 2}, {5, 16, 2, 3},
      {17, 16, 5, 9}, {16, 16, 4, 8}, {-3, 8, 0, 0},  {7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uiPixelsToDialogX(c.pixels, c.base), c.x) << c.pixels << " / " << c.base;
    EXPECT_EQ(uiPixelsToDialogY(c.pixels, c.base), c.y) << c.pixels << " / " << c.base;
  }
}

}  // namespace
