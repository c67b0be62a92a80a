// A surface of revolution in a sheet window on a real X server: a cubic
// profile turned a quarter about an axis in the view's plane, stored in the
// document's model and drawn by its iso-curves in red; the server shows
// exactly what the window store (the headless rendering) holds. A patch
// trimmed by a square and a circle shows its two regions, and loses the
// circle's when it is removed.
#include <algorithm>
#include <vector>

#include "classes/classesc.h"
#include "classes/surface.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/nurbtrim.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "tests/classes/sheet_scene.h"

namespace {

class NurbSurfXvfb : public sheet_scene::SheetScene {
 protected:
  void openSurfaceSheet() {
    gobjectSeams.myCurveInit = myCurveInit;
    gobjectSeams.surfaceInit = surfaceInit;
    surfaceSeams.nurbsurfInit = nurbsurfInit;
    surfaceSeams.nurbsurfExit = nurbsurfExit;
    openSheet();
  }
  void closeSurfaceSheet() {
    closeSheet();
    splineExit();
    splSetClass(0);
    surfaceExit();
    surfaceSeamsReset();
  }
};

TEST_F(NurbSurfXvfb, ASheetWindowShowsARevolvedSurfaceAsTheStoreHoldsIt) {
  openSurfaceSheet();
  if (HasFatalFailure()) return;
  const double x[4] = {cx + 0.3, cx + 0.8, cx + 0.4, cx + 1.2}, y[4] = {cy - 1, cy - 0.3, cy + 0.3, cy + 1},
               z[4] = {0, 0, 0, 0}, knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  Spline* profile = MakeSpline(4, 4, 0, x, y, z, nullptr, knots);
  ASSERT_NE(profile, nullptr);
  const double centre[3] = {cx, cy, 0}, axis[3] = {0, 1, 0};
  GObj* surface = nurbSurfRevolve(&profile->g, centre, axis, 0.25);
  FreeSpline(profile);
  ASSERT_NE(surface, nullptr);
  surface->color = 1;
  surface->flags &= static_cast<uint16_t>(~kGobjSelected);
  store(surface);
  const std::vector<uint32_t> pixels = shown();
  if (HasFatalFailure()) return;
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFF0000u), 0);
  closeSurfaceSheet();
}

// The clockwise unit square of the parameter plane and a counter-clockwise
// circle inside it (a closed rational quadratic).
std::vector<GObj*> squareAndCircle() {
  std::vector<GObj*> curves;
  const double sq[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int k = 0; k < 4; ++k) {
    const double a[3] = {sq[k][0], sq[k][1], 0}, b[3] = {sq[(k + 1) % 4][0], sq[(k + 1) % 4][1], 0};
    curves.push_back(lineMake(a, b));
  }
  const double w = 0.7071067811865476;
  const double px[9] = {0.8, 0.8, 0.5, 0.2, 0.2, 0.2, 0.5, 0.8, 0.8}, py[9] = {0.5, 0.8, 0.8, 0.8, 0.5, 0.2, 0.2, 0.2, 0.5};
  const double wt[9] = {1, w, 1, w, 1, w, 1, w, 1};
  double x[9], y[9], z[9] = {0};
  for (int k = 0; k < 9; ++k) {
    x[k] = px[k] * wt[k];
    y[k] = py[k] * wt[k];
  }
  const double knots[12] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
  curves.push_back(&MakeSpline(3, 9, 0, x, y, z, wt, knots)->g);
  for (GObj* c : curves) objRef(c);
  return curves;
}

TEST_F(NurbSurfXvfb, ATrimmedPatchShowsItsRegionsAndLosesARemovedOne) {
  openSurfaceSheet();
  if (HasFatalFailure()) return;
  const double pts[12] = {cx - 1.5, cy - 1, 0, cx - 1.5, cy + 1, 0, cx + 1.5, cy - 1, 0, cx + 1.5, cy + 1, 0};
  const double knots[4] = {0, 0, 1, 1};
  GObj* surface = nullptr;
  ASSERT_EQ(nurbSurfMake(2, 2, 2, 2, pts, nullptr, knots, knots, 12, 12, &surface), 0);
  const std::vector<GObj*> curves = squareAndCircle();
  GObj* const* loops[2] = {curves.data(), curves.data() + 4};
  const int32_t counts[2] = {4, 1};
  ASSERT_EQ(nurbSurfTrimByLoopedCurves(surface, loops, counts, 2), 0);
  for (GObj* c : curves) {
    GObj* held = c;
    objDeRef(&held);
  }
  NurbSurf* s = nurbSurfOf(surface);
  ASSERT_EQ(s->regionCount, 2);
  surface->color = 1;
  surface->flags &= static_cast<uint16_t>(~kGobjSelected);
  store(surface);
  const std::vector<uint32_t> before = shown();
  if (HasFatalFailure()) return;
  // Removed as the pick removes it: its area damaged, then repainted.
  aObjErase(surface);
  s->regions[1].flags |= kTrimRegionRemoved;
  damageRepaint(0);
  const std::vector<uint32_t> after = shown();
  if (HasFatalFailure()) return;
  const auto red = [](const std::vector<uint32_t>& px) { return std::count(px.begin(), px.end(), 0xFF0000u); };
  EXPECT_NE(red(after), 0);
  EXPECT_LT(red(after), red(before));
  closeSurfaceSheet();
}

}  // namespace
