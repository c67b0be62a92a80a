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
  // Only a checkpoint: the pointer rests off every window.
  frameAt = {0, 0};
  const std::vector<Step> imported = {{"imported", Act::Checkpoint}};
  auto importing = [&](const Session& r) {
    return "aFileNew (" KX_CAD_PLUGIN ") aLoadDLL (Claris CAD) (" + (drawings / "convert.cad").string() +
           ") 0 aXlateIn aStore aZoomAll (" + (r.dir / "cad.kx6").string() + ") aWrite";
  };

  const Session h = makeSession("headless", kSmallIni);
  scripts(h, importing(h));
  runHeadless(h, {"-f"}, input::settle() + input::settle() + inputOf(imported, h) + input::chord("ctrl+q"),
              "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  // The drawing was drawn: pixels off white away from the scroll bars.
  const Snap snap = readSnap(h.snap("imported"));
  int drawn = 0;
  for (int row = 0; row + 20 < snap.height; ++row)
    for (int col = 0; col + 20 < snap.width; ++col) drawn += (snap.at(col, row) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(drawn, 500) << h.logs();

  const Session x = makeSession("x", kSmallIni);
  scripts(x, importing(x));
  const pid_t pid = startOnServer(x, {"-f"});
  ASSERT_TRUE(until([&] { return findPrefixed(dpy, kFrame) != 0; }, 60000)) << x.logs();
  ASSERT_TRUE(until([&] { return fs::exists(x.dir / "cad.kx6"); }, 30000)) << "the script saved its document\n"
                                                                          << x.logs();
  drive(imported, h);
  expectQuits(pid, x);
}

}  // namespace
