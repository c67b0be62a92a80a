// The line tool in the program's document window: a "start" whose "onKey"
// tracks a line from each click; xdotool drags 100 pixels and presses
// Return, and the document holds one line; the frame then shows what the
// headless program shows after the same steps fed as scripted input. With
// the snapper, a press near an end and a release near a middle land on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A click tracks a line from where it was; the key "b" logs the lines of
// the document, "q" quits; the document window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] 10 aLineTrack (tracked\\n) print } "
    "{ dup 98 eq { pop (lines ) print aAll (line) aTypeCount kxInt (\\n) print } { 113 eq { quit } if } ifelse pop } "
    "ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

using TrackXvfb = ProgramTest;

TEST_F(TrackXvfb, ADragDrawsOneLineAsTheHeadlessProgramDrawsIt) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + input::drag({{hx, hy}, {hx + 50, hy}, {hx + 100, hy}}) +
                            "key enter\nkey b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("lines 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 100;
  // A click alone makes no line.
  ASSERT_TRUE(clickLogged({x, y}, "tracked")) << log();
  ASSERT_TRUE(dragLogged({{x, y}, {x + 50, y}, {x + 100, y}}, "tracked")) << log();
  keys("Return");
  keys("b");
  EXPECT_TRUE(logShows("lines 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "tracked");
}

// Two lines kept as "a" and "c" are pressed (each ends the run of connected
// lines, so the next drag starts afresh); "e" logs whether the newest line
// starts exactly at the first's end and ends exactly at the second's middle,
// as the line's own evaluation gives it.
constexpr char kSnapStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxIs { { (at ) } { (off ) } ifelse print print } def "
    "/kxMid { /kxK exch def kxB /pt1 get kxK get kxB /pt0 get kxK get sub 0.5 mul kxB /pt0 get kxK get add } def "
    "/kxEnds { aLast /pt0 get dup 0 get kxA /pt1 get 0 get eq exch 1 get kxA /pt1 get 1 get eq and (end, ) exch kxIs "
    "aLast /pt1 get dup 0 get 0 kxMid eq exch 1 get 1 kxMid eq and (middle\\n) exch kxIs } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] 10 aLineTrack (tracked\\n) print } "
    "{ dup 97 eq { /kxA aLast def aNewCurrent (kept a\\n) print } if "
    "dup 99 eq { /kxB aLast def aNewCurrent (kept c\\n) print } if dup 101 eq { kxEnds } if "
    "dup 98 eq { (lines ) print aAll (line) aTypeCount kxInt (\\n) print } if 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// The three drags from the sheet's corner: a line, another below it, then
// one pressed 3 pixels from the first's end and released 2 from the
// second's middle (well away from the foot of the perpendicular from the
// press, which would be as near).
std::vector<std::vector<Pixel>> snapDrags(int x, int y) {
  return {{{x + 100, y + 100}, {x + 150, y + 100}, {x + 200, y + 100}},
          {{x + 150, y + 200}, {x + 250, y + 200}, {x + 350, y + 200}},
          {{x + 203, y + 101}, {x + 226, y + 150}, {x + 250, y + 202}}};
}

// What is pressed after each drag and Return, and what it logs: keep the
// first, keep the second, check.
constexpr const char* kKeys[] = {"a", "c", "e"};
constexpr const char* kKept[] = {"kept a\n", "kept c\n", "end, "};

TEST_F(TrackXvfb, APressNearAnEndAndAReleaseNearAMiddleSnapToThem) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kSnapStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  const auto drags = snapDrags(hbox[0], hbox[1]);
  // Each line is ended once the program has settled, as the display run
  // waits for "tracked" before pressing Return.
  std::string steps = settle;
  for (size_t i = 0; i < drags.size(); ++i)
    steps += input::drag(drags[i]) + input::pause(300) + "key enter\nkey " + kKeys[i] + "\n";
  steps += "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kSnapStart, steps);
  EXPECT_NE(headlessLog.find("at end, at middle\nlines 3\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kSnapStart, &pid, box)) << logs();
  const auto xDrags = snapDrags(box[0], box[1]);
  ASSERT_TRUE(clickLogged({xDrags[0][0].x, xDrags[0][0].y}, "tracked")) << log();
  for (size_t i = 0; i < xDrags.size(); ++i) {
    ASSERT_TRUE(dragLogged(xDrags[i], "tracked")) << log();
    keys("Return");
    keys(kKeys[i]);
    ASSERT_TRUE(logShows(kKept[i])) << log();
  }
  keys("b");
  EXPECT_TRUE(logShows("at end, at middle\nlines 3\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "tracked");
}

}  // namespace
