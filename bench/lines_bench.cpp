// 100 000 line objects with a filled arrowhead at each end drawn into a
// 1920 x 1080 memory store through the line class (object style, world pen,
// arrowhead polygons captured and filled, then outlined), against cairo
// stroking the same segments and filling and stroking the same polygons (no
// antialiasing, width 1), in the same run.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/cairo_ink.h"
#include "bench/segments.h"
#include "classes/arrow.h"
#include "classes/line.h"
#include "classes/point.h"
#include "classes/ptmark.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/vertex.h"
#include "tests/classes/classes_start.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/view/vwdraw_world.h"
#include "view/vwdraw.h"

namespace {

// Draws the same arrow-headed segments by two routes, the line class into a memory store and cairo
// into an image surface. The class route builds its objects once in Lines and then draws the whole
// group in each iteration. The cairo route gets its arrowheads ready made from heads(), so
// computing those polygons is not part of its timed loop. Segments travel as flat runs of four
// doubles, x0 y0 x1 y1, which every loop here steps through.
constexpr int kW = 1920, kH = 1080, kLines = 100000;
// Arrowhead kind 1 (a triangle): 8 pixels along the line, 4 across.
constexpr float kLength = 8, kHeight = 4, kSize = 1;

std::vector<double> segments(int n) { return bench_segments::segments(n, kW, kH); }

// Both arrowhead polygons of each segment, as the class computes them.
std::vector<std::vector<double>> heads(const std::vector<double>& s) {
  // Two polygons go out per segment, the start's and then the end's, so the segment at s[i] owns
  // entries i / 2 and i / 2 + 1.
  std::vector<std::vector<double>> out;
  const double up[3] = {0, 1, 0};
  for (size_t i = 0; i < s.size(); i += 4) {
    const double a[3] = {s[i], s[i + 1], 0}, b[3] = {s[i + 2], s[i + 3], 0};
    for (int end = 0; end < 2; ++end) {
      double pts[kArrowMaxPoints + 1][3], dir[3], side[3];
      const double* tip = end ? b : a;
      const double* other = end ? a : b;
      vectSub3(other, tip, dir);
      vectNorm3(dir, dir);
      const double normal[3] = {0, 0, 1};
      vectCross(normal, dir, side);
      // The side is the z axis crossed with the line's direction, so a line along (1, 0, 0) gets
      // (0, 1, 0). A segment whose ends coincide has no direction to cross, and the y axis stands
      // in.
      if (vectMag3(side) < 1e-5) vectCopy3(up, side);
      const int32_t n = arrowGetPointsHW(1, tip, other, kLength, kHeight, kSize, side, pts);
      std::vector<double> poly;
      // Only x and y are kept, so a polygon of n points becomes 2n doubles.
      for (int32_t k = 0; k < n; ++k) poly.insert(poly.end(), {pts[k][0], pts[k][1]});
      out.push_back(poly);
    }
  }
  return out;
}

// Owns the group of line objects and the modules they need. The constructor starts the modules
// before it makes any object, and the destructor frees the group first, while the line class is
// still registered.
struct Lines {
  Group* group = nullptr;
  explicit Lines(const std::vector<double>& s) {
    setenv("PLATFORM_BACKEND", "headless", 1);
    vwdraw_world::drawModulesStart();
    gxInit();
    classes_start::start();
    linefontTableInit();
    const double normal[3] = {0, 0, 1};
    // One word carries both the arrow flags and the style that lnstyleFind returns for this head
    // shape. It is worked out once and shared by all the lines.
    const auto style = static_cast<uint16_t>(kArrowAtStart | kArrowAtEnd | lnstyleFind(1, kSize, kLength, kHeight, normal));
    grpBegin();
    for (size_t i = 0; i < s.size(); i += 4) {
      const double a[3] = {s[i], s[i + 1], 0}, b[3] = {s[i + 2], s[i + 3], 0};
      auto* l = reinterpret_cast<LineObj*>(lineMake(a, b));
      l->g.color = 1;
      l->styleWord = style;
      grpAdd(&l->g);
    }
    group = grpEnd();
  }
  ~Lines() {
    grpFree(group);
    classes_start::stop();
    vwdraw_world::drawModulesStop();
    vertexTableClose();
    gxExit();
  }
};

// World pixels to the store's pixels: y grows downwards in both.
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void BM_LinesWithArrowheads(benchmark::State& state) {
  const std::vector<double> s = segments(kLines);
  Lines lines(s);
  gditest::MemDc store(kW, kH);
  const double res[2] = {96, -96};
  const GxRect page{0, 0, kW, kH};
  // The port is popped right after the loop, while the store's DC still exists. Locals die in
  // reverse order, so the store goes next and lines, whose destructor calls gxExit, after it.
  gxPushPort(store.dc, res, &page);
  for (auto _ : state) vwDrawGroupIn(lines.group, HWND{}, kIdentity, nullptr, kGxCopy);
  gxPopPort();
  // Both programs ink about the same pixels.
  const std::vector<uint32_t> px = store.pixels();
  // The background value is white with its top byte taken from the first pixel, so the count does
  // not depend on what the store keeps in that byte.
  state.counters["inked"] = static_cast<double>(px.size() - std::count(px.begin(), px.end(), px[0] | 0xFFFFFFu));
  bench_cairo::perLine(state, kLines);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_CairoLinesWithArrowheads(benchmark::State& state) {
  const std::vector<double> s = segments(kLines);
  const std::vector<std::vector<double>> polys = heads(s);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 1, 0, 0);
  for (auto _ : state)
    for (size_t i = 0, h = 0; i < s.size(); i += 4, h += 2) {
      // Whole coordinates fall on pixel edges in cairo, so the half moves each end to a pixel's
      // centre.
      cairo_move_to(cr, s[i] + 0.5, s[i + 1] + 0.5);
      cairo_line_to(cr, s[i + 2] + 0.5, s[i + 3] + 0.5);
      cairo_stroke(cr);
      // h advances by two per segment: the third segment, i = 8, has h = 4 and draws polygons 4
      // and 5.
      for (size_t e = h; e < h + 2; ++e) {
        const std::vector<double>& p = polys[e];
        cairo_move_to(cr, p[0] + 0.5, p[1] + 0.5);
        for (size_t k = 2; k < p.size(); k += 2) cairo_line_to(cr, p[k] + 0.5, p[k + 1] + 0.5);
        // Preserving the path lets the stroke below outline the polygon without building it again.
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
      }
    }
  bench_cairo::finish(state, cr, surf, kLines);
  state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(BM_LinesWithArrowheads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoLinesWithArrowheads)->Unit(benchmark::kMillisecond);
