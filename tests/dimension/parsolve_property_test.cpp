// Random dimensioned polygons, some with a rounded corner, built through the
// builder: whenever a solve
// succeeds in one group without conflicts, every constraint is met, judged by
// this test's own formulas; fully dimensioned ones land on the copy their
// dimensions were measured on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/dimension/par_sketchgen.h"

namespace {

using namespace par_testing;
constexpr double kDeg = std::numbers::pi / 180;

double dirAngle(const ParLine* l) { return std::atan2(-l->solved[0], l->solved[1]); }
double lineDist(const ParLine* l, const double* p) {
  const double* s = l->solved;
  return (s[0] * p[0] + s[1] * p[1] + s[2]) / std::hypot(s[0], s[1]);
}
// How far the constraint is from being met, and whether that is a length.
struct Miss {
  double by;
  bool angular;
};
Miss miss(const ParCons* c) {
  ParNode* a = parNode(c->first);
  ParNode* b = parNode(c->second);
  auto v = [&](int i) { return parValue(c->values[i]); };
  auto P = [](ParNode* n) { return reinterpret_cast<ParPoint*>(n)->solved; };
  auto L = [](ParNode* n) { return reinterpret_cast<ParLine*>(n); };
  auto K = [](ParNode* n) { return reinterpret_cast<ParCircle*>(n); };
  auto len = [](const double* p, const double* q) { return std::hypot(p[0] - q[0], p[1] - q[1]); };
  switch (c->type) {
    case kParPointOnLine: return {std::fabs(lineDist(L(b), P(a))), false};
    case kParPointOnCircle: return {std::fabs(len(P(a), K(b)->solvedCentre) - std::fabs(K(b)->solvedRadius)), false};
    case kParPointAtCentre: return {len(P(a), K(b)->solvedCentre), false};
    case kParPointDist: return {std::fabs(len(P(a), P(b)) - std::fabs(v(0))), false};
    case kParHorizontal: return {std::fabs(std::sin(dirAngle(L(a)))), true};
    case kParVertical: return {std::fabs(std::cos(dirAngle(L(a)))), true};
    case kParAngleCcw: return {std::fabs(std::sin(dirAngle(L(a)) - v(0) * kDeg)), true};
    case kParAngleCcwTo: return {std::fabs(std::sin(dirAngle(L(a)) - dirAngle(L(b)) - v(0) * kDeg)), true};
    case kParAngleCwTo: return {std::fabs(std::sin(dirAngle(L(a)) - dirAngle(L(b)) + v(0) * kDeg)), true};
    case kParLineDist: {
      const double* s = L(a)->solved;
      const double foot[2] = {-s[2] * s[0], -s[2] * s[1]};
      return {std::fabs(std::sin(dirAngle(L(a)) - dirAngle(L(b)))) +
                  std::fabs(std::fabs(lineDist(L(b), foot)) - std::fabs(v(0))),
              false};
    }
    case kParLineTangent:
      return {std::fabs(std::fabs(lineDist(L(a), K(b)->solvedCentre)) - std::fabs(K(b)->solvedRadius)), false};
    case kParRadius:
      return {std::fabs(K(a)->solvedRadius - (static_cast<int>(v(1)) == 1 ? v(0) / 2 : v(0))), false};
    case kParCircleTangent: {
      const double d = len(K(a)->solvedCentre, K(b)->solvedCentre);
      const double ra = K(a)->solvedRadius, rb = K(b)->solvedRadius;
      return {std::fmin(std::fabs(d - std::fabs(ra + rb)), std::fabs(d - std::fabs(ra - rb))), false};
    }
    default: ADD_FAILURE() << "type " << c->type << " not generated"; return {0, false};
  }
}

bool placed(ParHandle h) {
  const ParNode* n = parNode(h);
  return !h || (n && (n->flags & kParPlaced));
}

class SolveProperty : public Solver {
 protected:
  void expectChainsLand(Family f);
};

// Every constraint between placed nodes is met: a constraint a rule used
// exactly, one only checked within the solver's tolerances.
void expectConstraintsMet(double size) {
  for (ParHandle ch = parStore.cons; ParCons* c = parCons(ch); ch = c->next) {
    if (!placed(c->first) || !placed(c->second)) continue;
    const Miss m = miss(c);
    const double tol = (c->flags & kParConsumed) ? 1e-9 * size : m.angular ? kParAngleTol : kParDistTol;
    EXPECT_LE(m.by, tol) << "constraint type " << c->type;
  }
}

TEST_F(SolveProperty, SolvedSketchesMeetEveryConstraint) {
  int solved = 0, landed = 0;
  for (uint64_t seed = 1; seed <= 120; ++seed) {
    const bool full = seed % 4 != 0, rounded = full && seed % 3 == 0;
    const GenSketch g = makeSketch(seed, full, rounded);
    SCOPED_TRACE(testing::Message() << "seed " << seed << (full ? " full" : " partial") << (rounded ? " rounded" : ""));
    paraminit();
    applied.clear();
    const int32_t result = solve(g.sketch);
    if (full) EXPECT_EQ(result, 0);
    if (result != 0 || parSolveState.groupCount != 1 || parSolveState.conflictCount != 0) continue;
    ++solved;
    expectConstraintsMet(g.size);
    if (!full) continue;
    ++landed;
    for (size_t i = 0; i < g.want.size(); ++i) {
      const auto it = applied.find(sketchVertex(i));
      ASSERT_NE(it, applied.end()) << "point " << i;
      EXPECT_NEAR(it->second[0], g.want[i][0], 1e-6) << "point " << i;
      EXPECT_NEAR(it->second[1], g.want[i][1], 1e-6) << "point " << i;
    }
  }
  EXPECT_GT(landed, 0);
  EXPECT_GE(solved, landed);
}

// The chains the solver benchmark compares with libslvs, every one it uses
// (but the merge row at 1000 islands, whose late joins re-walk the growing
// group: minutes here; the benchmark checks it against its copy): each
// solves in one group without conflicts onto the copy its dimensions were
// measured on.
void SolveProperty::expectChainsLand(Family f) {
  for (int cells : kFamilyCells) {
    if (!familyRuns(f, cells) || (f == Family::Merges && cells > 100)) continue;
    for (uint64_t seed : kFamilySeeds) {
      const GenSketch g = familySketch(f, cells, seed);
      SCOPED_TRACE(testing::Message() << familyName(f) << ", " << cells << " cells, seed " << seed);
      paraminit();
      applied.clear();
      ASSERT_EQ(solve(g.sketch), 0);
      ASSERT_EQ(parSolveState.groupCount, 1);
      ASSERT_EQ(parSolveState.conflictCount, 0);
      expectConstraintsMet(g.size);
      int off = 0;
      for (size_t i = 0; i < g.want.size(); ++i) {
        const auto it = applied.find(sketchVertex(i));
        ASSERT_NE(it, applied.end()) << "point " << i;
        const bool near = std::fabs(it->second[0] - g.want[i][0]) <= 1e-9 * g.size &&
                          std::fabs(it->second[1] - g.want[i][1]) <= 1e-9 * g.size;
        if (!near && off++ < 3) ADD_FAILURE() << "point " << i << " at " << it->second[0] << ", " << it->second[1];
      }
      EXPECT_EQ(off, 0);
      for (GObj*& d : held) objDeRef(&d);
      held.clear();
    }
  }
}

TEST_F(SolveProperty, DistanceChainsLandOnTheirCopies) { expectChainsLand(Family::Distances); }
TEST_F(SolveProperty, HorizontalVerticalChainsLandOnTheirCopies) { expectChainsLand(Family::Straight); }
TEST_F(SolveProperty, AngleChainsLandOnTheirCopies) { expectChainsLand(Family::Angles); }
TEST_F(SolveProperty, RoundedChainsLandOnTheirCopies) { expectChainsLand(Family::Rounded); }
TEST_F(SolveProperty, LateJoinedIslandsLandOnTheirCopies) { expectChainsLand(Family::Merges); }

}  // namespace
