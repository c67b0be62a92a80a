// The drawing classes with the picture classes registered as start-up
// registers them; the selection seams and point mode put back after.
#pragma once

#include "exchange/picture.h"
#include "tests/classes/classes_testing.h"
#include "tools/polysel.h"
#include "tools/sel.h"

namespace picture_testing {

class PictureClasses : public classes_testing::Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    ASSERT_EQ(feExecute("/aBitMapUpdateNameArray { } def"), 0);
    winClassInit();
  }
  void TearDown() override {
    winClassExit();
    selPolySeamsReset();
    ptOpModeSet(0);
    Classes::TearDown();
  }
};

}  // namespace picture_testing
