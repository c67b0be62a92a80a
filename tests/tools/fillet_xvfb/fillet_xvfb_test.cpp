// The fillet in the program's document window: two crossing lines drawn by
// dragging the line tool, then "f" switches the clicks to the fillet, and a
// click in one quadrant of the crossing, away from both lines, picks the
// two lines near it (the flag 4) and rounds that corner. The
// document then holds two lines and an arc, and the frame shows what the
// headless program shows after the same steps fed as scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A click tracks a line, or after "f" a fillet of radius 0.4 that trims both
// lines; "n" ends the run of connected lines, "b" logs the document's lines
// and arcs, "q" quits; the document window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def /kxFillet false def "
    "/onKey { exch dup 4096 eq { pop pop kxFillet { [ aEventPos ] 0.4 5 false aFillet2Add (filleted\\n) print } "
    "{ [ aEventPos ] 10 aLineTrack (tracked\\n) print } ifelse } "
    "{ dup 110 eq { aNewCurrent (new\\n) print } if dup 102 eq { /kxFillet true def (fillet\\n) print } if "
    "dup 98 eq { (lines ) print aAll (line) aTypeCount kxInt ( arcs ) print aAll (arc) aTypeCount kxInt "
    "(\\n) print } if 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// From the sheet's corner: a horizontal and a vertical line crossing at
// (200, 200), then the fillet's click up and right of the crossing, 15
// pixels from both lines: beyond the snapping radius, so nothing is snapped
// and both lines are picked.
std::vector<std::vector<Pixel>> lineDrags(int x, int y) {
  return {{{x + 100, y + 200}, {x + 200, y + 200}, {x + 300, y + 200}},
          {{x + 200, y + 100}, {x + 200, y + 200}, {x + 200, y + 300}}};
}
Pixel filletClick(int x, int y) { return {x + 215, y + 185}; }

using FilletXvfb = ProgramTest;

TEST_F(FilletXvfb, AClickBesideTwoLinesRoundsTheirCornerAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& drag : lineDrags(hbox[0], hbox[1]))
    steps += input::drag(drag) + input::pause(300) + "key enter\nkey n\n";
  const Pixel h = filletClick(hbox[0], hbox[1]);
  steps += "key f\n" + input::move(h) + input::pause(200) + input::click() + input::pause(300) +
           "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("filleted\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("lines 2 arcs 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const auto drags = lineDrags(box[0], box[1]);
  // A click alone makes no line.
  ASSERT_TRUE(clickLogged(drags[0][0], "tracked")) << log();
  for (const auto& drag : drags) {
    ASSERT_TRUE(dragLogged(drag, "tracked")) << log();
    keys("Return");
    keys("n");
    ASSERT_TRUE(logShows("new\n")) << log();
  }
  keys("f");
  ASSERT_TRUE(logShows("fillet\n")) << log();
  // Pressed and released after a rest, as the headless input does.
  moveTo(filletClick(box[0], box[1]));
  rest(300);
  press();
  rest(200);
  release();
  ASSERT_TRUE(logShows("filleted\n")) << log();
  keys("b");
  EXPECT_TRUE(logShows("lines 2 arcs 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "filleted");
}

}  // namespace
