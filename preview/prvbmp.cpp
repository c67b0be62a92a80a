/*
 * Reads size, aspect and pixel rows out of BMP bytes and works out the thumbnail's height.
 * previewBmpSize needs only the first 26 bytes and accepts any content, while previewToBitmap
 * checks the whole layout before handing out a pointer into the caller's bytes, which must outlive
 * the PreviewBmp.
 */
#include "preview/prvbmp.h"

#include <cstdlib>

#include "base/previewlink.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint16_t kBitsPerPixel = 24;
constexpr uint32_t kUncompressed = 0;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int32_t le32s(const uint8_t* p) { return static_cast<int32_t>(previewLe32(p)); }

}  // namespace

bool previewBmpSize(std::span<const uint8_t> bytes, int64_t* w, int64_t* h) {
  if (bytes.size() < kPreviewBmpSizeEnd) return false;
  *w = le32s(bytes.data() + 18);
  *h = std::llabs(le32s(bytes.data() + 22));
  if (*w == 0) *w = 1;
  if (*h == 0) *h = 1;
  return true;
}

double previewAspect(std::span<const uint8_t> bytes) {
  int64_t w, h;
  if (!previewBmpSize(bytes, &w, &h)) return 0;
  const double dw = static_cast<double>(w), dh = static_cast<double>(h);
  // The sign tells the orientation: 200 x 400 gives 0.5, 400 x 200 gives -0.5, and a square gives
  // -1.
  return w < h ? dw / dh : -(dh / dw);
}

bool previewThumbSize(int64_t w, int64_t h, int32_t cx, int32_t* width, int32_t* height) {
  if (cx <= 0 || w <= 0 || h <= 0) return false;
  // Exact in integers: the aspect's quotient in floating point can land a
  // hair below a whole height and lose a row.
  // Both at most 2^31, so the product fits.
  const int64_t tall = int64_t{cx} * h / w;
  // Capping at one past the limit still fails the next test, and keeps rows * cx well inside 64
  // bits.
  const int64_t rows = tall < 1 ? 1 : tall > kThumbMaxPixels ? kThumbMaxPixels + 1 : tall;
  if (rows * cx > kThumbMaxPixels) return false;
  *width = cx;
  *height = static_cast<int32_t>(rows);
  return true;
}

bool previewToBitmap(std::span<const uint8_t> bytes, PreviewBmp* out) {
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  if (n < kFileHeader + kInfoHeader || p[0] != 'B' || p[1] != 'M') return false;
  const uint32_t offBits = previewLe32(p + 10);
  const uint32_t infoSize = previewLe32(p + 14);
  const int32_t w = le32s(p + 18), h = le32s(p + 22);
  if (infoSize < kInfoHeader || infoSize > n - kFileHeader) return false;
  if (le16(p + 28) != kBitsPerPixel || previewLe32(p + 30) != kUncompressed) return false;
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  const uint64_t rows = static_cast<uint64_t>(std::llabs(h));
  // Rows are padded to a multiple of 4 bytes: a width of 5 has 15 bytes of pixels and a stride of
  // 16.
  const uint64_t stride = (static_cast<uint64_t>(w) * 3 + 3) & ~uint64_t{3};
  if (offBits < kFileHeader + infoSize || offBits > n) return false;
  // Dividing the bytes left by the rows avoids a product stride * rows that could overflow.
  if (stride > (n - offBits) / rows) return false;
  out->width = w;
  out->height = static_cast<int32_t>(rows);
  out->bits = p + offBits;
  out->stride = static_cast<size_t>(stride);
  out->topDown = h < 0;
  return true;
}
