// Block transfers: ternary ROPs, mono <-> colour conversion, stretching,
// scrolling, DIB round trips.
#include <cstring>

#include "tests/platform/gdi_test_util.h"

using namespace gditest;

namespace {

// Eight pixels in a 4 x 2 block, pixel k holding pattern, source and
// destination bits (k >> 2, k >> 1, k) & 1 as white (1) or black (0).
constexpr bool bitOf(int k, int shift) { return (k >> shift) & 1; }
constexpr COLORREF bw(bool on) { return on ? kWhite : kBlack; }

// Rows are padded to 16 bits, as CreateBitmap expects, so even a 4-pixel row takes two bytes.
HBITMAP monoBitmap(int w, int h, const uint8_t* rows) { return CreateBitmap(w, h, 1, 1, rows); }

}  // namespace

// Pixel k stands for one combination of pattern, source and destination, and bit k of the code is
// the result for it. For 0xCC, bits 2, 3, 6 and 7 are set, exactly the pixels whose source bit is
// 1, so that code copies the source.
TEST(GdiRop3, EveryCodeMatchesItsTruthTableOverPatternSourceAndDestination) {
  // Pattern: 8x8 mono tile whose 4x2 corner carries the pattern bits.
  uint8_t patRows[16] = {};
  // Repeats the 4 x 2 block over the whole tile, with the leftmost pixel in the top bit of the
  // byte. The pattern bit is set for k of 4 and above, which is the block's second row, so odd
  // rows become 0xFF and even rows stay 0.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (bitOf((x % 4) + 4 * (y % 2), 2)) patRows[y * 2] |= static_cast<uint8_t>(0x80 >> x);
  HBITMAP patBmp = monoBitmap(8, 8, patRows);
  MemDc src(4, 2);
  // The source bit is set for k = 2, 3, 6 and 7, so columns 2 and 3 are white in both rows.
  for (int k = 0; k < 8; ++k) SetPixel(src.dc, k % 4, k / 4, bw(bitOf(k, 1)));
  for (int code = 0; code < 256; ++code) {
    // A fresh destination for each code, since the blit overwrites the destination bits that the
    // next code needs.
    MemDc dst(4, 2);
    for (int k = 0; k < 8; ++k) SetPixel(dst.dc, k % 4, k / 4, bw(bitOf(k, 0)));
    Selected brush(dst.dc, CreatePatternBrush(patBmp));
    SetTextColor(dst.dc, kBlack);  // mono pattern: 0-bits
    SetBkColor(dst.dc, kWhite);    // 1-bits
    // The truth table sits in bits 16 to 23 of the operation. The low word is left zero here, so
    // the result has to follow from the table alone.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, static_cast<DWORD>(code) << 16));
    for (int k = 0; k < 8; ++k)
      ASSERT_EQ(dst.at(k % 4, k / 4), bw(bitOf(code, k))) << "code " << std::hex << code << " pixel " << k;
  }
  // Deleted only after the loop, because each pass makes a new brush from this bitmap.
  DeleteObject(patBmp);
}

TEST(GdiRop3, NamedCodesAreBitwiseOnColours) {
  const COLORREF P = RGB(0xF0, 0x3C, 0xA5), S = RGB(0x96, 0x0F, 0x71), D = RGB(0xCC, 0x5A, 0x33);
  // Inverting also sets the unused top byte, which a pixel does not hold. S is 0x00710F96, so ~S
  // is 0xFF8EF069 and the pixel should read 0x8EF069.
  const uint32_t M = 0x00FFFFFF;
  // The operands use distinct values in each channel, so swapped channels or operands show up. The
  // entry given as a number has table 0x99, set where source and destination bits agree, hence the
  // inverted XOR.
  const std::pair<DWORD, uint32_t> table[] = {
      {SRCCOPY, S},          {SRCAND, S & D},          {SRCPAINT, S | D},   {SRCINVERT, S ^ D},
      {MERGEPAINT, ~S | D},  {NOTSRCCOPY, ~S},         {DSTINVERT, ~D},     {PATCOPY, P},
      {WHITENESS, M},        {BLACKNESS, 0},           {0x00990066, ~(S ^ D)}, {PATINVERT, P ^ D},
      {SRCERASE, S & ~D},    {MERGECOPY, P & S},       {PATPAINT, P | ~S | D},
  };
  MemDc src(2, 2, S);
  for (auto [rop, want] : table) {
    MemDc dst(2, 2, D);
    Selected brush(dst.dc, CreateSolidBrush(P));
    BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, rop);
    EXPECT_EQ(dst.at(1, 1), want & M) << std::hex << rop;
  }
}

TEST(GdiBlit, MonoToColourUsesTextAndBackgroundAndColourToMonoTheSourceBackground) {
  const uint8_t rows[4] = {0xA0, 0, 0x50, 0};  // 1010 / 0101
  HBITMAP mono = monoBitmap(4, 2, rows);
  HDC mdc = CreateCompatibleDC(HDC{});
  // Kept so that the bitmap can be taken out of the DC again before both are deleted.
  HGDIOBJ old = SelectObject(mdc, mono);
  MemDc dst(4, 2);
  // Going from mono to colour, the destination DC's two colours count, so they are set there and
  // not on the mono DC.
  SetTextColor(dst.dc, RGB(200, 0, 0));
  SetBkColor(dst.dc, RGB(0, 0, 200));
  BitBlt(dst.dc, 0, 0, 4, 2, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), RGB(0, 0, 200));  // 1-bit -> background colour
  EXPECT_EQ(dst.at(1, 0), RGB(200, 0, 0));  // 0-bit -> text colour
  EXPECT_EQ(dst.at(1, 1), RGB(0, 0, 200));

  // Colour -> mono: the source DC's background colour becomes 1, all else 0.
  MemDc colour(4, 1, RGB(10, 20, 30));
  SetPixel(colour.dc, 2, 0, RGB(250, 250, 250));
  // In this direction the background colour is read from the source DC. It equals the fill, so the
  // untouched pixels become 1 and the bright one becomes 0.
  SetBkColor(colour.dc, RGB(10, 20, 30));
  BitBlt(mdc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mdc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mdc, 2, 0), kBlack);  // bright, but not the background colour
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(mono);
}

// Both directions are needed, as a fixed copying order breaks one of them. With d = 3, pixels 5 to
// 14 go to 8 to 17; copying upwards would overwrite pixel 8 before it is read for pixel 11. With d
// = -3, copying downwards fails in the same way.
TEST(GdiBlit, OverlappingBlitWithinOneSurfaceReadsOldPixels) {
  for (int d : {3, -3}) {
    MemDc m(20, 1);
    for (int x = 0; x < 20; ++x) SetPixel(m.dc, x, 0, RGB(x, 0, 0));
    BitBlt(m.dc, 5 + d, 0, 10, 1, m.dc, 5, 0, SRCCOPY);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(m.at(5 + d + x, 0), RGB(5 + x, 0, 0)) << d;
  }
}

// A same-size copy reaches exactly the destination pixels that are inside
// the clip and have a source pixel behind them; the rest keep theirs.
TEST(GdiBlit, ASameSizeCopyKeepsToTheClipAndToTheSource) {
  constexpr int kW = 12, kH = 10, kSrcW = 6, kSrcH = 5;
  struct Case {
    const char* name;
    int x, y, w, h, sx, sy;
    bool holed;  // the destination's clip has a hole
  } cases[] = {
      {"inside", 2, 3, 4, 3, 1, 1, false},
      {"through a clip with a hole", 0, 0, 6, 5, 0, 0, true},
      {"source starting before its surface", 4, 4, 5, 4, -2, -1, false},
      {"source running past its surface", 1, 2, 9, 7, 3, 2, false},
      {"destination partly off the surface", -2, 7, 6, 5, 0, 0, false},
  };
  // The right and bottom edges are exclusive, so the hole covers columns 2 and 3 of rows 1 and 2.
  const RECT hole{2, 1, 4, 3};
  for (const Case& c : cases) {
    // The destination fill has blue 3 while source pixels have blue 9, so an untouched pixel
    // cannot be taken for a copied one.
    MemDc src(kSrcW, kSrcH), dst(kW, kH, RGB(1, 2, 3));
    for (int y = 0; y < kSrcH; ++y)
      for (int x = 0; x < kSrcW; ++x) SetPixel(src.dc, x, y, RGB(40 * x, 50 * y, 9));
    if (c.holed) {
      HRGN all = CreateRectRgn(0, 0, kW, kH), cut = CreateRectRgn(hole.left, hole.top, hole.right, hole.bottom);
      CombineRgn(all, all, cut, RGN_DIFF);
      // The DC takes a copy of the region, which is why both handles can be deleted before the
      // blit.
      SelectClipRgn(dst.dc, all);
      DeleteObject(all);
      DeleteObject(cut);
    }
    ASSERT_TRUE(BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, SRCCOPY)) << c.name;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Maps a destination pixel back to its source. For the case starting at -2, -1,
        // destination (4, 4) maps to (-2, -1), outside the source, so columns 4 and 5 and row 4
        // keep their fill and copying begins at (6, 5).
        const int u = x - c.x + c.sx, v = y - c.y + c.sy;
        const bool inBlock = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        const bool inHole = c.holed && x >= hole.left && x < hole.right && y >= hole.top && y < hole.bottom;
        const bool sourced = u >= 0 && u < kSrcW && v >= 0 && v < kSrcH;
        const COLORREF want = inBlock && !inHole && sourced ? RGB(40 * u, 50 * v, 9) : RGB(1, 2, 3);
        ASSERT_EQ(dst.at(x, y), want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(GdiBlit, StretchNearestAndShrinkModes) {
  // 4 pixels stretched to 8: each repeated twice; mirrored with a negative width.
  MemDc src(4, 1);
  for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, 0, RGB(x * 60, 0, 0));
  MemDc up(8, 1);
  StretchBlt(up.dc, 0, 0, 8, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(up.at(x, 0), RGB((x / 2) * 60, 0, 0));
  MemDc mirror(4, 1);
  // With a negative width the block runs leftwards from x = 3, so source pixel 0 lands at 3 and
  // source pixel 3 at 0.
  StretchBlt(mirror.dc, 3, 0, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(mirror.at(x, 0), RGB((3 - x) * 60, 0, 0));

  // Shrinking black-on-white keeps a thin black line; dropping may lose it.
  MemDc line(8, 1);
  // Shrinking 8 to 2 makes each result pixel stand for four source pixels, and the black one falls
  // in the first group.
  SetPixel(line.dc, 1, 0, kBlack);
  MemDc andDst(2, 1), dropDst(2, 1);
  // This mode combines the merged pixels with AND, so one black pixel among four makes the result
  // black; the second group is all white and stays so.
  SetStretchBltMode(andDst.dc, BLACKONWHITE);
  StretchBlt(andDst.dc, 0, 0, 2, 1, line.dc, 0, 0, 8, 1, SRCCOPY);
  EXPECT_EQ(andDst.at(0, 0), kBlack);
  EXPECT_EQ(andDst.at(1, 0), kWhite);
  // This mode keeps one pixel of each group and drops the others; the expected white means that
  // the one kept is not x = 1.
  SetStretchBltMode(dropDst.dc, COLORONCOLOR);
  StretchBlt(dropDst.dc, 0, 0, 2, 1, line.dc, 0, 0, 8, 1, SRCCOPY);
  EXPECT_EQ(dropDst.at(0, 0), kWhite);
}

TEST(GdiBlit, PatternIsAlignedToTheDcOriginAndPaintsTextAndBackground) {
  uint8_t rows[16] = {0x80};  // only pixel (0, 0) of the tile is 1
  HBITMAP bmp = monoBitmap(8, 8, rows);
  MemDc m(16, 16);
  Selected brush(m.dc, CreatePatternBrush(bmp));
  SetTextColor(m.dc, RGB(0, 255, 0));
  SetBkColor(m.dc, RGB(255, 0, 0));
  // The blit starts off the tile grid on purpose. Tiles counted from the DC origin put the set
  // pixel at (8, 8); tiles counted from the blit's corner would put it at (3, 3) and (11, 11).
  PatBlt(m.dc, 3, 3, 13, 13, PATCOPY);
  EXPECT_EQ(m.at(8, 8), RGB(255, 0, 0));  // tile origin at the DC origin, not the blit's
  EXPECT_EQ(m.at(3, 3), RGB(0, 255, 0));
  EXPECT_EQ(m.at(9, 8), RGB(0, 255, 0));
  EXPECT_EQ(m.at(0, 0), kWhite);
  DeleteObject(bmp);
}

TEST(GdiDib, RoundTripsAt24And32BitsBothOrientations) {
  MemDc m(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(m.dc, x, y, RGB(x * 50, y * 80, 7));
  for (int bits : {24, 32})
    for (int sign : {1, -1}) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = 5;
      // A positive height means bottom-up rows, a negative one top-down.
      info.bmiHeader.biHeight = 3 * sign;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = static_cast<WORD>(bits);
      // Rows are rounded up to a multiple of 4 bytes: 15 bytes become 16 at 24 bits, and 20 stay
      // 20 at 32 bits.
      size_t row = (5 * bits / 8 + 3) / 4 * 4;
      std::vector<uint8_t> buf(row * 3);
      ASSERT_EQ(GetDIBits(m.dc, m.bmp, 0, 3, buf.data(), &info, DIB_RGB_COLORS), 3);
      // Bottom-up images start with the last row.
      const uint8_t* first = buf.data();
      // Pixels are stored as blue, green, red, so red is at index 2.
      EXPECT_EQ(first[2], 0);                        // red of x = 0
      EXPECT_EQ(first[1], sign > 0 ? 160 : 0);       // green: y = 2 first when bottom-up
      // Starts black, while each pixel of the original has blue 7, so a row that was not written
      // back cannot match.
      MemDc back(5, 3, kBlack);
      ASSERT_EQ(SetDIBits(back.dc, back.bmp, 0, 3, buf.data(), &info, DIB_RGB_COLORS), 3);
      EXPECT_EQ(back.pixels(), m.pixels()) << bits << " " << sign;
    }
}

TEST(GdiDib, DecodesIndexedAndSixteenBitImages) {
  // BITMAPINFO declares room for a single colour entry. This layout puts space for 16 entries, or
  // for the bit-field masks, directly behind the header, and is cast to BITMAPINFO for the calls.
  struct Info {
    BITMAPINFOHEADER h;
    uint32_t extra[16];
  };
  // 8-bit with a colour table, 2 x 2 bottom-up: rows padded to 4 bytes.
  Info i8{};
  i8.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  i8.extra[0] = 0x00112233;  // B=33 G=22 R=11
  i8.extra[1] = 0x00AABBCC;
  // One index per pixel and two bytes of padding per row: the bottom row is 1, 0 and the top row
  // 0, 1.
  const uint8_t px8[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  MemDc m(2, 2);
  StretchDIBits(m.dc, 0, 0, 2, 2, 0, 0, 2, 2, px8, reinterpret_cast<BITMAPINFO*>(&i8), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(m.at(0, 1), RGB(0xAA, 0xBB, 0xCC));  // first buffer row is the bottom one
  EXPECT_EQ(m.at(1, 1), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(m.at(1, 0), RGB(0xAA, 0xBB, 0xCC));

  // 4-bit, an odd width (the last byte of a row holds one pixel), into a
  // colour and into a 1-bpp bitmap.
  Info i4{};
  i4.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  // The entries are all different, so a wrong index shows as a wrong colour: entry 1 is 0x00010203
  // and entry 9 is 0x00FFFFF6.
  for (uint32_t k = 0; k < 16; ++k) i4.extra[k] = k < 8 ? 0x00010203u * k : 0x00FFFFFFu - k;
  // The high half of a byte is the left pixel. Three pixels take 12 bits, so the low half of the
  // second byte is unused and two more bytes pad the row.
  const uint8_t px4[8] = {0x12, 0x30, 0, 0, 0x9A, 0xB0, 0, 0};  // bottom row 1 2 3, top row 9 A B
  const int want4[2][3] = {{9, 10, 11}, {1, 2, 3}};
  // The 1-bpp pass expects each table colour to be reduced by monoPixel, the 32-bpp pass expects
  // it unchanged.
  for (UINT bits : {32u, 1u}) {
    HBITMAP b = CreateBitmap(3, 2, 1, bits, nullptr);
    ASSERT_EQ(SetDIBits(HDC{}, b, 0, 2, px4, reinterpret_cast<BITMAPINFO*>(&i4), DIB_RGB_COLORS), 2);
    const platform::gdi::Surface& sf = *platform::gdi::bitmapSurface(b);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const uint32_t v = i4.extra[want4[y][x]] & 0x00FFFFFFu;  // table entries are B G R bytes: 0x00RRGGBB
        EXPECT_EQ(sf.row(y)[x], bits == 1 ? platform::gdi::monoPixel(v) : v) << bits << " bpp at " << x << "," << y;
      }
    DeleteObject(b);
  }

  // 16-bit 5-6-5 through bit fields, top-down.
  Info i16{};
  i16.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
  // With BI_BITFIELDS the red, green and blue masks stand where a colour table would be.
  i16.extra[0] = 0xF800;
  i16.extra[1] = 0x07E0;
  i16.extra[2] = 0x001F;
  // Each pixel is a little-endian word: bytes 00 F8 give 0xF800, all red bits, and E0 07 give
  // 0x07E0, all green bits. Full fields must widen to 255, not to 248 or 252.
  const uint8_t px16[4] = {0x00, 0xF8, 0xE0, 0x07};  // pure red, pure green
  MemDc n(2, 1);
  SetDIBitsToDevice(n.dc, 0, 0, 2, 1, 0, 0, 0, 1, px16, reinterpret_cast<BITMAPINFO*>(&i16), DIB_RGB_COLORS);
  EXPECT_EQ(n.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(n.at(1, 0), RGB(0, 255, 0));

  // A 1-bit image into a 1-bpp bitmap keeps its bits.
  Info i1{};
  i1.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  // A colour count of 0 in the header means the full table, two entries at 1 bit. Black for 0 and
  // white for 1 makes each index equal to the stored mono bit, so 0xC3 should come back as it was.
  i1.extra[0] = 0;
  i1.extra[1] = 0x00FFFFFF;
  const uint8_t px1[4] = {0xC3, 0, 0, 0};
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, nullptr);
  ASSERT_EQ(SetDIBits(HDC{}, mono, 0, 1, px1, reinterpret_cast<BITMAPINFO*>(&i1), DIB_RGB_COLORS), 1);
  uint8_t back[2] = {};
  GetBitmapBits(mono, 2, back);
  EXPECT_EQ(back[0], 0xC3);
  DeleteObject(mono);
}

TEST(GdiDib, HeaderQueriesAndBadHeaders) {
  HBITMAP bmp = CreateBitmap(17, 3, 1, 32, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // Without a buffer and with a bit count of 0, the call only fills in the header from the bitmap.
  EXPECT_EQ(GetDIBits(HDC{}, bmp, 0, 3, nullptr, &info, DIB_RGB_COLORS), 3);
  EXPECT_EQ(info.bmiHeader.biWidth, 17);
  EXPECT_EQ(info.bmiHeader.biHeight, 3);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 17u * 4 * 3);

  // Copied from the header just filled in, so the fields changed below are what the refusal
  // depends on.
  BITMAPINFO bad = info;
  bad.bmiHeader.biSize = 12;  // core headers are not taken
  uint8_t bits[256] = {};
  EXPECT_EQ(SetDIBits(HDC{}, bmp, 0, 1, bits, &bad, DIB_RGB_COLORS), 0);
  bad = info;
  bad.bmiHeader.biCompression = BI_RLE8;
  // RLE8 goes with 8 bits per pixel, so the compression is refused for itself and not for a
  // mismatched depth.
  bad.bmiHeader.biBitCount = 8;
  EXPECT_EQ(SetDIBits(HDC{}, bmp, 0, 1, bits, &bad, DIB_RGB_COLORS), 0);
  DeleteObject(bmp);
}

TEST(GdiScroll, ScrollDcMovesPixelsAndReportsTheUncoveredStrip) {
  MemDc m(20, 20);
  SetPixel(m.dc, 4, 4, kBlack);
  // Moving by 5, 3 uncovers the left 5 columns and the top 3 rows. The rectangle around that L
  // shape is the whole 20 x 20 area, which is why the box covers pixels that the region leaves
  // out.
  RECT area{0, 0, 20, 20}, upd{};
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(ScrollDC(m.dc, 5, 3, &area, &area, rgn, &upd));
  EXPECT_EQ(m.at(9, 7), kBlack);
  EXPECT_EQ(upd.left, 0);
  EXPECT_EQ(upd.top, 0);
  EXPECT_EQ(upd.right, 20);
  EXPECT_EQ(upd.bottom, 20);
  EXPECT_TRUE(PtInRegion(rgn, 2, 10));   // left strip
  EXPECT_TRUE(PtInRegion(rgn, 10, 1));   // top strip
  EXPECT_FALSE(PtInRegion(rgn, 10, 10)); // refilled from the old content
  DeleteObject(rgn);
}

// Against a naive copy: every pixel of clip whose source lies in the scroll
// area takes the old source pixel; the rest of area ∩ clip is reported.
TEST(GdiScroll, ScrollDcMatchesANaiveCopyInEveryDirection) {
  constexpr int kW = 20, kH = 20;
  struct Case {
    const char* name;
    int dx, dy;
    RECT scroll, clip;
    bool nullRects, splitClip;  // splitClip: DC clip of two columns, so bands hold two spans
  };
  const RECT all{0, 0, kW, kH};
  const Case cases[] = {
      {"down right", 3, 2, all, all, false, false},
      {"up left", -3, -2, all, all, false, false},
      {"down", 0, 4, {2, 1, 18, 19}, all, false, false},
      {"up", 0, -4, {2, 1, 18, 19}, all, false, false},
      {"right", 5, 0, {1, 3, 17, 15}, all, false, false},
      {"left", -5, 0, {1, 3, 17, 15}, all, false, false},
      {"up right", 4, -3, all, all, false, false},
      {"down left", -4, 3, all, all, false, false},
      {"clip narrower than scroll", 2, 3, {0, 0, 16, 16}, {4, 2, 20, 12}, false, false},
      {"scroll partly off the surface", -2, 5, {-6, -4, 13, 30}, {-10, -10, 30, 30}, false, false},
      {"moved wholly away", 25, 0, all, all, false, false},
      {"no rectangles", 1, -1, all, all, true, false},
      {"right over two spans", 4, 0, all, all, false, true},
      {"left over two spans", -4, 0, all, all, false, true},
      {"down over two spans", 2, 3, all, all, false, true},
  };
  // The two columns leave a gap at x = 8 to 10. When scrolling right by 4, pixel 12 would draw on
  // pixel 8 in the gap, so it keeps its colour and is reported, while pixel 15 is refilled from
  // 11.
  const RECT splitA{0, 0, 8, kH}, splitB{11, 0, kW, kH};
  auto inside = [](const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  for (const Case& c : cases) {
    MemDc m(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixel(m.dc, x, y, RGB(x * 10, y * 10, 7));
    if (c.splitClip) {
      HRGN a = CreateRectRgn(splitA.left, splitA.top, splitA.right, splitA.bottom);
      HRGN b = CreateRectRgn(splitB.left, splitB.top, splitB.right, splitB.bottom);
      CombineRgn(a, a, b, RGN_OR);
      SelectClipRgn(m.dc, a);
      DeleteObject(a);
      DeleteObject(b);
    }
    // Limits both areas to the surface and the DC's clip, so a hidden pixel neither supplies nor
    // receives content.
    auto visible = [&](int x, int y) {
      return inside(all, x, y) && (!c.splitClip || inside(splitA, x, y) || inside(splitB, x, y));
    };
    auto inArea = [&](int x, int y) { return visible(x, y) && (c.nullRects || inside(c.scroll, x, y)); };
    auto inLimit = [&](int x, int y) { return visible(x, y) && (c.nullRects || inside(c.clip, x, y)); };
    // Taken before the call because the scroll reads and writes the same surface.
    std::vector<COLORREF> before(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) before[y * kW + x] = m.at(x, y);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // Starts with values that no expected box has, so a rectangle left unwritten fails the checks.
    RECT upd{-1, -1, -1, -1};
    ASSERT_TRUE(ScrollDC(m.dc, c.dx, c.dy, c.nullRects ? nullptr : &c.scroll, c.nullRects ? nullptr : &c.clip, rgn,
                         &upd))
        << c.name;
    RECT box{};
    bool any = false;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Looks backwards from the destination: it must lie within the clip, and the pixel it came
        // from within the scroll area. In the case moved by 25 no pixel has such a source, so the
        // whole surface is reported.
        bool refilled = inLimit(x, y) && inArea(x - c.dx, y - c.dy);
        bool reported = inLimit(x, y) && inArea(x, y) && !refilled;
        // The shifted index stays within the vector because a refilled pixel has a source on the
        // surface.
        COLORREF want = refilled ? before[(y - c.dy) * kW + (x - c.dx)] : before[y * kW + x];
        ASSERT_EQ(m.at(x, y), want) << c.name << " at " << x << "," << y;
        ASSERT_EQ(PtInRegion(rgn, x, y) != 0, reported) << c.name << " at " << x << "," << y;
        if (reported) {
          // Grows the expected box around the reported pixels, adding 1 since right and bottom are
          // exclusive.
          box = any ? RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                           std::max<LONG>(box.bottom, y + 1)}
                    : RECT{x, y, x + 1, y + 1};
          any = true;
        }
      }
    EXPECT_EQ(upd.left, box.left) << c.name;
    EXPECT_EQ(upd.top, box.top) << c.name;
    EXPECT_EQ(upd.right, box.right) << c.name;
    EXPECT_EQ(upd.bottom, box.bottom) << c.name;
    DeleteObject(rgn);
  }
}

// The first size would need 40,000,000,000 bytes, beyond what 32-bit arithmetic can hold.
TEST(GdiDib, ImpossibleSizesFailInsteadOfAllocating) {
  EXPECT_FALSE(CreateBitmap(100000, 100000, 1, 32, nullptr));
  EXPECT_FALSE(CreateBitmap(-5, 5, 1, 32, nullptr));
  // A negative height means top-down and its magnitude is the row count, but INT32_MIN has no
  // positive counterpart in 32 bits, so it has to be refused rather than negated.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 4, INT32_MIN, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_FALSE(CreateDIBitmap(HDC{}, &h, 0, nullptr, nullptr, DIB_RGB_COLORS));
}
