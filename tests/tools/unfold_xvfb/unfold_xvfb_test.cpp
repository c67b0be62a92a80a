// Unfolding in the program's document window: a "start" that draws a box
// of lines, 1 x 0.5 x 0.5 inch, and opens a front view of it on the sheet's
// left; a drag upward along the view's right edge folds it, and the box's
// side view appears beside it on the right. The frame on the server then
// shows what the headless program shows after the same steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A press tracks the fold line in the view (made active first: the press on
// its edge may land on the sheet) and logs the views' boxes (top, left,
// bottom, right in the window).
const std::string kStart = std::string(kStartProcs) +
    "/kxBoxes { aCurSheet /views get { (view at ) print /box get { kxInt ( ) print } forall (\\n) print } forall } def "
    "/onKey { exch dup 4096 eq { pop pop kxView /active true put [ aEventPos ] aUnfoldTrack "
    "{ aCmdEnd (unfolded\\n) print kxBoxes } if } { 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "[5 -3.5 0] [6 -3.5 0] kxLine aStore [6 -3.5 0] [6 -3 0] kxLine aStore "
    "[6 -3 0] [5 -3 0] kxLine aStore [5 -3 0] [5 -3.5 0] kxLine aStore "
    "[5 -3.5 0.5] [6 -3.5 0.5] kxLine aStore [6 -3.5 0.5] [6 -3 0.5] kxLine aStore "
    "[6 -3 0.5] [5 -3 0.5] kxLine aStore [5 -3 0.5] [5 -3.5 0.5] kxLine aStore "
    "[5 -3.5 0] [5 -3.5 0.5] kxLine aStore [6 -3.5 0] [6 -3.5 0.5] kxLine aStore "
    "[6 -3 0] [6 -3 0.5] kxLine aStore [5 -3 0] [5 -3 0.5] kxLine aStore "
    "2 aPtBufSetCnt pop 0 0 0.5 aIEPtSet 0 1 -0.5 aIEPtSet 1 0 2.5 aIEPtSet 1 1 -3.5 aIEPtSet "
    "1.0 aView pop aIEClear /kxView aCurView def "
    "(Front) aViewDirFind pop aViewDirSet aCurView /center [5.5 -3.25 0.25] put aCmdEnd kxBoxes "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// Each "view at" line's four numbers, in order.
std::vector<std::vector<int>> viewBoxes(const std::string& log, size_t from = 0) {
  std::vector<std::vector<int>> out;
  for (size_t at = log.find("view at ", from); at != std::string::npos; at = log.find("view at ", at + 1)) {
    std::vector<int> b(4);
    if (std::sscanf(log.c_str() + at, "view at %d %d %d %d", &b[0], &b[1], &b[2], &b[3]) == 4) out.push_back(b);
  }
  return out;
}

using UnfoldXvfb = ProgramTest;

TEST_F(UnfoldXvfb, AFoldLineAtAViewsRightEdgeShowsTheSideViewBesideIt) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  const std::string first = runHeadless(kStart, settle);
  ASSERT_TRUE(sheetBox(first, hbox)) << log();
  const std::vector<std::vector<int>> before = viewBoxes(first);
  ASSERT_EQ(before.size(), 1u) << first;
  const std::vector<int> v = before[0];
  // Upward along the right edge, in screen pixels.
  const int x = hbox[0] + v[3], cy = hbox[1] + (v[0] + v[2]) / 2;
  const std::vector<Pixel> fold{{x, cy + 15}, {x, cy}, {x, cy - 15}};
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + input::pause(300) + input::drag(fold) + input::pause(300) + input::pause(300) +
                            "snap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  const size_t unfolded = headlessLog.find("unfolded\n");
  ASSERT_NE(unfolded, std::string::npos) << headlessLog;
  const std::vector<std::vector<int>> after = viewBoxes(headlessLog, unfolded);
  ASSERT_EQ(after.size(), 2u) << headlessLog;
  // The new view one view-width to the right, as tall as the view.
  const std::vector<int>& made = after[0] == v ? after[1] : after[0];
  const int w = v[3] - v[1];
  EXPECT_EQ(made, (std::vector<int>{v[0], v[1] + w, v[2], v[3] + w})) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();
  // The side view shows the box 0.5 inch deep: a square about its middle.
  const int mx = (made[1] + made[3]) / 2, my = (made[0] + made[2]) / 2;
  const uint32_t paper = client.at(mx, my);
  EXPECT_NE(client.at(mx - 24, my), paper);
  EXPECT_NE(client.at(mx + 24, my), paper);
  EXPECT_NE(client.at(mx, my - 24), paper);
  EXPECT_NE(client.at(mx, my + 24), paper);

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int sx = box[0] + v[3], sy = box[1] + (v[0] + v[2]) / 2;
  ASSERT_TRUE(dragLogged({{sx, sy + 15}, {sx, sy}, {sx, sy - 15}}, "unfolded", 30000)) << log();
  expectFrameShows(client);
  closeProgram(pid, "unfolded");
}

}  // namespace
