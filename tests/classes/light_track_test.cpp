// Lights made from scripts: "aLightMake" with attributes, "aLightTrack" with
// scripted mouse input (one point, or origin and target), "aLightSource".
#include "classes/light.h"
#include "fe/class.h"
#include "model/group.h"
#include "model/sieve.h"
#include "tests/tools/tools_testing.h"

namespace {

using namespace tools_testing;

class LightTrack : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    ASSERT_EQ(feExecute("/aLightsUpdateNameArray { } def /kxRuns 0 def"), 0);
    lightClassInit();
  }
  void TearDown() override {
    lightExit();
    Tools::TearDown();
  }
  // The group the built-in left and its one light (null when empty), put in
  // the model as a script would.
  LightObj* madeLight() {
    FeObj v;
    fePopOpStack(&v);
    Group* g = nullptr;
    EXPECT_EQ(feFobConvert(&v, "group", reinterpret_cast<void**>(&g)), 0);
    GObj* o = g ? getObj(g, 0) : nullptr;
    if (o) sieveInsert(m->sieve, o);
    feFree(&v);
    return lightOf(o);
  }
  static std::vector<double> world(int32_t x, int32_t y) {
    const int32_t px[2] = {x, y};
    double w[3];
    vwScreenToWPlane(px, w);
    return {w[0], w[1], w[2]};
  }
  static std::vector<double> at(const double* p) { return {p[0], p[1], p[2]}; }
};

TEST_F(LightTrack, TwoPointsGiveOriginAndTargetAndRunTheScriptEachStep) {
  queue({POINT{100, 100}, POINT{150, 120}, POINT{200, 140}});
  ASSERT_EQ(run("3 2 [100 100] [0 0 0] 2 (/kxKind exch def /kxRuns kxRuns 1 add def) aLightTrack"), 0);
  LightObj* l = madeLight();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->type, kLightSpot);
  double o[3], t[3];
  lightGetOrigin(l->frame, o);
  lightTarget(l, t);
  EXPECT_EQ(at(o), world(100, 100));
  EXPECT_EQ(at(t), world(200, 140));
  EXPECT_NEAR(lightScale(l->frame), 2, 1e-12);
  EXPECT_EQ(count(), 0);  // the buffer is emptied
  // The first point, then each move of the second.
  ASSERT_EQ(run("kxKind kxRuns"), 0);
  EXPECT_GE(popReal(), 2);
  EXPECT_EQ(popReal(), 1);
}

TEST_F(LightTrack, OnePointAimsAlongX) {
  queue({POINT{120, 80}});
  ASSERT_EQ(run("1 1 [120 80] [0 0 0] 1 (pop) aLightTrack"), 0);
  LightObj* l = madeLight();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->type, kLightPoint);
  double o[3], t[3];
  lightGetOrigin(l->frame, o);
  lightTarget(l, t);
  EXPECT_EQ(at(o), world(120, 80));
  std::vector<double> want = world(120, 80);
  want[0] += 1;
  EXPECT_EQ(at(t), want);
}

TEST_F(LightTrack, OtherPointCountsAreRefused) {
  for (const char* script : {"1 3 [10 10] [0 0 0] 1 () aLightTrack", "1 0 [10 10] [0 0 0] 1 () aLightTrack"}) {
    SCOPED_TRACE(script);
    EXPECT_EQ(run(script), FE_UNDEFINED);
    if (feOperandStack) feStackClear(feOperandStack);
  }
}

TEST_F(LightTrack, MakeAppliesItsAttributesOrFails) {
  ASSERT_EQ(run("[/light-type 2 /origin [1 2 3] /intensity 0.25] aLightMake"), 0);
  LightObj* l = madeLight();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->type, kLightParallel);
  EXPECT_EQ(l->intensity, 0.25);
  double o[3];
  lightGetOrigin(l->frame, o);
  EXPECT_EQ(at(o), (std::vector<double>{1, 2, 3}));
  // A failing attribute releases the light (the sanitizer would see it).
  EXPECT_EQ(run("[/light-type 9] aLightMake"), FE_LIMITCHECK);
  EXPECT_EQ(run("[/scale 0] aLightMake"), FE_LIMITCHECK);
}

TEST_F(LightTrack, SourcesTakeAGroupForATypeInRange) {
  ASSERT_EQ(run("[/light-type 0] aLightMake dup 4 aLightSource"), FE_LIMITCHECK);
  feStackClear(feOperandStack);
  ASSERT_EQ(run("[/light-type 0] aLightMake dup 1 aLightSource"), 0);
  LightObj* l = madeLight();
  ASSERT_NE(l, nullptr);
  // The symbol is a clump holding a copy of the light.
  GObj* s = lightSymbol(kLightPoint);
  EXPECT_TRUE(objInClass(s, "clump") > 0);
}

}  // namespace
