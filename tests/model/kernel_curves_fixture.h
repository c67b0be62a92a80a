// A test fixture with the kernel test curves registered; every curve a test
// keeps is freed at its end.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kernel_curves.h"

namespace kernel_curves {

class Curves : public ::testing::Test {
 protected:
  void SetUp() override { defineClasses(); }
  void TearDown() override {
    for (GObj* g : made) objFree(g);
    objClassClose();
    EXPECT_EQ(world.live, 0) << "curves left";
  }
  GObj* keep(GObj* g) {
    made.push_back(g);
    return g;
  }
  std::vector<GObj*> made;
};

}  // namespace kernel_curves
