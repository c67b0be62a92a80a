// A feature-control frame in the program's document window: a click fills
// the frame settings (a position tolerance with two datums, a diameter and
// a modifier) and stands an "aGDTStand" frame where it tracked, which is
// stored. The document then holds one frame, and the window shows what the
// headless program shows after the same steps fed as scripted input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A click stands the frame at the tracked point, 0.25 high, in colour 3;
// "b" logs the document's frames, "q" quits; the document window logs where
// its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxFill { aGDTClear 0 14 aSetGDT_S 0 2 aSetGDT_D 0 0 2 aSetGDT_M 1 (0.05) aGDTStr "
    "2 (A) aGDTStr 3 (B) aGDTStr 10 (C) aGDTStr } def "
    "/onKey { exch dup 4096 eq { pop pop kxFill [ aEventPos ] aTrackPoint aTrackEscaped "
    "{ pop (escaped\\n) print } { aload pop 0.25 3 aGDTStand aStore (stood\\n) print } ifelse } "
    "{ dup 98 eq { (frames ) print aAll (gdt) aTypeCount kxInt (\\n) print } if 113 eq { quit } if pop } "
    "ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// From the sheet's corner: where the frame stands.
Pixel corner(int x, int y) { return {x + 120, y + 150}; }

using GdtXvfb = ProgramTest;

TEST_F(GdtXvfb, AClickStandsAFrameAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle + input::move(corner(hbox[0], hbox[1])) + input::pause(200) + input::click() +
                      input::pause(300) + "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("stood\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("frames 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  // Pressed and released after a rest, as the headless input does.
  moveTo(corner(box[0], box[1]));
  rest(200);
  press();
  rest(100);
  release();
  ASSERT_TRUE(logShows("stood\n")) << log();
  keys("b");
  EXPECT_TRUE(logShows("frames 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "stood");
}

}  // namespace
