// What the display tests of dimensions share: the GD&T dialog's place and
// the steps that fill its first row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace dimension_display {

using namespace kit;

// Where the scripts place the GD&T dialog.
inline constexpr Pixel kGdtAt = {120, 100};

class DimensionDisplayTest : public DisplayTest {
 protected:
  // The frame and the palettes side by side.
  static void SetUpTestSuite() { startServer("1280x1024x24"); }

  // A point of the GD&T dialog's client area as a frame client point.
  Pixel inDialog(Pixel p) const { return inDialogAt(kGdtAt, p); }
  // Dimension > GD&T..., the position symbol (the thirteenth picture),
  // `tolerance` and the first datum `datum`, OK: the next clicks place it.
  std::vector<Step> positionFrame(const std::string& tolerance, const std::string& datum) const {
    return {
        {"Dimension > GD&T...", Act::Keys, {}, "alt+i g", Shows::Title, "GD&T"},
        {"the position symbol", Act::Click, {inDialog({12 * 24 + 19, 39})}},
        {"the tolerance field", Act::Click, {inDialog({95, 68})}},
        {"the tolerance typed", Act::Type, {}, tolerance},
        {"the first datum's field", Act::Click, {inDialog({205, 68})}},
        {"the datum typed", Act::Type, {}, datum},
        {"Return: OK", Act::Keys, {}, "Return", Shows::TitleGone, "GD&T"},
    };
  }
};

}  // namespace dimension_display
