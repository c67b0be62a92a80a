// Poly-curves: making one from a group (".temp" left out, group order and
// the curve-flag bytes kept), holes (attaching, refusing cycles, selection
// passing to the owner, copies reversing them, a freed owner), the hash a
// clump shares, style keys reaching members and holes under the pcurve's
// one undo record, the planar flag, and the hole-free polygon against GEOS.
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "classes/clump.h"
#include "classes/line.h"
#include "classes/pcurve.h"
#include "classes/surface.h"
#include "classes_testing.h"
#include "curves_testing.h"
#include "fe/string.h"
#include "model/group.h"
#include "model/viewseams.h"
#include "tests/classes/pcurve_testing.h"

namespace {

using pcurve_testing::holes;
using pcurve_testing::members;

using namespace classes_testing;
using Pt = std::array<double, 2>;
using Loop = std::vector<Pt>;  // closed: the first point is not repeated

// The layerLookup stub gives this index for ".temp" and -1 for every other name.
constexpr int32_t kTempLayer = 7;
constexpr uint8_t kRed = 3;

// Holds the objects reported to objUpdate with mode 1, oldest first. It is a static because the
// seam takes a plain function pointer, which cannot capture the fixture; TearDown empties it for
// the next test.
std::vector<GObj*>& updated() {
  static std::vector<GObj*> v;
  return v;
}

// Runs the poly-curve class inside the common class fixture, with stubs for layer names, color
// names and undo updates. Objects in the fixture's list are freed by it at the end, so a test that
// hands an object to an owner, or frees it itself, has to take it off that list first. The make,
// loop and attach helpers keep to this rule.
class Pcurves : public Classes {
 protected:
  void SetUp() override {
    curves_testing::wire();
    Classes::SetUp();
    objSeams.layerLookup = [](const char* name, int32_t) { return std::strcmp(name, ".temp") == 0 ? kTempLayer : -1; };
    objSeams.colorNameToIndex = [](const char* name, int32_t n) {
      // The name comes with a length, so exactly n characters are compared and no closing zero is
      // counted on.
      return std::string(name, static_cast<size_t>(n)) == "red" ? int32_t{kRed} : -1;
    };
    savedUpdate = viewSeams.objUpdate;
    viewSeams.objUpdate = [](GObj* o, int32_t mode) {
      if (mode == 1) updated().push_back(o);
    };
    surfaceSeams.pcurveInit = pcurveInit;
    surfaceSeams.pcurveExit = pcurveExit;
    // Comes after the two seams are set, since the poly-curve class is started through them.
    surfaceInit(gobjectClass());
  }
  void TearDown() override {
    viewSeams.objUpdate = savedUpdate;
    updated().clear();
    // The base lets go of the kept objects while their classes are still running; surfaceExit and
    // the seam reset follow, and the curve wiring closes last.
    Classes::TearDown();
    surfaceExit();
    surfaceSeamsReset();
    curves_testing::close();
  }

  // A pcurve by pcurveMake, kept by the fixture.
  PcurveObj* make(const std::vector<GObj*>& objs, int* rc = nullptr) {
    Group* g = group(objs);
    Group* out = nullptr;
    // The pcurve holds copies of the members and comes back as the single object of a new group.
    // The objects passed in stay the fixture's, which is why their group is freed with the keeping
    // helper.
    const int r = pcurveMake(g, nullptr, &out);
    freeGroupKeeping(g, objs);
    // Handed out before the null check, so that a test can read the code of a make that gave
    // nothing.
    if (rc) *rc = r;
    if (!out) return nullptr;
    GObj* made = getObj(out, 0);
    // The out group is the pcurve's only holder; without this extra count grpFree would destroy
    // it.
    objRef(made);
    grpFree(out);
    keep(made);
    made->head.ref--;  // the fixture's free takes the last count
    return pcurveOf(made);
  }
  // A pcurve of lines through the loop's points, closed.
  PcurveObj* loop(const Loop& pts, double z = 0) {
    std::vector<GObj*> lines;
    for (size_t k = 0; k < pts.size(); ++k) {
      const Pt& a = pts[k];
      const Pt& b = pts[(k + 1) % pts.size()];
      lines.push_back(&line(a[0], a[1], z, b[0], b[1], z)->g);
    }
    return make(lines);
  }
  // The holes become the owner's: the fixture lets them go.
  void attach(PcurveObj* owner, const std::vector<PcurveObj*>& holes) {
    std::vector<GObj*> objs;
    for (PcurveObj* h : holes) objs.push_back(&h->g);
    Group* g = group(objs);
    // The call returns how many holes it took, so one refused hole fails the test here.
    EXPECT_EQ(pcurveAttachHoles(&owner->g, g), static_cast<int32_t>(holes.size()));
    grpFree(g);
    // The owner frees its holes, so leaving them on the fixture's list would free them twice.
    for (PcurveObj* h : holes) made.erase(std::find(made.begin(), made.end(), &h->g));
  }
  static Pt startOf(GObj* m) {
    // Only for members that are lines; z is dropped.
    double p[3];
    lineStart(lineOf(m), p);
    return {p[0], p[1]};
  }
  void (*savedUpdate)(GObj*, int32_t) = nullptr;
};

// ---- Making ----------------------------------------------------------------------------

TEST_F(Pcurves, MakingCopiesTheGroupInOrderWithoutTheTempLayer) {
  struct Case {
    const char* what;
    std::vector<uint8_t> layers;  // one line each, along x
    size_t members;
  };
  // A group with nothing but ".temp" objects still gives a pcurve, one without members, and not a
  // failure.
  const Case cases[] = {
      {"only .temp", {kTempLayer, kTempLayer}, 0},
      {"one of three on .temp", {0, kTempLayer, 0}, 2},
      {"none on .temp", {0, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GObj*> objs;
    for (size_t k = 0; k < c.layers.size(); ++k) {
      // Line k runs from x = k to k + 1, so its start tells its place in the group.
      LineObj* l = line(static_cast<double>(k), 0, static_cast<double>(k) + 1, 0);
      l->g.layer = c.layers[k];
      objs.push_back(&l->g);
    }
    PcurveObj* p = make(objs);
    ASSERT_NE(p, nullptr);
    std::vector<GObj*> ms = members(p);
    ASSERT_EQ(ms.size(), c.members);
    double lastX = -1;
    for (GObj* m : ms) {
      // The copies are held by the pcurve alone.
      EXPECT_EQ(m->head.ref, 1);
      // Strictly rising starts prove the order: with the middle line left out they are 0 and 2,
      // both above the initial -1.
      EXPECT_GT(startOf(m)[0], lastX);
      lastX = startOf(m)[0];
    }
  }
}

TEST_F(Pcurves, MembersKeepTheirJointMarksWithoutTheUndoMarkAndRunAsGiven) {
  LineObj* a = line(0, 0, 1, 0);
  LineObj* b = line(1, 1, 1, 0);  // against the chain
  // The undo bit is set next to a joint bit to show that making the pcurve clears the one and
  // leaves the other.
  a->g.undoMark = kCurveUndoMark | kCurveJointEnd;
  b->g.undoMark = kCurveJointStart | kCurveReversed;
  PcurveObj* p = make({&a->g, &b->g});
  std::vector<GObj*> ms = members(p);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0]->undoMark, kCurveJointEnd);
  EXPECT_EQ(ms[1]->undoMark, kCurveJointStart | kCurveReversed);
  // The reversed flag is only carried along; the line itself is not turned, so it still starts at
  // (1, 1), the end away from the first line.
  EXPECT_EQ(startOf(ms[1]), (Pt{1, 1}));
  EXPECT_EQ(p->g.head.cls, pcurveClass());
  const char* name = nullptr;
  objTypeName(&p->g, &name);
  EXPECT_STREQ(name, "poly curve");
}

TEST_F(Pcurves, AnInterruptLeavesNoPcurve) {
  // A spin that returns true stands for the user's interrupt, and the make has to give up with
  // FE_INTERRUPT and no object.
  classToolSeams.spin = [](int32_t) { return true; };
  LineObj* a = line(0, 0, 1, 0);
  int rc = 0;
  EXPECT_EQ(make({&a->g}, &rc), nullptr);
  EXPECT_EQ(rc, FE_INTERRUPT);
}

// ---- Holes -----------------------------------------------------------------------------

TEST_F(Pcurves, AHoleCannotHoldItsOwner) {
  PcurveObj* a = loop({{0, 0}, {10, 0}, {10, 10}});
  PcurveObj* b = loop({{1, 1}, {2, 1}, {2, 2}});
  Group* self = group({&a->g});
  EXPECT_EQ(pcurveAttachHoles(&a->g, self), 0);  // A as its own hole
  // A refused hole still belongs to the fixture, so its group is freed without freeing the object.
  // After a successful attach a plain grpFree will do, as the owner's count carries the hole.
  freeGroupKeeping(self, {&a->g});
  EXPECT_EQ(a->firstHole, nullptr);
  EXPECT_EQ(a->owner, nullptr);
  attach(a, {b});
  EXPECT_EQ(b->owner, a);
  // B's hole would be A, which holds B: refused, nothing changes.
  Group* back = group({&a->g});
  EXPECT_EQ(pcurveAttachHoles(&b->g, back), 0);
  freeGroupKeeping(back, {&a->g});
  EXPECT_EQ(b->firstHole, nullptr);
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_EQ(holes(a), std::vector<PcurveObj*>{b});
  // Still one count, the one held by its owner: the refused attach left none behind.
  EXPECT_EQ(b->g.head.ref, 1);
}

TEST_F(Pcurves, AHoleWithAnOwnerIsNotTakenAgain) {
  PcurveObj* a = loop({{0, 0}, {10, 0}, {10, 10}});
  PcurveObj* c = loop({{0, 0}, {10, 0}, {10, 10}});
  PcurveObj* h = loop({{1, 1}, {2, 1}, {2, 2}});
  attach(a, {h});
  Group* g = group({&h->g});
  // No cycle is possible here, as the would-be owner is unrelated; the hole is refused only
  // because it already has an owner.
  EXPECT_EQ(pcurveAttachHoles(&c->g, g), 0);
  grpFree(g);  // the hole keeps its owner's count
  EXPECT_EQ(h->owner, a);
  EXPECT_EQ(c->firstHole, nullptr);
}

TEST_F(Pcurves, SelectingAHoleSelectsItsOwner) {
  PcurveObj* a = loop({{0, 0}, {10, 0}, {10, 10}});
  PcurveObj* h = loop({{1, 1}, {2, 1}, {2, 2}});
  attach(a, {h});
  // The request goes to the owner, which marks itself and its own members. The hole and the hole's
  // members stay unmarked.
  objSelect(&h->g, 1);
  EXPECT_TRUE(a->g.flags & kGobjSelected);
  EXPECT_FALSE(h->g.flags & kGobjSelected);
  for (GObj* m : members(a)) EXPECT_TRUE(m->flags & kGobjSelected);
  for (GObj* m : members(h)) EXPECT_FALSE(m->flags & kGobjSelected);
  // Mode 2 takes the selection away, where mode 1 sets it.
  objSelect(&a->g, 2);
  EXPECT_FALSE(a->g.flags & kGobjSelected);
}

TEST_F(Pcurves, CopiesHoldTheHolesReversed) {
  PcurveObj* a = loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  PcurveObj* h1 = loop({{1, 1}, {2, 1}, {2, 2}});
  PcurveObj* h2 = loop({{5, 5}, {6, 5}, {6, 6}});
  attach(a, {h1});
  attach(a, {h2});  // the list is h2, h1
  PcurveObj* c = pcurveOf(keep(objDup(&a->g)));
  ASSERT_NE(c, nullptr);
  std::vector<PcurveObj*> hs = holes(c);
  ASSERT_EQ(hs.size(), 2u);
  // The copy goes through the list h2, h1 and puts each copied hole at the head, so the one
  // starting at (1, 1) comes first.
  EXPECT_EQ(startOf(hs[0]->first), (Pt{1, 1}));
  EXPECT_EQ(startOf(hs[1]->first), (Pt{5, 5}));
  for (PcurveObj* h : hs) {
    EXPECT_EQ(h->owner, c);
    EXPECT_EQ(h->g.head.ref, 1);
  }
  EXPECT_EQ(members(c).size(), 4u);
}

TEST_F(Pcurves, AHoleOutlivingItsOwnerForgetsIt) {
  PcurveObj* a = loop({{0, 0}, {10, 0}, {10, 10}});
  PcurveObj* h = loop({{1, 1}, {2, 1}, {2, 2}});
  attach(a, {h});
  Group* held = group({&h->g});  // the group's count keeps the hole
  // Taken off the fixture's list because the next line frees it by hand.
  made.erase(std::find(made.begin(), made.end(), &a->g));
  objFree(&a->g);
  EXPECT_EQ(h->owner, nullptr);
  EXPECT_EQ(h->nextHole, nullptr);
  objSelect(&h->g, 1);  // would reach the freed owner
  EXPECT_TRUE(h->g.flags & kGobjSelected);
  objChanged(&h->g, 0);
  // The hole has no owner any more, so the fixture has to take it back before the group gives up
  // its count.
  keep(&h->g);
  freeGroupKeeping(held, {&h->g});
}

TEST_F(Pcurves, FreeingAHoleTakesItOffTheOwnersList) {
  PcurveObj* a = loop({{0, 0}, {10, 0}, {10, 10}});
  PcurveObj* h1 = loop({{1, 1}, {2, 1}, {2, 2}});
  PcurveObj* h2 = loop({{5, 5}, {6, 5}, {6, 6}});
  attach(a, {h1, h2});
  // The attach helper already took h1 off the fixture's list, so this is its only free. The owner
  // must unlink it, or its list would lead into freed memory.
  objFree(&h1->g);
  EXPECT_EQ(holes(a), std::vector<PcurveObj*>{h2});
}

// ---- Hash, attributes, planar ---------------------------------------------------------

TEST_F(Pcurves, APcurveAndAClumpOfLikeMembersHashAlike) {
  PcurveObj* p = loop({{0, 0}, {3, 0}, {3, 4}});
  PcurveObj* h = loop({{1, 1}, {2, 1}, {2, 2}});
  std::vector<GObj*> ms = members(p);
  // The clump is built on the very members of the pcurve, not on copies, so equal hashes cannot
  // come from differing geometry.
  Group* g = group(ms);
  GObj* k = keep(clumpMake2(g));
  grpFree(g);  // the members keep the pcurve's counts
  // Unequal start values, so that calls which write nothing cannot pass for equal hashes.
  uint32_t ph = 0, kh = 1;
  objSignature(&p->g, &ph);
  objSignature(k, &kh);
  EXPECT_EQ(ph, kh);
  // The hash comes from the member chain alone, which is why neither the class nor the holes
  // change it.
  EXPECT_EQ(ph, pcurveHash(p->first));
  attach(p, {h});  // holes do not count
  objSignature(&p->g, &ph);
  EXPECT_EQ(ph, kh);
}

TEST_F(Pcurves, AStyleKeyReachesEveryMemberAndHoleUnderTheOwnersOneRecord) {
  PcurveObj* a = loop({{0, 0}, {10, 0}, {10, 10}});
  PcurveObj* h = loop({{1, 1}, {2, 1}, {2, 2}});
  PcurveObj* hh = loop({{1.2, 1.1}, {1.8, 1.1}, {1.8, 1.5}});
  // Builds three levels: a holds h, and h holds hh. The key set on a has to go down through both.
  attach(h, {hh});
  attach(a, {h});
  GObj* locked = members(h)[1];
  locked->flags |= kGobjLocked;  // refuses the key, as it would on its own
  FeObj red;
  feMakeString(&red, "red", 3);
  // The key succeeds as a whole although one locked member refuses it.
  ASSERT_EQ(put(&a->g, "color", red), 0);
  feFree(&red);
  std::vector<GObj*> all = members(a);
  for (PcurveObj* p : {h, hh}) {
    all.push_back(&p->g);
    for (GObj* m : members(p)) all.push_back(m);
  }
  // Everything takes color 3 except the locked line, which stays at 0.
  for (GObj* o : all) EXPECT_EQ(o->color, o == locked ? 0 : kRed);
  EXPECT_EQ(a->g.color, kRed);
  // The pcurve's record holds its parts: theirs would be put back before it.
  EXPECT_EQ(updated(), std::vector<GObj*>{&a->g});
  // "type" and "planar" stay the pcurve's.
  updated().clear();
  // This key changes the pcurve itself and not its parts, yet it too is reported exactly once.
  EXPECT_EQ(putInt(&a->g, "type", kPcurveHole), 0);
  EXPECT_EQ(a->type, kPcurveHole);
  EXPECT_EQ(updated(), std::vector<GObj*>{&a->g});
}

TEST_F(Pcurves, PlanarIsSetWhenEverySampleLiesOnOnePlane) {
  struct Case {
    const char* what;
    double lift;  // z of the third corner
    bool top;     // a top-level pcurve (a hole keeps its flag)
    int planar;
  };
  const Case cases[] = {
      {"flat", 0, true, 1},
      {"within the tolerance", 0.00005, true, 1},
      {"lifted", 0.5, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three corners of the square lie at z = 0 and the one at (4, 4) is raised by lift. A lift of
    // 0.00005 still counts as flat, one of 0.5 does not.
    std::vector<GObj*> ls = {&line(0, 0, 0, 4, 0, 0)->g, &line(4, 0, 0, 4, 4, c.lift)->g,
                             &line(4, 4, c.lift, 0, 4, 0)->g, &line(0, 4, 0, 0, 0, 0)->g};
    PcurveObj* p = make(ls);
    objChanged(&p->g, 0);
    EXPECT_EQ(getReal(&p->g, "planar"), c.planar);
  }
}

// ---- The hole-free polygon ----------------------------------------------------------

LinPolygonSet setOf(const std::vector<Loop>& loops) {
  // The second number is the index of the last polygon, not a count: two loops give capacity 2 and
  // last 1. The first loop is the boundary, the others are holes.
  LinPolygonSet s{static_cast<int32_t>(loops.size()), static_cast<int32_t>(loops.size()) - 1, nullptr};
  uAllocT(&s.polys, nullptr, s.capacity);
  for (size_t i = 0; i < loops.size(); ++i) {
    LinPolygon& p = s.polys[i];
    // One more than the corners, for the repeated first point: a square gets 5 points and last =
    // 4.
    const auto n = static_cast<int32_t>(loops[i].size()) + 1;
    p = LinPolygon{n, n - 1, 0, nullptr};
    uAllocT(&p.pts, nullptr, n);
    for (int32_t k = 0; k < n; ++k) {
      const Pt& q = loops[i][static_cast<size_t>(k) % loops[i].size()];
      p.pts[k][0] = q[0];
      p.pts[k][1] = q[1];
      // The strict comparison keeps the first of equally left points: the square gets index 0 for
      // (0, 0), not 3 for (0, 10).
      if (q[0] < p.pts[p.leftmost][0]) p.leftmost = k;
    }
  }
  return s;
}

std::vector<Pt> pointsOf(const LinPolygon& p) {
  std::vector<Pt> out;
  // Since last is an index, it is included, and a merged hole with last = -1 gives no points.
  for (int32_t k = 0; k <= p.last; ++k) out.push_back({p.pts[k][0], p.pts[k][1]});
  return out;
}

// Signed area of a loop whose first point is repeated at the end: positive when it runs
// counter-clockwise, so the 10 x 10 square gives (100 + 100) / 2 = 100. A hole walked the other
// way takes its area off, and a bridge walked both ways adds nothing.
double shoelace(const std::vector<Pt>& pts) {
  double a = 0;
  for (size_t k = 0; k + 1 < pts.size(); ++k) a += pts[k][0] * pts[k + 1][1] - pts[k + 1][0] * pts[k][1];
  return a / 2;
}

const Loop kSquare10 = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Loop kHole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};

TEST_F(Pcurves, OneHoleIsBridgedLeftwardsAndWalkedAgainstTheBoundary) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "hole given clockwise" : "hole given counter-clockwise");
    Loop hole = kHole;
    // Starts at the second point so that the hole keeps its first corner and only its direction
    // changes.
    if (reversed) std::reverse(hole.begin() + 1, hole.end());
    LinPolygonSet s = setOf({kSquare10, hole});
    pcurveLinearizeNH(&s);
    // An index of -1 marks a polygon as emptied once it has been merged into the first.
    EXPECT_EQ(s.polys[1].last, -1);
    // From the hole's leftmost point (4, 4) the bridge runs left to (0, 4) on the boundary's
    // closing edge. The loop leaves the boundary there, goes round the hole clockwise, returns to
    // (0, 4) and goes on. Both hole directions must give this same result.
    const std::vector<Pt> expected = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 4}, {4, 4},
                                      {4, 6}, {6, 6}, {6, 4},   {4, 4},  {0, 4}, {0, 0}};
    EXPECT_EQ(pointsOf(s.polys[0]), expected);
    // No spare room: 5 boundary points, 5 hole points and the bridge's end on the boundary twice
    // make 12.
    EXPECT_EQ(s.polys[0].capacity, 12);
    EXPECT_EQ(s.polys[0].leftmost, 0);
    linPolygonSetFree(&s);
  }
}

TEST_F(Pcurves, HolesSideBySideMayBridgeIntoEachOther) {
  const Loop outer = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
  const Loop left = kHole;
  const Loop right = {{10, 4}, {12, 4}, {12, 6}, {10, 6}};
  struct Case {
    const char* what;
    std::vector<Loop> loops;
  };
  const Case cases[] = {{"left merged first", {outer, left, right}}, {"right first, into the left", {outer, right, left}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinPolygonSet s = setOf(c.loops);
    pcurveLinearizeNH(&s);
    const std::vector<Pt> got = pointsOf(s.polys[0]);
    // Three closed loops of 5 points, and for each of the two bridges its far end twice.
    EXPECT_EQ(got.size(), 5u + 5 + 5 + 4);
    EXPECT_DOUBLE_EQ(shoelace(got), 200 - 4 - 4);
    for (const Loop& l : c.loops)
      for (const Pt& q : l) EXPECT_NE(std::find(got.begin(), got.end(), q), got.end());
    // The right hole's bridge ends on the left hole's edge at x = 6.
    EXPECT_NE(std::find(got.begin(), got.end(), (Pt{6, 4})), got.end());
    // The left hole's bridge alone uses this point, once out and once back. A third or fourth
    // would mean that the right hole's bridge had gone through to the boundary.
    EXPECT_EQ(std::count(got.begin(), got.end(), (Pt{0, 4})), 2);
    linPolygonSetFree(&s);
  }
}

TEST_F(Pcurves, AHoleWithoutABridgeIsLeftOut) {
  // Lies wholly to the left of the square, so a line going left from its leftmost point meets
  // nothing.
  const Loop outside = {{-30, 4}, {-28, 4}, {-28, 6}};
  LinPolygonSet s = setOf({kSquare10, outside, kHole});
  pcurveLinearizeNH(&s);
  // The hole without a bridge is emptied like a merged one, and the hole after it is still merged,
  // which gives the 12 points.
  EXPECT_EQ(s.polys[1].last, -1);
  EXPECT_EQ(pointsOf(s.polys[0]).size(), 12u);
  linPolygonSetFree(&s);
}

// Collects what the linearizer hands out. As each polygon begins with a move, the number of moves
// is the number of polygons.
struct Recorder {
  std::vector<Pt> pts;
  int moves = 0;
};
int recMove(const double* p, void* d) {
  auto* r = static_cast<Recorder*>(d);
  ++r->moves;
  r->pts.push_back({p[0], p[1]});
  return 0;
}
int recLine(const double* p, void* d) {
  static_cast<Recorder*>(d)->pts.push_back({p[0], p[1]});
  return 0;
}

TEST_F(Pcurves, LinearizingWithHolesHandsOutOnePolygon) {
  Recorder none;
  // An object that is not a pcurve is answered with -1, and an empty pcurve with 0; in neither
  // case is a callback called.
  EXPECT_EQ(pcurveLinearizeHoles(&line(0, 0, 1, 1)->g, 0.01, recMove, recLine, &none), -1);
  EXPECT_TRUE(none.pts.empty());
  PcurveObj* empty = make({});
  EXPECT_EQ(pcurveLinearizeHoles(&empty->g, 0.01, recMove, recLine, &none), 0);
  EXPECT_TRUE(none.pts.empty());

  PcurveObj* plain = loop(kSquare10);
  Recorder r0;
  EXPECT_EQ(pcurveLinearizeHoles(&plain->g, 0.01, recMove, recLine, &r0), 0);
  EXPECT_EQ(r0.moves, 1);
  // Without holes the boundary comes out as it is, closed by repeating its first point.
  EXPECT_EQ(r0.pts, (std::vector<Pt>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));

  PcurveObj* a = loop(kSquare10);
  attach(a, {loop(kHole)});
  Recorder r;
  EXPECT_EQ(pcurveLinearizeHoles(&a->g, 0.01, recMove, recLine, &r), 0);
  EXPECT_EQ(r.moves, 1);
  EXPECT_EQ(r.pts.size(), 12u);
  EXPECT_DOUBLE_EQ(shoelace(r.pts), 96);
}

// The oracle: random boundaries of lines around random disjoint polygonal
// holes. GEOS's area of the polygon with its holes is the shoelace area of
// the merged loop; every loop point is in it; each bridge runs once each way.
double geosArea(const Loop& outer, const std::vector<Loop>& hs) {
  GEOSContextHandle_t h = GEOS_init_r();
  auto ring = [h](const Loop& l) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size() + 1), 2);
    // Runs one step past the last point, where the modulo gives the first again, as GEOS wants its
    // rings closed.
    for (size_t k = 0; k <= l.size(); ++k)
      GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(k), l[k % l.size()][0], l[k % l.size()][1]);
    return GEOSGeom_createLinearRing_r(h, seq);
  };
  std::vector<GEOSGeometry*> rings;
  for (const Loop& l : hs) rings.push_back(ring(l));
  // The polygon takes over the boundary and the hole rings, so destroying it frees them too.
  GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, ring(outer), rings.data(), static_cast<unsigned>(rings.size()));
  // Checks the random input itself: the area could not serve as a measure if rings crossed.
  EXPECT_EQ(GEOSisValid_r(h, poly), 1);
  double area = 0;
  GEOSArea_r(h, poly, &area);
  GEOSGeom_destroy_r(h, poly);
  GEOS_finish_r(h);
  return area;
}

TEST_F(Pcurves, TheHoleFreePolygonKeepsGeosArea) {
  // A fixed seed, so that a failing round comes up again on the next run.
  std::mt19937 rng(162);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr double kPi = 3.14159265358979323846;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // A star around the origin holding the square [-40, 40]².
    Loop outer;
    const int n = 5 + static_cast<int>(unit(rng) * 8);
    for (int k = 0; k < n; ++k) {
      // Each corner stays between 0.2 and 0.8 of its own slice of the circle. The angles therefore
      // rise strictly, and the boundary cannot cross itself whatever the radii are.
      const double t = 2 * kPi * (k + 0.2 + 0.6 * unit(rng)) / n;
      const double r = 60 + 40 * unit(rng);
      outer.push_back({r * std::cos(t), r * std::sin(t)});
    }
    // Holes in distinct cells of a 4 x 4 grid over the square.
    std::vector<int> cells(16);
    for (int k = 0; k < 16; ++k) cells[static_cast<size_t>(k)] = k;
    std::shuffle(cells.begin(), cells.end(), rng);
    const int count = 1 + static_cast<int>(unit(rng) * 5);
    std::vector<Loop> hs;
    for (int j = 0; j < count; ++j) {
      // The cell centers are -30, -10, 10 and 30, shifted by at most 2. With a radius below 7 a
      // hole stays within 9 of its cell's center, and as cells reach 10, holes never touch.
      const double cx = -30 + 20 * (cells[static_cast<size_t>(j)] % 4) + 4 * (unit(rng) - 0.5);
      const double cy = -30 + 20 * (cells[static_cast<size_t>(j)] / 4) + 4 * (unit(rng) - 0.5);
      const int m = 3 + static_cast<int>(unit(rng) * 5);
      Loop l;
      for (int k = 0; k < m; ++k) {
        const double t = 2 * kPi * (k + 0.2 + 0.6 * unit(rng)) / m;
        const double r = 2 + 5 * unit(rng);
        l.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
      }
      // About half of the holes run clockwise, since the merge has to cope with either direction.
      if (unit(rng) < 0.5) std::reverse(l.begin(), l.end());
      hs.push_back(l);
    }
    PcurveObj* p = loop(outer);
    for (const Loop& l : hs) attach(p, {loop(l)});
    Recorder rec;
    ASSERT_EQ(pcurveLinearizeHoles(&p->g, 0.01, recMove, recLine, &rec), 0);
    const double expected = geosArea(outer, hs);
    // The sign depends only on the direction of the loop, so the sizes are compared, with a
    // tolerance relative to the area.
    EXPECT_NEAR(std::fabs(shoelace(rec.pts)), expected, 1e-9 * expected);
    size_t loopPoints = outer.size() + 1;
    for (const Loop& l : hs) {
      loopPoints += l.size() + 1;
      for (const Pt& q : l) EXPECT_NE(std::find(rec.pts.begin(), rec.pts.end(), q), rec.pts.end());
      // The bridge to the hole's leftmost point, once each way.
      const Pt e = *std::min_element(l.begin(), l.end(), [](const Pt& a, const Pt& b) { return a[0] < b[0]; });
      int in = 0, out = 0;
      for (size_t k = 0; k + 1 < rec.pts.size(); ++k) {
        const Pt& a = rec.pts[k];
        const Pt& b = rec.pts[k + 1];
        // Counts horizontal steps that reach the hole's leftmost point from its left; the next
        // line counts those going back. In the square example they are (0, 4) to (4, 4) and (4, 4)
        // to (0, 4).
        if (b == e && a[1] == e[1] && a[0] < e[0]) ++in;
        if (a == e && b[1] == e[1] && b[0] < e[0]) ++out;
      }
      EXPECT_EQ(in, 1);
      EXPECT_EQ(out, 1);
    }
    for (const Pt& q : outer) EXPECT_NE(std::find(rec.pts.begin(), rec.pts.end(), q), rec.pts.end());
    // Each hole adds its closed loop and two more points for its bridge's far end: five corners
    // around one triangle give 6 + 4 + 2 = 12.
    EXPECT_EQ(rec.pts.size(), loopPoints + 2 * hs.size());
  }
}

}  // namespace

namespace {

// ---- Flattening and drawing --------------------------------------------------------

TEST_F(Pcurves, FlatteningGivesPlainCurvesOfMembersHolesAndClumps) {
  LineObj* a = line(0, 0, 4, 0);
  a->g.undoMark = kCurveUndoMark | kCurveJointStart;
  const std::vector<GObj*> inClump = {&line(4, 0, 4, 4)->g, &line(4, 4, 0, 0)->g};
  Group* cg = group(inClump);
  GObj* k = keep(clumpMake2(cg));
  freeGroupKeeping(cg, inClump);
  // The pcurve copies the line and the clump, so the clump inside it is one member that has to be
  // taken apart.
  PcurveObj* p = make({&a->g, k});
  attach(p, {loop({{1, 1}, {2, 1}, {2, 2}})});
  Group* flat = nullptr;
  ASSERT_EQ(pcurveFlattenCurves(&p->g, &flat), 0);
  std::vector<GObj*> got;
  grpForEach(flat, [&](GObj* o) {
    got.push_back(o);
    return 0;
  });
  ASSERT_EQ(got.size(), 6u);  // the line, the hole's three, then the clump's two
  for (GObj* o : got) EXPECT_NE(lineOf(o), nullptr);
  // As in making, the joint bit survives and the undo bit does not.
  EXPECT_EQ(got[0]->undoMark, kCurveJointStart);
  // A line's holes do not wait for the end: the hole's lines come before those of the clump that
  // follows.
  EXPECT_EQ(startOf(got[1]), (Pt{1, 1}));
  grpFree(flat);

  classToolSeams.spin = [](int32_t) { return true; };
  // A pointer that is not null on purpose, so that the null afterwards shows the interrupted call
  // cleared it.
  flat = reinterpret_cast<Group*>(&p->g);
  EXPECT_EQ(pcurveFlattenCurves(&p->g, &flat), FE_INTERRUPT);
  EXPECT_EQ(flat, nullptr);
}

TEST_F(Pcurves, APcurveWithAHoleDrawsItsCornersButNotItsJoints) {
  const std::vector<GObj*> scene = pcurve_testing::holeCornersScene();
  for (GObj* o : scene) keep(o);
  gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
  gxtest::PortOn port(m.dc);
  Group* g = group(scene);
  const GxRect all{0, 0, vwdraw_testing::kSceneW, vwdraw_testing::kSceneH};
  vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, &all, kGxCopy);
  freeGroupKeeping(g, scene);
  // An empty string means that the drawing matches the stored picture; anything else is the
  // message shown on failure.
  EXPECT_EQ(goldenMatches(m, "pcurve_hole_corners"), "");
}

TEST_F(Pcurves, TheDragEnvelopeDrawnTwiceLeavesTheStoreAsItWas) {
  classToolSeams.ptOpMode = [] { return int32_t{2}; };
  PcurveObj* p = loop({{2, 2}, {10, 2}, {10, 9}, {2, 9}});
  attach(p, {loop({{4, 4}, {7, 4}, {7, 7}, {4, 7}})});
  gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
  gxtest::PortOn port(m.dc);
  const std::vector<uint32_t> blank = gxtest::snapshot(m);
  Group* g = group({&p->g});
  // Drawing with exclusive or flips pixels, so drawing the same thing again flips them back. This
  // holds only if both passes touch exactly the same pixels.
  vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, nullptr, kGxXor);
  const std::vector<uint32_t> once = gxtest::snapshot(m);
  vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, nullptr, kGxXor);
  freeGroupKeeping(g, {&p->g});
  // Without this check, a drag that draws nothing at all would pass the comparison with the blank
  // store.
  EXPECT_NE(once, blank);
  EXPECT_EQ(gxtest::snapshot(m), blank);
  // Only the outline: the hole's inside is untouched.
  EXPECT_EQ(once[static_cast<size_t>(55 * vwdraw_testing::kSceneW + 55)], blank[0]);
}

}  // namespace

namespace {

// ---- The built-ins -----------------------------------------------------------------

std::string& logged() {
  static std::string s;
  return s;
}

TEST_F(Pcurves, TheHoleBuiltInsAttachWithoutCyclesAndLogTheMergedPath) {
  PcurveObj* a = loop(kSquare10);
  PcurveObj* h = loop(kHole);
  Group* owners = group({&a->g});
  Group* self = group({&a->g});
  // The built-in reports success even when it takes no hole, so the refusal shows only in the
  // empty list.
  ASSERT_EQ(aPolyHoles(owners, self), 0);
  EXPECT_EQ(a->firstHole, nullptr);
  freeGroupKeeping(self, {&a->g});
  Group* hs = group({&h->g});
  ASSERT_EQ(aPolyHoles(owners, hs), 0);
  grpFree(hs);  // the owner holds the hole now
  made.erase(std::find(made.begin(), made.end(), &h->g));
  EXPECT_EQ(holes(a), std::vector<PcurveObj*>{h});

  logged().clear();
  logSeams.consoleWrite = [](const char* text, int32_t n) {
    logged().append(text, static_cast<size_t>(n));
    return true;
  };
  EXPECT_EQ(aPCLNH(owners), 0);
  // Put back before the checks, so that nothing they print is caught as well.
  logSeamsReset();
  freeGroupKeeping(owners, {&a->g});
  // The same twelve points as in the one-hole polygon above, with z = 0: one move and then eleven
  // draws.
  EXPECT_EQ(logged(),
            "[0 0 0] aMoveTo\n[10 0 0] aDrawTo\n[10 10 0] aDrawTo\n[0 10 0] aDrawTo\n[0 4 0] aDrawTo\n"
            "[4 4 0] aDrawTo\n[4 6 0] aDrawTo\n[6 6 0] aDrawTo\n[6 4 0] aDrawTo\n[4 4 0] aDrawTo\n"
            "[0 4 0] aDrawTo\n[0 0 0] aDrawTo\n");
}

}  // namespace

namespace {

// ---- Transforming, walking, picking, info ------------------------------------------

TEST_F(Pcurves, TransformsReachTheHolesAndWalksGoMembersFirst) {
  struct Case {
    const char* what;
    // Rows of four with the shift in the last column. The turn gives x' = 1 - y and y' = x, so
    // (10, 0) goes to (1, 10) and the hole's (4, 4) to (-3, 4).
    double m[16];
    Pt second, hole;  // the second member's start, the hole's first
  };
  const Case cases[] = {
      {"stretch", {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {20, 0}, {8, 4}},
      {"translation", {1, 0, 0, 3, 0, 1, 0, -2, 0, 0, 1, 0, 0, 0, 0, 1}, {13, -2}, {7, 2}},
      {"turn and shift", {0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 10}, {-3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PcurveObj* q = loop(kSquare10);
    PcurveObj* hq = loop(kHole);
    attach(q, {hq});
    GObj* out = nullptr;
    ASSERT_EQ(objXform(&q->g, c.m, &out, 0), 0);
    // The pcurve is changed in place, and its hole is still the same object, not a new one.
    EXPECT_EQ(out, &q->g);
    EXPECT_EQ(startOf(q->first->next), c.second);
    ASSERT_EQ(holes(q), std::vector<PcurveObj*>{hq});
    EXPECT_EQ(startOf(hq->first), c.hole);
    for (GObj* m : members(hq)) EXPECT_EQ(m->head.ref, 1);
  }

  PcurveObj* p = loop(kSquare10);
  PcurveObj* h = loop(kHole);
  attach(p, {h});

  std::vector<GObj*> walked;
  objEnumMembers(
      &p->g,
      [](void* item, void* data) {
        static_cast<std::vector<GObj*>*>(data)->push_back(static_cast<GObj*>(item));
        return 0;
      },
      &walked, 0);
  std::vector<GObj*> expected = members(p);
  // The walk hands over the hole as one object after the four members and does not go into its
  // lines.
  expected.push_back(&h->g);
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(objIsCompound(&p->g), 1);
}

TEST_F(Pcurves, PickingAsksMembersAndHoles) {
  PcurveObj* p = loop(kSquare10);
  attach(p, {loop(kHole)});
  classToolSeams.hitRadius = [] { return int32_t{1}; };
  struct Case {
    Pt at;
    int rc;
  };
  // Device and world are one here: within a unit of an edge, of the
  // boundary or of the hole, is a hit.
  for (const Case& c : {Case{{5, 0.5}, 0}, Case{{5, 4.5}, 0}, Case{{2, 2}, -1}}) {
    SCOPED_TRACE(c.at[0] + c.at[1]);
    const double pt[3] = {c.at[0], c.at[1], 0};
    double dist = -1, t = -1;
    EXPECT_EQ(objNearest2d(&p->g, pt, nullptr, nullptr, &dist, &t, nullptr), c.rc);
    if (c.rc == 0) {
      // The distance comes back squared: both hits are 0.5 from an edge, which gives 0.25. The
      // point (2, 2) is 2 away from both the boundary and the hole, outside the radius of 1.
      EXPECT_NEAR(dist, 0.25, 1e-9);
    }
  }
}

std::vector<std::string>& texts() {
  static std::vector<std::string> v;
  return v;
}

TEST_F(Pcurves, TheInfoNamesTheKindOfLoop) {
  PcurveObj* p = loop(kSquare10);
  objSeams.infoAddText = [](const char* name, const char* text, int32_t n, int32_t) {
    texts().push_back(std::string(name) + "=" + std::string(text, static_cast<size_t>(n)));
  };
  for (int type : {0, 1, 2, 7}) {
    texts().clear();
    // Written straight into the field, so that the out-of-range 7 gets in without passing through
    // the "type" key.
    p->type = static_cast<uint8_t>(type);
    objSend(&p->g, objmInfo);
    const char* kinds[] = {"Loop", "Trimmed", "Hole", "Loop"};
    // The min maps 7 to the fourth entry: a type beyond the known ones is named "Loop", like 0.
    EXPECT_NE(std::find(texts().begin(), texts().end(), std::string("curve_type=") + kinds[std::min(type, 3)]),
              texts().end());
  }
}

}  // namespace
