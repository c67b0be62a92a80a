// The memory every GDI pixel lands in: a window's backing store, a bitmap or a
// printer page. Pixels are 32-bit BGRX (0x00RRGGBB in a uint32_t). A
// monochrome bitmap uses the same store holding only black and white, which
// keeps every bitwise raster operation exact without a second pixel format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/types.h"

namespace platform::gdi {

struct Surface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;           // pixels per row
  uint32_t* pixels = nullptr;   // may point into storage or into memory owned elsewhere
  bool mono = false;            // 1-bpp: values are 0 or 0x00FFFFFF only
  int32_t dpiX = 96;            // pages carry their own resolution
  int32_t dpiY = 96;
  std::vector<uint32_t> storage;

  uint32_t* row(int32_t y) { return pixels + static_cast<ptrdiff_t>(y) * stride; }
  const uint32_t* row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

// Asks for huge pages behind a large buffer not yet touched: each first
// touch of a page costs a fault, and a big bitmap has thousands of pages.
void adviseLargeBuffer(void* p, size_t bytes);

// A surface owning width x height pixels, filled with `fill`; false on a
// size that is negative or too large to allocate.
bool surfaceAllocate(Surface& s, int32_t width, int32_t height, bool mono, uint32_t fill);

// COLORREF 0x00BBGGRR <-> pixel 0x00RRGGBB.
constexpr uint32_t pixelFromRgb(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF rgbFromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
// Black or white by luminance, as a 1-bpp surface shows a colour.
constexpr uint32_t monoPixel(uint32_t p) {
  uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return (r * 299 + g * 587 + b * 114) >= 128 * 1000 ? 0x00FFFFFFu : 0u;
}

}  // namespace platform::gdi
