// The fillet in the program's document window: two crossing lines drawn by
// dragging the line tool, then "f" switches the clicks to the fillet, and a
// press on one line released on the other rounds their corner. The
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
    "/onKey { exch dup 4096 eq { pop pop kxFillet { [ aEventPos ] 0.4 1 false aFillet2Add (filleted\\n) print } "
    "{ [ aEventPos ] 10 aLineTrack (tracked\\n) print } ifelse } "
    "{ dup 110 eq { aNewCurrent (new\\n) print } if dup 102 eq { /kxFillet true def (fillet\\n) print } if "
    "dup 98 eq { (lines ) print aAll (line) aTypeCount kxInt ( arcs ) print aAll (arc) aTypeCount kxInt "
    "(\\n) print } if 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// From the sheet's corner: a horizontal and a vertical line crossing at
// (200, 200), then the fillet's press on the first right of the crossing
// and its release on the second above it (the two picks, away from the
// crossing and the lines' middles and ends).
std::vector<std::vector<Pixel>> lineDrags(int x, int y) {
  return {{{x + 100, y + 200}, {x + 200, y + 200}, {x + 300, y + 200}},
          {{x + 200, y + 100}, {x + 200, y + 200}, {x + 200, y + 300}}};
}
std::vector<Pixel> filletDrag(int x, int y) { return {{x + 262, y + 200}, {x + 231, y + 170}, {x + 200, y + 138}}; }

using FilletXvfb = ProgramSuite;

TEST_F(FilletXvfb, TwoPicksRoundTheCornerAsTheHeadlessProgramDoes) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << readAll(logPath());
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& drag : lineDrags(hbox[0], hbox[1]))
    steps += dragSteps(drag) + pauseSteps(300) + "key enter\nkey n\n";
  steps += "key f\n" + dragSteps(filletDrag(hbox[0], hbox[1])) + pauseSteps(300) + "key b\nsnap mpKestrune " +
           snapPath.string() + "\n";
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
  ASSERT_TRUE(dragUntilLogged(filletDrag(box[0], box[1]), "filleted")) << readAll(logPath());
  runXdotool({"key", "b"});
  EXPECT_TRUE(logShows("lines 2 arcs 1\n")) << readAll(logPath());
  expectFrameShows(client);
  closeProgram(pid, "filleted", kFrameTitle);
}

}  // namespace
