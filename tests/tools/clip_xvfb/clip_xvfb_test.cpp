// A hatched ring clipped by a rectangle in a sheet window on a real X server:
// the clipped hatch, stored in the document's model and drawn, shows on the
// server exactly as the window store (the headless rendering) holds it.
#include "classes/hatch.h"
#include "model/group.h"
#include "model/style.h"
#include "tests/classes/classes_xvfb.h"
#include "tools/clip.h"

namespace {

using ClipXvfb = classes_xvfb::SheetScene;

TEST_F(ClipXvfb, ASheetWindowShowsAHatchedRingClippedByARectangleAsTheStoreHoldsIt) {
  openSheet();
  if (HasFatalFailure()) return;
  if (!styleClass()) styleClassInit();
  if (!hatchClass()) hatchInit();
  ASSERT_EQ(feExecute("/aCrosshatchUpdateNameArray { } def"), 0);
  Style* s = nullptr;
  ASSERT_EQ(styleMakeHatch(nullptr, &s), 0);
  stSetLong(s, 1025, 1);
  s->hatch.scale = 1;
  s->hatch.tolerance = 1;
  hlsSetFloat(s->hatch.sets[0], kHlsAngle, 0.125f);
  hlsSetFloat(s->hatch.sets[0], kHlsSpacing, 0.08f);
  hlsSetShort(s->hatch.sets[0], kHlsLines, 1);
  hlsSetShort(s->hatch.sets[0], kHlsLockpoint, 1);
  styleRef(s);

  grpBegin();
  for (double half : {1.2, 0.5}) {
    const double c[4][3] = {{cx - half, cy - half, 0}, {cx + half, cy - half, 0}, {cx + half, cy + half, 0},
                            {cx - half, cy + half, 0}};
    for (int i = 0; i < 4; ++i) grpAdd(lineMake(c[i], c[(i + 1) % 4]));
  }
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
