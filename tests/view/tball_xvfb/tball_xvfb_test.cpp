// The trackball in the program's document window: a "start" that draws a
// box of lines, and whose "onKey" turns the view by a drag in the control's
// square in the sheet's corner and draws the control on a key; xdotool drags
// to the right and presses the key, and the frame then shows what the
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

// The control takes the sheet's top-left 200 x 200 pixels; a press there
// turns the view and logs the x of the eye vector in hundredths; "c" draws
// the control over the repainted view, "q" quits.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxEye { (eye ) print aCurView /normal get 0 get 100 mul round cvi kxInt (\\n) print } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] kxctl aViewControlTrack (turned\\n) print kxEye } "
    "{ dup 99 eq { kxctl aViewControlDraw (drawn\\n) print } if 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "1 aSetTBallMode "
    "0 [1 -1 0] aAddLine 0 [3 -1 0] aAddLine 0 [3 -3 0] aAddLine 0 [1 -3 0] aAddLine 0 [1 -1 0] aAddLine aCmdEnd "
    "/kxctl [ aCurSheet /screenbox get aload pop pop pop 2 copy exch 200 add exch 200 add ] def "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print kxEye";

using TballXvfb = ProgramSuite;

TEST_F(TballXvfb, ADragInTheControlTurnsTheViewAsTheHeadlessProgramDoes) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  const std::string first = runHeadless(kStart, settle);
  ASSERT_TRUE(sheetBox(first, hbox)) << readAll(logPath());
  EXPECT_NE(first.find("eye 0\n"), std::string::npos) << first;
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps =
      settle + dragSteps({{hx, hy}, {hx + 30, hy}, {hx + 60, hy}}) + "wait 300\nkey c\nwait 500\nkey c\nwait 300\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  ASSERT_NE(headlessLog.find("turned\n"), std::string::npos) << headlessLog;
  EXPECT_EQ(headlessLog.find("turned\neye 0\n"), std::string::npos) << "the drag turned the view\n" << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << readAll(errPath()) << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  // A click alone turns nothing.
  ASSERT_TRUE(clickUntilLogged(x, y, "turned")) << readAll(logPath());
  const size_t clicked = readAll(logPath()).size();
  runXdotool(dragCommand({{x, y}, {x + 30, y}, {x + 60, y}}));
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("turned", clicked) != std::string::npos; }));
  // The repaint after the drag may come after a first "c": the second draws
  // the control on the repainted view for good.
  runXdotool({"key", "c"});
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("drawn", clicked) != std::string::npos; }));
  usleep(500000);
  const size_t drawn = readAll(logPath()).size();
  runXdotool({"key", "c"});
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("drawn", drawn) != std::string::npos; }));
  expectFrameShows(client);
  closeProgram(pid, "turned", kFrameTitle);
}

}  // namespace
