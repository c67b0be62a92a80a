// Metafiles: a scene recorded and played equals the scene drawn, under an
// identity and a scaling mapping; the bytes follow the published layout
// (checked by an outside reader and converted by wmf2svg); foreign files
// play; malformed bytes are refused.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/golden_store.h"
#include "tests/kit/checker.h"
#include "tests/platform/gdi_test_util.h"

using namespace gditest;
namespace gdi = platform::gdi;

namespace {

// The first call has no buffer and just asks for the size. A dead handle reports 0 bytes, which
// gives an empty vector.
std::vector<uint8_t> bitsOf(HMETAFILE mf) {
  std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, static_cast<UINT>(b.size()), b.data());
  return b;
}

// Low byte first, as the file format stores its words. It overwrites in place and doesn't grow the
// vector, so at + 1 must already be inside it.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A negative height asks for the character height without internal leading. The bounded print cuts
// a long face name to fit the field, ending zero included.
HFONT makeFont(int height, const char* face = "Liberation Sans") {
  LOGFONTA lf{};
  lf.lfHeight = height;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
  return CreateFontIndirectA(&lf);
}

// Every call the recorder writes, on a 160 x 120 logical area.
void fixture(HDC dc) {
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // Has no effect in the default mapping mode, where one unit is one pixel. Under the mapping set
  // by anisotropic() it gives the scale: 320 / 160 = 2 and 240 / 120 = 2.
  SetWindowExtEx(dc, 160, 120, nullptr);
  // Sources for the blits: a mono arrow and a colour gradient.
  uint8_t rows[16];
  // Row y has its lowest 8 - y bits set: 0xFF for y = 0, 0x7F for y = 1, down to 0x01 for y = 7.
  // The second byte is padding, since CreateBitmap wants rows of whole 16-bit words.
  for (int y = 0; y < 8; ++y) rows[2 * y] = static_cast<uint8_t>(~(0xFF << (8 - y))), rows[2 * y + 1] = 0;
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, rows);
  HBITMAP colour = CreateBitmap(8, 8, 1, 32, nullptr);
  HDC src = CreateCompatibleDC(HDC{});
  // The DC's original bitmap is kept so that it can go back in before the DC and the test's
  // bitmaps are deleted.
  HGDIOBJ oldSrc = SelectObject(src, colour);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(src, x, y, RGB(30 * x, 255 - 30 * y, 128));

  // These are made before dc sees them; their creation reaches a recording when they are first
  // selected into it.
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(200, 30, 30));
  HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 200));
  HBRUSH solid = CreateSolidBrush(RGB(250, 220, 120));
  HBRUSH monoPat = CreatePatternBrush(mono);
  HBRUSH colourPat = CreatePatternBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, wide);
  HGDIOBJ oldBrush = SelectObject(dc, solid);

  SetBkColor(dc, RGB(255, 255, 200));
  SetTextColor(dc, RGB(0, 90, 0));
  MoveToEx(dc, 4, 4, nullptr);
  LineTo(dc, 60, 20);
  POINT zig[] = {{4, 30}, {14, 22}, {24, 30}, {34, 22}};
  Polyline(dc, zig, 4);
  Rectangle(dc, 64, 4, 90, 24);
  RoundRect(dc, 94, 4, 124, 24, 10, 8);
  Ellipse(dc, 128, 4, 156, 28);
  SelectObject(dc, dash);
  // Leaves the gaps of the dashed arc unpainted. The mode is set back before the chord, whose mono
  // pattern is drawn in the text and background colours.
  SetBkMode(dc, TRANSPARENT);
  // The start point is the right end of the box's middle line and the end point its top centre;
  // arcs run counter-clockwise, so this is the upper right quarter.
  Arc(dc, 4, 34, 34, 60, 34, 47, 19, 34);
  SetBkMode(dc, OPAQUE);
  SelectObject(dc, monoPat);
  Chord(dc, 38, 34, 68, 60, 68, 40, 38, 40);
  SelectObject(dc, colourPat);
  Pie(dc, 72, 34, 102, 60, 102, 47, 87, 34);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // The star's edges cross, and winding fill paints its centre as well. The rings below use
  // alternate fill, which leaves the inner rectangle open; the two modes would give different
  // pictures if one were lost.
  SetPolyFillMode(dc, WINDING);
  POINT star[] = {{120, 34}, {130, 60}, {106, 44}, {134, 44}, {110, 60}};
  SelectObject(dc, solid);
  Polygon(dc, star, 5);
  POINT rings[] = {{138, 34}, {158, 34}, {158, 60}, {138, 60}, {143, 40}, {153, 40}, {153, 54}, {143, 54}};
  INT counts[] = {4, 4};
  SetPolyFillMode(dc, ALTERNATE);
  PolyPolygon(dc, rings, counts, 2);
  // The line crosses ground between the rows of shapes and is mixed by XOR; the mode is set back
  // at once so that later drawing replaces pixels.
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, wide);
  MoveToEx(dc, 4, 62, nullptr);
  LineTo(dc, 156, 70);
  SetROP2(dc, R2_COPYPEN);
  for (int i = 0; i < 6; ++i) SetPixel(dc, 4 + 2 * i, 74, RGB(40 * i, 0, 255 - 40 * i));

  // Text: plain, with advances over an opaque box, aligned, and formatted.
  HFONT font = makeFont(-11);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TextOutA(dc, 20, 72, "Text", 4);
  RECT box{60, 72, 110, 86};
  // One advance per character of "Wide!", each 9 units, in place of the font's own widths.
  INT dx[] = {9, 9, 9, 9, 9};
  ExtTextOutA(dc, 62, 73, ETO_OPAQUE | ETO_CLIPPED, &box, "Wide!", 5, dx);
  // Changes what the coordinates of the next text mean: 156 is its right edge and 84 its baseline.
  // Top left is restored before DrawTextA.
  SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
  ExtTextOutA(dc, 156, 84, 0, nullptr, "right", 5, nullptr);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  RECT para{4, 88, 70, 118};
  DrawTextA(dc, "&Drawn text wraps", -1, &para, DT_WORDBREAK);
  SelectObject(dc, oldFont);

  // Blocks: pattern blits, fills and frames, bitmaps and a DIB.
  PatBlt(dc, 74, 90, 10, 10, PATCOPY);
  // Overlaps the corner of the block just painted, so both painted and bare pixels get inverted.
  PatBlt(dc, 70, 88, 8, 8, DSTINVERT);
  RECT fr{88, 88, 100, 100};
  // A system colour index plus one may stand in for a brush handle, so no brush is created or
  // deleted here.
  FillRect(dc, &fr, HBRUSH(uint32_t{COLOR_HIGHLIGHT + 1}));
  FrameRect(dc, &fr, HBRUSH(GetStockObject(BLACK_BRUSH)));
  RECT inv{92, 92, 96, 96};
  InvertRect(dc, &inv);
  // Blitting a mono source to colour turns 0 bits into the text colour and 1 bits into the
  // background colour, so both are set before the next blit.
  SetTextColor(dc, RGB(160, 0, 160));
  SetBkColor(dc, RGB(220, 255, 255));
  SelectObject(src, mono);
  BitBlt(dc, 104, 88, 8, 8, src, 0, 0, SRCCOPY);
  SelectObject(src, colour);
  BitBlt(dc, 114, 88, 8, 8, src, 0, 0, SRCCOPY);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 124, 88, 16, 16, src, 0, 0, 8, 8, SRCCOPY);
  // A negative width mirrors: the picture runs leftwards from 156 to 144. It is combined with what
  // is there by XOR.
  StretchBlt(dc, 156, 88, -12, 12, src, 0, 0, 8, 8, SRCINVERT);
  uint8_t info[40 + 8] = {};
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  (void)info;
  // Pixels are blue, green, red, and two of them take 6 bytes, padded to 8 for a row. A positive
  // height stores the bottom row first: red and green below, blue and white above.
  uint8_t px[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  StretchDIBits(dc, 104, 104, 12, 12, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY);

  // Clipping inside a saved state, then objects deleted and made again.
  SaveDC(dc);
  // The visible part is 120 to 156 by 106 to 118 with a hole from 130 to 140 by 108 to 116. The
  // ellipse is larger than both, so its picture shows the exact clip region.
  IntersectClipRect(dc, 120, 106, 156, 118);
  ExcludeClipRect(dc, 130, 108, 140, 116);
  SelectObject(dc, monoPat);
  Ellipse(dc, 116, 100, 160, 124);
  // -1 goes back to the most recent save, which lifts the clipping and brings back the brush that
  // was selected before monoPat.
  RestoreDC(dc, -1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(dash);
  // Created after the dash pen was deleted, so that a recorder has to reuse a freed object slot,
  // not just hand out new ones.
  HPEN again = CreatePen(PS_SOLID, 0, RGB(0, 128, 128));
  SelectObject(dc, again);
  // No MoveToEx comes first: the line starts where the XOR line ended, at (156, 70), so the
  // current position has to survive everything in between.
  LineTo(dc, 80, 118);
  SelectObject(dc, oldPen);

  DeleteObject(again);
  DeleteObject(wide);
  DeleteObject(solid);
  DeleteObject(monoPat);
  DeleteObject(colourPat);
  DeleteObject(font);
  // A bitmap can't be deleted while a DC holds it, so the source lets go of it first.
  SelectObject(src, oldSrc);
  DeleteDC(src);
  DeleteObject(mono);
  DeleteObject(colour);
}

// With no file name the recording stays in memory. Closing uses up the DC and gives a handle that
// the caller must delete.
HMETAFILE recordFixture() {
  HDC rec = CreateMetaFileA(nullptr);
  EXPECT_TRUE(rec);
  fixture(rec);
  return CloseMetaFile(rec);
}

void anisotropic(HDC dc) {
  // The mode goes first because the default mode ignores extents. Logical (0, 0) lands on (10, 6)
  // and (160, 120) on (330, 246), inside the 340 by 260 surface used with it.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 160, 120, nullptr);
  SetViewportOrgEx(dc, 10, 6, nullptr);
  SetViewportExtEx(dc, 320, 240, nullptr);
}

std::string scratchFile(const std::string& name) { return checker::scratch(name); }

// The temporary stream is closed at the end of the statement, so other programs can read the file
// straight after the call.
void writeFile(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

// A file that can't be opened gives an empty vector, so callers check the size or compare the
// contents.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 22-byte placeable header other programs expect before the metafile.
std::vector<uint8_t> placeable(const std::vector<uint8_t>& wmf, int16_t r, int16_t b) {
  // Starting from zeros leaves the handle, the left and top bounds and the reserved field at 0;
  // the rest is filled in below.
  std::vector<uint8_t> h(22, 0);
  put32(h, 0, 0x9AC6CDD7u);
  put16(h, 10, static_cast<uint16_t>(r));
  put16(h, 12, static_cast<uint16_t>(b));
  put16(h, 14, 96);
  uint16_t sum = 0;
  // The checksum is the XOR of the ten 16-bit words before it, so it has to be worked out after
  // the last of those fields is written.
  for (int i = 0; i < 10; ++i) sum ^= static_cast<uint16_t>(h[2 * i] | (h[2 * i + 1] << 8));
  put16(h, 20, sum);
  h.insert(h.end(), wmf.begin(), wmf.end());
  return h;
}


}  // namespace

TEST(Metafile, PlayedEqualsDrawnWithIdentityAndScalingMappings) {
  HMETAFILE mf = recordFixture();
  ASSERT_TRUE(mf);
  {
    MemDc direct(160, 120), played(160, 120);
    fixture(direct.dc);
    EXPECT_TRUE(PlayMetaFile(played.dc, mf));
    // Direct drawing is the reference for playback on an equal surface. The golden picture then
    // checks the drawing itself, which a fault common to both paths would slip past.
    EXPECT_EQ(played.pixels(), direct.pixels());
    goldentest::expectSurface("metafile_fixture", direct.surf());
  }
  {
    MemDc direct(340, 260), played(340, 260);
    anisotropic(direct.dc);
    fixture(direct.dc);
    // The mapping belongs to the playing DC. The recording sets just the window origin and extent,
    // so the viewport chosen here decides the size of the picture.
    anisotropic(played.dc);
    EXPECT_TRUE(PlayMetaFile(played.dc, mf));
    EXPECT_EQ(played.pixels(), direct.pixels());
    // Playing leaves the DC's own state as it was.
    EXPECT_EQ(GetMapMode(played.dc), MM_ANISOTROPIC);
    EXPECT_EQ(GetCurrentObject(played.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  }
  EXPECT_TRUE(DeleteMetaFile(mf));
  // A deleted handle is refused from then on, both for a second deletion and for playing.
  EXPECT_FALSE(DeleteMetaFile(mf));
  EXPECT_FALSE(PlayMetaFile(HDC{}, mf));
}

TEST(Metafile, RecordsFollowThePublishedLayout) {
  HDC rec = CreateMetaFileA(nullptr);
  EXPECT_EQ(GetDeviceCaps(rec, RASTERCAPS), RC_STRETCHDIB);
  HPEN a = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
  HBRUSH b = CreateSolidBrush(RGB(4, 5, 6));
  SelectObject(rec, a);
  SelectObject(rec, b);
  // A file can't refer to a system object by handle, so a stock pen is written out as a create
  // record like any other. It also frees a from the DC before a is deleted.
  SelectObject(rec, GetStockObject(BLACK_PEN));
  DeleteObject(a);
  HPEN c = CreatePen(PS_DOT, 1, RGB(7, 8, 9));
  SelectObject(rec, c);  // takes the slot a left
  LineTo(rec, 100000, -100000);
  SetBkColor(rec, RGB(0x11, 0x22, 0x33));
  HMETAFILE mf = CloseMetaFile(rec);
  // Deleted after the recording is closed, so no delete records for b and c appear in the expected
  // bytes.
  DeleteObject(b);
  DeleteObject(c);
  std::vector<uint8_t> got = bitsOf(mf);
  // The header gives sizes in 16-bit words: 9 for itself, 0x49 = 73 in total (146 bytes), and 8
  // for the largest record, a pen. It counts 3 objects although four are created, because c reuses
  // slot 0. The line's coordinates are clamped to 32767 (FF 7F) and -32768 (00 80).
  const std::vector<uint8_t> want = {
      0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x49, 0x00, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
      // pen a into slot 0, selected
      0x08, 0x00, 0x00, 0x00, 0xFA, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x00, 0x00,
      // brush b into slot 1, selected
      0x07, 0x00, 0x00, 0x00, 0xFC, 0x02, 0x00, 0x00, 0x04, 0x05, 0x06, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x01, 0x00,
      // the stock black pen into slot 2, selected; a deleted from slot 0
      0x08, 0x00, 0x00, 0x00, 0xFA, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x02, 0x00,
      0x04, 0x00, 0x00, 0x00, 0xF0, 0x01, 0x00, 0x00,
      // pen c into slot 0 again
      0x08, 0x00, 0x00, 0x00, 0xFA, 0x02, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x08, 0x09, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x00, 0x00,
      // a line to a point clamped to 16 bits: y then x
      0x05, 0x00, 0x00, 0x00, 0x13, 0x02, 0x00, 0x80, 0xFF, 0x7F,
      // background colour, then the end record
      0x05, 0x00, 0x00, 0x00, 0x01, 0x02, 0x11, 0x22, 0x33, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(got, want);
  DeleteMetaFile(mf);
}

TEST(Metafile, BytesHandlesCopiesAndFiles) {
  HMETAFILE mf = recordFixture();
  std::vector<uint8_t> b = bitsOf(mf);
  ASSERT_GT(b.size(), 18u);
  UINT small = 0;
  // A buffer too small for the whole metafile gets nothing, not a part.
  EXPECT_EQ(GetMetaFileBitsEx(mf, 10, &small), 0u);
  // Trailing bytes are not the metafile's.
  std::vector<uint8_t> padded = b;
  // The size in the header decides where the metafile ends, so the filler must be gone when the
  // bytes are read back.
  padded.resize(b.size() + 7, 0xEE);
  HMETAFILE back = SetMetaFileBitsEx(static_cast<UINT>(padded.size()), padded.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(bitsOf(back), b);
  std::string path = scratchFile("copy.wmf");
  HMETAFILE copy = CopyMetaFileA(back, path.c_str());
  ASSERT_TRUE(copy);
  std::vector<uint8_t> onDisk = readFile(path);
  EXPECT_EQ(onDisk.size(), b.size());
  // The first word tells memory (1) from disk (2). It is the one difference the copy may have, so
  // the comparison below starts at byte 2.
  EXPECT_EQ(onDisk[0], 2);  // a disk metafile
  EXPECT_TRUE(std::equal(b.begin() + 2, b.end(), onDisk.begin() + 2));
  std::string recorded = scratchFile("recorded.wmf");
  HDC rec = CreateMetaFileA(recorded.c_str());
  Rectangle(rec, 1, 2, 3, 4);
  HMETAFILE fromDisk = CloseMetaFile(rec);
  ASSERT_TRUE(fromDisk);
  EXPECT_EQ(readFile(recorded), bitsOf(fromDisk));
  // The bad path isn't checked at creation; the failure is expected at the latest when the
  // recording is closed.
  HDC missing = CreateMetaFileA("/nonexistent-folder/x.wmf");
  EXPECT_FALSE(CloseMetaFile(missing));
  // The copies have handles of their own, so each must be deleted, and deleting mf first must not
  // harm the others.
  for (HMETAFILE h : {mf, back, copy, fromDisk}) EXPECT_TRUE(DeleteMetaFile(h));
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), 0u);
}

TEST(Metafile, MalformedBytesAreRefusedOrStopThePlay) {
  HMETAFILE good = recordFixture();
  const std::vector<uint8_t> base = bitsOf(good);
  DeleteMetaFile(good);
  // A metafile of one pen, one selection and a line, to damage.
  HDC rec = CreateMetaFileA(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  SelectObject(rec, pen);
  LineTo(rec, 5, 5);
  HMETAFILE small = CloseMetaFile(rec);
  DeleteObject(pen);
  const std::vector<uint8_t> tiny = bitsOf(small);
  DeleteMetaFile(small);
  // Byte 34: an 18-byte header and a pen record of 8 words. From there the size is at +0, the
  // function number at +4 and the first parameter at +6, the offsets the cases below change.
  const size_t select = 18 + 16;  // the selection record after the pen's
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;  // by SetMetaFileBitsEx; accepted ones then fail to play
  };
  // Starts from a fresh copy of the good bytes for each case, so one case has one kind of damage.
  auto with = [&](auto change) {
    std::vector<uint8_t> b = tiny;
    change(b);
    return b;
  };
  // The sizes are tried one step past their limits: a total one word more than the bytes hold, a
  // header of 8 words where 9 are needed, a record of 2 where 3 is the least. Bad framing is
  // refused on loading. A wrong index, a full table or a polyline of 40 points in a 4-word record
  // shows up when the record is played.
  const Case cases[] = {
      {"short header", std::vector<uint8_t>(tiny.begin(), tiny.begin() + 17), false},
      {"wrong type", with([](auto& b) { put16(b, 0, 3); }), false},
      {"wrong header size", with([](auto& b) { put16(b, 2, 8); }), false},
      {"wrong version", with([](auto& b) { put16(b, 4, 0x0200); }), false},
      {"size past the bytes", with([](auto& b) { put32(b, 6, static_cast<uint32_t>(b.size() / 2 + 1)); }), false},
      {"size under the header", with([](auto& b) { put32(b, 6, 8); }), false},
      {"record under 3 words", with([&](auto& b) { put32(b, select, 2); }), false},
      {"record past the end", with([&](auto& b) { put32(b, select, 0x10000); }), false},
      {"object index beyond the table", with([&](auto& b) { put16(b, select + 6, 7); }), true},
      {"no room in the table", with([](auto& b) { put16(b, 10, 0); }), true},
      {"polyline longer than its record", with([&](auto& b) { put16(b, select + 4, 0x0325); put16(b, select + 6, 40); }), true},
      {"a million objects declared", with([](auto& b) { put16(b, 10, 0xFFFF); }), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(c.bytes.size()), c.bytes.data());
    EXPECT_EQ(bool(mf), c.accepted);
    if (!mf) continue;
    MemDc m(8, 8);
    bool played = PlayMetaFile(m.dc, mf);
    // The last case is the exception among the accepted ones: declaring 65535 slots and using one
    // is wasteful but valid, so it must play.
    EXPECT_EQ(played, std::string(c.what) == "a million objects declared");
    DeleteMetaFile(mf);
  }
  // The size is that of a real metafile, so the null pointer alone is the reason for the refusal.
  EXPECT_FALSE(SetMetaFileBitsEx(static_cast<UINT>(base.size()), nullptr));
}

TEST(Metafile, OutsideReadersAcceptOurs) {
  HDC rec = CreateMetaFileA(nullptr);
  // The extent of 200 by 100 is the same as the bounds given to placeable() below, so the
  // converter works with matching figures.
  SetWindowOrgEx(rec, 0, 0, nullptr);
  SetWindowExtEx(rec, 200, 100, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
  SelectObject(rec, pen);
  SelectObject(rec, brush);
  MoveToEx(rec, 10, 10, nullptr);
  LineTo(rec, 190, 90);
  MoveToEx(rec, 10, 90, nullptr);
  LineTo(rec, 60, 50);
  POINT tri[] = {{100, 10}, {150, 40}, {120, 80}};
  Polygon(rec, tri, 3);
  Ellipse(rec, 20, 20, 80, 60);
  HMETAFILE mf = CloseMetaFile(rec);
  DeleteObject(pen);
  DeleteObject(brush);
  std::vector<uint8_t> b = bitsOf(mf);
  DeleteMetaFile(mf);
  std::string plain = scratchFile("ours.wmf"), wrapped = scratchFile("ours-placeable.wmf");
  std::string svg = scratchFile("ours.svg"), spec = scratchFile("ours.json");
  writeFile(plain, b);
  writeFile(wrapped, placeable(b, 200, 100));
  KX_EXPECT_CHECKER(checker::python({checker::script("platform/metafile/wmf_tool.py"), "check", plain}));
  // An assertion, because the SVG written here is what the later check reads.
  KX_ASSERT_CHECKER(checker::run({"wmf2svg", "-o", svg, wrapped}));
  // Repeats the coordinates drawn above as two lines, a triangle and an ellipse box. Whoever
  // changes the drawing has to change this list with it.
  std::ofstream(spec) << R"({"lines": [[10, 10, 190, 90], [10, 90, 60, 50]],
    "polygons": [[[100, 10], [150, 40], [120, 80]]], "ellipses": [[20, 20, 80, 60]]})";
  KX_EXPECT_CHECKER(checker::python({checker::script("platform/metafile/wmf_tool.py"), "svg", svg, spec}));
  checker::Run f = checker::run({"file", "-b", wrapped});
  KX_ASSERT_CHECKER(f);
  EXPECT_NE(f.out.find("Windows metafile"), std::string::npos) << f.out;
}

TEST(Metafile, ForeignFilesPlay) {
  std::string folder = scratchFile("foreign");
  // The script writes the files played below into the folder, so without it there is nothing to
  // test and the run stops here.
  KX_ASSERT_CHECKER(checker::python({checker::script("platform/metafile/wmf_tool.py"), "foreign", folder}));
  for (const char* name : {"shapes", "dib", "clip"}) {
    SCOPED_TRACE(name);
    std::string path = folder + "/" + name + ".wmf";
    KX_EXPECT_CHECKER(checker::run({"wmf2svg", "-o", folder + "/" + name + ".svg", path}));
    std::vector<uint8_t> b = readFile(path);
    ASSERT_GT(b.size(), 22u);
    // Skips the 22-byte placeable header, since SetMetaFileBitsEx expects the bytes to begin with
    // the standard header. The size check before this keeps the subtraction from wrapping.
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(b.size() - 22), b.data() + 22);
    ASSERT_TRUE(mf);
    MemDc m(100, 100, RGB(240, 240, 240));
    // Set before playing, so that a window extent set by the file is scaled to the 100 by 100
    // surface instead of being ignored.
    SetMapMode(m.dc, MM_ANISOTROPIC);
    SetViewportExtEx(m.dc, 100, 100, nullptr);
    EXPECT_TRUE(PlayMetaFile(m.dc, mf));
    goldentest::expectSurface(std::string("metafile_foreign_") + name, m.surf());
    DeleteMetaFile(mf);
  }
}
