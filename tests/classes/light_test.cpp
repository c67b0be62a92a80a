// Lights: attributes and aiming, the symbol drawn (a point light's upright,
// a spot light's turned to its target) against reviewed images, handles,
// the fallback symbol, transforms, and what a change damages.
#include "classes/light.h"

#include <array>
#include <initializer_list>

#include "classes/clump.h"
#include "classes_testing.h"
#include "fe/class.h"
#include "model/cbox.h"
#include "model/damage.h"
#include "model/group.h"
#include "model/sieve.h"
#include "view/vwdraw.h"
#include "view/vwmodel.h"

namespace {

using namespace classes_testing;
using namespace vwdraw_testing;

// Puts lights through their attribute keys, object messages and drawing, and holds what the keys
// answer against the fields of the record. A test takes a light from light(), changes it with
// putInt, putReal, putPoint or objSend, and reads back the frame, the target or the pixels.
// Symbols are set by light type, not by light, so giveSymbol affects later drawing of any light of
// that type within the test. The light class is started after the base fixture and the script name
// it is given, and ended before the base fixture goes.
class Lights : public Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    ASSERT_EQ(feExecute("/aLightsUpdateNameArray { } def"), 0);
    lightClassInit();
  }
  void TearDown() override {
    lightExit();
    Classes::TearDown();
  }
  // The type goes in through its attribute key, not the field, so the class's own checks run. The
  // cast relies on the GObj header standing at the start of LightObj. No test frees the light:
  // keep() hands it to the fixture.
  LightObj* light(int32_t type = kLightPoint) {
    auto* l = reinterpret_cast<LightObj*>(keep(lightMakeDefault()));
    EXPECT_EQ(putInt(&l->g, "light-type", type), 0);
    return l;
  }
  // An arrow along x from the origin to (1, 0) with a bar across its foot:
  // which way it points shows how the symbol turned.
  void giveSymbol(int32_t type) {
    // The one barb lies on the +y side, so a mirrored symbol would look different from a turned
    // one too.
    Group* g = lines({{0, 0, 1, 0}, {1, 0, 0.7, 0.2}, {0, -0.3, 0, 0.3}});
    ASSERT_EQ(lightSetSymbol(type, g), 0);
    // The caller's group goes at once although the symbol is drawn later, so lightSetSymbol has to
    // hold what it needs by itself.
    grpFree(g);
  }
  // A group holding the only references to new lines in the z = 0 plane.
  static Group* lines(std::initializer_list<std::array<double, 4>> ends) {
    // grpAdd is given no group, it fills the one opened here. Nothing else may open or fill a
    // group before grpEnd.
    grpBegin();
    for (const auto& e : ends) {
      const double p0[3] = {e[0], e[1], 0}, p1[3] = {e[2], e[3], 0};
      grpAdd(lineMake(p0, p1));
    }
    return grpEnd();
  }
  // Each call draws into a fresh bitmap of the same size, so two results can be compared pixel by
  // pixel.
  static std::vector<uint32_t> drawn(LightObj* l) {
    gxtest::MemDc m(kSceneW, kSceneH);
    drawInto(m, l);
    return gxtest::snapshot(m);
  }
  // Draws over what m already holds, which lets a test place several lights in one image. The
  // output transform and the copy mode are set on each call, so the result does not hang on an
  // earlier draw.
  static void drawInto(gxtest::MemDc& m, LightObj* l) {
    gxtest::PortOn port(m.dc);
    double xform[16];
    std::copy_n(kSceneXform, 16, xform);
    vwSetCurOut(xform);
    gxMode(kGxCopy);
    objSend(&l->g, objmDraw);
  }
};

// The frame is stored row by row, so column 3, the origin, is f[3], f[7] and f[11]. Columns 0 to 2
// are the axes, each as long as the scale. The bottom row is left out.
std::vector<double> column(const double f[16], int c) { return {f[c], f[4 + c], f[8 + c]}; }

// Equal to within rounding.
void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
  // A size mismatch leaves this helper before the loop can index past the shorter vector. The
  // calling test still goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "element " << i;
}

// A new light stands at the origin with scale 1 and its target one unit along x. The steps build
// on each other, so their order matters.
TEST_F(Lights, ANewLightAndItsAttributes) {
  LightObj* l = light();
  EXPECT_EQ(getReal(&l->g, "intensity"), 0.5);
  EXPECT_EQ(getPoint(&l->g, "light-color"), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(getReal(&l->g, "scale"), 1);
  EXPECT_EQ(getPoint(&l->g, "anchor"), (std::vector<double>{1, 0, 0}));
  // Scale 2 doubles the symbol's axes: the direction reads twice as long.
  ASSERT_EQ(putReal(&l->g, "scale", 2), 0);
  EXPECT_EQ(getPoint(&l->g, "direction"), (std::vector<double>{2, 0, 0}));
  ASSERT_EQ(putReal(&l->g, "color.green", 0.25), 0);
  ASSERT_EQ(putReal(&l->g, "intensity", 0.8), 0);
  EXPECT_EQ(getPoint(&l->g, "light-color"), (std::vector<double>{1, 0.25, 1}));
  EXPECT_EQ(getReal(&l->g, "color.green"), 0.25);
  EXPECT_EQ(l->intensity, 0.8);
  // The direction moves the target from the origin.
  ASSERT_EQ(putPoint(&l->g, "origin", 5, 0, 0), 0);
  // The target becomes origin plus the vector as given, (5, 0, 0) + (0, 0, 1) = (5, 0, 1). The
  // scale of 2 does not stretch that distance and is itself kept.
  ASSERT_EQ(putPoint(&l->g, "direction", 0, 0, 1), 0);
  EXPECT_EQ(getPoint(&l->g, "anchor"), (std::vector<double>{5, 0, 1}));
  EXPECT_EQ(getPoint(&l->g, "origin"), (std::vector<double>{5, 0, 0}));
  EXPECT_EQ(getReal(&l->g, "scale"), 2);
}

TEST_F(Lights, RefusedValuesLeaveTheLightAsItWas) {
  struct Case {
    const char* key;
    double x, y, z;  // a point, or x alone
    int rc;
  };
  // Types run from 0 to 3, so 4 and -1 are the first values outside at either end. A zero
  // direction, or a target on the origin (3, 4, 0), leaves nothing to aim along.
  const Case cases[] = {
      {"light-type", 4, 0, 0, FE_LIMITCHECK}, {"light-type", -1, 0, 0, FE_LIMITCHECK},
      {"scale", 0, 0, 0, FE_LIMITCHECK},      {"scale", -1, 0, 0, FE_LIMITCHECK},
      {"direction", 0, 0, 0, FE_UNDEFINED},   {"anchor", 3, 4, 0, FE_UNDEFINED},  // the origin itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case gets a light of its own, so damage done by one refused value cannot carry into the
    // next.
    LightObj* l = light(kLightSpot);
    ASSERT_EQ(putPoint(&l->g, "origin", 3, 4, 0), 0);
    ASSERT_EQ(putPoint(&l->g, "anchor", 3, 4, 2), 0);
    double before[16];
    std::copy_n(l->frame, 16, before);
    // The keys are compared as strings because comparing the char pointers would compare
    // addresses.
    const bool point = std::string(c.key) == "direction" || std::string(c.key) == "anchor";
    const int rc = point ? putPoint(&l->g, c.key, c.x, c.y, c.z)
                 : std::string(c.key) == "scale" ? putReal(&l->g, c.key, c.x)
                                                 : putInt(&l->g, c.key, static_cast<int32_t>(c.x));
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(getPoint(&l->g, "anchor"), (std::vector<double>{3, 4, 2}));
    // The comparison is exact on purpose: a frame rebuilt from the same target and off by rounding
    // alone would fail.
    EXPECT_EQ(std::vector<double>(l->frame, l->frame + 16), std::vector<double>(before, before + 16));
    EXPECT_EQ(l->type, kLightSpot);
  }
}

TEST_F(Lights, AimingTurnsTheAxesKeepingOriginAndScale) {
  double f[16];
  xformIdentN(4, f);
  lightSetScale(f, 3);
  f[3] = 7;
  // Along z the cross product with z vanishes: x is taken instead, and the
  // second axis comes out along x.
  const double up[3] = {0, 0, 5};
  // The vector's length of 5 does not count, the axes keep the frame's scale of 3. They stay
  // right-handed: z cross x gives y, which is the third column.
  ASSERT_EQ(lightAim(f, up), 0);
  EXPECT_EQ(column(f, 0), (std::vector<double>{0, 0, 3}));
  EXPECT_EQ(column(f, 1), (std::vector<double>{3, 0, 0}));
  EXPECT_EQ(column(f, 2), (std::vector<double>{0, 3, 0}));
  EXPECT_EQ(column(f, 3), (std::vector<double>{7, 0, 0}));
  const double tiny[3] = {1e-31, 0, 0};
  // A vector need not be exactly zero to be refused. The frame must still hold the earlier aim
  // afterwards.
  EXPECT_EQ(lightAim(f, tiny), FE_UNDEFINED);
  EXPECT_EQ(column(f, 0), (std::vector<double>{0, 0, 3}));
  double dir[3];
  lightGetDirection(f, dir);
  EXPECT_EQ(std::vector<double>(dir, dir + 3), (std::vector<double>{0, 0, 3}));
}

TEST_F(Lights, TypesWithoutATargetDropItsHandle) {
  for (int32_t type : {kLightAmbient, kLightPoint}) {
    LightObj* l = light(kLightSpot);
    // The last argument is the handle's index, 0 for the origin and 1 for the target. The one
    // before it is the mode: 0 clears, 1 selects and 2 toggles.
    EXPECT_EQ(objSend(&l->g, objmPtSelect, 0, 1, 1), 0);
    EXPECT_EQ(l->selected, kLightTargetHandle);
    EXPECT_TRUE(l->g.flags & kGobjPtsSelected);
    // If the selection outlived the change of type, a later objmPtMove would act on a handle the
    // new type does not have.
    ASSERT_EQ(putInt(&l->g, "light-type", type), 0);
    EXPECT_EQ(l->selected, 0);
    // Nor can it be selected again, and only handles 0 and 1 exist.
    objSend(&l->g, objmPtSelect, 0, 1, 1);
    objSend(&l->g, objmPtSelect, 0, 1, 2);
    EXPECT_EQ(l->selected, 0);
    objSend(&l->g, objmPtSelect, 0, 2, 0);
    EXPECT_EQ(l->selected, kLightOriginHandle);
    // The second toggle empties the selection, and kGobjPtsSelected has to fall together with it.
    objSend(&l->g, objmPtSelect, 0, 2, 0);
    EXPECT_EQ(l->selected, 0);
    EXPECT_FALSE(l->g.flags & kGobjPtsSelected);
  }
}

TEST_F(Lights, TheOriginFollowsATurnedWorkPlane) {
  // The plane's x axis along world y, its y axis along world -x.
  const double axes[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  // Each row is one axis of the work plane in world coordinates. The array is shared state that
  // the point attributes are measured against.
  std::copy_n(&axes[0][0], 9, &planeAxes[0][0]);
  LightObj* l = light(kLightSpot);
  ASSERT_EQ(putPoint(&l->g, "origin", 2, 0, 0), 0);
  // The frame is kept in world coordinates while the attribute speaks in the plane's: 2 along the
  // plane's x axis is 2 * (0, 1, 0) = (0, 2, 0).
  EXPECT_EQ(column(l->frame, 3), (std::vector<double>{0, 2, 0}));
  EXPECT_EQ(getPoint(&l->g, "origin"), (std::vector<double>{2, 0, 0}));
  ASSERT_EQ(putPoint(&l->g, "direction", 1, 0, 0), 0);
  expectNear(column(l->frame, 0), {0, 1, 0});
}

TEST_F(Lights, HandlesMoveAndTurnTheFrame) {
  LightObj* l = light(kLightSpot);
  objSend(&l->g, objmPtSelect, 0, 1, 1);
  const double up[3] = {0, 0, 1};
  // The target goes from (1, 0, 0) to (1, 0, 1), so the unit x axis becomes (1, 0, 1) divided by
  // the root of 2, which is what frame[0] and frame[8] show.
  objSend(&l->g, objmPtMove, reinterpret_cast<intptr_t>(up));
  EXPECT_EQ(getPoint(&l->g, "anchor"), (std::vector<double>{1, 0, 1}));
  EXPECT_NEAR(l->frame[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(l->frame[8], std::sqrt(0.5), 1e-12);
  // With the origin's handle selected the origin moves instead.
  objSend(&l->g, objmPtSelect, 0, 1, 0);
  // Both handles are selected by now, as the two points listed below show, yet the target stays at
  // (1, 0, 1). With the origin at (0, 0, 1) the light points along x again.
  objSend(&l->g, objmPtMove, reinterpret_cast<intptr_t>(up));
  EXPECT_EQ(getPoint(&l->g, "origin"), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(getPoint(&l->g, "anchor"), (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(column(l->frame, 0), (std::vector<double>{1, 0, 0}));
  std::vector<std::vector<double>> seen;
  // Returning 0 lets the enumeration go on to the next point. The plus sign at the calls turns the
  // lambda into a plain function pointer, which can then be passed as an integer.
  auto collect = [](void* p, void* data) {
    auto* v = static_cast<std::vector<std::vector<double>>*>(data);
    const auto* q = static_cast<const double*>(p);
    v->push_back({q[0], q[1], q[2]});
    return 0;
  };
  // The 4 is the index to start counting from and the answer is the next free one: two selected
  // points give 6, and one gives 5 further down.
  EXPECT_EQ(objSend(&l->g, objmPtEnumSel, reinterpret_cast<intptr_t>(+collect), reinterpret_cast<intptr_t>(&seen), 4),
            6);
  EXPECT_EQ(seen, (std::vector<std::vector<double>>{{0, 0, 1}, {1, 0, 1}}));
  seen.clear();
  objSend(&l->g, objmPtSelect, 0, 0, 1);
  EXPECT_EQ(objSend(&l->g, objmPtEnumSel, reinterpret_cast<intptr_t>(+collect), reinterpret_cast<intptr_t>(&seen), 4),
            5);
  EXPECT_EQ(seen, (std::vector<std::vector<double>>{{0, 0, 1}}));
}

TEST_F(Lights, ATransformMovesOriginAndTargetAndReAims) {
  LightObj* l = light(kLightSpot);
  ASSERT_EQ(putReal(&l->g, "scale", 2), 0);
  // A quarter turn about z, then 10 along x.
  const double m[16] = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The origin goes to (10, 0, 0) and the target (1, 0, 0) turns to (0, 1, 0) and then moves to
  // (10, 1, 0). The direction is the unit vector between them times the scale, (0, 2, 0).
  objSend(&l->g, objmXform, reinterpret_cast<intptr_t>(m));
  EXPECT_EQ(getPoint(&l->g, "origin"), (std::vector<double>{10, 0, 0}));
  EXPECT_EQ(getPoint(&l->g, "anchor"), (std::vector<double>{10, 1, 0}));
  EXPECT_EQ(getPoint(&l->g, "direction"), (std::vector<double>{0, 2, 0}));
  // A copy shares the target and keeps the rest.
  GObj* c = keep(objDup(&l->g));
  LightObj* k = lightOf(c);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->target, l->target);
  EXPECT_EQ(std::vector<double>(k->frame, k->frame + 16), std::vector<double>(l->frame, l->frame + 16));
  EXPECT_EQ(k->type, kLightSpot);
}

TEST_F(Lights, APointLightsSymbolStaysUprightASpotLightsTurns) {
  giveSymbol(kLightPoint);
  giveSymbol(kLightSpot);
  LightObj* straight = light(kLightPoint);
  LightObj* turned = light(kLightPoint);
  for (LightObj* l : {straight, turned}) {
    ASSERT_EQ(putPoint(&l->g, "origin", 4, 6, 0), 0);
    ASSERT_EQ(putReal(&l->g, "scale", 3), 0);
  }
  // Both point lights share origin and scale, but this one is aimed along y. Equal pixels
  // therefore mean that the aim has no part in drawing a point light.
  ASSERT_EQ(putPoint(&turned->g, "anchor", 4, 9, 0), 0);
  EXPECT_EQ(drawn(straight), drawn(turned));
  LightObj* spot = light(kLightSpot);
  ASSERT_EQ(putPoint(&spot->g, "origin", 11, 3, 0), 0);
  ASSERT_EQ(putReal(&spot->g, "scale", 3), 0);
  ASSERT_EQ(putPoint(&spot->g, "anchor", 11, 9, 0), 0);
  // Both lights go into one image, well apart, so the reference shows the upright arrow beside the
  // one turned towards +y. An empty string means the image matches.
  gxtest::MemDc m(kSceneW, kSceneH);
  drawInto(m, turned);
  drawInto(m, spot);
  EXPECT_EQ(goldenMatches(m, "light_symbols"), "");
}

TEST_F(Lights, SelectedHandlesAndTheBrokenLineAreDrawnUnlessTheLightIsSelected) {
  giveSymbol(kLightSpot);
  LightObj* spot = light(kLightSpot);
  ASSERT_EQ(putPoint(&spot->g, "origin", 3, 3, 0), 0);
  ASSERT_EQ(putReal(&spot->g, "scale", 2), 0);
  ASSERT_EQ(putPoint(&spot->g, "anchor", 12, 8, 0), 0);
  const std::vector<uint32_t> plain = drawn(spot);
  // The fields are set directly here, so the handle bits and the flag must be set together, as
  // selecting through objmPtSelect would leave them.
  spot->selected = kLightOriginHandle;
  spot->g.flags |= kGobjPtsSelected;
  gxtest::MemDc m(kSceneW, kSceneH);
  drawInto(m, spot);
  EXPECT_EQ(goldenMatches(m, "light_selected"), "");
  // The handle bits stay set, so pixels equal to the plain drawing show that this flag alone
  // suppresses handles and line.
  spot->g.flags |= kGobjSelected;
  EXPECT_EQ(drawn(spot), plain);
}

TEST_F(Lights, WithoutSymbolsTheFallbackPointServesEveryMessage) {
  LightObj* l = light(kLightSpot);
  ASSERT_EQ(putPoint(&l->g, "origin", 2, 3, 0), 0);
  ASSERT_EQ(putPoint(&l->g, "anchor", 2, 3, 4), 0);
  // The envelope: the origin (the point symbol) grown to the target.
  double box[6];
  ASSERT_EQ(objEnvelope(&l->g, box), 0);
  // The box holds the three minima and then the three maxima.
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{2, 3, 0, 2, 3, 4}));
  // Linearised: the symbol's box without the target, one move and seven draws.
  std::vector<std::vector<double>> path;
  auto add = [](const double* p, void* data) {
    static_cast<std::vector<std::vector<double>>*>(data)->push_back({p[0], p[1], p[2]});
    return 0;
  };
  ASSERT_EQ(objLinearize(&l->g, 0.01, add, add, &path), 0);
  // The box of a single point has all its corners in one place, hence eight equal points.
  EXPECT_EQ(path, std::vector<std::vector<double>>(8, {2, 3, 0}));
  // The nearest point is asked of the placed point.
  const double probe[3] = {2, 3, 0};
  EXPECT_GE(objNearest2d(&l->g, probe, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  const std::vector<uint32_t> pixels = drawn(l);
  // Compares with a bitmap filled with the first pixel's colour: it differs as soon as something
  // was drawn.
  EXPECT_NE(pixels, std::vector<uint32_t>(pixels.size(), pixels.front()));
}

TEST_F(Lights, SymbolsComeFromGroupsOfTheScripts) {
  Group* g = lines({{0, 0, 2, 1}});
  EXPECT_EQ(lightSetSymbol(4, g), FE_LIMITCHECK);
  EXPECT_EQ(lightSetSymbol(-1, g), FE_LIMITCHECK);
  ASSERT_EQ(lightSetSymbol(kLightParallel, g), 0);
  // Again: the first is released (the sanitizer sees a leak otherwise).
  ASSERT_EQ(lightSetSymbol(kLightParallel, g), 0);
  grpFree(g);
  GObj* s = lightSymbol(kLightParallel);
  ASSERT_NE(clumpOf(s), nullptr);
  LightObj* l = light(kLightParallel);
  ASSERT_EQ(putReal(&l->g, "scale", 2), 0);
  double box[6];
  objEnvelope(&l->g, box);
  // The line's end (2, 1) doubles to (4, 2). The light still aims along x, so nothing turns, and
  // its target (1, 0, 0) lies inside the box and does not widen it.
  expectNear(std::vector<double>(box, box + 6), {0, 0, 0, 4, 2, 0});
}

TEST_F(Lights, InfoAndAttributeNames) {
  LightObj* l = light(kLightPoint);
  EXPECT_EQ(infoFieldsOf(&l->g),
            (std::vector<std::string>{"light-type", "intensity", "color.red", "color.green", "color.blue", "origin"}));
  // A parallel light has a target, so its anchor joins the list.
  ASSERT_EQ(putInt(&l->g, "light-type", kLightParallel), 0);
  EXPECT_EQ(infoFieldsOf(&l->g).back(), "anchor");
  std::vector<std::string> names;
  objSend(
      &l->g, objmEnumAttrs,
      reinterpret_cast<intptr_t>(+[](const FeObj* n, void* data) {
        const char* t;
        int32_t len;
        feNameText(n->u16, &t, &len);
        // The name is built from pointer and length, so it need not end in a zero byte.
        static_cast<std::vector<std::string>*>(data)->emplace_back(t, static_cast<size_t>(len));
        return 0;
      }),
      reinterpret_cast<intptr_t>(&names));
  // Guards the end() - 10 below, which would run before the start of a shorter list. Names ahead
  // of the last ten are left unchecked.
  ASSERT_GE(names.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 10, names.end()),
            (std::vector<std::string>{"origin", "direction", "light-type", "intensity", "light-color", "color.red",
                                      "color.green", "color.blue", "anchor", "scale"}));
  const char* name = nullptr;
  objTypeName(&l->g, &name);
  EXPECT_STREQ(name, "light");
}

TEST_F(Lights, AChangeDamagesTheModelsClumpsAndNothingElse) {
  Model* m = model();
  sieveSetCurrent(m->sieve);
  Group* g = lines({{20, 20, 22, 21}});
  GObj* clump = clumpMake2(g);
  grpFree(g);
  sieveInsert(m->sieve, clump);
  // This line lies far from the clump, so the damaged box would grow visibly if it were included.
  // The temporary arrays live until the whole statement ends, long enough for lineMake to read
  // them.
  LineObj* far = reinterpret_cast<LineObj*>(lineMake(std::array<double, 3>{-30, -30, 0}.data(),
                                                      std::array<double, 3>{-20, -25, 0}.data()));
  sieveInsert(m->sieve, &far->g);
  LightObj* l = light(kLightPoint);
  // The region gathers damage until it is emptied, so it is cleared before each change to show
  // that change alone.
  cboxEmpty(damageRegion());
  ASSERT_EQ(putReal(&l->g, "intensity", 0.9), 0);
  EXPECT_EQ(std::vector<int16_t>(damageRegion(), damageRegion() + 6), std::vector<int16_t>(clump->box, clump->box + 6));
  cboxEmpty(damageRegion());
  // The identity matrix moves nothing, yet the message still counts as a change.
  const double still[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  objSend(&l->g, objmXform, reinterpret_cast<intptr_t>(still));
  EXPECT_EQ(std::vector<int16_t>(damageRegion(), damageRegion() + 6), std::vector<int16_t>(clump->box, clump->box + 6));
  // Asking does not.
  cboxEmpty(damageRegion());
  getReal(&l->g, "intensity");
  EXPECT_TRUE(cboxIsEmpty(damageRegion()));
  // The current sieve is global and must not go on pointing at this test's model.
  sieveSetCurrent(nullptr);
}

}  // namespace
