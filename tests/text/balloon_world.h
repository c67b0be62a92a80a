// A world for the tests that make balloons: the text world with fonts and
// measurement, lines and arcs for the frames, an identity output transform
// and the balloon class. Balloons made by balloon() are held by the world.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "classes/arc.h"
#include "classes/line.h"
#include "model/ctm.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/balloon.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "view/vwsheet.h"

namespace balloon_world {

class BalloonWorld : public tx_testing::TextWorld {
 protected:
  void SetUp() override {
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.arcInit = arcInit;
    ASSERT_TRUE(font_testing::fontsPinned);
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    viewSeams.viewScale = vwGetViewScaleCode;
    viewFactor(1);
    ctmInit();
    ctmPush();
    static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(kIdentity, 0);
    ballInit();
  }
  void TearDown() override {
    for (GObj*& o : made) objDeRef(&o);
    made.clear();
    ballClose();
    txEditReset();
    ctmPop();
    ctmClose();
    TextWorld::TearDown();
    fontSeamsReset();
    layer.reset();
  }
  // Holds the object for the world; null stays null.
  BalloonObj* hold(GObj* obj) {
    if (!obj) return nullptr;
    objRef(obj);
    made.push_back(obj);
    return ballOf(obj);
  }
  // A balloon from tip to leader end with arrow kind 1, text size 0.25 and colour 5.
  BalloonObj* balloon(int kind, const std::vector<double>& tip, const std::vector<double>& end, double width,
                      const char* t1, const char* t2) {
    ballSetTracked(tip.data(), end.data());
    GObj* obj = nullptr;
    EXPECT_EQ(ballCreate(nullptr, kind, 1, width, 0.25, t1, static_cast<int32_t>(std::strlen(t1)), t2,
                         static_cast<int32_t>(std::strlen(t2)), 5, &obj),
              0);
    return hold(obj);
  }

  std::vector<GObj*> made;
  std::unique_ptr<gxtest::GxLayer> layer;
};

}  // namespace balloon_world
