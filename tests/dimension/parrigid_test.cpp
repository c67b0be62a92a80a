// Rigid groups: the similarity, building groups from clumps, the group rule
// inside a solve, and moving the objects with the over-constraint warnings.
#include "dimension/parrigid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "fe/op.h"
#include "tests/dimension/par_objects.h"

namespace {

using namespace par_testing;

constexpr double kPi = std::numbers::pi;
// The tests compare messages() with this string exactly, so a changed wording or punctuation mark
// fails them.
const char* const kOverWarning = "Group is overconstrained, smart resolve continued and results may be wrong!!";

TEST(RigidXform, MatchesTheClosedForms) {
  // p1 and p2 are the members as drawn, q1 and q2 where they were solved; k and theta are the
  // scale and turn expected from the vector p1p2 to the vector q1q2.
  struct Row {
    const char* name;
    Pt2 p1, p2, q1, q2;
    double k, theta;
  };
  // In the row "halved, turned and moved" the drawn vector (4, 0) has length 4 and the solved one
  // (√2, √2) length 2, so k is 2 / 4 = 0.5 and the turn is 45 degrees.
  const Row rows[] = {
      {"unchanged", {1, 2}, {4, 6}, {1, 2}, {4, 6}, 1, 0},
      {"moved", {1, 2}, {4, 6}, {-2, 7}, {1, 11}, 1, 0},
      {"turned a quarter", {0, 0}, {2, 0}, {5, 5}, {5, 7}, 1, kPi / 2},
      {"doubled about the first", {1, 1}, {2, 1}, {1, 1}, {3, 1}, 2, 0},
      {"halved, turned and moved", {0, 0}, {4, 0}, {3, -1}, {3 + std::sqrt(2.0), -1 + std::sqrt(2.0)}, 0.5, kPi / 4},
      {"turned half way", {-3, 2}, {3, 2}, {0, 0}, {-12, 0}, 2, kPi},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ParSimilarity s = parRigidXform(r.p1.data(), r.p2.data(), r.q1.data(), r.q2.data());
    // The matrix is stored by rows: k cos, -k sin, then k sin, k cos.
    EXPECT_NEAR(s.matrix[0], r.k * std::cos(r.theta), 1e-12);
    EXPECT_NEAR(s.matrix[1], -r.k * std::sin(r.theta), 1e-12);
    EXPECT_NEAR(s.matrix[2], r.k * std::sin(r.theta), 1e-12);
    EXPECT_NEAR(s.matrix[3], r.k * std::cos(r.theta), 1e-12);
    // The four entries say nothing of the shift; sending both drawn members through the whole
    // similarity checks that too.
    double a[2], b[2];
    parSimilarityApply(s, r.p1.data(), a);
    parSimilarityApply(s, r.p2.data(), b);
    EXPECT_NEAR(a[0], r.q1[0], 1e-12);
    EXPECT_NEAR(a[1], r.q1[1], 1e-12);
    EXPECT_NEAR(b[0], r.q2[0], 1e-12);
    EXPECT_NEAR(b[1], r.q2[1], 1e-12);
  }
}

// Members that give no direction: no scale, no turn, the first still met.
TEST(RigidXform, CoincidentMembersKeepScaleOneAndMeetTheFirst) {
  // Each case lists drawn first, drawn second, solved first, solved second. Without the special
  // treatment the middle case would give a scale of 1e-9 / 5 and a quarter turn, shrinking the
  // object to almost nothing.
  const Pt2 cases[][4] = {
      {{2, 3}, {2, 3}, {7, 1}, {9, 9}},          // drawn together
      {{0, 0}, {5, 0}, {4, 4}, {4, 4 + 1e-9}},  // solved together
      {{1, 1}, {1, 1}, {3, 3}, {3, 3}},          // both
  };
  for (const auto& c : cases) {
    const ParSimilarity s = parRigidXform(c[0].data(), c[1].data(), c[2].data(), c[3].data());
    // Compared exactly, as the matrix must be the identity itself and not a result that comes near
    // it.
    EXPECT_EQ(s.matrix[0], 1);
    EXPECT_EQ(s.matrix[1], 0);
    EXPECT_EQ(s.matrix[2], 0);
    EXPECT_EQ(s.matrix[3], 1);
    // Only the first member can be met: in the first case both drawn members land on (7, 1), so
    // the second misses (9, 9).
    double a[2];
    parSimilarityApply(s, c[0].data(), a);
    EXPECT_EQ(a[0], c[2][0]);
    EXPECT_EQ(a[1], c[2][1]);
  }
}

// The count outlives a test, so whoever checks it sets it to 0 first.
int badRigidRuns = 0;  // runs of the test's "aParamBadRigid"
int recordBadRigid() {
  ++badRigidRuns;
  return 0;
}

// The flag is added to those the point has, and the handle is returned so that callers can set the
// solved position or compare it later.
ParHandle userAt(Pt2 p) {
  const ParHandle h = parPointAt(p.data(), nullptr);
  parPoint(h)->n.flags |= kParUserPoint;
  return h;
}

// A group of the clump with members drawn at `drawn`, solved at `solved`.
void solvedGroup(TClump* k, const std::vector<Pt2>& drawnAt, const std::vector<Pt2>& solvedAt) {
  // The calls that add members and the object name no group: they work on the one opened here, so
  // this must come first.
  parRigidNew(&k->g);
  for (size_t i = 0; i < drawnAt.size(); ++i) {
    const ParHandle p = userAt(drawnAt[i]);
    // The solved position is written by hand in place of a solve, which lets a test choose exactly
    // how far the members disagree.
    parPoint(p)->solved[0] = solvedAt[i][0], parPoint(p)->solved[1] = solvedAt[i][1];
    parRigidAddMember(p);
  }
  parRigidAddObject(&k->g);
  // Every caller gives at least two members, so the group must be accepted. A failed assertion
  // leaves only this helper; the calling test runs on.
  ASSERT_EQ(parRigidNeedTwo(), 0);
}

// Returns -1 where no point lies, which keeps that case apart from a point with no flags set.
int32_t pointFlags(Pt2 at) {
  const ParPoint* p = parPoint(parFindPoint(at.data()));
  return p ? p->n.flags : -1;
}

// Walks the whole constraint list and does not tell which line holds the point, so it suits
// drawings with a single line.
bool onLine(Pt2 at) {
  const ParHandle p = parFindPoint(at.data());
  for (ParHandle ch = parStore.cons; ParCons* c = parCons(ch); ch = c->next)
    if (c->type == kParPointOnLine && c->first == p) return true;
  return false;
}

TEST_F(Rigid, EdgeCasesOfBuildingAndMoving) {
  ASSERT_EQ((feInstallOpDS<recordBadRigid>("aParamBadRigid", "")), 0);
  const Sketch segment{{{0, 0}, {10, 0}}, {{Pt2{0, 0}, Pt2{10, 0}}}, {}, {}};
  struct Case {
    const char* name;
    std::function<void(Rigid*)> run;
  };
  const Case cases[] = {
      {"a clump with one vertex on the geometry refuses",
       [&](Rigid* t) {
         // Only (10, 0) meets the drawing; (15, 5) touches nothing. One member cannot fix both
         // turn and place, so the build returns 1, runs the operator and leaves the clump as the
         // bad object.
         TClump* k = t->tclump({{10, 0}, {15, 5}});
         EXPECT_EQ(t->buildRigid(segment, {t->selLine({0, 0}, {10, 0}), &k->g}), 1);
         EXPECT_EQ(badRigidRuns, 1);
         EXPECT_EQ(parBadObject(), &k->g);
         int32_t bad = 0;
         EXPECT_EQ(opParBadClump(&bad), 0);
         EXPECT_EQ(bad, 1);
       }},
      {"two clumps sharing a vertex are tied through it",
       [&](Rigid* t) {
         // The sketch has points at (0, 0) and (10, 10) only, one for each clump. The shared
         // vertex (10, 0) gets a new point that serves as second member of both, which makes 2 + 2
         // = 4 links.
         TClump* a = t->tclump({{0, 0}, {10, 0}});
         TClump* b = t->tclump({{10, 0}, {10, 10}});
         const Sketch free{{{0, 0}, {10, 10}}, {}, {}, {}};
         EXPECT_EQ(t->buildRigid(free, {&a->g, &b->g}), 0);
         EXPECT_EQ(pointFlags({10, 0}), kParUserPoint | kParRigidPoint);
         EXPECT_EQ(countCons(kParPointInRigid), 4);
         EXPECT_EQ(badRigidRuns, 0);
       }},
      {"with the movie value 123 shared vertices are not looked for",
       [&](Rigid* t) {
         // The same clumps as above, but with no point made at (10, 0) each would have a single
         // member, so the build is refused.
         TClump* a = t->tclump({{0, 0}, {10, 0}});
         TClump* b = t->tclump({{10, 0}, {10, 10}});
         const Sketch free{{{0, 0}, {10, 10}}, {}, {}, {}};
         EXPECT_EQ(t->buildRigid(free, {&a->g, &b->g}, 123), 1);
         EXPECT_EQ(pointFlags({10, 0}), -1);
         EXPECT_EQ(badRigidRuns, 1);
       }},
      {"a vertex inside a line gets a point on it",
       [&](Rigid* t) {
         // (0, 0) is an end of the segment and has its point already; (5, 0) gets one made for it,
         // held on the line by a constraint so that it follows when the line moves.
         TClump* k = t->tclump({{0, 0}, {5, 0}});
         EXPECT_EQ(t->buildRigid(segment, {t->selLine({0, 0}, {10, 0}), &k->g}), 0);
         EXPECT_EQ(pointFlags({5, 0}), kParUserPoint | kParRigidPoint);
         EXPECT_TRUE(onLine({5, 0}));
         EXPECT_EQ(parPoint(parFindPoint(Pt2{5, 0}.data()))->vertexCount, 0);
         EXPECT_EQ(countCons(kParPointInRigid), 2);
       }},
      {"first members moved apart by 2 scale the group by 2",
       [&](Rigid* t) {
         TClump* k = t->tclump({{0, 0}, {1, 0}});
         solvedGroup(k, {{1, 1}, {2, 1}}, {{1, 1}, {3, 1}});
         parSolveState.groupCount = 1;
         EXPECT_EQ(parRigidMove(0), 0);
         ASSERT_EQ(k->moves->size(), 1u);
         // Rows of a 4 by 4 matrix with the shift in the last column. Member (1, 1) stays put
         // under doubling, so the shift is 1 - 2 * 1 = -1 in x and y; z is not scaled.
         const std::array<double, 16> twice = {2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1};
         for (int i = 0; i < 16; ++i) EXPECT_NEAR((*k->moves)[0][i], twice[i], 1e-12) << i;
         EXPECT_EQ(k->changed, 1);
         EXPECT_TRUE(messages().empty());
       }},
      // The transforms' entries are compared: an offset counts as the turn it
      // makes over the distance from member 0, here 1.
      {"a third member 0.002 off warns and is marked",
       [&](Rigid* t) {
         // The first two members give a plain shift by (1, 1), which would put the third at (1,
         // 2). It was solved at (1.002, 2), and 0.002 over the distance 1 is above the limit of
         // 0.001.
         TClump* k = t->tclump({{0, 0}, {1, 0}});
         solvedGroup(k, {{0, 0}, {10, 0}, {0, 1}}, {{1, 1}, {11, 1}, {1.002, 2}});
         EXPECT_EQ(parRigidMove(0), 0);
         EXPECT_EQ(messages(), std::vector<std::string>{kOverWarning});
         // The marks stand at the drawn positions of the members, not at the solved ones.
         EXPECT_EQ(t->log.strokes, (std::vector<std::string>{"o", "k 0 0", "k 10 0", "k 0 1"}));
         EXPECT_EQ(parBadObject(), nullptr);  // set only while highlighted
         EXPECT_EQ(k->moves->size(), 1u);     // moved all the same
       }},
      {"a third member within 0.001 raises nothing",
       [&](Rigid* t) {
         TClump* k = t->tclump({{0, 0}, {1, 0}});
         solvedGroup(k, {{0, 0}, {10, 0}, {0, 1}}, {{1, 1}, {11, 1}, {1.0005, 2}});
         EXPECT_EQ(parRigidMove(0), 0);
         EXPECT_TRUE(messages().empty());
       }},
      {"with the movie value set nothing warns",
       [&](Rigid* t) {
         // The same members as in the case that warns, so only the argument to parRigidMove makes
         // the difference.
         TClump* k = t->tclump({{0, 0}, {1, 0}});
         solvedGroup(k, {{0, 0}, {10, 0}, {0, 1}}, {{1, 1}, {11, 1}, {1.002, 2}});
         EXPECT_EQ(parRigidMove(5), 0);
         EXPECT_TRUE(messages().empty());
         EXPECT_TRUE(t->log.strokes.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture and global state. Groups, constraints or strokes left by one
    // case would spoil the counts the next one checks.
    badRigidRuns = 0;
    log = {};
    platform::testing::clearAnswers();
    parRigidClose();
    parSolveClose();
    parCleanup();
    c.run(this);
  }
}

TEST_F(Rigid, ClumpPointsOnLinesOnlyStrictlyInside) {
  struct Row {
    Pt2 p, q, x;
    bool point;
  };
  // The margin at the ends lies between 0.00005, refused, and 0.0002, taken. Across the line there
  // is hardly any: 1e-9 off is refused.
  const Row rows[] = {
      {{0, 0}, {10, 0}, {5, 0}, true},        {{0, 0}, {10, 0}, {10, 0}, false},
      {{0, 0}, {10, 0}, {0, 0}, false},       {{0, 0}, {10, 0}, {0.00005, 0}, false},
      {{0, 0}, {10, 0}, {0.0002, 0}, true},   {{0, 0}, {10, 0}, {11, 0}, false},
      {{0, 0}, {10, 0}, {5, 1e-9}, false},    {{2, 0}, {2, 8}, {2, 4}, true},  // measured along y
      {{2, 0}, {2, 8}, {2, 9}, false},        {{3, 3}, {3, 3}, {3, 3}, false},  // no length
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x[0] << "," << r.x[1]);
    parCleanup();
    // The line brings no end points with it, as the rows with x on an end show, so a point found
    // afterwards was made by parClumpPointOnLine.
    parLineMake(r.p.data(), r.q.data(), false);
    parClumpPointOnLine(r.p.data(), r.q.data(), r.x.data());
    EXPECT_EQ(parFindPoint(r.x.data()) != 0, r.point);
    if (r.point) {
      EXPECT_EQ(pointFlags(r.x), kParUserPoint | kParRigidPoint);
      EXPECT_TRUE(onLine(r.x));
    }
  }
  // A user point already there keeps its flags and gets no constraint here.
  parCleanup();
  parLineMake(Pt2{0, 0}.data(), Pt2{10, 0}.data(), false);
  userAt({4, 0});
  parClumpPointOnLine(Pt2{0, 0}.data(), Pt2{10, 0}.data(), Pt2{4, 0}.data());
  EXPECT_EQ(pointFlags({4, 0}), kParUserPoint);
  EXPECT_FALSE(onLine({4, 0}));
}

TEST_F(Rigid, ThreeOverconstrainedGroupsWarnTwiceThenCount) {
  // Each group has its own height, 0, 100 and 200, so no members coincide. The third member is
  // 0.01 off over a distance of 1, ten times the limit.
  for (int i = 0; i < 3; ++i) {
    const double y = 100.0 * i;
    TClump* k = tclump({{0, y}, {1, y}});
    solvedGroup(k, {{0, y}, {10, y}, {0, y + 1}}, {{0, y}, {10, y}, {0.01, y + 1}});
  }
  EXPECT_EQ(parRigidMove(0), 0);
  EXPECT_EQ(messages(),
            (std::vector<std::string>{kOverWarning, kOverWarning, "3 overlyconstraint groups are detected"}));
  // Highlighting stops with the second warning, while the count goes on to the third group.
  EXPECT_EQ(std::count(log.strokes.begin(), log.strokes.end(), "o"), 2);
  EXPECT_EQ(parRigidOverCount(), 3);
}

TEST_F(Rigid, SeveralGroupsOrConflictsMoveNothing) {
  TClump* k = tclump({{0, 0}, {1, 0}});
  solvedGroup(k, {{0, 0}, {10, 0}}, {{5, 0}, {15, 0}});
  // Each refusal has its own code: several solve groups give -4 and -1, a noted conflict -3 and
  // -2, for the plane move and the normal move in turn.
  parSolveState.groupCount = 2;
  EXPECT_EQ(parRigidMove(0), -4);
  EXPECT_EQ(parRigidMoveNormal(), -1);
  parSolveState.groupCount = 1;
  parNoteConflict(1);
  EXPECT_EQ(parRigidMove(0), -3);
  EXPECT_EQ(parRigidMoveNormal(), -2);
  // The refusals come before the object is touched, so four refused calls have added no transform.
  EXPECT_TRUE(k->moves->empty());
  parSolveState.conflictCount = 0;
  EXPECT_EQ(parRigidMoveNormal(), 0);
  ASSERT_EQ(k->moves->size(), 1u);
  // In the normal pass x stands for height. The members went from x = 0 to 5 and from 10 to 15, so
  // the 5 appears as the shift in z, the last entry of the third row.
  const std::array<double, 16> up = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
  EXPECT_EQ((*k->moves)[0], up);
}

// The group's rule inside a solve: the segment grows from 10 to 20, so the
// clump hanging on its end and on the vertical's top is carried along.
TEST_F(Rigid, AClumpFollowsItsPointsThroughTheSolve) {
  // The vertex (13, 2) meets no geometry and is merely carried along, so the group has two
  // members, not three.
  TClump* k = tclump({{10, 0}, {13, 2}, {10, 5}});
  const Sketch s{{{0, 0}, {10, 0}, {10, 5}},
                 {{Pt2{0, 0}, Pt2{10, 0}}, {Pt2{10, 0}, Pt2{10, 5}}},
                 {},
                 {aligned({0, 0}, {10, 0}, 20), aligned({10, 0}, {10, 5}, 5)}};
  ASSERT_EQ(buildRigid(s, {selLine({0, 0}, {10, 0}), selLine({10, 0}, {10, 5}), &k->g}), 0);
  ASSERT_EQ(parPresolve(record, this), 0) << parSolveErrorText();
  EXPECT_EQ(parSolveState.conflictCount, 0);
  ASSERT_EQ(parRigidMove(0), 0);
  ASSERT_EQ(k->moves->size(), 1u);
  // The vertical keeps its length 5 and its foot moves from x = 10 to 20, so both members shift by
  // 10 with no turn or scale.
  const std::array<double, 16> moved = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR((*k->moves)[0][i], moved[i], 1e-9) << i;
  const ParRigid* g = parRigid(parStore.rigids);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->memberCount, 2);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Rigid, TheReferenceOnAGroupsVertexBecomesAMember) {
  TClump* k = tclump({{0, 0}, {3, 4}});
  // The group starts with its object but no members, so the one counted below can only come from
  // parRefInRigid.
  parRigidNew(&k->g);
  parRigidAddObject(&k->g);
  EXPECT_EQ(parRefInRigid(Pt2{3, 4.0000001}.data()), 0);  // equality, not nearness
  const ParHandle p = parRefInRigid(Pt2{3, 4}.data());
  ASSERT_NE(p, 0);
  EXPECT_EQ(pointFlags({3, 4}), kParUserPoint | kParRigidPoint);
  EXPECT_EQ(parPoint(p)->vertexCount, 0);
  const ParRigid* g = parRigid(parStore.rigids);
  ASSERT_EQ(g->memberCount, 1);
  EXPECT_EQ(g->members[0], p);
  // Room for the solved positions must exist as soon as the group has a member.
  EXPECT_NE(g->memberSolved, nullptr);
}

TEST_F(Rigid, NormalAxisGroupsNeedOneMemberOrAHeight) {
  TClump* k = tclump({{0, 0}, {1, 0}});
  parRigidNew(&k->g);
  // A result of 1 means that the group still lacks a member; the second call fails too, as no user
  // point lies at height 7 yet.
  EXPECT_EQ(parRigidNeedOne(), 1);
  EXPECT_EQ(parRigidNeedOneAt(7), 1);
  // Heights are read from x here, and 5e-8 off is still near enough to count as height 7.
  userAt({7 + 5e-8, 0});
  userAt({7.001, 0});
  EXPECT_EQ(parRigidNeedOneAt(7), 0);
  EXPECT_EQ(parRigid(parStore.rigids)->memberCount, 1);
}

}  // namespace

namespace {

using namespace par_testing;

// In the normal-axis pass heights are x: a clump with one vertex at a
// height where a point lies is enough; with none it is refused.
TEST_F(Rigid, NormalAxisGroupsTakeTheHeightsOfTheirVertices) {
  ASSERT_EQ((feInstallOpDS<recordBadRigid>("aParamBadRigid", "")), 0);
  badRigidRuns = 0;
  parSolveState.normalAxis = true;
  // A replacement projection whose third value, the height, is x + y; both vertices thus get
  // different heights that are easy to follow.
  parRigidSeams.toPlane = [](const double* w, double* p) { p[0] = w[0], p[1] = w[1], p[2] = w[0] + w[1]; };
  TClump* k = tclump({{1, 2}, {2, 5}});  // heights 3 and 7
  userAt({3, 0});
  GObj* objs[] = {&k->g};
  EXPECT_EQ(parRigidBuildNormal(objs, 1), 0);
  const ParRigid* g = parRigid(parStore.rigids);
  ASSERT_NE(g, nullptr);
  // The vertex at height 3 finds the user point; the one at 7 finds nothing and is left out
  // without harm.
  EXPECT_EQ(g->memberCount, 1);
  EXPECT_EQ(countCons(kParPointInRigid), 0);  // no links in this pass

  // Emptying the store drops the first group and its point. The new point at height 4 matches
  // neither 3 nor 7, so the same clump is now refused.
  parCleanup();
  userAt({4, 0});
  EXPECT_EQ(parRigidBuildNormal(objs, 1), 1);
  EXPECT_EQ(badRigidRuns, 1);
  // The flag is global and would turn later tests to the normal-axis pass if it stayed set.
  parSolveState.normalAxis = false;
}

}  // namespace

namespace {

using namespace par_testing;

// The check looks for the reference among the groups' vertices only once
// "parSetRefPoint" was called; the point found there is where the solve
// starts and ends.
TEST_F(Rigid, TheCheckStartsOnAGroupsVertexAtTheSetReference) {
  parRigidInit();
  parSolveState.normalAxis = true;
  parRigidSeams.toPlane = [](const double* w, double* p) { p[0] = w[0], p[1] = w[1], p[2] = w[0] + w[1]; };
  TClump* k = tclump({{1, 2}, {2, 5}});  // heights 3 and 7
  const ParHandle user = userAt({3, 0});
  GObj* objs[] = {&k->g};
  ASSERT_EQ(parRigidBuildNormal(objs, 1), 0);
  // Before a reference is set, the solve starts from the user point at height 3, and this start
  // does not count as lying in a group.
  EXPECT_EQ(parSolveState.start, user);
  EXPECT_FALSE(parSolveState.startInRigid);

  // The third argument serves as the height as it stands; the projection above would make 0 + 0 =
  // 0 of it. At 7 lies the clump's second vertex, which has no point yet.
  parSetRefPoint(0, 0, 7);
  ASSERT_EQ(parCheckGeometryAtRef(), 0);
  const ParHandle at7 = parFindPoint(Pt2{7, 0}.data());
  ASSERT_NE(at7, 0);
  EXPECT_EQ(parSolveState.start, at7);
  EXPECT_TRUE(parSolveState.startInRigid);
  EXPECT_EQ(parSolveState.axisRef, at7);
  // The vertex at height 3 was a member from the build; the check adds the one at 7.
  EXPECT_EQ(parRigid(parStore.rigids)->memberCount, 2);
  parSolveState.normalAxis = false;
}

}  // namespace
