// A poly-curve in a sheet window on a real X server: a red square with a
// red square hole, stored in the document's model and drawn with its corner
// markers; the server shows exactly what the window store (the headless
// rendering) holds.
#include <algorithm>

#include "classes/line.h"
#include "classes/pcurve.h"
#include "classes/surface.h"
#include "model/group.h"
#include "tests/classes/pcurve_testing.h"
#include "tests/classes/sheet_scene.h"

namespace {

using PcurveXvfb = sheet_scene::SheetScene;

GObj* redSquare(double x, double y, double size) { return pcurve_testing::squareOfLines(x, y, size, 1); }

TEST_F(PcurveXvfb, ASheetWindowShowsAPcurveWithAHoleAsTheStoreHoldsIt) {
  openSheet();
  if (HasFatalFailure()) return;
  surfaceSeams.pcurveInit = pcurveInit;
  surfaceSeams.pcurveExit = pcurveExit;
  surfaceInit(gobjectClass());
  GObj* outer = redSquare(cx - 1.5, cy - 1.0, 3.0);
  Group* hole = grpObj(redSquare(cx - 0.5, cy - 0.4, 0.8));
  EXPECT_EQ(pcurveAttachHoles(outer, hole), 1);
  grpFree(hole);
  outer->color = 1;
  store(outer);
  const std::vector<uint32_t> pixels = shown();
  if (HasFatalFailure()) return;
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFF0000u), 0);
  closeSheet();
  surfaceExit();
  surfaceSeamsReset();
}

}  // namespace
