// Polygon and fence selection over lines, clumps and an instance under the
// test sheet's view: the point-in-polygon answers, the inside and tri-state
// tests, the feedback after a polygon selection, the fence's box bisection
// and the rubber fence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "dimension/gdt.h"
#include "classes/clump.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "tests/tools/screen_world.h"
#include "tests/tools/tools_testing.h"
#include "tools/polysel.h"
#include "view/vwview.h"

namespace {

// Places lines, clumps, an instance and a frame at known pixels and checks which of them the
// polygon and fence calls pick. The point-in-polygon test works on bare coordinates; the others
// share the PolySel fixture, which describes one square twice, as a vertex array and as a group of
// four edge lines, because most of the calls take both. Objects are built from pixels, wrapped in
// groups the fixture keeps alive, and judged by their selected flag, the returned count or the
// returned group. The script-level tests push the same groups onto the operand stack, in the order
// the built-in pops them.
TEST(PointInPolygon, AnswersVertexEdgeInsideOutside) {
  // The count passed is in vertices, not doubles: 4 for this outline and 5 for the one that
  // repeats its first vertex. Both forms must give the same answer.
  const std::vector<double> open = {0, 0, 10, 0, 10, 10, 0, 10};
  const std::vector<double> closed = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
  // The near misses pin the tolerances. A point 0.0005 beyond a corner is still on the vertex and
  // one 0.0001 above the bottom side is still on the edge, while 0.01 above it is inside and 0.01
  // below it is outside.
  struct Case {
    double x, y;
    int32_t expected;
  } cases[] = {
      {10, 0, kPolyOnVertex},   {10.0005, 0, kPolyOnVertex}, {5, 0, kPolyOnEdge},  {5, 1e-4, kPolyOnEdge},
      {10, 5, kPolyOnEdge},     {5, 0.01, kPolyInside},      {5, 5, kPolyInside},  {15, 5, kPolyOutside},
      {5, -0.01, kPolyOutside}, {-3, -3, kPolyOutside},
  };
  for (const Case& c : cases) {
    const double p[2] = {c.x, c.y};
    EXPECT_EQ(pointInPolygon(4, open.data(), p), c.expected) << c.x << "," << c.y << " without the closing edge";
    EXPECT_EQ(pointInPolygon(5, closed.data(), p), c.expected) << c.x << "," << c.y << " closed";
  }
  // A concave outline: the notch is outside.
  const std::vector<double> u = {0, 0, 30, 0, 30, 30, 20, 30, 20, 10, 10, 10, 10, 30, 0, 30};
  // The notch spans x 10 to 20 above y = 10, so (15, 20) lies within the outline's bounding box
  // but outside the outline, while (5, 20) is in the left arm.
  const double notch[2] = {15, 20}, arm[2] = {5, 20};
  EXPECT_EQ(pointInPolygon(8, u.data(), notch), kPolyOutside);
  EXPECT_EQ(pointInPolygon(8, u.data(), arm), kPolyInside);
}

// At namespace scope because the console seam is set to a lambda without captures, which can't
// reach a fixture member.
std::string logged;

class PolySel : public tools_testing::Tools {
 protected:
  // The object seams are saved before a test can replace the instance ones, so TearDown can put
  // them back.
  void SetUp() override {
    Tools::SetUp();
    savedObj = objSeams;
    selPolyInit();
    world.load();
    logged.clear();
    // The text arrives with a length, so it is appended by count and not as a terminated string.
    logSeams.consoleWrite = [](const char* text, int32_t n) {
      logged.append(text, static_cast<size_t>(n));
      return true;
    };
    // The script procedure stores its operand in cleared, which shows both that the feedback was
    // cleared and with which value.
    ASSERT_EQ(feExecute("/cleared 0 def /aClearFeedback { /cleared exch def } def"), 0);
    // The polygon (100, 50) (200, 50) (200, 150) (100, 150) and its edges.
    poly = {100, 50, 200, 50, 200, 150, 100, 150};
    // Edge i runs from vertex i to vertex (i + 1) % 4, so edge 3 goes from (100, 150) back to
    // (100, 50) and closes the square.
    std::vector<GObj*> e;
    for (int i = 0; i < 4; ++i)
      e.push_back(lineMake(at(poly[2 * i], poly[2 * i + 1]).data(),
                           at(poly[2 * ((i + 1) % 4)], poly[2 * ((i + 1) % 4) + 1]).data()));
    edges = kept(e);
  }
  // The groups are released and the seams restored before the base class tears its world down. The
  // loop variable is a copy, so the pointers left in the vector are stale afterwards and must not
  // be used.
  void TearDown() override {
    for (Group* g : groups) objDeRef(&g);
    logSeamsReset();
    selPolySeamsReset();
    objSeams = savedObj;
    Tools::TearDown();
  }
  // Returns the world point by value. Calling data() on the result is valid only until the end of
  // the full expression, which covers the lineMake calls here; a pointer stored for a later
  // statement would dangle.
  std::vector<double> at(double px, double py) const { return world.at(px, py); }
  // Unlike a bare lineMake, this also puts the line into the test sheet's sieve.
  GObj* segment(double x0, double y0, double x1, double y1) {
    GObj* o = lineMake(at(x0, y0).data(), at(x1, y1).data());
    sieveInsert(m->sieve, o);
    return o;
  }
  static Group* group(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    return grpEnd();
  }
  // A group the fixture holds a reference to until the end.
  Group* kept(const std::vector<GObj*>& objs) {
    groups.push_back(group(objs));
    objRef(groups.back());
    return groups.back();
  }
  // The operand holds a reference of its own.
  static void push(void* rec) { feFobPush(rec); }
  // Runs the tri-state test against the fixture's square, handing over its vertices and its edge
  // lines together.
  int32_t tri(GObj* obj) { return polyObjectTest(obj, 4, poly.data(), edges); }
  static bool selected(GObj* o) { return (o->flags & kGobjSelected) != 0; }

  ObjSeams savedObj{};
  screen_world::ScreenWorld world;
  std::vector<double> poly;
  // Borrowed from groups, which holds the reference; it needs no release of its own.
  Group* edges = nullptr;
  std::vector<Group*> groups;
};

TEST_F(PolySel, CurvesAreInsideOutsideOrCrossing) {
  GObj* inside = segment(120, 80, 180, 80);
  GObj* outside = segment(220, 80, 260, 80);
  GObj* crossing = segment(250, 100, 150, 100);  // its end, the test point, inside
  GObj* around = segment(60, 40, 240, 40);      // no end inside, no crossing
  EXPECT_EQ(tri(inside), kPolyIn);
  EXPECT_EQ(tri(outside), kPolyOut);
  EXPECT_EQ(tri(crossing), kPolyCrossing);
  EXPECT_EQ(tri(around), kPolyOut);

  Group* changed = nullptr;
  // The result counts the objects whose selection changed, and the same objects come back in a
  // group that the caller frees.
  EXPECT_EQ(polySelectInside(4, poly.data(), kept({inside, outside, crossing, around}), edges, 1, &changed), 1);
  EXPECT_TRUE(selected(inside));
  EXPECT_FALSE(selected(crossing)) << "an end inside does not make a crossing line inside";
  EXPECT_FALSE(selected(outside));
  EXPECT_EQ(CountGroup(changed), 1);
  grpFree(changed);

  // None of the three has been selected yet, so all count as changed: one crossing line and two
  // outside ones. The line called around belongs to the outside ones, since it passes at y = 40
  // above the square, which starts at y = 50.
  EXPECT_EQ(polySelectByPolygon(4, poly.data(), kept({inside, outside, crossing, around}), edges, 1,
                                kPolyFlagCrossing | kPolyFlagOutside, &changed),
            3);
  EXPECT_TRUE(selected(crossing));
  EXPECT_TRUE(selected(outside));
  grpFree(changed);
}

// One member lies within the square and the other wholly to its right, and neither cuts an edge.
// The tri-state test then answers "in" on the strength of the one member, while polySelectInside
// wants the whole clump inside and changes nothing. The null last argument shows that the changed
// group is optional.
TEST_F(PolySel, AClumpWithOneMemberInsideCountsOnlyForTheTriStateTest) {
  GObj* in = lineMake(at(130, 120).data(), at(170, 120).data());
  GObj* out = lineMake(at(230, 120).data(), at(260, 120).data());
  GObj* clump = clumpMake2(kept({in, out}));
  ASSERT_NE(clump, nullptr);
  sieveInsert(m->sieve, clump);
  EXPECT_EQ(tri(clump), kPolyIn);
  EXPECT_EQ(polySelectInside(4, poly.data(), kept({clump}), edges, 1, nullptr), 0);
  EXPECT_FALSE(selected(clump));
  EXPECT_EQ(polySelectByPolygon(4, poly.data(), kept({clump}), edges, 1, kPolyFlagInside, nullptr), 1);
  EXPECT_TRUE(selected(clump));
}

TEST_F(PolySel, OneSelectedShowsItsFeedbackElseTheFeedbackIsCleared) {
  GObj* a = segment(120, 80, 180, 80);
  GObj* b = segment(120, 90, 180, 90);
  // With exactly one line selected the clearing procedure must not run, so cleared stays 0. With
  // two lines or none it runs and stores 10.
  struct Case {
    std::vector<GObj*> candidates;
    int32_t cleared;
  } cases[] = {{{a}, 0}, {{a, b}, 10}, {{}, 10}};
  for (const Case& c : cases) {
    // Both lines are deselected again for each case, because a line that is selected already would
    // not count as a change.
    objSelect(a, 0);
    objSelect(b, 0);
    ASSERT_EQ(feExecute("/cleared 0 def"), 0);
    polySelectInside(4, poly.data(), kept(c.candidates), edges, 1, nullptr);
    ASSERT_EQ(feExecute("cleared"), 0);
    EXPECT_EQ(popReal(), c.cleared) << c.candidates.size() << " candidates";
  }
}

TEST_F(PolySel, TheBuiltInsOutputWhatChangedAndLogBadEdgeGroups) {
  GObj* a = segment(120, 80, 180, 80);
  GObj* b = segment(120, 90, 180, 90);
  objSelect(b, 1);
  // Operand order for the built-in: coordinates, candidates, edge group, then 1 to select or 0 to
  // deselect. It leaves the changed group with the count on top, so the count is popped first.
  ASSERT_EQ(feExecute("[100 50 200 50 200 150 100 150]"), 0);
  push(kept({a, b}));
  push(edges);
  ASSERT_EQ(feExecute("1 atObjectSelectPolygon"), 0);
  EXPECT_EQ(popReal(), 1) << "b was selected already";
  EXPECT_EQ(screen_world::popGroup(), std::vector<GObj*>{a});
  EXPECT_NE(logged.find("felength = 8\n"), std::string::npos);

  // A candidate given as the edge group: not a group.
  ASSERT_EQ(feExecute("[100 50 200 50 200 150 100 150]"), 0);
  push(kept({a}));
  // With a line in the edge group's place the call logs the error and changes nothing: a stays
  // selected although 0 asks for deselection. The two outputs are still there and the script drops
  // them.
  push(a);
  ASSERT_EQ(feExecute("0 atObjectSelectPolygon pop pop"), 0);
  EXPECT_NE(logged.find("atObjectSelectPolygon > error2 : grp_cut bad\n"), std::string::npos);
  EXPECT_TRUE(selected(a));

  // The reals' form: nothing happens when the counts disagree.
  ASSERT_EQ(feExecute("[100. 50 200 50 200 150]"), 0);
  // Six numbers make three vertices against four edges, so the count is 0 and a stays selected.
  // With all eight numbers, below, the same operands deselect it.
  push(kept({a}));
  push(edges);
  ASSERT_EQ(feExecute("0 1 aSelectByPolygon"), 0);
  EXPECT_EQ(popReal(), 0);
  // Drops what the call left under the count, so that the next call starts from an empty stack.
  feStackClear(feOperandStack);
  EXPECT_TRUE(selected(a));
  ASSERT_EQ(feExecute("[100. 50 200 50 200 150 100 150]"), 0);
  push(kept({a}));
  push(edges);
  ASSERT_EQ(feExecute("0 1 aSelectByPolygon"), 0);
  EXPECT_EQ(popReal(), 1);
  feStackClear(feOperandStack);
  EXPECT_FALSE(selected(a));
}

// The symbol's one line, far outside, and where the instance puts it.
GObj* symbolLine = nullptr;
// The seams below are lambdas without captures, so what they hand out has to sit at namespace
// scope. The test rewrites the matrix before each case.
double placement[16];
double symbolOrigin[3];

TEST_F(PolySel, AnInstanceIsTestedThroughItsPlacedMembers) {
  // The line is 40 pixels long, so a placement at x = 130 spans 130 to 170 and is inside, while
  // one at x = 180 spans 180 to 220 and cuts the side at x = 200.
  symbolLine = lineMake(at(400, 300).data(), at(440, 300).data());
  // The line is in no group and no sieve, so the test holds its own reference until the end.
  objRef(symbolLine);
  vectCopy3(at(400, 300).data(), symbolOrigin);
  objSeams.instEnumMembers = [](GObj*, ObjEnumFn fn, void* data) { return fn(symbolLine, data); };
  objSeams.instPlacement = [](GObj*, double origin[3], double matrix[16]) {
    vectCopy3(symbolOrigin, origin);
    std::copy_n(placement, 16, matrix);
    return true;
  };
  GObj* inst = objNew(objFindClass("instanc2"));
  ASSERT_NE(inst, nullptr);
  objRef(inst);
  // The placement moves the symbol's origin to the pixel given.
  struct Case {
    double x, y;
    int32_t expected;
  } cases[] = {{130, 80, kPolyIn}, {400, 300, kPolyOut}, {180, 80, kPolyCrossing}};
  for (const Case& c : cases) {
    xformIdentN(4, placement);
    const std::vector<double> to = at(c.x, c.y);
    // Elements 3, 7 and 11 hold the translation. It is the target point itself, because the
    // symbol's origin is reported separately and taken off first; compare the frame test, which
    // has to subtract it.
    for (int k = 0; k < 3; ++k) placement[4 * k + 3] = to[static_cast<size_t>(k)];
    EXPECT_EQ(tri(inst), c.expected) << c.x;
    // Only a placement wholly inside is selected; the crossing one gives 0 here.
    EXPECT_EQ(polySelectInside(4, poly.data(), kept({inst}), edges, 1, nullptr), c.expected == kPolyIn ? 1 : 0);
    objSelect(inst, 0);
  }
  objDeRef(&inst);
  objDeRef(&symbolLine);
}

// A frame's members are local: its placement puts them where they are tested.
TEST_F(PolySel, AFrameIsTestedThroughItsPlacedMembers) {
  // An empty procedure under this name is in place before the frame code starts, so that a script
  // call to it has something to run.
  ASSERT_EQ(feExecute("/aGDTUpdateNameArray { } def"), 0);
  gdtInit();
  GdtFrame* f = nullptr;
  ASSERT_EQ(gdtNew(&f), 0);
  objRef(&f->g);
  grpBegin();
  grpAdd(lineMake(at(400, 300).data(), at(440, 300).data()));
  f->members = grpEnd();
  struct Case {
    double x, y;
    int32_t expected;
  } cases[] = {{130, 80, kPolyIn}, {400, 300, kPolyOut}, {180, 80, kPolyCrossing}};
  for (const Case& c : cases) {
    xformIdentN(4, f->placement);
    const std::vector<double> to = at(c.x, c.y), from = at(400, 300);
    // A frame reports no separate origin, so the translation is the difference between the target
    // and the line's own start.
    for (int k = 0; k < 3; ++k) f->placement[4 * k + 3] = to[static_cast<size_t>(k)] - from[static_cast<size_t>(k)];
    EXPECT_EQ(tri(&f->g), c.expected) << c.x;
  }
  // objDeRef takes the address of a pointer, hence the named variable. The frame is released
  // before gdtClose.
  GObj* g = &f->g;
  objDeRef(&g);
  gdtClose();
}

TEST_F(PolySel, PolySelectGroupTakesTheVerticesFromTheEdges) {
  GObj* in = segment(120, 80, 180, 80);
  GObj* out = segment(220, 80, 260, 80);
  Group* found = nullptr;
  // No vertex array is passed, as the outline comes from the edge lines. The line listed twice
  // among the candidates counts once.
  EXPECT_EQ(polySelectGroup(kept({in, out, in}), edges, kPolyFlagInside, &found), 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(getObj(found, 0), in);
  grpFree(found);
  // Reset so that the null check below proves the refused call, given a line instead of an edge
  // group, produced no group.
  found = nullptr;
  EXPECT_EQ(polySelectGroup(kept({in}), in, kPolyFlagInside, &found), 0);
  EXPECT_EQ(found, nullptr);
}

// --- Fence -------------------------------------------------------------------------

TEST_F(PolySel, TheFenceCrossesJustBeyondALineEndAndSkipsFarLinesAtOnce) {
  // A plumb fence at x = 150 from y = 50 to 150.
  const double a[2] = {150, 50}, b[2] = {150, 150};
  // In the second case the line is 49.96 pixels long, and 0.001 of that is 0.04996, just more than
  // the 0.04 pixels it falls short, so it counts as crossing. In the last case the line passes
  // exactly through the fence's start at (150, 50).
  struct Case {
    double x0, y0, x1, y1;
    bool found;
  } cases[] = {
      {100, 100, 200, 100, true},            // across
      {100, 100, 149.96, 100, true},         // 0.04 px short: within 0.001 of its length
      {100, 100, 140, 100, false},           // 10 px short
      {150, 160, 150, 300, false},           // in line, beyond the fence's end
      {140, 40, 160, 60, true},              // across the fence's start
  };
  for (const Case& c : cases) {
    GObj* o = segment(c.x0, c.y0, c.x1, c.y1);
    Group* g = fenceSelect(a, b, kept({o}));
    EXPECT_EQ(CountGroup(g), c.found ? 1 : 0) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    grpFree(g);
  }
  // The line's x range spans the fence, but it lies at y = 180, 30 pixels past the fence's end, so
  // the boxes don't meet and no halving is needed.
  GObj* far = segment(-5000, 180, 5000, 180);
  // The cases above may have raised the counter.
  fenceBisectionsReset();
  Group* g = fenceSelect(a, b, kept({far}));
  EXPECT_EQ(CountGroup(g), 0);
  EXPECT_EQ(fenceBisections(), 0) << "rejected by the first box test";
  grpFree(g);
}

// The fence cuts a member line, yet the result names the clump that holds it and not the member.
// The second clump's line lies at y = 190, beyond the fence's end at 150.
TEST_F(PolySel, TheFenceBuiltInFindsMembersOfCompounds) {
  GObj* in = lineMake(at(100, 100).data(), at(200, 100).data());
  GObj* out = lineMake(at(100, 190).data(), at(200, 190).data());
  GObj* across = clumpMake2(kept({in}));
  GObj* apart = clumpMake2(kept({out}));
  sieveInsert(m->sieve, across);
  sieveInsert(m->sieve, apart);
  push(kept({across, apart}));
  // The group is pushed first, and exch brings it back on top of the coordinates, the order the
  // built-in expects.
  ASSERT_EQ(feExecute("[150 50 150 150] exch atObjectSelectLine"), 0);
  EXPECT_EQ(screen_world::popGroup(), std::vector<GObj*>{across});
}

TEST_F(PolySel, TheRubberFenceOutputsTheStartAndTheLastPosition) {
  struct Case {
    std::vector<POINT> path;
    std::vector<double> expected;
  } cases[] = {
      {{}, {10, 20, 10, 20}},                             // released at once
      {{{30, 40}, {50, 60}}, {10, 20, 50, 60}},           // dragged
      {{{10, 40}, {10, 20}, {90, 20}}, {10, 20, 90, 20}},  // plumb, back to the start, level
  };
  for (const Case& c : cases) {
    // With nothing queued the button counts as released at once, and the start is output twice.
    if (!c.path.empty()) queue(c.path);
    ASSERT_EQ(feExecute("10 20 atTrackLine"), 0);
    std::vector<double> got(4);
    // The last number is on top of the stack, so the array is filled from its end.
    for (int i = 3; i >= 0; --i) got[static_cast<size_t>(i)] = popReal();
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(GetCapture(), HWND{}) << "the capture is released";
  }
}

}  // namespace
