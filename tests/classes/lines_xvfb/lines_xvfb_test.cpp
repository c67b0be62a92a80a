// Lines and points in a sheet window on a real X server: a dashed line with
// arrowheads at both ends and points of three styles stored in the
// document's model and drawn; the server shows exactly what the window
// store (the headless rendering) holds.
#include "classes/line.h"
#include "classes/point.h"
#include "model/pen.h"
#include "tests/classes/sheet_scene.h"

namespace {

using LinesXvfb = sheet_scene::SheetScene;

TEST_F(LinesXvfb, ASheetWindowShowsItsLinesAndPointsAsTheStoreHoldsThem) {
  openSheet();
  if (HasFatalFailure()) return;
  const double normal[3] = {0, 0, 1};
  const double p0[3] = {cx - 1.5, cy + 0.5, 0}, p1[3] = {cx + 1.5, cy + 0.5, 0};
  auto* line = reinterpret_cast<LineObj*>(lineMake(p0, p1));
  line->g.style = static_cast<uint8_t>(dashed);
  line->g.color = 1;
  line->styleWord = static_cast<uint16_t>(kArrowAtStart | kArrowAtEnd | lnstyleFind(0, 1.0f, 0.3f, 0.15f, normal));
  lineUpdateStyle(&line->g);
  store(&line->g);
  const int32_t styles[] = {1, 4, 7};
  for (int i = 0; i < 3; ++i) {
    const double at[3] = {cx - 1 + i, cy - 0.5, 0};
    GObj* p = ptObjMake(at);
    p->style = static_cast<uint8_t>(styles[i]);
    store(p);
  }
  expectShown(0xFF0000u);  // the line's red
  closeSheet();
}

}  // namespace
