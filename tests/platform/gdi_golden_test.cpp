// Composed scenes compared with reviewed reference images, and the PNG
// writer and comparison they rest on.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/src/png.h"
#include "tests/golden_update.h"
#include "tests/platform/gdi_test_util.h"

using namespace gditest;
namespace gdi = platform::gdi;

namespace {

// Draws whole scenes in memory and compares each with a PNG reference from the source tree, then
// checks the PNG reading, writing and comparison that those scenes rely on. A scene ends in
// expectGolden, which hands over the surface with the paths for the reference, the actual image
// and the diff; an empty message means a match. Output goes to a folder beside the test binaries
// that is created whenever its path is asked for, so no test depends on another having run first.
std::string outDir() {
  std::string d = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(d);
  return d;
}

// Set KX_UPDATE_GOLDEN=1 to write missing or changed references (then look at
// them); each rewrite fails its test with "rewrote <file>".
void expectGolden(const std::string& name, const gdi::Surface& s) {
  std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  std::string msg = platform::goldenCompare(s, ref, outDir() + "/" + name + ".actual.png",
                                            outDir() + "/" + name + ".diff.png", golden_update::on());
  EXPECT_EQ(msg, "");
}

// Gives later blits and clips a background that differs by row: bands 4 pixels high, every 8 rows.
// Red is 40 + 2y, so heights up to 112 keep it within 255 (the last band, at y = 104, has 248).
void stripes(HDC dc, int w, int h) {
  for (int y = 0; y < h; y += 8) {
    RECT r{0, y, w, y + 4};
    HBRUSH b = CreateSolidBrush(RGB(40 + y * 2, 120, 200 - y));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
}

}  // namespace

TEST(GdiGolden, MonoBitmapBlittedThroughTextAndBackgroundColours) {
  MemDc m(96, 64, RGB(230, 230, 230));
  stripes(m.dc, 96, 64);
  // A 16 x 16 arrow: 1-bits are paper, 0-bits ink, rows of 16 bits.
  uint8_t rows[32];
  for (int y = 0; y < 16; ++y) {
    uint16_t ink = 0;
    // Rows 0 to 9 widen from 1 to 10 pixels, rows 10 to 12 are a stem 3 wide, and the last three
    // are empty.
    int len = y < 10 ? y + 1 : (y < 13 ? 3 : 0);
    // The top bit is the leftmost pixel. Row 10 sets columns 3 to 5, giving ink 0x1C00, which is
    // stored inverted as the bytes E3 FF.
    for (int x = 0; x < len; ++x) ink |= static_cast<uint16_t>(0x8000 >> (x + (y >= 10 ? 3 : 0)));
    uint16_t bits = static_cast<uint16_t>(~ink);
    rows[2 * y] = static_cast<uint8_t>(bits >> 8);
    rows[2 * y + 1] = static_cast<uint8_t>(bits);
  }
  HBITMAP arrow = CreateBitmap(16, 16, 1, 1, rows);
  HDC src = CreateCompatibleDC(m.dc);
  HGDIOBJ old = SelectObject(src, arrow);
  // In a blit from monochrome to colour, 0-bits take the destination's text colour and 1-bits its
  // background colour, so the arrow is red on yellow.
  SetTextColor(m.dc, RGB(200, 0, 0));
  SetBkColor(m.dc, RGB(255, 255, 0));
  BitBlt(m.dc, 4, 4, 16, 16, src, 0, 0, SRCCOPY);
  // Marker pair: AND the mask, OR the ink colour.
  SetTextColor(m.dc, kBlack);
  SetBkColor(m.dc, kWhite);
  // White paper leaves the stripes as they are under AND, while black ink clears the arrow's
  // pixels for the next step.
  BitBlt(m.dc, 28, 4, 16, 16, src, 0, 0, SRCAND);
  SetTextColor(m.dc, RGB(0, 0, 160));
  SetBkColor(m.dc, kBlack);
  // Black paper changes nothing under OR, and the blue lands on the pixels just cleared.
  BitBlt(m.dc, 28, 4, 16, 16, src, 0, 0, SRCPAINT);
  // Inverting marker and its monochrome-display form.
  SetTextColor(m.dc, kWhite);
  SetBkColor(m.dc, kBlack);
  BitBlt(m.dc, 52, 4, 16, 16, src, 0, 0, SRCINVERT);
  BitBlt(m.dc, 72, 4, 16, 16, src, 0, 0, 0x00990066);
  // Stretched twice its size, then a pattern brush made from it.
  SetTextColor(m.dc, RGB(0, 100, 0));
  SetBkColor(m.dc, RGB(220, 255, 220));
  StretchBlt(m.dc, 4, 28, 32, 32, src, 0, 0, 16, 16, SRCCOPY);
  // The brush is monochrome too, so it is painted with the two greens still set for the stretched
  // copy.
  Selected brush(m.dc, CreatePatternBrush(arrow));
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  Ellipse(m.dc, 44, 28, 92, 62);
  // The arrow has to leave src before it is deleted, or its deletion would be deferred.
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(arrow);
  expectGolden("gdi_mono_blit", m.surf());
}

TEST(GdiGolden, ClippedDrawing) {
  MemDc m(96, 80);
  const POINT diamond[] = {{48, 0}, {96, 40}, {48, 80}, {0, 40}};
  HRGN clip = CreatePolygonRgn(diamond, 4, ALTERNATE);
  HRGN hole = CreateRectRgn(40, 32, 56, 48);
  CombineRgn(clip, clip, hole, RGN_DIFF);
  SelectClipRgn(m.dc, clip);
  DeleteObject(clip);
  DeleteObject(hole);
  ExcludeClipRect(m.dc, 0, 70, 96, 80);
  stripes(m.dc, 96, 80);
  {
    Selected pen(m.dc, CreatePen(PS_SOLID, 5, RGB(0, 0, 160)));
    SelectObject(m.dc, GetStockObject(LTGRAY_BRUSH));
    Ellipse(m.dc, 10, 10, 86, 70);
  }
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  // Nine lines fan out from the centre, which lies in the hole, so each becomes visible only after
  // leaving it.
  for (int i = 0; i <= 8; ++i) {
    MoveToEx(m.dc, 48, 40, nullptr);
    LineTo(m.dc, i * 12, 0);
  }
  {
    Selected pen(m.dc, CreatePen(PS_DOT, 1, RGB(160, 0, 0)));
    RoundRect(m.dc, 20, 45, 76, 75, 16, 12);
  }
  {
    Selected pen(m.dc, CreatePen(PS_DOT, 1, kBlack));
    Rectangle(m.dc, 8, 50, 40, 66);
  }
  Pie(m.dc, 60, 20, 90, 50, 90, 35, 75, 20);
  Chord(m.dc, 6, 20, 36, 50, 21, 20, 6, 35);
  RECT fr{30, 5, 66, 20};
  FrameRect(m.dc, &fr, HBRUSH(GetStockObject(BLACK_BRUSH)));
  RECT inv{0, 36, 96, 44};
  // Inverts whatever earlier steps left in the band, so it has to come last; the hole must stay
  // untouched.
  InvertRect(m.dc, &inv);
  expectGolden("gdi_clipped", m.surf());
}

TEST(GdiPng, WritesWhatItReadsAndComparisonWritesADiff) {
  MemDc m(7, 5);
  // Red depends only on x and green only on y, so every pixel is unique and a swapped row, column
  // or channel would show.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) SetPixel(m.dc, x, y, RGB(x * 30, y * 50, 255 - x * y));
  std::string path = outDir() + "/roundtrip.png";
  ASSERT_TRUE(platform::writePng(path, m.surf()));
  gdi::Surface back;
  ASSERT_TRUE(platform::readPng(path, back));
  ASSERT_EQ(back.width, 7);
  ASSERT_EQ(back.height, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back.row(y)[x], m.surf().row(y)[x]);

  EXPECT_EQ(platform::goldenCompare(m.surf(), path, path + ".a", path + ".d", false), "");
  SetPixel(m.dc, 3, 3, kBlack);
  std::string diff = outDir() + "/roundtrip.diff.png";
  // Removes any diff left by an earlier run, so the one read below must come from this comparison.
  std::remove(diff.c_str());
  std::string msg = platform::goldenCompare(m.surf(), path, outDir() + "/roundtrip.actual.png", diff, false);
  EXPECT_NE(msg.find("1 pixels differ"), std::string::npos) << msg;
  gdi::Surface d;
  ASSERT_TRUE(platform::readPng(diff, d));
  EXPECT_EQ(d.row(3)[3], 0x00FF0000u);
  EXPECT_NE(d.row(0)[0], 0x00FF0000u);

  // A truncated file is refused, not read past its end.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole file was read before this open empties it. The temporary stream closes at the end of
  // the statement, so the half-length file is on disk before readPng runs.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  EXPECT_FALSE(platform::readPng(path, back));
  EXPECT_FALSE(platform::readPng(outDir() + "/missing.png", back));
}
