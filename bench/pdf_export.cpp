// The PDF export's strokes, arcs and texts against cairo's PDF surface, in
// one run: 10^5 segments, 10^4 arcs or 10^4 one-line texts drawn onto one
// page and the file finished, each way. Both sides take the text's face
// from the same font file through fontconfig.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "text/pdfwidth.h"

namespace {

// Runs three pairs of benchmarks, each pair giving the same generated input to the export
// functions and to a cairo PDF surface of 612 by 792. segment, arc and line compute that input
// from the index alone, so both sides of a pair draw the same things on every run. A timed
// iteration covers opening the file, drawing one page and finishing it, which counts the closing
// work too. The file is removed once, after the loop.
constexpr int kLines = 100000;

std::string target(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  // The process id keeps runs going on at the same time from writing to one another's files.
  return std::string(dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(::getpid()) + ".pdf";
}

// Segments spread over the page so that no two are alike.
void segment(int i, double a[2], double b[2]) {
  // Starts repeat every 7800 indices, but the end offsets cycle by 17 and 11, so a whole segment
  // recurs only after 1,458,600, well past kLines. The + 1 keeps every length above zero. For i =
  // 20 the segment runs from (140, 280) to (143, 290).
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
  // The rate is lines per second and kInvert turns it into seconds per line: 1,000,000 lines in
  // 0.5 s give 5e-7, shown as 500n.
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
      // The dash stays in the cairo context, so it is set before each stroke: odd segments get the
      // two-entry pattern, and a count of 0 makes even ones solid again.
      cairo_set_dash(cr, kDotted, i % 2 ? 2 : 0, 0);
      // cairo measures y downward from the top edge, so y is taken from the page height: 280
      // becomes 512.
      cairo_move_to(cr, a[0], 792 - a[1]);
      cairo_line_to(cr, b[0], 792 - b[1]);
      cairo_stroke(cr);
    }
    // The context holds a reference to the surface and goes first; finishing the surface then
    // completes the file while still inside the timed loop.
    cairo_destroy(cr);
    cairo_surface_finish(surf);
    cairo_surface_destroy(surf);
  }
  ::unlink(path.c_str());
  state.counters["ns/line"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CairoPdfStrokes)->Unit(benchmark::kMillisecond);

constexpr int kArcs = 10000, kTexts = 10000;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Arcs of every size and sweep, either way round.
void arc(int i, double c[3], double* r, double* start, double* sweep) {
  // Radii run from 5 to 44, starts from 0 to 11/12 of a turn and sweeps from 0.05 to 0.95 of a
  // turn, so no arc is empty or a full circle. The sweep is positive for odd i: i = 1 gives centre
  // (87, 103), radius 6, start 1/12 and sweep 0.1.
  c[0] = 50 + (i * 37) % 500, c[1] = 50 + (i * 53) % 700, c[2] = 0;
  *r = 5 + i % 40;
  *start = (i % 12) / 12.0;
  *sweep = (i % 2 ? 1 : -1) * (0.05 + (i % 19) / 20.0);
}

void BM_PdfExportArcs(benchmark::State& state) {
  const std::string path = target("kx-bench-export-arcs");
  const PdfPageCell cell{0, 0, 612, 792, 612, 792};
  for (auto _ : state) {
    pdfOpen(path.c_str());
    pdfObjPageBegin(cell, false, 2);
    for (int i = 0; i < kArcs; ++i) {
      double c[3], r, start, sweep;
      arc(i, c, &r, &start, &sweep);
      // Two perpendicular axes of the same length r make the ellipse a circle, to match cairo's
      // arcs.
      const double a[3] = {r, 0, 0}, b[3] = {0, r, 0};
      pdfEllipseArc(c, a, b, start, sweep, {0, 0, 0}, 0, 0.72, -1);
    }
    pdfObjPageEnd();
    pdfFinish();
  }
  ::unlink(path.c_str());
  state.counters["ns/arc"] = benchmark::Counter(static_cast<double>(kArcs) * state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PdfExportArcs)->Unit(benchmark::kMillisecond);

void BM_CairoPdfArcs(benchmark::State& state) {
  const std::string path = target("kx-bench-cairo-arcs");
  for (auto _ : state) {
    cairo_surface_t* surf = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.72);
    for (int i = 0; i < kArcs; ++i) {
      double c[3], r, start, sweep;
      arc(i, c, &r, &start, &sweep);
      // With a current point left in the path, cairo would join it to the arc by a straight line.
      cairo_new_path(cr);
      // cairo_arc raises an end angle below the start by full turns, so a sweep of -0.05 would be
      // drawn as 0.95 of a turn; the negative form keeps it short.
      if (sweep > 0) cairo_arc(cr, c[0], 792 - c[1], r, kTwoPi * start, kTwoPi * (start + sweep));
      else cairo_arc_negative(cr, c[0], 792 - c[1], r, kTwoPi * start, kTwoPi * (start + sweep));
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surf);
    cairo_surface_destroy(surf);
  }
  ::unlink(path.c_str());
  state.counters["ns/arc"] = benchmark::Counter(static_cast<double>(kArcs) * state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CairoPdfArcs)->Unit(benchmark::kMillisecond);

constexpr char kFace[] = "Liberation Sans";
std::string line(int i) { return "Text line " + std::to_string(i) + " (" + std::to_string(i % 97) + " mm)"; }

// What the text module hands the export: the string, its advances from the
// face's widths, the top-left of its characters.
void BM_PdfExportTexts(benchmark::State& state) {
  const std::string path = target("kx-bench-export-texts");
  const PdfPageCell cell{0, 0, 612, 792, 612, 792};
  HDC dc = CreateCompatibleDC(HDC{});
  LOGFONTA lf{};
  // A negative height asks for the character height rather than the cell height, which corresponds
  // to the font size of 12 on the cairo side.
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, kFace);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  INT widths[256] = {};
  // The font must already be selected, since the widths come from the context's current font. One
  // entry for each of the 256 byte values lets the loop below index by any character.
  GetCharWidth32A(dc, 0, 255, widths);
  std::vector<std::string> texts;
  for (int i = 0; i < kTexts; ++i) texts.push_back(line(i));
  std::vector<int32_t> advances;
  for (auto _ : state) {
    pdfOpen(path.c_str());
    pdfObjPageBegin(cell, false, 2);
    for (int i = 0; i < kTexts; ++i) {
      const std::string& t = texts[static_cast<size_t>(i)];
      // Clearing keeps the capacity, so the vector soon stops allocating within the timed loop.
      advances.clear();
      // The cast matters where char is signed: a byte above 127 would otherwise become a negative
      // index.
      for (char ch : t) advances.push_back(widths[static_cast<uint8_t>(ch)]);
      pdfTextOut(dc, (i * 37) % 500, (i * 53) % 770, t.data(), static_cast<int32_t>(t.size()), advances.data(), 0);
    }
    pdfObjPageEnd();
    pdfFinish();
  }
  // The old font goes back in first, because a font should not be deleted while selected into a
  // context.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  pdfWidthsFreeAll();
  ::unlink(path.c_str());
  state.counters["ns/text"] = benchmark::Counter(static_cast<double>(kTexts) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PdfExportTexts)->Unit(benchmark::kMillisecond);

void BM_CairoPdfTexts(benchmark::State& state) {
  const std::string path = target("kx-bench-cairo-texts");
  std::vector<std::string> texts;
  // Built before the loop, as on the export side, so that making strings is not timed.
  for (int i = 0; i < kTexts; ++i) texts.push_back(line(i));
  for (auto _ : state) {
    cairo_surface_t* surf = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    for (int i = 0; i < kTexts; ++i) {
      // cairo places text by its baseline and the export by its top-left corner, so 11 moves the
      // point down from the top. For i = 20 the export gets (240, 290) and cairo (240, 301).
      cairo_move_to(cr, (i * 37) % 500, (i * 53) % 770 + 11);
      cairo_show_text(cr, texts[static_cast<size_t>(i)].c_str());
    }
    cairo_destroy(cr);
    cairo_surface_finish(surf);
    cairo_surface_destroy(surf);
  }
  ::unlink(path.c_str());
  state.counters["ns/text"] = benchmark::Counter(static_cast<double>(kTexts) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CairoPdfTexts)->Unit(benchmark::kMillisecond);

}  // namespace
