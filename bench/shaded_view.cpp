// The Custom edition's shaded view against a bare GLU program, same run:
// 100 trimmed bicubic patches (an outer loop and a hole) at 1000 x 800,
// lit by the default lights. The view pays for its set-up, the traversal of
// the model's index, the messages and the trim lines' spline forms; the bare
// program draws the same nets and loops straight from arrays into the same
// kind of context. Printed: "ratio" of the two frames' times; the goal is
// below 1.2. Headless, on the software driver.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "base/alloc.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/surface.h"
#include "custom/custom.h"
#include "custom/glview.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/edition.h"
#include "model/gobject.h"
#include "tests/classes/classes_start.h"
#include "tests/custom/gl/trim_loops.h"
#include "tests/view/vwdraw_world.h"
#include "view/vwmodel.h"
#include "view/vwview.h"

namespace {

constexpr int kW = 1000, kH = 800, kSide = 10;  // kSide x kSide patches

const bool kEnvironment = [] {
  setenv("PLATFORM_BACKEND", "headless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  return true;
}();

using Loop = trim_loops::Corners;
const Loop kOuter{{0.02, 0.02}, {0.98, 0.02}, {0.98, 0.98}, {0.02, 0.98}};
const Loop kHole{{0.35, 0.35}, {0.35, 0.65}, {0.65, 0.65}, {0.65, 0.35}};

// Patch (row, col)'s net, 4 x 4 points of x, y, z, over a sheet in inches
// (y downwards from 0, as the draft view shows it).
std::vector<float> net(int row, int col) {
  std::vector<float> p;
  for (int u = 0; u < 4; ++u)
    for (int v = 0; v < 4; ++v) {
      const bool inner = (u == 1 || u == 2) && (v == 1 || v == 2);
      p.insert(p.end(), {0.2f + col + 0.3f * u, -0.1f - 0.8f * row - 0.23f * v, inner ? 0.4f : -0.2f});
    }
  return p;
}

HWND benchWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ShadedBench";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "ShadedBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND{}, HMENU{}, HINSTANCE{},
                         nullptr);
}

// The trimmed patches as surfaces of the model: region 0 the outer loop and
// the hole, region 1 the hole's inside, left out.
GObj* trimmedPatch(int row, int col) {
  const std::vector<float> p = net(row, col);
  const std::vector<double> points(p.begin(), p.end());
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  GObj* o = nullptr;
  nurbSurfMake(4, 4, 4, 4, points.data(), nullptr, knots, knots, 0, 0, &o);
  NurbSurf* s = nurbSurfOf(o);
  if (!s) return o;
  uAllocT(&s->regions, nullptr, 2);
  s->regionCount = 2;
  uAllocT(&s->regions[0].loops, nullptr, 2);
  s->regions[0].loopCount = 2;
  trim_loops::linesThrough(s->regions[0].loops[0], kOuter);
  trim_loops::linesThrough(s->regions[0].loops[1], kHole);
  uAllocT(&s->regions[1].loops, nullptr, 1);
  s->regions[1].loopCount = 1;
  Loop inside(kHole.rbegin(), kHole.rend());
  trim_loops::linesThrough(s->regions[1].loops[0], inside);
  s->regions[1].flags |= kTrimRegionRemoved;
  s->flags |= kNurbTrimmed;
  return o;
}

struct ShadedWorld {
  Doc* doc = nullptr;
  Sheet* sheet = nullptr;
  ShadedWorld() {
    doc = vwdraw_world::drawModulesStart();
    gobjectSeams.myCurveInit = myCurveInit;
    gobjectSeams.surfaceInit = surfaceInit;
    surfaceSeams.nurbsurfInit = nurbsurfInit;
    surfaceSeams.nurbsurfExit = nurbsurfExit;
    splineSeams.MakeSpline = splMakeSplineObj;
    splineSeams.splMakeSegment = splMakeSegmentObj;
    classes_start::start();
    viewSeams.vwModelSieve = vwModelSieve;
    customInit();
    Model* m = nullptr;
    vwNewModel(&m);
    vwModelStore(m, doc);
    sheet = vwNewSheet(doc, m, benchWindow());
    sheet->draftView->renderMode = kViewRenderShaded;
    vwSetCurView(sheet->draftView);
    vwViewUpdateXforms(sheet->draftView);
    for (int row = 0; row < kSide; ++row)
      for (int col = 0; col < kSide; ++col)
        if (GObj* o = trimmedPatch(row, col)) sieveInsert(m->sieve, o);
  }
  ~ShadedWorld() {
    HWND w = sheet->window;
    customClose();
    vwdraw_world::drawModulesStop();
    DestroyWindow(w);
  }
};

void bareTrim(GLUnurbs* n, const Loop& loop) {
  gluBeginTrim(n);
  for (size_t k = 0; k < loop.size(); ++k) {
    GLfloat knots[4] = {0, 0, 1, 1};
    const auto& a = loop[k];
    const auto& b = loop[(k + 1) % loop.size()];
    GLfloat pts[4] = {GLfloat(a[0]), GLfloat(a[1]), GLfloat(b[0]), GLfloat(b[1])};
    gluNurbsCurve(n, 4, knots, 2, pts, 2, GLU_MAP1_TRIM_2);
  }
  gluEndTrim(n);
}

// The same frame drawn by hand: context, scene, lights, projection and the
// surfaces, over the window the view draws into.
void bareFrame(HWND w, const View* v, const std::vector<std::vector<float>>& nets) {
  GlViewContext ctx;
  glViewContextBegin(w, &ctx);
  glShadedViewSetup();
  glShadedViewLights(nullptr);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW / 96.0, -kH / 96.0, 0, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(v->screen[0] + 1, 0, kW - 1, kH - 1);
  GLfloat knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  for (const auto& n : nets) {
    glColor3d(1.0, 0.5, 0.0);
    GLUnurbs* r = gluNewNurbsRenderer();
    gluNurbsProperty(r, GLU_SAMPLING_TOLERANCE, 50);
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    gluBeginSurface(r);
    gluNurbsSurface(r, 8, knots, 8, knots, 12, 3, const_cast<float*>(n.data()), 4, 4, GL_MAP2_VERTEX_3);
    bareTrim(r, kOuter);
    bareTrim(r, kHole);
    gluEndSurface(r);
    glPopAttrib();
    gluDeleteNurbsRenderer(r);
  }
  glFinish();
  glViewContextEnd(&ctx);
}

void BM_ShadedViewAgainstBareGlu(benchmark::State& state) {
  ShadedWorld world;
  std::vector<std::vector<float>> nets;
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col) nets.push_back(net(row, col));
  View* v = world.sheet->draftView;
  using clock = std::chrono::steady_clock;
  double viewSeconds = 0, bareSeconds = 0;
  // The two take turns going first, so that neither always finds the other's
  // caches warm.
  bool viewFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool view = viewFirst == (k == 0);
      auto t0 = clock::now();
      if (view) vwDrawView(v, -1);
      else bareFrame(world.sheet->window, v, nets);
      (view ? viewSeconds : bareSeconds) += std::chrono::duration<double>(clock::now() - t0).count();
    }
    viewFirst = !viewFirst;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["view_ms"] = 1000 * viewSeconds / n;
  state.counters["bare_ms"] = 1000 * bareSeconds / n;
  state.counters["ratio"] = viewSeconds / bareSeconds;
}
BENCHMARK(BM_ShadedViewAgainstBareGlu)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
