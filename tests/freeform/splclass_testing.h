// The drawing classes with "myCurve" and "spline" registered as start-up
// registers them, the spline seams of the curve classes wired.
#pragma once

#include <gtest/gtest.h>

#include "base/log.h"
#include "freeform/mycurve.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "freeform/xpoly.h"
#include "tests/classes/classes_testing.h"
#include "tests/classes/curves_testing.h"

namespace splclass_testing {

class SplineWorld : public classes_testing::Classes {
 protected:
  void SetUp() override {
    curves_testing::wire();
    gobjectSeams.myCurveInit = myCurveInit;
    Classes::SetUp();
    splineSeams.MakeSpline = splMakeSplineObj;
    splineSeams.splMakeSegment = splMakeSegmentObj;
    ASSERT_EQ(feExecute("/aEllipseUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    uSetDebugFlags(0);
    curves_testing::close();
    Classes::TearDown();
    splineExit();
    splSetClass(0);
  }
  // The object turned into a spline (message 357), kept by the fixture.
  Spline* toSpline(GObj* o) {
    GObj* slot = nullptr;
    EXPECT_EQ(objToSpline(o, 0.001, &slot), 0);
    EXPECT_NE(slot, nullptr);
    if (!slot) return nullptr;
    EXPECT_EQ(slot->head.cls, splClass());
    keep(slot);
    return reinterpret_cast<Spline*>(slot);
  }
};

}  // namespace splclass_testing
