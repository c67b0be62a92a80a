// Named tables: lookups, creation and reuse, renames, generated names, the
// cached name list, the null table and class tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "fe/class.h"
#include "model/tbl.h"

namespace {

// A layer-like entry: the name, then the user's bytes.
struct Entry {
  char* name;
  int32_t bits;
};

// Folds both outcomes into one int: the error code when the call fails, otherwise the entry
// number. A check such as ASSERT_GE(add(...), 0) can therefore spot a failure only because error
// codes are negative.
int add(NamedTbl* t, const std::string& name) {
  int32_t n = -1;
  int rc = tblName2Num(t, name.data(), static_cast<int32_t>(name.size()), 1, &n);
  return rc ? rc : n;
}

// The same call as add() with the create flag 0, so an unknown name comes back as errNotFound and
// the table keeps its entries as they are.
int find(NamedTbl* t, const std::string& name) {
  int32_t n = -1;
  int rc = tblName2Num(t, name.data(), static_cast<int32_t>(name.size()), 0, &n);
  return rc ? rc : n;
}

int rename(NamedTbl* t, const std::string& from, const std::string& to) {
  return tblReName(t, from.data(), static_cast<int32_t>(from.size()), to.data(), static_cast<int32_t>(to.size()));
}

std::string nameOf(NamedTbl* t, int32_t n) {
  const char* s;
  int32_t len;
  if (tblNum2Name(t, n, &s, &len) != 0) return "<none>";
  return std::string(s, static_cast<size_t>(len));
}

// A failure comes back as the code in decimal, so "-1" in a check means that no name could be
// generated. On success the caller owns the text and must release it with uFree, hence the copy
// made first.
std::string genName(NamedTbl* t, const std::string& templ) {
  char* s = nullptr;
  int32_t len = 0;
  int rc = tblGenName(t, templ.data(), static_cast<int32_t>(templ.size()), &s, &len);
  if (rc) return std::to_string(rc);
  std::string out(s, static_cast<size_t>(len));
  uFree(&s);
  return out;
}

class Tbl : public ::testing::Test {
 protected:
  NamedTbl* t = nullptr;
  void SetUp() override { t = tblNew(100, sizeof(Entry)); }
  // tblFree takes the pointer's address and clears it. The seams are reset because one test points
  // the current layer table at t, which is gone after this.
  void TearDown() override {
    tblFree(&t);
    EXPECT_EQ(t, nullptr);
    tblSeamsReset();
  }
};

TEST_F(Tbl, LookupsAreCaseBlindAndLengthExact) {
  ASSERT_EQ(add(t, "Layer1"), 0);
  ASSERT_EQ(add(t, "Walls"), 1);
  // Bytes 12, CA and A5 (hex) are markers dropped from the front of the name asked for. A name
  // made of markers alone is then empty and gives errBadName, just as "" does. Digits are compared
  // as text, so "Layer01" is not "Layer1".
  struct Case {
    std::string name;
    int want;
  } cases[] = {
      {"Layer1", 0},        {"LAYER1", 0},        {"walls", 1},           {"Layer", errNotFound},
      {"Layer12", errNotFound}, {"\x12Layer1", 0}, {"\xCA\xA5layer1", 0}, {"\x12", errBadName},
      {"\xA5\xCA\x12", errBadName}, {"", errBadName}, {"Layer01", errNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(find(t, c.name), c.want) << c.name;
  // The given length is what counts, not the text's end.
  int32_t n = -1;
  EXPECT_EQ(tblName2Num(t, "Layer12", 6, 0, &n), 0);
  EXPECT_EQ(n, 0);
  // The number pointer may be null when just the return code matters. "Wall" is a mere prefix of
  // "Walls" and does not match.
  EXPECT_EQ(tblName2Num(t, "Wall", 4, 0, nullptr), errNotFound);
  // Markers are stripped from created names too.
  EXPECT_EQ(add(t, "\x12New"), 2);
  EXPECT_EQ(nameOf(t, 2), "New");
}

TEST_F(Tbl, CreateReusesTheLastFreeEntryAndKeepsItsBytes) {
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(add(t, "E" + std::to_string(i)), i);
    static_cast<Entry*>(tblEntry(t, i))->bits = 100 + i;
  }
  // Renaming to the empty string is how an entry is freed: its place, number and user bytes stay,
  // and the name becomes "".
  ASSERT_EQ(rename(t, "E2", ""), 0);
  ASSERT_EQ(rename(t, "E5", ""), 0);
  EXPECT_EQ(nameOf(t, 5), "");
  // With 2 and 5 free, 5 is taken first, then 2. Number 7 is appended once no free entry is left.
  EXPECT_EQ(add(t, "Fresh"), 5);
  // Reuse does not clear the user's bytes: 105 was written for "E5". Code that takes an entry by
  // name must set its own fields and not count on zeros.
  EXPECT_EQ(static_cast<Entry*>(tblEntry(t, 5))->bits, 105);
  EXPECT_EQ(add(t, "Again"), 2);
  EXPECT_EQ(add(t, "Third"), 7);
  EXPECT_EQ(t->count, 8);
  // Eight entries fill the capacity exactly, so the ninth forces growth to 16. Growth may move the
  // entries, so fetch them again through tblEntry after adding.
  EXPECT_EQ(t->capacity, 8);
  EXPECT_EQ(add(t, "Ninth"), 8);
  EXPECT_EQ(t->capacity, 16);
  EXPECT_EQ(static_cast<Entry*>(tblEntry(t, 8))->bits, 0);  // zero-filled growth
}

TEST_F(Tbl, Renames) {
  ASSERT_EQ(add(t, "Alpha"), 0);
  ASSERT_EQ(add(t, "Beta"), 1);
  EXPECT_EQ(rename(t, "Alpha", "Beta"), errNameExists);
  // The clash is found after dropping the marker and ignoring case. The literal is split because
  // "b" and "e" are hex digits and would otherwise be read as part of the escape.
  EXPECT_EQ(rename(t, "Alpha", "\x12" "beta"), errNameExists);
  EXPECT_EQ(nameOf(t, 0), "Alpha");
  // An entry does not clash with itself, so changing just the case of its name succeeds.
  EXPECT_EQ(rename(t, "Alpha", "ALPHA"), 0);
  EXPECT_EQ(nameOf(t, 0), "ALPHA");
  EXPECT_EQ(rename(t, "Gamma", "Delta"), errNotFound);
  EXPECT_EQ(rename(t, "\x12", "Delta"), errBadName);
  // The new name is kept as given, markers included.
  EXPECT_EQ(rename(t, "beta", "\xA5Gamma"), 0);
  EXPECT_EQ(nameOf(t, 1), "\xA5Gamma");
  EXPECT_EQ(rename(t, "alpha", ""), 0);
  EXPECT_EQ(nameOf(t, 0), "");
  EXPECT_EQ(find(t, "Alpha"), errNotFound);
  // Lookups strip markers from the name asked for, not from stored names.
  EXPECT_EQ(find(t, "Gamma"), errNotFound);
  // The length 0 decides, not the text: this counts as an empty name.
  EXPECT_EQ(tblAdd(t, "Gamma", 0), errBadName);
  EXPECT_EQ(tblAdd(t, "Omega", 5), 0);
  EXPECT_EQ(find(t, "omega"), 0);  // the freed entry taken again
  EXPECT_EQ(tblAdd(t, "OMEGA", 5), errNameExists);
}

TEST_F(Tbl, GeneratedNames) {
  // The "^0" in a template is replaced by a number. The search looks for the first free multiple
  // of ten, then tries the nine numbers below it: here 10 is free, so 1 is tried first and wins.
  EXPECT_EQ(genName(t, "Layer^0"), "Layer1");
  for (int i = 1; i <= 10; ++i) add(t, "Layer" + std::to_string(i));
  EXPECT_EQ(genName(t, "Layer^0"), "Layer11");
  // Taken names are matched without regard to case, so this also gets 11, but the result keeps the
  // template's own spelling.
  EXPECT_EQ(genName(t, "layer^0"), "layer11");
  add(t, "Layer20");
  EXPECT_EQ(genName(t, "Layer^0"), "Layer21");  // 20 taken: 11..19 passed over
  add(t, "Layer3x");
  EXPECT_EQ(genName(t, "^0x"), "1x");
  // A template without a number is its own only candidate.
  EXPECT_EQ(genName(t, "Plain"), "Plain");
  add(t, "Plain");
  EXPECT_EQ(genName(t, "Plain"), "-1");
  // Ten numbered layers, "Layer20", "Layer3x" and "Plain" make 13.
  EXPECT_EQ(t->count, 13);  // generating adds nothing
}

TEST_F(Tbl, GeneratedNamesPastTheFirstHundred) {
  // The fixture's table stops at 100 entries, too few for 120 names. A maximum of 0 stands for
  // 32767.
  NamedTbl* big = tblNew(0, sizeof(Entry));
  for (int i = 1; i <= 120; ++i) ASSERT_GE(add(big, "N" + std::to_string(i)), 0);
  // Every multiple up to 120 is taken, 130 is free, so its nine below come first.
  EXPECT_EQ(genName(big, "N^0"), "N121");
  tblFree(&big);
}

TEST_F(Tbl, NameListKeepsOnePlacePerEntry) {
  add(t, "A");
  add(t, ".temp");
  add(t, "Gone");
  add(t, "B");
  rename(t, "Gone", "");
  // Position in the list equals entry number, so the dot name (1) and the freed entry (2) each
  // leave an empty place instead of being skipped. Dropping them would shift "B" from 3 to 1.
  EXPECT_STREQ(tblNameList(t), "A;;;B");
  rename(t, "B", "Bee");
  // The list is cached, so a rename and an add must both invalidate it, or the old text would come
  // back here.
  EXPECT_STREQ(tblNameList(t), "A;;;Bee");
  add(t, "C");  // fills the freed place
  EXPECT_STREQ(tblNameList(t), "A;;C;Bee");

  NamedTbl* empty = tblNew(5, sizeof(Entry));
  EXPECT_STREQ(tblNameList(empty), "");
  tblFree(&empty);
  EXPECT_STREQ(tblNameList(nullptr), "");
}

TEST_F(Tbl, LongNameListHoldsEveryName) {
  NamedTbl* big = tblNew(0, sizeof(Entry));
  std::string want;
  for (int i = 0; i < 1000; ++i) {
    std::string name = "A rather long layer name " + std::to_string(i);
    ASSERT_EQ(add(big, name), i);
    want += (i ? ";" : "") + name;
  }
  // Guards the test's own data: 1000 names of 25 characters plus digits, with separators, come to
  // 28889 characters, so the list has to outgrow any small buffer.
  ASSERT_GT(want.size(), 10000u);
  EXPECT_EQ(std::string(tblNameList(big)), want);
  tblFree(&big);
}

TEST(TblMaximum, OutsideTheRangeAllows32767) {
  struct Case {
    int32_t given, want;
  } cases[] = {{0, 32767}, {40000, 32767}, {-5, 32767}, {1, 1}, {32766, 32766}, {32767, 32767}};
  for (const Case& c : cases) {
    NamedTbl* t = tblNew(c.given, 8);
    EXPECT_EQ(t->maximum, c.want) << c.given;
    tblFree(&t);
  }
}

TEST(TblMaximum, AFullTableIsLeftUnchanged) {
  NamedTbl* t = tblNew(3, sizeof(Entry));
  for (const char* n : {"a", "b", "c"}) ASSERT_GE(add(t, n), 0);
  EXPECT_EQ(tblIsFull(t), 1);
  // Asking for the list first makes the cache valid. The failed add below must leave it so, which
  // is what nameListValid shows.
  std::string list = tblNameList(t);
  int32_t count = t->count, capacity = t->capacity;
  EXPECT_EQ(add(t, "d"), errTableFull);
  EXPECT_EQ(t->count, count);
  EXPECT_EQ(t->capacity, capacity);
  EXPECT_EQ(t->nameListValid, 1);
  EXPECT_EQ(tblNameList(t), list);
  // A freed entry still makes room.
  rename(t, "b", "");
  // Reuse needs no growth, so it works although the table already stands at its maximum of 3.
  EXPECT_EQ(add(t, "d"), 1);
  tblFree(&t);
  EXPECT_EQ(tblIsFull(nullptr), 0);
}

TEST_F(Tbl, EntriesAndNumbersOutOfRange) {
  add(t, "Only");
  EXPECT_NE(tblEntry(t, 0), nullptr);
  EXPECT_EQ(tblEntry(t, 1), nullptr);
  EXPECT_EQ(tblEntry(t, -1), nullptr);
  EXPECT_EQ(tblEntry(nullptr, 0), nullptr);
  // Both outputs start with other values to prove that a failed lookup overwrites them with "" and
  // 0.
  const char* s = "x";
  int32_t n = 7;
  EXPECT_EQ(tblNum2Name(t, 1, &s, &n), errNotFound);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(tblNum2Name(nullptr, 0, &s, &n), errNoTable);
}

TEST_F(Tbl, KeyFunction) {
  // A non-null start value shows that the call really writes null for a table without a key
  // function.
  TblKeyFn old = reinterpret_cast<TblKeyFn>(1);
  tblSetKeyFn(t, nullptr, &old);
  EXPECT_EQ(old, nullptr);
  TblKeyFn fn = [](const void*) { return int32_t{3}; };
  tblSetKeyFn(t, fn, nullptr);
  tblSetKeyFn(t, nullptr, &old);  // null only asks
  EXPECT_EQ(old, fn);
  EXPECT_EQ(t->keyFn, fn);
}

// The seam takes a plain function pointer, and a lambda converts to one only without captures, so
// the fixture's table has to be reached through a global.
NamedTbl* seamTable;

TEST_F(Tbl, ANullTableIsTheCurrentLayerTable) {
  EXPECT_EQ(tblName2Num(nullptr, "A", 1, 1, nullptr), errNoTable);
  EXPECT_EQ(tblReName(nullptr, "A", 1, "B", 1), errNoTable);
  EXPECT_EQ(tblAdd(nullptr, "A", 1), errNoTable);
  // Preset to non-null so that the check below proves the outputs are cleared even when there is
  // no table.
  char* s = reinterpret_cast<char*>(1);
  int32_t len = 1;
  EXPECT_EQ(tblGenName(nullptr, "L^0", 3, &s, &len), errNoTable);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(len, 0);

  seamTable = t;
  tblSeams.curLayerTbl = [] { return seamTable; };
  EXPECT_EQ(tblAdd(nullptr, "Base", 4), 0);
  EXPECT_EQ(find(t, "base"), 0);
  EXPECT_EQ(rename(nullptr, "Base", "Top"), 0);
  EXPECT_EQ(nameOf(t, 0), "Top");
  EXPECT_EQ(genName(nullptr, "Top^0"), "Top1");
}

// A class answering the lookups for its table, as the colour names do.
int32_t colorMethod(void*, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  // The three arguments change meaning with the message: text, length and result pointer for a
  // name; number, text pointer and length pointer for a number; one text pointer for the list.
  switch (msg) {
    case objmNameToNum:
      // An exact comparison: once a class answers, neither case folding nor marker stripping is
      // done for it.
      if (std::string(reinterpret_cast<const char*>(a), static_cast<size_t>(b)) != "red") return errNotFound;
      // The result pointer may be null, as in a lookup that just asks whether the name exists.
      if (c) *reinterpret_cast<int32_t*>(c) = 42;
      return 0;
    case objmNumToName:
      *reinterpret_cast<const char**>(b) = "red";
      *reinterpret_cast<int32_t*>(c) = 3;
      return a == 42 ? 0 : errNotFound;
    case objmNameList:
      *reinterpret_cast<const char**>(a) = "red;green";
      return 0;
    default:
      return OBJ_NO_ANSWER;
  }
}

TEST_F(Tbl, AClassTableAnswersThroughItsClass) {
  t->cls = objClassDefD("colortst", 0, colorMethod);
  EXPECT_EQ(find(t, "red"), 42);
  EXPECT_EQ(find(t, "\x12red"), errNotFound);  // the class sees the name as given
  EXPECT_EQ(nameOf(t, 42), "red");
  EXPECT_STREQ(tblNameList(t), "red;green");
  EXPECT_EQ(t->count, 0);
  // The fixture's TearDown does not close the classes, so the registration has to be removed here.
  objClassClose();
}

}  // namespace
