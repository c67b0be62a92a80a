// The nearest search over lines under the test sheet's view: its distance
// bands, the depth order, the penalties of hatches and the construction
// layer, its built-ins' attributes; and the curves near a world point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classes/line.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/layerc.h"
#include "model/sieve.h"
#include "tests/tools/screen_world.h"
#include "tests/tools/tools_testing.h"
#include "tools/nearest.h"
#include "tools/pick.h"
#include "tools/sel.h"
#include "view/vwview.h"

namespace {

using tools_testing::Tools;

class Nearest : public Tools, protected screen_world::ScreenWorld {
 protected:
  void SetUp() override {
    Tools::SetUp();
    pickConnect();
    nearestInit();
    load();
  }
  // Both vectors need three coordinates, because lineMake reads three from each pointer. The line
  // goes into the model's index, where the search looks for it.
  GObj* segment(std::vector<double> a, std::vector<double> b) {
    GObj* o = lineMake(a.data(), b.data());
    sieveInsert(m->sieve, o);
    return o;
  }
  // The objects found, in order.
  std::vector<GObj*> find(double px, double py, int32_t count, int32_t radius) {
    // Returns plain pointers: the group is only the search's result and is freed here, while the
    // lines stay in the model. A radius of 0 stands for the document's own.
    const double probe[2] = {px, py};
    Group* g = nullptr;
    nearestFind(probe, count, nullptr, 0, radius, 0, 0, &g);
    std::vector<GObj*> out;
    grpForEach(g, [&](GObj* o) {
      out.push_back(o);
      return 0;
    });
    grpFree(g);
    return out;
  }
};

// The lines lie 1 and 3 pixels from the probe, so a radius of 2 takes the first and leaves the
// second even though three objects were asked for.
TEST_F(Nearest, ASmallRadiusSearchesOneBand) {
  segment(at(100, 101), at(200, 101));
  segment(at(100, 103), at(200, 103));
  ASSERT_EQ(feExecute("3 [ /probe [ 150 100 ] /hitrad 2 ] aNearestN"), 0);
  EXPECT_EQ(nearestBands(), 1);
  FeObj v;
  fePopOpStack(&v);
  Group* g = nullptr;
  ASSERT_EQ(feFobConvert(&v, "group", reinterpret_cast<void**>(&g)), 0);
  // Counted before the value is freed, since the group is reached through it.
  EXPECT_EQ(CountGroup(g), 1);  // the line 3 pixels away is outside
  feFree(&v);
  // The document's radius (8) widens in three bands: 4, 8.
  EXPECT_EQ(find(150, 100, 3, 0).size(), 2u);
  EXPECT_EQ(nearestBands(), 2);
}

// Both lines are 2 pixels from the probe, one on each side, so distance cannot decide.
TEST_F(Nearest, EqualDistancesOrderByDepthAndConstructionLoses) {
  GObj* low = segment(at(100, 102, 0), at(200, 102, 0));
  GObj* high = segment(at(100, 98, 5), at(200, 98, 5));
  double sl[3], sh[3];
  // Which line is deeper depends on the view, so it is worked out from the screen z values instead
  // of being assumed; the larger z counts as deeper and is expected first.
  vwWorldToScreen(at(150, 102, 0).data(), sl);
  vwWorldToScreen(at(150, 98, 5).data(), sh);
  ASSERT_NE(sl[2], sh[2]);
  GObj* deeper = sh[2] > sl[2] ? high : low;
  GObj* shallower = deeper == high ? low : high;
  const auto plain = static_cast<uint8_t>(layer("Plain"));
  // One common layer for both, so that depth is the only difference left in the first search.
  low->layer = high->layer = plain;
  std::vector<GObj*> got = find(150, 100, 2, 8);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], deeper);
  // The deeper one on "Construction" loses at the same distance.
  deeper->layer = static_cast<uint8_t>(layer("Construction"));
  got = find(150, 100, 2, 8);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], shallower);
}

TEST_F(Nearest, AHatchUnderTheCursorLosesToALineFiveAway) {
  const uint16_t hatch = objClassDefD("hatch", lineClass(), nullptr);
  GObj* under = segment(at(100, 100), at(200, 100));
  // A line passes for a hatch by its class number alone, which works because the new class derives
  // from the line class. The number is put back at the end so that cleanup meets an ordinary line.
  under->head.cls = hatch;
  GObj* line = segment(at(100, 105), at(200, 105));
  std::vector<GObj*> got = find(150, 100, 1, 8);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], line);
  under->head.cls = lineClass();
}

// The search leaves its answer in the object's flags: a probe at x = 190 is nearer the second end
// at 200, one at 110 nearer the first. The second search must clear what the first one set.
TEST_F(Nearest, TheNearEndFlag) {
  GObj* o = segment(at(100, 100), at(200, 100));
  find(190, 101, 1, 8);
  EXPECT_TRUE(o->flags & kGobjNearEnd);
  find(110, 101, 1, 8);
  EXPECT_FALSE(o->flags & kGobjNearEnd);
}

TEST_F(Nearest, SelectedHiddenAndOtherViewsAreSkipped) {
  GObj* a = segment(at(100, 101), at(200, 101));
  GObj* b = segment(at(100, 103), at(200, 103));
  a->flags |= kGobjHidden;
  // Both lines are in reach and two are asked for, so a single result shows that the other was
  // skipped and did not merely lose.
  std::vector<GObj*> got = find(150, 100, 2, 8);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], b);
  a->flags &= static_cast<uint16_t>(~kGobjHidden);
  b->viewNo = 77;
  got = find(150, 100, 2, 8);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], a);
  b->viewNo = 0;
  objSelect(b, 1);
  // With /select true only selected objects qualify: the unselected line is nearer, at 1 against
  // 3, and is still left out.
  ASSERT_EQ(feExecute("[ /probe [ 150 100 ] /select true /count 2 ] aNearest"), 0);
  FeObj v;
  fePopOpStack(&v);
  Group* g = nullptr;
  ASSERT_EQ(feFobConvert(&v, "group", reinterpret_cast<void**>(&g)), 0);
  ASSERT_EQ(CountGroup(g), 1);
  EXPECT_EQ(getObj(g, 0), b);
  feFree(&v);
}

// The arrays are built without error in every case; the codes come from nearestParse, which wants
// name and value pairs and checks the type of each value.
TEST_F(Nearest, AttributeArrays) {
  struct Case {
    const char* script;
    int rc;
  };
  const Case cases[] = {
      {"[ /probe [ 1 2 ] /hitrad 3 ]", 0},
      {"[ /probe [ 1 2 ] /hitrad ]", FE_LENGTHCHECK},
      {"7", FE_TYPECHECK},
      {"[ /count (three) ]", FE_TYPECHECK},
      {"[ /box [ 0 0 10 20 ] /type (curve) /lookin true ]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_EQ(feExecute(c.script), 0);
    FeObj v;
    fePopOpStack(&v);
    // Starts from the defaults each time, so no attribute of an earlier case is carried over.
    NearestReq r = nearestDefaults();
    EXPECT_EQ(nearestParse(&v, &r), c.rc);
    feFree(&v);
    // Only the last case sets the curve type. Its box from (0,0) to (10,20) puts the probe at the
    // middle, (5,10).
    if (c.rc == 0 && r.curve) {
      EXPECT_EQ(r.probe[0], 5);
      EXPECT_EQ(r.probe[1], 10);
      EXPECT_TRUE(r.lookin);
    }
  }
  // The built-in answers null for bad attributes.
  ASSERT_EQ(feExecute("[ /probe ] aNearest"), 0);
  FeObj v;
  fePopOpStack(&v);
  EXPECT_TRUE(feIs(&v, FeType::Null));
  feFree(&v);
}

TEST_F(Nearest, CurvesNearAWorldPoint) {
  GObj* a = segment(at(100, 100), at(200, 100));
  segment(at(100, 130), at(200, 130));
  std::vector<std::pair<GObj*, double>> seen;
  // Without captures the lambda converts to the plain callback type, so the result vector travels
  // through `arg`.
  auto collect = [](GObj* c, void* arg, double t) {
    static_cast<std::vector<std::pair<GObj*, double>>*>(arg)->push_back({c, t});
    return 0;
  };
  // The first line is 1 away and within the radius of 2; x = 150 is halfway from 100 to 200, hence
  // the parameter 0.5. From y = 103 the lines are 3 and 27 away, so neither is reported.
  nearPtEnum(at(150, 101).data(), 2, collect, &seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, a);
  EXPECT_NEAR(seen[0].second, 0.5, 1e-9);
  seen.clear();
  nearPtEnum(at(150, 103).data(), 2, collect, &seen);
  EXPECT_TRUE(seen.empty());
}

// The weight stays between 0 and 1: the expected values are 1/1024 at -1024 and 1023/1024 at 1024,
// and beyond them 1/2048 at -2048 and 2047/2048 at 2048, so very distant depths still differ
// without reaching either limit.
TEST(NearestDepth, TheWeightRisesWithDepth) {
  EXPECT_NEAR(nearestDepthWeight(-1024), 2048.0 / 2097152, 1e-15);
  EXPECT_NEAR(nearestDepthWeight(1024), (2048.0 * 1022 + 2048) / 2097152, 1e-15);
  EXPECT_NEAR(nearestDepthWeight(2048), 1 - 1.0 / 2048, 1e-15);
  EXPECT_NEAR(nearestDepthWeight(-2048), 1.0 / 2048, 1e-15);
  EXPECT_LT(nearestDepthWeight(0), nearestDepthWeight(1));
}

}  // namespace
