// The text world drawing into a 400 x 300 memory store: the fonts started,
// a current view of factor 1, and the output transform mapping world
// inches to pixels (96 to the inch, y down, the origin at pixel (20, 20)).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "classes/ptmark.h"
#include "model/ctm.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txline.h"
#include "view/vwframe.h"

namespace tx_testing {

inline constexpr int kDeviceW = 400, kDeviceH = 300;
inline constexpr double kDeviceDpi = 96;
inline constexpr double kDeviceOut[16] = {kDeviceDpi, 0, 0, 20, 0, -kDeviceDpi, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};

class TextOnDevice : public TextWorld {
 protected:
  void SetUp() override {
    ASSERT_TRUE(font_testing::fontsPinned);
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    viewFactor(1);
    mem = std::make_unique<gxtest::MemDc>(kDeviceW, kDeviceH);
    port = std::make_unique<gxtest::PortOn>(mem->dc, kDeviceDpi, GxRect{0, 0, kDeviceW, kDeviceH});
    // A frame of the view's, as drawing a view pushes one.
    ctmInit();
    ctmPush();
    ctmSet(kDeviceOut, 0);
  }
  void TearDown() override {
    txEditReset();
    ctmPop();
    ctmClose();
    port.reset();
    mem.reset();
    releaseHeld();
    TextWorld::TearDown();
    ptMarkersForget();  // the next test starts the device layer again
    fontSeamsReset();
    vwTextWidthSeamReset();
    layer.reset();
  }
  // What a fixture holds until the store goes, released before the world.
  virtual void releaseHeld() {}

  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
};

}  // namespace tx_testing
