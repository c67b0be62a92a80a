// One step of a point drag over 1 000 selected line objects in a 1920 x 1080
// window store: the exclusive-or image erased, every line transformed by the
// step matrix through the line class, the image drawn again; against cairo
// stroking the same 2 000 segments (the old and the new place of each line,
// no antialiasing, width 1), in the same run.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <vector>

#include "bench/cairo_ink.h"
#include "bench/segments.h"
#include "classes/line.h"
#include "gx/gx.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/src/gdi_entry.h"
#include "platform/win/user.h"
#include "tests/classes/classes_start.h"
#include "tests/view/vwdraw_world.h"
#include "tools/ptdrag.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

constexpr int kW = 1920, kH = 1080, kLines = 1000;

struct Drag {
  HWND window{};
  Group* group = nullptr;
  explicit Drag(const std::vector<double>& s) {
    setenv("PLATFORM_BACKEND", "headless", 1);
    Doc* doc = vwdraw_world::drawModulesStart();
    gxInit();
    classes_start::start();
    linefontTableInit();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ptDragBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "ptDragBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    Model* model = nullptr;
    vwNewModel(&model);
    vwModelStore(model, doc);
    vwSetCurView(vwNewSheet(doc, model, window)->draftView);
    gxSetWindow(window);
    grpBegin();
    for (size_t i = 0; i < s.size(); i += 4) {
      // The segments are pixels of the window: their world points.
      const int32_t pa[2] = {static_cast<int32_t>(s[i]), static_cast<int32_t>(s[i + 1])},
                    pb[2] = {static_cast<int32_t>(s[i + 2]), static_cast<int32_t>(s[i + 3])};
      double a[3], b[3];
      vwScreenToWPlane(pa, a);
      vwScreenToWPlane(pb, b);
      GObj* l = lineMake(a, b);
      l->color = 1;
      sieveInsert(model->sieve, l);
      l->flags |= kGobjSelected | kGobjDragged;
      grpAdd(l);
    }
    group = grpEnd();
    objRef(group);
  }
  ~Drag() {
    objDeRefT(&group);
    classes_start::stop();
    vwdraw_world::drawModulesStop();
    DestroyWindow(window);
    gxExit();
  }
};

void BM_DragStepOfSelectedLines(benchmark::State& state) {
  Drag d(bench_segments::segments(kLines, kW, kH));
  double m[16], id[16], v[3], pixel[3], w0[3], w1[3];
  const int32_t p0[2] = {0, 0}, p1[2] = {1, 0};
  vwScreenToWPlane(p0, w0);
  vwScreenToWPlane(p1, w1);
  vectSub3(w1, w0, pixel);
  xformIdentN(4, id);
  grpDrawXor(d.group);
  int32_t step = 1;
  for (auto _ : state) {
    // Back and forth by a pixel, so the lines stay where they were drawn.
    vectScale3((step & 1) ? 1 : -1, pixel, v);
    aTranslate(id, v, m);
    grpDrawXor(d.group);
    ptDragStep(d.group, kPtMove, m, v, step++);
    grpDrawXor(d.group);
  }
  // Both programs ink about the same pixels.
  double inked = 0;
  if (const platform::gdi::Surface* px = platform::gdi::windowStore(d.window))
    for (int32_t y = 0; y < px->height; ++y)
      for (int32_t x = 0; x < px->width; ++x) inked += px->row(y)[x] != px->row(0)[0];
  state.counters["inked"] = inked;
  bench_cairo::perLine(state, kLines);
}

void BM_CairoStrokeOfTheSameSegments(benchmark::State& state) {
  const std::vector<double> s = bench_segments::segments(kLines, kW, kH);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgb(cr, 1, 0, 0);
  int32_t step = 1;
  for (auto _ : state) {
    const double dx = (step++ & 1) ? 1 : -1;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < s.size(); i += 4) {
        const double o = pass ? dx : 0;
        cairo_move_to(cr, s[i] + o + 0.5, s[i + 1] + 0.5);
        cairo_line_to(cr, s[i + 2] + o + 0.5, s[i + 3] + 0.5);
        cairo_stroke(cr);
      }
  }
  bench_cairo::finish(state, cr, surf, kLines);
}

}  // namespace

BENCHMARK(BM_DragStepOfSelectedLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoStrokeOfTheSameSegments)->Unit(benchmark::kMicrosecond);
