// The inflated preview read as a BMP file: its size and aspect, its rows of
// 24-bit pixels, and the size of the thumbnail asked for by width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The least a BMP file must have for its width and height (bytes 18 and 22).
inline constexpr size_t kPreviewBmpSizeEnd = 26;
// The largest thumbnail made, in pixels.
inline constexpr int64_t kThumbMaxPixels = int64_t{1} << 24;

// A 24-bit picture's rows as they lie in memory: row 0 is the bottom row,
// whichever way the file stores them; each pixel blue, green, red.
struct PreviewBmp {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* bits = nullptr;
  size_t stride = 0;
  bool topDown = false;

  const uint8_t* row(int32_t r) const {
    return bits + stride * static_cast<size_t>(topDown ? height - 1 - r : r);
  }
};

// The 24-bit uncompressed BMP in bytes, every field checked against them;
// false for anything else.
bool previewToBitmap(std::span<const uint8_t> bytes, PreviewBmp* out);

// The width and height the header states (0 counted as 1, a top-down
// picture's negative height as its size); false with fewer than 26 bytes.
bool previewBmpSize(std::span<const uint8_t> bytes, int64_t* w, int64_t* h);

// The aspect value: w / h when w < h, else -(h / w); 0 with fewer than 26
// bytes.
double previewAspect(std::span<const uint8_t> bytes);

// The thumbnail of a w x h picture asked for at width cx: cx wide, cx·h/w
// (truncated, at least 1) high. False when that is larger than a thumbnail
// may be or cx is not positive.
bool previewThumbSize(int64_t w, int64_t h, int32_t cx, int32_t* width, int32_t* height);
