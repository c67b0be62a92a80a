// "aDimenDragText" run from a script over the tools' test sheet with a
// scripted mouse path: the drag engine takes and drops a reference of its
// own on the group it is given, so the built-in must keep its own across
// the drag (a double free otherwise, which ASan reports).
#include <gtest/gtest.h>

#include <string>

#include "dimension/dimen.h"
#include "fe/exec.h"
#include "model/gobject.h"
#include "model/sieve.h"
#include "model/style.h"
#include "tests/text/font_testing.h"
#include "tests/tools/ptsel_testing.h"
#include "text/txapi.h"
#include "text/txapic.h"
#include "text/txedit.h"
#include "text/txobj.h"
#include "tools/ptdrag.h"
#include "tools/snap.h"
#include "view/vwview.h"

namespace {

class DimenDrag : public ptsel_testing::PointTools {
 protected:
  void SetUp() override {
    ASSERT_TRUE(font_testing::fontsPinned);
    gobjectSeams.textInit = txClassInit;
    gobjectSeams.dimInit = dimInit;
    gobjectSeams.dimClose = dimClose;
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
};

TEST_F(DimenDrag, DraggingASelectedDimensionsTextFreesNothingTwice) {
  GObj* obj = objNew(dimenClass());
  ASSERT_NE(obj, nullptr);
  objRef(obj);
  auto* dim = reinterpret_cast<DimObj*>(obj);
  ASSERT_NE(dim->d.text, nullptr);
  double at[3];
  const int32_t centre[2] = {150, 100};
  vwScreenToWPlane(centre, at);
  textSetAttr(dim->d.text, kTxAttrText, "88", 2, kTxAttrFontName, "Arial", 5, kTxAttrSize, 0.3, kTxAttrAnchor, at,
              kTxAttrEnd);
  sieveInsert(m->sieve, obj);
  objSelect(obj, 1);
  // The probe at the middle of the text's box.
  double c[12];
  txCorners(dim->d.text, c);
  const double mid[3] = {(c[0] + c[6]) / 2, (c[1] + c[7]) / 2, (c[2] + c[8]) / 2};
  int32_t probe[2];
  vwWorldToPixel(mid, probe);
  ASSERT_EQ(dimFindTextAt(probe), obj) << "the probe " << probe[0] << "," << probe[1] << " is on the text";
  const uint16_t refs = obj->head.ref;
  queue({{probe[0] + 10, probe[1]}, {probe[0] + 30, probe[1] + 10}});
  EXPECT_EQ(run("[ " + std::to_string(probe[0]) + " " + std::to_string(probe[1]) + " ] aDimenDragText"), 0);
  EXPECT_EQ(obj->head.ref, refs) << "the drag keeps no reference of its own";
  EXPECT_TRUE(obj->flags & kGobjSelected) << "selected again after the drag";
  objDeRef(&obj);
}

}  // namespace
