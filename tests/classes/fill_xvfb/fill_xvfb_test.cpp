// A filled ring in a sheet window on a real X server: the fill decomposed in
// the model's plane, stored in the document's model and drawn; the server
// shows exactly what the window store (the headless rendering) holds.
#include "classes/fill.h"
#include "model/group.h"
#include "tests/classes/sheet_scene.h"

namespace {

using FillXvfb = sheet_scene::SheetScene;

TEST_F(FillXvfb, ASheetWindowShowsAFilledRingAsTheStoreHoldsIt) {
  openSheet();
  if (HasFatalFailure()) return;
  if (!fillClass()) fillInit();
  ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def"), 0);
  grpBegin();
  for (double half : {1.2, 0.5}) {
    const double c[4][3] = {{cx - half, cy - half, 0}, {cx + half, cy - half, 0}, {cx + half, cy + half, 0},
                            {cx - half, cy + half, 0}};
    for (int i = 0; i < 4; ++i) grpAdd(lineMake(c[i], c[(i + 1) % 4]));
  }
  Group* ring = grpEnd();
  GObj* fill = nullptr;
  ASSERT_EQ(fillMakeA(ring, 0.01, &fill), 0);
  grpFree(ring);
  fill->color = 1;
  store(fill);
  expectShown(0xFF0000u);  // the fill's red
  closeSheet();
  fillExit();
}

}  // namespace
