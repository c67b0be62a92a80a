// Fonts and text of the drawing layer: face names and dotted font names,
// the text-bitmap cache, the banner; and mouse polling.
#include <cstring>

#include "platform/src/gdi_entry.h"
#include "platform/testing.h"
#include "tests/gx/gx_testing.h"

using namespace gxtest;

namespace {

// Exact, case-sensitive search for a face by name. It gives -1 when the face is not installed, and
// the tests narrow the result to int16_t for GxFont, so a test that depends on the real face
// asserts on it first or draws with face -1.
int32_t faceIndex(const char* name) {
  for (int32_t i = 0; i < gxFaceCount(); ++i)
    if (strcmp(gxFaceName(i), name) == 0) return i;
  return -1;
}

}  // namespace

TEST_F(GxTest, FaceNamesComeFromTheScreensFamilies) {
  ASSERT_GT(gxFaceCount(), 0);
  // Valid indices run from 0 to count - 1, so the count itself is the first one past the end and
  // must answer null, as a negative index does.
  EXPECT_EQ(gxFaceName(gxFaceCount()), nullptr);
  EXPECT_EQ(gxFaceName(-1), nullptr);
  EXPECT_GE(faceIndex("Liberation Sans"), 0);
}

TEST_F(GxTest, DottedFontNamesParseLeftToRight) {
  const int16_t sans = static_cast<int16_t>(faceIndex("Liberation Sans"));
  const int16_t mono = static_cast<int16_t>(faceIndex("Liberation Mono"));
  ASSERT_GE(sans, 0);
  ASSERT_GE(mono, 0);
  // Each case starts from face 0, size 9, bold, so whatever a spec leaves out shows up unchanged.
  // In "Liberation Sans.12.b.n" the later n clears the bold that b set, giving style 0, while
  // "12.i" changes the size alone. Sizes are held within 1 to 32767, empty parts are skipped, and
  // an unknown name gives -1 yet keeps the parts parsed before it.
  struct Case {
    const char* spec;
    int32_t result;
    GxFont expect;  // from {face 0, size 9, bold}
  } cases[] = {
      {"Liberation Sans.12.b.n", 0, {sans, 12, 0}},
      {"Liberation Sans.10.b", 0, {sans, 10, kGxBold}},
      {"12.i", 0, {0, 12, kGxBold}},
      {"Liberation Mono", 0, {mono, 9, kGxBold}},
      {"Liberation Sans.14.Nowhere.b", -1, {sans, 14, kGxBold}},
      {"liberation sans", -1, {0, 9, kGxBold}},  // case counts
      {"99999999999", 0, {0, 32767, kGxBold}},
      {"0", 0, {0, 1, kGxBold}},
      {"..b..", 0, {0, 9, kGxBold}},
      {"", 0, {0, 9, kGxBold}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, since the parser changes the font in place.
    GxFont f{0, 9, kGxBold};
    EXPECT_EQ(gxParseFontSpec(c.spec, static_cast<int32_t>(strlen(c.spec)), &f), c.result) << c.spec;
    EXPECT_EQ(std::make_tuple(f.face, f.size, f.style), std::make_tuple(c.expect.face, c.expect.size, c.expect.style))
        << c.spec;
  }
  GxFont f;
  EXPECT_EQ(gxParseFontSpec(nullptr, 3, &f), -1);
  EXPECT_EQ(gxParseFontSpec("12", 2, nullptr), -1);
  EXPECT_EQ(gxParseFontSpec("12.b", 2, &f), 0);  // only the given length
  EXPECT_EQ(f.style, 0);
}

TEST_F(GxTest, FontSpecTextWritesTheNameAndSizeWithinTheBuffer) {
  const int16_t sans = static_cast<int16_t>(faceIndex("Liberation Sans"));
  struct Case {
    GxFont font;
    int32_t size;
    const char* text;
  } cases[] = {
      {{sans, 12, 0}, 64, "Liberation Sans.12"},
      {{sans, 0, 0}, 64, "Liberation Sans"},
      {{-1, 8, 0}, 64, "???.8"},
      {{static_cast<int16_t>(gxFaceCount()), 0, 0}, 64, "???"},
      {{sans, 12, 0}, 6, "Liber"},
      {{sans, 12, 0}, 1, ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // Filled with a non-null byte so that a missing terminator makes the string comparison fail.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(gxFontSpecText(&c.font, buffer, c.size), static_cast<int32_t>(strlen(c.text)));
    EXPECT_STREQ(buffer, c.text);
  }
  char one = 'x';
  // With a size of 0 there is no room even for the terminator, so the byte must stay as it was.
  EXPECT_EQ(gxFontSpecText(&cases[0].font, &one, 0), 0);
  EXPECT_EQ(one, 'x');
}

TEST_F(GxTest, CachedTextInvertsAndIsRenderedOncePerTextAndFont) {
  MemDc m(120, 40, RGB(40, 90, 160));
  PortOn port(m.dc);
  GxFont font{static_cast<int16_t>(faceIndex("Liberation Sans")), 12, 0};
  auto before = m.pixels();
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  gxDrawCachedText(POINT{5, 25}, &font, "Snap", 4);
  auto once = m.pixels();
  EXPECT_NE(once, before);
  // Inverting the same pixels a second time restores them, which is how the text is erased without
  // saving what was under it.
  gxDrawCachedText(POINT{5, 25}, &font, "Snap", 4);
  EXPECT_EQ(m.pixels(), before);
  // Recording stops here, before the list is read and before it goes out of scope.
  gdi::recordInto(m.dc, nullptr);
  // Nothing but the two inverting blits reached the output.
  int blits = 0;
  for (const auto& c : calls)
    if (c.name == "BitBlt") {
      ++blits;
      EXPECT_EQ(c.args[7], SRCINVERT);
    }
  EXPECT_EQ(blits, 2);
  // Glyph pixels are inverted, the rest kept.
  int inverted = 0;
  for (size_t i = 0; i < once.size(); ++i)
    if (once[i] != before[i]) {
      // For the background 40, 90, 160 an inverted pixel is 215, 165, 95. The mask covers the
      // three colour bytes and leaves the top byte alone.
      EXPECT_EQ(once[i], before[i] ^ 0xFFFFFFu);
      ++inverted;
    }
  EXPECT_GT(inverted, 20);
}

TEST_F(GxTest, CachedTextKeysOnTheFace) {
  GxFont sans{static_cast<int16_t>(faceIndex("Liberation Sans")), 14, 0};
  GxFont mono{static_cast<int16_t>(faceIndex("Liberation Mono")), 14, 0};
  // Draws into a new white-backed bitmap on each call, so two results differ only by the glyphs
  // drawn.
  auto drawn = [&](const GxFont& f) {
    MemDc fresh(120, 40);
    PortOn p(fresh.dc);
    gxDrawCachedText(POINT{2, 30}, &f, "ab", 2);
    return fresh.pixels();
  };
  auto ab = drawn(sans);
  EXPECT_NE(drawn(mono), ab);  // same size and style, another face: another bitmap
  // After a restart the faces are drawn in the opposite order: neither may receive the other's
  // bitmap, whichever came first.
  gxExit();
  gxInit();
  auto abMono = drawn(mono);
  EXPECT_EQ(drawn(sans), ab);
  EXPECT_NE(abMono, ab);
}

TEST_F(GxTest, SetFontSelectsTheDeviceFontAndReturnsThePrevious) {
  MemDc m(100, 40);
  PortOn port(m.dc);
  GxFont big{static_cast<int16_t>(faceIndex("Liberation Sans")), 20, kGxBold}, previous{};
  gxSetFont(&big, nullptr);
  // A null font changes nothing and only reports the current one, so the metrics read below are
  // still those of the bold font.
  gxSetFont(nullptr, &previous);
  EXPECT_EQ(std::make_tuple(previous.face, previous.size, previous.style),
            std::make_tuple(big.face, big.size, big.style));
  TEXTMETRICA tm;
  GetTextMetricsA(m.dc, &tm);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  gxDrawString(POINT{0, 30}, "xxHi", 2, 2);
  // The text's top sits at the baseline minus the ascent.
  int top = 40;
  // top starts at the bitmap's height, so if nothing was drawn it stays 40 and the check against
  // the baseline at 30 fails.
  for (auto [x, y] : m.notColour(kWhite)) top = std::min(top, y);
  EXPECT_GE(top, 30 - tm.tmAscent);
  EXPECT_LT(top, 30);
}

TEST_F(GxTest, BannerRepeatsTheTextAcrossThePage) {
  MemDc m(400, 300);
  PortOn port(m.dc, 100, GxRect{0, 0, 400, 300});
  GxRect page{0, 0, 400, 300};
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  gxDrawBanner("DRAFT", &page);
  gdi::recordInto(m.dc, nullptr);
  std::vector<COLORREF> colours;
  for (const auto& c : calls)
    if (c.name == "ExtTextOut") colours.push_back(c.textColor);
  // Needed before the loops below: with fewer than four entries, size() - 4 would wrap around as
  // an unsigned value.
  ASSERT_GE(colours.size(), 4u);
  // All but the last four outputs are grey and the last four black; with five records, index 0 is
  // grey and 1 to 4 are black.
  for (size_t i = 0; i + 4 < colours.size(); ++i) EXPECT_EQ(colours[i], RGB(185, 185, 185));
  for (size_t i = colours.size() - 4; i < colours.size(); ++i) EXPECT_EQ(colours[i], kBlack);
  EXPECT_FALSE(m.notColour(kWhite).empty());
  EXPECT_EQ(GetTextColor(m.dc), gxGetRGB());  // restored
  // A text that measures nothing draws nothing.
  MemDc empty(100, 100);
  PortOn port2(empty.dc);
  GxRect small{0, 0, 100, 100};
  gxDrawBanner("", &small);
  EXPECT_TRUE(empty.notColour(kWhite).empty());
}

TEST_F(GxTest, ScriptedMousePositionsStepEveryHundredMilliseconds) {
  const POINT path[] = {{10, 20}, {30, 40}};
  EXPECT_EQ(dpQueueMouse(0, path), -1);
  EXPECT_EQ(dpQueueMouse(2, nullptr), -1);
  EXPECT_EQ(dpMouseDown(), 0);
  // The clock moves only through advanceClock from here, so the 100 ms steps do not depend on how
  // fast the test runs.
  platform::testing::setClockStep(0);
  ASSERT_EQ(dpQueueMouse(2, path), 0);
  EXPECT_EQ(dpMouseDown(), 1);
  POINT p{};
  EXPECT_EQ(dpPollMouse(&p), 1);  // within 100 ms: the same point, kept
  EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(10, 20));
  platform::testing::advanceClock(100);
  // The read that finds 100 ms gone still returns the old point and only then steps on. At 100 ms
  // this call gives 10, 20 and the next poll gives 30, 40.
  EXPECT_EQ(dpGetMouse(&p), 1);  // taken now
  EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(10, 20));
  EXPECT_EQ(dpPollMouse(&p), 1);
  EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(30, 40));
  platform::testing::advanceClock(100);
  // The last point is used up in the same way, here with no place to store it: the poll still
  // answers 1, and afterwards the button reads as up.
  EXPECT_EQ(dpPollMouse(nullptr), 1);
  EXPECT_EQ(dpMouseDown(), 0);
}
