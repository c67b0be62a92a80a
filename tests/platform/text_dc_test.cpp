/*
 * Checks text drawing through a device context against the font layer beneath it. Each drawing
 * test calls a GDI text function on a white bitmap, has renderText produce ink and cell masks for
 * the same font, origin and alignment, and compares pixels with those masks. Measuring tests
 * compare with the font's own metrics in the same way. The expected values thus follow the
 * installed font and are not fixed numbers, but an error inside the font layer itself would appear
 * on both sides and go unnoticed here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/src/font_internal.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/kernel.h"

namespace {

namespace pf = platform::font;

// Runs during static initialisation, before any test can load a font, so font lookup uses the
// source tree's configuration and not the machine's. SetUp asserts that it worked.
const bool pinned = setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1) == 0;

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 160);

// A white 32-bpp bitmap in a memory DC with Arial at em 16 selected.
class TextDc : public ::testing::Test {
 protected:
  static constexpr int W = 160, H = 60;
  HDC dc;
  HBITMAP bmp, oldBmp;
  HFONT font, oldFont;

  void SetUp() override {
    ASSERT_TRUE(pinned);
    dc = CreateCompatibleDC(HDC());
    bmp = CreateBitmap(W, H, 1, 32, nullptr);
    oldBmp = HBITMAP(SelectObject(dc, bmp));
    PatBlt(dc, 0, 0, W, H, 0x00FF0062 /* WHITENESS */);
    LOGFONTA lf;
    // A negative height asks for the em size, a positive one for the whole cell height; the
    // deletion test below uses 30 and gets a tmHeight of 30.
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "Arial");
    font = CreateFontIndirectA(&lf);
    oldFont = HFONT(SelectObject(dc, font));
    SetTextColor(dc, kRed);
    SetBkColor(dc, kBlue);
  }
  void TearDown() override {
    // The original objects go back first: a font or bitmap still selected into a context is not
    // released by DeleteObject.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) { return GetPixel(dc, x, y); }
  pf::Font& f() { return *pf::fromHandle(font); }

  // Every pixel is the ink colour where the mask has ink, the background
  // colour in the cell (when given), white elsewhere.
  void expectPixels(const pf::TextRun& run, COLORREF ink, const COLORREF* cell, const RECT* within = nullptr) {
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Right and bottom are exclusive, as in GDI rectangles: a right edge of 70 makes x 69 the
        // last column inside.
        bool inside = !within || (x >= within->left && x < within->right && y >= within->top && y < within->bottom);
        COLORREF want = kWhite;
        if (inside && cell && run.cell.at(x, y)) want = *cell;
        // Ink is tested after the cell so that it wins where the two overlap, as text is painted
        // over its background.
        if (inside && run.ink.at(x, y)) want = ink;
        // Only the first four wrong pixels are reported one by one, to keep the output readable;
        // the count still covers them all.
        if (at(x, y) != want && ++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(TextDc, MetricsAndExtentsComeFromTheSelectedFont) {
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_TRUE(tm == f().tm);

  const char* text = "Extent \xB1 sum";
  SIZE sz;
  ASSERT_TRUE(GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &sz));
  INT widths[256];
  ASSERT_TRUE(GetCharWidth32A(dc, 0, 255, widths));
  int32_t sum = 0;
  // The cast matters for the byte 0xB1: where char is signed it would be -79 and index before the
  // array, while unsigned it is 177.
  for (const char* p = text; *p; ++p) sum += widths[static_cast<uint8_t>(*p)];
  EXPECT_EQ(sz.cx, sum);
  EXPECT_EQ(sz.cy, tm.tmHeight);

  // A fresh DC measures in the bold system font.
  HDC fresh = CreateCompatibleDC(HDC());
  ASSERT_TRUE(GetTextMetricsA(fresh, &tm));
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  DeleteDC(fresh);
}

TEST_F(TextDc, BadArgumentsFailWithoutDrawing) {
  SIZE sz;
  TEXTMETRICA tm;
  INT w[4];
  RECT rc{0, 0, 50, 50};
  EXPECT_FALSE(GetTextExtentPoint32A(dc, "abc", -1, &sz));
  EXPECT_FALSE(GetTextExtentPoint32A(dc, nullptr, 3, &sz));
  EXPECT_FALSE(GetCharWidth32A(dc, 5, 4, w));
  // The first character is valid but 256 lies beyond the single-byte range, so the whole request
  // fails and is not cut short.
  EXPECT_FALSE(GetCharWidth32A(dc, 250, 256, w));
  EXPECT_FALSE(TextOutA(dc, 0, 0, "abc", -2));
  EXPECT_FALSE(ExtTextOutA(dc, 0, 0, 0, nullptr, nullptr, 3, nullptr));
  EXPECT_EQ(DrawTextA(dc, "abc", 3, nullptr, 0), 0);
  // No handle, a number that is no object, and a live handle of the wrong kind: a font where a
  // context is expected.
  for (HDC bad : {HDC(), HDC(0xFFFFFFFFu), HDC(font.v)}) {
    EXPECT_FALSE(GetTextMetricsA(bad, &tm));
    EXPECT_FALSE(GetTextExtentPoint32A(bad, "a", 1, &sz));
    EXPECT_FALSE(TextOutA(bad, 0, 0, "a", 1));
    EXPECT_EQ(DrawTextA(bad, "a", 1, &rc, 0), 0);
    EXPECT_EQ(SetTextAlign(bad, TA_BASELINE), GDI_ERROR);
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(at(x, y), kWhite);
}

TEST_F(TextDc, TextOutPaintsInkAndTheOpaqueCell) {
  const std::string text = "Tg \xB1 W";
  for (int mode : {TRANSPARENT, OPAQUE}) {
    // Painted white again for each mode, or the first round's ink would still be there in the
    // second.
    PatBlt(dc, 0, 0, W, H, 0x00FF0062);
    SetBkMode(dc, mode);
    SetROP2(dc, R2_XORPEN);  // text ignores it
    ASSERT_TRUE(TextOutA(dc, 12, 9, text.data(), int(text.size())));
    pf::TextRun run = pf::renderText(f(), 12, 9, TA_LEFT | TA_TOP, text, nullptr);
    SCOPED_TRACE(mode);
    expectPixels(run, kRed, mode == OPAQUE ? &kBlue : nullptr);
  }
}

TEST_F(TextDc, ExtTextOutFillsAndClipsToItsRectangle) {
  SetBkMode(dc, TRANSPARENT);
  const std::string text = "Clipped text";
  // One advance for each of the 12 characters, 9 pixels apiece. The text runs from x 15 to 123 and
  // so crosses both the left edge at 20 and the right edge at 70. As the background mode is
  // transparent, the blue can only come from ETO_OPAQUE.
  const INT dx[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  RECT rc{20, 10, 70, 22};
  ASSERT_TRUE(ExtTextOutA(dc, 15, 8, ETO_CLIPPED | ETO_OPAQUE, &rc, text.data(), UINT(text.size()), dx));
  pf::TextRun run = pf::renderText(f(), 15, 8, TA_LEFT | TA_TOP, text, dx);
  // Inside the rectangle: blue fill under red ink; outside untouched.
  expectPixels(run, kRed, &kBlue, &rc);
}

TEST_F(TextDc, UpdateCpAdvancesTheCurrentPosition) {
  SetBkMode(dc, TRANSPARENT);
  EXPECT_EQ(SetTextAlign(dc, TA_UPDATECP | TA_BASELINE), TA_LEFT | TA_TOP);
  EXPECT_EQ(GetTextAlign(dc), TA_UPDATECP | TA_BASELINE);
  MoveToEx(dc, 5, 40, nullptr);
  // With TA_UPDATECP the coordinates passed are ignored; 999 lies far outside the bitmap, so using
  // them would leave no ink at all.
  ASSERT_TRUE(TextOutA(dc, 999, 999, "ab", 2));
  ASSERT_TRUE(TextOutA(dc, 999, 999, "cd", 2));
  POINT cp;
  GetCurrentPositionEx(dc, &cp);
  EXPECT_EQ(cp.x, 5 + pf::extent(f(), "abcd"));
  EXPECT_EQ(cp.y, 40);
  // Two calls draw what one call would.
  pf::TextRun run = pf::renderText(f(), 5, 40, TA_BASELINE, "abcd", nullptr);
  expectPixels(run, kRed, nullptr);
}

TEST_F(TextDc, DrawTextMeasuresWithoutDrawingAndCentres) {
  const char* text = "Print in progress, please wait";
  RECT rc{0, 0, 70, 0};
  int h = DrawTextA(dc, text, -1, &rc, DT_CALCRECT | DT_WORDBREAK);
  // Dividing and multiplying back shows that the height is a whole number of lines; a remainder
  // would make the two differ.
  const int32_t lines = h / f().tm.tmHeight;
  EXPECT_GT(lines, 1);
  EXPECT_EQ(h, lines * f().tm.tmHeight);
  EXPECT_EQ(rc.bottom, h);
  EXPECT_LE(rc.right, 70);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(at(x, y), kWhite);

  // Centred in both directions, with the prefixed letter underlined.
  SetBkMode(dc, TRANSPARENT);
  RECT box{10, 10, 150, 50};
  h = DrawTextA(dc, "&Cancel", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const int32_t w = pf::extent(f(), "Cancel"), th = f().tm.tmHeight;
  const int32_t x0 = 10 + (140 - w) / 2, y0 = 10 + (40 - th) / 2;
  // The result runs from the top of the box to the bottom of the text, not just the text's height.
  // For a text height of 18, y0 is 10 + 11 = 21 and the result is 11 + 18 = 29.
  EXPECT_EQ(h, y0 - 10 + th);
  pf::TextRun run = pf::renderText(f(), x0, y0, TA_LEFT | TA_TOP, "Cancel", nullptr);
  // The bar's offset is taken from the baseline, which lies tmAscent below the top of the cell,
  // and half the thickness is subtracted to centre the bar there. It spans the advance of the C
  // alone.
  int32_t under = y0 + f().tm.tmAscent + f().underlinePos - f().underlineThickness / 2;
  int32_t cw = f().advance['C'];
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool bar = x >= x0 && x < x0 + cw && y >= under && y < under + f().underlineThickness;
      ASSERT_EQ(at(x, y), run.ink.at(x, y) || bar ? kRed : kWhite) << x << "," << y;
    }
}

TEST_F(TextDc, DeletingTheSelectedFontWaitsForItsRelease) {
  LOGFONTA lf;
  lf.lfHeight = 30;
  HFONT big = CreateFontIndirectA(&lf);
  SelectObject(dc, big);
  EXPECT_TRUE(DeleteObject(big));
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(dc, &tm)) << "still selected, still alive";
  EXPECT_EQ(tm.tmHeight, 30);
  EXPECT_TRUE(TextOutA(dc, 0, 0, "x", 1));
  // Selecting another font is what finally frees the deleted one, after which its handle no longer
  // resolves.
  SelectObject(dc, font);
  EXPECT_EQ(pf::fromHandle(big), nullptr) << "gone once released";
  EXPECT_EQ(GetObjectType(big), 0u);

  // Stock fonts ignore deletion.
  HGDIOBJ sys = GetStockObject(SYSTEM_FONT);
  EXPECT_TRUE(DeleteObject(sys));
  LOGFONTA back;
  EXPECT_EQ(GetObjectA(sys, sizeof back, &back), int(sizeof back));
  EXPECT_EQ(back.lfWeight, FW_BOLD);
}

TEST_F(TextDc, MonochromeBitmapsTakeBlackInk) {
  HDC mono = CreateCompatibleDC(HDC());
  HBITMAP mb = CreateBitmap(40, 20, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, mb);
  PatBlt(mono, 0, 0, 40, 20, 0x00FF0062);
  // Almost black, yet the bitmap has one bit a pixel, so the ink has to read back as pure black.
  SetTextColor(mono, RGB(10, 10, 10));
  SetBkMode(mono, TRANSPARENT);
  HGDIOBJ oldF = SelectObject(mono, font);
  ASSERT_TRUE(TextOutA(mono, 2, 2, "Hi", 2));
  pf::TextRun run = pf::renderText(f(), 2, 2, TA_LEFT | TA_TOP, "Hi", nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(GetPixel(mono, x, y), run.ink.at(x, y) ? RGB(0, 0, 0) : kWhite);
  SelectObject(mono, oldF);
  SelectObject(mono, old);
  DeleteObject(mb);
  DeleteDC(mono);
}

}  // namespace
