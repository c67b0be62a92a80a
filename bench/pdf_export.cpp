// The PDF export's strokes against cairo's PDF surface, in one run: 10^5
// segments stroked onto one page and the file finished, each way.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"

namespace {

constexpr int kLines = 100000;

std::string target(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(::getpid()) + ".pdf";
}

// Segments spread over the page so that no two are alike.
void segment(int i, double a[2], double b[2]) {
  a[0] = (i * 37) % 600, a[1] = (i * 53) % 780;
  b[0] = a[0] + (i % 17), b[1] = a[1] + (i % 11) + 1;
}

void BM_PdfExportStrokes(benchmark::State& state) {
  const std::string path = target("kx-bench-export");
  const PdfPageCell cell{0, 0, 612, 792, 612, 792};
  for (auto _ : state) {
    pdfOpen(path.c_str());
    pdfObjPageBegin(cell, false, 2);
    double a[2], b[2];
    for (int i = 0; i < kLines; ++i) {
      segment(i, a, b);
      pdfStrokeLine(a, b, {0, 0, 0}, i % 2, 0.72, -1);
    }
    pdfObjPageEnd();
    pdfFinish();
  }
  ::unlink(path.c_str());
  state.counters["ns/line"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PdfExportStrokes)->Unit(benchmark::kMillisecond);

// The same segments, each stroked on its own with its width and dash, as
// the export writes them.
void BM_CairoPdfStrokes(benchmark::State& state) {
  const std::string path = target("kx-bench-cairo");
  static const double kDotted[2] = {0.5, 2.0};
  for (auto _ : state) {
    cairo_surface_t* surf = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.72);
    double a[2], b[2];
    for (int i = 0; i < kLines; ++i) {
      segment(i, a, b);
      cairo_set_dash(cr, kDotted, i % 2 ? 2 : 0, 0);
      cairo_move_to(cr, a[0], 792 - a[1]);
      cairo_line_to(cr, b[0], 792 - b[1]);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surf);
    cairo_surface_destroy(surf);
  }
  ::unlink(path.c_str());
  state.counters["ns/line"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CairoPdfStrokes)->Unit(benchmark::kMillisecond);

}  // namespace
