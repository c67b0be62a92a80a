// The dimension world with what annotated drawings need (dimensions of
// every kind, fills, GD&T, balloons) and a scratch folder, for the tests
// that write notes as IGES and read them back.
#pragma once

#include <gtest/gtest.h>

#include "app/objattr.h"
#include "classes/contain.h"
#include "classes/fill.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/gdt.h"
#include "dimension/label.h"
#include "dimension/ldimen.h"
#include "dimension/rdimen.h"
#include "fe/stack.h"
#include "model/group.h"
#include "plugins/IgesImport/igesin.h"
#include "tests/dimension/dimen_testing.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_world.h"
#include "text/balloon.h"
#include "view/vwsheet.h"

namespace iges_notes_world {

// Builds on the dimension world: the seams in connect() name the real class initialisers, SetUp()
// stubs the interpreter procedures, starts the remaining classes and enters a scratch folder, and
// TearDown() undoes this with the base class last. A derived fixture that holds groups of its own
// frees them before calling this TearDown(), while the object classes are still up.
class IgesNotesWorld : public dim_testing::DimWorld {
 protected:
  explicit IgesNotesWorld(const char* scratch) : scratchName_(scratch) {}
  void connect() override {
    dimSubclassSeams.ldimenInit = ldimenInit;
    dimSubclassSeams.rdimenInit = rdimenInit;
    dimSubclassSeams.adimenInit = adimenInit;
    dimSubclassSeams.arclendiInit = arclendiInit;
    gobjectSeams.containerInit = containerInit;
  }
  void SetUp() override {
    DimWorld::SetUp();
    // Empty procedures stand in for the program's script callbacks; aThermUpdate pops its one
    // operand so that the stack stays balanced.
    ASSERT_EQ(feExecute("/aAngularDimUpdateNameArray { } def /aLinearDimUpdateNameArray { } def "
                        "/aRadialDimUpdateNameArray { } def /aLineUpdateNameArray { } def "
                        "/aThermPost { } def /aThermUpdate { pop } def /aThermUnpost { } def "
                        "/aFillUpdateNameArray { } def /aGroupsUpdateNameArray { } def "
                        "/aSymbolsUpdateNameArray { } def /aGDTUpdateNameArray { } def "
                        "/aBalloonsUpdateNameArray { } def /aTextUpdateNameArray { } def"),
              0);
    fillInit();
    gdtInit();
    viewSeams.viewScale = vwGetViewScaleCode;
    ballInit();
    // The enumerator ignores its callback and returns 0, so "all" is defined but yields no
    // members.
    ASSERT_EQ(grpDefEnum("all", [](GrpEnumCb, void*, int32_t) { return 0; }, 0), 0);
    scratch_.enter(checker::scratch(scratchName_));
  }
  void TearDown() override {
    // Objects go first, since freeing them needs the classes closed below.
    if (back_) objFree(back_);
    igesCleanup();
    scratch_.leave(HasFailure());
    ballClose();
    gdtClose();
    ldimenClose();
    rdimenClose();
    adimenClose();
    arclendiClose();
    fillExit();
    containerExit();
    grpClose();
    DimWorld::TearDown();
  }

  // Only the pointer is kept, so the string must outlive the fixture, as a literal does.
  const char* scratchName_;
  iges_world::ScratchHome scratch_;
  // Owned here: a test that frees it early must null it again, or TearDown() frees it twice.
  Group* back_ = nullptr;  // what was read back
};

}  // namespace iges_notes_world
