/*
 * Checks the pixels that renderText produces: an ink mask, a cell mask and an end position. Turned
 * text is compared with stored PBM images, while the other tests compare runs with each other, so
 * that alignment, explicit advances, decoration lines and clipping can be checked without stored
 * images. Masks carry their own left and top, and pixels are looked up in the coordinates of the
 * text's reference point.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/src/font_internal.h"
#include "platform/win/gdi_text.h"
#include "tests/golden_update.h"

namespace {

namespace pf = platform::font;

const bool pinned = setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1) == 0;

// Owns a font for one scope. Keep it a plain local: a copy would destroy the same handle a second
// time. Height is a negative em size in pixels, and escapement is in tenths of a degree.
struct FontHandle {
  HFONT h;
  explicit FontHandle(LONG height, LONG escapement = 0, BYTE underline = 0, BYTE strike = 0) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike;
    std::strcpy(lf.lfFaceName, "Arial");
    h = CreateFontIndirectA(&lf);
  }
  ~FontHandle() { pf::destroy(h); }
  // The reference is borrowed and ends with this object.
  pf::Font& operator*() const { return *pf::fromHandle(h); }
};

// Plain PBM, so a changed reference reads in any image viewer and in a diff.
std::string toPbm(const pf::Mask& m, int32_t w, int32_t h) {
  std::ostringstream out;
  // The image covers the canvas from (0, 0), not the mask's own box, so a run that moves by a
  // pixel changes the file even if its shape is the same.
  out << "P1\n" << w << " " << h << "\n";
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) out << (m.at(x, y) ? '1' : '0');
    out << "\n";
  }
  return out.str();
}

// Compares with tests/golden/<name>.pbm; KX_UPDATE_GOLDEN=1 rewrites it, a
// mismatch leaves the actual image beside the test binary.
void expectGolden(const std::string& name, const pf::Mask& m, int32_t w, int32_t h) {
  // Counts ink off the canvas, which toPbm would drop without a trace.
  int outside = 0;
  for (int32_t y = m.top; y < m.top + m.height; ++y)
    for (int32_t x = m.left; x < m.left + m.width; ++x) outside += m.at(x, y) && (x < 0 || y < 0 || x >= w || y >= h);
  ASSERT_EQ(outside, 0) << "the canvas must hold the whole run";
  std::string actual = toPbm(m, w, h);
  std::string path = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".pbm";
  std::ifstream in(path);
  std::stringstream want;
  // A missing file leaves this empty, which differs from any real image; a new reference is
  // therefore created by the same update path as a changed one.
  want << in.rdbuf();
  if (want.str() != actual && golden_update::on()) {
    std::ofstream(path) << actual;
    // Rewriting still fails the test, so an update run is not mistaken for a pass.
    ADD_FAILURE() << golden_update::rewrote(path);
  } else if (want.str() != actual) {
    std::ofstream(std::string(KX_TEST_BIN_DIR) + "/" + name + ".actual.pbm") << actual;
    ADD_FAILURE() << name << " differs from " << path << " (actual written beside the test binary)";
  }
}

TEST(TextRender, TurnedTextMatchesGoldenImages) {
  ASSERT_TRUE(pinned);
  struct Case {
    const char* name;
    LONG escapement;
    // The reference point and canvas size leave room for the direction of the text: at 900 it runs
    // straight up, so it starts near the bottom, at y 100 of 104.
    int32_t x, y, w, h;
  } cases[] = {
      {"text_escapement_900", 900, 8, 100, 40, 104},
      {"text_escapement_450", 450, 8, 80, 96, 100},
  };
  for (const Case& c : cases) {
    FontHandle f(-16, c.escapement, 1);
    pf::TextRun run = pf::renderText(*f, c.x, c.y, TA_LEFT | TA_TOP, "Tg 0.5\xB1 Wavy", nullptr);
    expectGolden(c.name, run.ink, c.w, c.h);
  }
}

// Ink of a run shifted by (dx, dy) must equal another's.
bool sameInk(const pf::Mask& a, const pf::Mask& b, int32_t dx = 0, int32_t dy = 0) {
  // Demands some ink, so that two empty masks do not pass as equal.
  return a.width == b.width && a.height == b.height && a.left + dx == b.left && a.top + dy == b.top &&
         a.bits == b.bits && !a.bits.empty();
}

TEST(TextRender, AlignmentMovesTheReferencePoint) {
  FontHandle f(-16);
  const std::string text = "Alignment";
  const int32_t w = pf::extent(*f, text), ascent = (*f).tm.tmAscent, descent = (*f).tm.tmDescent;
  pf::TextRun ref = pf::renderText(*f, 100, 50, TA_LEFT | TA_TOP, text, nullptr);
  EXPECT_EQ(ref.end.x, 100 + w);
  EXPECT_EQ(ref.end.y, 50);
  struct Case {
    UINT align;
    int32_t x, y;
  } cases[] = {
      {TA_LEFT | TA_BASELINE, 100, 50 + ascent},
      {TA_LEFT | TA_BOTTOM, 100, 50 + ascent + descent},
      {TA_RIGHT | TA_TOP, 100 + w, 50},
      {TA_CENTER | TA_BASELINE, 100 + w / 2, 50 + ascent},
  };
  // Each reference point names a different spot on the same box, whose top left is (100, 50), so
  // ink and cell must come out identical. For the centred case the halving has to round the same
  // way on both sides: a width of 61 gives x 130 and a start of 100.
  for (const Case& c : cases) {
    pf::TextRun run = pf::renderText(*f, c.x, c.y, c.align, text, nullptr);
    EXPECT_TRUE(sameInk(run.ink, ref.ink)) << "align " << c.align;
    EXPECT_TRUE(sameInk(run.cell, ref.cell)) << "align " << c.align;
  }
  // The upright cell is exactly the text's width by the font's height.
  EXPECT_EQ(ref.cell.left, 100);
  EXPECT_EQ(ref.cell.top, 50);
  EXPECT_EQ(ref.cell.width, w);
  EXPECT_EQ(ref.cell.height, ascent + descent);
  EXPECT_TRUE(std::all_of(ref.cell.bits.begin(), ref.cell.bits.end(), [](uint8_t b) { return b == 1; }));
}

TEST(TextRender, AdvancesFromDxPlaceEachGlyph) {
  FontHandle f(-16);
  // The advances add up to 75. The last one moves the end and widens the cell although no glyph
  // follows it.
  const INT dx[] = {30, 5, 40};
  pf::TextRun run = pf::renderText(*f, 10, 10, TA_LEFT | TA_BASELINE, "HIH", dx);
  EXPECT_EQ(run.end.x, 10 + 75);
  EXPECT_EQ(run.cell.width, 75);
  // Each glyph stands where its advances put it: 10, 40 and 45.
  pf::TextRun h1 = pf::renderText(*f, 10, 10, TA_LEFT | TA_BASELINE, "H", nullptr);
  pf::TextRun i2 = pf::renderText(*f, 40, 10, TA_LEFT | TA_BASELINE, "I", nullptr);
  pf::TextRun h3 = pf::renderText(*f, 45, 10, TA_LEFT | TA_BASELINE, "H", nullptr);
  int ink = 0;
  for (int32_t y = run.ink.top; y < run.ink.top + run.ink.height; ++y)
    for (int32_t x = run.ink.left; x < run.ink.left + run.ink.width; ++x) {
      // The second and third glyphs start only 5 pixels apart and may overlap, so a pixel is
      // expected when at least one of them inks it.
      bool want = h1.ink.at(x, y) || i2.ink.at(x, y) || h3.ink.at(x, y);
      ASSERT_EQ(run.ink.at(x, y), want) << x << "," << y;
      ink += want;
    }
  EXPECT_GT(ink, 30);
}

TEST(TextRender, UnderlineAndStrikeOutSpanTheRun) {
  FontHandle plain(-20), lined(-20, 0, 1, 1);
  // The blank in the middle matters: letters alone leave a gap there, which the lines have to
  // bridge.
  const std::string text = "a b";
  pf::TextRun a = pf::renderText(*plain, 0, 0, TA_LEFT | TA_BASELINE, text, nullptr);
  pf::TextRun b = pf::renderText(*lined, 0, 0, TA_LEFT | TA_BASELINE, text, nullptr);
  const int32_t w = pf::extent(*lined, text);
  // True when the row is inked across the whole advance width and stops exactly at both ends.
  auto fullRow = [&](const pf::Mask& m, int32_t y) {
    for (int32_t x = 0; x < w; ++x)
      if (!m.at(x, y)) return false;
    return !m.at(-1, y) && !m.at(w, y);
  };
  const pf::Font& f = *lined;
  // The baseline is at y 0 and y grows downwards, so the underline is at a positive row, moved up
  // by half its thickness, and the strike-out, measured upwards, is negated.
  int32_t under = f.underlinePos - f.underlineThickness / 2;
  EXPECT_TRUE(fullRow(b.ink, under));
  EXPECT_TRUE(fullRow(b.ink, -f.strikePos));
  EXPECT_FALSE(fullRow(a.ink, under));
  EXPECT_FALSE(fullRow(a.ink, -f.strikePos));
}

TEST(TextRender, LimitKeepsOnlyTheVisiblePart) {
  FontHandle f(-40, 300);
  const RECT limit{30, 10, 70, 40};
  pf::TextRun full = pf::renderText(*f, 0, 20, TA_LEFT, "Limit", nullptr);
  pf::TextRun part = pf::renderText(*f, 0, 20, TA_LEFT, "Limit", nullptr, &limit);
  EXPECT_LE(part.ink.width, 40);
  EXPECT_LE(part.ink.height, 30);
  int ink = 0;
  // Scans well past the limit of 40 by 30 pixels, to show both that the inside is unchanged and
  // that nothing is left outside.
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      bool inside = x >= limit.left && x < limit.right && y >= limit.top && y < limit.bottom;
      ASSERT_EQ(part.ink.at(x, y), inside && full.ink.at(x, y)) << x << "," << y;
      ASSERT_EQ(part.cell.at(x, y), inside && full.cell.at(x, y)) << x << "," << y;
      ink += part.ink.at(x, y);
    }
  EXPECT_GT(ink, 20);

  // An enormous request is cut to a size whose glyphs can be rendered, and
  // only the limited part is.
  FontHandle huge(-1000000);
  // Height less internal leading is the em size, the quantity a negative lfHeight asks for, and it
  // is capped at 4096.
  EXPECT_EQ((*huge).tm.tmHeight - (*huge).tm.tmInternalLeading, 4096);
  const RECT screen{0, 0, 1920, 1080};
  pf::TextRun big = pf::renderText(*huge, -3000, -2000, TA_LEFT, "Wide text far off", nullptr, &screen);
  // Widened to 64 bits before multiplying, so an oversized mask would fail the comparison and not
  // wrap round.
  EXPECT_LE(int64_t(big.ink.width) * big.ink.height, 1920 * 1080);
}

TEST(TextRender, TextAtTheEndsOfTheCoordinateRangeIsSafe) {
  // Turned text with centre and bottom alignment makes the offsets and the rotation both act on
  // the extreme coordinates.
  FontHandle f(-16, 450);
  const RECT screen{0, 0, 1920, 1080};
  for (int32_t at : {INT32_MIN, INT32_MAX}) {
    pf::TextRun run = pf::renderText(*f, at, at, TA_CENTER | TA_BOTTOM, "far away", nullptr, &screen);
    EXPECT_TRUE(run.ink.bits.empty());
    EXPECT_TRUE(run.cell.bits.empty());
  }
}

TEST(TextRender, EmptyTextAndMissingGlyphsAreHarmless) {
  FontHandle f(-16);
  pf::TextRun none = pf::renderText(*f, 5, 5, TA_LEFT, "", nullptr);
  EXPECT_TRUE(none.ink.bits.empty());
  EXPECT_TRUE(none.cell.bits.empty());
  // With nothing to advance over, the end stays at the reference point.
  EXPECT_EQ(none.end.x, 5);
  // A control byte has no glyph in the face: it draws the .notdef box.
  pf::TextRun box = pf::renderText(*f, 0, 0, TA_LEFT, "\x01", nullptr);
  EXPECT_FALSE(box.ink.bits.empty());
}

}  // namespace
