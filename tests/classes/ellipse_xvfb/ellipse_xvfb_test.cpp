// The ellipse tool in the program's document window: a "start" whose
// "onKey" runs "aEllipse" mode 2 from each press; xdotool drags a diagonal,
// the tool makes one ellipse, and the frame then shows what the headless
// program shows after the same steps fed as scripted input, with no rubber
// band left on it: it equals the frame of the program not dragged at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_xvfb;

// A click runs the ellipse tool from where it was and logs the ellipses of
// the document, "q" quits; the document window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop 2 [ aEventPos ] 0 [0 0 0] 0 0 0 0 (pop) aEllipse "
    "(ellipses ) print (ellipse) aTypeCount kxInt (\\n) print (tracked\\n) print } "
    "{ 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

using EllipseXvfb = ProgramSuite;

TEST_F(EllipseXvfb, ADiagonalDragMakesAnEllipseAndLeavesNoRubberBand) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << readAll(logPath());
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + moveStep(hx, hy) + "down left\n" + pauseSteps(200) + moveStep(hx + 50, hy) +
                            pauseSteps(200) + moveStep(hx + 100, hy + 60) + pauseSteps(200) + "up left\nsnap mpKestrune " +
                            snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("ellipses 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());
  // Nothing is left of the rubber band: the frame is the undragged one's.
  const fs::path stillPath = home / "still.ppm";
  runHeadless(kStart, settle + "snap mpKestrune " + stillPath.string() + "\n");
  const Snap still = readSnap(stillPath);
  EXPECT_TRUE(client.pixels == still.pixels) << ui_xvfb::differences(client.pixels, still.pixels, client.width);

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << readAll(errPath()) << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  // The first input after start-up may be lost (a click alone makes no
  // ellipse).
  ASSERT_TRUE(clickUntilLogged(x, y, "tracked")) << readAll(logPath());
  const size_t tracked = readAll(logPath()).size();
  std::vector<std::string> drag = mouseAt(x, y);
  auto then = [&drag](const std::vector<std::string>& more) { drag.insert(drag.end(), more.begin(), more.end()); };
  then({"mousedown", "1", "sleep", "0.3"});
  then(mouseAt(x + 50, y));
  then({"sleep", "0.3"});
  then(mouseAt(x + 100, y + 60));
  drag.insert(drag.end(), {"sleep", "0.3", "mouseup", "1"});
  runXdotool(drag);
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("tracked", tracked) != std::string::npos; }));
  EXPECT_TRUE(logShows("ellipses 1\n")) << readAll(logPath());

  expectFrameShows(client);
  closeProgram(pid, "tracked", kFrameTitle);
}

}  // namespace
