// The solver's group highlight in a document window on a real X server: the
// program's frame and interface started as the program starts them and a
// document opened by script. "aDrawGroup" 0 of a two-island problem shows
// on the server as in the window store, and a second call gives back every
// pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/view/sheet_display.h"

#include "dimension/parbuild.h"
#include "dimension/pardebug.h"
#include "dimension/parsolve.h"
#include "dimension/parstore.h"
#include "view/doc.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

using namespace sheet_display;

using ParXvfb = SheetDisplayTest;

// The world point shown at the pixel of the window.
void worldAt(const Sheet* s, double dx, double dy, double* out) {
  const double mid[3] = {(s->rect.right - s->rect.left) / 2.0 + dx, (s->rect.bottom - s->rect.top) / 2.0 + dy, 0};
  double w[3];
  vwScreenToWorld(mid, w);
  out[0] = w[0], out[1] = w[1];
}

// A rectangle 120 by 60 pixels about the window's middle, held by two of its
// sides, and a point on its own.
void twoIslands(const Sheet* s) {
  double pts[4][2];
  const double corner[4][2] = {{-60, 30}, {60, 30}, {60, -30}, {-60, -30}};
  for (int i = 0; i < 4; ++i) {
    worldAt(s, corner[i][0], corner[i][1], pts[i]);
    parAddPoint(pts[i], nullptr);
  }
  double lone[2];
  worldAt(s, 90, -60, lone);
  parAddPoint(lone, nullptr);
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) p->n.flags |= kParUserPoint;
  for (int i = 0; i < 4; ++i) parAddLine(pts[i], pts[(i + 1) % 4]);
  const double ref[3] = {pts[0][0], pts[0][1], 0};
  ASSERT_EQ(parCheckGeometry(ref), 0);
  for (int side : {1, 3}) {
    ParValueRef v = 0;
    ASSERT_EQ(parMakeValue(std::hypot(pts[side][0] - pts[0][0], pts[side][1] - pts[0][1]), &v), 0);
    ASSERT_EQ(parAddCons(parFindPoint(pts[0]), parFindPoint(pts[side]), kParPointDist, &v, 1, nullptr), kParAdded);
  }
  EXPECT_EQ(parPresolve([](Vertex*, const double*, void*) {}, nullptr), -1);  // two groups
}

TEST_F(ParXvfb, AGroupShowsOnTheServerAsInTheStoreAndASecondDrawingTakesItAway) {
  startHere();
  if (HasFatalFailure()) return;
  Sheet* sheet = openPlan();
  ASSERT_NE(sheet, nullptr) << readAll(logPath());
  if (!parClasses.ppoint) parClassesInit();
  parCleanup();
  parSolveClose();
  parDebugInit();
  pump();
  vwSetCurView(sheet->draftView);
  twoIslands(sheet);
  ASSERT_EQ(parSolveState.groupCount, 2);

  std::vector<uint32_t> plain, group, again;
  expectServerShowsStore("plain", &plain);
  ASSERT_EQ(opDrawGroup(0), 0);
  expectServerShowsStore("group", &group);
  EXPECT_NE(group, plain);
  ASSERT_EQ(opDrawGroup(0), 0);
  expectServerShowsStore("again", &again);
  EXPECT_EQ(again, plain);

  parSolveClose();
  parStoreClose();
  vwRedrawsClear();
  vwDocClose();
  vwFreeViewStack();
  stopHere();
}

}  // namespace
