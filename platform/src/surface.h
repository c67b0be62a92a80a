// The memory every GDI pixel lands in: a window's backing store, a bitmap or a
// printer page. Pixels are 32-bit BGRX (0x00RRGGBB in a uint32_t). A
// monochrome bitmap uses the same store holding only black and white, which
// keeps every bitwise raster operation exact without a second pixel format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/src/asan.h"
#ifdef KX_ASAN
#include <sanitizer/asan_interface.h>

#include <cwchar>
#endif

#include "platform/src/region.h"
#include "platform/win/types.h"

namespace platform::gdi {

struct PixelChunk;

// Pixel memory that only moves. A big block comes straight from the kernel
// on a huge-page boundary, and middling ones share such pages: each first
// touch of a small page costs a fault (in a virtual machine, several
// microseconds), and a window's store has hundreds of them.
struct PixelMemory {
  uint32_t* p = nullptr;
  size_t n = 0;
  void* mapped = nullptr;  // the kernel's block behind p, when it is one
  size_t mappedBytes = 0;
  PixelChunk* chunk = nullptr;  // the shared huge pages p lies in, when it does

  PixelMemory() = default;
  PixelMemory(PixelMemory&& o) noexcept { swap(o); }
  PixelMemory& operator=(PixelMemory&& o) noexcept {
    PixelMemory gone;
    gone.swap(o);
    swap(gone);
    return *this;
  }
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  ~PixelMemory();
  void swap(PixelMemory& o) noexcept;

  uint32_t* data() { return p; }
  const uint32_t* data() const { return p; }
  size_t size() const { return n; }
  bool empty() const { return n == 0; }
  uint32_t* begin() { return p; }
  uint32_t* end() { return p + n; }
};

// n pixels, not yet written; empty when they cannot be had.
PixelMemory pixelMemory(size_t n);

// Sets n pixels from p to v. Under AddressSanitizer the run is checked once,
// whole, rather than at each pixel (a window's store holds millions); a run
// reaching memory it must not still stops at the first pixel outside.
#ifdef KX_ASAN
// The C library's 32-bit fill: nothing in it is instrumented, per store, by
// any of the sanitizers or the fuzzers' coverage.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));
inline void fillPixels(uint32_t* p, size_t n, uint32_t v) {
  if (n && __asan_region_is_poisoned(p, n * sizeof *p)) std::fill(p, p + n, v);
  else if (n) std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(v), n);
}
#else
inline void fillPixels(uint32_t* p, size_t n, uint32_t v) { std::fill(p, p + n, v); }
#endif

struct Surface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;           // pixels per row
  uint32_t* pixels = nullptr;   // may point into storage or into memory owned elsewhere
  bool mono = false;            // 1-bpp: values are 0 or 0x00FFFFFF only
  int32_t dpiX = 96;            // pages carry their own resolution
  int32_t dpiY = 96;
  PixelMemory storage;
  // Sized but holding no pixels until something draws in it or reads it
  // (surfaceReady): fresh memory is the dearest part of a window's store.
  bool deferred = false;
  uint32_t deferredFill = 0;
  // Where a window's store was drawn since the display last took it, and
  // the area last added (a paint loop draws through one clip many times).
  Region drawn;
  Region drawnLast;

  uint32_t* row(int32_t y) { return pixels + static_cast<ptrdiff_t>(y) * stride; }
  const uint32_t* row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

// Asks for huge pages behind a large buffer not yet touched: each first
// touch of a page costs a fault, and a big bitmap has thousands of pages.
void adviseLargeBuffer(void* p, size_t bytes);

// A surface owning width x height pixels, filled with `fill`; false on a
// size that is negative or too large to allocate.
bool surfaceAllocate(Surface& s, int32_t width, int32_t height, bool mono, uint32_t fill);

// A 32-bit surface of width x height that takes its pixels, filled with
// `fill`, only at its first surfaceReady. Growing it while deferred costs
// nothing.
void surfaceDefer(Surface& s, int32_t width, int32_t height, uint32_t fill);
bool surfaceMaterialise(Surface& s);
// Whether the surface has its pixels, giving them to a deferred one; false
// only when they cannot be allocated.
inline bool surfaceReady(Surface& s) { return !s.deferred || surfaceMaterialise(s); }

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
