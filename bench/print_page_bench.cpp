// One printed Letter page at 300 dpi (2550 x 3300) holding 100 000 line
// objects of width 1, through the page step vwPrintPage (zoom set to the
// plot scale, views laid out on the page, the sheet redrawn, everything put
// back), against cairo stroking the same segments into an image surface of
// the page's size (no antialiasing, width 1).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "fe/class.h"
#include "gx/gx.h"
#include "model/cbox.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/view/vwdraw_world.h"
#include "line_objects.h"
#include "ui/print.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwpage.h"
#include "view/vwprint.h"
#include "view/vwsheet.h"

namespace {

constexpr int kW = 2550, kH = 3300, kLines = 100000;
constexpr double kDpi = 300;

// Segment ends inside the Letter plot area, in inches about its centre.
std::vector<double> segments() {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> x(-4.2, 4.2), y(-5.45, 5.45);
  std::vector<double> s;
  for (int i = 0; i < kLines; ++i)
    for (int k = 0; k < 2; ++k) s.insert(s.end(), {x(rng), y(rng)});
  return s;
}

// A document whose sheet (plot area one Letter page at scale 1) holds the
// lines, shown in a window; the page goes to a memory port.
struct Drawing {
  Doc* doc;
  Sheet* sheet;
  HWND window;
  Wind* printer;
  gditest::MemDc page{kW, kH};
  PrintPort port{page.dc, 300, 300, {0, 0, kW, kH}};
  Drawing() {
    setenv("PLATFORM_BACKEND", "headless", 1);
    doc = vwdraw_world::drawModulesStart();
    gxInit();
    gxSeams.isPrinting = vwIsPrinting;
    vwPageConnectSeams();
    const uint16_t cls = objClassDefD("pline", 0, bench_lines::lineMethod);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "vwPageBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "vwPageBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    Model* model = nullptr;
    vwNewModel(&model);
    vwModelStore(model, doc);
    sheet = vwNewSheet(doc, model, window);
    vwSetCurView(sheet->draftView);
    bench_lines::insertLines(model->sieve, cls, segments());
    printer = windCreateOffscreen(kGxPortWindow, port.page);
  }
  ~Drawing() {
    windRelease(printer);
    vwdraw_world::drawModulesStop();
    DestroyWindow(window);
    gxExit();
  }
};

void BM_PrintedPage(benchmark::State& state) {
  Drawing d;
  const double res[2] = {kDpi, -kDpi};
  const GxRect page{0, 0, kW, kH};
  for (auto _ : state) {
    gxPushPort(d.page.dc, res, &page);
    if (vwPrintPage(d.printer, 1, d.sheet, &d.port) != 0) state.SkipWithError("the page was not printed");
    gxPopPort();
  }
  // A page that lost its lines would be quick for nothing.
  size_t inked = 0;
  for (uint32_t p : d.page.pixels()) inked += (p & 0xFFFFFF) != 0xFFFFFF;
  state.counters["inked"] = static_cast<double>(inked);
  state.counters["ns/segment"] =
      benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_CairoPage(benchmark::State& state) {
  const std::vector<double> s = segments();
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 0, 0, 0);
  auto px = [](double x) { return std::round(kW / 2.0 + x * kDpi) + 0.5; };
  auto py = [](double y) { return std::round(kH / 2.0 - y * kDpi) + 0.5; };
  for (auto _ : state)
    for (size_t i = 0; i < s.size(); i += 4) {
      cairo_move_to(cr, px(s[i]), py(s[i + 1]));
      cairo_line_to(cr, px(s[i + 2]), py(s[i + 3]));
      cairo_stroke(cr);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  state.counters["ns/segment"] =
      benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(BM_PrintedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPage)->Unit(benchmark::kMillisecond);
