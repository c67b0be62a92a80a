// The scene the shaded view's goldens show, headless and on a real X
// server: a bicubic patch with a square hole and a line under it, and a
// point and a spot light for the lit variants.
#pragma once

#include <array>
#include <vector>

#include "tests/custom/gl/shaded_testing.h"
#include "tests/custom/gl/trim_loops.h"

namespace shaded_scene {

using namespace shaded_testing;

// A bicubic patch over the view (x 0.3 to 1.8, y -0.2 to -1.35) bulging
// towards the viewer, with a square hole in the middle when trimmed:
// region 0 the outer loop and the hole, region 1 the hole's inside. A round
// hole is one rational spline (a circle of radius 0.15 about the middle).
inline GObj* patch(bool trimmed, bool insideKept, bool round = false) {
  nurbsurf_testing::Net n{4, 4, 4, 4, {}, {}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}};
  for (int u = 0; u < 4; ++u)
    for (int v = 0; v < 4; ++v) {
      const bool inner = (u == 1 || u == 2) && (v == 1 || v == 2);
      n.pts.insert(n.pts.end(), {0.3 + 0.5 * u, -0.2 - 0.383 * v, inner ? 0.6 : -0.3});
    }
  GObj* o = n.make();
  if (!o || !trimmed) return o;
  NurbSurf* s = nurbSurfOf(o);
  using Loop = trim_loops::Corners;
  const Loop outer{{0.02, 0.02}, {0.98, 0.02}, {0.98, 0.98}, {0.02, 0.98}};
  const Loop hole{{0.35, 0.35}, {0.35, 0.65}, {0.65, 0.65}, {0.65, 0.35}};  // clockwise
  const Loop inside{{0.35, 0.35}, {0.65, 0.35}, {0.65, 0.65}, {0.35, 0.65}};

  auto circleOf = [](TrimLoop& loop, bool clockwise) {
    loop.holeOf = -1;
    const double w = 0.7071067811865476;
    const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    const double wt[9] = {1, w, 1, w, 1, w, 1, w, 1};
    double x[9], y[9], z[9] = {0}, ws[9];
    for (int k = 0; k < 9; ++k) {
      const int j = clockwise ? 8 - k : k;
      ws[k] = wt[j];
      x[k] = (0.5 + 0.15 * cx[j]) * wt[j];
      y[k] = (0.5 + 0.15 * cy[j]) * wt[j];
    }
    const double knots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    Spline* c = MakeSpline(3, 9, 0, x, y, z, ws, knots);
    objRef(&c->g);
    loop.first = &c->g;
  };
  uAllocT(&s->regions, nullptr, 2);
  s->regionCount = 2;
  uAllocT(&s->regions[0].loops, nullptr, 2);
  s->regions[0].loopCount = 2;
  trim_loops::linesThrough(s->regions[0].loops[0], outer);
  if (round) circleOf(s->regions[0].loops[1], true);
  else trim_loops::linesThrough(s->regions[0].loops[1], hole);
  uAllocT(&s->regions[1].loops, nullptr, 1);
  s->regions[1].loopCount = 1;
  if (round) circleOf(s->regions[1].loops[0], false);
  else trim_loops::linesThrough(s->regions[1].loops[0], inside);
  if (!insideKept) s->regions[1].flags |= kTrimRegionRemoved;
  s->flags |= kNurbTrimmed;
  nurbSurfIsoCurves(s, s->iu, s->iv);
  return o;
}

// Where the hole lies on the screen, and a point of the surface beside it.
inline constexpr int kHoleX = 101, kHoleY = 73;
inline constexpr int kSurfaceX = 60, kSurfaceY = 40;
// Inside the square hole but outside the round one.
inline constexpr int kCornerX = 84, kCornerY = 63;

// The patch, trimmed unless asked, and a black line under it.
inline void scene(Model* m, bool trimmed = true, bool insideKept = false) {
  store(m, patch(trimmed, insideKept));
  const double a[3] = {0.1, -1.45, 0.2}, b[3] = {1.9, -1.45, 0.2};
  store(m, lineMake(a, b), 0);
}

inline void pointAndSpot(Model* m) {
  const double at[3] = {1.0, -0.75, -1.0}, down[3] = {0, 0, -1};
  store(m, light(kLightPoint, at, down, 0.8), 0);
  const double from[3] = {0.3, -0.3, -1.5}, towards[3] = {0.5, -0.3, -1};
  store(m, light(kLightSpot, from, towards, 0.9), 0);
}

}  // namespace shaded_scene
