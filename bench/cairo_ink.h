// What the cairo comparisons of the drawing benchmarks report alike: the
// pixels inked on the image surface and the time per line.
#pragma once

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>

namespace bench_cairo {

inline void perLine(benchmark::State& state, int lines) {
  state.counters["ns/line"] =
      benchmark::Counter(static_cast<double>(lines) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// Counts the inked pixels, reports them and the time per line, and lets the
// context and surface go.
inline void finish(benchmark::State& state, cairo_t* cr, cairo_surface_t* surf, int lines) {
  cairo_surface_flush(surf);
  const unsigned char* data = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  const int w = cairo_image_surface_get_width(surf), h = cairo_image_surface_get_height(surf);
  double inked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) inked += reinterpret_cast<const uint32_t*>(data + y * stride)[x] != 0;
  state.counters["inked"] = inked;
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  perLine(state, lines);
}

}  // namespace bench_cairo
