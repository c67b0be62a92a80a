// The IGES writer as a user runs it: the program on a real X server shows a
// drawing in its document window, loads the plug-in and exports what the
// window shows; the file is what outside readers accept. An annotated
// drawing exported and imported into a second document shows there as the
// headless program shows it.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/checker.h"
#include "tests/kit/display.h"
#include "tests/plugins/iges_xvfb/plugin_xvfb.h"

namespace {

using namespace kit;

class IgesExportXvfb : public plugin_xvfb::PluginXvfb {};

TEST_F(IgesExportXvfb, TheDrawingTheWindowShowsIsExported) {
#ifndef KX_IGES_OUT_OCCT
  KX_TOOL_MISSING("OpenCASCADE's data-exchange library (libocct-data-exchange-dev)");
#else
  const Session s = makeSession("igesout", "");
  const fs::path igs = s.dir / "shown.igs", saved = s.dir / "shown.kx6";
  const pid_t pid = startFromSources(
      s, "aFileNew [ /pt0 [ 0 0 0 ] /pt1 [ 2 1 0 ] ] aLineMake aStore [ /ctrpt [ 1 2 0 ] /radius 0.5 ] aArc aStore "
         "aZoomAll (" + std::string(kxPath(KX_PROGRAM_DIR, "/IgesExport.so")) + ") aLoadDLL (IGES 4.0) (" +
             igs.string() + ") 0 10 aAll aXlateOut (" + saved.string() + ") aWrite");
  // The frame with its document window.
  ASSERT_TRUE(until([&] { return findPrefixed(dpy, std::string(kFrame) + " - [") != 0; }, 60000))
      << s.logs() << windowList(dpy);
  // The document is saved after the export: the sign that it is done.
  ASSERT_TRUE(until([&] { return fs::exists(saved); }, 30000)) << s.logs();
  ASSERT_TRUE(fs::exists(igs)) << s.logs();
  KX_EXPECT_CHECKER(checker::python({checker::script("plugins/iges_check.py"), igs.string()}));
  const checker::Run occt = checker::run({kxPath(KX_TEST_BIN_DIR, "/KxIgesOutOcct"), igs.string()});
  ASSERT_TRUE(occt.exitedZero()) << occt.err;
  EXPECT_NE(occt.out.find("type 100 count 1\ntype 110 count 1\n"), std::string::npos) << occt.out;
  EXPECT_NE(occt.out.find("\nfails 0\n"), std::string::npos) << occt.out << occt.err;
  expectQuits(pid, s);
#endif
}

// Two linear dimensions and a GD&T frame exported (and the drawing saved,
// so that quitting asks nothing); a new document imports the file through
// the reader plug-in and zooms to it.
TEST_F(IgesExportXvfb, AnAnnotatedDrawingComesBackInASecondDocument) {
  const std::string exporter = kxPath(KX_PROGRAM_DIR, "/IgesExport.so");
  const std::string importer = kxPath(KX_PROGRAM_DIR, "/IgesImport.so");
  const Snap snap = importShowsAsHeadless(
      [&](const Session& r) {
        const std::string igs = (r.dir / "annotated.igs").string();
        return "aFileNew "
               "[ /dimtype 1 /pt0 [ 0 0 0 ] /pt1 [ 3 0 0 ] /textsize 0.2 ] false 0 aLDimen aStore "
               "[ /dimtype 0 /pt0 [ 3 0 0 ] /pt1 [ 3 2 0 ] /textsize 0.2 ] false 0 aLDimen aStore "
               "aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr 0 3 0 0.25 3 aGDTStand aStore "
               "(" + exporter + ") aLoadDLL (IGES 4.0) (" + igs + ") 0 6 aAll aXlateOut (" +
               (r.dir / "drawn.kx6").string() + ") aWrite aFileNew (" + importer + ") aLoadDLL (IGES 4.0) (" + igs + ") 0 aXlateIn aStore aZoomAll (" +
               (r.dir / "annotated.kx6").string() + ") aWrite";
      },
      "annotated.kx6");
  // Something was drawn: the dimensions and the frame came back.
  int ink = 0;
  for (int row = 0; row + 20 < snap.height; ++row)
    for (int col = 0; col + 20 < snap.width; ++col) ink += snap.at(col, row) == 0;
  EXPECT_GT(ink, 100);
}

}  // namespace
