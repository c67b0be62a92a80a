// A Claris CAD drawing as a user sees it: the program on a real X server
// loads the plug-in, imports the fixture drawing into a new document and
// zooms to it; the frame comes to show what the headless program showed
// after the same steps. Objects a script stores show only after a redraw,
// which the zoom makes.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/checker.h"
#include "tests/kit/display.h"
#include "tests/plugins/iges_xvfb/plugin_xvfb.h"

namespace {

using namespace kit;

class CadXvfb : public plugin_xvfb::PluginXvfb {};

TEST_F(CadXvfb, AnImportedDrawingShowsAsHeadless) {
  const fs::path drawings = home / "cad";
  KX_ASSERT_CHECKER(checker::python({checker::script("plugins/cad_fixtures.py"), drawings.string()}));
  const Snap snap = importShowsAsHeadless(
      [&](const Session& r) {
        return "aFileNew (" + std::string(kxPath(KX_PROGRAM_DIR, "/CadImport.so")) + ") aLoadDLL (Claris CAD) (" + (drawings / "convert.cad").string() +
               ") 0 aXlateIn aStore aZoomAll (" + (r.dir / "cad.kx6").string() + ") aWrite";
      },
      "cad.kx6");
  // The drawing was drawn: pixels off white away from the scroll bars.
  int drawn = 0;
  for (int row = 0; row + 20 < snap.height; ++row)
    for (int col = 0; col + 20 < snap.width; ++col) drawn += (snap.at(col, row) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(drawn, 500);
}

}  // namespace
