// The object operations that are more than forwarding: reference counts,
// selection rules, attribute puts, header copies, signatures, the closed
// chain test, damage and "aGetEnvelope".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/op.h"
#include "model/ctm.h"
#include "gobj_testing.h"
#include "model_testing.h"
#include "platform/testing.h"

namespace {

using namespace gobj_testing;

// Drives the object operations on small line records and checks what they leave behind: fields and
// flags, messages in world.sent, the count in world.frees and the damage region. A test installs
// lambdas in objSeams and viewSeams to supply layers, colours and pens or to count calls, then
// runs an operation and compares. Those lambdas capture nothing, so what they record sits in
// static or namespace-scope variables that outlive a test and are reset before use. Records must
// be freed by the test or with their group, since TearDown expects world.live to be zero.
class GobjOps : public ObjectModel {
 protected:
  FeObj name(const char* text) {
    FeObj v;
    feMakeName(&v, text, static_cast<int32_t>(std::strlen(text)));
    return v;
  }
  FeObj real(double d) {
    FeObj v;
    feMakeReal(&v, d);
    return v;
  }
};

TEST_F(GobjOps, DeRefCountsDownFreesAtZeroAndAlwaysClearsTheSlot) {
  GObj* o = line(0, 0, 1, 1);
  o->head.ref = 2;
  GObj* slot = o;
  objDeRef(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(o->head.ref, 1);
  EXPECT_EQ(world.frees, 0);
  // The first call cleared the slot, so it is pointed at the object again; the count then goes
  // from 1 to 0 and the record is freed, after which o must not be read.
  slot = o;
  objDeRef(&slot);
  EXPECT_EQ(world.frees, 1);
  // Permanent at 255.
  GObj* p = line(0, 0, 1, 1);
  p->head.ref = kRefPermanent;
  slot = p;
  objDeRef(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(p->head.ref, kRefPermanent);
  // A permanent count moves in neither direction: taking a reference leaves it at kRefPermanent
  // just as dropping one did.
  objRef(p);
  EXPECT_EQ(p->head.ref, kRefPermanent);
  // Null slots and null objects.
  objDeRef(nullptr);
  slot = nullptr;
  objDeRef(&slot);
  EXPECT_EQ(objFree(nullptr), 0);
  p->head.ref = 0;
  objFree(p);
}

TEST_F(GobjOps, ACurveStillInTheSieveIsNotFreed) {
  platform::testing::clearAnswers();
  GObj* c = line(0, 0, 1, 1);
  c->flags |= kGobjInSieve;
  objFree(c);
  EXPECT_EQ(world.frees, 0);
  ASSERT_FALSE(platform::testing::transcript().empty());
  EXPECT_NE(platform::testing::transcript().back().text.find("Tried to free object still in the sieve!"),
            std::string::npos);
  // Not a curve: freed though it claims the index.
  GObj* b = line(0, 0, 1, 1);
  // Swapping the class number in place works because the test classes share the TLine layout. tbox
  // hangs directly under gobject, so the record no longer counts as a curve and the sieve flag
  // does not hold back the free.
  b->head.cls = world.tbox;
  b->flags |= kGobjInSieve;
  objFree(b);
  EXPECT_EQ(world.frees, 1);
  // The flag has to come off first, or the curve would be refused again and TearDown would find it
  // left over.
  c->flags &= ~kGobjInSieve;
  objFree(c);
}

// The selection rules, the ".temp" layer and the selection-changed mark.
struct SelectCase {
  const char* name;
  uint16_t flags;
  // 0 deselects, 1 selects and 2 toggles.
  int32_t mode;
  // True when objSelect should pass the request on to the class. The same value gives the expected
  // number of selection marks, one or none.
  bool sent;
  bool selectedAfter;
};
// A hidden or masked object cannot become selected but can still be deselected, and a request that
// would change nothing sends nothing. A toggle follows the rule of the direction it takes: on a
// hidden unselected object it would select and is refused, on a masked selected one it deselects
// and goes through.
const SelectCase kSelect[] = {
    {"select", 0, 1, true, true},
    {"select selected", kGobjSelected, 1, false, true},
    {"select hidden", kGobjHidden, 1, false, false},
    {"select masked", kGobjMasked, 1, false, false},
    {"deselect", kGobjSelected, 0, true, false},
    {"deselect unselected", 0, 0, false, false},
    {"deselect hidden", kGobjSelected | kGobjHidden, 0, true, false},
    {"toggle on", 0, 2, true, true},
    {"toggle off", kGobjSelected, 2, true, false},
    {"toggle hidden", kGobjHidden, 2, false, false},
    {"toggle off masked", kGobjSelected | kGobjMasked, 2, true, false},
};

// A layer's id is its position in names, so "0" has id 0 and the next layer created gets id 1.
struct Layers {
  std::vector<std::string> names{"0"};
  int32_t lookups = 0;
  int32_t marks = 0;
  bool changed = false;
};
Layers layers;

TEST_F(GobjOps, SelectRulesTable) {
  objSeams.selChanged = [] { return layers.changed; };
  // The comma makes one statement of both steps: the call is counted and the mark that selChanged
  // reports is set.
  objSeams.aResetSelection = [] { ++layers.marks, layers.changed = true; };
  for (const SelectCase& c : kSelect) {
    SCOPED_TRACE(c.name);
    // Each row starts with an unmarked selection, so marks counts the calls of that row alone.
    layers = Layers{};
    GObj* o = line(0, 0, 1, 1);
    o->flags = c.flags;
    world.sent.clear();
    objSelect(o, c.mode);
    EXPECT_EQ(!world.sent.empty(), c.sent);
    // The mode travels unchanged as the first argument, even for a toggle; gobjectMethod works out
    // from the current flag which way a 2 goes.
    if (c.sent) EXPECT_EQ(world.sent[0].a, c.mode);
    EXPECT_EQ((o->flags & kGobjSelected) != 0, c.selectedAfter);
    EXPECT_EQ(layers.marks, c.sent ? 1 : 0);
    objFree(o);
  }
  EXPECT_EQ(objSelect(nullptr, 1), 0);
}

// Deselects the same object twice, first off and then on the ".temp" layer. The first pass creates
// the layer, which gets id 1 as the second name in the list; only the second pass finds the object
// on it and sends the delete.
TEST_F(GobjOps, DeselectingMakesTheTempLayerAndDeletesItsObjects) {
  objSeams.layerLookup = [](const char* n, int32_t create) -> int32_t {
    ++layers.lookups;
    for (size_t i = 0; i < layers.names.size(); ++i)
      if (layers.names[i] == n) return static_cast<int32_t>(i);
    // Without the create argument an unknown name is answered with -1 and the list stays as it is.
    if (!create) return -1;
    layers.names.push_back(n);
    return static_cast<int32_t>(layers.names.size() - 1);
  };
  static int erased;
  erased = 0;
  viewSeams.drawDeferredDelete = [](GObj*) { ++erased; };
  layers = Layers{};
  GObj* o = line(0, 0, 1, 1);
  o->flags = kGobjSelected;
  world.sent.clear();
  objSelect(o, 0);
  EXPECT_EQ(layers.names, (std::vector<std::string>{"0", ".temp"}));
  ASSERT_EQ(world.sent.size(), 1u);  // not on ".temp": no delete
  // On ".temp": deleted with damage after the message.
  o->layer = 1;
  // The first pass cleared the flag. Without setting it again objSelect would have nothing to
  // deselect and would send no message.
  o->flags = kGobjSelected;
  cboxEmpty(damageRegion());
  world.sent.clear();
  objSelect(o, 0);
  ASSERT_EQ(world.sent.size(), 2u);
  EXPECT_EQ(world.sent[0].msg, objmSelect);
  EXPECT_EQ(world.sent[1].msg, objmDelete);
  // One call after two deselections shows that the first pass did not take the object out of the
  // deferred drawing.
  EXPECT_EQ(erased, 1);
  EXPECT_FALSE(cboxIsEmpty(damageRegion()));
  // Selecting looks no layer up.
  layers.lookups = 0;
  objSelect(o, 1);
  EXPECT_EQ(layers.lookups, 0);
  objFree(o);
}

// The lock is tested before the class is asked: the refused colour leaves no message and no
// update. Putting false into "locked" passes the lock, clears the flag and counts one update, and
// then the same colour put succeeds.
TEST_F(GobjOps, AttrPutOnALockedObjectTakesOnlyLocked) {
  static int updates;
  updates = 0;
  viewSeams.objUpdate = [](GObj*, int32_t) { ++updates; };
  GObj* o = line(0, 0, 1, 1);
  o->flags |= kGobjLocked;
  FeObj color = name("color");
  FeObj locked = name("locked");
  FeObj three;
  feMakeInt(&three, 3);
  FeObj no;
  feMakeBool(&no, 0);
  world.sent.clear();
  EXPECT_EQ(objAttrPut(o, &color, &three), errLocked);
  EXPECT_TRUE(world.sent.empty());
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(objAttrPut(o, &locked, &no), 0);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(o->flags & kGobjLocked);
  EXPECT_EQ(objAttrPut(o, &color, &three), 0);
  EXPECT_EQ(o->color, 3);
  objFree(o);
}

// For a key such as "center.x" the point is fetched from the class under "center", one coordinate
// is replaced and the whole point is put back. The rows run on one object and build on each other:
// (1, 2, 3) becomes (2.5, 2, 3) after x and (2.5, 2, 2.5) after z, and the remaining rows must
// leave that as it is.
TEST_F(GobjOps, AttrPutOfOneCoordinateGoesThroughThePointAttribute) {
  GObj* o = line(1, 2, 5, 5);
  // line() sets z to 0; a value of 3 lets the first row show that z survives a put of x.
  reinterpret_cast<TLine*>(o)->p0[2] = 3;
  struct {
    const char* key;
    int rc;
    double want[3];
  } const rows[] = {
      {"center.x", 0, {2.5, 2, 3}},
      {"center.z", 0, {2.5, 2, 2.5}},
      {"center.w", 0, {2.5, 2, 2.5}},  // another letter replaces nothing
      {"other.x", FE_TYPECHECK, {2.5, 2, 2.5}},  // "other" gives no point
      {"ab", FE_UNDEFINED, {2.5, 2, 2.5}},
      {"centerx", FE_UNDEFINED, {2.5, 2, 2.5}},
  };
  FeObj v = real(2.5);
  for (const auto& r : rows) {
    FeObj key = name(r.key);
    EXPECT_EQ(objAttrPut(o, &key, &v), r.rc) << r.key;
    const double* p = reinterpret_cast<TLine*>(o)->p0;
    EXPECT_EQ(std::vector<double>(p, p + 3), std::vector<double>(r.want, r.want + 3)) << r.key;
  }
  // A string key takes the same path.
  FeObj key;
  // The length 8 covers "center.y" without the terminator. So far y still has its 2 from the
  // start, so the 2.5 found below can come only from this put.
  feMakeString(&key, "center.y", 8);
  EXPECT_EQ(objAttrPut(o, &key, &v), 0);
  EXPECT_EQ(reinterpret_cast<TLine*>(o)->p0[1], 2.5);
  feFree(&key);
  objFree(o);
}

// A null list is accepted as nothing to do, a number is no array, and an array with an odd count
// has a key without a value.
TEST_F(GobjOps, AttrPutListChecksItsArray) {
  GObj* o = line(0, 0, 1, 1);
  EXPECT_EQ(objAttrPutList(o, nullptr), 0);
  FeObj n = real(1);
  EXPECT_EQ(objAttrPutList(o, &n), FE_TYPECHECK);
  // The script leaves the array on top of the operand stack, where the peek at depth 0 finds it.
  // putAttr refuses /nothing, yet the pairs after it are still put, so the colour ends at 6 and
  // not at 4.
  ASSERT_EQ(feExecute("[/color 4 /nothing 1 /color 6]"), 0);
  FeObj list = *feStackPeek(feOperandStack, 0);
  EXPECT_EQ(objAttrPutList(o, &list), 0);  // the refused pair is not reported
  EXPECT_EQ(o->color, 6);
  ASSERT_EQ(feExecute("[/color 4 /color]"), 0);
  FeObj odd = *feStackPeek(feOperandStack, 0);
  EXPECT_EQ(objAttrPutList(o, &odd), FE_LENGTHCHECK);
  objFree(o);
}

TEST_F(GobjOps, CopyHeaderCarriesItsBitsAndAttributes) {
  GObj* src = line(0, 0, 1, 1);
  GObj* dst = line(5, 5, 6, 6);
  src->style = 0x45;
  src->color = 9;
  src->layer = 3;
  src->viewNo = 2;
  src->id = 77;
  // With every bit but the sieve's set in the source, the destination's flags afterwards show
  // exactly which bits the copy lets through.
  src->flags = 0xFFFF & ~kGobjInSieve;
  dst->flags = kGobjSelected | kGobjLocked;
  attrListPut(&src->attrs, "k", 1, "v", 1);
  attrListPut(&dst->attrs, "old", 3, "x", 1);
  EXPECT_EQ(objCopyHeader(src, dst), 0);
  // The destination keeps its own selected and locked bits; beyond them only 0x0264 and
  // kGobjChanged appear, although the source had nearly all bits set.
  EXPECT_EQ(dst->flags, kGobjSelected | kGobjLocked | 0x0264 | kGobjChanged);
  EXPECT_EQ(dst->style, 0x45);
  EXPECT_EQ(dst->color, 9);
  EXPECT_EQ(dst->layer, 3);
  // The view number and the id belong to the single object: the source's 2 and 77 are not carried
  // over.
  EXPECT_EQ(dst->viewNo, 0);
  EXPECT_EQ(dst->id, 0u);
  EXPECT_EQ(std::vector<int16_t>(dst->box, dst->box + 6), std::vector<int16_t>(src->box, src->box + 6));
  const char* value;
  int32_t length;
  // The attribute list is replaced, not merged: "old" is gone and "k" has arrived. attrListGet
  // returns 0 when it finds the key.
  EXPECT_NE(attrListGet(dst->attrs, "old", 3, &value, &length, nullptr), 0);
  EXPECT_EQ(attrListGet(dst->attrs, "k", 1, &value, &length, nullptr), 0);
  // A source without a list frees the destination's.
  objFreeAttrs(src);
  objCopyHeader(src, dst);
  EXPECT_EQ(dst->attrs, nullptr);
  // Only style and colour enter the hash: 69 * 47 + 9 * 23 = 3450. The source's layer 3 has no
  // part in it.
  EXPECT_EQ(objStyleHash(src), 0x45 * 47 + 9 * 23);
  objFree(src);
  objFree(dst);
}

TEST_F(GobjOps, SignatureIsTheClassAnswerOrTheWeightedBox) {
  GObj* o = line(1, 2, 3, 4);
  const int16_t* k = o->box;
  // The weights add up to 15704, so even with six keys at the int16_t limit the sum stays near 514
  // million and fits an int before the cast.
  const uint32_t want = static_cast<uint32_t>(k[0] * 1693 + k[1] * 2017 + k[2] * 701 + k[3] * 4327 + k[4] * 5639 +
                                              k[5] * 1327);
  uint32_t sig = 0;
  EXPECT_EQ(objSignature(o, &sig), 0);
  EXPECT_EQ(sig, want);
  // tlineMethod now returns 0 without writing anything. objSignature takes the 0 as an answer and
  // does not fall back to the box, so the 12345 put in beforehand survives.
  world.answers[objmSignature] = 0;  // answered: out stays as the class left it
  sig = 12345;
  EXPECT_EQ(objSignature(o, &sig), 0);
  EXPECT_EQ(sig, 12345u);
  world.answers.clear();
  // Negative keys wrap around.
  GObj* n = line(-100, -200, -50, -60);
  objSignature(n, &sig);
  const int16_t* m = n->box;
  // Each key is made unsigned before it is multiplied, so the products wrap modulo 2^32: a key of
  // -1 times 1693 counts as 4294965603.
  EXPECT_EQ(sig, static_cast<uint32_t>(m[0]) * 1693 + static_cast<uint32_t>(m[1]) * 2017 +
                     static_cast<uint32_t>(m[2]) * 701 + static_cast<uint32_t>(m[3]) * 4327 +
                     static_cast<uint32_t>(m[4]) * 5639 + static_cast<uint32_t>(m[5]) * 1327);
  objFree(o);
  objFree(n);
}

// A chain is closed when every segment end finds a partner within a small tolerance: a gap of
// 0.000005 still pairs, one of 0.00002 does not. A single curve may pair its own start with its
// own end, and with no members, or no group, nothing is left unpaired.
TEST_F(GobjOps, ClosedChainsPairTheirEnds) {
  struct {
    const char* name;
    std::vector<std::array<double, 4>> segments;
    int closed;
  } const rows[] = {
      {"triangle", {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}}, 1},
      {"triangle opened by 0.00002", {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0.00002, 0}}, 0},
      {"triangle within 0.000005", {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0.000005, 0}}, 1},
      {"one closed curve", {{2, 2, 2, 2}}, 1},
      {"one open segment", {{0, 0, 1, 0}}, 0},
      {"empty", {}, 1},
  };
  for (const auto& r : rows) {
    grpBegin();
    for (const auto& s : r.segments) grpAdd(line(s[0], s[1], s[2], s[3]));
    Group* g = grpEnd();
    EXPECT_EQ(grpIsClosed(g), r.closed) << r.name;
    // The members go with the group; nothing else here frees the lines added to it.
    grpFree(g);
  }
  EXPECT_EQ(grpIsClosed(nullptr), 1);
}

TEST_F(GobjOps, DamageOfObjectsGroupsAndAObjErase) {
  struct {
    const char* name;
    uint16_t flags;
    bool pointBox;
    bool objDamageAdds;
    bool pendingCleared;
    bool eraseAdds;
  } const rows[] = {
      {"visible", kGobjDamagePending, false, true, true, true},
      {"hidden", kGobjDamagePending | kGobjHidden, false, false, false, false},
      {"point box", kGobjDamagePending, true, false, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    GObj* o = line(0, 0, 1, 1);
    if (r.pointBox) std::fill_n(o->box, 6, int16_t{0});  // never measured
    o->flags = r.flags;
    cboxEmpty(damageRegion());
    objDamage(o);
    EXPECT_EQ(!cboxIsEmpty(damageRegion()), r.objDamageAdds);
    EXPECT_EQ(!(o->flags & kGobjDamagePending), r.pendingCleared);
    // objDamage may just have cleared the pending bit, so the row's flags are put back before
    // aObjErase is tried on the same object.
    o->flags = r.flags;
    cboxEmpty(damageRegion());
    aObjErase(o);
    EXPECT_EQ(!cboxIsEmpty(damageRegion()), r.eraseAdds);
    // Unlike objDamage, aObjErase leaves the pending bit set in every row.
    EXPECT_TRUE(o->flags & kGobjDamagePending);
    // A group adds every member, hidden or not.
    cboxEmpty(damageRegion());
    Group* g = grpObj(o);
    grpDamage(g);
    // This holds for the all-zero box too, which objDamage and aObjErase both pass over.
    EXPECT_FALSE(cboxIsEmpty(damageRegion()));
    grpFree(g);
  }
  // An instance of another class adds nothing.
  cboxEmpty(damageRegion());
  grpBegin();
  Group* g = grpEnd();
  Group* outer = grpObj(reinterpret_cast<GObj*>(g));
  aObjErase(g);
  grpDamage(outer);
  EXPECT_TRUE(cboxIsEmpty(damageRegion()));
  aObjErase(nullptr);
  grpFree(outer);
}

// "aGetEnvelope" through the interpreter.
struct Record {
  double weights[8] = {};
  double scale = 1;
  GObj* members[2] = {};
  double origin[3] = {};
  double m[16] = {};
};
Record record;

class Envelope : public GobjOps {
 protected:
  void SetUp() override {
    // The base SetUp has to come first because it starts the interpreter and the object model that
    // the envelope code works with.
    GobjOps::SetUp();
    envelopeInit();
    record = Record{};
    objSeams.penWeights = [](double w[8]) {
      std::copy_n(record.weights, 8, w);
      return true;
    };
    // Only code 4 gets the scale; any other code is answered with 0.
    viewSeams.viewScale = [](int32_t code) { return code == 4 ? record.scale : 0.0; };
  }
  // aload spreads the six numbers on the stack and pushes the array again, which pop removes. The
  // first number then lies at depth 5 and the last at depth 0, so counting down returns the low
  // corner followed by the high one.
  std::vector<double> envelope(void* rec) {
    feStackClear(feOperandStack);
    if (rec) feFobPush(rec);
    else feExecute("null");
    EXPECT_EQ(feExecute("aGetEnvelope aload pop"), 0);
    std::vector<double> out;
    for (int32_t d = 5; d >= 0; --d) {
      double v = 0;
      feValNum(feStackPeek(feOperandStack, d), &v);
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(Envelope, EmptyAndWithoutARecord) {
  grpBegin();
  Group* g = grpEnd();
  // The test holds a reference of its own, so the group outlives the operands that name it; the
  // objDeRef at the end gives it up.
  objRef(g);
  EXPECT_EQ(envelope(g), std::vector<double>(6, 0.0));
  // With the seams reset there is no pen source any more, and the operator reports an I/O error
  // instead of an envelope.
  objSeamsReset();
  feStackClear(feOperandStack);
  feFobPush(g);
  EXPECT_EQ(feExecute("aGetEnvelope"), FE_IOERROR);
  feStackClear(feOperandStack);
  objDeRef(&g);
}

TEST_F(Envelope, CurvesAreNarrowedByTheLargestPenOverTheScale) {
  // The largest of the eight weights counts: 0.5 / 2 = 0.25. The line from 0 to 4 becomes 0.25 to
  // 3.75 in x and y, and its z turns inside out to 0.25 and -0.25. The box at z 0 lies outside
  // both, which is why the expected z is 0 to 0.
  record.weights[3] = 0.5;
  record.weights[6] = 0.25;
  record.scale = 2;
  grpBegin();
  grpAdd(line(0, 0, 4, 4));
  GObj* box = line(10, 10, 12, 13);
  box->head.cls = world.tbox;
  grpAdd(box);
  Group* g = grpEnd();
  objRef(g);
  // The line shrinks by 0.25 on every side (its z too), the box does not.
  EXPECT_EQ(envelope(g), (std::vector<double>{0.25, 0.25, 0, 12, 13, 0}));
  feStackClear(feOperandStack);
  objDeRef(&g);
}

TEST_F(Envelope, ATurnedInstanceMapsAllEightCornersOfItsSymbol) {
  objSeams.instEnumMembers = [](GObj*, ObjEnumFn fn, void* data) {
    for (GObj* m : record.members) fn(m, data);
    return 0;
  };
  objSeams.instPlacement = [](GObj*, double origin[3], double m[16]) {
    vectCopy3(record.origin, origin);
    std::copy_n(record.m, 16, m);
    return true;
  };
  // The symbol: boxes (2,1,0)-(4,2,0) and (3,3,0)-(5,4,1), origin (1,1,0);
  // placed turned by 45 degrees about z and moved by (10, 0, 0).
  const double p0[3] = {2, 1, 0}, p1[3] = {4, 2, 0}, q0[3] = {3, 3, 0}, q1[3] = {5, 4, 1};
  record.members[0] = &makeLine(world.tbox, p0, p1, 1)->g;
  record.members[1] = &makeLine(world.tbox, q0, q1, 2)->g;
  // The two boxes together span (2,1,0)-(5,4,1); taking off this origin gives the (1,0,0)-(4,3,1)
  // that the matrix then turns.
  vectSet3(record.origin, 1, 1, 0);
  const double c = std::sqrt(0.5);
  const double m[16] = {c, -c, 0, 10, c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy_n(m, 16, record.m);
  GObj* inst = line(0, 0, 0, 0);
  inst->head.cls = world.instanc2;
  // By hand: the moved box is (1,0,0)-(4,3,1); its corners' x' = c(x - y) + 10
  // and y' = c(x + y) over x in {1, 4}, y in {0, 3}.
  std::vector<double> xs, ys;
  for (double x : {1.0, 4.0})
    for (double y : {0.0, 3.0}) {
      xs.push_back(c * (x - y) + 10);
      ys.push_back(c * (x + y));
    }
  // With c about 0.7071 this comes to x from 8.586 to 12.828, y from 0.707 to 4.950 and z from 0
  // to 1. The corners (1,0) and (4,3) both land on x = 10.707, so mapping those two alone would
  // lose the width.
  const std::vector<double> want = {*std::min_element(xs.begin(), xs.end()), *std::min_element(ys.begin(), ys.end()),
                                    0, *std::max_element(xs.begin(), xs.end()),
                                    *std::max_element(ys.begin(), ys.end()), 1};
  Group* g = grpObj(inst);
  objRef(g);
  const std::vector<double> got = envelope(g);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
  // Two corners only would give a box of width 0 in x here.
  EXPECT_GT(got[3] - got[0], 3.0);
  feStackClear(feOperandStack);
  objDeRef(&g);
  // The symbol's members are reached only through the seam and belong to no group, so they are
  // freed by hand.
  for (GObj* member : record.members) objFree(member);
}

}  // namespace

namespace {

// The info palette's fields as the seam received them.
std::vector<std::string> fields;

TEST_F(GobjOps, InfoFieldsInTheirOrderWithTheirEditFlags) {
  fields.clear();
  objSeams.infoAddChoice = [](const char* n, int32_t index, char type, int32_t edit, const char* choices) {
    fields.push_back(std::string(n) + " " + std::to_string(index) + " " + type + " " + std::to_string(edit) + " " +
                     choices);
  };
  objSeams.infoAddChoiceMore = [](const char* n, int32_t index, char type, int32_t edit, const char* choices,
                                  int32_t more) {
    fields.push_back(std::string(n) + " " + std::to_string(index) + " " + type + " " + std::to_string(edit) + " " +
                     choices + " more " + std::to_string(more));
  };
  objSeams.infoAddText = [](const char* n, const char* text, int32_t length, int32_t edit) {
    fields.push_back(std::string(n) + " " + std::string(text, static_cast<size_t>(length)) + " " +
                     std::to_string(edit));
  };
  objSeams.layerNames = [] { return "work;base;annotations"; };
  objSeams.strListSort = [](char* list) {
    std::string sorted = "annotations;base;work";
    // The sorted text is as long as the one layerNames returns, 21 characters, so it overwrites
    // the list in place and leaves the terminator where it was.
    std::copy(sorted.begin(), sorted.end(), list);
  };
  objSeams.layerIdToName = [](int32_t layer) { return layer == 1 ? "base" : "nothing"; };
  objSeams.colorNames = [] { return "black;red"; };
  objSeams.colorPosition = [](int32_t id) { return id == -2 ? int32_t{-2} : id == -1 ? int32_t{-1} : id; };
  objSeams.lineFontNames = [] { return "solid;dashed"; };
  objSeams.penNames = [] { return "thin;thick"; };
  GObj* o = line(0, 0, 1, 1);
  o->layer = 1;
  o->color = 1;
  // The low five bits hold the pattern and the bits above them the weight: 3 * 32 + 1 = 97 reads
  // back as weight 3 and pattern 1.
  o->style = (3 << 5) | 1;
  o->flags = kGobjCtlPtsShown;
  attrListPut(&o->attrs, "part", 4, "bolt", 4);
  attrListPut(&o->attrs, ".hidden", 7, "x", 1);
  attrListPut(&o->attrs, "fixed", 5, "y", 1);
  attrListSetFlags(&o->attrs, "fixed", 5, kAttrReadOnly, 1);
  objInfoFields(o, 0x7F);
  // Named attributes follow the built-in fields with an "@" in front. ".hidden" is left out for
  // its leading period, and "fixed" gets edit flag 0 from kAttrReadOnly.
  EXPECT_EQ(fields, (std::vector<std::string>{
                        "locked 0 B 2 unlocked;locked",
                        "layer 1 S 1 annotations;base;work",
                        "color 1 S 1 black;red more -1",
                        "pattern 1 S 1 solid;dashed",
                        "weight 3 I 1 thin;thick",
                        "control-pts 1 B 1 hidden;visible",
                        "@part bolt 1",
                        "@fixed y 0",
                    }));
  // Locked: everything read-only but the locked field; the colour rules.
  fields.clear();
  o->flags = kGobjLocked;
  o->layer = 9;
  // Colour 254 is listed as -254 while 255 stays 255, although colorPosition answers every id with
  // itself.
  for (auto [color, want] : {std::pair{254, -254}, {255, 255}}) {
    o->color = static_cast<uint8_t>(color);
    fields.clear();
    objInfoFields(o, 0x0E);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], "locked 1 B 2 unlocked;locked");
    EXPECT_EQ(fields[1], "layer 3 S 0 annotations;base;work");  // no layer of that name: the count
    EXPECT_EQ(fields[2], "color " + std::to_string(want) + " S 0 black;red more -1");
  }
  objFree(o);
}

TEST_F(GobjOps, SelectionPenAndColourLock) {
  static int32_t raw;
  raw = -1;
  viewSeams.gxColorRaw = [](int32_t c) { raw = c; };
  objSeams.selByColor = [] { return true; };
  EXPECT_EQ(objSelectPen(), -1);  // no drawing record
  // The comma expression stores 12 through the pointer and then returns true, meaning that a
  // colour was supplied.
  objSeams.selectionColor = [](int32_t* c) { return *c = 12, true; };
  EXPECT_EQ(objSelectPen(), 0);
  EXPECT_EQ(raw, 12);
  raw = -1;
  // The lock is raised with 1 and lowered with -1; the answers 0 and 1 are its values before each
  // change. It must be lowered again, or the pen calls after it would set nothing.
  EXPECT_EQ(objColorLock(1), 0);
  EXPECT_EQ(objSelectPen(), 0);
  EXPECT_EQ(raw, -1);  // locked: nothing set
  EXPECT_EQ(objColorLock(-1), 1);
  viewSeams.objectColors = [] { return true; };
  EXPECT_EQ(objSelectPen(), -1);
}

TEST_F(GobjOps, CopyXformFlattenAndWorldLinearisation) {
  ctmInit();
  GObj* o = line(1, 2, 3, 4, 7);
  double m[16];
  xformIdentN(4, m);
  m[3] = 5;
  GObj* out = nullptr;
  // The class transforms into a new record: the copy (count 0) is freed.
  EXPECT_EQ(objCopyXform(o, m, &out), 0);
  ASSERT_NE(out, nullptr);
  // tline's copy adds 100 to the label, 7 + 100 = 107. A record made by its transform message
  // would carry 200 more than its source.
  EXPECT_EQ(labelOf(out), 107);  // the copy, transformed in its slot
  objFree(out);
  world.answers[objmCopy] = 0;  // no copy made
  EXPECT_EQ(objCopyXform(o, m, &out), -1);
  world.answers.clear();
  // World linearisation maps each point through the output transform the
  // class leaves current.
  static std::vector<double> xs;
  xs.clear();
  // The class sends the point (1, 0, 0) twice and moves the current transform by 10 in x in
  // between. The expected 1 and 11 show that the transform is read at each point and not once at
  // the start.
  const uint16_t cls = objClassDefD("tlinear", world.curve, [](void* rec, int32_t msg, intptr_t a, intptr_t b,
                                                               intptr_t c) -> int32_t {
    if (msg != objmLinearize) return objMeth(world.curve, msg, rec, a, b, c);
    auto* block = reinterpret_cast<ObjLinearizeBlock*>(a);
    const double p[3] = {1, 0, 0};
    block->moveTo(p, block->data);
    const double t[3] = {10, 0, 0};
    ctmTranslate(t);
    block->lineTo(p, block->data);
    return 0;
  });
  o->head.cls = cls;
  auto record = [](const double* p, void*) { return xs.push_back(p[0]), 0; };
  EXPECT_EQ(objLinearizeWorld(o, 0.1, record, record, nullptr), 0);
  EXPECT_EQ(xs, (std::vector<double>{1, 11}));
  o->head.cls = world.tline;
  objFree(o);
  ctmClose();
}

}  // namespace

namespace {

// A class whose message 406 names its parent's attributes first.
AChklEntry* childKeys = nullptr;
AChklEntry* parentKeys = nullptr;
uint16_t childCls, parentCls;

// The class number is passed beside rec because the object's own class stays childCls even here,
// so the object alone could not tell whose list is being named.
int32_t parentAttrs(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmEnumAttrs)
    return objEnumAttrs(reinterpret_cast<ObjAttrNameFn>(a), reinterpret_cast<void*>(b), "\x01", parentKeys,
                        parentCls, static_cast<GObj*>(rec));
  return objMeth(world.gobject, msg, rec, a, b, c);
}
// The string gives the ids in the order wanted, not the order of the list: 2 is "center", 9 is
// passed over and 1 is "radius". With the parent's "width" in front the names come out as width,
// center, radius.
int32_t childAttrs(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmEnumAttrs)
    return objEnumAttrs(reinterpret_cast<ObjAttrNameFn>(a), reinterpret_cast<void*>(b), "\x02\x09\x01", childKeys,
                        childCls, static_cast<GObj*>(rec));
  return objMeth(parentCls, msg, rec, a, b, c);
}

TEST_F(GobjOps, EnumAttrsNamesTheParentsFirstAndStopsOnAResult) {
  static constexpr AChklDef kParent[] = {{1, "width", "R"}, {0, nullptr, nullptr}};
  static constexpr AChklDef kChild[] = {{1, "radius", "R"}, {2, "center", "3R"}, {0, nullptr, nullptr}};
  uiDefAChkl(&parentKeys, kParent);
  uiDefAChkl(&childKeys, kChild);
  // The parent has to be defined first, since its number goes into the child's definition.
  parentCls = objClassDefD("tparent", world.curve, parentAttrs);
  childCls = objClassDefD("tchild", parentCls, childAttrs);
  GObj* o = line(0, 0, 1, 1);
  o->head.cls = childCls;
  static std::vector<std::string> names;
  names.clear();
  auto collect = [](const FeObj* n, void*) -> int {
    const char* t;
    int32_t len;
    feValText(n, &t, &len);
    names.emplace_back(t, static_cast<size_t>(len));
    // A result other than 0 ends the enumeration and comes back through both class methods as the
    // value of objSend.
    return names.size() == 3 ? 42 : 0;
  };
  EXPECT_EQ(objSend(o, objmEnumAttrs, arg(reinterpret_cast<void*>(+collect)), 0), 42);
  // Id 9 is in no list and is passed over.
  EXPECT_EQ(names, (std::vector<std::string>{"width", "center", "radius"}));
  objFree(o);
  uiAChklFree(&parentKeys);
  uiAChklFree(&childKeys);
}

TEST_F(GobjOps, DeleteOfASelectedObjectMarksTheSelectionAndLeavesTheQueue) {
  static int marks, unqueued;
  marks = unqueued = 0;
  objSeams.aResetSelection = [] { ++marks; };
  viewSeams.drawDeferredDelete = [](GObj*) { ++unqueued; };
  GObj* o = line(0, 0, 1, 1);
  o->flags = kGobjSelected | kGobjDamagePending;
  cboxEmpty(damageRegion());
  EXPECT_EQ(objDelete(o, 0), 0);
  EXPECT_EQ(marks, 1);
  EXPECT_EQ(unqueued, 1);
  EXPECT_TRUE(cboxIsEmpty(damageRegion()));
  EXPECT_EQ(world.sent.back().msg, objmDelete);
  // tline answers the delete message without freeing the record, so the same object can be deleted
  // once more, this time with the second argument asking for damage.
  objDelete(o, 1);
  EXPECT_FALSE(cboxIsEmpty(damageRegion()));
  // Point selection sets the drawing colour and clears feedback first.
  static int32_t color;
  color = -1;
  viewSeams.gxColor = [](int32_t c) { color = c; };
  objSeams.selectionColor = [](int32_t* c) { return *c = 5, true; };
  // The replacement procedure stores its operand in "cleared", which lets the test read back
  // afterwards that feedback was cleared with 10.
  ASSERT_EQ(feExecute("/cleared 0 def /aClearFeedback { /cleared exch def } def"), 0);
  o->color = 3;
  objPtSelect(o, 0, 1, 0);
  EXPECT_EQ(color, 5);
  ASSERT_EQ(feExecute("cleared"), 0);
  EXPECT_EQ(modelOperands().back(), "10");
  viewSeams.objectColors = [] { return true; };
  objPtSelect(o, 0, 0, 0);
  EXPECT_EQ(color, 3);
  objFree(o);
}

}  // namespace
