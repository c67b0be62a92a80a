// Font selection and measuring over the pinned font set: widths that do not
// change with the zoom and agree with the font file's own advances, the
// realisation of system fonts (when, and at what pixel height and angle), the
// escapes of both engines, fits, substitution, and the measuring functions as
// a plain-C plug-in and a view frame reach them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "font_testing.h"
#include "model/ctm.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/fntsys.h"
#include "view/vwframe.h"

namespace {

using namespace font_testing;

// World units are inches, so a style of size 0.25 at zoom 1 comes to 0.25 * 96 = 24 pixels, the
// height many expectations below rest on.
constexpr double kDpi = 96;

// The output transform of a view at the zoom: world inches to pixels, y down.
struct Xform {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// The parameters are the images of the two world axes, but the matrix is applied by rows: pixel x
// = m[0]*x + m[1]*y and pixel y = m[4]*x + m[5]*y. Each image therefore lies in a column, and
// swapping m[1] and m[4] would turn rotations and shears the wrong way. The translation stays
// zero.
Xform axes(double xx, double xy, double yx, double yy) {
  Xform t;
  t.m[0] = xx, t.m[4] = xy;  // where world x goes
  t.m[1] = yx, t.m[5] = yy;  // where world y goes
  return t;
}
Xform zoomed(double zoom) { return axes(kDpi * zoom, 0, 0, -kDpi * zoom); }

// A stroke font whose glyphs each draw one line across their advance:
// digits, 'A', ' ' and '/' advance 10 and rise 20.
std::string strokeFont() {
  std::vector<Glyph> glyphs;
  for (char c : std::string("0123456789A /")) glyphs.push_back({static_cast<uint8_t>(c), 10, {0x22, 0, 0, 10, 20}});
  return fntBytes(20, 6, glyphs);
}

// A string of exactly its bytes on the heap, so reading past it is caught.
std::unique_ptr<char[]> exact(const std::string& s) {
  auto p = std::make_unique<char[]>(s.size());
  std::memcpy(p.get(), s.data(), s.size());
  return p;
}

// Fixture that gives each test a current output transform and restores the previous one
// afterwards. Measuring works on shared state, namely the current transform, the selected font in
// fntSel, the realised system font in fntSys and the size factor, so the order of selections and
// escapes inside a test matters.
class Measure : public FontWorld {
 protected:
  void SetUp() override {
    FontWorld::SetUp();
    fntConnectMeasure();
    savedOut = ctmCurOut();
    view(zoomed(1));
  }
  void TearDown() override {
    // The current transform points into this fixture, so it has to be put back before the object
    // goes away.
    ctmSetCurOut(savedOut);
    FontWorld::TearDown();  // the exit hooks also clear the selection
    fontSeamsReset();
    vwTextWidthSeamReset();
  }
  // The matrix is copied into the fixture before its address is handed on, because callers pass
  // temporaries such as zoomed(2) that die at the end of the statement.
  void view(const Xform& t) {
    out = t;
    ctmSetCurOut(out.m);
  }
  // Writes the stroke font, registers it and returns a style that names it. The glyph cell is 20
  // high, so size 20 gives a vector scale of 1 with digits 10 wide, and size 40 gives a scale of 2
  // with digits 20 wide.
  Style* romans(double size) {
    const std::string path = write("romans.FNT", strokeFont());
    fntVFontInit(path.data(), static_cast<int32_t>(path.size()));
    return style("romans", size);
  }
  // Returns the box as left, bottom, right, top in text units relative to the start of the
  // baseline, so bottom is negative when something hangs below it. The text is passed without a
  // terminator, and the callee has only the count to go by.
  static std::vector<double> measured(const Style* s, const std::string& text) {
    double box[4];
    const auto bytes = exact(text);
    fntMeasureString(nullptr, bytes.get(), static_cast<int32_t>(text.size()), s, box);
    return {box[0], box[1], box[2], box[3]};
  }
  static double width(const Style* s, const std::string& text) { return measured(s, text)[2]; }
  // One character's width in metrics units at the present size factor.
  static int32_t sysWidth(char c) { return fntSysCharsWidth(&c, 1); }

  Xform out;
  double* savedOut = nullptr;
};

// ---- Zoom and the font file ----------------------------------------------------------

// The advances FreeType reads from the file, unhinted, in text units for a
// cell of the given height.
double fileWidth(const std::string& text, double cell) {
  const checker::Run fc = checker::run({"fc-match", "-f", "%{file}", "Liberation Sans:style=Regular"});
  EXPECT_EQ(fc.status, 0);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  EXPECT_EQ(FT_New_Face(lib, fc.out.c_str(), 0, &face), 0) << fc.out;
  // The EXPECTs above do not stop the function, so a face that failed to open is caught here. The
  // caller then compares against 0 with a tolerance of 0, which fails.
  if (!face) return 0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double units = 0;
  for (unsigned char c : text) {
    // With no scaling the advance comes back in the font's own design units, free of any pixel
    // rounding.
    FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    units += static_cast<double>(face->glyph->advance.x);
  }
  // Windows takes a positive font height as the cell height, ascent plus descent, not the em size,
  // so the design units are scaled by the OS/2 cell. Advances adding up to 5000 in a cell of 2500
  // units would give 0.5 for a cell of 0.25.
  const double winCell = os2->usWinAscent + os2->usWinDescent;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return units * cell / winCell;
}

TEST_F(Measure, AStringMeasuresTheSameAtEveryZoomAndAsTheFontFileSays) {
  const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789";
  Style* s = style("Arial", 0.25);
  std::vector<double> widths;
  for (double zoom : {0.37, 1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    view(zoomed(zoom));
    widths.push_back(width(s, text));
    // The screen font does follow the zoom: 8.88, 24 and 48 pixels round to 9, 24 and 48. Widths
    // must still match exactly, which works only if they come from the fixed-height metrics font.
    EXPECT_EQ(fntSys.pixelHeight, static_cast<int32_t>(kDpi * zoom * 0.25 + 0.5));
  }
  EXPECT_EQ(widths[0], widths[1]);
  EXPECT_EQ(widths[2], widths[1]);
  const double want = fileWidth(text, 0.25);
  // System widths are counted in whole metrics units while the file's advances are not rounded, so
  // agreement within one per cent is enough here.
  EXPECT_NEAR(widths[1], want, want * 0.01);
  // Metrics units per text unit. The metrics font is kFntMetricsHeight high and stands for a style
  // of 0.25, so dividing by k turns its widths and heights into text units.
  const double k = kFntMetricsHeight / 0.25;
  EXPECT_EQ(measured(s, text),
            (std::vector<double>{0, -fntSys.metrics.tmDescent / k, widths[1], fntSys.metrics.tmAscent / k}));
}

// ---- When fonts are made ---------------------------------------------------------------

TEST_F(Measure, FontsAreRealisedOnlyForANewKey) {
  Style* s = style("Arial", 0.25);
  const int32_t before = fntSysRealiseCount();
  ASSERT_EQ(fntSelect(s), 0);
  EXPECT_EQ(fntSysRealiseCount(), before + 1);
  ASSERT_EQ(fntSelect(s), 0);
  EXPECT_EQ(fntSysRealiseCount(), before + 1) << "the same style in the same view";
  view(zoomed(2));
  ASSERT_EQ(fntSelect(s), 0);
  ASSERT_EQ(fntSelect(s), 0);
  EXPECT_EQ(fntSysRealiseCount(), before + 2) << "a zoom change realises once";
  view(zoomed(1));
  ASSERT_EQ(fntSelect(s), 0);
  EXPECT_EQ(fntSysRealiseCount(), before + 2) << "back at the first zoom, its fonts are still there";
  const double face = width(s, "Face");
  // Realises another face behind the style's back. The next measurement has to notice that the
  // current font is no longer the style's.
  CreateSysFont(HDC{}, "Liberation Mono", 15, 0);
  EXPECT_EQ(width(s, "Face"), face) << "a plug-in's face is not taken for the style's";
}

TEST_F(Measure, ManyMeasurementsInTwentyStylesRealiseTwentyTimes) {
  std::vector<Style*> styles;
  // Each style needs a font of its own. Sizes alone would not ensure that: i = 2 and i = 3 give
  // 12.02 and 12.98 pixels, both 12 after rounding, but their faces differ.
  for (int i = 0; i < 20; ++i) styles.push_back(style(i % 2 ? "Arial" : "Liberation Serif", 0.1 + 0.01 * i, i % 4 < 2 ? 0 : 1));
  const int32_t before = fntSysRealiseCount();
  FntSizeResult r{};
  // Going round the styles in turn is the hardest pattern for a font cache: one that dropped a
  // font before its next use would realise it again on every round.
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(fntQuerySize(nullptr, styles[i % 20], 0, 10, "Widths", 6, &r), 0);
  EXPECT_EQ(fntSysRealiseCount(), before + 20);
}

TEST_F(Measure, RealisationTakesPixelHeightAndAnglesFromTheTransform) {
  const double c = std::cos(std::numbers::pi / 6) * kDpi, sn = std::sin(std::numbers::pi / 6) * kDpi;
  // Angles are in tenths of a degree, counted anticlockwise with y up. yAngle is the direction of
  // the y axis less 90°, so upright text gives 0. In the sheared row world y goes to (48, 96)
  // upwards, at 63.43°, and 63.43 - 90 + 360 = 333.43° becomes 3334. Mirroring y points it at
  // 270°, which gives 1800.
  const struct {
    const char* name;
    Xform t;
    int32_t pixelHeight, yAngle, xAngle;
  } rows[] = {
      {"upright", zoomed(1), 24, 0, 0},
      // The height vector (-12, -20.8) is 24 long, as upright (its parts cut
      // to whole pixels apart would make it 23); the y axis points at 120°.
      {"rotated 30°", axes(c, -sn, -sn, -c), 24, 300, 300},
      // Row 0 is 107.3 long: 27 pixels, a height vector (13.5, -27) as long,
      // and the axes 63.4° apart make that 24.
      {"sheared", axes(kDpi, 0, kDpi / 2, -kDpi), 24, 3334, 0},
      {"mirrored in x", axes(-kDpi, 0, 0, -kDpi), 24, 0, 1800},
      {"mirrored in y", axes(kDpi, 0, 0, kDpi), 24, 1800, 0},
  };
  Style* s = style("Arial", 0.25);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    view(r.t);
    ASSERT_EQ(fntSelect(s), 0);
    EXPECT_EQ(fntSys.pixelHeight, r.pixelHeight);
    EXPECT_EQ(fntSys.yAngle, r.yAngle);
    EXPECT_EQ(fntSys.xAngle, r.xAngle);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(CurFont(), sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, r.pixelHeight);
    // Escapement turns the line and orientation the glyphs. GDI's compatible graphics mode expects
    // the two to be equal, so both carry yAngle, and xAngle has no field of its own here.
    EXPECT_EQ(lf.lfEscapement, r.yAngle);
    EXPECT_EQ(lf.lfOrientation, r.yAngle);
    EXPECT_EQ(fntSel.font->above + fntSel.font->below, r.pixelHeight);
  }
}

// ---- Escapes ---------------------------------------------------------------------------

std::vector<std::pair<int32_t, double>>* runsSeen = nullptr;  // count, first x
// The callback has no context argument, so it reaches the test's vector through the global. The
// test sets runsSeen before the layout call and clears it afterwards, as it points to a local.
void seeRun(const char*, int32_t count, const double* x, double) { runsSeen->push_back({count, x[0]}); }

TEST_F(Measure, SystemTextIsLaidOutInRunsOfAtMost128) {
  Style* s = style("Arial", 0.25);
  ASSERT_EQ(fntSelect(s), 0);
  const std::string text = std::string(300, '1') + "\x01\n" + "11";
  std::vector<std::pair<int32_t, double>> runs;
  runsSeen = &runs;
  double box[4];
  fntSysText(0, 0, text.data(), static_cast<int32_t>(text.size()), seeRun, box);
  runsSeen = nullptr;
  const double one = sysWidth('1');
  // Run positions are in metrics units, while the box below is in text units. 300 characters split
  // into 128 + 128 + 44, and the new line starts a further run back at 0.
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, double>>{{128, 0}, {128, 128 * one}, {44, 256 * one}, {2, 0}}));
  EXPECT_EQ(box[2], 300 * one / (kFntMetricsHeight / 0.25));
}

TEST_F(Measure, StackedPartsContinueAsEachEngineLaysThemOut) {
  const std::string stacked = "A\x01^12\x01\n3\x01@456";
  // Vector: after the stack the pen goes right of the wider part.
  Style* v = romans(20);  // a vector scale of 1: boxes in font units
  // A takes 0 to 10, the upper part "12" 10 to 30 and the lower "3" 10 to 20. "456" starts at 30,
  // the wider end, and so ends at 60.
  EXPECT_EQ(measured(v, stacked), (std::vector<double>{0, -16, 60, 30}));
  EXPECT_EQ(fntSel.vecScale, 1.0);
  // System: on the first baseline behind the lower part.
  Style* s = style("Arial", 0.25);
  ASSERT_EQ(fntSelect(s), 0);
  const double k = kFntMetricsHeight / 0.25;
  // The lower "3" ends one digit after A, and "456" goes on from there, although the upper part
  // reaches two digits. That makes A plus 1 + 3 digits.
  EXPECT_EQ(width(s, stacked), (sysWidth('A') + 4 * sysWidth('1')) / k);
  EXPECT_EQ(width(s, "12\x01\n3456"), 4 * sysWidth('1') / k) << "a new line goes back to the start";
}

TEST_F(Measure, ASizeEscapeScalesWhatFollowsAndLaterMeasurements) {
  Style* v = romans(20);
  // The parameter byte is a percentage: 0x32 is 50, so the width is 10 + 5 + 5. The literal is
  // split because "\x3222" would be read as a single hex escape.
  EXPECT_EQ(measured(v, "1\x01%\x32" "22"), (std::vector<double>{0, 0, 20, 20}));
  EXPECT_EQ(fntSel.sizeFactor, 0.5);
  EXPECT_EQ(measured(v, "1"), (std::vector<double>{0, 0, 5, 10})) << "the factor stays";
  // The escape sets the factor and does not multiply it: 0xC8 is 200, and the digit becomes twice
  // its full size even though 0.5 was in force.
  EXPECT_EQ(measured(v, "\x01%\xC8" "1"), (std::vector<double>{0, 0, 20, 40})) << "unsigned for vector fonts";
  // The letter d is byte 100, which brings the factor back to 1 before the system font is
  // measured.
  measured(v, "\x01%d");
  EXPECT_EQ(fntSel.sizeFactor, 1.0);

  Style* s = style("Arial", 0.25);
  ASSERT_EQ(fntSelect(s), 0);
  const double k = kFntMetricsHeight / 0.25;
  // Kept as an integer on purpose, since each character's scaled width is cut to a whole unit. If
  // a digit were 57 wide, two at half size would take 2 * 28 = 56, not 57.
  const int32_t one = sysWidth('1');
  EXPECT_EQ(width(s, "1\x01%\x32" "22"), (one + 2 * (one / 2)) / k);
  EXPECT_EQ(width(s, "1"), (one / 2) / k) << "the factor stays";
  width(s, "\x01%\xCE");  // -50: signed for system fonts
  EXPECT_EQ(fntSel.sizeFactor, -0.5);
  width(s, "\x01%d");
  EXPECT_EQ(width(s, "1"), one / k);
}

TEST_F(Measure, SuperscriptsAndFractions) {
  Style* s = style("Arial", 0.25);
  ASSERT_EQ(fntSelect(s), 0);
  const double k = kFntMetricsHeight / 0.25, one = sysWidth('1');
  const double quarter = fntSys.metrics.tmAscent / 4.0;
  // A superscript is 0.75 of the size around it, so two nested ones give 0.5625, without the cut
  // to whole units that the size escape has. The second row never closes its superscripts, and the
  // third expects full-size digits again, so the level does not outlast a measurement.
  const struct {
    std::string text;
    double metricsWidth;
  } rows[] = {
      {"1\x01(1\x01)1", one + 0.75 * one + one},
      {"\x01(\x01(1", 0.5625 * one},
      {"1\x01/1", 2 * one + quarter},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(width(s, r.text), r.metricsWidth / k) << r.text;
  // Vector fonts draw a blank and a slash, and ignore the end.
  Style* v = romans(20);
  EXPECT_EQ(width(v, "1\x01(1\x01)1"), 40);
  EXPECT_EQ(width(v, "1\x01/1"), 30);
}

TEST_F(Measure, EscapesCutByTheCountAreIgnored) {
  Style* v = romans(20);
  Style* s = style("Arial", 0.25);
  for (const std::string text : {"12\x01", "12\x01%"}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(width(v, text), 20);
    EXPECT_EQ(width(s, text), width(s, "12"));
    EXPECT_EQ(fntSel.sizeFactor, 1.0);
    // The missing parameter would lie just past this buffer, so an escape that fetched it without
    // checking the count would read out of bounds.
    const auto bytes = exact(text);
    // fntSize takes no style and uses the selected font, and the width(s, ...) call above left the
    // system font selected.
    ASSERT_EQ(fntSelect(v), 0);
    int32_t count = static_cast<int32_t>(text.size());
    double w = 100;
    fntSize(nullptr, bytes.get(), &count, &w, nullptr);
    EXPECT_EQ(count, static_cast<int32_t>(text.size()));
    EXPECT_EQ(w, 20);
  }
}

// ---- Fits ------------------------------------------------------------------------------

TEST_F(Measure, SystemFitsCountWhatStaysWithinTheLimit) {
  Style* s = style("Arial", 0.25);
  ASSERT_EQ(fntSelect(s), 0);
  const double k = kFntMetricsHeight / 0.25, one = sysWidth('1') / k;
  // Count and width go in as the characters available and the limit, and come out as what fits and
  // the width used. A limit met exactly still fits, zero, negative and NaN limits fit nothing, and
  // 1e10 and infinity, too large for a 32-bit integer, fit the whole text.
  const struct {
    double width;
    int32_t count;
    double used;
  } rows[] = {
      {2 * one, 2, 2 * one},      {2 * one - 1e-9, 1, one}, {0, 0, 0},          {-1, 0, 0},
      {1e10, 4, 4 * one},         {INFINITY, 4, 4 * one},   {NAN, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.width);
    int32_t count = 4;
    double w = r.width;
    fntSysFit("1111", &count, &w);
    EXPECT_EQ(count, r.count);
    EXPECT_DOUBLE_EQ(w, r.used);
  }
}

TEST_F(Measure, VectorFitsStopBeforeTheCharacterThatPassesTheLimit) {
  Style* v = romans(40);  // vector scale 2
  ASSERT_EQ(fntSelect(v), 0);
  // Digits are 20 wide here, so a limit of 37 takes one, as the second would end at 40. Escape
  // bytes are counted too, except the size parameter: the fifth row has 6 bytes and reports 5. The
  // rows after it expect full size again, so a size escape met in a fit does not carry over. The
  // last row reports its widest line, 3 * 20.
  const struct {
    std::string text;
    double width;
    int32_t count;
    double used;
  } rows[] = {
      {"1234", 40, 2, 40},
      {"1234", 37, 1, 20},
      {"1234", 0, 0, 0},
      {"1234", 1e10, 4, 80},
      // The size escape's parameter is not a character.
      {"1\x01%\x32" "22", 40, 5, 40},
      {"A\x01^12\x01\n3\x01@4", 1e10, 11, 80},
      {"1\x01\n222", 60, 6, 60},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text + " " + std::to_string(r.width));
    int32_t count = static_cast<int32_t>(r.text.size());
    double w = r.width;
    fntSize(nullptr, r.text.data(), &count, &w, nullptr);
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(w, r.used);
  }
}

// Three different answers when no font is selected: the ascent query fails and zeroes its results,
// fntSize leaves count and width as they came in, and xGetStringWidth writes a width of 0.
TEST_F(Measure, WithoutAFontNothingIsMeasured) {
  double ascent = 5, descent = 5;
  EXPECT_EQ(fntAscentDescent(&ascent, &descent), -1);
  EXPECT_EQ(ascent, 0);
  EXPECT_EQ(descent, 0);
  int32_t count = 3;
  double w = 7;
  fntSize(nullptr, "abc", &count, &w, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(w, 7);
  xGetStringWidth("abc", 3, &w);
  EXPECT_EQ(w, 0);
}

// ---- Substitution and faces ------------------------------------------------------------

TEST_F(Measure, VectorFontsSubstitutedMeasureAsArialLarger) {
  Style* v = romans(0.25);
  Style* arial = style("Arial", 0.25 * kFntSubstScale);
  const double arialWidth = width(arial, "Substitute 12");
  // Substitution takes effect when a style is next selected. The style itself is unchanged, so
  // switching it off and selecting again brings the stroke font back.
  fntSubstVector(1);
  EXPECT_NEAR(width(v, "Substitute 12"), arialWidth, 1e-6) << "the style keeps its size as a float";
  EXPECT_EQ(fntSel.isSystem, 1);
  EXPECT_EQ(fntSel.font->name, "Arial");
  fntSubstVector(0);
  ASSERT_EQ(fntSelect(v), 0);
  EXPECT_EQ(fntSel.isSystem, 0);
}

TEST_F(Measure, ACatalogueFontNamedArialStillEndsInASystemFont) {
  const std::string path = write("Arial.FNT", strokeFont());
  fntVFontInit(path.data(), static_cast<int32_t>(path.size()));
  Style* v = style("Arial", 0.25);
  ASSERT_EQ(fntSelect(v), 0);
  ASSERT_EQ(fntSel.isSystem, 0) << "the catalogue's Arial is a stroke font";
  // The substitute is called Arial as well. Looking that name up in the catalogue again would only
  // find the stroke font being replaced, so the substitution has to go straight to the system
  // fonts.
  fntSubstVector(1);
  ASSERT_EQ(fntSelect(v), 0);
  EXPECT_EQ(fntSel.isSystem, 1);
  EXPECT_EQ(fntSel.font->name, "Arial");
  EXPECT_GT(width(v, "12"), 0);
}

TEST_F(Measure, FaceNamesAreCutAndUnknownFacesTakeTheFirstFamily) {
  ASSERT_GT(fntSysCount(), 0);
  // LOGFONTA holds 31 characters of a face name and a terminator. The 40-byte name is therefore
  // cut, and what remains, "Liberation Serif" with 15 x's, matches no family and falls back like
  // an unknown face.
  const struct {
    std::string face;
    std::string realised;
  } rows[] = {
      {"Liberation Serif", "Liberation Serif"},
      {"Arial", "Arial"},  // a core face, which the platform answers under its twin's name
      {"No Such Face", fntSysEntry(0).face},
      {"Liberation Serif" + std::string(24, 'x'), fntSysEntry(0).face},  // 40 bytes, no NUL
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.face);
    const auto bytes = exact(r.face);
    CreateSysFont(HDC{}, bytes.get(), static_cast<int32_t>(r.face.size()), kFntBold);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(CurFont(), sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(std::string(lf.lfFaceName), r.realised);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    // The metrics font keeps its fixed height and stays unrotated whatever the screen font is,
    // which keeps widths independent of the view.
    ASSERT_EQ(GetObjectA(fntSys.metricsFont, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, kFntMetricsHeight);
    EXPECT_EQ(lf.lfEscapement, 0);
  }
}

TEST_F(Measure, WithoutAnyFamilyTheBuiltInFaceIsUsed) {
  fntSysClose();                      // the next enumeration lists again
  fntEnumSysFonts(HWND{0x7F00FFFF});  // a window that is not there: no families
  ASSERT_EQ(fntSysCount(), 0);
  fntSysInit();  // a metrics context again, the empty list kept
  CreateSysFont(HDC{}, "No Such Face", 12, 0);
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(CurFont(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_STREQ(lf.lfFaceName, kFntDefaultFace);
  EXPECT_EQ(fntSys.metrics.tmHeight, kFntMetricsHeight);
}

// ---- As plug-ins and views reach it ----------------------------------------------------

TEST_F(Measure, APlainCPluginQueriesSizesThroughTheProgramSymbols) {
  // RTLD_NOW resolves the plug-in's references to the program's functions at load time, so a
  // symbol that is not exported fails here with a message from dlerror.
  void* lib = dlopen(kxPath(KX_TEST_BIN_DIR, "/kx_font_plugin.so"), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RunFn = int (*)(const Style*, const char*, int32_t, double, double, FntSizeResult*, double*);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, "kxFontPluginRun"));
  ASSERT_NE(run, nullptr);
  Style* s = style("Arial", 0.25);
  ASSERT_EQ(fntSelect(s), 0);
  const double k = kFntMetricsHeight / 0.25, one = sysWidth('1') / k;
  FntSizeResult r{};
  double whole = 0;
  // The limits are two x positions, not a width: from 1.0 to 1.0 + 3.5 digits leaves room for 3
  // whole digits. The last result is the width of all 6, without a limit.
  ASSERT_EQ(run(s, "111111", 6, 1.0, 1.0 + 3.5 * one, &r, &whole), 0);
  // r starts out as zeros on this side, so the -7.5 comes from the plug-in and must survive the
  // query.
  EXPECT_EQ(r.unused, -7.5) << "the first double is not written";
  EXPECT_EQ(r.count, 3);
  EXPECT_DOUBLE_EQ(r.width, 3 * one);
  EXPECT_DOUBLE_EQ(r.ascent, fntSys.metrics.tmAscent / k);
  EXPECT_DOUBLE_EQ(r.descent, fntSys.metrics.tmDescent / k);
  EXPECT_DOUBLE_EQ(whole, 6 * one);
  dlclose(lib);
}

TEST_F(Measure, ViewFramesMeasureTheirTitlesCharacterByCharacter) {
  const std::string title = "Front View 1";
  int32_t w = 0, h = 0;
  vwTextWidthSeam.measure(title.data(), static_cast<int32_t>(title.size()), &w, &h);
  // The title font's own extent, in a context of its own.
  HDC dc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(dc, gxSeams.getFont(0, 9, false));
  SIZE size{};
  TEXTMETRICA tm{};
  GetTextExtentPoint32A(dc, title.data(), static_cast<int>(title.size()), &size);
  GetTextMetricsA(dc, &tm);
  // The old font goes back in before the context is deleted, so the title font is not selected in
  // it at that point. The font is not deleted, as it was only obtained from gxSeams.
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_GT(w, 0);
  EXPECT_EQ(w, size.cx);
  // The height leaves out the internal leading and the descent, so it is less than the full cell
  // height.
  EXPECT_EQ(h, tm.tmAscent - tm.tmInternalLeading);
  // The arguments are an offset and a count: "View" starts at index 6 of the title, so both calls
  // measure the same four characters.
  EXPECT_EQ(fntCharsWidth(title.data(), 6, 4), fntCharsWidth("View", 0, 4));
}

}  // namespace
