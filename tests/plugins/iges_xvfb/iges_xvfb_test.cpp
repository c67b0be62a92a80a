// The IGES reader's refusal as a user sees it: the program on a real X
// server loads the plug-in and imports a text file; a warning box shows the
// missing Start section, a second one the failed read, each closed by the
// user, and the program goes on. Headless, message boxes are answered
// without being drawn, so there is no headless picture to compare with: the
// boxes are told apart by their size, the longer text giving the wider box.
// Then a wireframe another program wrote, and a trimmed surface with a hole,
// each imported into a new document and zoomed to: the frame comes to show
// what the headless program showed, the hole with no iso-curve across it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/app/start_helpers/spawn.h"
#include "tests/kit/display.h"
#include "tests/plugins/iges_files.h"
#include "tests/plugins/iges_xvfb/plugin_xvfb.h"
#include "tests/required_tool.h"

namespace {

using namespace kit;

class IgesXvfb : public plugin_xvfb::PluginXvfb {};

TEST_F(IgesXvfb, ATextFileIsRefusedWithTheMissingStartSection) {
  const Session s = makeSession("iges", "");
  const fs::path text = s.dir / "notes.txt";
  writeFile(text, "These are notes, not a drawing.\nA second line.\n");
  const pid_t pid = startFromSources(s, "(" KX_IGES_PLUGIN ") aLoadDLL (kept) (IGES 4.0) (" + text.string() +
                                            ") 0 aXlateIn aCount (objects ) print = (kept) eq { (kept ok) print } if");
  ::Window first = awaitWindow(dpy, "Warning", 60000);
  ASSERT_NE(first, 0u) << s.logs() << windowList(dpy);
  const int firstWidth = placement(dpy, first).second.x;
  EXPECT_FALSE(grab(dpy, first).empty());
  sendCloseRequest(dpy, first);

  ::Window second = 0;
  EXPECT_TRUE(until([&] {
    const ::Window w = findWindow(dpy, "Warning");
    return w != 0 && w != first && (second = awaitWindow(dpy, "Warning", 1000)) != 0 && second != first;
  }, 20000))
      << s.logs() << windowList(dpy);
  if (second != 0 && second != first) {
    EXPECT_GT(firstWidth, placement(dpy, second).second.x) << "the longer text first";
    sendCloseRequest(dpy, second);
  }
  // The script goes on with the empty group and its own string.
  EXPECT_TRUE(until([&] { return readAll(s.feLog()).find("kept ok") != std::string::npos; }, 20000)) << s.logs();
  EXPECT_NE(readAll(s.feLog()).find("objects 0"), std::string::npos) << s.logs();
  expectCloses(pid, s);
}

TEST_F(IgesXvfb, AnImportedWireframeShowsAsHeadless) {
#ifndef KX_IGES_OCCT
  KX_TOOL_MISSING("OpenCASCADE's data-exchange library (libocct-data-exchange-dev)");
#else
  const fs::path wire = home / "wire.igs";
  const pid_t writer = start_spawn::spawn(KX_IGES_OCCT, {wire.string(), "wireframe", "MM"}, {}, home, home / "occt.txt");
  ASSERT_EQ(start_spawn::waitExit(writer, 60000), 0) << readAll(home / "occt.txt");
  const Snap snap = importShowsAsHeadless(
      [&](const Session& r) {
        return "aFileNew (" KX_IGES_PLUGIN ") aLoadDLL (IGES 4.0) (" + wire.string() +
               ") 0 aXlateIn aStore aZoomAll (" + (r.dir / "wire.kx6").string() + ") aWrite";
      },
      "wire.kx6");
  // The curves were drawn: black pixels off the scroll bars (the file's
  // edges make about 1,100 of them).
  int drawn = 0;
  for (int row = 0; row + 20 < snap.height; ++row)
    for (int col = 0; col + 20 < snap.width; ++col) drawn += snap.at(col, row) == 0;
  EXPECT_GT(drawn, 500);
#endif
}

// A flat square of 100 by 100 with a square hole over the middle half of
// its parameter square; the surface's four by four iso-curves run at
// thirds, so two of each cross where the hole is unless only the region
// around the hole is drawn (the plug-in marks it through the interface).
TEST_F(IgesXvfb, AnImportedTrimmedSurfaceShowsItsHole) {
  iges_files::Doc d;
  // Degree 1 both ways over 2 x 2 points: the knots, the weights, the
  // points (u fastest) and the parameter range.
  const int surface = d.add(128, "128,1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1." +
                                     iges_files::list({0, 0, 0, 100, 0, 0, 0, 100, 0, 100, 100, 0, 0, 1, 0, 1}) + ";");
  const int hole = d.onSurface(d.box(0.25, 0.25, 0.75, 0.75, true));
  d.trimmed(surface, 0, {hole}, 0);
  const fs::path file = home / "hole.igs";
  writeFile(file, iges_files::joined(d.file.lines(), "\n"));
  const Snap snap = importShowsAsHeadless(
      [&](const Session& r) {
        return "aFileNew (" KX_IGES_PLUGIN ") aLoadDLL (IGES 4.0) (" + file.string() +
               ") 0 aXlateIn aStore aZoomAll (" + (r.dir / "hole.kx6").string() + ") aWrite";
      },
      "hole.kx6");
  ASSERT_FALSE(snap.empty());
  // The square's edges bound the ink off the scroll bars.
  int left = snap.width, right = -1, top = snap.height, bottom = -1;
  for (int row = 0; row + 20 < snap.height; ++row)
    for (int col = 0; col + 20 < snap.width; ++col)
      if (snap.at(col, row) == 0) {
        left = std::min(left, col), right = std::max(right, col);
        top = std::min(top, row), bottom = std::max(bottom, row);
      }
  ASSERT_GT(right - left, 40) << "the surface was not drawn";
  ASSERT_GT(bottom - top, 40) << "the surface was not drawn";
  // Ink in the part of the square between the fractions, in from its edges.
  auto inked = [&](double c0, double c1, double r0, double r1) {
    int n = 0;
    for (int row = top + static_cast<int>(r0 * (bottom - top)); row <= top + static_cast<int>(r1 * (bottom - top)); ++row)
      for (int col = left + static_cast<int>(c0 * (right - left)); col <= left + static_cast<int>(c1 * (right - left));
           ++col)
        n += snap.at(col, row) == 0;
    return n;
  };
  EXPECT_EQ(inked(0.3, 0.7, 0.3, 0.7), 0) << "an iso-curve crosses the hole";
  // Above, below and beside the hole the iso-curves at the thirds are drawn.
  EXPECT_GT(inked(0.3, 0.7, 0.05, 0.2), 0);
  EXPECT_GT(inked(0.3, 0.7, 0.8, 0.95), 0);
  EXPECT_GT(inked(0.05, 0.2, 0.3, 0.7), 0);
  EXPECT_GT(inked(0.8, 0.95, 0.3, 0.7), 0);
}

}  // namespace
