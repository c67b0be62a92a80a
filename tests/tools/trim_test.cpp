/*
 * Checks curve trimming from the cut parameters up to the script built-in, using a line of length
 * 10 and a circle of radius 5 whose cuts can be worked out by hand. Most tests go through the
 * fixture's trim helper, which runs a full trim and flattens the two output groups into end points
 * and lengths. Others fill a TrimList directly, where cuts are added first, then sorted and
 * merged, then read, or split a curve with no click at all.
 */
#include <cmath>
#include <limits>

#include "classes/clump.h"
#include "tests/tools/corner_world.h"

namespace {

using corner_world::CornerWorld;
using corner_world::Near2;

class Trim : public CornerWorld {
 protected:
  // Trims the curve under the world point by the cutters; the pieces' end
  // points in output order.
  struct Result {
    int rc;
    // Two entries per piece, so a size of 2 means one piece, and piece k has its ends at 2k and 2k
    // + 1. The length vectors hold one entry per piece.
    std::vector<std::vector<double>> picked;  // start, end of each piece
    std::vector<std::vector<double>> rest;
    std::vector<double> pickedLength, restLength;
  };
  // The click is given in world coordinates and turned into a screen point, which is what trimRun
  // takes. Everything a test needs is copied into the Result before the groups go, so no piece may
  // be used after the return.
  Result trim(GObj* curve, double x, double y, const std::vector<GObj*>& cutters, int32_t extend) {
    Group* g1 = group({curve});
    Group* g2 = group(cutters);
    Group* a = nullptr;
    Group* b = nullptr;
    const std::vector<double> p = screen(x, y);
    Result r{};
    r.rc = trimRun(p.data(), g1, g2, extend, &a, &b);
    for (GObj* o : members(a)) {
      r.picked.push_back(at(o, 0));
      r.picked.push_back(at(o, 1));
      r.pickedLength.push_back(length(o));
    }
    for (GObj* o : members(b)) {
      r.rest.push_back(at(o, 0));
      r.rest.push_back(at(o, 1));
      r.restLength.push_back(length(o));
    }
    dropGroup(g1);
    dropGroup(g2);
    grpFree(a);
    grpFree(b);
    return r;
  }
};


// A line of length 10 along x: parameter t lies at x = 10 t.
TEST_F(Trim, OpenLineCases) {
  struct Case {
    const char* name;
    std::vector<double> cutsX;  // vertical cutters crossing y = 0 at these x
    double clickX;
    int32_t extend;
    std::vector<double> picked;  // x of the picked piece's ends
    std::vector<double> rest;    // x of the other pieces' ends
  };
  const Case cases[] = {
      {"cut at 0.4, clicked at 0.7", {4}, 7, 0, {4, 10}, {0, 4}},
      {"extend to a cutter at 1.3", {13}, 7, 1, {0, 13}, {}},
      {"two cuts 1e-9 apart count once", {4, 4 + 1e-8}, 7, 0, {4, 10}, {0, 4}},
      {"a cutter past the end is ignored", {10.0001}, 7, 0, {0, 10}, {}},
      {"clicked between two cuts", {2, 6}, 4, 0, {2, 6}, {0, 2, 6, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GObj* l = loose(0, 0, 10, 0);
    std::vector<GObj*> cutters;
    for (double x : c.cutsX) cutters.push_back(loose(x, -1, x, 1));
    const Result r = trim(l, c.clickX, 0, cutters, c.extend);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.picked.size(), c.picked.size());
    for (size_t i = 0; i < c.picked.size(); ++i) EXPECT_THAT(r.picked[i], Near2(c.picked[i], 0.0)) << i;
    ASSERT_EQ(r.rest.size(), c.rest.size());
    for (size_t i = 0; i < c.rest.size(); ++i) EXPECT_THAT(r.rest[i], Near2(c.rest[i], 0.0)) << i;
  }
}

// The cut is at parameter 0.2 and the click at 0.5. One cut on a closed curve leaves a single
// interval that starts and ends at the same point, so the end points alone could not tell the full
// loop from an empty piece; the length, 2 pi times 5, does.
TEST_F(Trim, ACircleCutOnceGivesTheWholeLoopFromTheCut) {
  GObj* c = circle(0, 0, 5);
  const double a = 2 * M_PI * 0.2;
  GObj* radial = loose(0, 0, 7 * std::cos(a), 7 * std::sin(a));
  const Result r = trim(c, -5, 0, {radial}, 0);
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.picked.size(), 2u);
  EXPECT_THAT(r.picked[0], Near2(5 * std::cos(a), 5 * std::sin(a)));
  EXPECT_THAT(r.picked[1], Near2(5 * std::cos(a), 5 * std::sin(a)));
  EXPECT_NEAR(r.pickedLength[0], 2 * M_PI * 5, 1e-6);
  EXPECT_TRUE(r.rest.empty());
}

// With cuts at 0.2 and 0.6 and the click at 0.4, the picked arc covers 0.4 of the circle. The rest
// runs from 0.6 through the seam to 0.2 and must be one piece of 0.6 of the circle, not two that
// meet at the seam.
TEST_F(Trim, ACircleCutTwiceWrapsTheOtherPieceThroughTheSeam) {
  GObj* c = circle(0, 0, 5);
  const double a = 2 * M_PI * 0.2, b = 2 * M_PI * 0.6, click = 2 * M_PI * 0.4;
  GObj* r1 = loose(0, 0, 7 * std::cos(a), 7 * std::sin(a));
  GObj* r2 = loose(0, 0, 7 * std::cos(b), 7 * std::sin(b));
  const Result r = trim(c, 5 * std::cos(click), 5 * std::sin(click), {r1, r2}, 0);
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.picked.size(), 2u);
  EXPECT_THAT(r.picked[0], Near2(5 * std::cos(a), 5 * std::sin(a)));
  EXPECT_THAT(r.picked[1], Near2(5 * std::cos(b), 5 * std::sin(b)));
  EXPECT_NEAR(r.pickedLength[0], 0.4 * 2 * M_PI * 5, 1e-6);
  ASSERT_EQ(r.rest.size(), 2u);
  EXPECT_THAT(r.rest[0], Near2(5 * std::cos(b), 5 * std::sin(b)));
  EXPECT_THAT(r.rest[1], Near2(5 * std::cos(a), 5 * std::sin(a)));
  EXPECT_NEAR(r.restLength[0], 0.6 * 2 * M_PI * 5, 1e-6);
}

TEST_F(Trim, CutsJustPastTheEndCountWithinTheSlack) {
  struct Case {
    double x;
    int32_t counted;
  };
  // In parameters, 10.000005 lies 5e-7 past the end and counts, while 10.0001 lies 1e-5 past it
  // and does not. The negative values check the same slack at the start.
  for (const Case& c : {Case{10.000005, 1}, Case{10.0001, 0}, Case{-0.000005, 1}, Case{-0.0001, 0}}) {
    SCOPED_TRACE(c.x);
    TrimList list{};
    list.curve = loose(0, 0, 10, 0);
    trimAddCuts(loose(c.x, -1, c.x, 1), &list);
    EXPECT_EQ(list.count, c.counted);
    trimListFree(&list);
  }
}

// The members of a compound cut as the objects themselves would.
TEST_F(Trim, MembersOfACompoundCut) {
  Group* members = group({loose(3, -1, 3, 1), loose(6, -1, 6, 1)});
  GObj* clump = keep(clumpMake2(members));
  // The group goes before the cuts are taken, so the compound has to hold its members by itself.
  dropGroup(members);
  ASSERT_NE(clump, nullptr);
  TrimList list{};
  list.curve = loose(0, 0, 10, 0);
  trimAddCuts(clump, &list);
  // Sorting first means the indexes below do not depend on the order in which the members were
  // visited.
  trimSortUnique(&list);
  ASSERT_EQ(list.count, 2);
  EXPECT_NEAR(list.t[0], 0.3, 1e-9);
  EXPECT_NEAR(list.t[1], 0.6, 1e-9);
  trimListFree(&list);
}

TEST_F(Trim, NonFiniteCutsAreDroppedBeforeTheSort) {
  TrimList list{};
  // A NaN compares false with everything, which would break the ordering a sort relies on. Of the
  // two values 1e-9 apart, the larger is the one expected to stay.
  for (double t : {0.6, std::numeric_limits<double>::quiet_NaN(), 0.2, std::numeric_limits<double>::infinity(), 0.2 + 1e-9})
    trimListAdd(&list, t);
  trimSortUnique(&list);
  ASSERT_EQ(list.count, 2);
  EXPECT_DOUBLE_EQ(list.t[0], 0.2 + 1e-9);
  EXPECT_DOUBLE_EQ(list.t[1], 0.6);
  trimListFree(&list);
}

TEST_F(Trim, NoCurveInTheFirstGroupIsAnError) {
  Group* g1 = group({});
  Group* a = nullptr;
  Group* b = nullptr;
  const double p[2] = {0, 0};
  EXPECT_EQ(trimRun(p, g1, nullptr, 0, &a, &b), -1);
  EXPECT_EQ(a, nullptr);
  grpFree(g1);
}

TEST_F(Trim, SplitGivesOnePiecePerInterval) {
  GObj* l = loose(0, 0, 10, 0);
  Group* cut = group({loose(3, -1, 3, 1), loose(6, -1, 6, 1)});
  Group* pieces = trimSplitCurve(l, cut);
  const std::vector<GObj*> got = members(pieces);
  ASSERT_EQ(got.size(), 3u);
  // Neighbouring entries are the ends of one piece: 0 to 3, 3 to 6 and 6 to 10.
  const double ends[] = {0, 3, 6, 10};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_THAT(at(got[i], 0), Near2(ends[i], 0.0));
    EXPECT_THAT(at(got[i], 1), Near2(ends[i + 1], 0.0));
  }
  grpFree(pieces);
  // This cutter starts at y = 1 and never reaches the line, so there is no cut, and the result
  // holds the curve itself rather than a copy.
  Group* none = group({loose(3, 1, 3, 2)});
  Group* whole = trimSplitCurve(l, none);
  ASSERT_EQ(members(whole).size(), 1u);
  EXPECT_EQ(members(whole)[0], l);
  objRef(l);
  grpFree(whole);
  dropGroup(cut);
  dropGroup(none);
}

// The built-in: the picked piece and the rest as two groups; the curve
// itself is left to the script.
TEST_F(Trim, TheBuiltInOutputsTwoGroups) {
  GObj* l = stored(0, 0, 10, 0);
  const std::vector<double> p = screen(7, 0);
  // The operands go on the stack in the order point, curve group, cutter group, extend flag; the
  // run here only pushes the point.
  ASSERT_EQ(run("[" + std::to_string(p[0]) + " " + std::to_string(p[1]) + "]"), 0);
  pushGroup(group({l}));
  const double c0[3] = {4, -1, 0}, c1[3] = {4, 1, 0};
  pushGroup(group({lineMake(c0, c1)}));  // the stack's group owns the cutter
  ASSERT_EQ(run("0 aTrim"), 0);
  FeObj rest, picked;
  // The rest was pushed last, so it comes off first. Both objects are freed only after the checks,
  // because the pieces are reached through their groups.
  fePopOpStack(&rest);
  fePopOpStack(&picked);
  const std::vector<GObj*> a = members(static_cast<Group*>(picked.inst));
  const std::vector<GObj*> b = members(static_cast<Group*>(rest.inst));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_THAT(at(a[0], 0), Near2(4.0, 0.0));
  EXPECT_THAT(at(b[0], 1), Near2(4.0, 0.0));
  // The source line still ends at 10, not at the cut at 4, so the trim did not shorten it in
  // place.
  EXPECT_THAT(at(l, 1), Near2(10.0, 0.0));
  EXPECT_TRUE(l->flags & kGobjInSieve);
  feFree(&rest);
  feFree(&picked);
}

}  // namespace
