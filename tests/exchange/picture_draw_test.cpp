// Pictures drawn into memory stores and a window's store: a metafile played
// into its frame, a turned frame gray, a monochrome bitmap black on white
// inset by 2, a skewed bitmap on screen gray, and the selection outline
// that a second drawing takes away again. Reviewed images in tests/golden/.
#include <cmath>

#include "exchange/dib.h"
#include "exchange/picture.h"
#include "tests/exchange/picture_testing.h"
#include "tests/view/vwio_testing.h"
#include "tools/sel.h"

namespace {

using namespace classes_testing;
using namespace vwdraw_testing;

constexpr COLORREF kInk = RGB(255, 0, 0);
constexpr COLORREF kGray = RGB(128, 128, 128);

class PictureDrawing : public picture_testing::PictureClasses {
 protected:
  // A metafile of 100 × 100 units: a red box (10, 10)-(90, 60) and a black
  // diagonal.
  static HMETAFILE sample() {
    HDC rec = CreateMetaFileA(nullptr);
    HBRUSH red = CreateSolidBrush(kInk);
    HGDIOBJ old = SelectObject(rec, red);
    SelectObject(rec, GetStockObject(NULL_PEN));
    Rectangle(rec, 10, 10, 90, 60);
    SelectObject(rec, GetStockObject(BLACK_PEN));
    MoveToEx(rec, 0, 100, nullptr);
    LineTo(rec, 100, 0);
    SelectObject(rec, old);
    HMETAFILE made = CloseMetaFile(rec);
    DeleteObject(red);
    return made;
  }
  // Centred on (5, 5), 8 × 6: the scene's pixels (20, 30)-(100, 90).
  PictureFrame* meta() {
    const double centre[3] = {5, 5, 0};
    PictureFrame* f = pictureOf(keep(pictureMakeMeta(sample(), centre, 8, 6)));
    f->src[2] = f->src[3] = 100;
    return f;
  }
  // A 4 × 4 checker of 1-bit pixels.
  PictureFrame* mono() {
    const uint8_t rows[8] = {0xA0, 0, 0x50, 0, 0xA0, 0, 0x50, 0};
    const double centre[3] = {5, 5, 0};
    return pictureOf(keep(pictureMakeBitmap(CreateBitmap(4, 4, 1, 1, rows), 1, centre, 8, 6)));
  }
  static void turn(PictureFrame* f, double turns) {
    double c[4][3];
    const double a = 2 * M_PI * turns;
    for (int i = 0; i < 4; ++i) {
      const double x = f->corners[i][0] - 5, y = f->corners[i][1] - 5;
      c[i][0] = 5 + x * std::cos(a) - y * std::sin(a);
      c[i][1] = 5 + x * std::sin(a) + y * std::cos(a);
      c[i][2] = 0;
    }
    pictureSetCorners(f, c);
  }
  static int count(const gxtest::MemDc& m, COLORREF colour) {
    int n = 0;
    for (int y = 0; y < kSceneH; ++y)
      for (int x = 0; x < kSceneW; ++x) n += GetPixel(m.dc, x, y) == colour;
    return n;
  }
  // Selects (mode 1) or deselects (0) the picture drawn into the store.
  static void select(gxtest::MemDc& m, GObj* o, int mode) {
    gxtest::PortOn port(m.dc);
    ctmPush();
    ctmSet(kSceneXform, 0);
    objSend(o, objmSelect, mode);
    ctmPop();
  }
  static void drawInto(gxtest::MemDc& m, GObj* o) {
    gxtest::PortOn port(m.dc);
    Group* g = group({o});
    vwDrawGroupIn(g, HWND{}, kSceneXform, nullptr, kGxCopy);
    freeGroupKeeping(g, {o});
  }
};

TEST_F(PictureDrawing, AnAxisParallelMetafilePlaysIntoItsFrame) {
  PictureFrame* f = meta();
  gxtest::MemDc m(kSceneW, kSceneH);
  drawInto(m, &f->g);
  // The box maps to (28, 36)-(92, 66).
  EXPECT_EQ(GetPixel(m.dc, 30, 40), kInk);
  EXPECT_EQ(GetPixel(m.dc, 90, 64), kInk);
  EXPECT_NE(GetPixel(m.dc, 25, 40), kInk);
  EXPECT_NE(GetPixel(m.dc, 60, 70), kInk);
  EXPECT_EQ(count(m, kGray), 0);
  EXPECT_EQ(goldenMatches(m, "picture_meta_played"), "");
}

TEST_F(PictureDrawing, ATurnedPictureIsGrayUnlessThePointModeIsOdd) {
  struct Row {
    int16_t mode;
    bool gray;
  };
  for (const Row r : {Row{0, true}, Row{2, true}, Row{1, false}, Row{3, false}}) {
    SCOPED_TRACE("point mode " + std::to_string(r.mode));
    PictureFrame* f = meta();
    turn(f, 1.0 / 12);
    ptOpModeSet(r.mode);
    gxtest::MemDc m(kSceneW, kSceneH);
    drawInto(m, &f->g);
    EXPECT_EQ(count(m, kInk), 0);
    EXPECT_EQ(GetPixel(m.dc, 60, 60) == kGray, r.gray);
    if (r.mode == 0) {
      EXPECT_EQ(goldenMatches(m, "picture_turned_gray"), "");
    }
  }
  // An axis-parallel frame in an odd mode is neither played nor filled.
  ptOpModeSet(1);
  gxtest::MemDc m(kSceneW, kSceneH);
  drawInto(m, &meta()->g);
  EXPECT_EQ(count(m, kInk) + count(m, kGray), 0);
}

TEST_F(PictureDrawing, AMonochromeBitmapIsBlackOnWhiteInsetByTwo) {
  PictureFrame* f = mono();
  gxtest::MemDc m(kSceneW, kSceneH, RGB(0, 0, 255));
  drawInto(m, &f->g);
  // The frame is (20, 30)-(100, 90); the picture (22, 32)-(98, 88).
  const COLORREF blue = RGB(0, 0, 255), black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  EXPECT_EQ(GetPixel(m.dc, 21, 50), blue);
  EXPECT_EQ(GetPixel(m.dc, 50, 31), blue);
  EXPECT_EQ(GetPixel(m.dc, 98, 50), blue);
  EXPECT_EQ(GetPixel(m.dc, 50, 88), blue);
  // Its four columns 19 pixels wide: the top-left one black (bit 1 is the
  // palette's second colour, white, in the checker's first row).
  EXPECT_EQ(GetPixel(m.dc, 22, 32), white);
  EXPECT_EQ(GetPixel(m.dc, 42, 32), black);
  EXPECT_EQ(GetPixel(m.dc, 97, 87), white);
  EXPECT_EQ(count(m, black) + count(m, white), 76 * 56);
  EXPECT_EQ(goldenMatches(m, "picture_bitmap_mono"), "");
}

TEST_F(PictureDrawing, ASelectedOutlineDrawnTwiceLeavesThePixels) {
  PictureFrame* f = mono();
  gxtest::MemDc m(kSceneW, kSceneH);
  drawInto(m, &f->g);
  const std::vector<uint32_t> before = gxtest::snapshot(m);
  select(m, &f->g, 1);
  EXPECT_NE(gxtest::snapshot(m), before) << "no outline drawn";
  EXPECT_EQ(goldenMatches(m, "picture_outline_selected"), "");
  select(m, &f->g, 0);
  EXPECT_EQ(gxtest::snapshot(m), before);
}

// Metafile output takes the bitmap as a 24-bit DIB (a StretchDIB record),
// which plays back as the picture drawn directly.
TEST_F(PictureDrawing, AMetafileRecordsTheBitmapAsATwentyFourBitDib) {
  PictureFrame* f = mono();
  HDC rec = CreateMetaFileA(nullptr);
  {
    gxtest::PortOn port(rec);
    Group* g = group({&f->g});
    vwDrawGroupIn(g, HWND{}, kSceneXform, nullptr, kGxCopy);
    freeGroupKeeping(g, {&f->g});
  }
  HMETAFILE made = CloseMetaFile(rec);
  ASSERT_TRUE(made);
  std::vector<uint8_t> bytes(GetMetaFileBitsEx(made, 0, nullptr));
  GetMetaFileBitsEx(made, static_cast<UINT>(bytes.size()), bytes.data());
  int dibs = 0;
  for (size_t at = 18; at + 6 <= bytes.size();) {
    const uint32_t words = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
    const int function = bytes[at + 4] | bytes[at + 5] << 8;
    if (function == 0x0F43 && at + 28 + 16 <= bytes.size()) {
      ++dibs;
      EXPECT_EQ(bytes[at + 28 + 14], 24) << "bits per pixel of the recorded DIB";
    }
    if (words < 3) break;
    at += 2 * static_cast<size_t>(words);
  }
  EXPECT_EQ(dibs, 1);
  gxtest::MemDc direct(kSceneW, kSceneH), played(kSceneW, kSceneH);
  drawInto(direct, &f->g);
  PlayMetaFile(played.dc, made);
  DeleteMetaFile(made);
  EXPECT_EQ(gxtest::snapshot(played), gxtest::snapshot(direct));
}

// On screen a frame skewed by more than a pixel shows gray; an upright one
// shows its bitmap.
TEST_F(PictureDrawing, OnScreenASkewedBitmapIsGray) {
  HWND window = vwio_testing::makeWindow(RECT{0, 0, kSceneW, kSceneH});
  ShowWindow(window, SW_SHOW);
  for (const bool skewed : {false, true}) {
    SCOPED_TRACE(skewed ? "skewed" : "upright");
    PictureFrame* f = mono();
    if (skewed) {
      // Corner 1 raised by half a unit: five pixels on screen.
      f->corners[1][1] += 0.5;
      pictureSetCorners(f, f->corners);
    }
    HDC dc = GetDC(window);
    RECT all{0, 0, kSceneW, kSceneH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Group* g = group({&f->g});
    vwDrawGroupIn(g, window, kSceneXform, nullptr, kGxCopy);
    freeGroupKeeping(g, {&f->g});
    EXPECT_EQ(GetPixel(dc, 60, 60) == kGray, skewed);
    EXPECT_EQ(GetPixel(dc, 42, 33) == RGB(0, 0, 0), !skewed);
    if (skewed) {
      const platform::gdi::Surface* s = platform::gdi::dcSurface(dc);
      ASSERT_NE(s, nullptr);
      const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
      std::filesystem::create_directories(out);
      EXPECT_EQ(platform::goldenCompare(*s, std::string(KX_SOURCE_DIR) + "/tests/golden/picture_bitmap_skewed.png",
                                        out + "/picture_bitmap_skewed.actual.png",
                                        out + "/picture_bitmap_skewed.diff.png", golden_update::on()),
                "");
    }
    ReleaseDC(window, dc);
  }
  gxForgetWindow(window);
  DestroyWindow(window);
}

}  // namespace
