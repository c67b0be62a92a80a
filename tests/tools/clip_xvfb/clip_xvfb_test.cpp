// A hatched ring clipped by a rectangle in a sheet window on a real X server:
// the clipped hatch, stored in the document's model and drawn, shows on the
// server exactly as the window store (the headless rendering) holds it.
#include "classes/hatch.h"
#include "model/group.h"
#include "model/style.h"
#include "tests/classes/sheet_scene.h"
#include "tests/tools/clip_style.h"
#include "tools/clip.h"

namespace {

using ClipXvfb = sheet_scene::SheetScene;

TEST_F(ClipXvfb, ASheetWindowShowsAHatchedRingClippedByARectangleAsTheStoreHoldsIt) {
  openSheet();
  if (HasFatalFailure()) return;
  if (!styleClass()) styleClassInit();
  if (!hatchClass()) hatchInit();
  ASSERT_EQ(feExecute("/aCrosshatchUpdateNameArray { } def"), 0);
  Style* s = clip_style::oneFamily(0.125, 0.08);
  ASSERT_NE(s, nullptr);

  grpBegin();
  for (double half : {1.2, 0.5})
    clip_style::addPolygon({cx - half, cy - half, cx + half, cy - half, cx + half, cy + half, cx - half, cy + half});
  Group* ring = grpEnd();
  Group* made = nullptr;
  ASSERT_EQ(hatchMakeGrp(ring, s, &made), 0);
  grpFree(ring);
  GObj* h = getObj(made, 0);
  h->color = 1;
  hatchChange(h);

  // The rectangle covers the ring's right half and the hole's right part.
  const double box[4] = {cx + 0.2, cy + 0.9, cx + 1.6, cy - 0.9};
  grpBegin();
  ASSERT_EQ(hatchClipToBox(h, box), 1);
  Group* out = grpEnd();
  store(objDup(getObj(out, 0)));
  grpFree(out);
  grpFree(made);
  expectShown(0xFF0000u);  // the hatch's red
  closeSheet();
  styleUnref(s);
  hatchExit();
}

}  // namespace
