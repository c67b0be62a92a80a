// Surface selection: the faces found under a probe (nearest first, at most
// 25, the one that holds the probe), the even-odd test against GEOS in a
// turned and scaled view, toggling and deselecting the highlighted faces,
// the view of "Loops" alone and back, and the typed face of a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "classes/pcurve.h"
#include "freeform/surfsel.h"
#include "freeform/surfselop.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/pen.h"
#include "model/penc.h"
#include "model/vect.h"
#include "tests/classes/geos_rings.h"
#include "tests/classes/pcurve_testing.h"
#include "tests/freeform/loop_testing.h"

namespace {

using geos_rings::Ring;

class SurfSelect : public loop_testing::LoopWorld {
 protected:
  // Pens of the plain and the highlighted width among the defaults.
  void SetUp() override {
    LoopWorld::SetUp();
    const double widths[8] = {0.002, 0.005, kSurfPlain, 0.016, 0.02, kSurfHighlighted, 0.04, 0.05};
    penWidthsSwap(8, widths, saved);
  }
  void TearDown() override {
    penWidthsSwap(8, saved, nullptr);
    LoopWorld::TearDown();
  }
  double saved[8] = {};

  // The device point of a world point in the current view.
  static std::array<double, 2> device(double x, double y) {
    const double w[3] = {x, y, 0};
    double d[3];
    vectXform3(w, ctmCurOut(), d);
    return {d[0], d[1]};
  }
  // A stored face of lines through the points.
  static GObj* face(const std::vector<std::array<double, 2>>& pts) {
    GObj* p = pcurve_testing::loopOfLines(pts);
    EXPECT_EQ(objStore(p), 0);
    return p;
  }
  // "aSurfSelect" at the device point; its result.
  static int32_t select(const std::array<double, 2>& probe) {
    char script[160];
    std::snprintf(script, sizeof script, "[ /probe [ %.17g %.17g ] /count 3 ] aSurfSelect", probe[0], probe[1]);
    EXPECT_EQ(run(script), 0);
    return static_cast<int32_t>(popReal());
  }
  static std::vector<GObj*> found() {
    std::vector<GObj*> out;
    for (const SurfCandidate& c : surfCandidates()) out.push_back(c.pcurve);
    return out;
  }
  static void expectNearestFirst() {
    const std::vector<SurfCandidate>& cs = surfCandidates();
    for (size_t k = 1; k < cs.size(); ++k) EXPECT_LE(cs[k - 1].dist2, cs[k].dist2) << k;
  }
  static double pen(GObj* o) {
    double w = 0;
    penSizeGet(o, &w);
    return w;
  }
  static bool selected(GObj* o) { return (o->flags & kGobjSelected) != 0; }
  // Three faces about the point (2, 2): A below on the left, B below on the
  // right, C above both.
  void threeFaces() {
    a = face({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    b = face({{2, 0}, {4, 0}, {4, 2}, {2, 2}});
    c = face({{0, 2}, {4, 2}, {4, 4}, {0, 4}});
  }
  // A probe in A, 2 pixels left of B and 3 below C.
  std::array<double, 2> inA() const {
    const auto v = device(2, 2);
    return {v[0] - 2, v[1] + 3};
  }
  // The three faces and the candidates of the probe in A.
  std::vector<GObj*> threeFound() {
    threeFaces();
    select(inA());
    return found();
  }
  GObj *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(SurfSelect, ThreeFacesUnderAProbeComeBackNearestFirstWithTheOneThatHoldsIt) {
  threeFaces();
  const auto v = device(2, 2);
  // Device y runs down the screen.
  struct Case {
    const char* what;
    double dx, dy;  // pixels from the meeting point
    int which;  // 0 A, 1 B, 2 C
  };
  const Case cases[] = {
      {"in A", -2, 3, 0},
      {"in B", 3, 2, 1},
      {"in C, near the edge B shares", 2, -1, 2},
      {"in C, near the edge A shares", -3, -2, 2},
  };
  int32_t behind = 0;  // the face that holds the probe is not the nearest
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int32_t index = select({v[0] + k.dx, v[1] + k.dy});
    behind += index > 0;
    std::vector<GObj*> got = found();
    ASSERT_EQ(got.size(), 3u);
    expectNearestFirst();
    std::sort(got.begin(), got.end());
    std::vector<GObj*> all = {a, b, c};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(got, all);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, 3);
    EXPECT_EQ(surfCandidates()[static_cast<size_t>(index)].pcurve, (std::array<GObj*, 3>{a, b, c})[k.which]);
  }
  EXPECT_GT(behind, 0);
  // Away from every face: no candidate, index 0.
  EXPECT_EQ(select({v[0] + 200, v[1] + 200}), 0);
  EXPECT_TRUE(surfCandidates().empty());
}

TEST_F(SurfSelect, ThirtyFacesNearTheProbeKeepTheTwentyFiveNearest) {
  // Tall faces whose left sides stand 0.15 pixels apart, 0.4 to 4.75 pixels
  // right of the probe, stored in a shuffled order.
  const auto o = device(0, 0), one = device(1, 0);
  const double pixel = 1 / (one[0] - o[0]);
  std::vector<int> order(30);
  for (int k = 0; k < 30; ++k) order[static_cast<size_t>(k)] = k;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<GObj*> faces(30);
  for (int k : order) {
    const double x = (0.4 + 0.15 * k) * pixel;
    faces[static_cast<size_t>(k)] = face({{x, -5}, {x + 3, -5}, {x + 3, 5}, {x, 5}});
  }
  EXPECT_EQ(select(o), 0);
  EXPECT_EQ(found(), std::vector<GObj*>(faces.begin(), faces.begin() + kSurfMaxCandidates));
  expectNearestFirst();
}

TEST_F(SurfSelect, ASelectionOfNoListOfPairsIsRefusedAndTheOldCandidatesAreGone) {
  ASSERT_EQ(threeFound().size(), 3u);
  // The signature drops the handler's result: the errors are its own.
  struct Case {
    const char* value;
    int error;
  };
  const Case cases[] = {
      {"5", FE_TYPECHECK},
      {"[ /probe ]", FE_LENGTHCHECK},
      {"[ /probe [ 1 2 ] /count ]", FE_LENGTHCHECK},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    ASSERT_EQ(run(k.value), 0);
    FeObj value;
    fePopOpStack(&value);
    int32_t index = -1;
    EXPECT_EQ(aSurfSelect(&value, &index), k.error);
    feFree(&value);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(surfCandidates().empty());
    select(inA());
    ASSERT_EQ(surfCandidates().size(), 3u);
  }
}

TEST_F(SurfSelect, ToggleTakesTheCandidateModuloTheCount) {
  threeFaces();
  struct Case {
    int32_t index;
    size_t taken;
  };
  const Case cases[] = {{7, 1}, {-1, 2}, {3, 0}, {-4, 2}, {0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.index);
    select(inA());
    ASSERT_EQ(surfCandidates().size(), 3u);
    GObj* want = surfCandidates()[k.taken].pcurve;
    ASSERT_EQ(run("aSurfDeSelect " + std::to_string(k.index) + " 0 aSurfToggle"), 0);
    ASSERT_EQ(surfHighlightedList().size(), 1u);
    EXPECT_EQ(surfHighlightedList().front(), want);
    EXPECT_DOUBLE_EQ(pen(want), kSurfHighlighted);
    EXPECT_TRUE(selected(want));
    for (GObj* o : {a, b, c})
      if (o != want) EXPECT_FALSE(selected(o));
  }
}

TEST_F(SurfSelect, HighlightedFacesAreSelectedUntilDeselected) {
  const std::vector<GObj*> cs = threeFound();
  ASSERT_EQ(cs.size(), 3u);
  ASSERT_EQ(run("0 0 aSurfToggle 1 0 aSurfToggle"), 0);
  EXPECT_EQ(surfHighlightedList(), (std::vector<GObj*>{cs[1], cs[0]}));
  for (GObj* o : {cs[0], cs[1]}) {
    EXPECT_DOUBLE_EQ(pen(o), kSurfHighlighted);
    EXPECT_TRUE(selected(o));
  }
  // Drawn again highlighted, whatever its pen became meanwhile.
  penSizeSet(cs[0], kSurfPlain);
  ASSERT_EQ(run("aSurfDrawSelect"), 0);
  EXPECT_DOUBLE_EQ(pen(cs[0]), kSurfHighlighted);
  // Toggling a selected face again puts it back.
  ASSERT_EQ(run("1 0 aSurfToggle"), 0);
  EXPECT_DOUBLE_EQ(pen(cs[1]), kSurfPlain);
  EXPECT_FALSE(selected(cs[1]));
  ASSERT_EQ(run("aSurfDeSelect"), 0);
  EXPECT_TRUE(surfHighlightedList().empty());
  for (GObj* o : {cs[0], cs[1]}) EXPECT_DOUBLE_EQ(pen(o), kSurfPlain);
  for (GObj* o : cs) EXPECT_FALSE(selected(o));
}

TEST_F(SurfSelect, ReplacingPutsTheNewestBackAndTakesItsPlace) {
  const std::vector<GObj*> cs = threeFound();
  ASSERT_EQ(cs.size(), 3u);
  // With nothing highlighted yet the candidate heads the list.
  ASSERT_EQ(run("0 1 aSurfToggle"), 0);
  EXPECT_EQ(surfHighlightedList(), std::vector<GObj*>{cs[0]});
  ASSERT_EQ(run("2 1 aSurfToggle"), 0);
  EXPECT_EQ(surfHighlightedList(), std::vector<GObj*>{cs[2]});
  // The face it replaced is drawn plain; its selection is left as it was.
  EXPECT_DOUBLE_EQ(pen(cs[0]), kSurfPlain);
  EXPECT_TRUE(selected(cs[0]));
  EXPECT_DOUBLE_EQ(pen(cs[2]), kSurfHighlighted);
  EXPECT_TRUE(selected(cs[2]));
  // No candidates: nothing happens.
  select({inA()[0] + 300, inA()[1] + 300});
  ASSERT_EQ(run("0 1 aSurfToggle 0 0 aSurfToggle"), 0);
  EXPECT_EQ(surfHighlightedList(), std::vector<GObj*>{cs[2]});
}

// Random faces with holes against GEOS's containment, in a view turned by
// 30 degrees and scaled by 7.5; probes within 2 pixels of an edge are left
// out.
TEST_F(SurfSelect, TheEvenOddTestAgreesWithGeos) {
  const double c = 7.5 * std::cos(M_PI / 6), s = 7.5 * std::sin(M_PI / 6);
  const double turned[16] = {c, -s, 0, 40, -s, -c, 0, 260, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmPush();
  ctmSet(turned, 0);
  std::mt19937 rng(164);
  GEOSContextHandle_t ctx = GEOS_init_r();
  auto toDevice = [](const Ring& r) {
    Ring out;
    for (const auto& p : r) out.push_back(device(p[0], p[1]));
    return out;
  };
  auto segDist = [](const std::array<double, 2>& p, const std::array<double, 2>& a, const std::array<double, 2>& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
  };
  int inside = 0, outside = 0;
  for (int round = 0; round < 12; ++round) {
    Ring shell = geos_rings::star(rng, 15, 15, 9, 8, 14);
    std::vector<Ring> holes = {geos_rings::star(rng, 11, 15, 6, 1.5, 3), geos_rings::star(rng, 19, 14, 5, 1.5, 3)};
    GObj* p = face(shell);
    for (const Ring& h : holes) {
      grpBegin();
      grpAdd(pcurve_testing::loopOfLines(h));
      Group* g = grpEnd();
      ASSERT_EQ(pcurveAttachHoles(p, g), 1);
      grpFree(g);
    }
    objChanged(p, 0);
    std::vector<Ring> rings = {toDevice(shell)};
    for (const Ring& h : holes) rings.push_back(toDevice(h));
    GEOSGeometry* theirs = nullptr;
    {
      std::vector<GEOSGeometry*> inner;
      for (size_t k = 1; k < rings.size(); ++k) inner.push_back(geos_rings::geosRing(ctx, rings[k]));
      theirs = GEOSGeom_createPolygon_r(ctx, geos_rings::geosRing(ctx, rings[0]), inner.data(),
                                        static_cast<unsigned>(inner.size()));
    }
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (const auto& q : rings[0])
      for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], q[i]), hi[i] = std::max(hi[i], q[i]);
    std::uniform_real_distribution<double> ux(lo[0] - 5, hi[0] + 5), uy(lo[1] - 5, hi[1] + 5);
    for (int n = 0; n < 300; ++n) {
      const std::array<double, 2> probe = {ux(rng), uy(rng)};
      double nearest = 1e9;
      for (const Ring& r : rings)
        for (size_t k = 0; k < r.size(); ++k) nearest = std::min(nearest, segDist(probe, r[k], r[(k + 1) % r.size()]));
      if (nearest < 2) continue;
      GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(ctx, probe[0], probe[1]);
      const bool want = GEOSContains_r(ctx, theirs, pt) == 1;
      GEOSGeom_destroy_r(ctx, pt);
      (want ? inside : outside)++;
      EXPECT_EQ(surfPointInRegion(p, probe.data()), want) << "round " << round << " at " << probe[0] << " " << probe[1];
    }
    GEOSGeom_destroy_r(ctx, theirs);
  }
  GEOS_finish_r(ctx);
  ctmPop();
  // Both answers were asked for often.
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 500);
}

TEST_F(SurfSelect, TheLayerViewTwiceRestoresEveryLayerItHidAndTheWorkLayer) {
  // "Loops" made first and hidden, beside shown and hidden layers.
  for (const char* name : {"Loops", "Walls", "Doors", "Notes", "Old"}) ASSERT_GE(layerLookup(name, 1), 0);
  const int32_t walls = layerLookup("Walls", 0);
  layerSetWork(walls);
  ASSERT_EQ(aLayerHide("Loops", 5, 1), 0);
  ASSERT_EQ(aLayerHide("Old", 3, 1), 0);
  auto shown = [](const char* name) {
    const char* n = nullptr;
    int32_t visible = -1;
    aLayerGet(layerLookup(name, 0), &n, &visible);
    return visible == 1;
  };
  auto visibleNames = [&]() {
    std::vector<std::string> out;
    for (int32_t k = 0; k < LayersCount(); ++k) {
      const char* n = nullptr;
      int32_t visible = 0;
      if (aLayerGet(k, &n, &visible) && n && visible) out.emplace_back(n);
    }
    return out;
  };
  const std::vector<std::string> before = visibleNames();
  ASSERT_GE(before.size(), 3u);
  ASSERT_EQ(run("aSurfLayer"), 0);
  EXPECT_TRUE(surfLayerOn());
  EXPECT_EQ(visibleNames(), std::vector<std::string>{"Loops"});
  EXPECT_EQ(layerWork(), layerLookup("Loops", 0));
  EXPECT_EQ(surfLayerHidden(), before);
  ASSERT_EQ(run("aSurfLayer"), 0);
  EXPECT_FALSE(surfLayerOn());
  std::vector<std::string> after = before;
  after.push_back("Loops");
  std::vector<std::string> now = visibleNames();
  std::sort(after.begin(), after.end());
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, after);
  EXPECT_FALSE(shown("Old"));
  EXPECT_EQ(layerWork(), walls);
}

TEST_F(SurfSelect, AGroupBecomesAStoredTypedFaceOnLoops) {
  ASSERT_EQ(run("/kxG null aGList def "
                "[ [ 0 0 2 0 ] [ 2 0 2 2 ] [ 2 2 0 2 ] [ 0 2 0 0 ] ] { /kxE exch def "
                "/kxG kxG [ /pt0 [ kxE 0 get kxE 1 get 0 ] /pt1 [ kxE 2 get kxE 3 get 0 ] ] aLineMake "
                "aGListAppend def } forall "
                "kxG 1 aSurfGroup /kxG null def"),
            0);
  std::vector<PcurveObj*> made;
  for (GObj* o : objects())
    if (PcurveObj* p = pcurveOf(o)) made.push_back(p);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->type, kPcurveTrimmed);
  EXPECT_EQ(made[0]->g.layer, loopsLayer());
  EXPECT_EQ(pcurve_testing::members(made[0]).size(), 4u);
}

}  // namespace
