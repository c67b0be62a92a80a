// A volume in a sheet window on a real X server: three red lines and a
// hidden fourth made into a volume, stored in the document's model and
// drawn; the server shows exactly what the window store (the headless
// rendering) holds, and that is what the three lines alone show.
#include "classes/line.h"
#include "classes/surface.h"
#include "classes/volume.h"
#include "model/damage.h"
#include "model/group.h"
#include "tests/classes/sheet_scene.h"

namespace {

using VolumeXvfb = sheet_scene::SheetScene;

TEST_F(VolumeXvfb, ASheetWindowShowsAVolumeAsTheStoreHoldsIt) {
  openSheet();
  if (HasFatalFailure()) return;
  surfaceInit(gobjectClass());
  ASSERT_EQ(feExecute("/aVolumeUpdateNameArray { } def"), 0);
  volumeInit();
  // A triangle in red, and a hidden bar across it.
  const double p[3][3] = {{cx - 1.2, cy - 0.8, 0}, {cx + 1.2, cy - 0.8, 0}, {cx, cy + 0.9, 0}};
  auto redLine = [](const double* a, const double* b) {
    GObj* l = lineMake(a, b);
    l->color = 1;
    return l;
  };
  grpBegin();
  for (int i = 0; i < 3; ++i) grpAdd(redLine(p[i], p[(i + 1) % 3]));
  Group* edges = grpEnd();
  const double h0[3] = {cx - 1.5, cy, 0}, h1[3] = {cx + 1.5, cy, 0};
  grpBegin();
  grpAdd(redLine(h0, h1));
  Group* hidden = grpEnd();

  // The three lines alone first.
  std::vector<GObj*> plain;
  grpForEach(edges, [&](GObj* o) {
    GObj* d = objDup(o);
    plain.push_back(d);
    store(d);
    return 0;
  });
  const std::vector<uint32_t> lines = shown();
  if (HasFatalFailure()) return;
  for (GObj* o : plain) objDelete(o, 1);
  // The command's end repaints what was erased; the idle timer that does it in
  // the program may not have come round yet.
  damageRepaint(0);
  const std::vector<uint32_t> blank = shown();
  if (HasFatalFailure()) return;
  EXPECT_EQ(std::count(blank.begin(), blank.end(), 0xFF0000u), 0);

  Group* made = nullptr;
  ASSERT_EQ(volumeMake(hidden, edges, nullptr, &made), 0);
  grpFree(hidden);
  grpFree(edges);
  GObj* v = getObj(made, 0);
  EXPECT_EQ(v->color, 1);
  store(v);
  grpFree(made);
  const std::vector<uint32_t> volume = shown();
  if (HasFatalFailure()) return;
  EXPECT_NE(std::count(volume.begin(), volume.end(), 0xFF0000u), 0);
  EXPECT_EQ(volume, lines);
  closeSheet();
  volumeExit();
  surfaceExit();
}

}  // namespace
