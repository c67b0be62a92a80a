// Input tracking: clicks and drags into the point buffer, its limits, the
// step function's calls, nesting, the count announcements and the built-ins.
#include <gtest/gtest.h>

#include <cmath>

#include "classes/classesc.h"
#include "tests/tools/tools_testing.h"
#include "tools/ietrack.h"

namespace {

using tools_testing::Tools;

// The two vectors grow together in recordStep, so index i of both belongs to the same call.
struct Steps {
  std::vector<int32_t> counts;
  std::vector<int32_t> flags;
};

// Plugs into ieTrack as its step function. The tracker passes `data` back untouched, so every call
// must hand over a Steps that outlives the tracking.
int recordStep(IePoint*, int32_t count, const IePoint*, int32_t flag, void* data) {
  auto* s = static_cast<Steps*>(data);
  s->counts.push_back(count);
  s->flags.push_back(flag);
  return 0;
}

constexpr int32_t kPress[2] = {100, 100};

// Positions are given as offsets from the press, so at(8, 0) is (108, 100) and its first number is
// the distance dragged in x.
POINT at(int32_t dx, int32_t dy) { return POINT{kPress[0] + dx, kPress[1] + dy}; }

// With a minimum of two, the distance from the press decides the entry count: an offset of 7 in
// both axes still leaves one entry, while 8 in a single axis, in either direction, leaves two.
TEST_F(Tools, ClickOrDragFromAnEmptyBufferWithMinimumTwo) {
  struct Case {
    const char* what;
    int32_t dx, dy;
    int32_t entries;
  } cases[] = {
      {"click", 0, 0, 1},
      {"7 px in x and y is a click", 7, 7, 1},
      {"8 px in x is a drag", 8, 0, 2},
      {"8 px in y is a drag", 0, -8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must start from an empty buffer, or entries of the case before would be counted
    // too.
    ieClear();
    Steps steps;
    queue({at(0, 0), at(c.dx, c.dy), at(c.dx, c.dy)});
    EXPECT_EQ(ieTrack(kPress, recordStep, &steps, 2, nullptr), 0);
    EXPECT_EQ(count(), c.entries);
    // Stops here when no step ran, since front() on an empty vector is undefined.
    ASSERT_FALSE(steps.counts.empty());
    EXPECT_EQ(steps.counts.front(), 1);
    EXPECT_EQ(steps.flags.front(), 0);
  }
}

// The buffer holds six entries. The sixth is still stored although the call returns -1, so -1
// alone does not tell a full buffer from a refused press; the count does (6 against 0).
TEST_F(Tools, TheSixthEntryEndsWithMinusOneAndASeventhPressEmptiesTheBuffer) {
  Steps steps;
  for (int i = 1; i <= 5; ++i) {
    queue({at(i, 0)});
    EXPECT_EQ(ieTrack(kPress, recordStep, &steps, 1, nullptr), 0) << i;
  }
  queue({at(6, 0)});
  EXPECT_EQ(ieTrack(kPress, recordStep, &steps, 1, nullptr), -1);
  EXPECT_EQ(count(), 6);
  // Drops what the first six presses logged, so the message found below can only come from the
  // seventh.
  vwdraw_testing::logged.clear();
  queue({at(7, 0)});
  EXPECT_EQ(ieTrack(kPress, recordStep, &steps, 1, nullptr), -1);
  EXPECT_NE(vwdraw_testing::logged.find("too many points in buffer"), std::string::npos) << vwdraw_testing::logged;
  EXPECT_EQ(count(), 0);
}

// Six queued positions give two steps: flag 0 for the press and flag 1 for the move to 20. The
// repeated positions give none.
TEST_F(Tools, TheStepRunsOnlyWhenThePointChanges) {
  Steps steps;
  // Press, hold still twice, move once and hold there.
  queue({at(0, 0), at(0, 0), at(0, 0), at(20, 0), at(20, 0), at(20, 0)});
  EXPECT_EQ(ieTrack(kPress, recordStep, &steps, 1, nullptr), 0);
  EXPECT_EQ(steps.flags, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(count(), 1);
}

// The object is static because the snap lambda must convert to a plain function pointer and so
// cannot capture a local.
TEST_F(Tools, AMovedEntryKeepsOneReferenceToItsSnappedObject) {
  // The snapper reports one object at every position.
  static GObj* target = nullptr;
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
  target = lineMake(p0, p1);
  objRef(target);  // the test's own
  trackSnapSeams.snap = [](SnapState* s) {
    vwScreenToWPlane(s->screen, s->point);
    s->obj = target;
    s->objCount = 1;
    s->code = 'e';
    return 0;
  };
  // Read after the test took its own reference, so the checks below measure just what the buffer
  // entry adds.
  const int32_t refs = target->head.ref;
  // Three different positions make the entry take the object again on each move; the count must
  // still end at refs + 1, which fails if a move adds a reference without giving back the old one.
  queue({at(0, 0), at(10, 0), at(20, 0)});
  Steps steps;
  EXPECT_EQ(ieTrack(kPress, recordStep, &steps, 1, nullptr), 0);
  EXPECT_EQ(entry(0).obj, target);
  EXPECT_EQ(entry(0).code, 'e');
  EXPECT_EQ(target->head.ref, refs + 1);
  ieClear();
  EXPECT_EQ(target->head.ref, refs);
  objDeRefT(&target);
}

TEST_F(Tools, ClearRestoresTheBufferANestedToolSaved) {
  Steps steps;
  queue({at(0, 0)});
  ieTrack(kPress, recordStep, &steps, 1, nullptr);
  queue({at(30, 0)});
  ieTrack(kPress, recordStep, &steps, 1, nullptr);
  ASSERT_EQ(count(), 2);
  // Kept to show that the restored buffer has its old contents, not just its old count: the nested
  // press lies at 50, this one at 30.
  const double second = entry(1).point[0];
  ieTrackMode(kIeModeNest);
  EXPECT_EQ(count(), 0);
  queue({at(50, 0)});
  ieTrack(kPress, recordStep, &steps, 1, nullptr);
  EXPECT_EQ(count(), 1);
  // The first clear ends the nested buffer and brings back the two saved entries; with nothing
  // left to restore, the second one empties the buffer.
  ieClear();
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(entry(1).point[0], second);
  ieClear();
  EXPECT_EQ(count(), 0);
}

// The hook puts each new count in front of the earlier ones, so the array reads backwards in time.
TEST_F(Tools, EveryCountChangeIsAnnouncedInOrder) {
  // Newest first.
  ASSERT_EQ(run("/states [ ] def /aOnState { [ exch states aload pop ] /states exch store } def"), 0);
  Steps steps;
  queue({at(0, 0), at(20, 0), at(30, 0)});  // a drag: the rubber band's first point, then the second
  ieTrack(kPress, recordStep, &steps, 2, nullptr);
  // aPtBufSetCnt adds to the count: the drag announces 1 and 2, then 2 + 3 = 5, 5 - 1 = 4, and the
  // clear announces 0.
  ASSERT_EQ(run("3 aPtBufSetCnt pop -1 aPtBufSetCnt pop aIEClear states"), 0);
  EXPECT_EQ(popReals(), (std::vector<double>{0, 4, 5, 2, 1}));
}

// aPtBufSetCnt leaves the previous count on the stack and keeps the new one within 0 to 6, so 3 -
// 10 gives 0 and 0 + 8 gives 6. A bad entry index answers -1, a bad coordinate index -2.
TEST_F(Tools, BufferBuiltins) {
  struct Case {
    const char* script;
    int rc;
    std::vector<double> out;  // left on the stack, bottom first
  } cases[] = {
      {"3 aPtBufSetCnt aPtBufCnt", 0, {0, 3}},
      {"3 aPtBufSetCnt pop -10 aPtBufSetCnt aPtBufCnt", 0, {3, 0}},
      {"8 aPtBufSetCnt pop aPtBufCnt", 0, {6}},
      {"1 aPtBufSetCnt pop 0 1 2.5 aIEPtSet 0 aIEPtGet aload pop", 0, {0, 2.5, 0}},
      {"6 0 1.0 aIEPtSet", -1, {}},
      {"-1 0 1.0 aIEPtSet", -1, {}},
      {"0 3 1.0 aIEPtSet", -2, {}},
      {"0 -1 1.0 aIEPtSet", -2, {}},
      {"6 aIEPtGet", -1, {}},
      {"-1 aIEPtGet", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ieClear();
    feStackClear(feOperandStack);
    EXPECT_EQ(run(c.script), c.rc);
    // For a failing script only the return code matters; whatever it left on the stack is cleared
    // before the next case.
    if (c.rc != 0) continue;
    std::vector<double> got;
    while (feOperandStack->top >= 0) got.insert(got.begin(), popReal());
    EXPECT_EQ(got, c.out);
  }
}

// Angles are in whole turns and run from the second point to the first: from (1,0,0) to the origin
// is half a turn, 0.5. aCalcPtDistance starts at the second point and goes the given length
// towards the first; with equal points there is no direction and the point stays.
TEST_F(Tools, CalculatorBuiltins) {
  struct Case {
    const char* script;
    std::vector<double> out;
  } cases[] = {
      {"[0 0 0] [1 0 0] aCalcAngle", {0.5}},
      {"[1 0 0] [0 0 0] aCalcAngle", {0}},
      {"[3 4 0] [0 0 0] aCalcDistance", {5}},
      {"[4 0 0] [0 0 0] 1 aCalcPtDistance aload pop", {1, 0, 0}},
      {"[2 2 0] [2 2 0] 1 aCalcPtDistance aload pop", {2, 2, 2 - 2}},
      {"[3 4 5] [1 1 1] aCalcPtDelta aload pop", {2, 3, 4}},
      {"[3 4 5] [1 1 1] aCalcPtSum aload pop", {4, 5, 6}},
      {"[1 2 0] [1 0 0] 0.25 aCalcPtAngle aload pop", {1, 2, 0}},
      {"(1;2) aStringToPoint aload pop", {1, 2, 0}},
      {"(1;2;3;4) aStringToPoint aload pop", {1, 2, 3}},
      {"() aStringToPoint aload pop", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    feStackClear(feOperandStack);
    ASSERT_EQ(run(c.script), 0);
    std::vector<double> got;
    while (feOperandStack->top >= 0) got.insert(got.begin(), popReal());
    // The sizes must agree first, because the loop indexes both vectors by the length of one.
    ASSERT_EQ(got.size(), c.out.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.out[k], 1e-12) << k;
  }
}

// The values run from the first argument to the second: (1,1) to (1,3) has length 2, a quarter
// turn, last point (1,3,0) and delta (0,2,0).
TEST_F(Tools, LastValuesFollowSetLenAng) {
  const double a[3] = {1, 1, 0}, b[3] = {1, 3, 0};
  setLenAng(a, b);
  ASSERT_EQ(run("aLastLen aLastAng aLastPt aload pop aLastDelta aload pop"), 0);
  std::vector<double> got;
  while (feOperandStack->top >= 0) got.insert(got.begin(), popReal());
  const std::vector<double> want = {2, 0.25, 1, 3, 0, 0, 2, 0};
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
}

// The point moves to the foot of the perpendicular from the reference; with
// the foot off the segment, to the end nearer the point.
TEST_F(Tools, PerpendicularFootFromTheReference) {
  const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  GObj* line = lineMake(a, b);
  ASSERT_NE(line, nullptr);
  struct Case {
    double reference[3];
    int32_t result;
    double want[3];
  } cases[] = {{{5, 4, 0}, 0, {5, 0, 0}}, {{15, 4, 0}, -1, {0, 0, 0}}};
  for (const Case& c : cases) {
    // Set anew for each case, because objPerpTanPt writes its answer into it. For the reference at
    // x = 15 the foot misses the segment, which ends at 10; (3,1) is nearer to (0,0) than to
    // (10,0), so that end is the answer, with -1.
    double point[3] = {3, 1, 0};
    EXPECT_EQ(objPerpTanPt('p', line, point, c.reference), c.result);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(point[k], c.want[k], 1e-12) << c.reference[0] << " " << k;
  }
  objFree(line);
}

}  // namespace
