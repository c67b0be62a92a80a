// The ellipse tool in the program's document window: a "start" whose
// "onKey" runs "aEllipse" mode 2 from each press; xdotool drags a diagonal,
// the tool makes one ellipse, and the frame then shows what the headless
// program shows after the same steps fed as scripted input, with no rubber
// band left on it: it equals the frame of the program not dragged at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A click runs the ellipse tool from where it was and logs the ellipses of
// the document, "q" quits; the document window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop 2 [ aEventPos ] 0 [0 0 0] 0 0 0 0 (pop) aEllipse "
    "(ellipses ) print (ellipse) aTypeCount kxInt (\\n) print (tracked\\n) print } "
    "{ 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

using EllipseXvfb = ProgramTest;

TEST_F(EllipseXvfb, ADiagonalDragMakesAnEllipseAndLeavesNoRubberBand) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + input::move({hx, hy}) + "down left\n" + input::pause(200) + input::move({hx + 50, hy}) +
                            input::pause(200) + input::move({hx + 100, hy + 60}) + input::pause(200) + "up left\nsnap mpKestrune " +
                            snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("ellipses 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();
  // Nothing is left of the rubber band: the frame is the undragged one's.
  const fs::path stillPath = home / "still.ppm";
  runHeadless(kStart, settle + "snap mpKestrune " + stillPath.string() + "\n");
  const Snap still = readSnap(stillPath);
  EXPECT_TRUE(client.pixels == still.pixels) << differences(client.pixels, still.pixels, client.width);

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 100;
  // The first input after start-up may be lost (a click alone makes no
  // ellipse).
  ASSERT_TRUE(clickLogged({x, y}, "tracked")) << log();
  const size_t tracked = log().size();
  drag({{x, y}, {x + 50, y}, {x + 100, y + 60}});
  ASSERT_TRUE(until([&] { return log().find("tracked", tracked) != std::string::npos; }));
  EXPECT_TRUE(logShows("ellipses 1\n")) << log();

  expectFrameShows(client);
  closeProgram(pid, "tracked");
}

}  // namespace
