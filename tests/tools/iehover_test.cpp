// The hover snap assistant over the test sheet: its steps, the gate, Ctrl
// and Shift, a press handed to "onKey", the saved states, its built-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classes/line.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/sieve.h"
#include "platform/testing.h"
#include "platform/win/user.h"
#include "tests/tools/dafeed_testing.h"
#include "tools/dafeed.h"
#include "tools/iehover.h"
#include "tools/snap.h"
#include "view/docdata.h"
#include "view/vwdraw.h"
#include "view/vwevent.h"
#include "view/vwview.h"

namespace {

class Hover : public dafeed_testing::Feedback {
 protected:
  // The base fixture comes first, since the pixel conversion and the insertion need its document.
  // The onKey defined here records its operands: the text is on top of the stack, so it is stored
  // before the code.
  void SetUp() override {
    Feedback::SetUp();
    ieHoverConnect();
    ieRunInit();
    ieXTrackInit();
    ASSERT_EQ(feExecute("/onKey { /keyText exch def /keyCode exch def } def"), 0);
    const int32_t a[2] = {100, 100}, b[2] = {140, 100};
    vwScreenToWPlane(a, start);
    vwScreenToWPlane(b, end);
    GObj* o = lineMake(start, end);
    sieveInsert(m->sieve, o);
  }
  // The hover assistant is closed while the document still exists; the base fixture closes that
  // afterwards.
  void TearDown() override {
    ieHoverClose();
    vwEventReset();
    Feedback::TearDown();
  }
  static void step(int32_t x, int32_t y) {
    const int32_t at[2] = {x, y};
    ieHoverStep(at);
  }
  // Win32 changes the key state a thread sees as it takes the key messages from its queue, so each
  // press or release in a test needs this before the next step.
  static void pump() {
    MSG msg;
    while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  void expectAtEnd() const {
    double p[3];
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the unset point from
    // being compared.
    ASSERT_EQ(ieHoverPoint(p), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], end[k], 1e-9);
  }
  double start[3], end[3];
};

TEST_F(Hover, AStepSnapsAndShowsTheFeedback) {
  ASSERT_EQ(feExecute("(e) aIERunStr"), 0);
  ASSERT_TRUE(ieHoverFlags() & kIeRunning);
  // Two pixels left of the line's end and one below it, so a snapped point differs from the raw
  // one.
  step(138, 101);
  EXPECT_EQ(ieHoverFlags(), kIeRunning | kIeShown | kIeValid);
  EXPECT_STREQ(daFeedbackLabel(), "endpoint");
  expectAtEnd();
  ASSERT_EQ(feExecute("aIEGetPoint"), 0);
  std::vector<double> got = popReals();
  ASSERT_EQ(got.size(), 3u);
  // Dropped: no point, nothing shown.
  ieDropPoint();
  // Dropping clears the shown and valid flags but the assistant keeps running; only aIEOff stops
  // it.
  EXPECT_EQ(ieHoverFlags(), kIeRunning);
  EXPECT_EQ(daFeedbackFlags(), 0u);
  ASSERT_EQ(feExecute("aIEOff"), 0);
  EXPECT_EQ(ieHoverFlags(), 0);
}

TEST_F(Hover, CtrlAndShiftSnapWithTheDefaultString) {
  ieSetHoverString("n", 1);
  ieRun(nullptr, nullptr);
  step(138, 101);
  EXPECT_EQ(snapState()->code, 'n');
  platform::testing::keyDown(VK_CONTROL);
  platform::testing::keyDown(VK_SHIFT);
  pump();
  // With both keys down the default string replaces "n", and the same position now gives the
  // endpoint.
  step(138, 101);
  EXPECT_EQ(snapState()->code, 'e');
  expectAtEnd();
  platform::testing::keyUp(VK_SHIFT);
  pump();
  step(138, 101);  // Ctrl alone is not enough
  EXPECT_EQ(snapState()->code, 'n');
  platform::testing::keyUp(VK_CONTROL);
  pump();
}

TEST_F(Hover, TheGateDecides) {
  struct Case {
    const char* proc;
    bool snapped;
  };
  // A gate that answers true holds the snap back; false lets it through, and so does a result that
  // is no boolean, such as 7.
  const Case cases[] = {{"{ true }", false}, {"{ false }", true}, {"{ 7 }", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    ASSERT_EQ(feExecute((std::string(c.proc) + " (e) aXTrackStr").c_str()), 0);
    step(138, 101);
    EXPECT_EQ(ieHasPoint(), c.snapped);
    if (c.snapped) expectAtEnd();
  }
}

TEST_F(Hover, APressRunsOnKeyFromTheSnappedPoint) {
  ASSERT_EQ(feExecute("(e) aIERunStr"), 0);
  step(138, 101);
  const VwClickHook click = vwGetPointProc();
  ASSERT_NE(click.fn, nullptr);
  // Pressed elsewhere: snapped there again, and taken as the last point.
  const int32_t at[2] = {139, 100};
  // Called as the view would call it for a click. The press is at x = 139, yet the last point must
  // be the end at 140.
  click.fn(at, nullptr);
  ASSERT_EQ(feExecute("keyCode keyText length"), 0);
  int32_t n = -1, code = 0;
  // The length was pushed last, so it is popped first. It starts at -1 so that the expected 0 has
  // to come from the stack.
  ASSERT_EQ(feLongPop(&n), 0);
  ASSERT_EQ(feLongPop(&code), 0);
  EXPECT_EQ(code, kIeClickKey);
  EXPECT_EQ(n, 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ieLast().point[k], end[k], 1e-9);
  // Restarted: the hooks are back.
  EXPECT_TRUE(ieHoverFlags() & kIeRunning);
  EXPECT_NE(vwGetPointProc().fn, nullptr);
}

TEST_F(Hover, SavedStatesNest) {
  ASSERT_EQ(feExecute("(em) aIERunStr"), 0);
  // Pushing saves the state and also stops the assistant. The string set to "v" meanwhile must not
  // survive the pop, which brings back "em", the running flag and the snap state's own string.
  ASSERT_EQ(feExecute("aIEPush"), 0);
  EXPECT_EQ(ieHoverFlags(), 0);
  EXPECT_EQ(ieHoverDepth(), 1);
  ASSERT_EQ(feExecute("(v) aIESetStr aIEGetStr"), 0);
  FeObj v;
  fePopOpStack(&v);
  const char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(feValText(&v, &text, &length), 0);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "v");
  feFree(&v);
  ASSERT_EQ(feExecute("aIEPop"), 0);
  EXPECT_EQ(ieHoverFlags(), kIeRunning);
  EXPECT_STREQ(ieHoverString(), "em");
  EXPECT_STREQ(snapState()->snapStr, "em");
  // Nothing pushed: nothing changes.
  ASSERT_EQ(feExecute("aIEPop"), 0);
  EXPECT_EQ(ieHoverFlags(), kIeRunning);
}

TEST_F(Hover, LongStringsAreCutAndAStarIsTheDefault) {
  // All 36 characters are offered, and what is kept stops at kIeStrMax.
  ieSetHoverString("abcdefghijklmnopqrstuvwxyz0123456789", 36);
  EXPECT_EQ(std::strlen(ieHoverString()), static_cast<size_t>(kIeStrMax));
  ASSERT_EQ(feExecute("aIERun"), 0);
  // Run without a string, the assistant keeps the star as it is, while the snap state receives the
  // default string it stands for.
  EXPECT_STREQ(ieHoverString(), "*");
  EXPECT_STREQ(snapState()->snapStr, kSnapDefaultString);
}

}  // namespace
