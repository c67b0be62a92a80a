// The boundary trace in the program's document window: four lines dragged
// with the line tool ("tracked" after each), "t" turns clicks into traces,
// a click inside the four (everything deselected first) runs "aTrace"
// ("traced"), and "b" logs how many lines there are and how many are
// selected. The frame then shows what the
// headless program shows after the same steps fed as scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def /kxTrace false def "
    "/onKey { exch dup 4096 eq { pop pop kxTrace { [ aEventPos ] aTrace pop (traced\\n) print } "
    "{ [ aEventPos ] 10 aLineTrack (tracked\\n) print } ifelse } "
    "{ dup 116 eq { /kxTrace true def aNewCurrent aSelected 0 aSelect (tracing\\n) print } if "
    "dup 98 eq { (lines ) print aAll (line) aTypeCount kxInt ( selected ) print aSelected (line) aTypeCount kxInt "
    "(\\n) print } if 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// The four sides from the sheet's corner, each a drag of its own. The first
// line starts a pixel before its corner, so the trace trims it at the left
// side: one copy on ".temp" and three sides toggled, four selected lines of
// five.
std::vector<std::vector<Pixel>> sides(int x, int y) {
  const Pixel c[4] = {{x + 100, y + 100}, {x + 220, y + 100}, {x + 220, y + 180}, {x + 100, y + 180}};
  std::vector<std::vector<Pixel>> out;
  for (int i = 0; i < 4; ++i) {
    const Pixel a = c[i], b = c[(i + 1) % 4];
    out.push_back({a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b});
  }
  return out;
}

using TraceXvfb = ProgramTest;

TEST_F(TraceXvfb, AClickInsideFourLinesSelectsThemAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& side : sides(hbox[0], hbox[1])) steps += input::drag(side) + input::pause(300) + "key enter\n";
  steps += "key t\n" + input::move({hbox[0] + 150, hbox[1] + 130}) + input::click() + input::pause(300) + "key b\nsnap mpKestrune " +
           snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("traced\nlines 5 selected 4\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const auto xSides = sides(box[0], box[1]);
  // A click alone makes no line.
  ASSERT_TRUE(clickLogged({xSides[0][0].x, xSides[0][0].y}, "tracked")) << log();
  for (const auto& side : xSides) {
    ASSERT_TRUE(dragLogged(side, "tracked")) << log();
    keys("Return");
  }
  keys("t");
  ASSERT_TRUE(clickLogged({box[0] + 150, box[1] + 130}, "traced")) << log();
  keys("b");
  EXPECT_TRUE(logShows("traced\nlines 5 selected 4\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "traced");
}

}  // namespace
