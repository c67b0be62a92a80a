// Pictures in a sheet window on a real X server: a metafile played into its
// upright frame, the same picture turned (gray), and a monochrome bitmap
// stretched on screen; the server shows exactly what the window store (the
// headless rendering) holds.
#include <cmath>

#include "exchange/picture.h"
#include "tests/classes/sheet_scene.h"

namespace {

class PictureXvfb : public sheet_scene::SheetScene {
 protected:
  void beforeDocument() override {
    ASSERT_EQ(feExecute("/aBitMapUpdateNameArray { } def"), 0);
    winClassInit();
  }
  // A red box over the upper half of a 100 x 100 metafile.
  static HMETAFILE sample() {
    HDC rec = CreateMetaFileA(nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(rec, red);
    Rectangle(rec, 10, 10, 90, 50);
    SelectObject(rec, old);
    DeleteObject(red);
    return CloseMetaFile(rec);
  }
};

TEST_F(PictureXvfb, ASheetWindowShowsPicturesAsTheStoreHoldsThem) {
  openSheet();
  if (HasFatalFailure()) return;
  const double left[3] = {cx - 1.5, cy + 0.8, 0}, right[3] = {cx + 1.5, cy + 0.8, 0}, below[3] = {cx, cy - 0.9, 0};
  GObj* played = pictureMakeMeta(sample(), left, 1.2, 1.0);
  pictureOf(played)->src[2] = pictureOf(played)->src[3] = 100;
  store(played);
  GObj* turned = pictureMakeMeta(sample(), right, 1.2, 1.0);
  PictureFrame* t = pictureOf(turned);
  double c[4][3];
  for (int i = 0; i < 4; ++i) {
    const double x = t->corners[i][0] - right[0], y = t->corners[i][1] - right[1];
    c[i][0] = right[0] + x * std::cos(0.5) - y * std::sin(0.5);
    c[i][1] = right[1] + x * std::sin(0.5) + y * std::cos(0.5);
    c[i][2] = 0;
  }
  pictureSetCorners(t, c);
  store(turned);
  const uint8_t rows[8] = {0xA0, 0, 0x50, 0, 0xA0, 0, 0x50, 0};
  store(pictureMakeBitmap(CreateBitmap(4, 4, 1, 1, rows), 1, below, 1.2, 0.8));
  const std::vector<uint32_t> pixels = shown();
  if (HasFatalFailure()) return;
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFF0000u), 0) << "the metafile was not played";
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0x808080u), 0) << "the turned picture is not gray";
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0x000000u), 0) << "the bitmap was not drawn";
  closeSheet();
  winClassExit();
}

}  // namespace
