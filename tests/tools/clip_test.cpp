// Clipping to a rectangle: curves split at its sides, crosshatches closed
// along them, clumps member by member.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "classes/clump.h"
#include "classes/hatch.h"
#include "base/log.h"
#include "classes/ver2d.h"
#include "model/style.h"
#include "tests/tools/clip_world.h"
#include "tests/tools/probe_obj.h"
#include "tools/clip.h"

namespace {

using clip_world::ClipWorld;
using clip_world::Pts;
using corner_world::Near2;

using Clip = ClipWorld;

TEST_F(Clip, SplitKeepsCurvesAndWallsOnlyAndInBoxAllowsItsSlack) {
  const double box[4] = {0, 1, 1, 0};
  Group* edges = clipEdges(box);
  ASSERT_EQ(CountGroup(edges), 4);

  // A line from (-1, 0.5) to (2, 0.5) is cut at both sides; the middle piece
  // alone lies in the box.
  GObj* l = loose(-1, 0.5, 2, 0.5);
  Group* split = nullptr;
  vwSplitCurve(l, edges, &split);
  std::vector<GObj*> in;
  for (GObj* p : members(split))
    if (vwObjInBox(p, box)) in.push_back(p);
  EXPECT_EQ(CountGroup(split), 3);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_THAT(at(in[0], 0), Near2(0, 0.5));
  EXPECT_THAT(at(in[0], 1), Near2(1, 0.5));
  grpFree(split);

  // Neither a curve nor a wall: an empty group.
  Group* ring = hatched({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  vwSplitCurve(getObj(ring, 0), edges, &split);
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(CountGroup(split), 0);
  grpFree(split);
  grpFree(ring);
  grpFree(edges);

  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    int in;
  };
  const Case cases[] = {
      {"wholly inside", 0.2, 0.2, 0.8, 0.8, 1},
      {"along the bottom side", 0, 0, 1, 0, 1},
      {"0.0009 outside the right side", 1.0009, 0, 1.0009, 1, 1},
      {"0.002 outside the right side", 1.002, 0, 1.002, 1, 0},
      {"only its first third inside", 0.5, 0.5, 3, 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vwObjInBox(loose(c.x0, c.y0, c.x1, c.y1), box), c.in);
  }
}

// The outline-closing cases: each boundary, hatched, cut by a rectangle; the
// area enclosed by the result and the number of its boundary members.
TEST_F(Clip, HatchEdgeCases) {
  struct Case {
    const char* name;
    std::vector<Pts> rings;  // polygons of lines
    double circleR;          // a circle about the origin when above 0
    double box[4];
    int made;
    double area;
    int members;
  };
  const Pts square10 = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Pts hole = {{3, 3}, {3, 7}, {7, 7}, {7, 3}};
  const Case cases[] = {
      {"rectangle inside a hatched square", {square10}, 0, {2, 6, 5, 3}, 1, 9, 4},
      {"rectangle inside the hole of a ring", {square10, hole}, 0, {4, 6, 6, 4}, 0, 0, 0},
      {"rectangle around the whole hatch", {square10, hole}, 0, {-20, 20, 20, -20}, 1, 84, 8},
      {"rectangle over a corner", {square10}, 0, {5, 15, 15, 5}, 1, 25, 4},
      {"rectangle across a ring and its hole", {square10, hole}, 0, {5, 20, 20, -20}, 1, 42, 8},
      {"rectangle through the ring's hole only", {square10, hole}, 0, {4, 8, 6, 2}, 1, 4, 8},
      {"rectangle wholly outside", {square10}, 0, {20, 30, 30, 20}, 0, 0, 0},
      {"rectangle across a hatched circle", {}, 2, {0, 3, 3, -3}, 1, 2 * M_PI, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Group* made = c.circleR > 0 ? circleHatch(c.circleR) : hatched(c.rings);
    HatchObj* h = hatchOf(getObj(made, 0));
    const size_t linesBefore = h->lines ? h->lines[0].size() : 0;
    const int membersBefore = CountGroup(h->boundary);
    const uint8_t refsBefore = h->style->h.ref;
    h->g.color = 5;

    grpBegin();
    EXPECT_EQ(hatchClipToBox(&h->g, c.box), c.made);
    Group* out = grpEnd();
    ASSERT_EQ(CountGroup(out), c.made);
    // The given hatch is unchanged.
    EXPECT_EQ(CountGroup(h->boundary), membersBefore);
    EXPECT_EQ(h->lines ? h->lines[0].size() : 0, linesBefore);
    if (c.made) {
      HatchObj* k = hatchOf(getObj(out, 0));
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(k->style, h->style);
      EXPECT_EQ(h->style->h.ref, refsBefore + 1);
      EXPECT_EQ(k->g.color, 5);
      EXPECT_EQ(CountGroup(k->boundary), c.members);
      EXPECT_NEAR(area(k->boundary), c.area, c.circleR > 0 ? 0.01 * c.area : 1e-9 * c.area);
      EXPECT_NE(k->lines, nullptr);
    }
    grpFree(out);
    EXPECT_EQ(h->style->h.ref, refsBefore);
    grpFree(made);
  }
}

// The circle's cut: its two arc pieces and the left side between their ends.
TEST_F(Clip, AHalfCircleIsClosedByTheSideBetweenItsArcEnds) {
  Group* made = circleHatch(2);
  const double box[4] = {0, 3, 3, -3};
  grpBegin();
  hatchClipToBox(getObj(made, 0), box);
  Group* out = grpEnd();
  HatchObj* k = hatchOf(getObj(out, 0));
  ASSERT_NE(k, nullptr);
  int arcs = 0, lines = 0;
  grpForEach(k->boundary, [&](GObj* m) {
    if (objInClass(m, "arc") > 0) ++arcs;
    if (objInClass(m, "line") > 0) {
      ++lines;
      EXPECT_THAT(at(m, 0), Near2(0, -2));
      EXPECT_THAT(at(m, 1), Near2(0, 2));
    }
    return 0;
  });
  EXPECT_EQ(arcs, 2);
  EXPECT_EQ(lines, 1);
  grpFree(out);
  grpFree(made);
}

TEST_F(Clip, TheCopyKeepsFlagsButNotTheIndexAndLinesMatchTheOriginalsClipped) {
  Group* made = hatched({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 0.7);
  HatchObj* h = hatchOf(getObj(made, 0));
  h->g.flags |= kGobjHidden | kGobjInSieve;
  const double box[4] = {2.5, 8.25, 7.5, 1.75};
  grpBegin();
  hatchClipToBox(&h->g, box);
  Group* out = grpEnd();
  h->g.flags &= static_cast<uint16_t>(~kGobjInSieve);
  HatchObj* k = hatchOf(getObj(out, 0));
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->g.flags & kGobjHidden);
  EXPECT_FALSE(k->g.flags & kGobjInSieve);
  // Horizontal lines: each of the original's within the box's y range comes
  // back cut to the box's x range.
  std::vector<double> want, got;
  for (const HatchLine& l : h->lines[0])
    if (l.start[1] > box[kClipBottom] && l.start[1] < box[kClipTop]) want.push_back(l.start[1]);
  for (const HatchLine& l : k->lines[0]) {
    got.push_back(l.start[1]);
    EXPECT_NEAR(std::fmin(l.start[0], l.end[0]), box[kClipLeft], 1e-9);
    EXPECT_NEAR(std::fmax(l.start[0], l.end[0]), box[kClipRight], 1e-9);
  }
  ASSERT_EQ(got.size(), want.size());
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9);
  grpFree(out);
  grpFree(made);
}

TEST_F(Clip, ClumpsAreClippedMemberByMemberAndLooseObjectsAddNothing) {
  const double box[4] = {0, 1, 1, 0};
  // A clump of one long line keeps the piece inside.
  {
    GObj* k = clumpOfLine(-5, 0.5, 5, 0.5);
    objRef(k);
    Group* out = clipped(nullptr, k, box);
    ClumpObj* c = clumpOf(getObj(out, 0));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->first, nullptr);
    EXPECT_EQ(c->first->next, nullptr);
    EXPECT_THAT(at(c->first, 0), Near2(0, 0.5));
    EXPECT_THAT(at(c->first, 1), Near2(1, 0.5));
    grpFree(out);
    objDeRef(&k);
  }
  // A clump holding a clump and a hatch clips both levels.
  {
    Group* small = hatched({{{-1, -1}, {0.5, -1}, {0.5, 0.5}, {-1, 0.5}}});
    Group* outer = group({clumpOfLine(-5, -5, 5, 5), getObj(small, 0)});
    GObj* k = clumpMake2(outer);
    grpFree(outer);
    grpFree(small);
    objRef(k);
    Group* out = clipped(nullptr, k, box);
    ClumpObj* c = clumpOf(getObj(out, 0));
    ASSERT_NE(c, nullptr);
    std::vector<GObj*> ms;
    containEach(c->first, [&](GObj* m) { ms.push_back(m); });
    ASSERT_EQ(ms.size(), 2u);
    ClumpObj* c1 = clumpOf(ms[0]);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c1->first, nullptr);
    EXPECT_THAT(at(c1->first, 0), Near2(0, 0));
    EXPECT_THAT(at(c1->first, 1), Near2(1, 1));
    HatchObj* h = hatchOf(ms[1]);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(area(h->boundary), 0.25, 1e-9);
    grpFree(out);
    objDeRef(&k);
  }
  // Without a container a curve or a hatch adds nothing.
  {
    Group* small = hatched({{{-1, -1}, {0.5, -1}, {0.5, 0.5}, {-1, 0.5}}});
    Group* out = clipped(nullptr, loose(-5, 0.5, 5, 0.5), box);
    Group* out2 = clipped(nullptr, getObj(small, 0), box);
    EXPECT_EQ(CountGroup(out) + CountGroup(out2), 0);
    grpFree(out);
    grpFree(out2);
    grpFree(small);
  }
}

}  // namespace

namespace {

std::string& logged() {
  static std::string text;
  return text;
}

// Piece ends 1e-7 off the outline are in the box (0.001) but not on the
// outline (1e-8). A corner just inside leaves one end on the outline where
// the region does not begin: the walk cannot close, the outline is left out
// with a log line naming the hatch, and every temporary is released.
TEST_F(Clip, EndsBetweenTheTwoTolerances) {
  struct Case {
    const char* name;
    std::vector<Pts> rings;
    double box[4];
    double area;
    bool walkEnds;
  };
  const Case cases[] = {
      {"a corner 1e-7 below the bottom side", {{{-1, -1}, {1, -1}, {1, -1e-7}, {1, 1}, {-1, 1}}}, {0, 2, 2, 0}, 1,
       false},
      {"a corner 1e-7 inside the left side", {{{1e-7, 1}, {1, 0.5}, {1, 1.5}}}, {0, 2, 2, 0}, 0.5 - 0.5e-7, true},
      {"a corner 1e-7 outside the left side", {{{-1e-7, 1}, {1, 0.5}, {1, 1.5}}}, {0, 2, 2, 0}, 0.5, false},
  };
  logSeams.consoleWrite = [](const char* text, int32_t length) {
    logged().append(text, static_cast<size_t>(length));
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged().clear();
    Group* made = hatched(c.rings);
    GObj* h = getObj(made, 0);
    h->id = 4242;
    grpBegin();
    EXPECT_EQ(hatchClipToBox(h, c.box), 1);
    Group* out = grpEnd();
    ASSERT_EQ(CountGroup(out), 1);
    EXPECT_NEAR(area(hatchOf(getObj(out, 0))->boundary), c.area, 1e-6);
    EXPECT_EQ(logged().find("hatch 4242") != std::string::npos, c.walkEnds) << logged();
    grpFree(out);
    grpFree(made);
  }
  logSeamsReset();
}

}  // namespace

namespace {

// A group cut to a rectangle: what each kind of member leaves in the
// result, the members themselves untouched.
TEST_F(Clip, CornersCutAGroupMemberByMember) {
  const double box[4] = {0, 2, 2, -1};  // left, top, right, bottom
  GObj* crossing = loose(-1, 0.5, 3, 0.5);
  // The upper half circle of radius 1.5 about (1, 0) crosses the left and
  // right sides.
  GObj* arc = arcOfTurns(1.5, 0, 0.5, false);
  const double shift[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* moved = nullptr;
  ASSERT_EQ(objCopyXform(arc, shift, &moved), 0);
  keep(moved);
  GObj* covering = keep(probe_obj::make(-1, -2, 3, 2));
  GObj* cornerIn = keep(probe_obj::make(1.5, 0.5, 4, 4));
  GObj* outside = keep(probe_obj::make(3, 3, 4, 4));
  GObj* clump = keep(clumpOfLine(-1, 0, 3, 0));
  Group* hatch = hatched({{{1, -0.5}, {3, -0.5}, {3, 0.5}, {1, 0.5}}});
  const std::vector<GObj*> in{crossing, moved, covering, cornerIn, outside, clump, getObj(hatch, 0)};
  Group* input = group(in);
  const std::vector<double> start = at(crossing, 0), end = at(crossing, 1);

  Group* out = nullptr;
  ASSERT_EQ(vwClipCorners(input, box, &out), 0);
  const std::vector<GObj*> got = members(out);
  ASSERT_EQ(got.size(), 5u);

  // The line's inner piece, its ends on the left and right sides.
  EXPECT_THAT(at(got[0], 0), Near2(0, 0.5));
  EXPECT_THAT(at(got[0], 1), Near2(2, 0.5));
  // The arc's inner piece, from the right side to the left one.
  const double y = std::sqrt(1.5 * 1.5 - 1);
  EXPECT_THAT(at(got[1], 0), Near2(2, y));
  EXPECT_THAT(at(got[1], 1), Near2(0, y));
  // The box covering the rectangle has no corner inside it; the one with a
  // corner inside comes whole.
  EXPECT_EQ(got[2], cornerIn);
  // The clump comes back a clump of its member's inner piece; the hatch a
  // new hatch of the part inside.
  ASSERT_TRUE(clumpOf(got[3]));
  EXPECT_NE(got[3], clump);
  double env[6];
  objEnvelope(got[3], env);
  EXPECT_NEAR(env[0], 0, 1e-9);
  EXPECT_NEAR(env[3], 2, 1e-9);
  HatchObj* h = hatchOf(got[4]);
  ASSERT_TRUE(h);
  EXPECT_NE(got[4], getObj(hatch, 0));
  EXPECT_NEAR(area(h->boundary), 1.0, 1e-6);

  // The members are the group's as they were.
  EXPECT_EQ(members(input), in);
  EXPECT_EQ(at(crossing, 0), start);
  EXPECT_EQ(at(crossing, 1), end);
  grpFree(out);
  for (GObj* o : in)
    if (o != getObj(hatch, 0)) objRef(o);  // the fixture's own, freed at its end
  grpFree(input);
  grpFree(hatch);
}

TEST_F(Clip, ABoxCornerCountsOnlyStrictlyInside) {
  const double box[4] = {0, 1, 1, 0};
  struct Case {
    const char* name;
    double env[6];
    int inside;
  } cases[] = {
      {"lower-left corner inside", {0.5, 0.5, 0, 2, 2, 0}, 1},
      {"upper-right corner inside", {-1, -1, 0, 0.5, 0.5, 0}, 1},
      {"upper-left corner inside", {0.5, -1, 0, 2, 0.5, 0}, 1},
      {"covering the rectangle", {-1, -1, 0, 2, 2, 0}, 0},
      {"a corner on the left side", {0, 0.5, 0, 2, 2, 0}, 0},
      {"a corner on a rectangle's corner", {1, 1, 0, 2, 2, 0}, 0},
      {"wholly inside", {0.2, 0.2, 0, 0.8, 0.8, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vwBoxCornerInside(c.env, box), c.inside);
  }
}

}  // namespace
