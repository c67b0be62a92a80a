// The built-ins that follow the mouse over a dimension's text, run from a
// script over the tools' test sheet with scripted mouse input: the drag of
// "aDimenDragText" and the hover tracking of "aDimenTrack".
#include <gtest/gtest.h>

#include <string>

#include "classes/grid.h"
#include "dimension/dimen.h"
#include "fe/exec.h"
#include "model/event.h"
#include "model/gobject.h"
#include "model/sieve.h"
#include "model/style.h"
#include "tests/text/font_testing.h"
#include "tests/tools/ptsel_testing.h"
#include "tools/dafeed.h"
#include "tools/iehover.h"
#include "text/txapi.h"
#include "text/txapic.h"
#include "text/txedit.h"
#include "text/txobj.h"
#include "tools/ptdrag.h"
#include "tools/snap.h"
#include "view/docdata.h"
#include "view/vwdraw.h"
#include "view/vwevent.h"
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
  // A selected dimension in the model whose text "88" is centred at
  // pixel (150, 100); probe is a pixel on the text. One reference is the
  // caller's.
  GObj* dimensionWithText(int32_t probe[2]) {
    GObj* obj = objNew(dimenClass());
    EXPECT_NE(obj, nullptr);
    if (!obj) return nullptr;
    objRef(obj);
    auto* dim = reinterpret_cast<DimObj*>(obj);
    EXPECT_NE(dim->d.text, nullptr);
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
    vwWorldToPixel(mid, probe);
    EXPECT_EQ(dimFindTextAt(probe), obj) << "the probe " << probe[0] << "," << probe[1] << " is on the text";
    return obj;
  }
};

TEST_F(DimenDrag, DraggingASelectedDimensionsTextFreesNothingTwice) {
  int32_t probe[2];
  GObj* obj = dimensionWithText(probe);
  ASSERT_NE(obj, nullptr);
  const uint16_t refs = obj->head.ref;
  queue({{probe[0] + 10, probe[1]}, {probe[0] + 30, probe[1] + 10}});
  EXPECT_EQ(run("[ " + std::to_string(probe[0]) + " " + std::to_string(probe[1]) + " ] aDimenDragText"), 0);
  EXPECT_EQ(obj->head.ref, refs) << "the drag keeps no reference of its own";
  EXPECT_TRUE(obj->flags & kGobjSelected) << "selected again after the drag";
  objDeRef(&obj);
}

// "aDimenTrack" over the same sheet with the hover assistant running: mouse
// moves reach the sheet as window messages; the hook runs once per change
// of "over a text", and the hover point is dropped while over one.
class DimenTrack : public DimenDrag {
 protected:
  void SetUp() override {
    DimenDrag::SetUp();
    daInit();
    daConnect();
    docInit();
    eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 1, doc);
    eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 4, doc);
    ieHoverConnect();
    // Sized, the sheet knows its drawing area: moves outside it reach no hook.
    vwSheetWinMessage(s, WM_SIZE, 0, at(300, 200));
    ASSERT_GT(s->screenBox[2], s->screenBox[0]);
    ASSERT_EQ(run("/hooks 0 def /over -1 def /aDimenTrackHook { /over exch def /hooks hooks 1 add def } def"), 0);
  }
  void TearDown() override {
    ieHoverClose();
    vwEventReset();
    docClose();
    daClose();
    docDataOwners.snapSlice = [](int32_t, uint8_t*) {};
    docSliceOwners.snap = nullptr;
    vwSnapFeedbackSeamsReset();
    gridAlignSeamsReset();
    DimenDrag::TearDown();
  }
  static LPARAM at(int32_t x, int32_t y) {
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                               static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
  }
  void move(int32_t x, int32_t y) const { vwSheetWinMessage(s, WM_MOUSEMOVE, 0, at(x, y)); }
  static int32_t scriptInt(const char* name) {
    EXPECT_EQ(run(name), 0);
    int32_t n = -9;
    EXPECT_EQ(feLongPop(&n), 0);
    return n;
  }
};

TEST_F(DimenTrack, TheHookRunsOncePerChangeAndTheTextDropsTheHoverPoint) {
  int32_t probe[2];
  GObj* obj = dimensionWithText(probe);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(run("aDimenTrack"), 0);
  ASSERT_TRUE(ieHoverFlags() & kIeRunning);
  struct Step {
    int32_t x, y;
    int32_t hooks;  // runs of the hook so far
    int32_t over;   // what the last one was given
    bool snapped;
  };
  const int32_t px = probe[0], py = probe[1];
  const Step steps[] = {
      {20, 20, 1, 0, true},      // the first answer is a change
      {30, 150, 1, 0, true},     // still off the text
      {px, py, 2, 1, false},     // onto it
      {px + 1, py, 2, 1, false}, // still on it
      {20, 20, 3, 0, true},      // off again
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
    move(k.x, k.y);
    EXPECT_EQ(scriptInt("hooks"), k.hooks);
    EXPECT_EQ(scriptInt("over"), k.over);
    EXPECT_EQ(ieHasPoint(), k.snapped);
  }
  // Started again, the first answer is a change again even when it is the same.
  ASSERT_EQ(run("aDimenTrack"), 0);
  move(25, 20);
  EXPECT_EQ(scriptInt("hooks"), 4);
  EXPECT_EQ(scriptInt("over"), 0);
  // Not selected, the text is not there to be over.
  objSelect(obj, 0);
  move(px, py);
  EXPECT_EQ(scriptInt("hooks"), 4);
  EXPECT_TRUE(ieHasPoint());
  aIEOff();
  objDeRef(&obj);
}

}  // namespace
