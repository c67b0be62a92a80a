// Undo and redo through the built-ins on a document of stored objects, the
// model compared as record bytes with snapshots taken along the way.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "model/group.h"
#include "ui/menucmd.h"

#include "tests/view/undo_testing.h"

namespace {

using namespace undo_testing;

// Steps of a case, separated by spaces:
//   depth:N   "N aUndoSetup"          mI   move pin I (one change)
//   sI        store pin I             s    "aUndoStart"
//   u:RC      "aUndo" answers RC      r:RC "aRedo" answers RC
//   @X        snapshot X              =X   the model equals snapshot X
//   none      the current level holds no record
struct Case {
  const char* name;
  const char* steps;
};

const Case kCases[] = {
    {"DepthZeroRecordsNothing", "depth:0 m0 none s @B u:-4097 r:-4099 =B"},
    {"TwoMovesInOneStepUndoToTheFirstState", "depth:8 @A m0 m0 s u:0 =A"},
    // Each spent level would push the first step out of a ring of three.
    {"StartsWithoutChangeSpendNoLevel", "depth:2 @A m0 s s s @B m1 s s u:0 =B u:0 =A"},
    {"DepthNKeepsTheLastNSteps", "depth:3 m0 s m1 s @C m2 s m3 s m4 s u:0 u:0 u:0 =C u:-4098 =C"},
    {"DepthOneSecondUndoRedoes", "depth:1 @A m0 s @B u:0 =A u:0 =B"},
    {"ANewStepDropsTheRedoLevels", "depth:8 m0 s u:0 m1 s r:-4099"},
    {"RedoRightAfterAChangeFails", "depth:8 m0 s u:0 @A m1 r:-4099"},
    {"UndoTwiceRedoTwice", "depth:8 @A m0 s @B m1 m2 s @C u:0 =B u:0 =A r:0 =B r:0 =C"},
    {"UndoAStoreRemovesItRedoStoresIt", "depth:8 @A s5 s @B u:0 =A r:0 =B u:0 =A"},
    {"UndoAcrossAFileSwitch", "depth:2 m0 s m1 s m2 s @C m3 s @D m4 s u:0 =D u:0 =C"},
};

class UndoCases : public UndoFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(UndoCases, ModelAfterEachStep) {
  for (int i = 0; i < 5; ++i) pin(10.0 * i);
  pin(99, false);
  std::map<std::string, std::vector<std::string>> snaps;
  std::istringstream in(GetParam().steps);
  for (std::string step; in >> step;) {
    SCOPED_TRACE(step);
    const std::string arg = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
    if (step.starts_with("depth:")) {
      ASSERT_EQ(feExecute((arg + " aUndoSetup").c_str()), 0);
    } else if (step == "s") {
      ASSERT_EQ(feExecute("aUndoStart"), 0);
    } else if (step.starts_with("u:")) {
      EXPECT_EQ(feExecute("aUndo"), std::stoi(arg));
    } else if (step.starts_with("r:")) {
      EXPECT_EQ(feExecute("aRedo"), std::stoi(arg));
    } else if (step[0] == '@') {
      snaps[step.substr(1)] = snapshot();
    } else if (step[0] == '=') {
      EXPECT_EQ(snapshot(), snaps.at(step.substr(1)));
    } else if (step == "none") {
      const UndoState& u = undoState();
      EXPECT_TRUE(!u.cur || !u.cur->records);
    } else if (step[0] == 'm') {
      move(pins.at(std::stoul(step.substr(1))), 1.5);
    } else if (step[0] == 's') {
      ASSERT_EQ(objStore(&pins.at(std::stoul(step.substr(1)))->g), 0);
    } else {
      FAIL() << "unknown step";
    }
  }
  EXPECT_TRUE(panics.empty()) << panics.front();
}

INSTANTIATE_TEST_SUITE_P(Table, UndoCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Undo = UndoFixture;

TEST_F(Undo, EachDocumentKeepsItsOwnLevels) {
  Pin* a = pin(1);
  Pin* b = pin(2);
  auto before = snapshot();
  move(a, 5);
  ASSERT_EQ(feExecute("aUndoStart"), 0);
  auto afterA = snapshot();

  vwSetCurDoc(docs[2]);
  EXPECT_EQ(vwMenuState() & 0x10, 0u) << "the menu shows the other document's undo";
  EXPECT_EQ(feExecute("aUndo"), -4098) << "the other document has nothing to undo";
  move(b, 7);
  ASSERT_EQ(feExecute("aUndoStart"), 0);

  vwSetCurDoc(docs[1]);
  EXPECT_EQ(vwMenuState() & 0x10, 0x10u);
  ASSERT_EQ(feExecute("aUndo"), 0);
  EXPECT_EQ(a->p[0], 1);
  EXPECT_EQ(b->p[0], 9) << "the other document's change stays";
  EXPECT_EQ(feExecute("aUndo"), -4098);

  vwSetCurDoc(docs[2]);
  ASSERT_EQ(feExecute("aUndo"), 0);
  EXPECT_EQ(snapshot(), before);
  vwSetCurDoc(docs[1]);
  ASSERT_EQ(feExecute("aRedo"), 0);
  EXPECT_EQ(snapshot(), afterA);
}

// The class reads a new pin in place of the locked one: the old pin leaves
// the model although it is locked, so the model holds one pin, not two.
TEST_F(Undo, ALockedObjectIsReplacedNotDoubled) {
  Pin* p = pin(3);
  p->g.flags |= kGobjLocked;
  auto before = snapshot();
  move(p, 4);
  ASSERT_EQ(feExecute("aUndoStart"), 0);
  deliverOther = true;
  ASSERT_EQ(feExecute("aUndo"), 0);
  deliverOther = false;
  EXPECT_EQ(modelCount(), 1);
  EXPECT_FALSE(p->g.flags & kGobjInSieve);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Undo, MenuBitsFollowUndoAndRedo) {
  Pin* p = pin(0);
  auto bits = [] { return vwMenuState() & 0x30; };
  EXPECT_EQ(bits(), 0u);
  move(p, 1);
  EXPECT_EQ(bits(), 0x10u);
  ASSERT_EQ(feExecute("aUndoStart aUndo"), 0);
  EXPECT_EQ(bits(), 0x20u);
  ASSERT_EQ(feExecute("aRedo"), 0);
  EXPECT_EQ(bits(), 0x10u);
  ASSERT_EQ(feExecute("aUndoClear"), 0);
  EXPECT_EQ(bits(), 0u);
  EXPECT_EQ(feExecute("aUndo"), -4098);
}

// A group is saved member by member, once each however often it is given.
TEST_F(Undo, AGroupIsSavedByItsMembers) {
  Pin* a = pin(1);
  Pin* b = pin(2);
  auto before = snapshot();
  grpBegin();
  grpAdd(&a->g);
  grpAdd(&b->g);
  Group* g = grpEnd();
  undoRemember(reinterpret_cast<GObj*>(g), 1);
  a->p[0] = b->p[0] = 50;
  undoRememberGroup(g, 0);
  b->p[0] = 60;
  grpFree(g);
  int32_t records = 0;
  for (const UndoEntry* e = undoState().cur->records; e; e = e->next) ++records;
  EXPECT_EQ(records, 2);
  ASSERT_EQ(feExecute("aUndoStart aUndo"), 0);
  EXPECT_EQ(snapshot(), before);
}

// Points in the input buffer: cleared, and one level more is undone.
TEST_F(Undo, InputInProgressCostsALevel) {
  Pin* p = pin(0);
  for (int i = 0; i < 3; ++i) {
    move(p, 1);
    ASSERT_EQ(feExecute("aUndoStart"), 0);
  }
  static int32_t points;
  points = 2;
  undoSeams.inputPoints = [] { return points; };
  undoSeams.ieClear = [] { points = 0; };
  ASSERT_EQ(feExecute("aUndo"), 0);
  EXPECT_EQ(points, 0);
  EXPECT_EQ(p->p[0], 1);
}

// Clearing drops the open level too; its objects are saved again afterwards.
TEST_F(Undo, ClearingForgetsTheOpenLevel) {
  Pin* p = pin(0);
  move(p, 1);
  ASSERT_EQ(feExecute("aUndoClear"), 0);
  move(p, 1);
  ASSERT_EQ(feExecute("aUndoStart aUndo"), 0);
  EXPECT_EQ(p->p[0], 1);
  EXPECT_EQ(feExecute("aUndo"), -4098);
}

TEST_F(Undo, SuspensionNeverGoesBelowZero) {
  Pin* p = pin(0);
  undoSuspend(-5);
  undoSuspend(1);
  move(p, 1);
  EXPECT_EQ(undoState().cur->records, nullptr);
  undoSuspend(-1);
  move(p, 1);
  EXPECT_NE(undoState().cur->records, nullptr);
}

TEST_F(Undo, DepthBuiltInsAndTheHighBit) {
  ASSERT_EQ(feExecute("5 aUndoSetup aGetUndoDepth"), 0);
  ASSERT_EQ(feExecute("5 eq {} {stop} ifelse"), 0);
  ASSERT_EQ(feExecute("32768 7 or aUndoSetup aGetUndoDepth 0 eq {} {stop} ifelse"), 0);
}

}  // namespace

// A step of more stores than a record's count can hold names the index in
// every entry; the index goes back to its one holder afterwards, where a
// saturated count would have made it permanent (and leaked it with its document).
TEST_F(Undo, ManyStoresInAStepGiveTheIndexBack) {
  ASSERT_EQ(sieve->head.ref, 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(objStore(&pin(i, false)->g), 0);
  ASSERT_EQ(feExecute("aUndoStart aUndo"), 0);
  EXPECT_EQ(modelCount(), 0) << "the step undoes whole";
  ASSERT_EQ(feExecute("aUndoClear"), 0);
  EXPECT_EQ(sieve->head.ref, 1);
}
