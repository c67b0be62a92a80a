// The fillet in the program's document window: two crossing lines drawn by
// dragging the line tool, then "f" switches the clicks to the fillet, and a
// click in one quadrant of the crossing, away from both lines, picks the
// two lines near it (the flag 4) and rounds that corner. The
// document then holds two lines and an arc, and the frame shows what the
// headless program shows after the same steps fed as scripted input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_xvfb;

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

using FilletXvfb = ProgramSuite;

TEST_F(FilletXvfb, AClickBesideTwoLinesRoundsTheirCornerAsTheHeadlessProgramDoes) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << readAll(logPath());
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& drag : lineDrags(hbox[0], hbox[1]))
    steps += dragSteps(drag) + pauseSteps(300) + "key enter\nkey n\n";
  const Pixel h = filletClick(hbox[0], hbox[1]);
  steps += "key f\n" + moveStep(h.x, h.y) + pauseSteps(200) + clickSteps() + pauseSteps(300) +
           "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("filleted\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("lines 2 arcs 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << readAll(errPath()) << readAll(logPath());
  const auto drags = lineDrags(box[0], box[1]);
  // The first input after start-up may be lost: a click alone makes no line.
  ASSERT_TRUE(clickUntilLogged(drags[0][0].x, drags[0][0].y, "tracked")) << readAll(logPath());
  for (const auto& drag : drags) {
    ASSERT_TRUE(dragUntilLogged(drag, "tracked")) << readAll(logPath());
    runXdotool({"key", "Return"});
    runXdotool({"key", "n"});
    ASSERT_TRUE(logShows("new\n")) << readAll(logPath());
  }
  runXdotool({"key", "f"});
  ASSERT_TRUE(logShows("fillet\n")) << readAll(logPath());
  const Pixel c = filletClick(box[0], box[1]);
  runXdotool(mouseAt(c.x, c.y));
  runXdotool({"sleep", "0.3", "mousedown", "1", "sleep", "0.2", "mouseup", "1"});
  ASSERT_TRUE(logShows("filleted\n")) << readAll(logPath());
  runXdotool({"key", "b"});
  EXPECT_TRUE(logShows("lines 2 arcs 1\n")) << readAll(logPath());
  expectFrameShows(client);
  closeProgram(pid, "filleted", kFrameTitle);
}

}  // namespace
