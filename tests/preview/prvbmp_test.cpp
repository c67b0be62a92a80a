// The inflated preview as a BMP: the fields checked against the bytes, the
// aspect and the thumbnail's size.
#include "preview/prvbmp.h"

#include <gtest/gtest.h>

#include "preview_docs.h"

namespace {

using namespace preview_docs;

// Only the two size fields are filled in, without even the BM mark, so the size and aspect
// functions have to work from width and height alone.
Bytes header(int32_t w, int32_t h) {
  Bytes b(kPreviewBmpSizeEnd);
  previewPutLe32(&b[18], static_cast<uint32_t>(w));
  previewPutLe32(&b[22], static_cast<uint32_t>(h));
  return b;
}

// The thumbnail's width is the requested size and its height follows the picture, so a tall one
// exceeds the request: 100 x 200 at 96 gives 96 x 192. The aspect is the shorter side over the
// longer, negative when the width is at least the height. 1 x 2^30 at 128 would need 2^37 rows,
// more than an int32_t holds, and is refused.
TEST(PreviewThumbSize, Table) {
  struct Case {
    int32_t w, h, cx;
    bool ok;
    int32_t width, height;
    double aspect;
  } cases[] = {
      {200, 100, 96, true, 96, 48, -0.5},
      {100, 200, 96, true, 96, 192, 0.5},
      {100, 50, 150, true, 150, 75, -0.5},
      {100, 100, 128, true, 128, 128, -1},
      {100, -50, 128, true, 128, 64, -0.5},  // top-down: the height's size
      {0, 10, 128, true, 128, 1280, 0.1},    // 0 counts as 1
      {10, 0, 128, true, 128, 12, -0.1},
      {3, 1, 128, true, 128, 42, -1.0 / 3},  // truncated
      {1000, 1, 96, true, 96, 1, -0.001},    // never less than a row
      {1, 1 << 30, 128, false, 0, 0, 1.0 / (1 << 30)},
      {100, 100, 0, false, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.cx);
    const Bytes b = header(c.w, c.h);
    int64_t w = 0, h = 0;
    ASSERT_TRUE(previewBmpSize(b, &w, &h));
    // The aspect is checked before refused sizes are skipped, as it exists even where no thumbnail
    // can be made.
    EXPECT_DOUBLE_EQ(previewAspect(b), c.aspect);
    int32_t width = 0, height = 0;
    ASSERT_EQ(previewThumbSize(w, h, c.cx, &width, &height), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  int64_t w, h;
  EXPECT_FALSE(previewBmpSize(Bytes(kPreviewBmpSizeEnd - 1), &w, &h));
  // 0 marks bytes too short to hold a size. No real picture yields it, since a side of 0 counts as
  // 1.
  EXPECT_EQ(previewAspect(Bytes(10)), 0);
}

TEST(PreviewBmp, FieldsTable) {
  // x goes into the red byte and y into the blue one, so a stored pixel tells where it came from.
  const auto pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x << 16 | y); };
  // A row is 15 bytes padded to 16, so the file is 54 + 3 * 16 = 102 bytes. The refused sizes
  // below are just beyond that: a fourth row needs 64 bytes of pixels and a width of 6 needs 60,
  // where 48 exist.
  const Bytes good = bmp(5, 3, false, pixel);
  auto with = [&](int32_t at, uint32_t v) {
    Bytes b = good;
    previewPutLe32(&b[at], v);
    return b;
  };
  // The bit count at 28 is a 16-bit field. A 32-bit write there would also overwrite the
  // compression field at 30.
  auto with16 = [&](int32_t at, uint16_t v) {
    Bytes b = good;
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"bottom-up", good, true},
      {"top-down", bmp(5, 3, true, pixel), true},
      {"a larger info header", [&] {
         // The info header grows from 40 to 52 bytes and the pixels move from 54 to 66, with 12
         // zeros put in between. A reader that assumed the pixels at 54 would take the zeros for
         // them.
         Bytes b = with(14, 52);
         previewPutLe32(&b[10], 66);
         b.insert(b.begin() + 54, 12, 0);
         return b;
       }(), true},
      {"header only", Bytes(good.begin(), good.begin() + 54), false},
      {"shorter than a header", Bytes(good.begin(), good.begin() + 53), false},
      {"not BM", [&] {
         Bytes b = good;
         b[1] = 'A';
         return b;
       }(), false},
      {"8 bits", with16(28, 8), false},
      {"compressed", with(30, 1), false},
      {"width 0", with(18, 0), false},
      {"width negative", with(18, static_cast<uint32_t>(-5)), false},
      {"height 0", with(22, 0), false},
      {"height the least int", with(22, 0x80000000u), false},
      {"rows beyond the data", with(22, 4), false},
      {"top-down rows beyond the data", with(22, static_cast<uint32_t>(-4)), false},
      {"width beyond the data", with(18, 6), false},
      {"huge width", with(18, 0x7FFFFFFFu), false},
      {"bits beyond the end", with(10, static_cast<uint32_t>(good.size() + 1)), false},
      {"bits inside the header", with(10, 50), false},
      {"info header past the end", with(14, 0xFFFFFFF0u), false},
      {"info header too small", with(14, 12), false},
      {"last row cut short", Bytes(good.begin(), good.end() - 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewBmp b;
    ASSERT_EQ(previewToBitmap(c.bytes, &b), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(b.width, 5);
    EXPECT_EQ(b.height, 3);
    // Row 0 is the bottom row either way: (x, y = 2) from the top.
    EXPECT_EQ(b.row(0)[3 * 4 + 2], 4);
    // Blue holds y, so the bottom row reads 2 and the top row 0. Both layouts go through these
    // lines, so rows left in file order would fail for the top-down picture.
    EXPECT_EQ(b.row(0)[3 * 4], 2);
    EXPECT_EQ(b.row(2)[3 * 1], 0);
  }
}

}  // namespace
