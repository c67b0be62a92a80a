// The spline tool in the program's document window: a "start" whose "onKey"
// adds a spline point from each press through "aTrackSpline"; four drags
// and "e" (the end of the spline) leave one spline through four points. "p"
// then shows its handles and turns presses into point picks, "m" into point
// drags, so that one of its handles is selected and dragged through the
// point tools. The headless program given the same steps as scripted input
// makes the same spline, and the frame on the server then shows what it
// showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A press tracks a spline point (mode 0), picks a handle (mode 1: the
// press and where the button came up, a click picking the nearest shown
// point) or drags the selected handles (mode 2); "e" ends the spline; "p"
// deselects the splines as wholes, shows their handles and goes to mode 1,
// "m" to mode 2; "b" logs the splines; "g" logs their control points; "q"
// quits.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxMode 0 def "
    "/kxPick { /kxFrom [ aEventPos ] def { 10000 aWaitMouseMove not { exit } if } loop "
    "aAll [ kxFrom aload pop aCurPos ] 8 0 aPointBoxSelect { (picked\\n) } { (missed\\n) } ifelse print } def "
    "/kxPress { kxMode 0 eq { [ aEventPos ] aTrackSpline (tracked\\n) print } if "
    "kxMode 1 eq { kxPick } if "
    "kxMode 2 eq { [ aEventPos ] false aPointMove aPointXformTest { (moved\\n) } { (still\\n) } ifelse print } if } def "
    "/onKey { exch dup 4096 eq { pop pop kxPress } "
    "{ dup 101 eq { aEndSpline (ended\\n) print } if "
    "dup 112 eq { aAll 0 aSelect aAll 1 aSetXVis /kxMode 1 def (points\\n) print } if "
    "dup 109 eq { /kxMode 2 def (move\\n) print } if "
    "dup 103 eq { aAll aSplineGet (got\\n) print } if "
    "dup 98 eq { (splines ) print aAll (spline) aTypeCount kxInt (\\n) print } if 113 eq { quit } if pop } "
    "ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// Four drags from the sheet's corner, each ending where a spline point goes.
std::vector<std::vector<Pixel>> drags(int x, int y) {
  return {{{x + 60, y + 200}, {x + 70, y + 190}, {x + 80, y + 180}},
          {{x + 140, y + 60}, {x + 150, y + 70}, {x + 160, y + 80}},
          {{x + 230, y + 220}, {x + 240, y + 210}, {x + 250, y + 200}},
          {{x + 320, y + 90}, {x + 330, y + 100}, {x + 340, y + 110}}};
}

using SplineToolXvfb = ProgramTest;

TEST_F(SplineToolXvfb, FourDragsDrawOneSplineAsTheHeadlessProgramDrawsIt) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& d : drags(hbox[0], hbox[1])) steps += input::drag(d) + input::pause(300);
  steps += "key e\nkey b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("ended\nsplines 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  for (const auto& d : drags(box[0], box[1])) ASSERT_TRUE(dragLogged(d, "tracked")) << log();
  ASSERT_TRUE(keyLogged("e", "ended")) << log();
  keys("b");
  EXPECT_TRUE(logShows("splines 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "tracked");
}

// The third point's handle: a knot handle, well away from the tangent ones;
// clicked, then dragged 40 pixels to the right.
Pixel knot(int x, int y) { return {x + 250, y + 200}; }
std::vector<Pixel> handleDrag(int x, int y) {
  const Pixel k = knot(x, y);
  return {k, {k.x + 10, k.y}, {k.x + 20, k.y}, {k.x + 30, k.y}, {k.x + 40, k.y}};
}

// The control points "g" logged, the last time.
std::string controlPoints(const std::string& log) {
  const size_t end = log.rfind("got\n");
  const size_t at = end == std::string::npos ? end : log.rfind("control points", end);
  return at == std::string::npos ? std::string() : log.substr(at, end - at);
}

TEST_F(SplineToolXvfb, AHandleDraggedThroughThePointToolsRefitsAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& d : drags(hbox[0], hbox[1])) steps += input::drag(d) + input::pause(300);
  steps += "key e\nkey g\nkey p\n" + input::move(knot(hbox[0], hbox[1])) + input::click() + input::pause(300) +
           "key m\n" + input::drag(handleDrag(hbox[0], hbox[1])) + input::pause(300) + "key b\nkey g\nsnap mpKestrune " +
           snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("points\npicked\nmove\nmoved\nsplines 1\n"), std::string::npos) << headlessLog;
  // The drag refitted the spline: its control points changed.
  const size_t firstGot = headlessLog.find("got\n");
  ASSERT_NE(firstGot, std::string::npos) << headlessLog;
  const std::string before = controlPoints(headlessLog.substr(0, firstGot + 4));
  const std::string after = controlPoints(headlessLog);
  ASSERT_FALSE(before.empty()) << headlessLog;
  ASSERT_FALSE(after.empty()) << headlessLog;
  EXPECT_NE(before, after) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  for (const auto& d : drags(box[0], box[1])) ASSERT_TRUE(dragLogged(d, "tracked")) << log();
  ASSERT_TRUE(keyLogged("e", "ended")) << log();
  ASSERT_TRUE(keyLogged("p", "points")) << log();
  ASSERT_TRUE(clickLogged(knot(box[0], box[1]), "picked\n")) << log();
  ASSERT_TRUE(keyLogged("m", "move")) << log();
  ASSERT_TRUE(dragLogged(handleDrag(box[0], box[1]), "moved\n")) << log();
  ASSERT_TRUE(keyLogged("b", "splines 1\n")) << log();
  ASSERT_TRUE(keyLogged("g", "got\n")) << log();
  // The same spline as the headless program's, to the digit logged.
  EXPECT_EQ(controlPoints(log()), after) << log();
  expectFrameShows(client);
  closeProgram(pid, "moved");
}

}  // namespace
