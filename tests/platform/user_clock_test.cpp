#include <gtest/gtest.h>

#include "tests/platform/user_testing.h"

namespace t = platform::testing;

namespace {

TEST(VirtualClock, HeadlessTicksMoveByTheStepPerReadAndBySleep) {
  ASSERT_TRUE(t::clockIsVirtual());
  t::setClockStep(1);
  DWORD a = GetTickCount();
  DWORD b = GetTickCount();
  EXPECT_EQ(b - a, 1u);  // a busy wait on the clock always ends

  t::setClockStep(0);
  a = GetTickCount();
  EXPECT_EQ(GetTickCount(), a);
  Sleep(250);
  EXPECT_EQ(GetTickCount() - a, 250u);
  t::advanceClock(1000);
  EXPECT_EQ(GetTickCount() - a, 1250u);
  t::setClockStep(1);
}

TEST(VirtualClock, TickCountWrapsAt32Bits) {
  t::setClockStep(0);
  uint64_t now = t::clockNow();
  t::advanceClock(0x100000000ull - (now & 0xFFFFFFFFu) - 3);  // 3 ms before the wrap
  DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFFDu);
  Sleep(5);
  DWORD after = GetTickCount();
  EXPECT_EQ(after, 2u);
  EXPECT_EQ(after - before, 5u);  // unsigned differences stay right across the wrap
  t::setClockStep(1);
}

}  // namespace
