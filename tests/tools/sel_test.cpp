// The selection's upkeep over the test sheet: the blink on the virtual
// clock, the changed flag and its event, the select-by and hit radius
// built-ins and the enumerators of selected objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classes/line.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "model/event.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "platform/src/gdi_entry.h"
#include "platform/testing.h"
#include "tests/tools/tools_testing.h"
#include "tools/sel.h"
#include "view/vwevent.h"
#include "view/vwview.h"

namespace {

using tools_testing::Tools;

// Counts the selection-updated events. It sits outside the fixture because the event handler is a
// lambda without captures, so SetUp must zero it for each test.
int32_t updates = 0;

class Sel : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    // The seams are saved before selConnect and put back only after selClose, so whatever a test
    // or the connection changes in them does not reach the next test.
    savedObj = objSeams;
    savedLayer = layerViewSeams;
    // With no step of its own the clock moves only through ticks(), which lets the blink test
    // count exact ticks.
    platform::testing::setClockStep(0);
    hitRadInit();
    selInit();
    selConnect();
    updates = 0;
    eventInstall(0xFFFFFFFFu, static_cast<uint32_t>(kEvSelectionUpdated), [](int32_t, void*) { ++updates; });
    vwRedrawViewNow(vwGetCurView());
  }
  void TearDown() override {
    selClose();
    selIdleSeamsReset();
    objSeams = savedObj;
    layerViewSeams = savedLayer;
    // The view's idle hook gets an empty function, so nothing calls into the selection once it is
    // closed.
    vwSelIdleSeam.selIdle = [](int32_t) {};
    vwEventReset();
    Tools::TearDown();
  }
  ObjSeams savedObj{};
  LayerViewSeams savedLayer{};
  // A horizontal line from pixel x 100 to 200 on row y, mapped to world points through the current
  // view and put in the sheet's sieve.
  GObj* segment(int32_t y) {
    const int32_t a[2] = {100, y}, b[2] = {200, y};
    double p[3], q[3];
    vwScreenToWPlane(a, p);
    vwScreenToWPlane(b, q);
    GObj* o = lineMake(p, q);
    sieveInsert(m->sieve, o);
    return o;
  }
  // A copy of the window's pixels, width values from each row, so two copies can be compared
  // whole. It is empty when the window has no store.
  std::vector<uint32_t> store() const {
    const platform::gdi::Surface* s = platform::gdi::windowStore(windows.back());
    if (!s) return {};
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < s->height; ++y) px.insert(px.end(), s->row(y), s->row(y) + s->width);
    return px;
  }
  // A tick is 16 ms of the virtual clock, so 20 ticks advance it by 320 ms.
  static void ticks(uint32_t n) { platform::testing::advanceClock(16ull * n); }
};

TEST_F(Sel, SelectedObjectsBlinkEveryTwentyTicks) {
  GObj* o = segment(100);
  segment(120);
  objDraw(o);
  const std::vector<uint32_t> plain = store();
  objSelect(o, 1);
  EXPECT_TRUE(selChanged());
  selBySet(kSelByBlink, true);
  selIdle(2);  // the command ends: the flag is cleared and the blink restarts
  EXPECT_FALSE(selChanged());
  EXPECT_EQ(updates, 1);
  objDraw(o);
  const std::vector<uint32_t> selected = store();
  struct Step {
    uint32_t ticks;
    int32_t drawn;
    int32_t phaseAfter;
  };
  // Phase 0 draws the object as it is, phase 1 in the inverted colour.
  const Step steps[] = {{19, 0, 0}, {1, 1, 1}, {19, 0, 1}, {1, 1, 0}, {20, 1, 1}};
  std::vector<std::vector<uint32_t>> seen;
  for (const Step& s : steps) {
    ticks(s.ticks);
    selBlink(0);
    EXPECT_EQ(selBlinkDrawn(), s.drawn) << s.ticks;
    EXPECT_EQ(selBlinkPhase(), s.phaseAfter);
    if (s.drawn) seen.push_back(store());
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], selected);
  EXPECT_NE(seen[1], selected);
  // The inverted frame must also differ from the unselected one, or a blink that merely dropped
  // the highlight would pass.
  EXPECT_NE(seen[1], plain);
  EXPECT_EQ(seen[2], selected);
}

TEST_F(Sel, WithoutTheBlinkBitNothingBlinks) {
  GObj* o = segment(100);
  objSelect(o, 1);
  selIdle(2);
  const std::vector<uint32_t> before = store();
  // Each round lets a full blink interval pass, so only the unset bit can keep the object from
  // being drawn.
  for (int i = 0; i < 5; ++i) {
    ticks(20);
    selBlink(0);
    EXPECT_EQ(selBlinkDrawn(), 0);
  }
  EXPECT_EQ(store(), before);
}

TEST_F(Sel, ModelAndLayerEventsMarkTheSelectionChanged) {
  struct Case {
    int32_t code;
    bool marks;
  };
  const Case cases[] = {{0x01030005, true}, {0x00020001, true}, {0x01040005, false}, {0x101, false}};
  for (const Case& c : cases) {
    // Clears the flag left by the previous case, so that a mark can come only from this case's
    // event.
    selIdle(2);
    ASSERT_FALSE(selChanged());
    eventBroadcast(c.code, nullptr);
    EXPECT_EQ(selChanged(), c.marks) << std::hex << c.code;
  }
  // Idle upkeep leaves the flag for the end of the command.
  aResetSelection();
  // Taken after the loop, whose selIdle(2) calls may have raised the count themselves.
  const int32_t before = updates;
  selIdle(0);
  EXPECT_TRUE(selChanged());
  EXPECT_EQ(updates, before);
}

TEST_F(Sel, SelectByBuiltIns) {
  struct Case {
    const char* set;
    const char* get;
    uint16_t bit;
  };
  const Case cases[] = {{"aSetSelectByBlink", "aGetSelectByBlink", kSelByBlink},
                        {"aSetSelectByColor", "aGetSelectByColor", kSelByColor},
                        {"aSetSelectByStyle", "aGetSelectByStyle", kSelByStyle},
                        {"aSetSelectByWeight", "aGetSelectByWeight", kSelByWeight}};
  // Colour is the only bit set at the start, which is why the blink test has to turn its own on.
  EXPECT_EQ(selByGet(), kSelByColor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Both values are tried because colour starts out set: true alone would not show that its
    // setter does anything.
    for (bool on : {true, false}) {
      ASSERT_EQ(feExecute((std::string(on ? "true " : "false ") + c.set + " " + c.get).c_str()), 0);
      EXPECT_EQ(fePopBool() != 0, on);
      EXPECT_EQ((selByGet() & c.bit) != 0, on);
    }
  }
}

TEST_F(Sel, HitRadiusWithoutADocumentIsTheDefault) {
  struct Case {
    int32_t set;
    int32_t got;
  };
  // The radius is held to 1 through 1000: 0 and -4 become 1, and 5000 becomes 1000.
  const Case cases[] = {{12, 12}, {0, 1}, {-4, 1}, {5000, 1000}};
  ASSERT_EQ(feExecute("aHitRad"), 0);
  int32_t r = 0;
  ASSERT_EQ(feLongPop(&r), 0);
  EXPECT_EQ(r, kHitRadDefault);
  for (const Case& c : cases) {
    ASSERT_EQ(feExecute((std::to_string(c.set) + " aSetHitRad aHitRad").c_str()), 0);
    ASSERT_EQ(feLongPop(&r), 0);
    EXPECT_EQ(r, c.got) << c.set;
    // The object classes read the radius through this seam and must get the same clamped value.
    EXPECT_EQ(classToolSeams.hitRadius(), c.got);
  }
}

TEST_F(Sel, EnumeratorsOfSelectedObjects) {
  GObj* a = segment(100);
  GObj* b = segment(110);
  segment(120);
  objSelect(a, 1);
  // Sets only the point flag, leaving b unselected as a whole: "selected" then finds a alone,
  // while "ptselected" finds both a and b. The third line counts in neither.
  b->flags |= kGobjPtsSelected;
  auto count = [](const char* name) {
    int32_t n = 0;
    grpEnum(name, static_cast<int32_t>(std::strlen(name)),
            [](GObj*, void* d) {
              ++*static_cast<int32_t*>(d);
              return 0;
            },
            &n);
    return n;
  };
  EXPECT_EQ(count("selected"), 1);
  EXPECT_EQ(count("ptselected"), 2);
}

TEST_F(Sel, TheSelectBuiltInTogglesEveryMember) {
  GObj* a = segment(100);
  FeObj g;
  feFobMake(&g, grpObj(a));
  ASSERT_EQ(fePushOpStack(&g), 0);
  // Releases only the local reference; the group on the operand stack stays usable for the calls
  // below.
  feFree(&g);
  // The dup keeps a second reference to the group for the next call. Mode 1 selects the member,
  // and mode 2 then flips it back to unselected.
  ASSERT_EQ(feExecute("dup 1 aSelect"), 0);
  EXPECT_TRUE(a->flags & kGobjSelected);
  ASSERT_EQ(feExecute("2 aSelect"), 0);
  EXPECT_FALSE(a->flags & kGobjSelected);
}

}  // namespace
