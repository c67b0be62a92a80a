// The boundary trace over lines and a circle under the test sheet's view: a
// closed rectangle, a lone circle, a start far from everything, curves in
// two planes, a gap closed by a line on ".temp", and a trace broken off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/errcodes.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/group.h"
#include "model/layerc.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "tests/tools/screen_world.h"
#include "tests/tools/tools_testing.h"
#include "tools/nearest.h"
#include "tools/trace.h"
#include "view/vwview.h"

namespace {

// Calls traceRun from a window pixel over curves put straight into the model's sieve, then checks
// the return code, the objects handed back, their select flags and the sieve's count. The fixture
// turns pixels into model points, so curves and start pixels can be compared directly. A counting
// poll hook, idle while breakAt is 0, lets a test stop a trace partway.
int32_t polls = 0;
// Number of the poll from which the hook answers true; 0 means never. It stands outside the
// fixture because pollAttn is a plain function pointer, so its lambda can capture nothing.
int32_t breakAt = 0;

class Trace : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    savedPoll = feSeams.pollAttn;
    polls = 0;
    breakAt = 0;
    // breakAt is tested first, so polls counts only while a break is set: with 20, polls 1 to 19
    // answer false and later ones true.
    feSeams.pollAttn = [] { return breakAt > 0 && ++polls >= breakAt; };
    ASSERT_EQ(feExecute("/print { pop } def"), 0);
    traceInit();
    world.load();
  }
  void TearDown() override {
    feSeams.pollAttn = savedPoll;
    Tools::TearDown();
  }
  std::vector<double> at(double px, double py, double depth = 0) const { return world.at(px, py, depth); }
  GObj* segment(std::vector<double> a, std::vector<double> b) {
    GObj* o = lineMake(a.data(), b.data());
    sieveInsert(m->sieve, o);
    return o;
  }
  // The rectangle (100, 60) - (220, 140), its third side ending short by
  // gap pixels and its second side rising out of the plane by depth.
  std::vector<GObj*> rectangle(double gap = 0, double depth = 0) {
    // The sides run head to tail. With gap 1 the third starts at x 219 while the second ends at
    // 220; with depth 30 the second ends at depth 30 and the third starts at 0.
    return {segment(at(100, 60), at(220, 60)), segment(at(220, 60), at(220, 140, depth)),
            segment(at(220 - gap, 140), at(100, 140)), segment(at(100, 140), at(100, 60))};
  }
  int32_t stored() const {
    int32_t n = 0;
    sieveEnum(
        m->sieve,
        [](GObj*, void* c) {
          ++*static_cast<int32_t*>(c);
          return 0;
        },
        &n, -1, nullptr, 0, 0);
    return n;
  }
  struct Result {
    int rc;
    std::vector<GObj*> out;
  };
  static Result trace(int32_t x, int32_t y) {
    const int32_t start[2] = {x, y};
    Group* g = nullptr;
    // traceRun sets g while r is being initialised, before the loop reads it. The pointers copied
    // out take no reference, so tests reading them after grpFree rely on another holder.
    Result r{traceRun(start, 0, &g), {}};
    grpForEach(g, [&r](GObj* o) {
      r.out.push_back(o);
      return 0;
    });
    if (g) grpFree(g);
    return r;
  }
  // The window's pixels around the rectangle.
  static std::vector<uint32_t> drawnPixels() {
    HWND window{};
    gxGetWindow(&window);
    HDC dc = GetDC(window);
    std::vector<uint32_t> px;
    for (int y = 50; y < 150; ++y)
      for (int x = 90; x < 230; ++x) px.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return px;
  }
  static bool selected(GObj* o) { return (o->flags & kGobjSelected) != 0; }
  // The objects made: those that are not the drawing's.
  static std::vector<GObj*> made(const std::vector<GObj*>& out, const std::vector<GObj*>& drawing) {
    std::vector<GObj*> r;
    for (GObj* o : out)
      if (std::find(drawing.begin(), drawing.end(), o) == drawing.end()) r.push_back(o);
    return r;
  }

  bool (*savedPoll)() = nullptr;
  screen_world::ScreenWorld world;
};

TEST_F(Trace, ARectangleClosesAfterOneCircuitAndTogglesItsLines) {
  const std::vector<GObj*> sides = rectangle();
  const int32_t before = stored();
  Result r = trace(150, 90);
  EXPECT_EQ(r.rc, 0);
  for (GObj* side : sides) EXPECT_TRUE(selected(side));
  std::vector<GObj*> got = r.out;
  std::sort(got.begin(), got.end());
  std::vector<GObj*> want = sides;
  // Sorting by address takes the walking order out of the comparison; a line entered twice would
  // still make the lists differ.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want) << "one entry per line, no gap line, no copy";
  EXPECT_EQ(stored(), before);
  // Traced again, the lines toggle back.
  trace(150, 90);
  for (GObj* side : sides) EXPECT_FALSE(selected(side));
}

TEST_F(Trace, ALoneCircleIsToggledWhole) {
  const std::vector<double> c = at(150, 100);
  const double radius = 40 * vectMag3(world.ux);
  char script[200];
  std::snprintf(script, sizeof script, "[/ctrpt [%.17g %.17g %.17g] /radius %.17g] aCircle", c[0], c[1], c[2],
                radius);
  ASSERT_EQ(feExecute(script), 0);
  FeObj v;
  fePopOpStack(&v);
  GObj* circle = nullptr;
  ASSERT_EQ(feFobConvert(&v, "curve", reinterpret_cast<void**>(&circle)), 0);
  sieveInsert(m->sieve, circle);
  feFree(&v);
  // Ten pixels below the centre, so one point of the circle, at (150, 140), is nearest; from the
  // centre itself all would be equally far.
  Result r = trace(150, 110);
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(selected(circle));
  EXPECT_EQ(r.out, std::vector<GObj*>{circle});
}

TEST_F(Trace, AStartFarFromEveryCurveMakesNothing) {
  segment(at(2000, 100), at(2100, 100));
  const int32_t before = stored();
  Result r = trace(150, 100);
  EXPECT_EQ(r.rc, -1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(stored(), before);
  // The built-in raises the result.
  EXPECT_EQ(feExecute("[150 100] aTrace"), -1);
}

TEST_F(Trace, AFirstStepThatLeavesTheParameterAloneMakesNothing) {
  // Beyond the line's end the foot stays at the end point.
  GObj* line = segment(at(100, 100), at(200, 100));
  Result r = trace(260, 100);
  // A curve was found here, so the result is 0 with an empty group, not the -1 of a start with
  // nothing near.
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(selected(line));
}

TEST_F(Trace, CurvesInTwoPlanesStopTheTraceWithNothingMade) {
  const std::vector<GObj*> sides = rectangle(0, 30);
  const int32_t before = stored();
  const std::vector<uint32_t> pixels = drawnPixels();
  Result r = trace(150, 90);
  EXPECT_EQ(r.rc, errNonPlanar);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(stored(), before);
  for (GObj* side : sides) EXPECT_FALSE(selected(side));
  EXPECT_EQ(drawnPixels(), pixels) << "the feedback square is inverted back";
}

TEST_F(Trace, TwoCurvesThatDoNotMeetGetOneGapLine) {
  const std::vector<GObj*> sides = rectangle(1);
  Result r = trace(150, 90);
  EXPECT_EQ(r.rc, 0);
  int32_t gaps = 0;
  for (GObj* o : made(r.out, sides)) {
    if (objInClass(o, "line") <= 0) continue;
    double a[3], b[3];
    lineGetEnds(o, a, b);
    // The gap is one pixel wide and the limit three, so a trimmed copy of a long side is not
    // counted as a gap line.
    if (PtDistance3(a, b) < 3 * vectMag3(world.ux)) ++gaps;
    EXPECT_TRUE(selected(o));
  }
  EXPECT_EQ(gaps, 1);
}

TEST_F(Trace, EscEndsTheTraceOpenWithWhatWasWalked) {
  const std::vector<GObj*> sides = rectangle();
  breakAt = 20;
  Result r = trace(150, 90);
  // Breaking off is no error: the result is 0 and the pieces walked so far are still handed back.
  EXPECT_EQ(r.rc, 0);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(made(r.out, sides), r.out) << "pieces only: copies";
  for (GObj* o : r.out) {
    EXPECT_TRUE(selected(o));
    if (objInClass(o, "line") > 0) {
      FeObj key, value;
      feMakeNameX(&key, "arrowhead");
      ASSERT_EQ(objAttrGet(o, &key, &value), 0);
      EXPECT_EQ(value.i, 0) << "a copied piece has no arrowheads";
    }
  }
}

}  // namespace
