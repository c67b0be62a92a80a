// The grid in a sheet window on a real X server, in a work plane turned
// about the world's z axis: "aGridSetParm" with a spacing too fine to draw
// shows the origin mark alone, a coarser one the grid's lines too, and
// "aGridToggle" gives back the earlier pixels; each time the server shows
// exactly what the window store holds.
#include <cmath>

#include "classes/grid.h"
#include "view/docdata.h"
#include "view/wplane.h"
#include "tests/classes/sheet_scene.h"

namespace {

class GridXvfb : public sheet_scene::SheetScene {
 protected:
  void beforeDocument() override {
    docInit();
    gridInit();
    docDataOwners.gridSlice = gridDocEvent;
    docSliceOwners.grid = gridOfDocument;
    vwViewSeams.gridToggle = gridToggleView;
  }
  void closeAll() {
    docClose();
    closeSheet();
    gridReset();
    docDataOwnersReset();
    docSeamsReset();
  }
  static long count(const std::vector<uint32_t>& pixels, uint32_t colour) {
    return std::count(pixels.begin(), pixels.end(), colour);
  }
};

TEST_F(GridXvfb, TheGridAndItsOriginMarkShowInARotatedPlaneAndGoAgain) {
  openSheet();
  if (HasFatalFailure()) return;
  ASSERT_NE(gridCurrent(), nullptr);
  const double turn = 2 * M_PI / 12;
  const double origin[3] = {cx, cy, 0}, x[3] = {std::cos(turn), std::sin(turn), 0},
               y[3] = {-std::sin(turn), std::cos(turn), 0};
  WPlane* rotated = vwWPMake("Rotated", 7, 0, origin, x, y);
  ASSERT_EQ(vwWPAdd(model, rotated), 1);
  const VwKeyValue current{kVwKeyWorkPlane, rotated, 0};
  ASSERT_EQ(vwModelSetKeys(model, {&current, 1}), 0);
  vwSetCurView(sheet->draftView);

  const COLORREF c = gxSeams.colorRef(kGridColour);
  const uint32_t grid = (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
  const std::vector<uint32_t> before = shown();
  if (HasFatalFailure()) return;
  ASSERT_EQ(count(before, grid), 0);

  ASSERT_EQ(feExecute("true 0.0001 1 aGridSetParm"), 0);
  const std::vector<uint32_t> mark = shown();
  if (HasFatalFailure()) return;
  EXPECT_GT(count(mark, grid), 20) << "the origin mark";
  EXPECT_LT(count(mark, grid), 400) << "no lines closer than 2.56 pixels";

  ASSERT_EQ(feExecute("true 0.25 2 aGridSetParm"), 0);
  const std::vector<uint32_t> lines = shown();
  if (HasFatalFailure()) return;
  EXPECT_GT(count(lines, grid), 4 * count(mark, grid)) << "the lines";

  ASSERT_EQ(feExecute("aGridToggle"), 0);
  const std::vector<uint32_t> after = shown();
  if (HasFatalFailure()) return;
  long differ = 0;
  for (size_t i = 0; i < std::min(after.size(), before.size()); ++i) differ += after[i] != before[i];
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(differ, 0) << "pixels differing from before the grid";
  closeAll();
}

}  // namespace
