// Flattening in the program's document window: a "start" that draws a box
// of lines in the draft model, opens an isometric view of it beside its
// plan and hatches the box's floor in that view; "f" flattens the view onto
// the draft view. Inside the former view's rectangle the lines show as
// before; the frame on the server shows what the headless program shows
// after the same steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// The box's plan lies left of the view; the view's centre is the box's. The
// hatch is stored while the view is current, so that it is the view's own.
const std::string kStart = std::string(kStartProcs) +
    "/kxDone false def "
    "/onKey { exch dup 102 eq kxDone not and { /kxDone true def aViewToSheet { aStore } forall aCmdEnd "
    "(flattened\\n) print } if 113 eq { quit } if pop } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "/kxSquare { /kxZ exch def [0.5 -3.5 kxZ] [1.5 -3.5 kxZ] kxLine [1.5 -3.5 kxZ] [1.5 -2.5 kxZ] kxLine "
    "aGListAppend [1.5 -2.5 kxZ] [0.5 -2.5 kxZ] kxLine aGListAppend [0.5 -2.5 kxZ] [0.5 -3.5 kxZ] kxLine "
    "aGListAppend } def "
    "0 kxSquare { aStore } forall 1 kxSquare { aStore } forall "
    "[[0.5 -3.5] [1.5 -3.5] [1.5 -2.5] [0.5 -2.5]] { aload pop 2 copy 0 3 array astore 3 1 roll 1 3 array astore "
    "kxLine aStore } forall "
    "2 aPtBufSetCnt pop 0 0 3.0 aIEPtSet 0 1 -0.5 aIEPtSet 1 0 6.0 aIEPtSet 1 1 -3.5 aIEPtSet 1.0 aView pop "
    "(Isometric) aViewDirFind pop aViewDirSet aCurView /center [1 -3 0.5] put "
    "/kxStyle [/scale 1.0 /tolerance 1.0 /offset 0.0625 0 [/spacing 0.125 /lines 1 /rotation 0.125 "
    "/lockpoint 1]] aStyleHatch def "
    "0 kxSquare kxStyle aHatch { { aStore } forall } if aCmdEnd "
    "(view at ) print aCurView /box get { kxInt ( ) print } forall (\\n) print "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// The numbers logged after the label, in order.
std::vector<double> numbersAfter(const std::string& log, const char* label) {
  std::vector<double> out;
  size_t at = log.find(label);
  if (at == std::string::npos) return out;
  at += std::string(label).size();
  const size_t end = log.find('\n', at);
  const std::string line = log.substr(at, end - at);
  const char* p = line.c_str();
  double v;
  int used;
  while (std::sscanf(p, "%lf%n", &v, &used) == 1) {
    out.push_back(v);
    p += used;
  }
  return out;
}

using FlattenXvfb = ProgramTest;

TEST_F(FlattenXvfb, AFlattenedViewShowsItsLinesWhereTheyWereAndTheServerAsTheStore) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  const fs::path before = home / "before.ppm", after = home / "after.ppm";
  const std::string steps = settle + input::pause(300) + input::pause(300) + "snap mpKestrune " + before.string() +
                            "\nkey f\n" + input::pause(300) + input::pause(300) + "snap mpKestrune " + after.string() +
                            "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  ASSERT_NE(headlessLog.find("flattened\n"), std::string::npos) << headlessLog;
  const Snap was = readSnap(before), is = readSnap(after);
  ASSERT_GT(was.width * was.height, 0) << logs();
  ASSERT_EQ(was.width, is.width);

  // The view's box: top, left, bottom, right in the window. The hatch's
  // floor is the box's bottom face as the view projects it: the box's centre
  // at the box's middle, 96 pixels to the inch, along the isometric
  // direction with z up.
  const std::vector<double> view = numbersAfter(headlessLog, "view at ");
  ASSERT_EQ(view.size(), 4u) << headlessLog;
  const double eye[3] = {1 / 1.5811, -1 / 1.5811, 0.7071 / 1.5811};
  double side[3] = {-eye[1], eye[0], 0};  // (0, 0, 1) × eye
  const double rn = std::hypot(side[0], side[1]);
  side[0] /= rn, side[1] /= rn;
  const double up[3] = {eye[1] * side[2] - eye[2] * side[1], eye[2] * side[0] - eye[0] * side[2],
                        eye[0] * side[1] - eye[1] * side[0]};
  const double cx = (view[1] + view[3]) / 2, cy = (view[0] + view[2]) / 2;
  double hx0 = 1e9, hy0 = 1e9, hx1 = -1e9, hy1 = -1e9;
  for (const auto& c : {std::pair{0.5, -3.5}, {1.5, -3.5}, {1.5, -2.5}, {0.5, -2.5}}) {
    const double d[3] = {c.first - 1, c.second + 3, -0.5};
    const double x = cx + 96 * (d[0] * side[0] + d[1] * side[1] + d[2] * side[2]);
    const double y = cy - 96 * (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]);
    hx0 = std::min(hx0, x), hx1 = std::max(hx1, x), hy0 = std::min(hy0, y), hy1 = std::max(hy1, y);
  }
  // The frame lies on the box's edges: three pixels in.
  const int top = static_cast<int>(view[0]) + 3, left = static_cast<int>(view[1]) + 3;
  const int bottom = static_cast<int>(view[2]) - 3, right = static_cast<int>(view[3]) - 3;
  int lines = 0, hatched = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const bool inHatch = x >= hx0 - 3 && x <= hx1 + 3 && y >= hy0 - 3 && y <= hy1 + 3;
      if (inHatch) {
        hatched += is.at(x, y) != is.at(left, top);
        continue;
      }
      // A hatch is made again in the plane it now lies in, seen face on:
      // its lines are spaced as on paper, no longer foreshortened. Every
      // other pixel is as it was.
      ASSERT_EQ(is.at(x, y), was.at(x, y)) << "at " << x << " " << y;
      lines += was.at(x, y) != was.at(left, top);
    }
  }
  EXPECT_GT(lines, 200) << "the box's lines show in the view";
  EXPECT_GT(hatched, 100) << "the flattened hatch has its lines";

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  ASSERT_TRUE(keyLogged("f", "flattened", 20000)) << log();
  expectFrameShows(is);
  closeProgram(pid, "flattened");
}

}  // namespace
