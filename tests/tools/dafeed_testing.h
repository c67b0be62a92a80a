// The tools' fixture with the snap assistant, its feedback and settings
// connected, and the document's drawing record made and taken as start-up
// makes it (its snap settings current).
#pragma once

#include <gtest/gtest.h>

#include "classes/grid.h"
#include "model/event.h"
#include "tests/tools/tools_testing.h"
#include "tools/dafeed.h"
#include "tools/snap.h"
#include "view/docdata.h"
#include "view/vwdraw.h"

namespace dafeed_testing {

class Feedback : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    snapConnect();
    daInit();
    daConnect();
    docInit();
    eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 1, doc);
    eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 4, doc);
    ASSERT_NE(docDataCur(), nullptr);
    ASSERT_NE(daCurrentSettings(), nullptr);
  }
  void TearDown() override {
    snapStateFree();
    docClose();
    EXPECT_EQ(daCurrentSettings(), nullptr);
    daClose();
    docDataOwners.snapSlice = [](int32_t, uint8_t*) {};
    docSliceOwners.snap = nullptr;
    vwSnapFeedbackSeamsReset();
    gridAlignSeamsReset();
    Tools::TearDown();
  }
};

}  // namespace dafeed_testing
