/*
 * Exercises the interpreter's dictionaries: growth, key conversion, scopes, copying and the lookup
 * cache of names. Most tests build a dictionary, push it with begin, and compare what loadInt
 * finds with what def and put stored. They share the cache in each name's entry, which records the
 * depth and slot of the last hit, with userdict at depth 2 and a dictionary begun above it at 3.
 * def and load fill that cache, put clears it, and begin and end leave it alone, so the order of
 * these calls decides the outcome.
 */
#include <vector>

#include "fe_fixture.h"

namespace {

class FeDictTest : public FeTest {
 protected:
  FeObj name(const char* text) { return feTestName(text); }
  // An error comes back as its negated code, so a test can expect a value or a failure through one
  // call. This works because the values stored here are not negative.
  int32_t loadInt(const char* text) {
    FeObj k = name(text), v;
    int rc = feDictLoad(&k, &v);
    if (rc) return -rc;
    EXPECT_TRUE(feIs(&v, FeType::Int));
    return v.i;
  }
  // Goes through feDictDef, which picks the dictionary itself: the current local scope if there is
  // one, else the top of the dictionary stack. It also caches the place it wrote to.
  void def(const char* text, int32_t n) {
    FeObj k = name(text), v = feTestInt(n);
    ASSERT_EQ(feDictDef(&k, &v), 0);
  }
  void put(const FeObj* d, const char* text, int32_t n) {
    FeObj k = name(text), v = feTestInt(n);
    ASSERT_EQ(feDictPut(d, &k, &v), 0);
  }
  // Pushes a further reference, so the caller still owns d and must free it after end().
  void begin(const FeObj* d) { ASSERT_EQ(fePushCopy(&feDictStack, d), 0); }
  void end() { fePopN(feDictStack, 1); }
};

TEST_F(FeDictTest, GrowthSequenceEndsInDictfull) {
  FeObj d;
  ASSERT_EQ(feMakeDict(&d, 0), 0);
  std::vector<int> caps{d.dict->cap};
  char buf[16];
  int rc = 0, i = 0;
  for (; rc == 0; ++i) {
    int n = std::snprintf(buf, sizeof buf, "k%d", i);
    FeObj k, v = feTestInt(i);
    ASSERT_EQ(feMakeName(&k, buf, n), 0);
    // Captured for each put, since it is not known beforehand which one will fail and log.
    testing::internal::CaptureStderr();
    rc = feDictPut(&d, &k, &v);
    std::string log = testing::internal::GetCapturedStderr();
    if (rc == 0 && d.dict->cap != caps.back()) caps.push_back(d.dict->cap);
    if (rc) {
      EXPECT_NE(log.find("dictionary is full!"), std::string::npos);
    }
  }
  EXPECT_EQ(rc, FE_DICTFULL);
  // The loop counts the failing put as well, so i - 1 is its zero-based index.
  EXPECT_EQ(i - 1, 3072) << "the failing put is the 3073rd";
  // The capacity doubles up to 32, then grows by a quarter rounded down: 50 + 12 = 62, 62 + 15 =
  // 77. The last step would be 2690 + 672 = 3362 and is held at 3072.
  EXPECT_EQ(caps, (std::vector<int>{8, 16, 32, 40, 50, 62, 77, 96, 120, 150, 187, 233, 291, 363, 453, 566,
                                    707, 883, 1103, 1378, 1722, 2152, 2690, 3072}));
  EXPECT_EQ(d.dict->count, 3072);
  // Samples the keys to show that entries survive the moves to larger tables.
  for (int j = 0; j < 3072; j += 97) {
    int n = std::snprintf(buf, sizeof buf, "k%d", j);
    FeObj k, v;
    ASSERT_EQ(feMakeName(&k, buf, n), 0);
    ASSERT_EQ(feDictGet(&d, &k, &v), 0);
    EXPECT_EQ(v.i, j);
  }
  feFree(&d);
}

TEST_F(FeDictTest, KeysStringsAsNamesAndNumbersByValue) {
  FeObj d, v, one = feTestInt(1), oneReal, s = feTestStr("abc"), unknown = feTestStr("nowhere-else");
  feMakeReal(&oneReal, 1.0);
  ASSERT_EQ(feMakeDict(&d, 0), 0);
  FeObj val = feTestInt(1);
  ASSERT_EQ(feDictPut(&d, &s, &val), 0);
  FeObj abc = name("abc");
  ASSERT_EQ(feDictGet(&d, &abc, &v), 0);
  EXPECT_EQ(v.i, 1);
  EXPECT_TRUE(feIs(&d.dict->slots[feDictFind(d.dict, &abc)].key, FeType::Name)) << "no string key is stored";

  FeObj first = feTestStr("one"), second = feTestStr("uno");
  ASSERT_EQ(feDictPut(&d, &one, &first), 0);
  ASSERT_EQ(feDictPut(&d, &oneReal, &second), 0);
  // One entry for abc and one for 1: the real 1.0 found the integer's entry and replaced its
  // value.
  EXPECT_EQ(d.dict->count, 2);
  ASSERT_EQ(feDictGet(&d, &one, &v), 0);
  EXPECT_EQ(feTestText(&v), "uno");
  feFree(&v);
  // Only the test's own reference is left. The one that feDictGet handed out in v had to be freed
  // first for this count to hold.
  EXPECT_EQ(first.str->head.ref, 1u) << "the replaced value was released";

  // Looking up an unknown string must not add it to the name table, or failed lookups would make
  // the table grow.
  uint32_t names = feNames.count;
  EXPECT_EQ(feDictGet(&d, &unknown, &v), FE_UNDEFINED);
  EXPECT_EQ(feNames.count, names);
  ASSERT_EQ(feDictGetInt(&d, 1, &v), 0);
  feFree(&v);
  for (FeObj* o : {&d, &s, &unknown, &first, &second}) feFree(o);
}

TEST_F(FeDictTest, StoredProceduresAreMarked) {
  FeObj d, proc, v, k = name("p");
  ASSERT_EQ(feMakeDict(&d, 0), 0);
  ASSERT_EQ(feMakeArray(&proc, nullptr, 1), 0);
  proc.flags |= FE_EXEC;
  ASSERT_EQ(feDictPut(&d, &k, &proc), 0);
  // The mark goes on the stored copy; the caller's object keeps its flags.
  EXPECT_EQ(proc.flags & FE_STOREDPROC, 0);
  ASSERT_EQ(feDictGet(&d, &k, &v), 0);
  EXPECT_NE(v.flags & FE_STOREDPROC, 0);
  feFree(&v);
  feFree(&proc);
  feFree(&d);
}

TEST_F(FeDictTest, LoadUsesAndRefreshesTheCache) {
  def("x", 1);
  FeObj xName = name("x");
  uint16_t x = feValName(&xName);
  EXPECT_EQ(feNameEntry(x)->cache & FE_CACHE_DEPTH, 2) << "def caches userdict's depth";
  EXPECT_EQ(loadInt("x"), 1);

  // A put clears the cache, so the next load searches from the top.
  FeObj d;
  ASSERT_EQ(feMakeDict(&d, 0), 0);
  begin(&d);
  put(&d, "x", 2);
  // Depth 0 means that nothing is cached.
  EXPECT_EQ(feNameEntry(x)->cache & FE_CACHE_DEPTH, 0);
  EXPECT_EQ(loadInt("x"), 2);
  EXPECT_EQ(feNameEntry(x)->cache & FE_CACHE_DEPTH, 3);
  end();
  // Depth 3 is gone: the cache misses and userdict answers.
  EXPECT_EQ(loadInt("x"), 1);
  EXPECT_EQ(loadInt("nothing"), -FE_UNDEFINED);
  feFree(&d);
}

TEST_F(FeDictTest, ACachedLowerDictionaryKeepsAnsweringAfterBegin) {
  FeObj d;
  ASSERT_EQ(feMakeDict(&d, 0), 0);
  // Has to come before the def below, because a put would clear the cached place that this test
  // depends on.
  put(&d, "x", 2);
  def("x", 1);  // caches userdict
  begin(&d);
  // begin does not touch the cache, so the hit in userdict answers although d, now on top, holds x
  // as 2.
  EXPECT_EQ(loadInt("x"), 1) << "no shadowing until x is defined again";
  def("x", 3);  // into d, the top
  EXPECT_EQ(loadInt("x"), 3);
  end();
  feFree(&d);
}

TEST_F(FeDictTest, StaleSlotBeyondASmallerDictionaryIsAMiss) {
  // A name whose slot in a 32-slot dictionary lies past the 8 slots of the
  // dictionary that later stands at the same depth.
  char buf[16];
  FeObj k;
  // Makes new names, each numbered by the size of the name table, until one has a number that
  // leaves 8 or more modulo 32.
  do {
    int n = std::snprintf(buf, sizeof buf, "f%u", feNames.count);
    ASSERT_EQ(feMakeName(&k, buf, n), 0);
  } while (feValName(&k) % 32 < 8);
  def(buf, 1);  // userdict
  FeObj big, small;
  ASSERT_EQ(feMakeDict(&big, 32), 0);
  ASSERT_EQ(feMakeDict(&small, 8), 0);
  begin(&big);
  def(buf, 2);
  EXPECT_GE(feNameEntry(feValName(&k))->slot, 8);
  end();
  begin(&small);
  // small stands at the cached depth 3 but has only 8 slots, so the cached slot must be checked
  // against its size before it is read. The lookup then goes on to userdict and finds 1.
  EXPECT_EQ(loadInt(buf), 1);
  end();
  feFree(&big);
  feFree(&small);
}

TEST_F(FeDictTest, StoreReplacesWhereDefinedAndKeepsTheCache) {
  FeObj d;
  ASSERT_EQ(feMakeDict(&d, 0), 0);
  def("y", 1);
  begin(&d);
  FeObj k = name("y"), v = feTestInt(5);
  ASSERT_EQ(feDictStore(&k, &v), 0);
  EXPECT_EQ(d.dict->count, 0) << "stored where y lives";
  EXPECT_EQ(loadInt("y"), 5);
  uint16_t y = feValName(&k);
  EXPECT_EQ(feNameEntry(y)->cache & FE_CACHE_DEPTH, 2);

  FeObj z = name("z");
  ASSERT_EQ(feDictStore(&z, &v), 0);
  EXPECT_EQ(d.dict->count, 1) << "undefined anywhere: a def into the top";
  end();

  // y also in d, cached for userdict: store finds d first, the cache stays.
  put(&d, "y", 0);
  // Must follow the put, which clears the cache; this def sets it to userdict again.
  def("y", 1);
  begin(&d);
  FeObj seven = feTestInt(7);
  ASSERT_EQ(feDictStore(&k, &seven), 0);
  // The store searched from the top and changed d, while the load trusts the cache and still reads
  // userdict's 1.
  EXPECT_EQ(loadInt("y"), 1);
  FeObj got;
  ASSERT_EQ(feDictGet(&d, &k, &got), 0);
  EXPECT_EQ(got.i, 7);
  end();
  feFree(&d);
}

TEST_F(FeDictTest, LocalScopes) {
  FeObj local, null;
  ASSERT_EQ(feMakeDict(&local, 4), 0);
  // Hands the reference over to the stack, so the test does not free local and must not use it
  // after the pops below.
  ASSERT_EQ(fePushFree(&feLocalStack, &local), 0);
  def("x", 1);
  EXPECT_EQ(local.dict->count, 1);
  EXPECT_EQ(userdict.dict->count, 0);
  EXPECT_EQ(loadInt("x"), 1);
  FeObj x = name("x");
  EXPECT_NE(feNameEntry(feValName(&x))->cache & FE_CACHE_LOCAL, 0);
  EXPECT_EQ(feDictWhere(&x), local.dict);

  // A null scope hides the caller's local dictionary.
  feMakeNull(&null);
  // With a null scope on top, x is no longer found, and the next def goes to userdict instead of
  // the dictionary below.
  ASSERT_EQ(fePushFree(&feLocalStack, &null), 0);
  EXPECT_EQ(loadInt("x"), -FE_UNDEFINED);
  def("w", 4);
  EXPECT_EQ(userdict.dict->count, 1);
  fePopN(feLocalStack, 2);
  // The cache still points to a local scope, which must not count as a hit once that scope is
  // popped.
  EXPECT_EQ(loadInt("x"), -FE_UNDEFINED) << "the scope went with its procedure";
  EXPECT_EQ(loadInt("w"), 4);
}

// Numbers have no entry in the name table and so no cache; each load searches the dictionary
// stack.
TEST_F(FeDictTest, NonNameKeysLoadThroughTheStack) {
  FeObj k = feTestInt(42), v = feTestInt(9), out;
  ASSERT_EQ(feDictDef(&k, &v), 0);
  ASSERT_EQ(feDictLoad(&k, &out), 0);
  EXPECT_EQ(out.i, 9);
  FeObj k2 = feTestInt(43);
  EXPECT_EQ(feDictLoad(&k2, &out), FE_UNDEFINED);
}

TEST_F(FeDictTest, DefOverwrittenIsLoggedInDebugMode) {
  // Static, so that the lambda can use it without a capture.
  static int crawls;
  crawls = 0;
  feSeams.stackCrawl = [] { ++crawls; };
  // Gives the name a definition below the top for def to hide. It has 36 characters, of which the
  // log line shows the first 32.
  put(&systemdict, "abcdefghijklmnopqrstuvwxyz0123456789", 1);
  FeObj k = name("abcdefghijklmnopqrstuvwxyz0123456789"), v = feTestInt(2);
  uSetDebugFlags(0x20);
  testing::internal::CaptureStderr();
  ASSERT_EQ(feDictDef(&k, &v), 0);
  ASSERT_EQ(feDictDef(&k, &v), 0);  // now the top holds it: nothing to say
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "abcdefghijklmnopqrstuvwxyz012345: def overwritten\n");
  EXPECT_EQ(crawls, 1);
  uSetDebugFlags(0);
}

TEST_F(FeDictTest, SlotsAndCopy) {
  FeObj src, dst, full, r, *key, *value;
  ASSERT_EQ(feMakeDict(&src, 0), 0);
  ASSERT_EQ(feMakeDict(&dst, 0), 0);
  ASSERT_EQ(feMakeDict(&full, 0), 0);
  put(&src, "a", 1);
  put(&src, "b", 2);
  put(&full, "c", 3);
  // Eight slots are numbered 0 to 7, so 8 is the first index refused.
  EXPECT_EQ(feDictSlot(&src, 8, &key, &value), FE_RANGECHECK);
  int32_t seen = 0;
  for (int32_t i = 0; i < 8; ++i) {
    ASSERT_EQ(feDictSlot(&src, i, &key, &value), 0);
    // Unused slots are returned without an error and have an empty key, so whoever walks the slots
    // has to skip them.
    seen += feTypeOf(key) != FeType::Empty;
  }
  EXPECT_EQ(seen, 2);
  ASSERT_EQ(feCopy(&src, &dst, &r), 0);
  // The result is the destination itself under a further reference, which is why r is freed on its
  // own.
  EXPECT_EQ(r.dict, dst.dict);
  EXPECT_EQ(dst.dict->count, 2);
  feFree(&r);
  EXPECT_EQ(feCopy(&src, &full, &r), FE_RANGECHECK) << "the destination must be empty";
  FeObj i = feTestInt(1);
  EXPECT_EQ(feCopy(&src, &i, &r), FE_TYPECHECK);
  for (FeObj* o : {&src, &dst, &full}) feFree(o);
}

}  // namespace
