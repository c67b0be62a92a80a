/*
 * Checks that a byte drawn through a GDI-style font comes out as the right letter in the right
 * shape. The reference is a 1-bit glyph rendered directly with FreeType, unpacked to one element
 * per pixel and compared with what pf::glyph gives for a font made by CreateFontIndirectA. Further
 * tests force the synthetic style flags on a single font and switch the process code page, which
 * is shared state and is set to 1252 at the end.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/font_internal.h"
#include "platform/win/gdi_text.h"
#include "platform/win/kernel.h"

namespace {

namespace pf = platform::font;

// Set during static initialisation, so the variable is in place before a test body asks for a
// font; the final 1 overrides a value inherited from the environment.
const bool pinned = setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1) == 0;

// The 1-bit glyph FreeType itself renders for a code point.
pf::Glyph freetypeGlyph(const char* file, unsigned ppem, FT_ULong cp) {
  FT_Library lib;
  FT_Face face;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  // The interpreter version changes how hinted outlines land on the pixel grid, so it is fixed
  // before the face is opened and the glyph rendered.
  FT_UInt v35 = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(lib, "truetype", "interpreter-version", &v35);
  EXPECT_EQ(FT_New_Face(lib, file, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, ppem);
  // Index 0 is the missing-glyph box, which would otherwise be rendered and compared as if it were
  // the letter.
  EXPECT_NE(FT_Get_Char_Index(face, cp), 0u) << std::hex << cp;
  EXPECT_EQ(FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP), 0);
  const FT_Bitmap& bm = face->glyph->bitmap;
  pf::Glyph g;
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  g.width = int32_t(bm.width);
  g.height = int32_t(bm.rows);
  // Rows are pitch bytes apart and pixels are packed from the high bit down: column 10 is in byte
  // 1, shifted right by 5.
  for (int32_t r = 0; r < g.height; ++r)
    for (int32_t c = 0; c < g.width; ++c) g.bits.push_back((bm.buffer[r * bm.pitch + (c >> 3)] >> (7 - (c & 7))) & 1);
  // The bitmap belongs to the face, so its pixels have to be copied into g before this call.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return g;
}

// Requires more than 10 set pixels as well as equality, so two blank glyphs do not count as a
// match.
bool sameGlyph(const pf::Glyph& a, const pf::Glyph& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.bits == b.bits &&
         std::count(a.bits.begin(), a.bits.end(), 1) > 10;
}

struct CharCase {
  BYTE charSet;
  uint8_t byte;
  FT_ULong codePoint;
};

TEST(TextGlyphs, BytesDrawTheLetterOfTheirCharacterSet) {
  ASSERT_TRUE(pinned);
  const CharCase cases[] = {
      {ANSI_CHARSET, 0xB1, 0x00B1},     // plus-minus
      {ANSI_CHARSET, 0xC0, 0x00C0},     // A grave
      {ANSI_CHARSET, 0x80, 0x20AC},     // euro
      {RUSSIAN_CHARSET, 0xC0, 0x0410},  // Cyrillic A
      {RUSSIAN_CHARSET, 0xFF, 0x044F},  // Cyrillic ya
      {RUSSIAN_CHARSET, 0xB1, 0x00B1},  // shared by both pages
      {RUSSIAN_CHARSET, 'g', 'g'},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "charset " << int(c.charSet) << " byte 0x" << std::hex << int(c.byte));
    LOGFONTA lf;
    // A negative height asks for the em size in pixels, which is why the reference is rendered at
    // 24 ppem.
    lf.lfHeight = -24;
    lf.lfCharSet = c.charSet;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT h = CreateFontIndirectA(&lf);
    ASSERT_TRUE(h);
    pf::Font& f = *pf::fromHandle(h);
    EXPECT_EQ(pf::codePoint(f, c.byte), c.codePoint);
    pf::Glyph want = freetypeGlyph("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 24, c.codePoint);
    pf::Glyph scratch;
    EXPECT_TRUE(sameGlyph(pf::glyph(f, c.byte, scratch), want));
    EXPECT_TRUE(pf::destroy(h));
  }
}

TEST(TextGlyphs, MissingStylesAreSynthesised) {
  LOGFONTA lf;
  lf.lfHeight = -40;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT h = CreateFontIndirectA(&lf);
  ASSERT_TRUE(h);
  pf::Font& f = *pf::fromHandle(h);
  auto render = [&](bool bold, bool italic) {
    // Drops glyphs kept from the previous call, so that 'l' is drawn again under the new flags.
    f.glyphs.clear();
    f.choice.syntheticBold = bold;
    f.choice.syntheticItalic = italic;
    pf::Glyph scratch;
    return pf::glyph(f, 'l', scratch);
  };
  auto ink = [](const pf::Glyph& g) { return std::count(g.bits.begin(), g.bits.end(), 1); };
  // Leftmost inked column of a row, relative to the pen.
  auto leftEdge = [](const pf::Glyph& g, int32_t rowAboveBaseline) {
    // Row 0 is the top of the bitmap: with top 29, a height of 25 above the baseline is row 4. The
    // requested row must lie inside the glyph.
    int32_t r = g.top - rowAboveBaseline;
    for (int32_t c = 0; c < g.width; ++c)
      if (g.bits[size_t(r * g.width + c)]) return g.left + c;
    return INT32_MIN;
  };
  pf::Glyph plain = render(false, false), bold = render(true, false), italic = render(false, true);
  EXPECT_GT(ink(bold), ink(plain)) << "a heavier stem";
  // Emboldening may widen the glyph but must leave its height alone.
  EXPECT_GE(bold.width, plain.width + 1);
  EXPECT_EQ(bold.height, plain.height);
  // The slant moves the top of the stem right and leaves its foot in place.
  EXPECT_GE(leftEdge(italic, 25) - leftEdge(plain, 25), 4);
  EXPECT_LE(std::abs(leftEdge(italic, 1) - leftEdge(plain, 1)), 1);
  f.glyphs.clear();
  EXPECT_TRUE(pf::destroy(h));
}

TEST(TextGlyphs, DefaultCharSetsFollowTheProcessCodePage) {
  // The UI's named fonts ask for SHIFTJIS_CHARSET; their bytes are still the
  // program's own code page.
  for (UINT page : {1252u, 1251u}) {
    ASSERT_TRUE(platform::setAnsiCodePage(page));
    for (BYTE cs : {DEFAULT_CHARSET, SHIFTJIS_CHARSET, OEM_CHARSET}) {
      LOGFONTA lf;
      lf.lfHeight = -12;
      lf.lfCharSet = cs;
      HFONT h = CreateFontIndirectA(&lf);
      ASSERT_TRUE(h);
      const pf::Font& f = *pf::fromHandle(h);
      EXPECT_EQ(f.codePage, page) << int(cs);
      // Byte 0xC0 tells the pages apart: U+0410 in 1251, U+00C0 in 1252.
      EXPECT_EQ(pf::codePoint(f, 0xC0), page == 1251 ? 0x410u : 0xC0u) << int(cs);
      EXPECT_EQ(f.tm.tmCharSet, page == 1251 ? RUSSIAN_CHARSET : ANSI_CHARSET);
      EXPECT_TRUE(pf::destroy(h));
    }
  }
  // Explicit sets do not follow the process page.
  LOGFONTA lf;
  // The loop leaves the process on page 1251, so a font that followed it would map 0xC0 to U+0410
  // here.
  lf.lfHeight = -12;
  HFONT h = CreateFontIndirectA(&lf);
  EXPECT_EQ(pf::codePoint(*pf::fromHandle(h), 0xC0), 0xC0u);
  EXPECT_TRUE(pf::destroy(h));
  // The code page is process-wide, so it is set back for tests that run later.
  platform::setAnsiCodePage(1252);
}

}  // namespace
