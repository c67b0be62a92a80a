/*
 * Checks how the corner between two lines is rounded or cut, first through direct calls and then
 * through scripted commands. The direct tests build lines in model units, pass them to filletRun
 * or the solvers, and read the same line objects again, because trimming moves their ends in
 * place. The scripted tests place lines by pixel, queue clicks for aFillet2Add and compare through
 * world(). The remaking tests hand over just the arc or the cut and expect the lines beside it to
 * follow. An arc got from the fixture's helper carries a reference that the test gives back.
 */
#include <cmath>

#include "tests/tools/corner_world.h"

namespace {

using corner_world::CornerWorld;
using corner_world::Near2;

class Fillet : public CornerWorld {
 protected:
  // Distance from the point to the infinite line through the curve's ends.
  static double offLine(GObj* line, const double* p) {
    const std::vector<double> a = at(line, 0), b = at(line, 1);
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    // The cross product over the line's length is the distance: for the line (0, 0) to (10, 0) and
    // the point (1, 1) it is |10 * 1 - 0 * 1| / 10 = 1. The line must have length, or this divides
    // by zero.
    return std::fabs(dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / std::hypot(dx, dy);
  }
  // Returns filletRun's code. The arc is null when no group came out or the group is empty, so a
  // caller can test it whatever the code.
  int fillet(GObj* first, GObj* second, double radius, double x, double y, int32_t flags, GObj** arc) {
    Group* g = group({first, second});
    Group* out = nullptr;
    const double p[3] = {x, y, 0};
    const int rc = filletRun(g, radius, p, flags, &out);
    dropGroup(g);
    *arc = nullptr;
    if (out) {
      const std::vector<GObj*> got = members(out);
      if (!got.empty()) {
        *arc = got[0];
        // Taken before the result group is freed, so that the arc outlives it; the caller releases
        // it with objDeRefT.
        objRef(*arc);
      }
      grpFree(out);
    }
    return rc;
  }
};

// Two lines meeting at the origin; the fillet near (1, 1) trims the touching
// ends, or with a negative radius the opposite sides.
TEST_F(Fillet, PerpendicularLinesRoundedAndTrimmed) {
  struct Case {
    double radius;
    std::vector<double> xEnds, yEnds;  // what remains of the x and y lines
    double sweep;                      // of the arc, in quarter turns
  };
  // Radius 1 keeps 1 to 10 of each line and a quarter arc; radius -1 keeps the stubs 0 to 1 and
  // the other three quarters of the same circle. The sweep is stored in whole turns, so these are
  // 0.25 and 0.75, and the stored radius is 1 in both cases.
  for (const Case& c : {Case{1, {1, 10}, {1, 10}, 1}, Case{-1, {0, 1}, {0, 1}, 3}}) {
    SCOPED_TRACE(c.radius);
    GObj* x = stored(0, 0, 10, 0);
    GObj* y = stored(0, 0, 0, 10);
    GObj* arc = nullptr;
    ASSERT_EQ(fillet(y, x, c.radius, 1, 1, 0, &arc), 0);
    ASSERT_NE(arc, nullptr);
    ArcObj* a = arcOf(arc);
    double centre[3];
    arcCentre(a, centre);
    EXPECT_NEAR(offLine(x, centre), 1, 1e-9);
    EXPECT_NEAR(offLine(y, centre), 1, 1e-9);
    EXPECT_NEAR(a->radius, 1, 1e-9);
    EXPECT_NEAR(a->sweep, c.sweep / 4, 1e-9);
    EXPECT_THAT(at(x, 0), Near2(c.xEnds[0], 0.0));
    EXPECT_THAT(at(x, 1), Near2(c.xEnds[1], 0.0));
    EXPECT_THAT(at(y, 0), Near2(0.0, c.yEnds[0]));
    EXPECT_THAT(at(y, 1), Near2(0.0, c.yEnds[1]));
    // The arc ends on the tangency points.
    std::vector<double> ends = {at(arc, 0)[0], at(arc, 0)[1], at(arc, 1)[0], at(arc, 1)[1]};
    // Either end of the arc may be the one at (1, 0), so the nearer of the two is measured; the
    // next line does the same for (0, 1).
    EXPECT_NEAR(std::min(std::hypot(ends[0] - 1, ends[1]), std::hypot(ends[2] - 1, ends[3])), 0, 1e-9);
    EXPECT_NEAR(std::min(std::hypot(ends[0], ends[1] - 1), std::hypot(ends[2], ends[3] - 1)), 0, 1e-9);
    objDeRefT(&arc);
  }
}

TEST_F(Fillet, ARadiusThatCannotTouchBothChangesNothing) {
  GObj* lower = stored(0, 0, 10, 0);
  GObj* upper = stored(0, 2, 10, 2);
  GObj* arc = nullptr;
  EXPECT_EQ(fillet(lower, upper, 3, 5, 1, 0, &arc), kCannotFillet);
  EXPECT_EQ(arc, nullptr);
  EXPECT_THAT(at(lower, 0), Near2(0.0, 0.0));
  EXPECT_THAT(at(lower, 1), Near2(10.0, 0.0));
  EXPECT_THAT(at(upper, 1), Near2(10.0, 2.0));
}

TEST_F(Fillet, FewerThanTwoCurvesIsAnError) {
  GObj* arc = nullptr;
  EXPECT_EQ(fillet(stored(0, 0, 1, 0), nullptr, 1, 0, 0, 0, &arc), -1);
}

// The corner solver alone: a radius-0 corner of two crossing lines and
// its picked parameters.
TEST_F(Fillet, TheSolverFindsTheCornerAtRadiusZero) {
  CornerRec r{};
  r.a = loose(-10, 0, 10, 0);
  r.b = loose(0, -10, 0, 10);
  r.tolerance = 1e-8;
  const double pa[3] = {5, 0, 0}, pb[3] = {0, -5, 0}, mid[3] = {2.5, -2.5, 0};
  vectCopy3(pa, r.pA);
  vectCopy3(pb, r.pB);
  vectCopy3(mid, r.centre);
  vectCopy3(mid, r.hint);
  ASSERT_EQ(cornerSolve(&r), 0);
  // Parameters run from 0 to 1 along each line. The crossing is halfway along both; the pick at x
  // = 5 is (5 + 10) / 20 = 0.75 of the first, and the one at y = -5 is 0.25 of the second. The
  // centre went in as the hint (2.5, -2.5) and comes out as the corner.
  EXPECT_NEAR(r.tA, 0.5, 1e-12);
  EXPECT_NEAR(r.tB, 0.5, 1e-12);
  EXPECT_NEAR(r.pickA, 0.75, 1e-12);
  EXPECT_NEAR(r.pickB, 0.25, 1e-12);
  EXPECT_NEAR(vectMag3(r.centre), 0, 1e-12);
}

TEST_F(Fillet, ABreakStopsTheSolver) {
  // The corner below could be solved, so kUserBreak can only come from this hook answering true.
  classToolSeams.spin = [](int32_t) { return true; };
  CornerRec r{};
  r.a = loose(0, 0, 10, 0);
  r.b = loose(0, 0, 0, 10);
  r.radius = 1;
  r.tolerance = 1e-8;
  EXPECT_EQ(cornerSolve(&r), kUserBreak);
}

// The interactive fillet with one unsnapped click picking both curves
// ("4" in the flags): radius 0 ends both lines at their corner on the
// picked sides.
TEST_F(Fillet, ZeroRadiusByOneClickEndsBothAtTheCorner) {
  GObj* h = storedPx(50, 100, 250, 100);
  GObj* v = storedPx(150, 20, 150, 180);
  // The lines cross at (150, 100). Screen y grows downwards, so this click lies right of and below
  // the crossing: the right part of one line and the lower part of the other remain.
  queue({POINT{170, 120}, POINT{170, 120}});
  ASSERT_EQ(run("[170 120] 0 5 false aFillet2Add"), 0);
  EXPECT_EQ(count(), 0);
  const std::vector<double> corner = world(150, 100);
  const std::vector<double> hEnd = world(250, 100), vEnd = world(150, 180);
  EXPECT_THAT(at(h, 0), Near2(corner[0], corner[1]));
  EXPECT_THAT(at(h, 1), Near2(hEnd[0], hEnd[1]));
  EXPECT_THAT(at(v, 0), Near2(corner[0], corner[1]));
  EXPECT_THAT(at(v, 1), Near2(vEnd[0], vEnd[1]));
}

// Without the flag 4 it takes two picks. The first stays in the buffer; the second finds no curves
// and empties it, so a failed pair leaves nothing for the next pick.
TEST_F(Fillet, APickWithoutACurveClearsTheBuffer) {
  storedPx(50, 100, 250, 100);
  queue({POINT{20, 20}, POINT{20, 20}});
  ASSERT_EQ(run("[20 20] 1 1 false aFillet2Add"), 0);
  EXPECT_EQ(count(), 1);
  queue({POINT{30, 20}, POINT{30, 20}});
  EXPECT_EQ(run("[30 20] 1 1 false aFillet2Add"), kNeed2Curves);
  EXPECT_EQ(count(), 0);
}

TEST_F(Fillet, UndoRestoresBothCurvesAndRemovesTheArc) {
  undoOn("fillet-undo");
  GObj* h = storedPx(50, 100, 250, 100);
  GObj* v = storedPx(150, 20, 150, 180);
  // Started once the lines are stored, so that the undo takes back the fillet and leaves the
  // lines.
  ASSERT_EQ(run("aUndoStart"), 0);
  queue({POINT{170, 120}, POINT{170, 120}});
  ASSERT_EQ(run("[170 120] 0.5 5 false aFillet2Add"), 0);
  const std::vector<double> left = world(50, 100), top = world(150, 20);
  // Shows that the fillet did move this end; otherwise the comparison after the undo would pass
  // with nothing undone.
  EXPECT_GT(std::hypot(at(h, 0)[0] - left[0], at(h, 0)[1] - left[1]), 1e-3);
  GObj* arc = nullptr;
  sieveEnum(
      sieveCurrent(),
      [](GObj* o, void* data) {
        if (objInClass(o, "arc") > 0) *static_cast<GObj**>(data) = o;
        return 0;
      },
      &arc, -1, nullptr, 0, 0);
  ASSERT_NE(arc, nullptr);
  // Keeps the arc readable after the undo has taken it out of the sieve.
  objRef(arc);
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  EXPECT_FALSE(arc->flags & kGobjInSieve);
  EXPECT_THAT(at(h, 0), Near2(left[0], left[1]));
  EXPECT_THAT(at(v, 0), Near2(top[0], top[1]));
  objDeRefT(&arc);
  undoOff();
}

// Kept from the scripts' flags: trimming one or both curves asked for
// without bit 8 trims nothing.
TEST_F(Fillet, TrimFlagsWithoutBit8TrimNothing) {
  for (int32_t flags : {1, 3}) {
    SCOPED_TRACE(flags);
    GObj* x = stored(0, 0, 10, 0);
    GObj* y = stored(0, 0, 0, 10);
    GObj* arc = nullptr;
    // With flags 0 the same call trims both lines back to 1; here the arc is made but both lines
    // still start at the origin.
    ASSERT_EQ(fillet(y, x, 1, 1, 1, flags, &arc), 0);
    EXPECT_NE(arc, nullptr);
    EXPECT_THAT(at(x, 0), Near2(0.0, 0.0));
    EXPECT_THAT(at(y, 0), Near2(0.0, 0.0));
    objDeRefT(&arc);
  }
}

TEST_F(Fillet, ReFilletRemakesTheArcAndItsTrims) {
  GObj* x = stored(0, 0, 10, 0);
  GObj* y = stored(0, 0, 0, 10);
  GObj* arc = nullptr;
  ASSERT_EQ(fillet(y, x, 1, 1, 1, 0, &arc), 0);
  ASSERT_NE(arc, nullptr);
  pushGroup(group({arc}));
  ASSERT_EQ(run("2 2 aReFillet"), 0);
  // The same arc object is changed, not replaced. At a right angle the trim equals the radius, so
  // the near ends go from 1 to 2 while the far ends stay.
  EXPECT_NEAR(arcOf(arc)->radius, 2, 1e-9);
  EXPECT_THAT(at(x, 0), Near2(2.0, 0.0));
  EXPECT_THAT(at(y, 0), Near2(0.0, 2.0));
  EXPECT_THAT(at(x, 1), Near2(10.0, 0.0));
  objDeRefT(&arc);
}

TEST_F(Fillet, ReChamferMovesTheLineAndTheTrims) {
  GObj* x = stored(0, 0, 10, 0);
  GObj* y = stored(0, 0, 0, 10);
  CornerRec r{};
  r.a = x;
  r.b = y;
  r.mode = 1;
  r.radius = 2;
  // The picks lie on the long parts, which are the ones to keep. The size 2 is measured from the
  // corner along each line, hence the cut from (2, 0) to (0, 2) made below; remaking it with 3
  // moves all four ends to 3.
  vectSet3(r.pA, 5, 0, 0);
  vectSet3(r.pB, 0, 5, 0);
  ASSERT_EQ(chamferSolve(&r, 3), 0);
  // Not the fixture's: the redraw queue keeps it past the test.
  const double c0[3] = {2, 0, 0}, c1[3] = {0, 2, 0};
  GObj* cut = lineMake(c0, c1);
  objRef(cut);
  pushGroup(group({cut}));
  ASSERT_EQ(run("true 3 0 aReChamfer"), 0);
  EXPECT_THAT(at(cut, 0), Near2(3.0, 0.0));
  EXPECT_THAT(at(cut, 1), Near2(0.0, 3.0));
  EXPECT_THAT(at(x, 0), Near2(3.0, 0.0));
  EXPECT_THAT(at(y, 0), Near2(0.0, 3.0));
  objDeRefT(&cut);
}

}  // namespace
