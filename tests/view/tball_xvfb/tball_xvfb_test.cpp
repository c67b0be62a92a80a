// The trackball in the program's document window: a "start" that draws a
// box of lines, and whose "onKey" turns the view by a drag in the control's
// square in the sheet's corner and draws the control on a key; xdotool drags
// to the right and presses the key, and the frame then shows what the
// headless program shows after the same steps fed as scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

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

using TballXvfb = ProgramTest;

TEST_F(TballXvfb, ADragInTheControlTurnsTheViewAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  const std::string first = runHeadless(kStart, settle);
  ASSERT_TRUE(sheetBox(first, hbox)) << log();
  EXPECT_NE(first.find("eye 0\n"), std::string::npos) << first;
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps =
      settle + input::drag({{hx, hy}, {hx + 30, hy}, {hx + 60, hy}}) + "wait 300\nkey c\nwait 500\nkey c\nwait 300\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  ASSERT_NE(headlessLog.find("turned\n"), std::string::npos) << headlessLog;
  EXPECT_EQ(headlessLog.find("turned\neye 0\n"), std::string::npos) << "the drag turned the view\n" << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 100;
  // A click alone turns nothing.
  ASSERT_TRUE(clickLogged({x, y}, "turned")) << log();
  const size_t clicked = log().size();
  drag({{x, y}, {x + 30, y}, {x + 60, y}});
  ASSERT_TRUE(until([&] { return log().find("turned", clicked) != std::string::npos; }));
  // The repaint after the drag may come after a first "c": the second draws
  // the control on the repainted view for good.
  keys("c");
  ASSERT_TRUE(until([&] { return log().find("drawn", clicked) != std::string::npos; }));
  rest(500);  // as the headless input rests between the two
  const size_t drawn = log().size();
  keys("c");
  ASSERT_TRUE(until([&] { return log().find("drawn", drawn) != std::string::npos; }));
  expectFrameShows(client);
  closeProgram(pid, "turned");
}

}  // namespace
