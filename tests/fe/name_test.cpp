/*
 * Checks name interning: a text gets a 16-bit index counted from 1, and the same text gets the
 * same index again. The cases cover colliding hashes, the cut at 255 characters, growth of the
 * text pool and a full table. Tests that expect absolute indexes need an empty name table at their
 * start.
 */
#include "fe_fixture.h"

namespace {

class FeName : public FeTest {};

TEST_F(FeName, InterningHandsOutStableIndexesFromOne) {
  EXPECT_EQ(feNameIntern("first", 5), 1);
  EXPECT_EQ(feNameIntern("second", 6), 2);
  EXPECT_EQ(feNameIntern("first", 5), 1);
  EXPECT_EQ(feNameIntern("", 0), 3) << "the empty name is a name";
  // Same byte sum, same chain: still two names.
  EXPECT_EQ(feNameHash("ab", 2), feNameHash("ba", 2));
  uint16_t ab = feNameIntern("ab", 2), ba = feNameIntern("ba", 2);
  EXPECT_NE(ab, ba);
  EXPECT_EQ(feNameIntern("ab", 2), ab);
  EXPECT_EQ(feNameIntern("ba", 2), ba);
  // A prefix is not a match.
  EXPECT_NE(feNameIntern("firs", 4), 1);
}

// Bytes add up as signed values and the sum is masked to 11 bits: \x80 is -128, which gives 2048 -
// 128 = 1920, and \xff\x02 gives -1 + 2 = 1.
TEST_F(FeName, HashIsTheSignedByteSumLow11Bits) {
  struct Case {
    const char* text;
    int32_t n;
    uint32_t hash;
  } cases[] = {{"", 0, 0}, {"a", 1, 97}, {"\xff", 1, 2047}, {"\x80", 1, 1920}, {"\xff\x02", 2, 1}};
  for (const Case& c : cases) EXPECT_EQ(feNameHash(c.text, c.n), c.hash) << c.text;
}

TEST_F(FeName, LongNamesKeep255Characters) {
  static int messages;
  messages = 0;
  feSeams.message = [](const char* text) {
    EXPECT_STREQ(text, "TName too long");
    ++messages;
  };
  std::string longText(300, 'q');
  // Index 254 is the last character kept, so the differing z would expose a cut made one character
  // too early.
  longText[254] = 'z';
  FeObj n;
  ASSERT_EQ(feMakeName(&n, longText.data(), 300), 0);
  EXPECT_EQ(messages, 1);
  const char* text;
  int32_t len;
  feValNameStr(&n, &text, &len);
  EXPECT_EQ(len, 255);
  EXPECT_EQ(std::string(text, len), longText.substr(0, 255));
  EXPECT_EQ(feValName(&n), feNameIntern(longText.data(), 255));
}

TEST_F(FeName, PoolGrowthKeepsEarlierTexts) {
  char buf[16];
  for (int i = 0; i < 3000; ++i) {
    int n = std::snprintf(buf, sizeof buf, "n%d", i);
    ASSERT_EQ(feNameIntern(buf, n), i + 1);
  }
  for (int i = 0; i < 3000; i += 7) {
    int n = std::snprintf(buf, sizeof buf, "n%d", i);
    const char* text;
    int32_t len;
    feNameText(static_cast<uint16_t>(i + 1), &text, &len);
    EXPECT_EQ(std::string(text, len), std::string(buf, n));
  }
}

TEST_F(FeName, The65536thNameFailsWithLimitcheck) {
  char buf[16];
  for (int i = 1; i <= 65535; ++i) {
    int n = std::snprintf(buf, sizeof buf, "%x", i);
    ASSERT_EQ(feNameIntern(buf, n), i);
  }
  FeObj v;
  EXPECT_EQ(feMakeName(&v, "onemore", 7), FE_LIMITCHECK);
  // 0 can mean "not found" because indexes start at 1.
  EXPECT_EQ(feNameFind("onemore", 7), 0) << "nothing interned";
  EXPECT_EQ(feNames.count, 65535u);
  ASSERT_EQ(feMakeName(&v, "ffff", 4), 0) << "existing names still resolve";
  EXPECT_EQ(feValName(&v), 0xFFFF);
}

}  // namespace
