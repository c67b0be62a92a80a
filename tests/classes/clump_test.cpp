// Clumps: the common colour and its lock, the ".temp" rule, members replaced
// by their transform, selection, nearest, flattening and its interruption,
// copies and records.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/clump.h"
#include "classes/contain.h"
#include "classes_testing.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/stack.h"
#include "model/ctm.h"
#include "model/group.h"

namespace {

using namespace classes_testing;

constexpr uint8_t kRed = 3, kBlue = 5, kGreen = 4;
constexpr int32_t kTempLayer = 7;

// A class whose transform answers nothing: the member leaves the clump.
uint16_t vanishCls = 0;
int32_t vanishMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmXform) {
    *reinterpret_cast<GObj**>(b) = nullptr;
    return 0;
  }
  if (msg == objmNew) {
    auto** slot = reinterpret_cast<GObj**>(a);
    if (!*slot) uAllocT(slot, nullptr, 1);
  }
  return objMeth(gobjectClass(), msg, rec, a, b, c);
}

class Clumps : public Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    objSeams.layerLookup = [](const char* name, int32_t) { return std::strcmp(name, ".temp") == 0 ? kTempLayer : -1; };
    vanishCls = objClassDefD("tvanish", gobjectClass(), vanishMethod);
  }
  // A clump of the objects by clumpMake; null and the error when it fails.
  ClumpObj* make(std::vector<GObj*> objs, int* rc = nullptr, const FeObj* attrs = nullptr) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    Group* g = grpEnd();
    void* out = nullptr;
    const int r = clumpMake(g, attrs, &out);
    freeGroupKeeping(g, objs);
    if (rc) *rc = r;
    if (!out) return nullptr;
    auto* holder = static_cast<Group*>(out);
    GObj* k = getObj(holder, 0);
    objRef(k);
    grpFree(holder);
    keep(k);
    k->head.ref--;  // the fixture's free takes the last count
    return clumpOf(k);
  }
  static std::vector<GObj*> members(ClumpObj* k) {
    std::vector<GObj*> out;
    for (GObj* m = k->first; m; m = m->next) out.push_back(m);
    return out;
  }
};

TEST_F(Clumps, MixedColoursGive254AndEachMemberDrawsInItsOwn) {
  LineObj* red = line(0, 0, 10, 8);
  red->g.color = kRed;
  ArcObj* blue = quarter();
  blue->g.color = kBlue;
  ClumpObj* k = make({&red->g, &blue->g});
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->g.color, kClumpMixedColor);
  EXPECT_TRUE(k->g.flags & kGobjChanged);
  std::vector<GObj*> ms = members(k);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_NE(ms[0], &red->g);  // copies, each counted once by the clump
  EXPECT_EQ(ms[0]->head.ref, 1);
  EXPECT_EQ(ms[0]->color, kRed);
  EXPECT_EQ(ms[1]->color, kBlue);
  const std::vector<uint32_t> alone = drawn({&red->g, &blue->g});
  EXPECT_EQ(inks(alone).size(), 2u);
  EXPECT_EQ(drawn({&k->g}), alone);

  // "colorno" on the clump reaches every member; drawing locks it.
  ASSERT_EQ(putInt(&k->g, "colorno", kGreen), 0);
  EXPECT_EQ(k->g.color, kGreen);
  for (GObj* m : members(k)) EXPECT_EQ(m->color, kGreen);
  const std::vector<uint32_t> locked = drawn({&k->g});
  EXPECT_EQ(inks(locked).size(), 1u);
  red->g.color = blue->g.color = kGreen;
  EXPECT_EQ(locked, drawn({&red->g, &blue->g}));
  EXPECT_EQ(objColorLock(0), 0);  // released after drawing
  // A member set apart afterwards still draws in the clump's colour.
  members(k)[0]->color = kRed;
  EXPECT_EQ(drawn({&k->g}), locked);
}

TEST_F(Clumps, CommonColourIsTheMembersOwn) {
  LineObj* a = line(0, 0, 1, 1);
  LineObj* b = line(1, 1, 2, 0);
  a->g.color = b->g.color = kBlue;
  ClumpObj* k = make({&a->g, &b->g});
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->g.color, kBlue);
  const char* name = nullptr;
  objTypeName(&k->g, &name);
  EXPECT_STREQ(name, "group");
  EXPECT_EQ(objIsCompound(&k->g), 1);
}

TEST_F(Clumps, TemporaryObjectsAreLeftOutAndAloneGiveGroupIsEmpty) {
  LineObj* kept = line(0, 0, 1, 1);
  LineObj* temp = line(2, 2, 3, 3);
  temp->g.layer = kTempLayer;
  int rc = 0;
  ClumpObj* k = make({&temp->g, &kept->g}, &rc);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(members(k).size(), 1u);
  EXPECT_EQ(lineOf(members(k)[0])->v0, kept->v0);

  EXPECT_EQ(make({&temp->g}, &rc), nullptr);
  EXPECT_EQ(rc, errGroupIsEmpty);
  EXPECT_EQ(make({}, &rc), nullptr);
  EXPECT_EQ(rc, errGroupIsEmpty);
  void* out = &rc;
  EXPECT_EQ(clumpMake(nullptr, nullptr, &out), errGroupIsEmpty);
  EXPECT_EQ(out, nullptr);
  // An attribute array of odd length is refused before anything is copied.
  FeObj odd;
  const double one = 1;
  feMakeRealArray(&odd, &one, 1);
  EXPECT_EQ(make({&kept->g}, &rc, &odd), nullptr);
  EXPECT_EQ(rc, FE_LENGTHCHECK);
  feFree(&odd);
}

TEST_F(Clumps, MembersAreReplacedByTheirTransformInPlace) {
  arcGeomSeams.lineMake = lineMake;
  LineObj* first = line(0, 0, 1, 0);
  ArcObj* a = quarter();
  GObj* gone = keep(objNew(vanishCls));
  LineObj* last = line(5, 5, 6, 6);
  ClumpObj* k = make({&first->g, &a->g, gone, &last->g});
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(members(k).size(), 4u);
  std::vector<GObj*> before = members(k);
  // Seen edge on the arc becomes a line; the vanishing member leaves.
  const double flat[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* out = nullptr;
  ASSERT_EQ(objXform(&k->g, flat, &out, 0), 0);
  EXPECT_EQ(out, &k->g);
  std::vector<GObj*> after = members(k);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  ASSERT_NE(lineOf(after[1]), nullptr);
  EXPECT_EQ(after[1]->head.ref, 1);
  EXPECT_EQ(after[2], before[3]);
  double p[3];
  lineEnd(lineOf(after[2]), p);
  EXPECT_EQ(p[1], 0);
  arcGeomSeamsReset();
}

TEST_F(Clumps, SelectionReachesEveryMember) {
  ClumpObj* k = make({&line(0, 0, 1, 1)->g, &line(1, 1, 2, 2)->g});
  ASSERT_NE(k, nullptr);
  struct Case {
    int32_t mode;
    bool selected;
  } cases[] = {{1, true}, {1, true}, {2, false}, {2, true}, {0, false}, {7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    objSend(&k->g, objmSelect, c.mode);
    EXPECT_EQ((k->g.flags & kGobjSelected) != 0, c.selected);
    for (GObj* m : members(k)) EXPECT_EQ((m->flags & kGobjSelected) != 0, c.selected);
  }
  // A selected clump's new members come selected.
  objSend(&k->g, objmSelect, 1);
  GObj* copy = nullptr;
  ASSERT_EQ(objCopy(&k->g, &copy), 0);
  keep(copy);
  ClumpObj* c = clumpOf(copy);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(members(c).size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(members(c)[i], members(k)[i]);
    EXPECT_EQ(members(c)[i]->head.ref, 1);
  }
}

TEST_F(Clumps, NearestIsTheNearestMembersAnswer) {
  ClumpObj* k = make({&line(0, 0, 100, 0)->g, &line(0, 10, 100, 10)->g});
  ASSERT_NE(k, nullptr);
  const double probe[3] = {50, 7, 0};
  double d = -1, t = -1;
  ASSERT_EQ(objNearest2d(&k->g, probe, nullptr, nullptr, &d, &t, nullptr), 0);
  EXPECT_NEAR(d, 9, 1e-9);  // squared, as the members answer
  EXPECT_NEAR(t, 0.5, 1e-9);
  // Far from both boxes nothing answers.
  const double far[3] = {50, 500, 0};
  EXPECT_EQ(objNearest2d(&k->g, far, nullptr, nullptr, &d, &t, nullptr), -1);
  // The container's own answer asks every member.
  ObjNearest2dBlock block{probe, nullptr, nullptr, &d, &t, nullptr};
  ASSERT_EQ(objMeth(containClass(), objmNearest2d, k, reinterpret_cast<intptr_t>(&block)), 0);
  EXPECT_NEAR(d, 9, 1e-9);  // squared, as the members answer
  EXPECT_EQ(t, -1);
}

// The built-in answers the angle of the member line nearest the point: the
// long line's far end lies nearer the point as a parameter than as a foot.
TEST_F(Clumps, TheSelectedMembersAngleIsTheNearestLinesOwn) {
  LineObj* upright = line(100, 0, 100, 10);
  ClumpObj* k = make({&line(0, 0, 10, 0)->g, &upright->g});
  ASSERT_NE(k, nullptr);
  FeObj v, key;
  objRef(&k->g);  // the interpreter's count goes, the fixture's stays
  feFobMake(&v, &k->g);
  ASSERT_EQ(fePushOpStack(&v), 0);
  feFree(&v);
  ASSERT_EQ(feExecute("[100 2 0] aGetSelectGobj"), 0);
  k->g.head.ref--;
  fePopOpStack(&v);
  double got = -1, want = -2;
  ASSERT_EQ(feValNum(&v, &got), 0);
  feMakeNameX(&key, "angle");
  ASSERT_EQ(objAttrGet(&upright->g, &key, &v), 0);
  ASSERT_EQ(feValNum(&v, &want), 0);
  feFree(&v);
  EXPECT_NE(want, 0);
  EXPECT_EQ(got, want);
}

TEST_F(Clumps, FlatteningCopiesMembersAndAnInterruptLeavesNothing) {
  ClumpObj* k = make({&line(0, 0, 1, 0)->g, &line(0, 1, 1, 1)->g, &line(0, 2, 1, 2)->g});
  ASSERT_NE(k, nullptr);
  GObj* flat = gobjFlatten(&k->g);
  ASSERT_NE(flat, nullptr);
  auto* g = reinterpret_cast<Group*>(flat);
  EXPECT_EQ(CountGroup(g), 3);
  EXPECT_NE(getObj(g, 0), members(k)[0]);
  grpFree(g);
  static int spins;
  spins = 0;
  classToolSeams.spin = [](int32_t) { return ++spins == 2; };
  Group* slot = nullptr;
  ctmPush();
  ctmKeep(1);
  ctmClear();
  EXPECT_EQ(objSend(&k->g, objmFlatten, reinterpret_cast<intptr_t>(&slot)), FE_INTERRUPT);
  ctmKeep(-1);
  ctmPop();
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(spins, 2);
}

TEST_F(Clumps, EnvelopeIsTheMembersAndEmptyIsZero) {
  ClumpObj* k = make({&line(0, 0, 1, 2)->g, &line(-1, 0, 0, 0.5)->g});
  ASSERT_NE(k, nullptr);
  double box[6] = {};
  ASSERT_EQ(objEnvelope(&k->g, box), 0);
  EXPECT_LE(box[0], -1);
  EXPECT_GE(box[kCboxMax + 1], 2);
  GObj* empty = keep(clumpMake2(nullptr));
  ASSERT_NE(clumpOf(empty), nullptr);
  EXPECT_EQ(empty->color, kClumpMixedColor);
  std::fill_n(box, 6, 5.0);
  objEnvelope(empty, box);
  for (double v : box) EXPECT_EQ(v, 0);
  // Range boxes only for the whole range.
  double r[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  EXPECT_EQ(objRangeEnvelope(&k->g, 0, 0.5, r), -1);
  EXPECT_EQ(objRangeEnvelope(&k->g, 0, 1, r), 0);
}

TEST_F(Clumps, ALayerRedrawDescendsIntoClumpsOnlyWithTheClumpFlag) {
  LineObj* on = line(0, 0, 10, 8);
  on->g.layer = 3;
  LineObj* off = line(0, 8, 10, 0);
  off->g.layer = 2;
  ClumpObj* k = make({&on->g, &off->g});
  ASSERT_NE(k, nullptr);
  k->g.layer = 2;
  auto redraw = [&](int32_t layer, bool clumps, int* drawn) {
    gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
    gxtest::PortOn port(m.dc);
    ctmPush();
    ctmSet(vwdraw_testing::kSceneXform, 0);
    *drawn = clumpDrawOnLayer(&k->g, layer, clumps);
    ctmPop();
    return gxtest::snapshot(m);
  };
  int drawn = 0;
  const std::vector<uint32_t> blank = redraw(3, false, &drawn);
  EXPECT_EQ(drawn, 0);
  EXPECT_TRUE(inks(blank).empty());
  // With the flag only the member on the layer is drawn.
  const std::vector<uint32_t> element = redraw(3, true, &drawn);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(element, this->drawn({&on->g}));
  // On its own layer the clump is drawn whole.
  EXPECT_EQ(redraw(2, false, &drawn), this->drawn({&on->g, &off->g}));
}

}  // namespace
