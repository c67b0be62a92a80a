// Point selection in the program's document window: a "start" whose
// "onKey" draws a line from a drag (mode 0), boxes objects with
// "aPointBoxSelect" (mode 1, key "s") and drags the selection with
// "aPointMove" (mode 2, key "m"). xdotool draws a line, boxes it and drags
// it 50 pixels; the frame then shows what the headless program shows after
// the same steps fed as scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// The box is the press and where the button came up ("aWaitMouseMove"
// takes the moves until then). "b" logs the lines, the selected objects and
// the x where the line starts.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxMode 0 def "
    "/kxBox { /kxPress [ aEventPos ] def { 10000 aWaitMouseMove not { exit } if } loop "
    "aSelected [ kxPress aload pop aCurPos ] 8 0 aPointBoxSelect { (boxed\\n) } { (missed\\n) } ifelse print } def "
    "/kxClick { kxMode 0 eq { [ aEventPos ] 10 aLineTrack (tracked\\n) print } if "
    "kxMode 1 eq { kxBox } if "
    "kxMode 2 eq { [ aEventPos ] false aPointMove aPointXformTest { (moved\\n) } { (still\\n) } ifelse print } if } def "
    "/onKey { exch dup 4096 eq { pop pop kxClick } "
    "{ dup 115 eq { /kxMode 1 def (select\\n) print } if dup 109 eq { /kxMode 2 def (move\\n) print } if "
    "dup 98 eq { (lines ) print aAll (line) aTypeCount kxInt ( selected ) print aSelected aCount kxInt "
    "( startx ) print aAll /pt0 get 0 get 20 string cvs print (\\n) print } if "
    "113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// From the sheet's corner: the line, the box around it, the drag along it.
struct Paths {
  std::vector<Pixel> line, box, move;
};
Paths paths(int x, int y) {
  return {{{x + 100, y + 100}, {x + 150, y + 100}, {x + 200, y + 100}},
          {{x + 90, y + 90}, {x + 150, y + 105}, {x + 210, y + 110}},
          {{x + 150, y + 100}, {x + 175, y + 100}, {x + 200, y + 100}}};
}

using PtSelXvfb = ProgramTest;

TEST_F(PtSelXvfb, ABoxedLineDraggedFiftyPixelsShowsAsHeadless) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const Paths h = paths(hbox[0], hbox[1]);
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + input::drag(h.line) + input::pause(300) + "key enter\nkey b\nkey s\n" +
                            input::drag(h.box) + input::pause(300) + "key m\n" + input::drag(h.move) + input::pause(300) +
                            "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("boxed\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("moved\nlines 1 selected 1"), std::string::npos) << headlessLog;
  // The line starts further on than it did.
  std::vector<std::string> at;
  for (size_t k = headlessLog.find(" startx "); k != std::string::npos; k = headlessLog.find(" startx ", k + 1))
    at.push_back(headlessLog.substr(k + 8, headlessLog.find('\n', k) - k - 8));
  ASSERT_EQ(at.size(), 2u) << headlessLog;
  EXPECT_LT(std::stod(at[0]), std::stod(at[1])) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const Paths p = paths(box[0], box[1]);
  ASSERT_TRUE(clickLogged({p.line[0].x, p.line[0].y}, "tracked")) << log();
  ASSERT_TRUE(dragLogged(p.line, "tracked")) << log();
  keys("Return");
  keys("s");
  ASSERT_TRUE(logShows("select\n")) << log();
  ASSERT_TRUE(dragLogged(p.box, "boxed\n")) << log();
  keys("m");
  ASSERT_TRUE(logShows("move\n")) << log();
  ASSERT_TRUE(dragLogged(p.move, "moved\n")) << log();
  keys("b");
  EXPECT_TRUE(logShows("lines 1 selected 1")) << log();
  expectFrameShows(client);
  closeProgram(pid, "moved");
}

}  // namespace
