/*
 * Checks the font layer's metrics, handles and stock fonts, taking the expected sizes from
 * FreeType rather than from the layer. Reference opens the same font file directly and supplies
 * ascent, descent and advances, from which the parameterised test works out what a created font
 * must report. The FontObject tests follow a handle from creation through queries to destruction,
 * including failing calls and the shared stock fonts. The fontconfig setting has to be made before
 * the layer first looks for a font, so it is done during static initialisation.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/src/font_internal.h"
#include "platform/win/gdi_text.h"
#include "platform/win/kernel.h"

namespace {

namespace pf = platform::font;

// The 1 replaces a value already in the environment. The result is kept so that a test can tell
// whether the setting took hold.
const bool pinned = setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1) == 0;

constexpr const char* kDir = "/usr/share/fonts/truetype/liberation2/";

// What FreeType itself says about a face, independent of the layer.
struct Reference {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  explicit Reference(const std::string& file) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, (std::string(kDir) + file).c_str(), 0, &face), 0) << file;
  }
  ~Reference() {
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // In font design units, not pixels; the test scales it by em / units_per_EM.
  long winAscent() const { return static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))->usWinAscent; }
  long winDescent() const { return static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))->usWinDescent; }
  // Unhinted advance of a code point at an em of ppem pixels, rounded.
  long advance(unsigned ppem, FT_ULong cp) {
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, ppem);
    EXPECT_EQ(FT_Load_Char(face, cp, FT_LOAD_NO_HINTING), 0);
    // linearHoriAdvance is 16.16 fixed point, so adding half a pixel before the shift rounds it:
    // 7.5 is 0x78000, plus 0x8000 is 0x80000, which gives 8.
    return (face->glyph->linearHoriAdvance + 0x8000) >> 16;
  }
};

LOGFONTA logFont(const char* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0, BYTE charSet = 0) {
  LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfCharSet = charSet;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

// A positive height asks for the whole cell, ascent plus descent; a negative one asks for the em,
// without internal leading.
struct MetricCase {
  const char* face;
  const char* file;
  LONG height;
  LONG weight = FW_NORMAL;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MetricCase. It makes a failure name the file and height instead of printing raw bytes.
void PrintTo(const MetricCase& c, std::ostream* os) { *os << c.file << " at " << c.height; }

class FontMetrics : public ::testing::TestWithParam<MetricCase> {};

TEST_P(FontMetrics, HeightsAndExtentsFollowTheFace) {
  ASSERT_TRUE(pinned);
  const MetricCase& c = GetParam();
  Reference ref(c.file);
  LOGFONTA lf = logFont(c.face, c.height, c.weight);
  HFONT h = CreateFontIndirectA(&lf);
  ASSERT_TRUE(h);
  pf::Font* f = pf::fromHandle(h);
  ASSERT_NE(f, nullptr);
  const TEXTMETRICA& tm = f->tm;

  const long upem = ref.face->units_per_EM;
  const long cell = ref.winAscent() + ref.winDescent();
  long em;
  if (c.height > 0) {
    EXPECT_EQ(tm.tmHeight, c.height) << "a positive height is the cell";
    // The cell is ascent plus descent in design units, so the em is its share of the height. With
    // 2048 units to the em and a cell of 2288, a height of 48 gives 42.97, rounded to 43.
    em = std::lround(double(c.height) * upem / cell);
  } else {
    // Here the em is given outright, and ascent and descent are each scaled and rounded on their
    // own.
    em = -c.height;
    EXPECT_EQ(tm.tmAscent, std::lround(double(ref.winAscent()) * em / upem));
    EXPECT_EQ(tm.tmDescent, std::lround(double(ref.winDescent()) * em / upem));
  }
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, em) << "the em height";
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_EQ(tm.tmOverhang, 0);

  // A string's extent is the sum of its characters' rounded advances.
  const char* text = "Wavy lines, 0.125\xB1 ft";
  long sum = 0;
  // Each advance is rounded before adding, as rounding only the total could differ by some pixels.
  // The cast keeps \xB1 from turning negative; its cp1252 byte equals its Unicode code point, so
  // it can be passed on as it is.
  for (const char* p = text; *p; ++p) sum += ref.advance(static_cast<unsigned>(em), static_cast<unsigned char>(*p));
  EXPECT_EQ(pf::extent(*f, text), sum);
  EXPECT_EQ(f->advance['W'], ref.advance(static_cast<unsigned>(em), 'W'));
  EXPECT_TRUE(pf::destroy(h));
}

INSTANTIATE_TEST_SUITE_P(Faces, FontMetrics,
                         ::testing::Values(MetricCase{"Arial", "LiberationSans-Regular.ttf", 48},
                                           MetricCase{"Arial", "LiberationSans-Regular.ttf", -12},
                                           MetricCase{"Times New Roman", "LiberationSerif-Regular.ttf", 48},
                                           MetricCase{"Courier New", "LiberationMono-Regular.ttf", -12},
                                           MetricCase{"Arial", "LiberationSans-Regular.ttf", 7},
                                           MetricCase{"Arial", "LiberationSans-Bold.ttf", -200, FW_BOLD}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // hyphen and the extension go. Bold at -200 becomes
                           // LiberationSansBold_em200, and the suffix keeps em and cell heights
                           // apart.
                           std::string file = info.param.file;
                           std::erase(file, '-');
                           return file.substr(0, file.find('.')) + (info.param.height < 0 ? "_em" : "_cell") +
                                  std::to_string(std::abs(info.param.height));
                         });

TEST(FontObject, StyleCharSetAndPitchShowInTheMetrics) {
  // The fields after lf are the expected metrics. Weight 600 becomes bold and 599 normal. Russian
  // is kept as a character set, while Shift-JIS and symbol come back as ANSI. TMPF_FIXED_PITCH
  // means variable pitch despite its name, so only Courier New lacks it; the 7 is all three TMPF
  // bits together.
  struct Case {
    LOGFONTA lf;
    LONG weight;
    BYTE italic, charSet, pitchAndFamily;
  } cases[] = {
      {logFont("Arial", -12), FW_NORMAL, 0, ANSI_CHARSET, FF_SWISS | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE},
      {logFont("Arial", -12, 600), FW_BOLD, 0, ANSI_CHARSET, FF_SWISS | 7},
      {logFont("Arial", -12, 599, 1), FW_NORMAL, 1, ANSI_CHARSET, FF_SWISS | 7},
      {logFont("Courier New", -12), FW_NORMAL, 0, ANSI_CHARSET, FF_MODERN | TMPF_VECTOR | TMPF_TRUETYPE},
      {logFont("Times New Roman", 20, FW_NORMAL, 0, RUSSIAN_CHARSET), FW_NORMAL, 0, RUSSIAN_CHARSET, FF_ROMAN | 7},
      {logFont("Arial", 20, FW_NORMAL, 0, SHIFTJIS_CHARSET), FW_NORMAL, 0, ANSI_CHARSET, FF_SWISS | 7},
      // No symbol-encoded face in the set: symbol text reads as cp1252.
      {logFont("Symbol", 20, FW_NORMAL, 0, SYMBOL_CHARSET), FW_NORMAL, 0, ANSI_CHARSET, FF_SWISS | 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lf.lfFaceName) + " " + std::to_string(c.lf.lfWeight) + " cs " +
                 std::to_string(c.lf.lfCharSet));
    HFONT h = CreateFontIndirectA(&c.lf);
    ASSERT_TRUE(h);
    // Refers into the font object, so it may be read only until destroy below.
    const TEXTMETRICA& tm = pf::fromHandle(h)->tm;
    EXPECT_EQ(tm.tmWeight, c.weight);
    EXPECT_EQ(tm.tmItalic, c.italic);
    EXPECT_EQ(tm.tmCharSet, c.charSet);
    EXPECT_EQ(tm.tmPitchAndFamily, c.pitchAndFamily);
    EXPECT_TRUE(pf::destroy(h));
  }
}

TEST(FontObject, LogFontComesBackAndFaceNamesAreCut) {
  LOGFONTA lf = logFont("Arial", -15, FW_BOLD, 1);
  // Escapement and underline are set so that the comparison covers more fields than the face,
  // height and style.
  lf.lfEscapement = 450;
  lf.lfUnderline = 1;
  HFONT h = CreateFontIndirectA(&lf);
  ASSERT_TRUE(h);
  // A null buffer asks for the size needed.
  EXPECT_EQ(pf::getObject(h, 0, nullptr), int32_t(sizeof(LOGFONTA)));
  LOGFONTA back;
  EXPECT_EQ(pf::getObject(h, sizeof back, &back), int32_t(sizeof back));
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  EXPECT_TRUE(pf::destroy(h));

  // A face name filling all 32 bytes without a terminator is read as 31.
  LOGFONTA full;
  std::memset(full.lfFaceName, 'A', LF_FACESIZE);
  full.lfHeight = -12;
  h = CreateFontIndirectA(&full);
  ASSERT_TRUE(h);
  EXPECT_EQ(pf::getObject(h, sizeof back, &back), int32_t(sizeof back));
  EXPECT_EQ(std::strlen(back.lfFaceName), size_t(LF_FACESIZE - 1));
  // No family has a name of 31 As, so the font falls back to Liberation Sans.
  EXPECT_EQ(pf::fromHandle(h)->family->name, "Liberation Sans");
  EXPECT_TRUE(pf::destroy(h));
}

TEST(FontObject, BadHandlesAndArgumentsFailQuietly) {
  SetLastError(0);
  EXPECT_FALSE(CreateFontIndirectA(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  LOGFONTA lf = logFont("Arial", 12);
  HFONT h = CreateFontIndirectA(&lf);
  ASSERT_TRUE(h);
  EXPECT_TRUE(pf::destroy(h));
  // A handle already destroyed, the null handle, and a value that no create call here returned.
  for (HFONT bad : {h, HFONT(), HFONT(0xFFFFFFFFu)}) {
    // Reset on each pass, so the error seen must come from this fromHandle call and not from the
    // handle before.
    SetLastError(0);
    EXPECT_EQ(pf::fromHandle(bad), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(pf::destroy(bad));
    LOGFONTA out;
    EXPECT_EQ(pf::getObject(bad, sizeof out, &out), 0);
  }
}

TEST(FontObject, StockFontsAreSharedAndSurviveDeletion) {
  struct Case {
    int index;
    const char* family;
    bool bold;
  } cases[] = {
      {OEM_FIXED_FONT, "Liberation Mono", false}, {ANSI_FIXED_FONT, "Liberation Mono", false},
      {ANSI_VAR_FONT, "Liberation Sans", false},  {SYSTEM_FONT, "Liberation Sans", true},
      {DEVICE_DEFAULT_FONT, "Liberation Sans", true}, {SYSTEM_FIXED_FONT, "Liberation Mono", false},
      {DEFAULT_GUI_FONT, "Liberation Sans", false},
  };
  for (const Case& c : cases) {
    HFONT h = pf::stockFont(c.index);
    ASSERT_TRUE(h) << c.index;
    // Asking again gives the same handle, not a second font. Since it is shared, destroy refuses
    // it and the object stays usable.
    EXPECT_EQ(pf::stockFont(c.index), h);
    EXPECT_TRUE(pf::isStock(h));
    EXPECT_FALSE(pf::destroy(h));
    pf::Font* f = pf::fromHandle(h);
    ASSERT_NE(f, nullptr) << "still alive after a delete";
    EXPECT_EQ(f->family->name, c.family);
    EXPECT_EQ(f->tm.tmWeight, c.bold ? FW_BOLD : FW_NORMAL);
  }
  // 15 lies among the font indices and 18 just past the last of them, so a simple range check
  // would not be enough.
  for (int notFont : {0, 5, 15, 18, -1}) EXPECT_FALSE(pf::stockFont(notFont)) << notFont;
}

}  // namespace
