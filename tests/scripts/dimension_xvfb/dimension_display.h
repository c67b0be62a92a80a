// What the display tests of dimensions share: where the info palette's and
// the GD&T dialog's client areas lie, found from a headless run that opens
// them, and the steps that fill the dialog's first row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace dimension_display {

using namespace kit;

// Where kWideIni puts the info palette, and the place of the dialogs the
// scripts open.
inline constexpr Pixel kInfoAt = {1000, 700}, kGdtAt = {120, 100};

class DimensionDisplayTest : public DisplayTest {
 protected:
  // The frame and the palettes side by side.
  static void SetUpTestSuite() { startServer("1280x1024x24"); }

  // Where the info palette's and the dialogs' client areas begin in their
  // windows, from a headless run that opens them.
  void probeWindows() {
    const Session probe = makeSession("probe-windows", ini);
    runHeadless(probe, {},
                input::settle() + input::chord("ctrl+n") + input::settle() + input::chord("alt+i") +
                    input::pause(100) + "key g\n" + input::pause(300) + "snap pmwdlg " +
                    (probe.dir / "dialog.ppm").string() + "\nkey escape\n" + input::pause(300) +
                    input::chord("alt+v") + input::pause(100) + "key n\n" + input::pause(300) + "snap pmwtool " +
                    (probe.dir / "info.ppm").string() + "\n" + input::chord("ctrl+q"),
                "box IDNO\n");
    if (HasFatalFailure()) return;
    const Snap info = readSnap(probe.dir / "info.ppm"), dialog = readSnap(probe.dir / "dialog.ppm");
    ASSERT_GT(info.width * dialog.width, 0) << probe.logs();
    infoClient = {info.x, info.y};
    dialogClient = {dialog.x, dialog.y};
  }
  // A point of the info palette's or the GD&T dialog's client area as a
  // frame client point, which the steps take.
  Pixel inInfo(Pixel p) const {
    return {kInfoAt.x + infoClient.x + p.x - frameAt.x, kInfoAt.y + infoClient.y + p.y - frameAt.y};
  }
  Pixel inDialog(Pixel p) const {
    return {kGdtAt.x + dialogClient.x + p.x - frameAt.x, kGdtAt.y + dialogClient.y + p.y - frameAt.y};
  }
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

  Pixel infoClient{-1, -1}, dialogClient{-1, -1};
};

}  // namespace dimension_display
