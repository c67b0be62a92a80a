// Named-attribute lists: limits, in-place and moving replacements, deletes,
// flags, copies, the checked reading of a stored list, and a model test
// against a plain ordered list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/errcodes.h"
#include "fe/obj.h"
#include "model/attrlist.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Passes lengths explicitly, so empty texts and 32-character keys reach the list as given. The
// slot's address is needed because the first put creates the block and later ones may move it.
int put(AttrList** l, const std::string& k, const std::string& v) {
  return attrListPut(l, k.data(), static_cast<int32_t>(k.size()), v.data(), static_cast<int32_t>(v.size()));
}
int del(AttrList** l, const std::string& k) { return attrListDelete(l, k.data(), static_cast<int32_t>(k.size())); }

// Reads entries by index until the list reports no more, which gives them in stored order.
Pairs contents(const AttrList* l) {
  Pairs out;
  const char *k, *v;
  int32_t kn, vn;
  for (int32_t i = 0; attrListEntry(l, i, &k, &kn, &v, &vn) == 0; ++i)
    out.emplace_back(std::string(k, static_cast<size_t>(kn)), std::string(v, static_cast<size_t>(vn)));
  return out;
}

// The block as raw bytes, so a comparison before and after a refused call also notices changes
// that the entries alone would not show.
std::string bytesOf(const AttrList* l) {
  return std::string(reinterpret_cast<const char*>(l), static_cast<size_t>(attrListBlockSize(l)));
}

// Owns one list and frees it even when an ASSERT leaves the test early.
struct List {
  AttrList* l = nullptr;
  ~List() { attrListFree(&l); }
};

TEST(AttrList, KeyAndValueLimits) {
  List a;
  // The sizes are tried in turn on one list, so accepted entries stay and use up room for the
  // later ones.
  struct Case {
    size_t key, value;
    int want;
  } cases[] = {
      {31, 5, 0}, {32, 5, FE_LENGTHCHECK}, {0, 3, 0},
      {4, 65535, FE_LIMITCHECK},  // allowed by length, but no block holds it
      {4, 65536, FE_LENGTHCHECK}, {4, 32700, FE_LIMITCHECK}, {4, 30000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(put(&a.l, std::string(c.key, 'k'), std::string(c.value, 'v')), c.want) << c.key << " " << c.value;
  // The three accepted cases have keys of 31, 0 and 4 characters. An empty key is a key like any
  // other, and the refused puts added nothing.
  EXPECT_EQ(a.l->count, 3);
  EXPECT_LT(attrListBlockSize(a.l), kAttrBlockLimit);
  EXPECT_EQ(del(&a.l, std::string(32, 'k')), FE_LENGTHCHECK);
}

TEST(AttrList, APutThatWouldReachTheLimitLeavesTheBlockAsItWas) {
  List a;
  ASSERT_EQ(put(&a.l, "big", std::string(32000, 'x')), 0);
  ASSERT_EQ(put(&a.l, "small", "abc"), 0);
  std::string before = bytesOf(a.l);
  AttrList* block = a.l;
  // The bytes left below the limit. A new value of that size already fills them before its
  // 3-character key is counted, and "small" would grow from 3 to room + 10 characters, which is 7
  // too many.
  int32_t room = kAttrBlockLimit - attrListBlockSize(a.l);
  EXPECT_EQ(put(&a.l, "new", std::string(static_cast<size_t>(room), 'y')), FE_LIMITCHECK);
  EXPECT_EQ(put(&a.l, "small", std::string(static_cast<size_t>(room + 10), 'y')), FE_LIMITCHECK);
  // The address must be the same too: a refused put may not even reallocate.
  EXPECT_EQ(a.l, block);
  EXPECT_TRUE(bytesOf(a.l) == before);
}

TEST(AttrList, ReplacingKeepsTheOrderAndMovesOnlyTheTextAfter) {
  List a;
  put(&a.l, "one", "1");
  put(&a.l, "two", "22");
  put(&a.l, "three", "333");
  // The value grows from 2 to 10 characters, so the text of "three" has to move up while the entry
  // order stays.
  ASSERT_EQ(put(&a.l, "two", "twenty-two"), 0);
  EXPECT_EQ(contents(a.l), (Pairs{{"one", "1"}, {"two", "twenty-two"}, {"three", "333"}}));
  ASSERT_EQ(put(&a.l, "two", "ii"), 0);  // same length: in place
  ASSERT_EQ(put(&a.l, "one", ""), 0);
  EXPECT_EQ(contents(a.l), (Pairs{{"one", ""}, {"two", "ii"}, {"three", "333"}}));
  // Keys and values lie together without terminators: "one" and its empty value, "two" with "ii",
  // "three" with "333", 16 characters in all.
  EXPECT_EQ(a.l->textUsed, 3 + 3 + 2 + 5 + 3);
}

TEST(AttrList, ANulEndsTheCopyAndZeroesTheRest) {
  List a;
  // The stored lengths stay 3 and 5, but what follows the first NUL is written as zeros, so "y"
  // and "cd" are lost.
  ASSERT_EQ(attrListPut(&a.l, "k\0y", 3, "ab\0cd", 5), 0);
  const char *k, *v;
  int32_t kn, vn;
  ASSERT_EQ(attrListEntry(a.l, 0, &k, &kn, &v, &vn), 0);
  EXPECT_EQ(std::string(k, 3), std::string("k\0\0", 3));
  EXPECT_EQ(std::string(v, 5), std::string("ab\0\0\0", 5));
}

TEST(AttrList, FindGetDeleteAndFlags) {
  AttrList* none = nullptr;
  // The outputs start with values a failed lookup must not leave behind, so the checks below show
  // that attrListGet clears them.
  int32_t i = 0, at = 0, found = 1, out = 0;
  const char* v = "x";
  int32_t vn = 9;
  EXPECT_EQ(attrListFind(none, "a", 1, &i, &at), kAttrNoList);
  // A get reports a missing list as errNotFound, where find, delete and the flag calls return
  // kAttrNoList.
  EXPECT_EQ(attrListGet(none, "a", 1, &v, &vn, &found), errNotFound);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(vn, 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(del(&none, "a"), kAttrNoList);
  EXPECT_EQ(attrListSetFlags(&none, "a", 1, 1, 1), kAttrNoList);

  List a;
  put(&a.l, "Key", "v1");
  put(&a.l, "key", "v2");  // keys are case-sensitive
  EXPECT_EQ(attrListFind(a.l, "key", 3, &i, &at), 0);
  EXPECT_EQ(i, 1);
  // The offset of the entry's text: "Key" and "v1" come first and take 3 + 2 = 5 characters.
  EXPECT_EQ(at, 5);
  EXPECT_EQ(attrListGet(a.l, "Key", 3, &v, &vn, &found), 0);
  EXPECT_EQ(std::string(v, static_cast<size_t>(vn)), "v1");
  EXPECT_EQ(attrListFind(a.l, "Ke", 2, &i, &at), kAttrAbsent);

  // The last argument chooses between setting the given bits (1) and clearing them (0). Bits
  // outside the mask stay, so 0x40 outlives the clearing of kAttrReadOnly.
  EXPECT_EQ(attrListSetFlags(&a.l, "key", 3, kAttrReadOnly | 0x40, 1), 0);
  EXPECT_EQ(attrListTestFlags(&a.l, "key", 3, kAttrReadOnly, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(attrListSetFlags(&a.l, "key", 3, kAttrReadOnly, 0), 0);
  EXPECT_EQ(attrListTestFlags(&a.l, "key", 3, kAttrReadOnly, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(attrListTestFlags(&a.l, "key", 3, 0x40, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(attrListTestFlags(&a.l, "nope", 4, 0x40, &out), kAttrAbsent);
  EXPECT_EQ(attrListSetFlags(&a.l, "nope", 4, 1, 1), kAttrAbsent);

  EXPECT_EQ(del(&a.l, "nope"), kAttrAbsent);
  EXPECT_EQ(del(&a.l, "Key"), 0);
  EXPECT_EQ(contents(a.l), (Pairs{{"key", "v2"}}));
  EXPECT_EQ(attrListTestFlags(&a.l, "key", 3, 0x40, &out), 0);  // the flags moved with the entry
  EXPECT_EQ(out, 1);
  EXPECT_EQ(del(&a.l, "key"), 0);
  ASSERT_NE(a.l, nullptr);  // an emptied list stays allocated
  EXPECT_EQ(a.l->count, 0);
  EXPECT_EQ(a.l->textUsed, 0);
  EXPECT_EQ(attrListEntry(a.l, 0, nullptr, nullptr, nullptr, nullptr), errNotFound);
}

TEST(AttrList, Copies) {
  List src, dst, empty;
  put(&src.l, "a", "1");
  put(&src.l, "b", "22");
  attrListSetFlags(&src.l, "b", 1, 4, 1);
  put(&dst.l, "old", "value");
  // An empty but allocated list copies nothing.
  put(&empty.l, "x", "y");
  del(&empty.l, "x");
  // An empty source and a null one differ: the empty list leaves the destination alone, while the
  // null one further down frees it and sets its slot to null.
  EXPECT_EQ(attrListCopy(empty.l, &dst.l), 0);
  EXPECT_EQ(contents(dst.l), (Pairs{{"old", "value"}}));
  EXPECT_EQ(attrListCopy(src.l, &dst.l), 0);
  EXPECT_EQ(contents(dst.l), contents(src.l));
  int32_t out = 0;
  EXPECT_EQ(attrListTestFlags(&dst.l, "b", 1, 4, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(attrListCopy(nullptr, &dst.l), 0);
  EXPECT_EQ(dst.l, nullptr);
  EXPECT_EQ(attrListCopy(src.l, &dst.l), 0);  // into a null slot
  EXPECT_EQ(contents(dst.l), contents(src.l));
}

TEST(AttrList, ACopyThatDoesNotFitLeavesTheDestination) {
  List src, dst;
  put(&src.l, "t", std::string(31000, 't'));
  // The long text fits a list of its own. It is the room for 600 entries in the destination that
  // makes the copy too large.
  for (int i = 0; i < 600; ++i) put(&dst.l, "k" + std::to_string(i), "");
  std::string before = bytesOf(dst.l);
  EXPECT_EQ(attrListCopy(src.l, &dst.l), FE_LIMITCHECK);
  EXPECT_TRUE(bytesOf(dst.l) == before);
}

TEST(AttrList, GrowRoundsAndKeeps) {
  List a;
  int error = 0;
  // Creates the list in a null slot and rounds both sizes up: 3 entries become 4 and 9 characters
  // become 16.
  attrListGrow(&a.l, 3, 9, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(a.l->entryCapacity, 4);
  EXPECT_EQ(a.l->textCapacity, 16);
  put(&a.l, "k", "v");
  // A request below the present capacity returns the same block. Neither size ever shrinks here,
  // as the next call shows by asking for 4 characters and keeping 16.
  AttrList* same = attrListGrow(&a.l, 2, 8, &error);
  EXPECT_EQ(same, a.l);
  attrListGrow(&a.l, 10, 4, &error);
  EXPECT_EQ(a.l->entryCapacity, 10);
  EXPECT_EQ(a.l->textCapacity, 16);
  EXPECT_EQ(contents(a.l), (Pairs{{"k", "v"}}));
  attrListGrow(&a.l, 10, 40000, &error);
  EXPECT_EQ(error, FE_LIMITCHECK);
  EXPECT_EQ(a.l->textCapacity, 16);
}

// ---- Reading a stored list --------------------------------------------------

struct Stored {
  // What the stored header claims. It is kept apart from the entries so that a case can make the
  // two disagree.
  int32_t first, count, text;
  Pairs entries;
};

// Plays a stored record through begin, entry and end. A negative result from begin is an error and
// ends the load at once.
int load(const Stored& s, AttrList** slot) {
  AttrListLoad ld;
  int n = attrListLoadBegin(&ld, slot, s.first, s.count, s.text);
  if (n < 0) return n;
  EXPECT_EQ(n, s.first ? 0 : s.count);
  // Stops at the shorter of the declared and the actual count, so a record with too few entries
  // still reaches attrListLoadEnd, which has to notice.
  for (int i = 0; i < n && i < static_cast<int>(s.entries.size()); ++i) {
    const auto& [k, v] = s.entries[static_cast<size_t>(i)];
    attrListLoadEntry(&ld, k.data(), static_cast<int32_t>(k.size()), v.data(), static_cast<int32_t>(v.size()));
  }
  return attrListLoadEnd(&ld, slot);
}

TEST(AttrListLoad, AWrittenListReadsBackWithFlagsCleared) {
  List a, b;
  put(&a.l, "form", "A-1");
  put(&a.l, "empty", "");
  put(&a.l, std::string(31, 'K'), std::string(300, 'V'));
  attrListSetFlags(&a.l, "form", 4, kAttrReadOnly, 1);
  put(&b.l, "stale", "x");
  Stored s{0, a.l->count, a.l->textUsed, contents(a.l)};
  EXPECT_EQ(load(s, &b.l), 0);
  EXPECT_EQ(contents(b.l), contents(a.l));
  // Starts at 1 so that the 0 must come from the call; the mask tests eight flag bits at once.
  int32_t out = 1;
  attrListTestFlags(&b.l, "form", 4, 0xFF, &out);
  EXPECT_EQ(out, 0);
}

TEST(AttrListLoad, BadRecordsGiveNoList) {
  std::string big(20000, 'b');
  // Each bad record is wrong in one way. A key of 32 with "v" really has 33 characters; "ab", "c",
  // "d", "e" make 5 where 4 are declared; the short record holds 3 of its 9.
  struct Case {
    const char* name;
    Stored s;
    int want;
  } cases[] = {
      {"first field set", {1, 2, 4, {}}, 0},
      {"empty", {0, 0, 0, {}}, 0},
      {"oversized", {0, 2, 40000, {{"a", big}, {"b", big}}}, FE_LIMITCHECK},
      {"key of 32", {0, 1, 33, {{std::string(32, 'k'), "v"}}}, errBadData},
      {"text past the declared size", {0, 2, 4, {{"ab", "c"}, {"d", "e"}}}, errBadData},
      {"fewer entries than declared", {0, 3, 4, {{"ab", "c"}, {"d", ""}}}, errBadData},
      {"text short of the declared size", {0, 1, 9, {{"ab", "c"}}}, errBadData},
      {"negative count", {0, -1, 4, {}}, errBadData},
      {"negative size", {0, 1, -4, {}}, errBadData},
  };
  for (const Case& c : cases) {
    List a;
    // Gives the slot an old list, which must be gone after every load below, also after those that
    // return 0.
    put(&a.l, "before", "x");
    EXPECT_EQ(load(c.s, &a.l), c.want) << c.name;
    EXPECT_EQ(a.l, nullptr) << c.name;
  }
}

// ---- Model test -----------------------------------------------------------------

TEST(AttrListModel, RandomPutsReplacesAndDeletesAgreeWithAnOrderedList) {
  // The seed is fixed and only raw generator output is used, so a failing step number can be
  // reproduced.
  std::mt19937 rng(20261214);
  List a;
  Pairs model;  // insertion order, as the list keeps it
  auto at = [&](const std::string& k) {
    return std::find_if(model.begin(), model.end(), [&](const auto& p) { return p.first == k; });
  };
  auto text = [&](size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
  };
  for (int step = 0; step < 100000; ++step) {
    // With just 300 keys many puts meet an existing entry and many deletes find one.
    std::string key = "k" + std::to_string(rng() % 300);
    // Lengths run from 30 to 33, so about half of these keys are refused.
    if (rng() % 97 == 0) key = text(30 + rng() % 4);  // now and then at or over the key limit
    uint32_t op = rng() % 10;
    if (op < 6) {
      size_t n = rng() % 16 == 0 ? rng() % 2000 : rng() % 40;
      std::string value = text(n);
      // Taken before each put, because only the result tells whether the block had to stay
      // unchanged.
      std::string before = bytesOf(a.l);
      int rc = put(&a.l, key, value);
      if (key.size() >= 32) {
        ASSERT_EQ(rc, FE_LENGTHCHECK);
        continue;
      }
      if (rc == FE_LIMITCHECK) {
        ASSERT_TRUE(bytesOf(a.l) == before) << "step " << step;
        continue;
      }
      ASSERT_EQ(rc, 0);
      // A replaced value keeps its place and a new key goes to the end, the order that
      // attrListEntry must give.
      if (auto it = at(key); it != model.end()) it->second = value;
      else model.emplace_back(key, value);
    } else {
      int rc = del(&a.l, key);
      if (key.size() >= 32) {
        ASSERT_EQ(rc, FE_LENGTHCHECK);
        continue;
      }
      auto it = at(key);
      // Until the first successful put there is no block and a delete reports that; afterwards an
      // emptied list still counts as a list, so the key is merely absent.
      ASSERT_EQ(rc, it == model.end() ? (a.l ? kAttrAbsent : kAttrNoList) : 0);
      if (it != model.end()) model.erase(it);
    }
    // Comparing everything is slow next to a single operation, so it is done at intervals, while
    // result codes are checked as they come.
    if (step % 1000 == 0 || step == 99999) {
      ASSERT_EQ(contents(a.l), model) << "step " << step;
      ASSERT_LT(attrListBlockSize(a.l), kAttrBlockLimit);
    }
  }
}

}  // namespace
