// Balloons in the program's document window: a "start" whose "onKey"
// tracks a balloon's tip and leader end from each press and labels it;
// xdotool drags, and the document holds one balloon; the frame then shows
// what the headless program shows after the same steps. The balloon is
// drawn at once (the deferred list), as the headless run has no idle time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A start whose press runs the procedure given; "b" logs the balloons of
// the document, "q" quits; the document window logs where its sheet is.
std::string startWith(const std::string& press) {
  return "/kxInt { 12 string cvs print } def "
         "/onKey { exch dup 4096 eq { pop pop " +
         press +
         " } { dup 98 eq { pop (balloons ) print aAll (balloon) aTypeCount kxInt (\\n) print } "
         "{ 113 eq { quit } if } ifelse pop } ifelse } def "
         "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
         "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";
}

// A press tracks a balloon, labels it and runs the procedure given on the
// group that holds it.
std::string trackThen(const std::string& stored) {
  return "[ aEventPos ] false aBallTrack { [ ] 0 1 0.6 0.2 (7) () 1 aBallLabel " + stored +
         " (labelled\\n) print } { (untracked\\n) print } ifelse";
}

const std::string kStart = startWith(trackThen("aStore aDrawDeferList"));

using BalloonXvfb = ProgramTest;

TEST_F(BalloonXvfb, ADragLabelsOneBalloonAsTheHeadlessProgramDrawsIt) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 200;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps =
      settle + input::drag({{hx, hy}, {hx + 40, hy - 40}, {hx + 80, hy - 80}}) + "key b\nsnap mpKestrune " +
      snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("labelled\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("balloons 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 200;
  ASSERT_TRUE(dragLogged({{x, y}, {x + 40, y - 40}, {x + 80, y - 80}}, "labelled")) << log();
  keys("b");
  EXPECT_TRUE(logShows("balloons 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "labelled");
}

}  // namespace

namespace {

using namespace sheet_program;

// The same, the new balloon selected; a press on a selected balloon drags
// its leader end instead.
const std::string kDragStart =
    startWith("[ aEventPos ] aBallTest { [ aEventPos ] aBallDrag aDrawDeferList (dragged\\n) print } { " +
              trackThen("dup aStore aDrawDeferList 1 aSelect") + " } ifelse");

using BalloonDragXvfb = ProgramTest;

TEST_F(BalloonDragXvfb, DraggingTheLeaderEndMovesTheFrameAsHeadless) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kDragStart, settle), hbox)) << log();
  auto label = [](int x, int y) { return std::vector<Pixel>{{x, y}, {x + 40, y - 40}, {x + 80, y - 80}}; };
  auto drag = [](int x, int y) { return std::vector<Pixel>{{x + 80, y - 80}, {x + 100, y - 80}, {x + 120, y - 80}}; };
  const int hx = hbox[0] + 100, hy = hbox[1] + 200;
  const fs::path snapPath = home / "frame.ppm";
  // The headless run draws what the drag changed before the snap, as the
  // window's repaint does on the server.
  const std::string steps = settle + input::drag(label(hx, hy)) + input::pause(300) + input::drag(drag(hx, hy)) +
                            input::pause(300) + "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kDragStart, steps);
  EXPECT_NE(headlessLog.find("labelled\ndragged\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("balloons 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kDragStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 200;
  ASSERT_TRUE(dragLogged(label(x, y), "labelled")) << log();
  ASSERT_TRUE(dragLogged(drag(x, y), "dragged")) << log();
  keys("b");
  EXPECT_TRUE(logShows("balloons 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "dragged");
}

}  // namespace
