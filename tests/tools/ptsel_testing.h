// The point tools started over the tools' test sheet: the hit radius, the
// selection and its enumerators, and the point-selection built-ins.
#pragma once

#include "tests/tools/tools_testing.h"
#include "tools/ptsel.h"
#include "tools/sel.h"

namespace ptsel_testing {

class PointTools : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    hitRadInit();
    selInit();
    selConnect();
    ptSelInit();
  }
  void TearDown() override {
    ptSelClose();
    ptSelSeamsReset();
    selClose();
    selIdleSeamsReset();
    Tools::TearDown();
  }
};

}  // namespace ptsel_testing
