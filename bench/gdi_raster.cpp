// 100 000 random one-pixel lines and 10 000 filled polygons into a 1920 x 1080
// surface, through our rasteriser and through cairo (no antialiasing) on the
// same geometry.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <random>
#include <vector>

#include "platform/win/gdi.h"

namespace {

// Draws one shared set of random points through two rasterisers, each line or polygon by its own
// draw call, so paired benchmarks compare item for item. The points are built on first use and
// then stay the same for the whole run. Surfaces, pens and brushes are made before the timed loop
// and released after it, which leaves the drawing alone in the measured time.
constexpr int kW = 1920, kH = 1080, kLines = 100000, kPolys = 10000, kSides = 5;

struct Geometry {
  std::vector<POINT> lines;  // pairs
  std::vector<POINT> polys;  // kSides per polygon
  Geometry() {
    // The fixed seed repeats the same points in each run; adding or reordering draws changes the
    // geometry after them.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1), d(0, 199);
    for (int i = 0; i < kLines; ++i) {
      lines.push_back(POINT{x(rng), y(rng)});
      lines.push_back(POINT{x(rng), y(rng)});
    }
    for (int i = 0; i < kPolys; ++i) {
      // The box starts at most at 1720 across and 880 down and offsets reach 199, so the furthest
      // corner is 1919, 1079 and no polygon leaves the surface.
      int ox = std::uniform_int_distribution<int>(0, kW - 200)(rng), oy = std::uniform_int_distribution<int>(0, kH - 200)(rng);
      for (int k = 0; k < kSides; ++k) polys.push_back(POINT{ox + d(rng), oy + d(rng)});
    }
  }
};

const Geometry& geometry() {
  static Geometry g;
  return g;
}

// Members initialise in declaration order, so context and bitmap exist before the selection. The
// destructor reselects the old bitmap first, because a bitmap must not be deleted while selected.
struct OurSurface {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(kW, kH, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  ~OurSurface() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

void BM_LinesOurs(benchmark::State& state) {
  const Geometry& g = geometry();
  OurSurface s;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 30, 30));
  SelectObject(s.dc, pen);
  for (auto _ : state)
    for (int i = 0; i < kLines; ++i) {
      MoveToEx(s.dc, g.lines[2 * i].x, g.lines[2 * i].y, nullptr);
      LineTo(s.dc, g.lines[2 * i + 1].x, g.lines[2 * i + 1].y);
    }
  // A stock pen replaces ours, so that ours is no longer selected when deleted.
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_LinesCairo(benchmark::State& state) {
  const Geometry& g = geometry();
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  for (auto _ : state)
    for (int i = 0; i < kLines; ++i) {
      // Pixel centres, as our lines run through them.
      cairo_move_to(cr, g.lines[2 * i].x + 0.5, g.lines[2 * i].y + 0.5);
      cairo_line_to(cr, g.lines[2 * i + 1].x + 0.5, g.lines[2 * i + 1].y + 0.5);
      // Stroking clears the path, so each line is a separate draw, as with LineTo.
      cairo_stroke(cr);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_PolygonsOurs(benchmark::State& state) {
  const Geometry& g = geometry();
  OurSurface s;
  HBRUSH brush = CreateSolidBrush(RGB(30, 90, 200));
  SelectObject(s.dc, brush);
  // With the null pen Polygon fills without an outline, as cairo_fill does.
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  for (auto _ : state)
    for (int i = 0; i < kPolys; ++i) Polygon(s.dc, &g.polys[static_cast<size_t>(i) * kSides], kSides);
  SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  state.SetItemsProcessed(state.iterations() * kPolys);
}

void BM_PolygonsCairo(benchmark::State& state) {
  const Geometry& g = geometry();
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Five random corners can give crossing edges; even-odd matches GDI's default ALTERNATE mode,
  // where cairo's default winding rule could fill areas that mode leaves open.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 0.1, 0.35, 0.8);
  for (auto _ : state)
    for (int i = 0; i < kPolys; ++i) {
      const POINT* p = &g.polys[static_cast<size_t>(i) * kSides];
      cairo_move_to(cr, p[0].x, p[0].y);
      for (int k = 1; k < kSides; ++k) cairo_line_to(cr, p[k].x, p[k].y);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  state.SetItemsProcessed(state.iterations() * kPolys);
}

}  // namespace

BENCHMARK(BM_LinesOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonsCairo)->Unit(benchmark::kMillisecond);
