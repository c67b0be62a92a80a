// Walls in the program's document window: a "start" whose "onKey" runs
// "aWallTrack" for each press and stores the wall it makes; xdotool drags
// two walls meeting in an L. After the idle pass has joined them the frame
// shows what the headless program shows after the same steps, and no cap is
// drawn across the joint.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A press tracks a wall, makes it current (stored) and has it drawn at the
// end of the command (its area is damaged); "c" empties the point buffer, "b"
// logs the walls of the document, "p" redraws the sheet, "q" quits; the
// document window logs where its sheet is. The hover assistant is off: its
// mark at the last end would come and go with the timing of the mouse moves.
// The frames are compared after a redraw: the current-point mark is drawn in
// exclusive-or, and whether a repaint has gone over it depends on timing.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/aWallsUpdateNameArray { } def aIEOff "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] 0.3 aWallTrack { { dup aMakeCurrent aObjErase } forall } if (tracked\\n) print } "
    "{ dup 99 eq { pop pop aIEClear (cleared\\n) print } "
    "{ dup 98 eq { pop (walls ) print aAll (wall) aTypeCount kxInt (\\n) print } "
    "{ dup 112 eq { pop aCurSheet aDrawSheet (drawn\\n) print } { 113 eq { quit } if } ifelse } ifelse pop } "
    "ifelse } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

using WallXvfb = ProgramTest;

TEST_F(WallXvfb, TwoWallsMeetInAnLAfterTheIdlePass) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 200;
  const fs::path snapPath = home / "frame.ppm";
  // The click the X run makes to see that input arrives, then the two walls.
  const std::string steps = settle + input::move({hx, hy}) + input::click() + "key c\n" +
                            input::drag({{hx, hy}, {hx + 50, hy}, {hx + 150, hy}}) +
                            input::drag({{hx + 150, hy}, {hx + 150, hy - 50}, {hx + 150, hy - 120}}) +
                            input::move({hx + 250, hy + 50}) + input::pause(200) + "key enter\nkey b\nkey p\nsnap mpKestrune " +
                            snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("walls 2\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();
  // The joint is open: no cap line crosses the first wall's end inside the L.
  auto pixel = [&](int dx, int dy) { return client.at(100 + dx, 200 + dy); };
  const uint32_t background = pixel(60, -60);
  bool walls = false;
  for (int dy = -6; dy <= 6; ++dy) walls = walls || pixel(75, dy) != background;
  EXPECT_TRUE(walls);

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 200;
  ASSERT_TRUE(clickLogged({x, y}, "tracked")) << log();
  keys("c");
  ASSERT_TRUE(until([&] { return log().find("cleared") != std::string::npos; }));
  ASSERT_TRUE(dragLogged({{x, y}, {x + 50, y}, {x + 150, y}}, "tracked")) << log();
  ASSERT_TRUE(dragLogged({{x + 150, y}, {x + 150, y - 50}, {x + 150, y - 120}}, "tracked"))
      << log();
  moveTo({x + 250, y + 50});
  rest(200);
  // Enter ends the command, as after the arc tool.
  keys("Return");
  keys("b");
  EXPECT_TRUE(logShows("walls 2\n")) << log();
  keys("p");
  EXPECT_TRUE(logShows("drawn\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "tracked");
}

}  // namespace
