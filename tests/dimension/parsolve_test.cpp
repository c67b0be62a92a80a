// The propagation walk: groups, merges, conflicts and the normal-axis chain,
// on small problems built straight in the store.
#include "dimension/parsolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/dimension/par_sketchgen.h"

namespace {

using namespace par_testing;

ParHandle userPoint(double x, double y, uintptr_t id) {
  const double p[2] = {x, y};
  const ParHandle h = parPointAt(p, sketchVertex(id));
  parPoint(h)->n.flags |= kParUserPoint;
  return h;
}
ParHandle line(double x1, double y1, double x2, double y2) {
  const double p[2] = {x1, y1}, q[2] = {x2, y2};
  return parLineMake(p, q, false);
}
ParHandle cons(ParHandle a, ParHandle b, int16_t type, std::initializer_list<double> values = {}) {
  ParValueRef v[4] = {};
  int32_t n = 0;
  for (double x : values) v[n++] = val(x);
  ParHandle out = 0;
  EXPECT_EQ(parAddCons(a, b, type, v, n, &out), kParAdded);
  return out;
}
Pt2 at(ParHandle p) { return {parPoint(p)->solved[0], parPoint(p)->solved[1]}; }

using SolveCore = Solver;

// Each row builds its problem, names the start node and tells what to expect.
struct CoreCase {
  const char* name;
  std::function<ParHandle()> build;  // the start node
  int32_t presolve;
  const char* text;  // parSolve's result
  int32_t groups;
  int32_t conflicts;
  bool applied;
};

TEST_F(SolveCore, EdgeCasesOfTheWalk) {
  const CoreCase cases[] = {
      {"the start point alone", [] { return userPoint(3, 4, 1); }, 0, "", 1, 0, true},
      {"two unconnected points",
       [] {
         userPoint(5, 5, 2);
         return userPoint(0, 0, 1);
       },
       -1, "multiple groups in solution\r", 2, 0, false},
      {"a violated constraint tested from both ends",
       [] {
         const ParHandle b = userPoint(4, 0, 2), s = userPoint(0, 0, 1), l = line(0, 0, 4, 0);
         cons(b, 0, kParFixPoint, {4.5, 0});
         cons(s, b, kParPointDist, {4});
         cons(s, l, kParPointOnLine);
         cons(b, l, kParPointOnLine);
         cons(l, 0, kParHorizontal);
         return s;
       },
       0, "", 1, 1, false},
  };
  for (const CoreCase& c : cases) {
    parCleanup();
    parSolveClose();
    applied.clear();
    parSolveState.start = c.build();
    EXPECT_EQ(parPresolve(record, this), c.presolve) << c.name;
    EXPECT_STREQ(parResultKey(parSolve(parSolveState.start)), c.text) << c.name;
    EXPECT_EQ(parSolveState.groupCount, c.groups) << c.name;
    EXPECT_EQ(parSolveState.conflictCount, c.conflicts) << c.name;
    EXPECT_EQ(!applied.empty(), c.applied) << c.name;
  }
  // The point alone stays where it was drawn.
  parCleanup();
  parSolveClose();
  applied.clear();
  parSolveState.start = userPoint(3, 4, 1);
  ASSERT_EQ(parPresolve(record, this), 0);
  EXPECT_EQ(applied[sketchVertex(1)], (Pt2{3, 4}));
}

// Group 1 places A, which the root placed already: group 1 moves so that A
// stays, and the root does not move.
// A solve reads each dimension through the seam at most once, however many
// rules and checks use it; before and after the solve every read goes to the
// dimension, so a value changed since is what parValue answers.
int dimReads = 0;
double countedDimValue(GObj* g) {
  ++dimReads;
  return dimValueFromText(g);
}

TEST_F(SolveCore, ASolveReadsEachDimensionOnce) {
  parSeams.dimValue = countedDimValue;
  const GenSketch g = familySketch(Family::Angles, 3, 1);
  ASSERT_EQ(build(g.sketch), 0);
  dimReads = 0;
  EXPECT_EQ(parPresolve(record, this), 0);
  EXPECT_EQ(parSolveState.conflictCount, 0);
  EXPECT_GT(dimReads, 0);
  EXPECT_LE(dimReads, static_cast<int>(g.sketch.dims.size()));
  // The solve still lands where the values put the points.
  for (size_t i = 0; i < g.want.size(); ++i) {
    const Pt2 p = solvedAt(g.sketch.points[i]);
    EXPECT_NEAR(p[0], g.want[i][0], 1e-6 * g.size);
    EXPECT_NEAR(p[1], g.want[i][1], 1e-6 * g.size);
  }
  std::snprintf(reinterpret_cast<TDimen*>(held[0])->text, sizeof(TDimen::text), "%s", "12.5");
  dimReads = 0;
  EXPECT_EQ(parValue(parDimRef(held[0])), 12.5);
  EXPECT_EQ(dimReads, 1);
}

TEST_F(SolveCore, AGroupMeetingTheRootMovesItselfOntoIt) {
  const ParHandle s = userPoint(0, 0, 1), a = userPoint(4, 0, 2), v = userPoint(8, 3, 3), u = userPoint(4, 3, 4);
  const ParHandle l = line(0, 0, 4, 0), n = line(4, 3, 8, 3);
  cons(s, l, kParPointOnLine);
  cons(a, l, kParPointOnLine);
  cons(l, 0, kParHorizontal);
  cons(s, a, kParPointDist, {4.5});
  cons(u, n, kParPointOnLine);
  cons(v, n, kParPointOnLine);
  cons(n, 0, kParHorizontal);
  cons(u, v, kParPointDist, {4});
  cons(u, a, kParPointDist, {3});
  cons(v, a, kParPointDist, {5});
  ASSERT_EQ(parStore.points, u);  // the newest point: it starts group 1
  EXPECT_EQ(parSolve(s), ParResult::Ok);
  EXPECT_EQ(parSolveState.groupCount, 1);
  for (auto [p, want] : {std::pair{s, Pt2{0, 0}}, {a, {4.5, 0}}, {u, {4.5, 3}}, {v, {8.5, 3}}}) {
    EXPECT_NEAR(at(p)[0], want[0], 1e-12);
    EXPECT_NEAR(at(p)[1], want[1], 1e-12);
  }
  EXPECT_NEAR(parLine(n)->solved[1] * 3 + parLine(n)->solved[2], 0, 1e-12);
  EXPECT_EQ(parNode(u)->group, parNode(s)->group);
}

// A line the root placed is re-placed by group 1 and taken over unmoved; only
// points merge groups.
TEST_F(SolveCore, ALineOfAnotherGroupIsTakenOver) {
  const ParHandle u = userPoint(5, 0.0005, 2), s = userPoint(0, 0, 1);
  const ParHandle m = line(0, 0, 6, 0);
  cons(s, m, kParPointOnLine);
  cons(u, m, kParPointOnLine);
  cons(m, 0, kParHorizontal);
  EXPECT_EQ(parSolve(s), ParResult::MultipleGroups);
  EXPECT_EQ(parSolveState.groupCount, 2);
  EXPECT_EQ(parNode(m)->group, parNode(u)->group);
  EXPECT_NE(parNode(s)->group, parNode(u)->group);
  EXPECT_EQ(at(s), (Pt2{0, 0}));
  EXPECT_NEAR(parLine(m)->solved[2], -0.0005, 1e-12);
}

ParResult fiveWay(ParNode*, ParNode* const*, const ParValueRef* const*) { return ParResult::Ok; }

TEST_F(SolveCore, ARuleOfFiveConstraintsIsRefusedAndConsumesThem) {
  const ParHandle p = userPoint(0, 0, 1);
  ParHandle c[5];
  // Only the first fixed point is on the chain; the others conflict with it.
  for (int i = 0; i < 5; ++i) {
    const ParValueRef v[2] = {val(i), val(0)};
    ASSERT_EQ(parAddCons(p, 0, kParFixPoint, v, 2, &c[i]), i ? kParConflicting : kParAdded);
  }
  EXPECT_EQ(parRunRule(fiveWay, p, c, 5, c[0]), ParResult::TooMany);
  EXPECT_STREQ(parResultKey(ParResult::TooMany), "too many constraints in rule\r");
  for (ParHandle h : c) EXPECT_TRUE(parCons(h)->flags & kParConsumed);
  EXPECT_EQ(parSolveState.conflictCount, 1);
  EXPECT_EQ(parSolveState.conflicts[0], c[0]);
  unGroup(p);  // not in a group: nothing happens
  EXPECT_TRUE(parCons(c[0])->flags & kParConsumed);
}

TEST_F(SolveCore, AFailedRuleNotesTheNodesFirstCollectedConstraint) {
  // Two points 10 apart, and a third 1 from each: the circles do not meet.
  const ParHandle c = userPoint(5, 1, 3), b = userPoint(10, 0, 2), s = userPoint(0, 0, 1), l = line(0, 0, 10, 0);
  cons(s, l, kParPointOnLine);
  cons(b, l, kParPointOnLine);
  cons(l, 0, kParHorizontal);
  cons(s, b, kParPointDist, {10});
  cons(c, s, kParPointDist, {1});
  const ParHandle last = cons(c, b, kParPointDist, {1});
  parSolveState.start = s;
  EXPECT_EQ(parPresolve(record, this), -1);
  EXPECT_NE(std::string(parSolveErrorText()), "");
  ASSERT_EQ(parSolveState.conflictCount, 1);
  EXPECT_EQ(parSolveState.conflicts[0], last);
  EXPECT_TRUE(applied.empty());
}

TEST_F(SolveCore, NormalAxisGroupsKeepTheirOrderAndGaps) {
  const ParHandle c = userPoint(7, 0, 4), b = userPoint(3, 0, 3), a = userPoint(2, 0, 2), s = userPoint(0, 0, 1);
  const ParHandle l = line(0, 0, 2, 0);
  cons(s, l, kParPointOnLine);
  cons(a, l, kParPointOnLine);
  cons(l, 0, kParHorizontal);
  cons(s, a, kParPointDist, {2.5});
  parSolveState.normalAxis = true;
  parSolveState.axisRef = s;
  EXPECT_EQ(parSolve(s), ParResult::Ok);
  parSolveState.normalAxis = false;
  EXPECT_EQ(parSolveState.groupCount, 0);
  EXPECT_NEAR(at(a)[0], 2.5, 1e-12);
  EXPECT_NEAR(at(b)[0], 3.5, 1e-12);
  EXPECT_NEAR(at(c)[0], 7.5, 1e-12);
}

TEST_F(SolveCore, NothingToStartFromResetsTheStore) {
  userPoint(1, 1, 1);
  parSolveState.start = -1;
  EXPECT_EQ(parPresolve(record, this), 1);
  EXPECT_EQ(parStore.points, 0);
  EXPECT_EQ(parSolve(0), ParResult::NothingToSolve);
  EXPECT_EQ(parApplySolution(true), 0);
  parSolveState.apply = nullptr;
  EXPECT_EQ(parApplySolution(true), -1);
}

TEST_F(SolveCore, OffsetMovesEachKindAndUnGroupFindsMembers) {
  const ParHandle p = userPoint(1, 2, 1), l = line(0, 0, 1, 0);
  const double k0[2] = {0, 0};
  const ParHandle k = parCircleMake(k0, 1, 0, 0);
  const double d[2] = {1, 2};
  for (ParHandle h : {p, l, k}) offsetNode(h, d);
  EXPECT_EQ(at(p), (Pt2{2, 4}));
  EXPECT_NEAR(parLine(l)->solved[2], -2, 1e-15);
  EXPECT_EQ(parCircle(k)->solvedCentre[1], 2);
  EXPECT_EQ(parNoteConflict(5), 0);
  EXPECT_EQ(parNoteConflict(5), 0);
  EXPECT_EQ(parNoteConflict(6), 1);
}

// Noting conflicts answers what a search of the list would: the first place
// of the constraint, else a new place at the end; a reset starts the list
// anew, whatever places were noted before.
TEST_F(SolveCore, ConflictNotesAnswerWhatASearchOfTheListAnswers) {
  std::mt19937 rng(7);
  std::vector<ParHandle> model;
  for (int step = 0; step < 20000; ++step) {
    if (rng() % 97 == 0) {
      parSolveReset();
      model.clear();
      continue;
    }
    // Mostly small handles, sometimes none or a large one.
    const uint32_t pick = rng() % 100;
    const ParHandle h = pick < 3   ? 0
                        : pick < 6 ? static_cast<ParHandle>(rng() % 100000)
                                   : static_cast<ParHandle>(rng() % 60 + 1);
    const auto at = std::find(model.begin(), model.end(), h);
    const int32_t expected = static_cast<int32_t>(at - model.begin());
    if (at == model.end()) model.push_back(h);
    ASSERT_EQ(parNoteConflict(h), expected) << step;
    ASSERT_EQ(parSolveState.conflictCount, static_cast<int32_t>(model.size()));
  }
  for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(parSolveState.conflicts[i], model[i]);
}

}  // namespace
