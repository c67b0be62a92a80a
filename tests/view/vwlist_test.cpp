// The intrusive lists of a document's parts: inserting at every kind of
// position, unlinking, the array of members, and the two faults a member can
// carry (no owner, no descriptor).
#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/event.h"
#include "model/sieve.h"
#include "view/doc.h"
#include "view/vwlist.h"
#include "tests/view/doc_classes_testing.h"
#include "view/vwobj.h"

namespace {

// Both kinds of list are driven through the same calls: small Items hanging from a plain Owner,
// and the sheets and models of a real document. An Item points to a descriptor that tells the list
// code which fields hold its next, its owner and the owner's first, so the calls work without
// knowing the type. The first fixture rebuilds its list for a case and reads it back as a string
// of names. Panic text gathers in one shared string, which tells a fault that reports from one
// that just returns a code.
struct Owner;
struct Item {
  ObjHeader head{0, 255};
  const ListLink* link;
  char name;
  Item* next = nullptr;
  Owner* owner = nullptr;
};
struct Owner {
  int32_t spare = 0;
  Item* first = nullptr;
};
constexpr ListLink kItemLink = VW_LIST_LINK(Item, next, owner, Owner, first);

// The walk follows next from first to null, so the string shows both the members and their order.
std::string names(const Owner& o) {
  std::string s;
  for (const Item* i = o.first; i; i = i->next) s += i->name;
  return s;
}

std::string panics;

class VwList : public ::testing::Test {
 protected:
  // The texts are joined without a separator, so two panics read "bad vsdbad vsd". The string
  // outlives each fixture and has to be emptied first.
  void SetUp() override {
    panics.clear();
    logSeams.uiEvent = [](int32_t kind, int64_t, int64_t, void* data) {
      if (kind == kUiEventPanic) panics += static_cast<const char*>(data);
      return 1;
    };
  }
  void TearDown() override { logSeamsReset(); }
  // A fresh owner whose list holds the named items in that order.
  void fill(const char* list) {
    // Owner and items are reset together, since links left from the last case would corrupt the
    // new list. Letters not in the argument stay without an owner.
    owner_ = {};
    for (size_t k = 0; k < 26; ++k) {
      items_[k] = {};
      items_[k].link = &kItemLink;
      items_[k].name = static_cast<char>('a' + k);
    }
    for (const char* c = list; *c; ++c) {
      // The owner must be set before the insert, which finds the list through it; position -1
      // appends, so "abc" comes out in that order.
      item(*c).owner = &owner_;
      ASSERT_EQ(vwListInsert(&item(*c), -1), 0);
    }
  }
  Item& item(char c) { return items_[static_cast<size_t>(c - 'a')]; }
  Owner owner_;
  Item items_[26];
};

TEST_F(VwList, InsertsAtHeadAfterTheNthOrAtTheEnd) {
  struct Case {
    const char* before;
    int32_t position;
    const char* after;
  } cases[] = {
      {"abc", 0, "xabc"}, {"abc", 1, "axbc"},  {"abc", 2, "abxc"}, {"abc", 3, "abcx"},
      {"abc", 4, "abcx"}, {"abc", 99, "abcx"}, {"abc", -1, "abcx"}, {"abc", -7, "abcx"},
      {"", 0, "x"},       {"", 2, "x"},        {"", -1, "x"},
  };
  // A position counts the members left in front: 1 in "abc" gives "axbc". Negative positions and
  // those past the length append.
  for (const Case& c : cases) {
    fill(c.before);
    Item& x = item('x');
    x.owner = &owner_;
    EXPECT_EQ(vwListInsert(&x, c.position), 0);
    EXPECT_EQ(names(owner_), c.after) << "'" << c.before << "' at " << c.position;
  }
  EXPECT_EQ(panics, "");
}

TEST_F(VwList, UnlinksAnyMemberAndClearsItsNext) {
  for (const char* gone : {"a", "b", "c"}) {
    fill("abc");
    Item& g = item(*gone);
    EXPECT_EQ(vwListUnlink(&g), 0);
    EXPECT_EQ(g.next, nullptr);
    std::string rest = "abc";
    rest.erase(rest.find(*gone), 1);
    EXPECT_EQ(names(owner_), rest);
    // Once out, it is not found again; the list is untouched.
    EXPECT_EQ(vwListUnlink(&g), kVwNotInList);
    EXPECT_EQ(names(owner_), rest);
  }
}

TEST_F(VwList, FaultsOfAMember) {
  fill("ab");
  // This item has a descriptor but no owner, because fill gave one to a and b alone. That fault
  // returns its own code and raises no panic.
  Item& lone = item('x');
  EXPECT_EQ(vwListInsert(&lone, 0), kVwNoOwner);
  EXPECT_EQ(vwListUnlink(&lone), kVwNoOwner);
  EXPECT_EQ(names(owner_), "ab");
  EXPECT_EQ(panics, "");

  // Without a descriptor the owner field cannot be found, even though it is set. Three calls on
  // this item and one insert of null make the four panics expected below.
  Item bare;
  bare.link = nullptr;
  bare.owner = &owner_;
  FeObj out;
  EXPECT_EQ(vwListInsert(&bare, 0), -1);
  EXPECT_EQ(vwListUnlink(&bare), -1);
  EXPECT_EQ(vwListToArray(&bare, &out), -1);
  EXPECT_EQ(vwListInsert(nullptr, 0), -1);
  EXPECT_EQ(names(owner_), "ab");
  EXPECT_EQ(panics, "bad vsdbad vsdbad vsdbad vsd");
}

class VwListDoc : public DocClasses {};

// The document's own descriptors: storing at the head or the end, deleting,
// and the members as interpreter values from a given one on.
TEST_F(VwListDoc, SheetsAndModelsOfADocument) {
  Doc* d = vwDocNew();
  vwDocLink(d);
  Model* m1 = nullptr;
  Model* m2 = nullptr;
  vwNewModel(&m1);
  vwNewModel(&m2);
  vwModelStore(m1, d);
  vwModelStore(m2, d);
  EXPECT_EQ(d->models, m1);
  EXPECT_EQ(m1->next, m2);

  Sheet* s[3];
  for (Sheet*& x : s) x = vwSheetAlloc();
  // The last argument picks the end (1) or the head (0), so storing 0, 1, 2 this way gives the
  // order 2, 0, 1.
  vwShStore(s[0], d, 1);
  vwShStore(s[1], d, 1);
  vwShStore(s[2], d, 0);
  EXPECT_EQ(d->sheets, s[2]);
  EXPECT_EQ(s[2]->next, s[0]);
  EXPECT_EQ(s[0]->next, s[1]);

  FeObj all, tail, models;
  ASSERT_EQ(vwListToArray(d->sheets, &all), 0);
  ASSERT_EQ(vwListToArray(s[0], &tail), 0);
  ASSERT_EQ(vwListToArray(d->models, &models), 0);
  const void* want[] = {s[2], s[0], s[1]};
  ASSERT_EQ(feArrayLength(&all), 3);
  for (int32_t k = 0; k < 3; ++k) {
    FeObj e;
    ASSERT_EQ(feArrayGet(&all, k, &e), 0);
    EXPECT_EQ(e.inst, want[k]);
    feFree(&e);
  }
  EXPECT_EQ(feArrayLength(&tail), 2);
  EXPECT_EQ(feArrayLength(&models), 2);
  feFree(&all);
  feFree(&tail);
  feFree(&models);

  FeObj none;
  // A null first member is an empty list here, not a fault as it is for the insert.
  ASSERT_EQ(vwListToArray(nullptr, &none), 0);
  EXPECT_EQ(feArrayLength(&none), 0);
  feFree(&none);

  EXPECT_EQ(vwDeleteSheet(s[0]), 0);
  EXPECT_EQ(d->sheets, s[2]);
  EXPECT_EQ(s[2]->next, s[1]);
  EXPECT_EQ(vwDeleteModel(m1), 0);
  EXPECT_EQ(d->models, m2);
}

}  // namespace
