// The hot paths must not allocate: every body and stack block the data
// layer makes goes through feAllocBytes, which counts.
#include "fe_fixture.h"

namespace {

class FeNoAlloc : public FeTest {};

TEST_F(FeNoAlloc, ScalarStackTrafficViewsAndLookupsAllocateNothing) {
  FeObj hay = feTestStr("the quick brown fox jumps over the lazy dog"), needle = feTestStr("lazy");
  FeObj key = feTestName("counter"), v = feTestInt(1);
  ASSERT_EQ(feDictDef(&key, &v), 0);
  // The baseline is read after the test's own strings, names and dictionary entry exist, so their
  // allocations stay out of the comparison.
  uint64_t before = feAllocCount;
  // The equality after the loop covers the total, so a single allocation in any of the 100 rounds
  // fails it.
  for (int round = 0; round < 100; ++round) {
    for (int i = 0; i < 30; ++i) {
      FeObj n = feTestInt(i);
      ASSERT_EQ(fePushFree(&feOperandStack, &n), 0);
    }
    FeObj out;
    for (int i = 0; i < 30; ++i) fePop(feOperandStack, &out);

    FeObj sub, post, match, pre;
    // Offset 4 and length 5 select "quick" out of hay.
    ASSERT_EQ(feGetInterval(&hay, 4, 5, &sub), 0);
    feFree(&sub);
    bool found = false;
    ASSERT_EQ(feSearch(&hay, &needle, &found, &post, &match, &pre), 0);
    ASSERT_TRUE(found);
    for (FeObj* o : {&post, &match, &pre}) feFree(o);
    ASSERT_EQ(feAnchorSearch(&hay, &needle, &found, &post, &match), 0);

    ASSERT_EQ(feDictLoad(&key, &out), 0);
    ASSERT_NE(feLookupName(feValName(&key)), nullptr);
    ASSERT_EQ(feDictGet(&userdict, &key, &out), 0);
  }
  EXPECT_EQ(feAllocCount, before);
  // Creating one string must move the counter by exactly one; otherwise a counter that stood still
  // would pass the comparison above.
  FeObj fresh;
  ASSERT_EQ(feMakeString(&fresh, "x", 1), 0);
  EXPECT_EQ(feAllocCount, before + 1) << "the counter sees body allocations";
  for (FeObj* o : {&hay, &needle, &fresh}) feFree(o);
}

}  // namespace
