// The centre-point arc tool in the program's document window: a "start"
// whose "onKey" runs "aCtrPtArc" for each click and stores the arc it
// makes; xdotool presses at the centre, drags to the start, releases and
// clicks the end, and the document holds one arc. The rubber band is gone
// and the frame shows what the headless program shows after the same steps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A click runs the tool, stores what it made and has it drawn at the end of
// the command (its area is damaged); "c" empties the point buffer, "b" logs
// the arcs of the document, "q" quits; the document window logs where its
// sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] () aCtrPtArc { { dup aMakeCurrent aObjErase } forall } if "
    "(tracked\\n) print } "
    "{ dup 99 eq { pop pop aIEClear (cleared\\n) print } "
    "{ dup 98 eq { pop (arcs ) print aAll (arc) aTypeCount kxInt (\\n) print } { 113 eq { quit } if } ifelse pop } "
    "ifelse } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

using ArcSubXvfb = ProgramTest;

TEST_F(ArcSubXvfb, ThreePointsMakeOneArcAndLeaveNoRubberBand) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 150;
  const fs::path snapPath = home / "frame.ppm";
  // The click the X run makes to see that input arrives, then the arc:
  // centre, a drag to the start, a click at the end.
  const std::string steps = settle + input::move({hx, hy}) + input::click() + "key c\n" +
                            input::drag({{hx, hy}, {hx + 50, hy}, {hx + 100, hy}}) + input::move({hx, hy - 100}) +
                            input::click() + "key enter\nkey b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("arcs 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();
  // Off the arc everything is the sheet's background: the rubber band from
  // the centre to the start and the centre's marker are gone.
  auto pixel = [&](int dx, int dy) { return client.at(100 + dx, 150 + dy); };
  const uint32_t background = pixel(50, 50);
  for (int dx = -4; dx <= 90; ++dx) EXPECT_EQ(pixel(dx, 0), background) << dx;
  for (int dy = -4; dy <= 4; ++dy) EXPECT_EQ(pixel(0, dy), background) << dy;
  // The arc is drawn, from the start round to the end.
  for (auto [dx, dy] : {std::pair{100, 0}, std::pair{71, -71}, std::pair{0, -100}}) {
    bool drawn = false;
    for (int d = -1; d <= 1; ++d)
      for (int e = -1; e <= 1; ++e) drawn = drawn || pixel(dx + d, dy + e) != background;
    EXPECT_TRUE(drawn) << dx << " " << dy;
  }

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 150;
  // The probing click leaves a point in the buffer: "c" empties it.
  ASSERT_TRUE(clickLogged({x, y}, "tracked")) << log();
  keys("c");
  ASSERT_TRUE(until([&] { return log().find("cleared") != std::string::npos; }));
  ASSERT_TRUE(dragLogged({{x, y}, {x + 50, y}, {x + 100, y}}, "tracked")) << log();
  const size_t dragged = log().size();
  click({x, y - 100});
  ASSERT_TRUE(until([&] { return log().find("tracked", dragged) != std::string::npos; }));
  keys("Return");
  keys("b");
  EXPECT_TRUE(logShows("arcs 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "tracked");
}

}  // namespace
