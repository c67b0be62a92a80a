// The input palette while a line is dragged: its fields follow the drag
// with the live length, and the palette on the server shows, while the
// button is still held, what the headless program's "snap" of its window
// class showed at the same point of the same steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_xvfb;

// The line tool is picked and the input palette posted; clicks go to the
// shipped tools, and log that they did; "q" quits. The document window logs
// where its sheet is.
const std::string kStart = std::string(kStartProcs) +
    "/onKey { 1 index 4096 eq { tlOnKey (tracked\\n) print } "
    "{ dup (q) eq { pop pop quit } { tlOnKey } ifelse } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc aNewCurrent "
    "22 0 tlPickVariant aPostInputPalette "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// The palette's title on the server.
constexpr char kPaletteTitle[] = "Input";

class InputPaletteXvfb : public ProgramSuite {};

TEST_F(InputPaletteXvfb, DuringALineDragThePaletteShowsTheLiveLengthAsHeadless) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << readAll(logPath());
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path before = home / "before.ppm", during = home / "during.ppm";

  // Headless: the start point, then a drag snapped while the button is held.
  const std::string steps = settle + moveStep(hx, hy) + clickSteps() + moveStep(hx, hy) + "down left\n" +
                            pauseSteps(200) + moveStep(hx + 50, hy) + pauseSteps(200) + "snap pmwtool " +
                            before.string() + "\n" + moveStep(hx + 100, hy) + pauseSteps(200) + "snap pmwtool " +
                            during.string() + "\nup left\n" + pauseSteps(200);
  const std::string log = runHeadless(kStart, steps);
  ASSERT_NE(log.find("tracked"), std::string::npos) << log;
  const Snap half = readSnap(before), whole = readSnap(during);
  ASSERT_GT(whole.width * whole.height, 0) << readAll(errPath());
  EXPECT_NE(half.pixels, whole.pixels) << "the fields follow the drag";

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << readAll(errPath()) << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  ASSERT_TRUE(clickUntilLogged(x, y, "tracked")) << readAll(logPath());
  const size_t tracked = readAll(logPath()).size();
  ::Window palette = 0;
  ASSERT_TRUE(until([&] { return (palette = xvfb_testing::findFrame(dpy, kPaletteTitle)) != 0; }));
  runXdotool(mouseAt(x, y));
  runXdotool({"mousedown", "1"});
  for (int dx : {25, 50, 75, 100}) runXdotool(mouseAt(x + dx, y));
  expectWindowShows(palette, whole);
  runXdotool({"mouseup", "1"});
  EXPECT_TRUE(until([&] { return readAll(logPath()).find("tracked", tracked) != std::string::npos; }));
  closeProgram(pid, "tracked", kFrameTitle);
}

}  // namespace
