// The integer rasteriser under every GDI primitive. Coordinates are 64-bit
// surface coordinates, so any 32-bit logical coordinate plus a window origin
// is exact; everything is clipped to the target's region before a pixel is
// touched.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/src/region.h"
#include "platform/src/surface.h"

namespace platform::gdi {

struct Pt64 {
  int64_t x, y;
};

// Where pixels go: a surface and the clip (surface coordinates) inside it.
struct Target {
  Surface* surface = nullptr;
  const Region* clip = nullptr;
  RECT box{};  // bounding box of clip
};

// How pixels are combined: a ROP2 code with a solid colour or an 8x8
// pattern of pixel values aligned to (orgX, orgY).
struct Paint {
  int rop2 = 13;  // R2_COPYPEN
  uint32_t color = 0;
  const uint32_t* pattern = nullptr;  // 64 pixels, row-major
  int64_t orgX = 0, orgY = 0;
};

uint32_t rop2Apply(int code, uint32_t pen, uint32_t dst);
uint32_t rop3Apply(uint8_t code, uint32_t pat, uint32_t src, uint32_t dst);

// A set of spans per row, built by primitives whose pixels must be painted
// exactly once (wide pens, rings) before painting.
struct Coverage {
  int64_t y0 = 0;
  std::vector<std::vector<Span>> rows;
};
Coverage coverageFor(const Target& t, int64_t top, int64_t bottom);
void coverageAdd(Coverage& c, int64_t y, int64_t x1, int64_t x2);

void paintSpan(const Target& t, int64_t y, int64_t x1, int64_t x2, const Paint& p);
void paintCoverage(const Target& t, const Coverage& c, const Paint& p);
void paintPixel(const Target& t, int64_t x, int64_t y, const Paint& p);
void paintRegion(const Target& t, const Region& r, const Paint& p);

// The pixels of a thin line from a to b, the end pixel excluded; visit gets
// every pixel inside `limit` (all pixels when limit is null).
void lineWalk(Pt64 a, Pt64 b, const RECT* limit, const std::function<void(int64_t, int64_t)>& visit);
void drawThinLine(const Target& t, Pt64 a, Pt64 b, const Paint& p);
// Round pen of the given width along the path (a polyline; closed adds the
// last-to-first segment).
void addWideStroke(Coverage& c, std::span<const Pt64> pts, bool closed, int width);

// Polygon interior by the top-left rule (pixel centres inside; winding false
// is alternate), painted directly, each pixel once.
void fillPolygon(const Target& t, std::span<const Pt64> pts, std::span<const int> counts, bool winding,
                 const Paint& p);
Region polygonRegion(std::span<const Pt64> pts, std::span<const int> counts, bool winding);

// Row spans of the ellipse inscribed in [l, r) x [t, b) (pixel centres inside).
// False when the row misses it.
bool ellipseRow(int64_t l, int64_t t, int64_t r, int64_t b, int64_t y, int64_t& x1, int64_t& x2);
// Same for a rectangle with corners rounded by ellipses of cw x ch.
bool roundRectRow(int64_t l, int64_t t, int64_t r, int64_t b, int64_t cw, int64_t ch, int64_t y, int64_t& x1,
                  int64_t& x2);

}  // namespace platform::gdi
