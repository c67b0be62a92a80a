// Laying out, then laying out and drawing, a licence text Debian ships
// (GPL-3, paragraphs at blank lines) in a 6-inch box in DejaVu Sans at
// 10 points, against Pango in the same run: pangocairo into an image
// surface of the same size, the same font file and pixel size, antialiasing
// off. "ours/pango" below 1 meets the goal; both line counts are reported.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/style.h"
#include "model/styleop.h"
#include "platform/win/gdi.h"
#include "text/font.h"
#include "text/txlayout.h"
#include "text/txpara.h"
#include "bench/bench_paths.h"

// After the program's headers: glib defines TRUE and FALSE as macros.
#include <pango/pangocairo.h>

namespace {

constexpr double kDpi = 96, kBoxWidth = 6, kPoints = 10;
constexpr int kPixelSize = 13;  // 10 points at 96 dpi, as the font layer rounds it
constexpr const char* kLicence = "/usr/share/common-licenses/GPL-3";

// An unreadable file gives an empty vector, which World treats as fatal. Blank lines end
// paragraphs and are never stored, so no paragraph is empty.
std::vector<std::string> paragraphs() {
  std::ifstream in(kLicence);
  std::vector<std::string> out;
  std::string para;
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (!para.empty()) out.push_back(para);
      para.clear();
      continue;
    }
    const size_t b = line.find_first_not_of(" \t");
    // The line break becomes one space, so that only the box width decides where lines end: "a"
    // followed by "  b" gives "a b".
    if (!para.empty()) para += ' ';
    para += line.substr(b);
  }
  if (!para.empty()) out.push_back(para);
  return out;
}

// Built once and shared by both benchmarks. The constructor first measures the text without a
// device, because the bitmap's height comes from that measurement, and only then makes the bitmap
// and pushes the port. The fields with initialisers, the text among them, are filled before its
// body runs.
struct World {
  HDC dc{};
  HBITMAP bmp{};
  int width = static_cast<int>(kBoxWidth * kDpi), height = 0;
  double out[16] = {kDpi, 0, 0, 0, 0, -kDpi, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<std::string> text = paragraphs();
  TextObj t{};
  Style* chr = nullptr;
  int32_t lines = 0;

  World() {
    // Set ahead of the start-up calls, so that the backend and font settings are in place for
    // whatever reads them there.
    setenv("PLATFORM_BACKEND", "headless", 1);
    setenv("FONTCONFIG_FILE", benchBuildPath("program/fonts/fonts.conf").c_str(), 1);
    if (text.empty() || feInitFresh() != 0) std::abort();
    gxInit();
    styleInit();
    fntConnectStyles();
    fntInit();
    ctmInit();
    chr = styleNew(kStyleChar);
    chr->chr.size = static_cast<float>(kPoints / 72);
    int32_t index = -1;
    if (fntLoad("DejaVu Sans", 11, &index) != 0) std::abort();
    chr->chr.font = static_cast<uint16_t>(index);
    styleRef(chr);
    t.width = kBoxWidth;
    // Measuring only, since no bitmap or port exists yet when the first layout runs.
    t.flags = kTxBox | kTxMeasureOnly;
    t.textStyle = styleNew(kStyleText);
    styleRef(t.textStyle);
    for (const std::string& p : text) {
      const TextRun run{chr, 0};
      txCreatePara(&t, nullptr, nullptr, p.data(), static_cast<int32_t>(p.size()), &run, 1);
    }
    // The layout below works in this matrix, so it is made current first, and again after the port
    // is pushed.
    ctmSetCurOut(out);
    txLayoutAll(&t, nullptr, nullptr);
    // The cast cuts the fraction off, so one pixel is added to keep the last row: 1000.4 becomes
    // 1001.
    height = static_cast<int>(t.height * kDpi) + 1;
    TextPara* p = t.firstPara;
    // The paragraphs form a ring, so the walk ends on coming back to the first one and needs a do
    // loop to enter at all.
    do {
      TxLineMeasure m{};
      // Walks one paragraph line by line, each measurement starting where the last one ended. The
      // test s == 0 lets a paragraph of no length still count as one line.
      for (int32_t s = 0; s < p->length || s == 0;) {
        txMeasureLine(&t, p, s, 0, kBoxWidth, &m);
        ++lines;
        // A line that takes no characters would leave s where it is and loop for ever.
        if (m.length == 0) break;
        s += m.length;
      }
      p = p->next;
    } while (p != t.firstPara);
    dc = CreateCompatibleDC(HDC{});
    bmp = CreateBitmap(width, height, 1, 32, nullptr);
    SelectObject(dc, bmp);
    const double res[2] = {kDpi, -kDpi};
    const GxRect page{0, 0, width, height};
    gxPushPort(dc, res, &page);
    ctmSetCurOut(out);
  }
};

// The first caller pays for the construction. Both benchmarks call this before their timing
// starts.
World& world() {
  static World w;
  return w;
}

// Pango's side: one layout per paragraph, wrapped at the box width.
struct Pango {
  cairo_surface_t* surface;
  cairo_t* cr;
  std::vector<PangoLayout*> layouts;
  int32_t lines = 0;
  explicit Pango(const World& w) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w.width, w.height);
    cr = cairo_create(surface);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_FULL);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // Given in Pango units, 1024 to the pixel, and absolute so that no resolution setting scales
    // it: 13 * 1024 = 13312.
    pango_font_description_set_absolute_size(font, kPixelSize * PANGO_SCALE);
    for (const std::string& p : w.text) {
      PangoLayout* l = pango_cairo_create_layout(cr);
      pango_cairo_context_set_font_options(pango_layout_get_context(l), opts);
      pango_layout_set_font_description(l, font);
      // The full 576 pixels, as the text style here is given no margins.
      pango_layout_set_width(l, w.width * PANGO_SCALE);
      pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_text(l, p.data(), static_cast<int>(p.size()));
      // Asking for the count makes Pango lay the text out, so the layouts are complete when the
      // constructor ends.
      lines += pango_layout_get_line_count(l);
      layouts.push_back(l);
    }
    pango_font_description_free(font);
    cairo_font_options_destroy(opts);
  }
  ~Pango() {
    for (PangoLayout* l : layouts) g_object_unref(l);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // A fresh layout of every paragraph (the text set again drops Pango's
  // cached lines).
  void layout(const World& w) {
    for (size_t i = 0; i < layouts.size(); ++i) {
      pango_layout_set_text(layouts[i], w.text[i].data(), static_cast<int>(w.text[i].size()));
      // Pango lays out lazily: setting the text alone would do almost none of the work, and it is
      // this question that forces the line breaking.
      benchmark::DoNotOptimize(pango_layout_get_line_count(layouts[i]));
    }
  }
  void draw(const World& w) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    double y = 0;
    for (size_t i = 0; i < layouts.size(); ++i) {
      // Set again so that the drawing includes a fresh layout, as the other side's txLayoutAll
      // does.
      pango_layout_set_text(layouts[i], w.text[i].data(), static_cast<int>(w.text[i].size()));
      cairo_move_to(cr, 0, y);
      pango_cairo_show_layout(cr, layouts[i]);
      int h = 0;
      pango_layout_get_pixel_size(layouts[i], nullptr, &h);
      // Each paragraph starts below the pixel height of the one before, which stacks them down the
      // surface without gaps.
      y += h;
    }
    // Finishes any drawing cairo still holds back, so that it falls within the timed call.
    cairo_surface_flush(surface);
  }
};

void BM_LayoutAgainstPango(benchmark::State& state) {
  World& w = world();
  // Made after the world, whose width, height and text it copies its sizes and layouts from, and
  // outside the measured lambdas.
  Pango pango(w);
  // The world is shared, so the flag is set here instead of relying on what ran earlier.
  w.t.flags |= kTxMeasureOnly;
  benchRatio(
      state, "ours/pango", [&] { txLayoutAll(&w.t, nullptr, nullptr); }, [&] { pango.layout(w); }, [] {});
  state.counters["our lines"] = w.lines;
  state.counters["pango lines"] = pango.lines;
}
BENCHMARK(BM_LayoutAgainstPango)->Unit(benchmark::kMillisecond);

void BM_LayoutAndDrawAgainstPango(benchmark::State& state) {
  World& w = world();
  Pango pango(w);
  // With the flag cleared, the same txLayoutAll call also draws into the bitmap.
  w.t.flags &= static_cast<uint16_t>(~kTxMeasureOnly);
  benchRatio(
      state, "ours/pango",
      [&] {
        // Clearing to white is timed too, to match the cairo_paint at the start of Pango's draw.
        RECT all{0, 0, w.width, w.height};
        FillRect(w.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        txLayoutAll(&w.t, nullptr, nullptr);
      },
      [&] { pango.draw(w); }, [] {});
  // Puts the shared world back to measuring only, the state its constructor left.
  w.t.flags |= kTxMeasureOnly;
  state.counters["our lines"] = w.lines;
  state.counters["pango lines"] = pango.lines;
}
BENCHMARK(BM_LayoutAndDrawAgainstPango)->Unit(benchmark::kMillisecond);

}  // namespace
