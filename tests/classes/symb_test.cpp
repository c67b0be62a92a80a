// Symbols and instances in documents: the recursion check, shared
// parametric copies, the built-ins, moving instances between documents, the
// symbol section as the program writes it and as files written without it
// hold it, and damaged counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "base/log.h"
#include "classes/clump.h"
#include "classes/contain.h"
#include "classes/instanc.h"
#include "classes/symb.h"
#include "fe/api.h"
#include "fe/name.h"
#include "fe/stack.h"
#include "model/group.h"
#include "platform/testing.h"
#include "tests/classes/symb_testing.h"
#include "view/docdata.h"

namespace {

using symb_testing::Symbols;
using symb_testing::expectBox;
using symb_testing::getReal;
using symb_testing::putReal;

// B lies inside A, so placing A in B would close a loop. The harmless C stands first in the list,
// so a check that stopped at the first instance it met would let the loop through.
TEST_F(Symbols, ACycleThroughNestedInstancesIsRefusedEvenBehindAHarmlessOne) {
  doc();
  SymbolMaster* b = define("B", {segment(0, 0, 1, 0)});
  SymbolMaster* a = define("A", {placed(b)});
  SymbolMaster* c = define("C", {segment(0, 0, 0, 1)});
  const uint16_t generation = symbGeneration();
  // The slot holds the existing master, which makes each call below a redefinition of B. A refused
  // one must leave both the slot and B's single line as they were.
  SymbolMaster* slot = b;
  EXPECT_EQ(redefine(&slot, "B", {placed(c), placed(a)}), errSymbolIsRecursive);
  EXPECT_EQ(slot, b);
  ASSERT_EQ(contentsCount(b), 1);  // nothing changed
  EXPECT_NE(lineOf(getObj(b->contents, 0)), nullptr);
  // Directly, and inside a clump.
  EXPECT_EQ(redefine(&slot, "B", {placed(b)}), errSymbolIsRecursive);
  grpBegin();
  grpAdd(placed(a));
  Group* inner = grpEnd();
  // The clump goes into B's new contents with A one level further down, so the search for a loop
  // has to enter clumps as well as instances. The working group can be freed at once because the
  // clump holds its members itself.
  GObj* k = clumpMake2(inner);
  grpFree(inner);
  EXPECT_EQ(redefine(&slot, "B", {k}), errSymbolIsRecursive);
  // The harmless instance alone is taken, and the redefinition counts.
  EXPECT_EQ(redefine(&slot, "B", {placed(c)}), 0);
  EXPECT_GT(symbGeneration(), generation);
  EXPECT_NE(instOf(getObj(b->contents, 0)), nullptr);
}

TEST_F(Symbols, EqualParametersShareACopyAndAChangedValueMakesAnother) {
  doc();
  // Static, so that the lambda below can reach it without a capture. It outlives the test body,
  // hence the clear before use.
  static std::vector<double> solved;
  solved.clear();
  symbSolverSeams.resolve = [](Group*, int32_t count, const SymbParam* p) {
    // Each solve leaves one entry, the value of w, or -1 if the count of parameters is not one.
    // The list therefore shows how often a copy was solved as well as with what.
    solved.push_back(count == 1 ? p[0].value : -1);
    return 0;
  };
  SymbolMaster* plate = define("Plate", {segment(0, 0, 4, 0)});
  InstanceObj* one = instOf(keep(instMake(plate, 1, params("w", 2), nullptr)));
  EXPECT_EQ(instLastResolveError(), 0);
  // The same master with the same value finds the copy made for the first instance. No second
  // solve runs, so the list checked below still holds the single 2.
  InstanceObj* two = instOf(keep(instMake(plate, 1, params("w", 2), nullptr)));
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->symbol, two->symbol);
  EXPECT_NE(one->symbol, static_cast<void*>(plate));
  // An instance with parameters points at a copy, not at the master itself; symbMasterOf leads
  // from the copy back to the master.
  EXPECT_EQ(symbMasterOf(one->symbol), plate);
  EXPECT_EQ(solved, std::vector<double>{2});
  EXPECT_EQ(getReal(&one->g, "w"), 2);

  // A value put under the parameter's name waits for the recompute.
  EXPECT_EQ(putReal(&two->g, "w", 3), 0);
  EXPECT_EQ(one->symbol, two->symbol);
  // Only this call acts on the new value: it solves a copy for 3 and moves the second instance to
  // it. The shared copy is not altered, so the first instance still answers 2.
  objChanged(&two->g, 0);
  EXPECT_NE(one->symbol, two->symbol);
  EXPECT_EQ((std::vector<double>{2, 3}), solved);
  EXPECT_EQ(getReal(&two->g, "w"), 3);
  EXPECT_EQ(getReal(&one->g, "w"), 2);
  // An unknown name is no parameter.
  EXPECT_NE(putReal(&two->g, "depth", 3), 0);

  // Without a solver the contents stay as they are and the built-in tells.
  symbSolverSeamsReset();
  // The value 5 matches neither copy made so far, so this instance needs a solve that nobody can
  // do. It is made all the same, with the master's one line in it.
  InstanceObj* three = instOf(keep(instMake(plate, 1, params("w", 5), nullptr)));
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(CountGroup(symbContents(three->symbol)), 1);
  ASSERT_EQ(feExecute("aInstanceError"), 0);
  EXPECT_TRUE(fePopBool());
}

TEST_F(Symbols, BuiltInsTestListAndNumberMasters) {
  doc();
  define("Tag", {segment(0, 0, 1, 1)});
  define("Bolt", {segment(0, 0, 1, 0)});
  ASSERT_EQ(feExecute("(Tag) 42 aSymbolSetId (Tag) aSymbolTest (Nut) aSymbolTest (Nut) 3 aSymbolSetId"), 0);
  // The results pop in reverse order: false alone for Nut, then true for Tag with its number 42
  // beneath. A name that is not found pushes no number.
  EXPECT_FALSE(fePopBool());
  EXPECT_TRUE(fePopBool());
  int32_t id = 0;
  ASSERT_EQ(feLongPop(&id), 0);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(symbFind("Nut", 3, 0), nullptr);  // an id for no master makes none
  // Newest first: Bolt pushed first, Tag on top.
  ASSERT_EQ(feExecute("aSymbolList (Tag) eq exch (Bolt) eq and (Bolt) aTestSymbol and (Nut) aTestSymbol not and"), 0);
  // One pop is enough because the string joins its four answers with "and". The "not" turns the
  // missing Nut into a true.
  EXPECT_TRUE(fePopBool());
  // Names reach masters by their base name.
  EXPECT_EQ(symbFind("C:\\parts/Bolt", 13, 0), symbFind("Bolt", 4, 0));
}

TEST_F(Symbols, InstanceBuiltInTurnsThenPlacesOnTheWorkPlane) {
  doc();
  const double base[3] = {0, 0, 0};
  define("Box", {segment(0, 0, 2, 0), segment(2, 0, 2, 1)}, base);
  // The operands are parameters, name, location and direction. Box covers 0 to 2 by 0 to 1; the
  // direction (0, 3) turns it to -1 to 0 by 0 to 2, and adding (1, 2) gives 0 to 1 by 2 to 4. The
  // direction's length of 3 does not scale anything.
  ASSERT_EQ(feExecute("[] (Box) [1 2 0] [0 3 0] aInstance"), 0);
  FeObj v;
  fePop(feOperandStack, &v);
  void* rec = nullptr;
  ASSERT_EQ(feFobConvert(&v, "group", &rec), 0);
  GObj* inst = getObj(static_cast<Group*>(rec), 0);
  ASSERT_NE(instOf(inst), nullptr);
  objRef(inst);  // the fixture's, beyond the group's
  keep(inst);
  // The popped value is freed only after the instance has its own reference, so the instance
  // outlives the group it came in.
  feFree(&v);
  // A quarter turn, then the origin.
  expectBox(boxOf(inst), {0, 2, 1, 4});
  // Each case spoils one operand: a number in place of the parameter array, a parameter name
  // without its value, and a direction straight up, which gives no heading on the work plane.
  struct Case {
    const char* text;
    int rc;
  } cases[] = {{"5 (Box) [0 0 0] [1 0 0] aInstance", FE_TYPECHECK},
               {"[/w] (Box) [0 0 0] [1 0 0] aInstance", FE_LENGTHCHECK},
               {"[] (Box) [0 0 0] [0 0 1] aInstance", errBadArg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(feExecute(c.text), c.rc);
    // A refused call may leave operands behind; clearing them gives the next case an empty stack.
    feExecute("clear");
  }
  // Without location and direction, and a length given as text.
  ASSERT_EQ(feExecute("[/w (2.5)] (Box) aInstance2 pop aInstanceError"), 0);
  EXPECT_TRUE(fePopBool());  // a parametric symbol without a solver
}

TEST_F(Symbols, PlacingSubtractsTheBasePointUnlessTheMasterSaysNot) {
  doc();
  const double base[3] = {1, 0, 0};
  SymbolMaster* m = define("Box", {segment(0, 0, 2, 0), segment(2, 0, 2, 1)}, base);
  GObj* inst = keep(placed(m, 10, 0));
  // The contents run from 0 to 2 in x. Less the base 1 and plus the placement 10 they run from 9
  // to 11.
  expectBox(boxOf(inst), {9, 0, 11, 1});
  // A transform applies after the placement: turned about the world origin.
  const double quarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* out = nullptr;
  ASSERT_EQ(objXform(inst, quarter, &out, 0), 0);
  EXPECT_EQ(out, inst);
  // The turn takes (x, y) to (-y, x), so 9 to 11 by 0 to 1 becomes -1 to 0 by 9 to 11. The
  // instance is changed in place, which is why out equals inst.
  expectBox(boxOf(inst), {-1, 9, 0, 11});
  // Three more quarter turns complete the circle, so the box must return to where it began.
  objXform(inst, quarter, &out, 0);
  objXform(inst, quarter, &out, 0);
  objXform(inst, quarter, &out, 0);
  expectBox(boxOf(inst), {9, 0, 11, 1});
  // The flag is set after the instance was placed and still moves it, from 9 to 10. The base is
  // thus subtracted when the placement is used, not stored into it.
  m->placeFlags = kSymbPlaceNoOffset;
  expectBox(boxOf(inst), {10, 0, 12, 1});
  // The reference point without one given: the origin when a point is on it,
  // else the least point.
  SymbolMaster* off = define("Off", {segment(3, 1, 4, 1), segment(3, 0.5, 3, 2)});
  EXPECT_EQ(std::vector<double>(off->base, off->base + 3), (std::vector<double>{3, 0.5, 0}));
  SymbolMaster* on = define("On", {segment(3, 1, 4, 1), segment(0, 0, 5, 5)});
  EXPECT_EQ(std::vector<double>(on->base, on->base + 3), (std::vector<double>{0, 0, 0}));
}

TEST_F(Symbols, StoringAnInstanceOfAnotherDocumentsMasterGivesThisOneItsOwn) {
  doc();
  SymbolMaster* theirs = define("Mark", {segment(0, 0, 1, 1)});
  theirs->placeFlags = kSymbPlaceNoOffset;
  GObj* inst = placed(theirs, 2, 2);
  // The test's own reference, given up by objDeRef at the end. The fixture does not keep this
  // instance.
  objRef(inst);
  // The new document becomes the current one, and the store message works on the current record.
  // Made any earlier, it would have received the definition of Mark itself.
  Doc* other = doc();
  ASSERT_EQ(docDataCur(), docDataOf(other));
  objSend(inst, objmStore);
  SymbolMaster* ours = symbFind("Mark", 4, 0);
  ASSERT_NE(ours, nullptr);
  EXPECT_NE(ours, theirs);
  // The instance now points at the new document's master, which has taken over the flag and the
  // one line of the first.
  EXPECT_EQ(symbMasterOf(instOf(inst)->symbol), ours);
  EXPECT_EQ(ours->placeFlags, kSymbPlaceNoOffset);
  EXPECT_EQ(contentsCount(ours), 1);
  objDeRef(&inst);
}

TEST_F(Symbols, TheWrittenSectionPutsAMasterBeforeThoseThatPlaceIt) {
  Doc* a = doc();
  const double base[3] = {1, 0, 0};
  SymbolMaster* box = define("Box", {segment(0, 0, 2, 0), segment(2, 0, 2, 1)}, base);
  box->id = 7;
  SymbolMaster* outer = define("Outer", {placed(box, 5, 0)});
  outer->id = 8;
  store(a->models, placed(outer, 10, 0));
  ASSERT_EQ(write(a, path("written.kx6")), 0);
  // The data names Outer first, Outer names Box: Box is written first.
  EXPECT_EQ(decoded(path("written.kx6")), "2\nBox 7 1 0 0 0\nOuter 8 0 0 0 0\n");

  Doc* b = doc(false);
  ASSERT_EQ(read(b, path("written.kx6")), 0);
  std::vector<GObj*> objs = objectsOf(b->models);
  ASSERT_EQ(objs.size(), 1u);
  InstanceObj* back = instOf(objs[0]);
  ASSERT_NE(back, nullptr);
  SymbolMaster* outerBack = symbMasterOf(back->symbol);
  ASSERT_NE(outerBack, nullptr);
  EXPECT_STREQ(outerBack->name, "Outer");
  // The instance and the name lookup must reach the same master, not two that are merely alike.
  EXPECT_EQ(outerBack, symbFind("Outer", 5, 0));
  EXPECT_EQ(outerBack->id, 8);
  EXPECT_EQ(symbFind("Box", 3, 0)->id, 7);
  // Box runs from 0 to 2; less its base 1 and plus 5 it lies at 4 to 6 inside Outer. Outer's base
  // is 0, so its placement at 10 gives 14 to 16.
  expectBox(boxOf(&back->g), {14, 0, 16, 1});
}

TEST_F(Symbols, SectionsWrittenElsewhereReadInEitherOrder) {
  for (const char* name : {"inner-first", "outer-first"}) {
    SCOPED_TRACE(name);
    Doc* d = doc(false);
    // Both files must give the same drawing. A reader that looked for a nested symbol only among
    // the masters already read would fail when the outer one comes first.
    ASSERT_EQ(read(d, path((std::string("symb-") + name + ".kx6").c_str())), 0);
    std::vector<GObj*> objs = objectsOf(d->models);
    ASSERT_EQ(objs.size(), 1u);
    ASSERT_NE(instOf(objs[0]), nullptr);
    SymbolMaster* box = symbFind("Box", 3, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(contentsCount(box), 2);
    EXPECT_EQ(box->id, 7);
    expectBox(boxOf(objs[0]), {14, 0, 16, 1});
  }
}

TEST_F(Symbols, AnIndexPastTheTableFindsTheMasterByName) {
  Doc* d = doc(false);
  platform::testing::clearAnswers();
  // The read still returns 0: a bad index is told in a message and the name stored with it leads
  // to the master.
  ASSERT_EQ(read(d, path("symb-missing-index.kx6")), 0);
  EXPECT_TRUE(shown("Indexed symbol not found: Box"));
  std::vector<GObj*> objs = objectsOf(d->models);
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(symbMasterOf(instOf(objs[0])->symbol), symbFind("Box", 3, 0));
}

TEST_F(Symbols, AnInstanceOfAnEmptyMasterIsDroppedWithItsOwnMessageOnly) {
  // TearDown sets the flags back to 0, so the setting does not reach the next test.
  uSetDebugFlags(1);
  Doc* d = doc(false);
  platform::testing::clearAnswers();
  ASSERT_EQ(read(d, path("symb-empty-master.kx6")), 0);
  std::vector<GObj*> objs = objectsOf(d->models);
  // The one object left is the line, so dropping the instance does not end the read or take its
  // neighbour along.
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_NE(lineOf(objs[0]), nullptr);
  EXPECT_TRUE(shown("Removed Instance referencing an EMPTY Master Symbol."));
  EXPECT_FALSE(shown("Error reading object"));
}

TEST_F(Symbols, OldSectionsPlaceWithoutOffsetAndOldClumpsMixTheirColours) {
  for (const char* name : {"old-v0", "old-v1"}) {
    SCOPED_TRACE(name);
    Doc* d = doc(false);
    ASSERT_EQ(read(d, path((std::string("symb-") + name + ".kx6").c_str())), 0);
    SymbolMaster* box = symbFind("Box", 3, 0);
    ASSERT_NE(box, nullptr);
    // The reader has to set this flag itself. Without it the base would be subtracted and the box
    // checked below would shift by that much.
    EXPECT_EQ(box->placeFlags, kSymbPlaceNoOffset);
    std::vector<GObj*> objs = objectsOf(d->models);
    ASSERT_EQ(objs.size(), 1u);
    // The contents from (1, 1) land where they are, moved by (3, 0).
    expectBox(boxOf(objs[0]), {4, 1, 6, 2});
  }
  Doc* d = doc(false);
  ASSERT_EQ(read(d, path("symb-clump-v2.kx6")), 0);
  std::vector<GObj*> objs = objectsOf(d->models);
  ASSERT_EQ(objs.size(), 1u);
  ClumpObj* k = clumpOf(objs[0]);
  ASSERT_NE(k, nullptr);
  // The mixed colour belongs to the clump only; its first member keeps its own colour 3.
  EXPECT_EQ(k->g.color, kClumpMixedColor);
  ASSERT_NE(k->first, nullptr);
  EXPECT_EQ(k->first->color, 3);
}

TEST_F(Symbols, ClumpsRoundTripWithTheirMembers) {
  Doc* a = doc();
  grpBegin();
  GObj* red = segment(0, 0, 1, 0);
  red->color = 3;
  GObj* blue = segment(0, 1, 1, 1);
  // The members differ in colour on purpose: this is what gives the clump its mixed colour after
  // the round trip.
  blue->color = 5;
  grpAdd(red);
  grpAdd(blue);
  Group* g = grpEnd();
  store(a->models, clumpMake2(g));
  grpFree(g);
  ASSERT_EQ(write(a, path("clump.kx6")), 0);
  Doc* b = doc(false);
  ASSERT_EQ(read(b, path("clump.kx6")), 0);
  std::vector<GObj*> objs = objectsOf(b->models);
  ASSERT_EQ(objs.size(), 1u);
  ClumpObj* k = clumpOf(objs[0]);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->g.color, kClumpMixedColor);
  ASSERT_TRUE(k->first && k->first->next);
  EXPECT_EQ(k->first->color, 3);
  EXPECT_EQ(k->first->next->color, 5);
  // The clump must be the only holder of a member it has read. A higher count would keep the
  // member alive after the clump is gone.
  EXPECT_EQ(k->first->head.ref, 1);
  EXPECT_EQ(k->first->next->next, nullptr);
}

TEST_F(Symbols, DamagedCountsFailTheReadAsBadData) {
  std::ifstream list(path("symb-bad.txt"));
  std::string name;
  int seen = 0;
  while (std::getline(list, name)) {
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    ++seen;
    Doc* d = doc(false);
    EXPECT_EQ(read(d, path(("symb-bad-" + name + ".kx6").c_str())), errBadData);
  }
  // A list that is missing or empty would run the loop no times and pass unnoticed; the count of
  // four prevents that.
  EXPECT_EQ(seen, 4);
}

}  // namespace
