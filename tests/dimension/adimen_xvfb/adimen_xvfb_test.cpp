// The angular dimension in the program's document window: two lines drawn
// by dragging the line tool, then "a" switches the clicks to
// "aADimenAddPt", and a click on each line makes the angle between them.
// The document then holds two lines and one angular dimension, and the
// frame shows what the headless program shows after the same steps fed as
// scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A click tracks a line, or after "a" one pick of the angular dimension,
// whose made group is stored; "n" ends the run of connected lines, "b" logs
// the document's lines and angular dimensions, "q" quits; the document
// window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def /kxAngle false def "
    "/onKey { exch dup 4096 eq { pop pop kxAngle { [ aEventPos ] null aADimenAddPt "
    "{ aStore (angled\\n) print } { (picked\\n) print } ifelse } "
    "{ [ aEventPos ] 10 aLineTrack (tracked\\n) print } ifelse } "
    "{ dup 110 eq { aNewCurrent (new\\n) print } if dup 97 eq { /kxAngle true def (angle\\n) print } if "
    "dup 98 eq { (lines ) print aAll (line) aTypeCount kxInt ( angles ) print aAll (adimen) aTypeCount kxInt "
    "(\\n) print } if 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// From the sheet's corner: a horizontal and a vertical line meeting at
// (200, 200), then a click on each, away from their ends.
std::vector<std::vector<Pixel>> lineDrags(int x, int y) {
  return {{{x + 100, y + 200}, {x + 200, y + 200}, {x + 300, y + 200}},
          {{x + 200, y + 100}, {x + 200, y + 200}, {x + 200, y + 300}}};
}
std::vector<Pixel> picks(int x, int y) { return {{x + 270, y + 200}, {x + 200, y + 130}}; }

using AdimenXvfb = ProgramTest;

TEST_F(AdimenXvfb, TwoClicksOnTwoLinesMakeTheirAngleAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& drag : lineDrags(hbox[0], hbox[1]))
    steps += input::drag(drag) + input::pause(300) + "key enter\nkey n\n";
  steps += "key a\n";
  for (const Pixel& p : picks(hbox[0], hbox[1])) steps += input::move(p) + input::pause(200) + input::click() + input::pause(300);
  steps += "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("picked\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("angled\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("lines 2 angles 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  for (const auto& drag : lineDrags(box[0], box[1])) {
    ASSERT_TRUE(dragLogged(drag, "tracked")) << log();
    keys("Return");
    keys("n");
    ASSERT_TRUE(logShows("new\n")) << log();
  }
  keys("a");
  ASSERT_TRUE(logShows("angle\n")) << log();
  const std::vector<Pixel> at = picks(box[0], box[1]);
  for (size_t k = 0; k < at.size(); ++k) {
    // Pressed and released after a rest, as the headless input does.
    moveTo(at[k]);
    rest(200);
    press();
    rest(100);
    release();
    ASSERT_TRUE(logShows(k == 0 ? "picked\n" : "angled\n")) << log();
  }
  keys("b");
  EXPECT_TRUE(logShows("lines 2 angles 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "angled");
}

}  // namespace
