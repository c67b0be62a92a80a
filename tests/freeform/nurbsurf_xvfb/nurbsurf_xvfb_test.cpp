// A surface of revolution in a sheet window on a real X server: a cubic
// profile turned a quarter about an axis in the view's plane, stored in the
// document's model and drawn by its iso-curves in red; the server shows
// exactly what the window store (the headless rendering) holds.
#include <algorithm>

#include "classes/surface.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/gobject.h"
#include "tests/classes/sheet_scene.h"

namespace {

using NurbSurfXvfb = sheet_scene::SheetScene;

TEST_F(NurbSurfXvfb, ASheetWindowShowsARevolvedSurfaceAsTheStoreHoldsIt) {
  gobjectSeams.myCurveInit = myCurveInit;
  gobjectSeams.surfaceInit = surfaceInit;
  surfaceSeams.nurbsurfInit = nurbsurfInit;
  surfaceSeams.nurbsurfExit = nurbsurfExit;
  openSheet();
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
  closeSheet();
  splineExit();
  splSetClass(0);
  surfaceExit();
  surfaceSeamsReset();
}

}  // namespace
