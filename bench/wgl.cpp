// What a shaded view pays for drawing through the window store: at 1000 x 800,
// making the context current (the store loaded into GL's buffer) and
// releasing it (read back into the store), against drawing a scene of 10 000
// bicubic patches sampled by GLU. Printed as the share of the frame
// ("store_share"); the goal is below 20 %. Headless, on the software driver.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cstdlib>

#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "platform/win/wgl.h"

namespace {

constexpr int kW = 1000, kH = 800, kSide = 100;  // kSide x kSide patches

// Initialising this constant sets the environment before main. The backend is set only if the
// caller has not chosen one (last argument 0), while software rendering is forced (1).
const bool kEnvironment = [] {
  setenv("PLATFORM_BACKEND", "headless", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  return true;
}();

HWND benchWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "GlBench";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "GlBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND{}, HMENU{}, HINSTANCE{},
                         nullptr);
}

void drawPatches(GLUnurbs* nurbs) {
  glEnable(GL_DEPTH_TEST);
  // Only depth is cleared, so the colours loaded from the store stay under the patches.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_AUTO_NORMAL);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One world unit per patch: at 1000 x 800 each patch covers 10 x 8 pixels.
  glOrtho(0, kSide, 0, kSide, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Four zeros and four ones make one cubic Bézier span, so the surface passes through its corner
  // points.
  GLfloat knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  GLfloat points[4][4][3];
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col) {
      for (int u = 0; u < 4; ++u)
        for (int v = 0; v < 4; ++v) {
          // Control points are a third of a unit apart: column 7 with u = 2 gives 7.667.
          // Neighbouring patches share their edge points and so leave no gaps. The four inner
          // points are raised to give the lighting some curvature.
          points[u][v][0] = static_cast<GLfloat>(col + u / 3.0);
          points[u][v][1] = static_cast<GLfloat>(row + v / 3.0);
          points[u][v][2] = ((u == 1 || u == 2) && (v == 1 || v == 2)) ? 0.5f : 0.0f;
        }
      gluBeginSurface(nurbs);
      gluNurbsSurface(nurbs, 8, knots, 8, knots, 4 * 3, 3, &points[0][0][0], 4, 4, GL_MAP2_VERTEX_3);
      gluEndSurface(nurbs);
    }
}

void BM_ShadedFrame(benchmark::State& state) {
  HWND w = benchWindow();
  HDC dc = GetWindowDC(w);
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof p;
  SetPixelFormat(dc, ChoosePixelFormat(dc, &p), &p);
  HGLRC rc = wglCreateContext(dc);
  if (!rc) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  GLUnurbs* nurbs = nullptr;
  using clock = std::chrono::steady_clock;
  double storeSeconds = 0, drawSeconds = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    wglMakeCurrent(dc, rc);
    auto t1 = clock::now();
    // GLU needs a current context, so the renderer is made in the first iteration, and its setup
    // counts as drawing time.
    if (!nurbs) {
      nurbs = gluNewNurbsRenderer();
      // With a step of 4 per unit of parameter, each patch gets a 4 x 4 grid whatever its size on
      // screen.
      gluNurbsProperty(nurbs, GLU_SAMPLING_METHOD, GLU_DOMAIN_DISTANCE);
      gluNurbsProperty(nurbs, GLU_U_STEP, 4);
      gluNurbsProperty(nurbs, GLU_V_STEP, 4);
    }
    drawPatches(nurbs);
    // Waits for the drawing to end, otherwise unfinished work would be charged to the release
    // below.
    glFinish();
    auto t2 = clock::now();
    wglMakeCurrent(HDC{}, HGLRC{});
    auto t3 = clock::now();
    storeSeconds += std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
    drawSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // With 10 ms in the store and 90 ms drawing the share is 0.1.
  state.counters["store_share"] = storeSeconds / (storeSeconds + drawSeconds);
  state.counters["store_ms"] = 1000 * storeSeconds / static_cast<double>(state.iterations());
  state.counters["draw_ms"] = 1000 * drawSeconds / static_cast<double>(state.iterations());
  // The renderer is deleted with its context current, and the context is released before it is
  // deleted.
  wglMakeCurrent(dc, rc);
  if (nurbs) gluDeleteNurbsRenderer(nurbs);
  wglMakeCurrent(HDC{}, HGLRC{});
  wglDeleteContext(rc);
  ReleaseDC(w, dc);
  DestroyWindow(w);
}
BENCHMARK(BM_ShadedFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
