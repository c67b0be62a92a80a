// A GD&T label in the program's document window: a press runs "aGDTTrack"
// without accept-one, so the first click keeps its point and the second
// makes the label ("aGDTLabel", kind 1) from the frame settings, stored and
// selected; a press on the selected label's frame drags its label point
// through "aGDTDrag". After the clicks and after the drag, the window shows
// what the headless program shows after the same steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// "b" logs the document's labels, "q" quits; the document window logs
// where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxFill { aGDTClear 0 3 aSetGDT_S 1 (0.05) aGDTStr 2 (A) aGDTStr } def "
    "/kxPress { [ aEventPos ] aGDTTest { [ aEventPos ] aGDTDrag aDrawDeferList (dragged\\n) print } { "
    "[ aEventPos ] false aGDTTrack { kxFill [ ] 1 0 3 0.25 aGDTLabel dup null eq { pop (none\\n) print } "
    "{ dup aStore aDrawDeferList 1 aSelect (labelled\\n) print } ifelse } { (tracked\\n) print } ifelse } "
    "ifelse } def "
    "/onKey { exch dup 4096 eq { pop pop kxPress } "
    "{ dup 98 eq { pop (labels ) print aAll (label) aTypeCount kxInt (\\n) print } "
    "{ 113 eq { quit } if } ifelse pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// From the sheet's corner: the arrow point, the label point 80 pixels above
// it (a vertical kind-1 leader, the frame hanging below its end), a press
// just inside the frame's corner, and where the drag leaves it.
Pixel arrow(int x, int y) { return {x + 120, y + 220}; }
Pixel label(int x, int y) { return {x + 120, y + 140}; }
std::vector<Pixel> dragPath(int x, int y) { return {{x + 124, y + 144}, {x + 124, y + 124}, {x + 124, y + 104}}; }

using LabelXvfb = ProgramTest;

TEST_F(LabelXvfb, TwoClicksMakeALabelAndADragMovesItAsHeadless) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path made = home / "made.ppm", dragged = home / "dragged.ppm";
  const std::string steps =
      settle + input::move(arrow(hbox[0], hbox[1])) + input::pause(200) + input::click() + input::pause(300) +
      input::move(label(hbox[0], hbox[1])) + input::pause(200) + input::click() + input::pause(300) +
      "snap mpKestrune " + made.string() + "\n" + input::drag(dragPath(hbox[0], hbox[1])) + input::pause(300) +
      "key b\nsnap mpKestrune " + dragged.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("tracked\nlabelled\ndragged\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("labels 1\n"), std::string::npos) << headlessLog;
  const Snap madeSnap = readSnap(made), draggedSnap = readSnap(dragged);
  ASSERT_GT(madeSnap.width * madeSnap.height, 0) << logs();
  ASSERT_GT(draggedSnap.width * draggedSnap.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  ASSERT_TRUE(clickLogged(arrow(box[0], box[1]), "tracked")) << log();
  ASSERT_TRUE(clickLogged(label(box[0], box[1]), "labelled")) << log();
  expectFrameShows(madeSnap);
  ASSERT_TRUE(dragLogged(dragPath(box[0], box[1]), "dragged")) << log();
  keys("b");
  EXPECT_TRUE(logShows("labels 1\n")) << log();
  expectFrameShows(draggedSnap);
  closeProgram(pid, "dragged");
}

}  // namespace
