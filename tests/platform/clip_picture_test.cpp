// Pictures in the forms other programs exchange: BMP files both ways and
// malformed ones refused, placeable metafiles sized from a picture's extents
// and back, and our own picture record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/src/clip_picture.h"
#include "tests/platform/clip_picture_util.h"

namespace {

namespace pic = platform::clippic;
using Bytes = std::vector<uint8_t>;

// The tests turn bitmaps and metafile pictures into file bytes and back, checking both the byte
// layout and the result of reading it again. The small helpers read and write little-endian fields
// at fixed offsets, so expected headers are checked, built or damaged without using the code under
// test. Files of foreign kinds are put together by hand, and broken ones are made by spoiling a
// good one. Bitmaps, metafiles and memory blocks are handles that the tests must free themselves,
// whereas the byte vectors stand on their own.
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
// The two bytes are joined as an int and then narrowed, so 0xFFCE reads as -50. Box edges need the
// sign; callers cast back where the field is unsigned.
int16_t le16s(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }
void set32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}
// Takes a wider value and keeps its low 16 bits.
void set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

Bytes bmpOf(int w, int h, uint32_t seed = 1) {
  HBITMAP bmp = cliptest::bitmapOf(w, h, cliptest::patternPixels(w, h, seed));
  Bytes b = pic::bmpFromBitmap(bmp);
  // The file bytes are a copy, so the bitmap can go before they are returned.
  DeleteObject(bmp);
  return b;
}

TEST(ClipPicture, BitmapsRoundTripThroughBmpFiles) {
  // Widths whose 24-bit rows need 0 to 3 bytes of padding, and one row.
  for (SIZE s : {SIZE{4, 3}, SIZE{5, 4}, SIZE{6, 2}, SIZE{7, 5}, SIZE{33, 1}}) {
    SCOPED_TRACE(std::to_string(s.cx) + "x" + std::to_string(s.cy));
    std::vector<uint32_t> px = cliptest::patternPixels(s.cx, s.cy);
    HBITMAP bmp = cliptest::bitmapOf(s.cx, s.cy, px);
    Bytes file = pic::bmpFromBitmap(bmp);
    // Rows are rounded up to a multiple of four bytes. At width 5, 15 bytes become 16, so the 5 x
    // 4 file has 54 + 4 * 16 = 118 bytes, where 54 is the 14-byte file header plus the 40-byte
    // info header.
    size_t row = (static_cast<size_t>(s.cx) * 3 + 3) / 4 * 4;
    ASSERT_EQ(file.size(), 54 + row * static_cast<size_t>(s.cy));
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), static_cast<uint32_t>(s.cx));
    // A positive height means the rows run from the bottom up.
    EXPECT_EQ(le32(file, 22), static_cast<uint32_t>(s.cy)) << "bottom-up";
    EXPECT_EQ(file[28], 24);
    // The bottom row comes first, blue, green, red.
    uint32_t bottomLeft = px[static_cast<size_t>(s.cy - 1) * static_cast<size_t>(s.cx)];
    // A pixel value keeps blue in its low byte and red in bits 16 to 23, so the file's byte order
    // is that of the value from its low end.
    EXPECT_EQ(file[54], static_cast<uint8_t>(bottomLeft));
    EXPECT_EQ(file[56], static_cast<uint8_t>(bottomLeft >> 16));
    ASSERT_TRUE(pic::bmpValid(file));
    HBITMAP back = pic::bitmapFromBmp(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(cliptest::pixelsOf(back), px);
    DeleteObject(back);
    DeleteObject(bmp);
  }
  // A null bitmap gives no bytes at all, not a file with an empty picture.
  EXPECT_TRUE(pic::bmpFromBitmap(HBITMAP{}).empty());
}

// A BMP file of another kind than ours: 8-bit with a palette, top-down.
Bytes paletteBmp(int w, int h, bool topDown) {
  size_t row = (static_cast<size_t>(w) + 3) / 4 * 4;
  // Headers, 256 palette entries of four bytes, then the padded rows. For 3 x 2 that is 54 + 1024
  // + 2 * 4 = 1086 bytes.
  Bytes b(54 + 4 * 256 + row * static_cast<size_t>(h), 0);
  b[0] = 'B';
  b[1] = 'M';
  set32(b, 2, static_cast<uint32_t>(b.size()));
  set32(b, 10, 54 + 4 * 256);
  set32(b, 14, 40);
  set32(b, 18, static_cast<uint32_t>(w));
  // A negative height is how a BMP says that its first row is the top one.
  set32(b, 22, static_cast<uint32_t>(topDown ? -h : h));
  set16(b, 26, 1);
  set16(b, 28, 8);
  for (int i = 0; i < 256; ++i) {  // entry i: blue i, green 255 - i, red i / 2
    b[54 + 4 * static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    b[55 + 4 * static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    b[56 + 4 * static_cast<size_t>(i)] = static_cast<uint8_t>(i / 2);
  }
  for (int line = 0; line < h; ++line)
    for (int x = 0; x < w; ++x)
      b[54 + 4 * 256 + static_cast<size_t>(line) * row + static_cast<size_t>(x)] = static_cast<uint8_t>(line * 16 + x);
  // The pixel at column x of a line holds palette index line * 16 + x, so a swapped row or column
  // shows up as another colour.
  return b;
}

TEST(ClipPicture, ForeignBmpKindsDecode) {
  for (bool topDown : {false, true}) {
    Bytes file = paletteBmp(3, 2, topDown);
    HBITMAP bmp = pic::bitmapFromBmp(file);
    ASSERT_TRUE(bmp) << topDown;
    std::vector<uint32_t> px = cliptest::pixelsOf(bmp);
    ASSERT_EQ(px.size(), 6u);
    // Line 0 of the file is the top row when top-down, else the bottom one.
    uint32_t first = px[topDown ? 0 : 3];
    // Entry 0 has blue 0, green 255 and red 0.
    EXPECT_EQ(first, 0x0000FF00u) << std::hex << first;  // index 0
    uint32_t second = px[topDown ? 4 : 1];                 // line 1, column 1: index 17
    // Entry 17 has blue 17, green 255 - 17 = 238 and red 17 / 2 = 8.
    EXPECT_EQ(second, (8u << 16) | (238u << 8) | 17u) << std::hex << second;
    DeleteObject(bmp);
  }
}

TEST(ClipPicture, MalformedBmpFilesOfferNothing) {
  // Its pixel rows take 64 of 118 bytes. The cases lean on this: an offset of 58 leaves only 60
  // bytes for them, and a height of 400 would need 6400.
  const Bytes good = bmpOf(5, 4);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"file header only", [](Bytes& b) { b.resize(14); }},
      {"truncated by a byte", [](Bytes& b) { b.pop_back(); }},
      {"truncated to half", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"not BM", [](Bytes& b) { b[1] = 'A'; }},
      {"bits offset past the end", [](Bytes& b) { set32(b, 10, static_cast<uint32_t>(b.size() + 1)); }},
      {"bits offset inside the header", [](Bytes& b) { set32(b, 10, 20); }},
      {"bits offset leaves rows out", [](Bytes& b) { set32(b, 10, 58); }},
      {"core header", [](Bytes& b) { set32(b, 14, 12); }},
      {"header larger than the file", [](Bytes& b) { set32(b, 14, 0x10000); }},
      {"width 0", [](Bytes& b) { set32(b, 18, 0); }},
      {"negative width", [](Bytes& b) { set32(b, 18, static_cast<uint32_t>(-5)); }},
      {"height 0", [](Bytes& b) { set32(b, 22, 0); }},
      {"lowest height", [](Bytes& b) { set32(b, 22, 0x80000000u); }},
      {"rows beyond the bytes", [](Bytes& b) { set32(b, 22, 400); }},
      {"too many pixels", [](Bytes& b) { set32(b, 18, 0x10000); set32(b, 22, 0x10000); }},
      {"two planes", [](Bytes& b) { set16(b, 26, 2); }},
      {"run-length compressed", [](Bytes& b) { set16(b, 28, 8); set32(b, 30, 1); }},
      {"bit count 7", [](Bytes& b) { set16(b, 28, 7); }},
      {"colours beyond the table", [](Bytes& b) { set16(b, 28, 1); set32(b, 46, 3); }},
  };
  // The unspoiled file must pass first, or the refusals below would prove nothing about the single
  // change each case makes.
  ASSERT_TRUE(pic::bmpValid(good));
  for (const Case& c : cases) {
    Bytes b = good;
    c.spoil(b);
    EXPECT_FALSE(pic::bmpValid(b)) << c.what;
    // The decoder must refuse by itself, without relying on the caller to have asked bmpValid.
    EXPECT_FALSE(pic::bitmapFromBmp(b)) << c.what;
  }
}

TEST(ClipPicture, PlaceableBoxComesFromTheExtents) {
  HMETAFILE mf = cliptest::smallMetafile();
  const Bytes wmf = cliptest::metafileBytes(mf);
  struct Case {
    int32_t x, y;
    int16_t right, bottom;
    // Units per inch. At 2540 a unit equals one hundredth of a millimetre; 100000 would not fit 16
    // bits then, so 832 is used: 100000 * 832 / 2540 rounds to 32756, while 833 would pass 32767.
    uint16_t inch;
  } cases[] = {
      {5000, 3000, 5000, 3000, 2540},      // 0.01 mm at 2540 units per inch
      {-5000, 3000, 5000, 3000, 2540},     // the sign is an aspect hint only
      {0, 0, 10160, 10160, 2540},          // no size: 4 x 4 inches
      {32767, 10, 32767, 10, 2540},
      {100000, 50000, 32756, 16378, 832},  // fewer units so the box fits 16 bits
      {2000000000, 1, 32767, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
    Bytes b = pic::placeableFromPicture({MM_ANISOTROPIC, c.x, c.y, wmf});
    // The header is 22 bytes: a key, a handle, the box's four edges from offset 6, the units per
    // inch at 14, a reserved field at 16 and the check word at 20.
    ASSERT_EQ(b.size(), 22 + wmf.size());
    EXPECT_EQ(le32(b, 0), 0x9AC6CDD7u);
    EXPECT_EQ(le16s(b, 6), 0);
    EXPECT_EQ(le16s(b, 8), 0);
    EXPECT_EQ(le16s(b, 10), c.right);
    EXPECT_EQ(le16s(b, 12), c.bottom);
    EXPECT_EQ(static_cast<uint16_t>(le16s(b, 14)), c.inch);
    EXPECT_EQ(le32(b, 16), 0u);
    uint16_t sum = 0;
    // The check word covers the ten words before it and so must leave itself out.
    for (size_t k = 0; k < 20; k += 2) sum ^= static_cast<uint16_t>(le16s(b, k));
    EXPECT_EQ(static_cast<uint16_t>(le16s(b, 20)), sum) << "exclusive or of the ten words";
    EXPECT_EQ(Bytes(b.begin() + 22, b.end()), wmf);

    // Read back: the extents again, to within the rounding of the units.
    pic::Picture p;
    ASSERT_TRUE(pic::pictureFromPlaceable(b, &p));
    EXPECT_EQ(p.mm, MM_ANISOTROPIC);
    // The file carries neither the sign nor the absence of a size, so a negative extent returns
    // positive and a missing one returns as the default 10160.
    int32_t wantX = c.x == 0 ? 10160 : std::abs(c.x), wantY = c.y == 0 ? 10160 : std::abs(c.y);
    if (c.inch > 1) {  // a single unit per inch is past what 16 bits can say
      // Allows one file unit, expressed in hundredths of a millimetre, plus a tenth of a percent
      // for the rounded scale.
      EXPECT_NEAR(p.xExt, wantX, 2540.0 / c.inch + wantX * 0.001);
      EXPECT_NEAR(p.yExt, wantY, 2540.0 / c.inch + wantY * 0.001);
    }
    EXPECT_EQ(p.wmf, wmf);
  }
  DeleteMetaFile(mf);
}

TEST(ClipPicture, ForeignMetafilesAndTheirSizes) {
  HMETAFILE mf = cliptest::smallMetafile();
  const Bytes wmf = cliptest::metafileBytes(mf);
  DeleteMetaFile(mf);
  // Builds a header without a check word, which stays 0; the reader is expected to accept such
  // files all the same.
  auto placeable = [&](int16_t l, int16_t t, int16_t r, int16_t btm, uint16_t inch) {
    Bytes b(22, 0);
    set32(b, 0, 0x9AC6CDD7u);
    set16(b, 6, static_cast<uint16_t>(l));
    set16(b, 8, static_cast<uint16_t>(t));
    set16(b, 10, static_cast<uint16_t>(r));
    set16(b, 12, static_cast<uint16_t>(btm));
    set16(b, 14, inch);
    b.insert(b.end(), wmf.begin(), wmf.end());
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    int32_t x, y;
  } cases[] = {
      {"box of 2 x 1 inches", placeable(100, -50, 1540, 670, 720), true, 5080, 2540},
      {"box given right to left", placeable(1540, 670, 100, -50, 720), true, 5080, 2540},
      {"units per inch 0", placeable(0, 0, 1000, 1000, 0), true, 10160, 10160},
      {"empty box", placeable(0, 0, 0, 500, 1440), true, 10160, 10160},
      {"bare metafile", wmf, true, 10160, 10160},
      // A trailer after the metafile's declared size is not part of it.
      {"bytes after the metafile", [&] { Bytes b = placeable(0, 0, 1440, 1440, 1440); b.resize(b.size() + 7, 0xEE); return b; }(),
       true, 2540, 2540},
      {"placeable header only", [&] { Bytes b = placeable(0, 0, 10, 10, 10); b.resize(22); return b; }(), false, 0, 0},
      {"metafile cut short", [&] { Bytes b = placeable(0, 0, 10, 10, 10); b.resize(b.size() - 2); return b; }(), false, 0, 0},
      {"ten bytes", Bytes(10, 1), false, 0, 0},
      {"nothing", Bytes(), false, 0, 0},
  };
  for (const Case& c : cases) {
    pic::Picture p;
    ASSERT_EQ(pic::pictureFromPlaceable(c.bytes, &p), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(p.mm, MM_ANISOTROPIC) << c.what;
    // The first box is 1440 by 720 units at 720 per inch, so 2 by 1 inches, or 5080 by 2540. The
    // same box with its edges swapped must give the same positive size.
    EXPECT_EQ(p.xExt, c.x) << c.what;
    EXPECT_EQ(p.yExt, c.y) << c.what;
    // For the case with seven extra bytes, this shows that the picture ends at the metafile's
    // declared size.
    EXPECT_EQ(p.wmf, wmf) << c.what;
  }
}

TEST(ClipPicture, RecordsAndBlocksKeepThePictureWhole) {
  HMETAFILE mf = cliptest::smallMetafile();
  const Bytes wmf = cliptest::metafileBytes(mf);
  // From here the block owns the metafile, which is why the test never deletes it directly and
  // frees both together at the end.
  HGLOBAL block = cliptest::pictureBlock(MM_ISOTROPIC, -1234, 5678, mf);
  pic::Picture p;
  ASSERT_TRUE(pic::pictureOfBlock(block, &p));
  EXPECT_EQ(p.mm, MM_ISOTROPIC);
  EXPECT_EQ(p.xExt, -1234);
  EXPECT_EQ(p.yExt, 5678);
  EXPECT_EQ(p.wmf, wmf);

  Bytes record = pic::recordFromPicture(p);
  EXPECT_EQ(le32(record, 0), static_cast<uint32_t>(MM_ISOTROPIC));
  // The record begins with the mapping mode and the two extents, four bytes each. Unlike the
  // placeable form, it keeps the mode and the sign.
  EXPECT_EQ(le32(record, 4), static_cast<uint32_t>(-1234));
  pic::Picture back;
  ASSERT_TRUE(pic::pictureFromRecord(record, &back));
  EXPECT_EQ(back.mm, p.mm);
  EXPECT_EQ(back.xExt, p.xExt);
  EXPECT_EQ(back.yExt, p.yExt);
  EXPECT_EQ(back.wmf, wmf);
  // The cuts fall before anything, within the 12-byte head, right after it with no metafile left,
  // and one byte short of the end.
  for (size_t cut : {size_t{0}, size_t{11}, size_t{12}, record.size() - 1}) {
    Bytes shorter(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(pic::pictureFromRecord(shorter, &back)) << cut;
  }

  HGLOBAL copy = pic::blockOfPicture(back);
  ASSERT_TRUE(copy);
  METAFILEPICT mp = cliptest::pictureOf(copy);
  EXPECT_EQ(mp.mm, MM_ISOTROPIC);
  EXPECT_EQ(mp.xExt, -1234);
  EXPECT_EQ(mp.yExt, 5678);
  // The new block gets a metafile of its own with equal bytes, so freeing one block leaves the
  // other usable.
  EXPECT_NE(mp.hMF, mf);
  EXPECT_EQ(cliptest::metafileBytes(mp.hMF), wmf);
  pic::freePictureBlock(copy);
  EXPECT_EQ(GlobalSize(copy), 0u);
  EXPECT_EQ(GetMetaFileBitsEx(mp.hMF, 0, nullptr), 0u) << "the metafile went with its block";

  // A block too small, or naming no metafile, is no picture.
  HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 12);
  EXPECT_FALSE(pic::pictureOfBlock(small, &p));
  HGLOBAL stale = cliptest::pictureBlock(MM_ANISOTROPIC, 1, 1, HMETAFILE(0x12345u));
  EXPECT_FALSE(pic::pictureOfBlock(stale, &p));
  GlobalFree(small);
  // The handle in this block names no metafile, so only the memory itself is released.
  GlobalFree(stale);
  pic::freePictureBlock(block);
}

}  // namespace
