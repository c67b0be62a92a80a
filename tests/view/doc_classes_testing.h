// A fresh interpreter with the view-object and document classes, for tests
// that make documents without reading or writing them.
#pragma once

#include <gtest/gtest.h>

#include "fe/class.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "model/event.h"
#include "model/group.h"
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
  // What a test made current goes with it: the output window (a test's
  // sheet may name a window that never existed) and the group module, whose
  // class the next test's registry must hold again.
  void TearDown() override {
    gxSetWindow(HWND{});
    vwDocClose();
    docSeamsReset();
    vwSheetSeamsReset();
    grpClose();
    sieveClose();
    eventClose();
    feClose();
    objClassClose();
  }
};
