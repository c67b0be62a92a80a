// Object drawing: the filters, the deferred lists and their one redraw per
// sheet event, view drawing with its break polling and budget, and the
// layer-priority order.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "tests/view/vwdraw_testing.h"

using namespace vwdraw_testing;

namespace {

using Filters = DrawDoc;

// Every row sends a fresh segment through both objDraw and objDrawGL, and the expected count holds
// for both messages, so the two paths must filter alike.
TEST_F(Filters, EachFilterKeepsAnObjectFromBeingDrawn) {
  Model* m = model();
  Sheet* s = sheet(m);
  View* cur = s->draftView;
  const int32_t shown = layer("Shown");
  const int32_t hidden = layer("Hidden", true);
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t viewNo;
    uint32_t drawFlags;
    bool clumpHiding;
    int32_t layer;  // -1 shown, -2 hidden
    int32_t mode;
    int drawn;
  } cases[] = {
      {"plain", 0, 0, 0, false, -1, kGxCopy, 1},
      {"hidden", kGobjHidden, 0, 0, false, -1, kGxCopy, 0},
      {"bound to the current view", 0, 2, 0, false, -1, kGxCopy, 1},
      {"bound to another view", 0, 3, 0, false, -1, kGxCopy, 0},
      {"queued", kGobjDamagePending, 0, 0, false, -1, kGxCopy, 0},
      {"queued, flag 0x2", kGobjDamagePending, 0, kVwDrawDeferred, false, -1, kGxCopy, 1},
      {"hidden layer, hiding off", 0, 0, 0, false, -2, kGxCopy, 1},
      {"hidden layer, hiding on", 0, 0, 0, true, -2, kGxCopy, 0},
      {"hidden layer, hiding on, erasing", 0, 0, 0, true, -2, kGxErase, 1},
      {"shown layer, hiding on", 0, 0, 0, true, -1, kGxCopy, 1},
  };
  // The rows' viewNo is matched against this number: 2 is drawn, 3 is not, and 0 ties the object
  // to no view.
  cur->number = 2;
  vwSetCurView(cur);
  for (const Case& c : cases) {
    counts = Counts{};
    TSeg* t = segment(0, 0, 1, 1);
    t->g.flags = c.flags;
    t->g.viewNo = c.viewNo;
    t->g.layer = static_cast<uint8_t>(c.layer == -2 ? hidden : shown);
    vwDrawFlags(c.drawFlags);
    layerSetClump(c.clumpHiding);
    gxMode(c.mode);
    objDraw(&t->g);
    objDrawGL(&t->g);
    EXPECT_EQ(counts.msgs[objmDraw], c.drawn) << c.what;
    EXPECT_EQ(counts.msgs[objmDrawGL], c.drawn) << c.what;
    delete t;
  }
  gxMode(kGxCopy);
  EXPECT_EQ(vwGetCurViewNo(), 2);
  EXPECT_EQ(vwGetCurModelNo(), 2);
}

TEST_F(Filters, FlagsAreReadWithBit0x8000AndReachTheObjectModel) {
  // vwDrawFlags stores its argument and returns the flags that stood before, hence 0 here. With
  // kVwDrawFlagsRead in the argument it only returns them: the kVwDrawNoMarkers passed along with
  // it below is not stored, as the seam's answer shows.
  EXPECT_EQ(vwDrawFlags(kVwDrawOwnColors | kVwDrawDeferred), 0u);
  EXPECT_EQ(vwDrawFlags(kVwDrawFlagsRead), kVwDrawOwnColors | kVwDrawDeferred);
  EXPECT_EQ(vwDrawFlags(kVwDrawFlagsRead | kVwDrawNoMarkers), kVwDrawOwnColors | kVwDrawDeferred);
  EXPECT_TRUE(viewSeams.objectColors());
  EXPECT_EQ(gxSeams.drawFlags(), kVwDrawOwnColors | kVwDrawDeferred);
  vwDrawFlags(0);
  EXPECT_FALSE(viewSeams.objectColors());
  vwSetPreviewFlag(1);
  EXPECT_EQ(vwGetPreviewFlag(), 1);
}

TEST_F(Filters, AnotherMatrixBecomesTheOutputTransformWithANewSerial) {
  // The scale of 5 expected below is the length of the first row's leading three numbers, (0, 4,
  // 3): the root of 16 + 9. The second row's would give 2.
  double m[16] = {0, 4, 3, 1, 2, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  double* before = vwGetCurOut();
  const uint32_t serial = ctmGetSerial();
  vwSetCurOut(m);
  // The same pointer comes back, so the transform is used in place and not copied; the array has
  // to live as long as it is current.
  EXPECT_EQ(vwGetCurOut(), m);
  EXPECT_NE(ctmGetSerial(), serial);
  EXPECT_EQ(vwGetCurOutScale(), 5.0);
  // A push and pop come back to it.
  ctmPush();
  ctmPop();
  EXPECT_EQ(vwGetCurOut(), m);
  // m is a local array, so the earlier transform has to be current again before the test returns
  // and the fixture closes the modules.
  vwSetCurOut(before);
  EXPECT_EQ(vwGetCurOutScale(), 1.0);
}

// ---- Deferred drawing -------------------------------------------------------------------

using Deferred = DrawDoc;

TEST_F(Deferred, AHundredUpdatesGiveOneChangeAndOneDrawPerViewOfTheModel) {
  Model* m = model();
  Model* other = model();
  Sheet* a = sheet(m);
  Sheet* b = sheet(m);
  View* plain = view(b, m);
  // Shaded in perspective: left to its renderer.
  View* shaded = view(b, m);
  shaded->renderMode = 2;
  shaded->perspective = 1;
  sheet(other);
  TSeg* t = stored(m, 0, 0, 10, 10);
  // objUpdate is given no model, so a view of the segment's model is made current first; the entry
  // is then found in m->deferred.
  vwSetCurView(a->draftView);
  for (int i = 0; i < 100; ++i) objUpdate(&t->g, 0);
  EXPECT_EQ(CountGroup(m->deferred), 1);
  EXPECT_EQ(t->g.flags & (kGobjDamagePending | kGobjChanged), kGobjDamagePending | kGobjChanged);
  EXPECT_EQ(aDrawDeferList(), 0);
  EXPECT_EQ(counts.msgs[objmChanged], 1);
  // The three views of the model (two draft views and one more), none of the other.
  ASSERT_EQ(counts.msgs[objmDraw], 3);
  std::vector<int32_t> numbers;
  for (const Drawn& d : counts.drawn) numbers.push_back(d.viewNo);
  std::sort(numbers.begin(), numbers.end());
  std::vector<int32_t> want{a->draftView->number, plain->number, b->draftView->number};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(numbers, want);
  EXPECT_EQ(m->deferred, nullptr);
  EXPECT_EQ(t->g.flags & (kGobjDamagePending | kGobjChanged), 0);
  EXPECT_EQ(t->g.head.ref, 1);  // the index's alone
  // Nothing queued, nothing drawn.
  counts = Counts{};
  EXPECT_EQ(aDrawDeferList(), 0);
  EXPECT_EQ(counts.msgs[objmDraw], 0);
}

TEST_F(Deferred, ObjectsDrawnAloneAndTogether) {
  Model* m = model();
  Sheet* a = sheet(m);
  vwSetCurView(a->draftView);
  TSeg* together = stored(m, 0, 0, 1, 1);
  TSeg* alone = stored(m, 2, 2, 3, 3);
  alone->g.flags |= kGobjDrawAlone;
  std::vector<std::string> feedback;
  static std::vector<std::string>* steps = &feedback;
  vwSnapFeedbackSeams.erase = [] { steps->push_back("erase"); };
  vwSnapFeedbackSeams.redraw = [] { steps->push_back("redraw"); };
  counts.onDraw = [](TSeg* t) { steps->push_back(t->p0[0] == 0 ? "together" : "alone"); };
  EXPECT_EQ(objDrawDeferred(&together->g), 0);
  EXPECT_EQ(objDrawDeferred(&alone->g), 0);
  EXPECT_EQ(objDrawDeferred(&alone->g), 0);  // queued once
  EXPECT_EQ(CountGroup(m->deferred), 2);
  aDrawDeferList();
  // Snap feedback is erased once before the list and redrawn once after it, not around each
  // object; the object with kGobjDrawAlone follows the one drawn in the ordinary way.
  EXPECT_EQ(feedback, (std::vector<std::string>{"erase", "together", "alone", "redraw"}));
  EXPECT_EQ(counts.msgs[objmChanged], 0);  // queued, not changed
}

TEST_F(Deferred, AnObjectTakenOffIsNotDrawnAndIsReleasedWithTheList) {
  Model* m = model();
  vwSetCurView(sheet(m)->draftView);
  TSeg* t = segment(0, 0, 1, 1);
  objUpdate(&t->g, 0);
  EXPECT_EQ(t->g.head.ref, 1);  // the list's
  drawDeferredDelete(&t->g);
  aDrawDeferList();
  EXPECT_EQ(counts.msgs[objmDraw], 0);
  // The list held the one reference, so releasing it makes tdrawMethod delete the segment on
  // objmFree. t must not be read from here on.
  EXPECT_EQ(counts.frees, 1);
}

TEST_F(Deferred, TheSwitchQueuesNothingAndGroupsAreRefused) {
  Model* m = model();
  vwSetCurView(sheet(m)->draftView);
  TSeg* t = stored(m, 0, 0, 1, 1);
  // While the switch is nonzero, objDrawDeferred queues nothing and returns the switch's value, so
  // a caller can tell this 5 from the 0 of a queued object.
  disableDrawingDeferlist(5);
  EXPECT_EQ(objDrawDeferred(&t->g), 5);
  EXPECT_EQ(m->deferred, nullptr);
  disableDrawingDeferlist(0);

  grpBegin();
  grpAdd(&t->g);
  Group* g = grpEnd();
  // A Group gets into the single-object calls through a cast. Each of the three panics with its
  // own name and leaves the queue and the member's flags untouched; gxtest collects the messages,
  // so the test goes on.
  objUpdate(reinterpret_cast<GObj*>(g), 0);
  objDrawDeferred(reinterpret_cast<GObj*>(g));
  drawDeferredDelete(reinterpret_cast<GObj*>(g));
  EXPECT_EQ(gxtest::panics(), (std::vector<std::string>{"glist in objUpdate", "glist in objDrawDeferred",
                                                        "glist in drawDeferredDelete"}));
  EXPECT_EQ(m->deferred, nullptr);
  EXPECT_EQ(t->g.flags & kGobjDamagePending, 0);
  // The list forms queue every member.
  objUpdateList(g, 0);
  EXPECT_EQ(CountGroup(m->deferred), 1);
  grpFree(g);
}

TEST_F(Deferred, AModelNoWindowedViewShowsHearsOfItsChangesButIsNotDrawn) {
  Model* shown = model();
  Model* unshown = model();
  sheet(shown);
  Sheet* hidden = sheet(unshown, 0);
  TSeg* t = stored(unshown, 0, 0, 1, 1);
  vwSetCurView(hidden->draftView);
  objUpdate(&t->g, 0);
  vwSetCurView(doc->sheets->draftView);
  aDrawDeferList();
  // objmChanged goes out once for the changed object and does not depend on a view. The queue's
  // reference and the pending bit go as well, which leaves the index's reference.
  EXPECT_EQ(counts.msgs[objmChanged], 1);
  EXPECT_EQ(counts.msgs[objmDraw], 0);
  EXPECT_EQ(unshown->deferred, nullptr);
  EXPECT_EQ(t->g.head.ref, 1);
  EXPECT_EQ(t->g.flags & kGobjDamagePending, 0);
}

TEST_F(Deferred, TheListLeavesItsModelAndViewCurrent) {
  Model* first = model();
  Model* second = model();
  Sheet* a = sheet(first);
  Sheet* b = sheet(second);
  vwSetCurView(b->draftView);
  objUpdate(&stored(second, 0, 0, 1, 1)->g, 0);
  vwSetCurView(a->draftView);
  // The flush moves to the second model, whose queue it empties, and does not go back to a's view,
  // so a caller that needs its own view has to set it again afterwards.
  aDrawDeferList();
  EXPECT_EQ(vwGetCurView(), b->draftView);
  EXPECT_EQ(vwGetCurModel(), second);
}

// ---- View drawing ------------------------------------------------------------------------

using ViewDrawing = DrawDoc;

TEST_F(ViewDrawing, ABreakLeavesTheRestUndrawnAndIsLogged) {
  Model* m = model();
  Sheet* s = sheet(m);
  for (int i = 0; i < 10; ++i) stored(m, i * 10, 5, i * 10 + 5, 10);
  // The clock stands still except when a draw moves it, so the polls depend on the objects drawn
  // and not on the machine's speed.
  platform::testing::setClockStep(0);
  // Every object takes 31 ticks, so each one is followed by a poll.
  counts.onDraw = [](TSeg*) { platform::testing::advanceClock(31 * 16); };
  static int polls;
  polls = 0;
  // The fourth poll reports a break. Polls follow draws one to one here, so four of the ten
  // segments are drawn and six are left.
  objSeams.checkAttn = [] { return ++polls == 4; };
  std::vector<int32_t> events;
  static std::vector<int32_t>* seen = &events;
  eventInstall(0xFFFFFFFF, kEvViewDrawn, [](int32_t code, void*) { seen->push_back(code); });
  vwDrawView(s->draftView, 0);
  EXPECT_EQ(counts.msgs[objmDraw], 4);
  EXPECT_NE(logged.find("interrupt"), std::string::npos);
  // With a budget of 0 the event is sent even when a break cut the drawing short.
  EXPECT_EQ(events, std::vector<int32_t>{kEvViewDrawn});
  // A negative budget polls the same, without the event.
  counts = Counts{};
  counts.onDraw = [](TSeg*) { platform::testing::advanceClock(31 * 16); };
  polls = 0;
  vwDrawView(s->draftView, -1);
  EXPECT_EQ(counts.msgs[objmDraw], 4);
  EXPECT_EQ(events.size(), 1u);
  platform::testing::setClockStep(1);
}

TEST_F(ViewDrawing, APositiveBudgetSkipsWhatIsLeft) {
  Model* m = model();
  Sheet* s = sheet(m);
  for (int i = 0; i < 10; ++i) stored(m, i * 10, 5, i * 10 + 5, 10);
  platform::testing::setClockStep(0);
  // Each draw takes 2 ticks of a budget of 5: after the second segment 4 are spent and drawing
  // goes on, after the third 6, so the remaining seven are skipped.
  counts.onDraw = [](TSeg*) { platform::testing::advanceClock(2 * 16); };
  objSeams.checkAttn = [] { return true; };  // never asked under a budget
  vwDrawView(s->draftView, 5);
  EXPECT_EQ(counts.msgs[objmDraw], 3);
  EXPECT_EQ(logged.find("interrupt"), std::string::npos);
  platform::testing::setClockStep(1);
}

TEST_F(ViewDrawing, OnlyObjectsMeetingTheRectangleAreDrawnAndAnEmptyOneDrawsNothing) {
  Model* m = model();
  Sheet* s = sheet(m, 100, 80);
  TSeg* in = stored(m, 10, 10, 20, 20);
  stored(m, 500, 500, 520, 520);
  vwDrawView(s->draftView, -1);
  ASSERT_EQ(counts.drawn.size(), 1u);
  EXPECT_EQ(counts.drawn[0].obj, in);

  counts = Counts{};
  Sheet* flat = sheet(m, 100, 0);
  vwDrawView(flat->draftView, -1);
  EXPECT_EQ(counts.msgs[objmDraw], 0);
  GxRect r{1, 1, 1, 1};
  HWND w{};
  EXPECT_EQ(vwViewDrawBox(flat->draftView, &r, &w), -1);
  EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom), std::make_tuple(0, 0, 0, 0));
  EXPECT_EQ(vwViewDrawBox(nullptr, &r, &w), -1);
  ASSERT_EQ(vwViewDrawBox(s->draftView, &r, &w), 0);
  EXPECT_EQ(w, s->window);
  EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom), std::make_tuple(0, 0, 100, 80));
}

// ---- Layer priority ------------------------------------------------------------------------

using Priority = DrawDoc;

// Listed layers are drawn last, with the first name on top; the rest come before them in falling
// name order. In [(C) 7 (A) (C)] the number is passed over and the repeated C changes nothing, so
// objects on B, C, A, C are drawn B, A, C, C.
TEST_F(Priority, TheListPutsListedLayersOnTopInItsOrder) {
  const int32_t a = layer("A"), b = layer("B"), c = layer("C");
  const uint8_t missing = 77;  // no entry: sorted under ""
  struct Case {
    const char* script;  // sets the list; null: none
    int32_t status;
    std::vector<int32_t> layers;  // of the objects, in the order given
    std::vector<int32_t> drawn;   // the layers drawn, first to last
  } cases[] = {
      {nullptr, 0, {b, a, c}, {c, b, a}},
      {"[(Z)]", 0, {b, a, c}, {c, b, a}},
      {"[(C)]", 0, {b, a, c}, {b, a, c}},
      {"[(B) (A)]", 0, {c, a, b}, {c, a, b}},
      {"[(C) 7 (A) (C)]", 0, {b, c, a, c}, {b, a, c, c}},
      {"[(A)]", 0, {missing, b, a}, {b, missing, a}},
      {"[]", 1, {b, a, c}, {c, b, a}},
  };
  for (const Case& k : cases) {
    // The list lasts from row to row, so the row without a script has to come first; later it
    // would run under the previous row's list.
    if (k.script) {
      ASSERT_EQ(feExecute((std::string(k.script) + " aSetDrawLayerPriority").c_str()), 0) << k.script;
      EXPECT_EQ(feStackPeek(feOperandStack, 0)->i, k.status) << k.script;
      feStackClear(feOperandStack);
    }
    std::vector<TSeg*> segs;
    std::vector<GObj*> objs;
    for (int32_t l : k.layers) {
      segs.push_back(segment(0, 0, 1, 1));
      segs.back()->g.layer = static_cast<uint8_t>(l);
      objs.push_back(&segs.back()->g);
    }
    layerSortDrawList(objs.data(), static_cast<int32_t>(objs.size()));
    std::vector<int32_t> drawn;
    // The sorted array is drawn from its end to its start, so it is read backwards to get the
    // drawing order.
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) drawn.push_back((*it)->layer);
    EXPECT_EQ(drawn, k.drawn) << (k.script ? k.script : "no list");
    for (TSeg* t : segs) delete t;
  }
  layerSortDrawList(nullptr, 0);
  EXPECT_EQ(gxtest::panics(), std::vector<std::string>{"layerSortDrawList: tried to sort empty array!"});
  FeObj five;
  feMakeInt(&five, 5);
  int32_t status = -1;
  EXPECT_EQ(aSetDrawLayerPriority(&five, &status), FE_TYPECHECK);
}

TEST_F(Priority, AViewDrawsSortedOnlyBetweenStartAndEnd) {
  const int32_t a = layer("A"), b = layer("B");
  Model* m = model();
  Sheet* s = sheet(m);
  stored(m, 0, 0, 5, 5, static_cast<uint8_t>(b));
  stored(m, 10, 10, 15, 15, static_cast<uint8_t>(a));
  stored(m, 20, 20, 25, 25, static_cast<uint8_t>(b));
  auto drawnLayers = [&] {
    counts = Counts{};
    vwDrawView(s->draftView, -1);
    std::vector<int32_t> out;
    for (const Drawn& d : counts.drawn) out.push_back(d.obj->g.layer);
    return out;
  };
  // pop drops the status that aSetDrawLayerPriority leaves. A is not listed and goes underneath,
  // so the segments stored as B, A, B are drawn A, B, B.
  ASSERT_EQ(feExecute("[(B)] aSetDrawLayerPriority pop aStartLayerSortDraw"), 0);
  EXPECT_EQ(drawnLayers(), (std::vector<int32_t>{a, b, b}));
  EXPECT_EQ(vwGetDrawSortFn(), layerSortDrawList);
  ASSERT_EQ(feExecute("aEndLayerSortDraw"), 0);
  EXPECT_FALSE(vwGetDrawSortOn());
  // Without sorting, the order is whatever the spatial index gives, so only the number drawn is
  // checked.
  EXPECT_EQ(drawnLayers().size(), 3u);
}

}  // namespace
