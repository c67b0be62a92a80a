// NURBS surfaces for the tests: random nets (orders, counts, knots with
// repeats, weights) made through nurbSurfMake, in a world with the spline
// and surface classes registered as start-up registers them.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "base/alloc.h"
#include "classes/line.h"

#include "classes/surface.h"
#include "classes/volume.h"
#include "fe/exec.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "model/gobject.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/freeform/splclass_testing.h"

namespace nurbsurf_testing {

struct Net {
  int32_t ku = 2, kv = 2, nu = 2, nv = 2;
  std::vector<double> pts, w, uk, vk;  // pts homogeneous, row-major; w empty when plain
  const double* weights() const { return w.empty() ? nullptr : w.data(); }
  GObj* make(int32_t iu = 0, int32_t iv = 0) const {
    GObj* out = nullptr;
    nurbSurfMake(ku, kv, nu, nv, pts.data(), weights(), uk.data(), vk.data(), iu, iv, &out);
    return out;
  }
};

// order copies of a, count - order rising interior knots (one in four
// repeated, never more than order - 1 times), order copies of b.
inline std::vector<double> knots(freeform_testing::Rng& rng, int32_t order, int32_t count) {
  const double a = rng.uniform(-3, 3), b = a + rng.uniform(0.5, 4);
  std::vector<double> inner;
  while (static_cast<int32_t>(inner.size()) < count - order) {
    const double t = rng.uniform(a + 0.01, b - 0.01);
    int32_t m = order > 2 && rng.integer(0, 3) == 0 ? rng.integer(2, order - 1) : 1;
    m = std::min<int32_t>(m, count - order - static_cast<int32_t>(inner.size()));
    for (int32_t i = 0; i < m; ++i) inner.push_back(t);
  }
  std::sort(inner.begin(), inner.end());
  std::vector<double> k(order, a);
  k.insert(k.end(), inner.begin(), inner.end());
  k.insert(k.end(), order, b);
  return k;
}

inline Net randomNet(freeform_testing::Rng& rng, int32_t ku, int32_t kv, int32_t nu, int32_t nv, bool rational) {
  Net n{ku, kv, nu, nv, {}, {}, knots(rng, ku, nu), knots(rng, kv, nv)};
  for (int32_t i = 0; i < nu * nv; ++i) {
    const double w = rational ? rng.uniform(0.5, 2.0) : 1.0;
    for (int k = 0; k < 3; ++k) n.pts.push_back(rng.uniform(-10, 10) * w);
    if (rational) n.w.push_back(w);
  }
  return n;
}

// The bilinear patch over the unit square rising to z = 1 at (1, 1), order 2
// both ways, and a 3 x 4 cubic-by-quadratic one.
inline Net plane() { return Net{2, 2, 2, 2, {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1}, {}, {0, 0, 1, 1}, {0, 0, 1, 1}}; }

// One region bounded by the closed polygon of lines through the corners
// (x is u, y is v); the surface trimmed and its curves rebuilt.
inline void trimByPolygon(NurbSurf* s, const std::vector<std::array<double, 2>>& corners) {
  uAllocT(&s->regions, nullptr, 1);
  s->regionCount = 1;
  TrimRegion& r = s->regions[0];
  uAllocT(&r.loops, nullptr, 1);
  r.loopCount = 1;
  r.loops[0].holeOf = -1;
  GObj** tail = &r.loops[0].first;
  const size_t n = corners.size();
  for (size_t k = 0; k < n; ++k) {
    const double a[3] = {corners[k][0], corners[k][1], 0}, b[3] = {corners[(k + 1) % n][0], corners[(k + 1) % n][1], 0};
    GObj* l = lineMake(a, b);
    objRef(l);
    *tail = l;
    tail = &l->next;
  }
  s->flags |= kNurbTrimmed;
  nurbSurfIsoCurves(s, s->iu, s->iv);
}

class SurfaceWorld : public splclass_testing::SplineWorld {
 protected:
  void SetUp() override {
    SplineWorld::SetUp();
    ASSERT_EQ(feExecute("/aVolumeUpdateNameArray { } def"), 0);
    surfaceSeams.nurbsurfInit = nurbsurfInit;
    surfaceSeams.nurbsurfExit = nurbsurfExit;
    surfaceInit(gobjectClass());
    volumeInit();
  }
  void TearDown() override {
    SplineWorld::TearDown();
    volumeExit();
    surfaceExit();
    surfaceSeamsReset();
  }
  NurbSurf* made(const Net& n, int32_t iu = 0, int32_t iv = 0) {
    GObj* o = n.make(iu, iv);
    EXPECT_NE(o, nullptr);
    if (!o) return nullptr;
    keep(o);
    return nurbSurfOf(o);
  }
};

}  // namespace nurbsurf_testing
