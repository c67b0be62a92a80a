// The largest wire drawing of the IGES reader's outside corpus (slots of
// lines and half circles OpenCASCADE's writer made) imported by the
// program's script on a real X server into a new document and zoomed to:
// the document window's client area comes to show what the headless
// program's snap showed of the same steps.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/start_helpers/spawn.h"
#include "tests/kit/display.h"
#include "tests/plugins/iges_xvfb/plugin_xvfb.h"
#include "tests/required_tool.h"

namespace {

using namespace kit;

class IgesCorpusXvfb : public plugin_xvfb::PluginXvfb {};

TEST_F(IgesCorpusXvfb, TheLargestWireDrawingShowsAsHeadless) {
#ifndef KX_IGES_CORPUS_TOOL
  KX_TOOL_MISSING("OpenCASCADE's data-exchange library (libocct-data-exchange-dev)");
#else
  const fs::path wires = home / "wires.igs";
  const pid_t writer = start_spawn::spawn(kxPath(KX_TEST_BIN_DIR, "/KxIgesCorpus"), {wires.string(), "wires", "400"}, {}, home,
                                          home / "occt.txt");
  ASSERT_EQ(start_spawn::waitExit(writer, 60000), 0) << readAll(home / "occt.txt");
  const Snap snap = importShowsAsHeadless(
      [&](const Session& r) {
        return "aFileNew (" + std::string(kxPath(KX_PROGRAM_DIR, "/IgesImport.so")) + ") aLoadDLL (IGES 4.0) (" + wires.string() +
               ") 0 aXlateIn aStore aZoomAll (" + (r.dir / "wires.kx6").string() + ") aWrite";
      },
      "wires.kx6");
  ASSERT_FALSE(snap.empty());
  // The slots were drawn (a row of 400, zoomed out to the window: some 600
  // black pixels off the scroll bars).
  int drawn = 0;
  for (int row = 0; row + 20 < snap.height; ++row)
    for (int col = 0; col + 20 < snap.width; ++col) drawn += snap.at(col, row) == 0;
  EXPECT_GT(drawn, 300);
#endif
}

}  // namespace
