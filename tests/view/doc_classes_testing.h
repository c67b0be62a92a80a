// A fresh interpreter with the view-object and document classes, for tests
// that make documents without reading or writing them.
#pragma once

#include <gtest/gtest.h>

#include "fe/class.h"
#include "fe/exec.h"
#include "model/event.h"
#include "model/sieve.h"
#include "view/doc.h"
#include "view/vwobj.h"

class DocClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    sieveInit();
    vwViewObjClassesInit();
    vwDocClassInit();
  }
  void TearDown() override {
    vwDocClose();
    docSeamsReset();
    vwSheetSeamsReset();
    sieveClose();
    eventClose();
    feClose();
    objClassClose();
  }
};
