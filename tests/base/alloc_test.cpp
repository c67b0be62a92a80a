/*
 * Drives the allocation calls from outside and checks pointer, capacity and contents after
 * growing, shrinking, freeing and failing. The plain tests work on a pointer and capacity pair
 * that the calls update in place. The out-of-memory tests replace the script runner with a
 * recorder and force failures through uAllocFailNext or through sizes that cannot be met; a
 * failure arrives as a UAbandon exception. What the user would have seen is read back from the
 * transcript of message boxes, and a fatal failure also leaves a quit request in the message
 * queue. Transcript and queue outlive a single call, so they are cleared or drained between
 * checks.
 */
#include "base/alloc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core_testing.h"
#include "platform/testing.h"
#include "platform/win/user.h"

namespace pt = platform::testing;
using core_testing::takeQuit;

namespace {

// One script passed to the seam, with the number of message boxes already in the transcript at
// that moment. A count of 1 proves that the box was shown before the script ran.
struct ScriptCall {
  std::string text;
  size_t boxesShown;
};
std::vector<ScriptCall> scriptCalls;

int recordScript(const char* text) {
  scriptCalls.push_back({text, pt::transcript().size()});
  return 0;
}

TEST(Alloc, ResizeInPlaceKeepsOldElementsAndZeroesTheRest) {
  struct Case {
    int32_t from;  // 0: start from a null pointer
    int32_t to;
  };
  // Growing 10 to 20 keeps 1..10 and zeroes the other ten, shrinking 20 to 5 keeps 1..5, and a
  // target of 0 leaves a null pointer whether or not there was an array before.
  const Case cases[] = {{0, 10}, {10, 20}, {20, 5}, {10, 10}, {10, 0}, {0, 0}};
  for (const Case& c : cases) {
    int32_t* a = nullptr;
    uint32_t capacity = 0;
    if (c.from > 0) {
      uAllocT(&a, &capacity, c.from);
      // Filled from 1, not 0, so that a lost element cannot pass for a zeroed one.
      for (int32_t i = 0; i < c.from; ++i) a[i] = i + 1;
    }
    int32_t* r = uAllocT(&a, &capacity, c.to);
    EXPECT_EQ(r, a) << c.from << " -> " << c.to;
    EXPECT_EQ(capacity, static_cast<uint32_t>(c.to));
    if (c.to == 0) {
      EXPECT_EQ(a, nullptr);
      continue;
    }
    for (int32_t i = 0; i < c.to; ++i)
      EXPECT_EQ(a[i], i < c.from ? i + 1 : 0) << c.from << " -> " << c.to << " at " << i;
    uFree(&a);
    EXPECT_EQ(a, nullptr);
  }
}

TEST(Alloc, ZeroSizeFreesAndClearsTheCapacity) {
  char* a = nullptr;
  uint32_t capacity = 0;
  uAlloc(&a, &capacity, 8, 4);
  EXPECT_EQ(uAlloc(&a, &capacity, 8, 0), nullptr);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(capacity, 0u);
}

TEST(Alloc, WithoutACapacityEveryCallMakesANewArray) {
  int32_t* a = nullptr;
  uAllocT(&a, nullptr, 4);
  // Kept aside because the next call overwrites the slot without freeing the array; without this
  // copy it could no longer be released.
  int32_t* first = a;
  first[0] = 7;
  uAllocT(&a, nullptr, 4);
  EXPECT_NE(a, first);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(first[0], 7);  // the old array is the caller's, still alive
  // Count 0 clears the pointer but cannot release what it does not own.
  int32_t* second = a;
  EXPECT_EQ(uAllocT(&a, nullptr, 0), nullptr);
  EXPECT_EQ(a, nullptr);
  uFree(&first);
  uFree(&second);

  // With no slot either, the return value is the one way to reach the block: three elements of one
  // byte, zeroed.
  void* loose = uAlloc(nullptr, nullptr, 3, 1);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(std::memcmp(loose, "\0\0\0", 3), 0);
  uFree(&loose);
  uFree(nullptr);
  uFree(&loose);  // already cleared: nothing happens
}

TEST(Alloc, StrMakeCopiesUpToLengthOrNulAndReplacesTheSlot) {
  struct Case {
    const char* text;
    int32_t length;
    const char* result;
  };
  const Case cases[] = {
      {"hello", 5, "hello"}, {"hello", 3, "hel"}, {"he\0llo", 6, "he"}, {nullptr, 4, ""},
      {"abc", -2, ""},
  };
  // The slot starts out filled, so the first case already replaces an older string.
  char* slot = strMake("old", 3, nullptr);
  for (const Case& c : cases) {
    char* s = strMake(c.text, c.length, &slot);
    EXPECT_EQ(s, slot);
    EXPECT_STREQ(s, c.result);
    // The whole block is zero-filled behind the copy.
    for (int32_t i = static_cast<int32_t>(std::strlen(c.result)); i <= c.length; ++i) EXPECT_EQ(s[i], 0);
  }
  strFree(&slot);
  EXPECT_EQ(slot, nullptr);
  strFree(&slot);
  strFree(nullptr);
}

TEST(Alloc, ReserveSizeIsClamped) {
  struct Case {
    std::string text;
    int32_t length;  // -1: the whole text
    int32_t size;
  };
  // Results stay between 131072 and 1073741824. Twenty digits end at the upper bound and do not
  // wrap, length 6 reads "2000000" as 200000, and parsing skips the leading blank and stops before
  // " kB".
  const Case cases[] = {
      {"128000", -1, 131072},         {"131072", -1, 131072},
      {"131073", -1, 131073},         {"1073741823", -1, 1073741823},
      {"1073741824", -1, 1073741824}, {"99999999999999999999", -1, 1073741824},
      {"-5", -1, 131072},             {"abc", -1, 131072},
      {"", -1, 131072},               {"2000000", 6, 200000},
      {" 500000 kB", -1, 500000},
  };
  for (const Case& c : cases) {
    int32_t length = c.length < 0 ? static_cast<int32_t>(c.text.size()) : c.length;
    EXPECT_EQ(aSetReserverSize(c.text.data(), length), c.size) << c.text;
  }
  EXPECT_EQ(aSetReserverSize(nullptr, 5), 131072);
}

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::clearAnswers();
    scriptCalls.clear();
    allocSeams.runScript = recordScript;
  }
  // Runs even when an ASSERT ends a test early, so an armed failure or the recorder cannot reach
  // the next test.
  void TearDown() override {
    allocSeamsReset();
    uAllocFailNext(0);
    uAllocClose();
  }
};

TEST_F(OutOfMemory, ReserveCarriesTheFirstFailureAndTheSecondQuits) {
  aSetReserverSize("128000", 6);
  uReserveAlloc();
  ASSERT_TRUE(uReserveHeld());
  int32_t* a = nullptr;
  uint32_t capacity = 0;
  uAllocT(&a, &capacity, 4);
  a[3] = 5;

  // Arms a single failure: the same request further down succeeds without anything being disarmed.
  uAllocFailNext(1);
  bool abandoned = false;
  try {
    uAllocT(&a, &capacity, 1000);
  } catch (const UAbandon&) {
    abandoned = true;
  }
  EXPECT_TRUE(abandoned);
  EXPECT_FALSE(uReserveHeld());
  // The failed resize lost nothing.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(capacity, 4u);
  EXPECT_EQ(a[3], 5);
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].title, "Error Alert");
  EXPECT_EQ(pt::transcript()[0].text, "Critically low on memory.");
  EXPECT_EQ(pt::transcript()[0].type, MB_OK | MB_ICONSTOP);
  ASSERT_EQ(scriptCalls.size(), 2u);
  EXPECT_EQ(scriptCalls[0].text, "(Please save current document in temporary file.)aAlert");
  EXPECT_EQ(scriptCalls[1].text, "aSaveAsInNoMemory");
  EXPECT_EQ(scriptCalls[0].boxesShown, 1u);  // after the box
  int code = 0;
  // No quit is pending, since a failure carried by the reserve lets the program continue.
  EXPECT_FALSE(takeQuit(&code));

  // The program goes on.
  uAllocT(&a, &capacity, 1000);
  EXPECT_EQ(capacity, 1000u);
  EXPECT_EQ(a[3], 5);
  EXPECT_EQ(a[999], 0);

  // The reserve is made once per run, so the next failure is fatal.
  uReserveAlloc();
  EXPECT_FALSE(uReserveHeld());
  uAllocFailNext(1);
  abandoned = false;
  try {
    // strMake takes the same failure path as uAllocT. The free below runs just when the forced
    // failure did not happen.
    char* s = strMake("text", 4, nullptr);
    uFree(&s);
  } catch (const UAbandon&) {
    abandoned = true;
  }
  EXPECT_TRUE(abandoned);
  ASSERT_EQ(pt::transcript().size(), 2u);
  EXPECT_EQ(pt::transcript()[1].title, "Error Alert");
  EXPECT_EQ(pt::transcript()[1].text, "Out of memory.");
  // Still the two scripts of the first failure: the fatal path offers no saving.
  EXPECT_EQ(scriptCalls.size(), 2u);
  ASSERT_TRUE(takeQuit(&code));
  EXPECT_EQ(code, -1);
  uFree(&a);
}

TEST_F(OutOfMemory, ImpossibleSizesTakeTheOutOfMemoryPath) {
  struct Case {
    int32_t count;
    int32_t size;
  };
  // Negative factors, and products beyond 32-bit range: 65536 x 65536 is 2^32, which would wrap to
  // 0, and 0x40000000 x 2 is 2^31, one more than INT32_MAX. This test makes no reserve, so the
  // fatal message comes at once.
  const Case cases[] = {
      {-1, 4},          {4, -1},        {INT32_MAX, 2},     {65536, 65536},
      {INT32_MAX, INT32_MAX}, {0x40000000, 2}, {-2147483647 - 1, -1},
  };
  int32_t* a = nullptr;
  uint32_t capacity = 0;
  uAllocT(&a, &capacity, 2);
  a[1] = 9;
  for (const Case& c : cases) {
    pt::clearAnswers();
    bool abandoned = false;
    try {
      uAlloc(&a, &capacity, c.count, c.size);
    } catch (const UAbandon&) {
      abandoned = true;
    }
    EXPECT_TRUE(abandoned) << c.count << " x " << c.size;
    ASSERT_EQ(pt::transcript().size(), 1u);
    EXPECT_EQ(pt::transcript()[0].text, "Out of memory.");
    int code = 0;
    // Also removes the quit from the queue, so the next case can only find its own.
    EXPECT_TRUE(takeQuit(&code));
    EXPECT_EQ(capacity, 2u);
    EXPECT_EQ(a[1], 9);
  }
  uFree(&a);
}

}  // namespace
