// A box text's handle dragged by the point drag engine over the tools' test
// sheet with scripted mouse input: the edit begins and ends around the
// drag, and width and height follow the pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "fe/exec.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/style.h"
#include "model/vect.h"
#include "tests/tools/ptsel_testing.h"
#include "text/txapi.h"
#include "text/txedit.h"
#include "text/txobj.h"
#include "tools/ptdrag.h"
#include "tools/ptsel.h"
#include "tools/snap.h"

namespace {

class TextHandleDrag : public ptsel_testing::PointTools {
 protected:
  void SetUp() override {
    gobjectSeams.textInit = txClassInit;
    PointTools::SetUp();
    styleClassInit();
    snapConnect();
    ptDragReset();
    ASSERT_EQ(run("/aTextUpdateNameArray { } def /aPointMoveHook { pop } def"), 0);
  }
  void TearDown() override {
    snapStateFree();
    trackSnapSeamsReset();
    txEditClose();
    PointTools::TearDown();
    styleClose();
  }
  static void world(int32_t x, int32_t y, double out[3]) {
    const int32_t px[2] = {x, y};
    vwScreenToWPlane(px, out);
  }
  // Drags what has points selected from the probe through the path.
  static int32_t drag(POINT probe, std::vector<POINT> path) {
    queue(std::move(path));
    Group* g = ptSelGroup();
    if (g) objRef(g);
    const int32_t at[2] = {probe.x, probe.y};
    const int32_t rc = ptDragXform(nullptr, at, kPtMove, 0, g);
    if (g) objDeRefT(&g);
    return rc;
  }
};

TEST_F(TextHandleDrag, TheBottomRightHandleResizesTheBox) {
  // The box from pixel (100, 60) to (160, 100).
  double tl[3], br[3], to[3];
  world(100, 60, tl);
  world(160, 100, br);
  world(190, 120, to);
  GObj* g = txMakeTextBox("drag me", 7, br[0] - tl[0], tl[1] - br[1], tl, nullptr);
  ASSERT_NE(g, nullptr);
  sieveInsert(m->sieve, g);  // the model's from here
  TextObj* t = txOf(g);
  g->flags |= kGobjCtlPtsShown;
  objPtSelect(g, 0, 1, 3);
  ASSERT_EQ(t->flags & kTxHandles, 0x8);
  ASSERT_TRUE(g->flags & kGobjPtsSelected);
  const double w0 = t->width, h0 = t->height;
  ASSERT_EQ(drag({160, 100}, {{170, 105}, {180, 112}, {190, 120}}), 0);
  EXPECT_EQ(ptDragMoved(), 1);
  EXPECT_NEAR(t->width, w0 + (to[0] - br[0]), 1e-6);
  EXPECT_NEAR(t->height, h0 + (br[1] - to[1]), 1e-6);
  EXPECT_EQ(t->matrix[3], tl[0]) << "the top-left stays";
  EXPECT_EQ(t->matrix[7], tl[1]);
  EXPECT_EQ(t->flags & kTxHandleEdit, 0) << "the edit ended";
  EXPECT_FALSE(g->flags & kGobjDragged);
}

TEST_F(TextHandleDrag, AWhollySelectedTextMovesWithThePointer) {
  double tl[3], from[3], to[3];
  world(100, 60, tl);
  // Grabbed at its top-left corner, a snap point of its own.
  world(100, 60, from);
  world(120, 50, to);
  GObj* g = txMakeTextBox("move me", 7, 1, 1, tl, nullptr);
  ASSERT_NE(g, nullptr);
  sieveInsert(m->sieve, g);  // the model's from here
  TextObj* t = txOf(g);
  objSelect(g, 1);
  const double w0 = t->width, h0 = t->height;
  ASSERT_EQ(drag({100, 60}, {{105, 58}, {112, 54}, {120, 50}}), 0);
  EXPECT_NEAR(t->matrix[3], tl[0] + (to[0] - from[0]), 1e-6);
  EXPECT_NEAR(t->matrix[7], tl[1] + (to[1] - from[1]), 1e-6);
  EXPECT_EQ(t->width, w0);
  EXPECT_EQ(t->height, h0);
  EXPECT_EQ(t->flags & kTxHandleEdit, 0);
  EXPECT_TRUE(g->flags & kGobjSelected);
}

}  // namespace
