// Linear dimensions made by clicks in the program's document window about a
// stored rectangle: a horizontal, a vertical, a point-to-point and an
// ordinate dimension. The frame shows what the headless program shows after
// the same steps fed as scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// The start stores the rectangle from (1.5, -3) to (4.5, -1.5). A letter
// picks the next click's dimension ("h" along the top edge, "v" along the
// right edge, "p" across the diagonal, "o" an ordinate of the top edge's
// middle from the bottom left corner), which the click makes through
// "aLDimen" and stores; "b" logs the document's linear dimensions.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def /kxMode 0 def "
    "/kxLine { /kxTo exch def /kxFrom exch def [/pt0 kxFrom /pt1 kxTo] aLineMake aStore } def "
    "/kxDim { /kxPlace exch def /kxB exch def /kxA exch def /kxType exch def "
    "[ /dimtype kxType /pt0 kxA /pt1 kxB /ftxoffset 0.5 /textsize 0.2 /arrow-length 0.15 /arrow-height 0.06 ] false kxPlace aLDimen aStore } def "
    "/onKey { exch dup 4096 eq { pop pop "
    "kxMode 104 eq { 1 [ 1.5 -1.5 0 ] [ 4.5 -1.5 0 ] 0 kxDim } if "
    "kxMode 118 eq { 0 [ 4.5 -1.5 0 ] [ 4.5 -3.0 0 ] 0 kxDim } if "
    "kxMode 112 eq { 2 [ 1.5 -3.0 0 ] [ 4.5 -1.5 0 ] 0 kxDim } if "
    "kxMode 111 eq { 1 [ 1.5 -3.0 0 ] [ 3.0 -1.5 0 ] 3 kxDim } if "
    "(made\\n) print } "
    "{ dup 104 eq 1 index 118 eq or 1 index 112 eq or 1 index 111 eq or { dup /kxMode exch def (mode\\n) print } if "
    "dup 98 eq { (linear ) print aAll (ldimen) aTypeCount kxInt (\\n) print } if "
    "113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print "
    "[ 1.5 -3.0 0 ] [ 4.5 -3.0 0 ] kxLine [ 4.5 -3.0 0 ] [ 4.5 -1.5 0 ] kxLine "
    "[ 4.5 -1.5 0 ] [ 1.5 -1.5 0 ] kxLine [ 1.5 -1.5 0 ] [ 1.5 -3.0 0 ] kxLine";

const std::vector<const char*> kKeys = {"h", "v", "p", "o"};
// Clicks inside the sheet, away from the rectangle's edges.
Pixel clickAt(size_t k, int dx, int dy) { return {dx + 60 + 20 * static_cast<int>(k), dy + 40}; }

using LdimenXvfb = ProgramTest;

TEST_F(LdimenXvfb, ClicksMakeLinearDimensionsOfAStoredRectangleAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (size_t k = 0; k < kKeys.size(); ++k)
    steps += "key " + std::string(kKeys[k]) + "\n" + input::pause(200) + input::move(clickAt(k, hbox[0], hbox[1])) +
             input::pause(200) + input::click() + input::pause(300);
  steps += "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("linear 4\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  for (size_t k = 0; k < kKeys.size(); ++k) {
    SCOPED_TRACE(kKeys[k]);
    ASSERT_TRUE(keyLogged(kKeys[k], "mode\n")) << log();
    // Pressed and released after a rest, as the headless input does.
    const size_t before = log().size();
    moveTo(clickAt(k, box[0], box[1]));
    rest(200);
    press();
    rest(100);
    release();
    ASSERT_TRUE(logShows("made\n", before)) << log();
  }
  keys("b");
  EXPECT_TRUE(logShows("linear 4\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "linear 4");
}

}  // namespace
