// A plug-in calls uAlloc, which never answers failure: when memory runs out
// the operation is abandoned, and the abandon passes through the plug-in's
// C frames to where the program catches it.
#include <gtest/gtest.h>

#include "base/alloc.h"
#include "platform/testing.h"

extern "C" int32_t hostlinkAllocThroughC(int32_t count, int32_t* reached);

namespace {

class AllocThroughC : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::clearAnswers();
    aSetReserverSize("131072", 6);
    uReserveAlloc();
  }
  void TearDown() override {
    uAllocFailNext(0);
    uAllocClose();
    platform::testing::clearAnswers();
  }
};

TEST_F(AllocThroughC, AbandonCrossesThePluginsFramesAndNeverReturnsNull) {
  int32_t reached = 0;
  EXPECT_EQ(hostlinkAllocThroughC(12, &reached), 12);
  EXPECT_EQ(reached, 1);

  reached = 0;
  uAllocFailNext(1);
  bool abandoned = false;
  try {
    hostlinkAllocThroughC(12, &reached);
  } catch (const UAbandon&) {
    abandoned = true;
  }
  EXPECT_TRUE(abandoned);
  EXPECT_EQ(reached, 0);  // the plug-in never saw a null block
}

}  // namespace
