// The spline tool in the program's document window: a "start" whose "onKey"
// adds a spline point from each press through "aTrackSpline"; four drags
// and "e" (the end of the spline) leave one spline through four points. The
// headless program given the same steps as scripted input makes the same
// spline, and the frame on the server then shows what it showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A press tracks a spline point; "e" ends the spline; "b" logs the splines
// and the number of points of the newest; "q" quits.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] aTrackSpline (tracked\\n) print } "
    "{ dup 101 eq { aEndSpline (ended\\n) print } if "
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

}  // namespace
