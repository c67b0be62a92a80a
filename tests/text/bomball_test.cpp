// Position balloons of the bill of materials: labelling (identical items
// share a number, an inserted number shifts the run above it), the queue
// and apply of renumbering, and the balloon test.
#include "text/bomball.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fe/exec.h"
#include "model/group.h"
#include "tests/text/balloon_world.h"
#include "text/bom.h"

namespace {

using balloon_world::BomWorld;

// Name (text) and Qty (quantity), both in tables.
constexpr char kDb[] =
    "[ << /L [ << /Name [(Default) true /stringtype true] /Qty [(Default) true /qttytype true] >> "
    "[(Name) (Qty)] ] >> [(L)] ]";

// The fixture labels parts through the C functions, with a database whose one layout L has a text
// attribute and a quantity. Numbers are looked up across the whole document, so a test that loops
// over cases must delete its balloons between them.
class BomBall : public BomWorld {
 protected:
  void SetUp() override {
    BomWorld::SetUp();
    useDb(kDb);
  }
  // The part's own new balloon comes first, followed by those already there with the same number.
  // The two counters are what the next call to label() must be given.
  struct Labelled {
    std::vector<GObj*> balloons;
    int32_t nextNumber, nextId;
  };
  Labelled label(GObj* part, int32_t nextNumber, int32_t nextId) {
    static const double kTip[3] = {0, 0, 0}, kEnd[3] = {3, 2, 0};
    // aBOMBallLabel takes no points: it places the balloon by the tip and leader end tracked last,
    // so they must be set before the call.
    ballSetTracked(kTip, kEnd);
    void* out = nullptr;
    Labelled l{{}, 0, 0};
    EXPECT_EQ(aBOMBallLabel(part, nextNumber, nextId, nullptr, 1, 1.0, 0.25, 5, &db, &layout, &out, &l.nextNumber,
                            &l.nextId),
              0);
    auto* g = static_cast<Group*>(out);
    grpForEach(g, [&l](GObj* m) {
      l.balloons.push_back(m);
      return 0;
    });
    // Only the group is freed; the balloons stay in the document, so the pointers collected from
    // it remain usable.
    grpFree(g);
    return l;
  }
  static std::string tagOf(GObj* obj, const char* key) {
    std::string v;
    return bomTag(obj, key, &v) ? v : "<none>";
  }
  // "first/second" for a divided balloon, "first" for a circle.
  static std::string shown(GObj* b) {
    const BalloonObj* ball = ballOf(b);
    std::string s = bomBallLabelText(b, 1);
    if (ball->frameKind == 6) s += "/" + bomBallLabelText(b, 2);
    // Every look at a balloon also checks that its .posno tag agrees with the first label. For
    // "3/1" the part before the slash, 3, is compared; without a slash it is the whole text.
    EXPECT_EQ(s.substr(0, s.find('/')), tagOf(b, ".posno"));
    return s;
  }
  std::vector<GObj*> docBalloons() const { return bomDocBalloons(); }
  Group* groupOf(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    return grpEnd();
  }

};

// Parts are identical when their tags agree apart from the quantity, whose value may differ (2, 3
// and 7 here) but which must be present: the bolt without Qty gets number 3. Each labelling uses
// two ids, the first for the part and the second for its balloon, so ids starting at 100 go on at
// 102 and then 104, while the number stays at 2 for the second bolt.
TEST_F(BomBall, IdenticalPartsShareOneNumberAndALaterOneGetsItToo) {
  GObj* a = part({{"Name", "bolt"}, {"Qty", "2"}});
  GObj* b = part({{"Name", "bolt"}, {"Qty", "3"}});
  GObj* nut = part({{"Name", "nut"}, {"Qty", "1"}});
  GObj* untallied = part({{"Name", "bolt"}});

  Labelled first = label(a, 1, 100);
  ASSERT_EQ(first.balloons.size(), 1u);
  EXPECT_EQ(first.nextNumber, 2);
  EXPECT_EQ(first.nextId, 102);
  GObj* ballA = first.balloons[0];
  EXPECT_EQ(shown(ballA), "1");
  // The five tags link the part and its balloon both ways.
  EXPECT_EQ(tagOf(a, ".ID"), "100");
  EXPECT_EQ(tagOf(a, ".balloon"), "101");
  EXPECT_EQ(tagOf(ballA, ".ID"), "101");
  EXPECT_EQ(tagOf(ballA, ".object"), "100");

  Labelled second = label(b, first.nextNumber, first.nextId);
  ASSERT_EQ(second.balloons.size(), 2u);
  EXPECT_EQ(second.balloons[1], ballA);
  EXPECT_EQ(shown(second.balloons[0]), "1");
  EXPECT_EQ(second.nextNumber, 2) << "an identical item takes no new number";
  EXPECT_EQ(second.nextId, 104);

  GObj* c = part({{"Name", "bolt"}, {"Qty", "7"}});
  Labelled third = label(c, second.nextNumber, second.nextId);
  EXPECT_EQ(third.balloons.size(), 3u);
  EXPECT_EQ(shown(third.balloons[0]), "1");

  // Other tags or no quantity: a number of its own.
  Labelled other = label(nut, third.nextNumber, third.nextId);
  EXPECT_EQ(shown(other.balloons[0]), "2");
  Labelled plain = label(untallied, other.nextNumber, other.nextId);
  EXPECT_EQ(shown(plain.balloons[0]), "3");
  EXPECT_EQ(plain.nextNumber, 4);
  EXPECT_EQ(docBalloons().size(), 5u);
}

TEST_F(BomBall, RelabellingReplacesThePartsBalloon) {
  GObj* a = part({{"Name", "bolt"}});
  Labelled first = label(a, 1, 10);
  Labelled again = label(a, first.nextNumber, first.nextId);
  const std::vector<GObj*> left = docBalloons();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], again.balloons[0]);
  // The first labelling uses ids 10 and 11, the second 12 for the part and 13 for the new balloon,
  // so 13 shows that the part points to the replacement.
  EXPECT_EQ(tagOf(a, ".balloon"), "13");
}

// Inserting 4 into 4, 5, 7 moves 4 to 5 and 5 to 6; 6 was free, so the shift ends there and 7
// stays. In 4, 4, 5 both balloons numbered 4 move together. A number not in use moves nothing.
TEST_F(BomBall, ANewNumberShiftsTheRunAboveItUpToTheFirstGap) {
  struct Case {
    std::vector<int32_t> existing;
    int32_t label;
    std::vector<int32_t> after;  // the existing ones, in order
  } cases[] = {
      {{4, 5, 7}, 4, {5, 6, 7}},
      {{4, 4, 5}, 4, {5, 5, 6}},
      {{1, 2, 3}, 5, {1, 2, 3}},
      {{2, 3}, 1, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<GObj*> existing;
    for (int32_t n : c.existing) existing.push_back(bomBalloon(n));
    GObj* p = part({{"Name", "pin"}});
    Labelled l = label(p, c.label, 1);
    EXPECT_EQ(shown(l.balloons[0]), std::to_string(c.label));
    for (size_t k = 0; k < existing.size(); ++k) EXPECT_EQ(shown(existing[k]), std::to_string(c.after[k]));
    // Balloons left from one case would take part in the shifting of the next.
    for (GObj* b : docBalloons()) objDelete(b, 0);
    objDelete(p, 0);
  }
}

// Three and one are picked in that order from 1, so three is to become 1 and one 2. The second
// balloon numbered 1 is marked along with it, as equal numbers stay together, and the next free
// number is 3.
TEST_F(BomBall, QueueShowsOldOverNewAndApplyMovesTheOthersToTheEnd) {
  for (bool apply : {true, false}) {
    SCOPED_TRACE(apply);
    GObj* one = bomBalloon(1);
    GObj* two = bomBalloon(2);
    GObj* three = bomBalloon(3);
    GObj* four = bomBalloon(4);
    GObj* oneToo = bomBalloon(1);
    Group* picked = groupOf({three, one});
    void* out = nullptr;
    int32_t next = 0;
    ASSERT_EQ(aBOMBallQueueRenum(picked, 1, &out, &next), 0);
    grpFree(picked);
    EXPECT_EQ(next, 3);
    auto* marked = static_cast<Group*>(out);
    int32_t count = 0;
    grpCount(marked, &count);
    EXPECT_EQ(count, 3) << "both balloons numbered 1 are marked";
    EXPECT_EQ(shown(three), "3/1");
    EXPECT_EQ(shown(one), "1/2");
    EXPECT_EQ(shown(oneToo), "1/2");
    EXPECT_EQ(shown(two), "2");

    // Queueing again adds what is already marked without a new number.
    Group* again = groupOf({one});
    ASSERT_EQ(aBOMBallQueueRenum(again, 7, &out, &next), 0);
    grpFree(again);
    EXPECT_EQ(next, 7);
    grpFree(static_cast<Group*>(out));

    int32_t number = 0;
    ASSERT_EQ(aBOMBallApplyRenumber(marked, 9, apply, &number), 0);
    EXPECT_EQ(number, 9);
    grpFree(marked);
    // Applying turns 3/1 into 1 and 1/2 into 2. The unmarked 2 now clashes and moves past the
    // greatest number, 4, to 5; the unmarked 4 has no clash and stays. Without apply the old
    // numbers come back.
    const std::vector<std::string> want =
        apply ? std::vector<std::string>{"2", "5", "1", "4", "2"} : std::vector<std::string>{"1", "2", "3", "4", "1"};
    EXPECT_EQ((std::vector<std::string>{shown(one), shown(two), shown(three), shown(four), shown(oneToo)}), want);
    for (GObj* b : docBalloons()) objDelete(b, 0);
  }
}

TEST_F(BomBall, ASingleObjectIsQueuedAsItsOwnGroupWithTheNumberKept) {
  GObj* b = bomBalloon(3);
  void* out = nullptr;
  int32_t next = 0;
  ASSERT_EQ(aBOMBallQueueRenum(b, 5, &out, &next), 0);
  EXPECT_EQ(next, 5);
  EXPECT_EQ(shown(b), "3");
  grpFree(static_cast<Group*>(out));
}

// After queueing, b shows 3 over 1. Its old number 3 no longer counts when the greatest is sought,
// so the other balloon, displaced from 1, goes to 2 and not to 4.
TEST_F(BomBall, ApplyingOnASingleDividedBalloonStillFreesItsNumber) {
  GObj* b = bomBalloon(3);
  GObj* other = bomBalloon(1);
  Group* g = groupOf({b});
  void* out = nullptr;
  int32_t next = 0;
  ASSERT_EQ(aBOMBallQueueRenum(g, 1, &out, &next), 0);
  grpFree(g);
  grpFree(static_cast<Group*>(out));
  int32_t number = 0;
  ASSERT_EQ(aBOMBallApplyRenumber(b, 0, 1, &number), 0);
  EXPECT_EQ(shown(b), "1");
  EXPECT_EQ(shown(other), "2") << "past the greatest number in use, the queued 1";
}

TEST_F(BomBall, TheTestLooksAtTheFirstMember) {
  GObj* bom = bomBalloon(2);
  GObj* plain = part({{"Name", "x"}});
  struct Case {
    std::vector<GObj*> members;
    int32_t want;
  } cases[] = {{{bom, plain}, 1}, {{plain, bom}, 0}, {{}, 0}};
  for (const Case& c : cases) {
    Group* g = groupOf(c.members);
    int32_t got = -1;
    EXPECT_EQ(aBOMBallTest(g, &got), 0);
    EXPECT_EQ(got, c.want);
    grpFree(g);
  }
  int32_t got = -1;
  aBOMBallTest(bom, &got);
  EXPECT_EQ(got, 1);
}

TEST_F(BomBall, TheScriptBuiltInsTakeAndLeaveWhatTheirSignaturesSay) {
  GObj* a = part({{"Name", "bolt"}, {"Qty", "2"}});
  FeObj v{};
  v.flags = static_cast<uint16_t>(FeType::Instance);
  v.inst = a;
  fePushOpStack(&v);
  ASSERT_EQ(feExecute("/q exch def"), 0);
  ASSERT_EQ(feExecute((std::string("/db ") + kDb + " def").c_str()), 0);
  static const double kTip[3] = {0, 0, 0}, kEnd[3] = {3, 2, 0};
  ballSetTracked(kTip, kEnd);
  // The next id lies on top of the results, then the next number, then the group, so the names are
  // bound in that order. Starting from 4 and 20, the part takes id 20 and the balloon 21, which
  // leaves 5 and 22.
  ASSERT_EQ(feExecute("q 4 20 null 1 1.0 0.25 5 db (L) aBOMBallLabel /nextId exch def /nextNo exch def /g exch def"),
            0);
  ASSERT_EQ(feExecute("nextNo nextId g aBOMBallTest g 1 aBOMBallQueueRenum /n2 exch def 1 true aBOMBallApplyRenumber n2"), 0);
  // Each call takes the top value, so the variables are listed in the reverse of the order in
  // which the script left them.
  FeObj next = value(""), number = value(""), isBalloon = value(""), id = value(""), no = value("");
  EXPECT_EQ(feValInt(&no), 5);
  EXPECT_EQ(feValInt(&id), 22);
  EXPECT_TRUE(feValBool(&isBalloon));
  EXPECT_EQ(feValInt(&next), 2) << "the queue's next number";
  EXPECT_EQ(feValInt(&number), 1);
  const std::vector<GObj*> balloons = docBalloons();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(shown(balloons[0]), "1");
  // The script's references to the part and the group are dropped before the fixture is taken
  // down.
  ASSERT_EQ(feExecute("/q null def /g null def"), 0);
}

}  // namespace
