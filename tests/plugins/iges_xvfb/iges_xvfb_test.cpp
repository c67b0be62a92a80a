// The IGES reader's refusal as a user sees it: the program on a real X
// server loads the plug-in and imports a text file; a warning box shows the
// missing Start section, a second one the failed read, each closed by the
// user, and the program goes on. Headless, message boxes are answered
// without being drawn, so there is no headless picture to compare with: the
// boxes are told apart by their size, the longer text giving the wider box.
// Then a wireframe another program wrote, a trimmed surface with a hole and
// an annotated drawing (notes, dimensions of three kinds, a label), each
// imported into a new document and zoomed to: the frame comes to show what
// the headless program showed, the hole with no iso-curve across it.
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

class IgesXvfb : public plugin_xvfb::PluginXvfb {
 protected:
  // The file imported into a new document and zoomed to, on the server and
  // headless; the picture both showed.
  Snap imported(const fs::path& file, const std::string& saved) {
    return importShowsAsHeadless(
        [&](const Session& r) {
          return "aFileNew (" + std::string(kxPath(KX_PROGRAM_DIR, "/IgesImport.so")) + ") aLoadDLL (IGES 4.0) (" + file.string() +
                 ") 0 aXlateIn aStore aZoomAll (" + (r.dir / saved).string() + ") aWrite";
        },
        saved);
  }
  // The black pixels of that picture off the scroll bars.
  int importedInk(const fs::path& file, const std::string& saved) {
    const Snap snap = imported(file, saved);
    int drawn = 0;
    for (int row = 0; row + 20 < snap.height; ++row)
      for (int col = 0; col + 20 < snap.width; ++col) drawn += snap.at(col, row) == 0;
    return drawn;
  }
};

TEST_F(IgesXvfb, ATextFileIsRefusedWithTheMissingStartSection) {
  const Session s = makeSession("iges", "");
  const fs::path text = s.dir / "notes.txt";
  writeFile(text, "These are notes, not a drawing.\nA second line.\n");
  const pid_t pid = startFromSources(s, "(" + std::string(kxPath(KX_PROGRAM_DIR, "/IgesImport.so")) + ") aLoadDLL (kept) (IGES 4.0) (" + text.string() +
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
  const pid_t writer = start_spawn::spawn(kxPath(KX_TEST_BIN_DIR, "/KxIgesOcct"), {wire.string(), "wireframe", "MM"}, {}, home, home / "occt.txt");
  ASSERT_EQ(start_spawn::waitExit(writer, 60000), 0) << readAll(home / "occt.txt");
  // The curves were drawn (the file's edges make about 1,100 black pixels).
  EXPECT_GT(importedInk(wire, "wire.kx6"), 500);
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
  const Snap snap = imported(file, "hole.kx6");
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

// Notes, a linear, a radius and an angular dimension and a label, their
// parts subordinate as a sender writes them.
std::string annotatedDrawing() {
  using iges_files::Ent;
  auto sub = [](int type, const std::string& params, int form = 0) {
    Ent e{type, params};
    e.form = form;
    e.subord = 1;
    return e;
  };
  auto note = [](double x, double y, const std::string& text) {
    return "212,1," + std::to_string(text.size()) + ",1.,0.25,1,0.,0.,0,0," + std::to_string(x) + "," +
           std::to_string(y) + ",0.," + std::to_string(text.size()) + "H" + text + ";";
  };
  iges_files::IgesFile f;
  f.ents = {sub(212, note(1.5, 3.2, "4.00")),  // DE 1
            sub(214, "214,1,0.1,0.05,0.,0.,3.,1.,3.;", 2), sub(214, "214,1,0.1,0.05,0.,4.,3.,3.,3.;", 2),
            sub(106, "106,1,3,0.,0.,0.1,0.,2.,0.,3.;", 40), sub(106, "106,1,3,0.,4.,0.1,4.,2.,4.,3.;", 40),
            {216, "216,1,3,5,7,9;"},  // DE 11
            sub(212, note(9., 1.5, "R1.50")), sub(214, "214,1,0.1,0.05,0.,8.,1.5,9.,2.;", 1),
            {222, "222,13,15,8.,0.;"},  // DE 17
            sub(212, note(2., -3., "90")), sub(214, "214,1,0.1,0.05,0.,2.,-5.,2.,-4.;", 1),
            sub(214, "214,1,0.1,0.05,0.,0.,-3.,1.,-3.;", 1),
            {202, "202,19,0,0,0.,-5.,2.,21,23;"},  // DE 25
            {212, note(5., 5., "ANNOTATED")},      // DE 27
            sub(212, note(6., -2., "LABEL")), sub(214, "214,2,0.1,0.05,0.,5.,-4.,5.5,-3.,6.,-2.;", 1),
            {210, "210,29,1,31;"},  // DE 33
            {110, "110,-1.,-6.,0.,11.,-6.,0.;"}};
  return iges_files::joined(f.lines(), "\n");
}

TEST_F(IgesXvfb, AnImportedAnnotatedDrawingShowsAsHeadless) {
  const fs::path drawing = home / "notes.igs";
  writeFile(drawing, annotatedDrawing());
  // Texts, dimensions and lines: about a thousand black pixels, against some
  // 600 when only the geometry is read.
  EXPECT_GT(importedInk(drawing, "notes.kx6"), 800);
}

}  // namespace
