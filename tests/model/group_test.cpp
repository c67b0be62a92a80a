// Groups: walking order, nested builders, the list helpers, named
// enumerators, class "group" from scripts and the set built-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/dict.h"
#include "fe/op.h"
#include "fe/string.h"
#include "gobj_testing.h"
#include "model_testing.h"
#include "platform/testing.h"

namespace {

using namespace gobj_testing;

// Checks what the group builder, the list helpers and the script operators leave behind, using
// five lines labelled 1 to 5 that the fixture makes anew for each test. A test picks lines by
// label, collects them between grpBegin and grpEnd, and compares the labels met in walking order.
// For script tests the group is bound to a name, a program runs on a cleared operand stack, and
// the result is read from that stack. Flags such as locked and hidden sit on the shared lines, not
// on the groups, so a flag set through one group shows in every other group holding that line.
class Groups : public ObjectModel {
 protected:
  // Objects labelled 1..n, kept alive by the test's own group.
  void SetUp() override {
    ObjectModel::SetUp();
    grpBegin();
    for (int i = 1; i <= 5; ++i) grpAdd(line(i, 0, i, 1, i));
    pool_ = grpEnd();
  }
  void TearDown() override {
    // The pool goes before the base class tears down the model that its members belong to, the
    // reverse of the order in SetUp.
    grpFree(pool_);
    ObjectModel::TearDown();
  }
  GObj* obj(int label) {
    GObj* found = nullptr;
    // The comma expression stores the match and yields 1, while other members yield 0. A label
    // that no pool member carries gives null.
    grpForEach(pool_, [&](GObj* m) { return labelOf(m) == label ? (found = m, 1) : 0; });
    return found;
  }
  Group* of(std::initializer_list<int> ls) {
    // Labels may repeat, and each repeat becomes an entry of its own. The caller owns the result
    // and must free it or hand it on, for example to def.
    grpBegin();
    for (int l : ls) grpAdd(obj(l));
    return grpEnd();
  }
  // Defines the group under a name for scripts; the value holds it.
  void def(const char* name, Group* g) {
    // The group travels over the operand stack to become a script value. Once v is freed, the
    // dictionary entry is what keeps the group, so a test that goes on using the pointer takes its
    // own reference with objRef.
    feFobPush(g);
    FeObj v;
    fePop(feOperandStack, &v);
    FeObj key;
    feMakeName(&key, name, static_cast<int32_t>(std::strlen(name)));
    feDictPut(&feUserDict, &key, &v);
    feFree(&v);
  }
  // Peeks without popping or checking the type, so the top operand must be a group, and the
  // pointer is good only while something still holds that group.
  Group* top() { return static_cast<Group*>(feStackPeek(feOperandStack, 0)->inst); }
  int run(const char* text) {
    // Operands from earlier steps are dropped here. A test that pushes an object by hand must
    // therefore call feExecute directly, or its operand would be gone before the program starts.
    feStackClear(feOperandStack);
    return feExecute(text);
  }
  Group* pool_ = nullptr;
};

TEST_F(Groups, ThirtyObjectsWalkTheNewestChunkFirst) {
  std::vector<GObj*> made;
  grpBegin();
  for (int i = 1; i <= 30; ++i) grpAdd(line(0, 0, 1, 1, i));
  Group* g = grpEnd();
  std::vector<int32_t> want;
  // A chunk holds 25 entries. Objects 1 to 25 fill the first one, and the 26th opens a new chunk
  // in front, so the walk gives 26 to 30 and then 1 to 25.
  for (int i = 26; i <= 30; ++i) want.push_back(i);
  for (int i = 1; i <= 25; ++i) want.push_back(i);
  EXPECT_EQ(labels(g), want);
  EXPECT_EQ(CountGroup(g), 30);
  // The count field covers the front chunk alone, here 30 - 25 = 5; CountGroup adds up the whole
  // chain.
  EXPECT_EQ(g->count, 5);
  EXPECT_EQ(g->head.cls, grpClass());
  // Only the front chunk carries the group class; the one behind it is marked as an inner chunk.
  EXPECT_EQ(g->next->head.cls, kGrpInnerChunk);
  EXPECT_EQ(getObj(g, 0), getObj(g, 0));
  EXPECT_EQ(labelOf(getObj(g->next, 24)), 25);
  grpFree(g);
}

TEST_F(Groups, NullAddsAndEmptyGroups) {
  grpBegin();
  Group* empty = grpEnd();
  EXPECT_EQ(CountGroup(empty), 0);
  EXPECT_EQ(labels(empty), std::vector<int32_t>{});
  grpBegin();
  grpAdd(nullptr);
  grpAdd(nullptr);
  Group* nulls = grpEnd();
  EXPECT_EQ(CountGroup(nulls), 0);
  EXPECT_EQ(nulls->next, nullptr);
  // Null adds store no member and open no second chunk, yet the chunk has the full capacity.
  EXPECT_EQ(nulls->cap, kGrpChunk);
  Group* none = grpObj(nullptr);
  EXPECT_EQ(CountGroup(none), 0);
  EXPECT_EQ(CountGroup(nullptr), 0);
  // grpEqual answers 0 for equal and -1 for different, so this says that null and an empty group
  // are equal.
  EXPECT_EQ(grpEqual(nullptr, empty), 0);
  Group* appended = grpAppend(nullptr, nullptr);
  EXPECT_EQ(CountGroup(appended), 0);
  for (Group* g : {empty, nulls, none, appended}) grpFree(g);
}

// An enumerator whose callback builds a group of its own.
int innerBuilds(GrpEnumCb cb, void* data, int32_t) {
  // Runs while the test's own build is still open, so this pair must open and close a level of its
  // own without touching the entries already collected outside.
  grpBegin();
  grpAdd(line(0, 0, 1, 1, 99));
  Group* inner = grpEnd();
  // The callback has to run before the inner group is freed, since that group is what holds the
  // new line.
  cb(getObj(inner, 0), data);
  grpFree(inner);
  return 0;
}

TEST_F(Groups, BuildersNest) {
  ASSERT_EQ(grpDefEnum("inner", innerBuilds, 0), 0);
  grpBegin();
  grpAdd(obj(1));
  grpEnum("inner", 5, [](GObj* o, void*) {
    grpBegin();
    grpAdd(o);
    Group* deeper = grpEnd();
    EXPECT_EQ(labels(deeper), std::vector<int32_t>{99});
    grpAdd(getObj(deeper, 0));  // lands in the outer build
    grpFree(deeper);
    return 0;
  }, nullptr);
  grpAdd(obj(2));
  Group* outer = grpEnd();
  // Object 99 sits between 1 and 2 because it was added while the enumerator ran. It outlives both
  // inner groups because the outer one holds it too.
  EXPECT_EQ(labels(outer), (std::vector<int32_t>{1, 99, 2}));
  grpFree(outer);
  // A grpEnd without its grpBegin reports and gives an empty group.
  Group* stray = grpEnd();
  EXPECT_EQ(CountGroup(stray), 0);
  grpFree(stray);
}

TEST_F(Groups, ListHelpers) {
  // glistCut drops every occurrence and frees the old group.
  Group* g = of({1, 2, 1, 3});
  glistCut(obj(1), &g);
  EXPECT_EQ(labels(g), (std::vector<int32_t>{2, 3}));
  // grpAppend links the second group's chunks after the first's.
  g = grpAppend(g, of({4, 5}));
  // Append keeps the order of its arguments, unlike the builder, which puts a new chunk in front.
  // The second group becomes part of the result, so only g is freed.
  EXPECT_EQ(labels(g), (std::vector<int32_t>{2, 3, 4, 5}));
  grpFree(g);
  // grpCopy, with and without duplicates.
  Group* src = of({1, 2});
  Group* same = grpCopy(src, 0);
  Group* dups = grpCopy(src, 1);
  // A plain copy is a new group over the same objects and compares equal. With duplicates, each
  // member is a new object, which the test class labels 100 higher (1 becomes 101), so the
  // comparison gives -1.
  EXPECT_EQ(grpEqual(src, same), 0);
  EXPECT_EQ(labels(dups), (std::vector<int32_t>{101, 102}));
  EXPECT_EQ(grpEqual(src, dups), -1);
  for (Group* x : {src, same, dups}) grpFree(x);
  Group* empty = grpCopy(nullptr, 0);  // null copies as empty
  EXPECT_EQ(empty->head.cls, grpClass());
  EXPECT_EQ(CountGroup(empty), 0);
  grpFree(empty);
}

TEST_F(Groups, GlistAddAfterRemovingLockedMembersIsWalked) {
  Group* g = of({1, 2, 3});
  obj(2)->flags |= kGobjLocked;
  Group* out = nullptr;
  int32_t removed = 0;
  EXPECT_EQ(aGListRmLocked(g, &out, &removed), 0);
  EXPECT_EQ(out, g);
  EXPECT_EQ(removed, 1);
  // Removal works in place and closes the gap, leaving 1 and 3 in the first two slots. The next
  // add must land right behind them, or the walk would miss it or meet a stale entry.
  EXPECT_EQ(g->count, 2);
  glistAdd(obj(4), &g);
  EXPECT_EQ(labels(g), (std::vector<int32_t>{1, 3, 4}));
  grpFree(g);
  obj(2)->flags = 0;
  // Hidden members go with a warning.
  platform::testing::clearAnswers();
  g = of({1, 2});
  obj(1)->flags |= kGobjHidden;
  EXPECT_EQ(grpRmHidden(g), g);
  EXPECT_EQ(labels(g), std::vector<int32_t>{2});
  // This has to be an ASSERT, because back() on an empty transcript is undefined.
  ASSERT_FALSE(platform::testing::transcript().empty());
  EXPECT_NE(platform::testing::transcript().back().text.find("Invisible objects ignored."), std::string::npos);
  glistAdd(obj(3), &g);
  EXPECT_EQ(labels(g), (std::vector<int32_t>{2, 3}));
  grpFree(g);
  obj(1)->flags = 0;
  EXPECT_EQ(grpRmHidden(nullptr), nullptr);
}

TEST_F(Groups, GlistAddNeverWritesPastAChunk) {
  // The chunks of an empty group and of grpObj have no room to spare.
  grpBegin();
  Group* g = grpEnd();
  glistAdd(obj(1), &g);
  Group* one = grpObj(obj(2));
  glistAdd(obj(3), &one);
  EXPECT_EQ(labels(g), std::vector<int32_t>{1});
  // The one-slot chunk from grpObj is already full, so object 3 gets a new chunk in front and is
  // walked before 2.
  EXPECT_EQ(labels(one), (std::vector<int32_t>{3, 2}));
  // Past 25 entries a new chunk goes in front.
  Group* list = nullptr;
  // Starts from a null list, which the first add turns into a group. Labels cycle through 1 to 5,
  // so repeats are accepted; 25 adds fill one chunk and the 26th is alone in the next.
  for (int i = 0; i < 26; ++i) glistAdd(obj(1 + i % 5), &list);
  EXPECT_EQ(CountGroup(list), 26);
  EXPECT_EQ(list->count, 1);
  for (Group* x : {g, one, list}) grpFree(x);
}

// data must point to five object pointers. The callback's answers are ignored, and value comes
// back as the enumerator's result.
int enumerateFive(GrpEnumCb cb, void* data, int32_t value) {
  for (int i = 0; i < 5; ++i) cb(reinterpret_cast<GObj**>(data)[i], nullptr);
  return value;
}
// A global because the lambda and the method that read it cannot capture. It holds no references
// and its pointers go stale when a test ends, so each test that uses it fills it first.
GObj* fiveObjects[5];

TEST_F(Groups, NamedEnumerators) {
  static std::vector<int32_t> seen;
  seen.clear();
  auto collect = [](GObj* o, void*) {
    seen.push_back(labelOf(o));
    return 0;
  };
  auto defineSeen = [](const char* name, int32_t value) {
    // The enumerator never calls its callback; it records its own value negated, which cannot be
    // confused with the positive labels that collect would push.
    return grpDefEnum(name, [](GrpEnumCb, void*, int32_t v) {
      seen.push_back(-v);
      return v;
    }, value);
  };
  ASSERT_EQ(defineSeen("selected", 7), 0);
  EXPECT_EQ(grpEnum("selected", 8, collect, nullptr), 7);
  // Cut to 8 characters on both sides; the lengths must agree.
  EXPECT_EQ(grpEnum("selectedX", 9, collect, nullptr), 7);
  // Two entries of -7 show that both spellings reached the same definition.
  EXPECT_EQ(seen, (std::vector<int32_t>{-7, -7}));
  ASSERT_EQ(defineSeen("ptselectedlong", 3), 0);
  EXPECT_EQ(grpEnum("ptselect", 8, collect, nullptr), 3);
  // The later definition of a name is found first.
  ASSERT_EQ(defineSeen("selected", 9), 0);
  EXPECT_EQ(grpEnum("selected", 8, collect, nullptr), 9);
  // "allfoo" is not "all" (defined by the fixture), nor "al".
  seen.clear();
  static std::string logged;
  logged.clear();
  logSeams.consoleWrite = [](const char* text, int32_t n) {
    logged.append(text, static_cast<size_t>(n));
    return true;
  };
  // An unknown name gives a positive result and the callback is not run.
  EXPECT_GT(grpEnum("allfoo", 6, collect, nullptr), 0);
  EXPECT_GT(grpEnum("al", 2, collect, nullptr), 0);
  EXPECT_EQ(grpEnum("all", 3, collect, nullptr), 0);
  EXPECT_TRUE(seen.empty());
  // The seam is global, so it is put back before the log text is checked; otherwise later output
  // would still go into this string.
  logSeamsReset();
  EXPECT_NE(logged.find("[grpEnum] No entry for group 'allfoo'\n"), std::string::npos) << logged;
  // opGroup builds from the enumerator; an unknown name gives an empty group.
  for (int i = 0; i < 5; ++i) fiveObjects[i] = obj(i + 1);
  ASSERT_EQ(grpDefEnum("five", [](GrpEnumCb cb, void*, int32_t v) { return enumerateFive(cb, fiveObjects, v); }, 0), 0);
  Group* g = nullptr;
  EXPECT_EQ(opGroup("five", &g), 0);
  EXPECT_EQ(labels(g), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  grpFree(g);
  // opGroup answers 0 even for an unknown name, where grpEnum gives a positive value. It
  // overwrites g without releasing it, hence the grpFree just before.
  EXPECT_EQ(opGroup("nothing", &g), 0);
  EXPECT_EQ(CountGroup(g), 0);
  grpFree(g);
}

TEST_F(Groups, TheModuleRegistersItsBuiltInsInOrder) {
  // Both spellings, aSetIntesect and aSetIntersect, are registered as separate operators, so
  // scripts may use either.
  const char* const kNames[] = {"aLast",        "aSelected",     "aPtSelected",    "aAll",         "aCount",
                                "aTypeCount",   "aTypeCountR",   "aGList",         "aGListAppend", "aSetEmpty",
                                "aGListNot",    "aSetNot",       "aSetUnion",      "aSetIntesect", "aSetIntersect",
                                "aSetCompare",  "aSignature",    "aGListRmLocked", "aPushGroupFE"};
  // Each follows the one before; the last is the newest operator.
  uint32_t k = feOps.count - std::size(kNames);
  for (const char* name : kNames) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k++].name, &text, &n);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), name);
  }
}

// One row: the operator, the labels of its two operands in stack order, and the labels expected in
// walking order.
struct SetCase {
  const char* op;
  std::vector<int> a;
  std::vector<int> b;
  std::vector<int32_t> want;
};
// Union lists all of b, repeats included, then each member of a that b lacks, once: {1, 2} with
// {2, 3} gives 2, 3, 1. Difference keeps a's order but drops its repeats, so {1, 2, 1} without {2}
// is just 1. Intersection keeps a's order and its repeats, so {1, 2, 1} with {1} gives 1, 1, while
// repeats in b add nothing.
const SetCase kSets[] = {
    {"aSetUnion", {1, 2}, {2, 3}, {2, 3, 1}},
    {"aSetUnion", {1}, {2, 2}, {2, 2, 1}},
    {"aSetUnion", {1, 1}, {}, {1}},
    {"aSetNot", {1, 2, 1}, {2}, {1}},
    {"aGListNot", {1, 2, 3}, {3, 1}, {2}},
    {"aSetIntersect", {1, 2, 1}, {1}, {1, 1}},
    {"aSetIntersect", {1, 3, 1}, {}, {}},
    {"aSetIntesect", {1, 3, 1}, {3}, {3}},
    {"aSetIntersect", {2, 3}, {3, 2, 2}, {2, 3}},
};

TEST_F(Groups, SetOperationsTable) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.op);
    grpBegin();
    for (int l : c.a) grpAdd(obj(l));
    def("ga", grpEnd());
    grpBegin();
    for (int l : c.b) grpAdd(obj(l));
    def("gb", grpEnd());
    ASSERT_EQ(run((std::string("ga gb ") + c.op).c_str()), 0);
    EXPECT_EQ(labels(top()), c.want);
    // No mark is left behind.
    grpForEach(pool_, [](GObj* m) {
      // The mark is a flag on the objects themselves, and the rows share the same pool, so a
      // leftover mark could spoil the next operation.
      EXPECT_FALSE(m->flags & kGobjSetMark) << labelOf(m);
      return 0;
    });
  }
  // Null stands for an empty group.
  ASSERT_EQ(run("ga null aSetUnion"), 0);
  // ga is still {2, 3} from the last row of the table, so a row added at the end changes what is
  // expected here.
  EXPECT_EQ(labels(top()), (std::vector<int32_t>{2, 3}));
}

TEST_F(Groups, CompareCountAndTheListBuiltIns) {
  def("g12", of({1, 2}));
  def("g21", of({2, 1}));
  def("h12", of({1, 2}));
  ASSERT_EQ(run("g12 g12 aSetCompare g12 g21 aSetCompare g12 h12 aSetCompare"), 0);
  // True means the groups differ. Order counts, so {1, 2} against {2, 1} is true, while two
  // separate groups with the same sequence give false.
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"false", "true", "false"}));
  ASSERT_EQ(run("g12 aCount g12 length null aCount"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"2", "2", "0"}));
  // aGList copies a group, wraps another object, makes null empty.
  ASSERT_EQ(run("g12 aGList"), 0);
  EXPECT_EQ(labels(top()), (std::vector<int32_t>{1, 2}));
  feFobPush(obj(3));
  ASSERT_EQ(feExecute("aGList"), 0);
  EXPECT_EQ(labels(top()), std::vector<int32_t>{3});
  ASSERT_EQ(run("null aGList aCount aSetEmpty aCount"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"0", "0"}));
  // aGListAppend: a group's members, another object itself.
  ASSERT_EQ(run("g12 g21 aGListAppend"), 0);
  EXPECT_EQ(labels(top()), (std::vector<int32_t>{1, 2, 2, 1}));
  feStackClear(feOperandStack);
  ASSERT_EQ(feExecute("g12"), 0);
  feFobPush(obj(4));
  ASSERT_EQ(feExecute("aGListAppend"), 0);
  EXPECT_EQ(labels(top()), (std::vector<int32_t>{1, 2, 4}));
  ASSERT_EQ(run("g12 null aGListAppend aCount"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"2"});
  // aTypeCount counts the class and those below it.
  ASSERT_EQ(run("g12 (curve) aTypeCount g12 (tbox) aTypeCount null (curve) aTypeCount"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"2", "0", "0"}));
  // aSignature: a non-group is a group of one.
  uint32_t s1 = 0, s2 = 0;
  objSignature(obj(1), &s1);
  objSignature(obj(2), &s2);
  ASSERT_EQ(run("g12 aSignature"), 0);
  // A group's signature is the sum of its members' signatures, wrapping at 32 bits, and the script
  // sees it as a signed integer.
  EXPECT_EQ(modelOperands(), std::vector<std::string>{std::to_string(static_cast<int32_t>(s1 + s2))});
  feStackClear(feOperandStack);
  feFobPush(obj(1));
  ASSERT_EQ(feExecute("aSignature"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{std::to_string(static_cast<int32_t>(s1))});
  // aGListRmLocked returns the group and the count.
  obj(1)->flags |= kGobjLocked;
  ASSERT_EQ(run("g21 aGListRmLocked g21 aCount"), 0);
  // The operator changes g21 itself: the question mark is the returned group, the first 1 is the
  // number removed, and the last is what g21 still holds.
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"?", "1", "1"}));
  obj(1)->flags = 0;
  // aPushGroupFE pushes what SetGroupFE kept.
  Group* kept = of({5});
  objRef(kept);  // the keeper takes none
  EXPECT_EQ(SetGroupFE(kept), kept);
  ASSERT_EQ(run("aPushGroupFE aCount"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"1"});
  // The keeper must forget the group before the test drops its reference, or it would be left with
  // a dangling pointer.
  SetGroupFE(nullptr);
  objDeRef(&kept);
}

// A clump that holds two lines, counted by aTypeCountR.
int32_t clumpMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  // Answers a request for its members by handing all five global objects to the callback, whatever
  // it returns. Other messages go on to the base class.
  if (msg == objmEnumMembers) {
    auto fn = reinterpret_cast<ObjEnumFn>(a);
    for (GObj* m : fiveObjects) fn(m, reinterpret_cast<void*>(b));
    return 0;
  }
  return objMeth(world.gobject, msg, rec, a, b, c);
}

TEST_F(Groups, TypeCountRLooksInsideClumps) {
  const uint16_t clump = objClassDefD("clump", world.gobject, clumpMethod);
  for (int i = 0; i < 5; ++i) fiveObjects[i] = obj(i + 1);
  GObj* c = line(0, 0, 1, 1, 50);
  // Built as a line and then given the clump class, so that its messages reach clumpMethod.
  c->head.cls = clump;
  grpBegin();
  grpAdd(c);
  grpAdd(obj(1));
  def("g", grpEnd());
  ASSERT_EQ(run("g (tline) aTypeCountR g (tline) aTypeCount g (clump) aTypeCountR"), 0);
  // The recursive count finds the five lines inside the clump plus object 1 beside it, which is
  // counted twice as it is also inside: 5 + 1 = 6. The flat count sees only the one beside it.
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"6", "1", "1"}));
}

TEST_F(Groups, ForAllRunsPerMemberAndEndsAtExitAndStop) {
  def("g", of({1, 2, 3}));
  ASSERT_EQ(run("0 g { pop 1 add } forall"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"3"});
  ASSERT_EQ(run("0 g { pop 1 add dup 2 eq { exit } if } forall (after)"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"2", "(after)"}));
  ASSERT_EQ(run("{ 0 g { pop 1 add stop } forall (not here) } stopped (after)"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"1", "true", "(after)"}));
  ASSERT_EQ(run("0 2 { g { pop exit } forall 1 add } repeat"), 0);
  // exit leaves only the inner forall, so the repeat body goes on to its add and both rounds
  // count.
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"2"});
  // Each member arrives as an instance of its class.
  ASSERT_EQ(run("g { (curve) aObjInClass } forall"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"true", "true", "true"}));
}

TEST_F(Groups, AttributePutsSkipLockedMembersUnlessTheKeyIsLocked) {
  Group* g = of({1, 2, 3});
  objRef(g);
  def("g", g);
  obj(2)->flags |= kGobjLocked;
  ASSERT_EQ(run("g /locked false put"), 0);
  // Putting the locked key itself reaches locked members, so none is removed and object 2 is
  // unlocked.
  EXPECT_EQ(CountGroup(g), 3);
  EXPECT_FALSE(obj(2)->flags & kGobjLocked);
  obj(2)->flags = kGobjLocked;
  ASSERT_EQ(run("g /color 5 put"), 0);
  EXPECT_EQ(labels(g), (std::vector<int32_t>{1, 3}));  // removed from the group itself
  EXPECT_EQ(obj(1)->color, 5);
  EXPECT_EQ(obj(2)->color, 0);
  // With one member, its own answer comes back.
  Group* one = of({4});
  def("one", one);
  // A lone member's error reaches the script, whereas the next line shows a group of two
  // swallowing the same error and answering 0.
  EXPECT_EQ(run("one /nothing 1 put"), FE_UNDEFINED);
  EXPECT_EQ(run("g /nothing 1 put"), 0);
  // Get: the first member that answers.
  ASSERT_EQ(run("g /center get length"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"3"});
  def("none", of({}));
  EXPECT_EQ(run("none /center get"), errSetIsEmpty);
  obj(2)->flags = 0;
  objDeRef(&g);
}

TEST_F(Groups, TransformGivesEveryMemberAnEmptySlot) {
  Group* g = of({1, 2, 3});
  double m[16];
  xformIdentN(4, m);
  // Entry 3 of the identity matrix shifts x by 10. Member 1 starts at x = 1 and ends at 11, and
  // the transformed line is labelled 201, which gives 201 - 200 + 10 = 11 below.
  m[3] = 10;
  Group* out = nullptr;
  EXPECT_EQ(objSend(g, objmXform, arg(m), arg(&out), -1), 0);
  EXPECT_EQ(labels(out), (std::vector<int32_t>{201, 202, 203}));
  grpForEach(out, [](GObj* o) {
    EXPECT_EQ(reinterpret_cast<TLine*>(o)->p0[0], labelOf(o) - 200 + 10);
    return 0;
  });
  grpFree(out);
  // Copy duplicates; store sends 344 to each; unknown messages give -1.
  Group* copy = nullptr;
  EXPECT_EQ(objSend(g, objmCopy, arg(&copy)), 0);
  EXPECT_EQ(labels(copy), (std::vector<int32_t>{101, 102, 103}));
  grpFree(copy);
  world.sent.clear();
  EXPECT_EQ(objStore(reinterpret_cast<GObj*>(g)), 0);
  EXPECT_EQ(world.sent.size(), 3u);
  EXPECT_EQ(objSend(g, objmEval), -1);
  grpFree(g);
}

TEST_F(Groups, RemoveDeletesTheUnlockedAndDamagesAll) {
  static int resets;
  resets = 0;
  objSeams.aIEReset = [] { ++resets; };
  platform::testing::clearAnswers();
  ASSERT_EQ(feExecute("/putSelectedValue { false } def /InstallDelFlags {} def "
                      "/aGetSelTypeNameArrayDel {} def /aColMaskListUpdate {} def"),
            0);
  Group* g = of({1, 2, 3});
  obj(3)->flags |= kGobjLocked;
  // Emptied first, so that any damage found afterwards comes from the delete.
  cboxEmpty(damageRegion());
  world.sent.clear();
  EXPECT_EQ(objSend(g, objmDelete), 0);
  int deletes = 0;
  for (const Sent& s : world.sent) deletes += s.msg == objmDelete;
  EXPECT_EQ(deletes, 2);
  // The locked object has left the group, while the two deleted ones are still listed in it, so
  // the group must still be freed.
  EXPECT_EQ(CountGroup(g), 2);
  EXPECT_FALSE(cboxIsEmpty(damageRegion()));
  EXPECT_EQ(resets, 1);
  ASSERT_FALSE(platform::testing::transcript().empty());
  EXPECT_NE(platform::testing::transcript().back().text.find("Locked objects not deleted."), std::string::npos);
  obj(3)->flags = 0;
  grpFree(g);
}

TEST_F(Groups, DrawPollsOncePerMemberAndSkipsHidden) {
  static int polls, drawn;
  polls = drawn = 0;
  objSeams.checkAttn = [] { return ++polls > 3; };
  viewSeams.objDraw = [](GObj*) { ++drawn; };
  Group* g = of({1, 2, 3, 4, 5});
  obj(2)->flags |= kGobjHidden;
  grpDraw(g);
  // The poll comes before the hidden check, so hidden object 2 uses one up. Polls 1 and 3 lead to
  // drawing objects 1 and 3, and the fourth stops the walk before object 4.
  EXPECT_EQ(polls, 4);  // the fourth poll found the interruption
  EXPECT_EQ(drawn, 2);
  polls = drawn = 0;
  objSeams.attnSuspended = [] { return true; };
  grpDrawXor(g);
  // With attention suspended there is no polling at all, so the walk reaches the end and draws the
  // four visible members.
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(drawn, 4);
  obj(2)->flags = 0;
  grpFree(g);
}

}  // namespace
