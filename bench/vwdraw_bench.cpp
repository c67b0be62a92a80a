// Object drawing into a 1920 x 1080 window store: 100 000 line objects of
// width 1 drawn by vwDrawView (filters, index walk, world pen, plot) against
// cairo stroking the same segments (no antialiasing, width 1); and 10 000
// objects each updated 100 times in one command, then drawn by the deferred
// list, against one vwDrawView of them.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "fe/exec.h"
#include "fe/class.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "view/doc.h"
#include "gx/gx.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "tests/view/vwdraw_world.h"
#include "line_objects.h"

namespace {

constexpr int kW = 1920, kH = 1080, kLines = 100000, kUpdated = 10000, kUpdates = 100;

using bench_lines::lineMethod;

uint16_t lineCls;

// Segment ends at pixel centres, in world units of one pixel.
std::vector<double> segments(int n) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> x(0, kW - 1), y(0, kH - 1);
  std::vector<double> s;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 2; ++k) s.insert(s.end(), {std::round(x(rng)), std::round(y(rng))});
  return s;
}

// A document whose one model holds the lines, shown in a window of the
// store's size; world units are pixels (the identity transform).
struct Drawing {
  Doc* doc;
  Model* model;
  View* view;
  std::vector<GObj*> objs;
  HWND window;
  explicit Drawing(int n) {
    setenv("PLATFORM_BACKEND", "headless", 1);
    doc = vwdraw_world::drawModulesStart();
    gxInit();
    lineCls = objClassDefD("bline", 0, lineMethod);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "vwDrawBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "vwDrawBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    vwNewModel(&model);
    vwModelStore(model, doc);
    view = vwNewSheet(doc, model, window)->draftView;
    vwSetCurView(view);
    objs = bench_lines::insertLines(model->sieve, lineCls, segments(n));
    gxColor(1);
  }
  ~Drawing() {
    vwdraw_world::drawModulesStop();
    DestroyWindow(window);
    gxExit();
  }
};

void BM_ViewOfLines(benchmark::State& state) {
  Drawing d(kLines);
  for (auto _ : state) vwDrawView(d.view, -1);
  state.counters["ns/segment"] =
      benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_CairoLines(benchmark::State& state) {
  const std::vector<double> s = segments(kLines);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 1, 0, 0);
  for (auto _ : state)
    for (size_t i = 0; i < s.size(); i += 4) {
      cairo_move_to(cr, s[i] + 0.5, s[i + 1] + 0.5);
      cairo_line_to(cr, s[i + 2] + 0.5, s[i + 3] + 0.5);
      cairo_stroke(cr);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  state.counters["ns/segment"] =
      benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_UpdatedThenDeferredList(benchmark::State& state) {
  Drawing d(kUpdated);
  for (auto _ : state) {
    for (int round = 0; round < kUpdates; ++round)
      for (GObj* o : d.objs) objUpdate(o, 0);
    aDrawDeferList();
  }
  state.SetItemsProcessed(state.iterations() * kUpdated);
}

void BM_OneViewDrawing(benchmark::State& state) {
  Drawing d(kUpdated);
  for (auto _ : state) vwDrawView(d.view, -1);
  state.SetItemsProcessed(state.iterations() * kUpdated);
}

}  // namespace

BENCHMARK(BM_ViewOfLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatedThenDeferredList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneViewDrawing)->Unit(benchmark::kMillisecond);
