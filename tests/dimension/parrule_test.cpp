// The rule tables: the edge cases of the constructions, every placed result
// against the constraints it meets (by formulas of this test), each check just
// inside and just outside its tolerance, and the result codes.
#include "dimension/parrule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>

#include "base/translate.h"
#include "tests/dimension/par_testing.h"

namespace {

using namespace par_testing;
constexpr double kPi = std::numbers::pi;
// Both tolerances come from the code under test, so the limit cases follow if a constant changes.
// This one bounds lengths, while kDelta bounds angles in radians, since the cases add it straight
// to sine and cosine arguments.
constexpr double kEps = kParDistTol;
constexpr double kDelta = kParAngleTol;

ParPoint* P(ParHandle h) { return parPoint(h); }
ParLine* L(ParHandle h) { return parLine(h); }
ParCircle* K(ParHandle h) { return parCircle(h); }

// ---- Edge cases ----

class Rules : public Store {};

// The point and the circle are used again from step to step, so each expectation reads the result
// of the latest runRule on that node. The steps that place it must stay directly before their
// checks.
TEST_F(Rules, TheEdgeCasesOfTheConstructions) {
  // A point fixed at (3, 4).
  const ParHandle p = mkPoint(0, 0);
  // A 0 in the node list stands for a constraint without a second node. The values sit at the same
  // position in the next list, and an empty list means the constraint has none.
  ASSERT_EQ(runRule(p, 0, {0}, {{3, 4}}), ParResult::Ok);
  EXPECT_EQ(P(p)->solved[0], 3);
  EXPECT_EQ(P(p)->solved[1], 4);
  // Two parallel solved lines.
  const ParHandle l1 = mkLine(0, 0, 4, 0), l2 = mkLine(0, 1, 4, 1);
  EXPECT_EQ(runRule(p, 1, {l1, l2}, {{}, {}}), ParResult::LinesNoIntersect);
  // A circle through three collinear points.
  const ParHandle k = mkCircle(1, 5, 2);
  EXPECT_EQ(runRule(k, 10, {mkPoint(0, 0), mkPoint(1, 1), mkPoint(3, 3)}, {{}, {}, {}}), ParResult::PointsColinear);
  // Two coincident points leave a whole family of circles open, and this is reported with the same
  // code as three distinct points on one line.
  EXPECT_EQ(runRule(k, 10, {mkPoint(0, 0), mkPoint(0, 0), mkPoint(3, 3)}, {{}, {}, {}}), ParResult::PointsColinear);
  // Radius 1 through two points 3 apart fails; 2 apart gives one centre.
  const ParHandle q1 = mkPoint(0, 0), q3 = mkPoint(3, 0), q2 = mkPoint(2, 0);
  // A circle of radius 1 spans at most 2, so points 3 apart cannot both lie on it. At 2 apart they
  // are the ends of a diameter, and the centre can only be the midpoint (1, 0).
  EXPECT_EQ(runRule(k, 4, {0, q1, q3}, {{1, 0}, {}, {}}), ParResult::CirclePointsFar);
  ASSERT_EQ(runRule(k, 4, {0, q1, q2}, {{1, 0}, {}, {}}), ParResult::Ok);
  EXPECT_NEAR(K(k)->solvedCentre[0], 1, 1e-12);
  EXPECT_NEAR(K(k)->solvedCentre[1], 0, 1e-12);
  double a[2], b[2];
  ASSERT_TRUE(parTwoCircles(P(q1)->solved, 1, P(q2)->solved, 1, a, b));
  // Exact equality is meant: circles that just touch must give the same point twice, not two
  // points separated by rounding.
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  // A line through a point on a circle (within the tolerance) is its tangent there.
  const ParHandle line = mkLine(-3, 1, 3, 1.2), on = mkPoint(0, 1.0004), round = mkCircle(0, 0, 1);
  // The point lies 0.0004 outside the circle. The expected tangent runs through the point itself,
  // not through the circle's top at y = 1, hence y = 1.0004, stored as normal (0, 1) and constant
  // -1.0004.
  ASSERT_EQ(runRule(line, 4, {on, round}, {{}, {}}), ParResult::Ok);
  EXPECT_NEAR(L(line)->solved[0], 0, 1e-12);
  EXPECT_NEAR(L(line)->solved[1], 1, 1e-12);  // the drawn normal's side
  EXPECT_NEAR(L(line)->solved[2], -1.0004, 1e-12);
  // Diameter 10 gives radius 5; radius -5 gives 5.
  const ParHandle centre = mkPoint(7, 7);
  // The second value tells how to read the first: 1 marks a diameter, so 10 is halved to 5, and 0
  // marks a radius, of which only the magnitude counts.
  ASSERT_EQ(runRule(k, 0, {centre, 0}, {{}, {10, 1}}), ParResult::Ok);
  EXPECT_EQ(K(k)->solvedRadius, 5);
  ASSERT_EQ(runRule(k, 0, {centre, 0}, {{}, {-5, 0}}), ParResult::Ok);
  EXPECT_EQ(K(k)->solvedRadius, 5);
  // Two identical solved circles: ambiguous, so the next rule is tried.
  const ParHandle c1 = mkCircle(2, 2, 3), c2 = mkCircle(2.0002, 2, 3.0003), c3 = mkCircle(2, 2, 2);
  // The centres are 0.0002 apart and the radii differ by 0.0003, which still counts as the same
  // circle. With c3 the centre is shared but the radii are 3 and 2, so the circles have no common
  // point and the code is a different one.
  EXPECT_EQ(runRule(p, 3, {c1, c2}, {{}, {}}), ParResult::Ambiguous);
  EXPECT_EQ(runRule(p, 3, {c1, c3}, {{}, {}}), ParResult::CirclesNoIntersect);
  // Two circles of one centre whose radii differ by the tolerance exactly.
  EXPECT_FALSE(parTwoCircles(K(c1)->solvedCentre, 3, K(c1)->solvedCentre, 3 + kEps, a, b));
}

TEST_F(Rules, TheSideAPointLayOnInTheDrawingDecides) {
  // A point on a line and a circle: the intersection on its drawn side.
  const ParHandle l = mkLine(-5, 0, 5, 0), k = mkCircle(0, 0, 2);
  for (double side : {-1.0, 1.0}) {
    // The line y = 0 meets the circle at (-2, 0) and (2, 0). The drawn point is near one of them
    // but on neither curve, so only its side can select the answer.
    const ParHandle p = mkPoint(side * 1.5, 0.1);
    ASSERT_EQ(runRule(p, 2, {l, k}, {{}, {}}), ParResult::Ok);
    EXPECT_NEAR(P(p)->solved[0], side * 2, 1e-12) << side;
  }
  // Two distances: above or below the line between the two points.
  const ParHandle q1 = mkPoint(0, 0), q2 = mkPoint(4, 0);
  for (double side : {-1.0, 1.0}) {
    const ParHandle p = mkPoint(2, side);
    // Since 2² + 2² = 8, both (2, 2) and (2, -2) are the right distance from the two points, and
    // the drawn y of 1 or -1 picks between them.
    ASSERT_EQ(runRule(p, 7, {q1, q2}, {{std::sqrt(8.0)}, {std::sqrt(8.0)}}), ParResult::Ok);
    EXPECT_NEAR(P(p)->solved[1], side * 2, 1e-12) << side;
  }
}

TEST_F(Rules, EveryRuleTypeIsSeenFromItsTablesNodeType) {
  for (int16_t nodeType : {kParPoint, kParLine, kParCircle, kParRigid}) {
    const ParRule* t = parRuleTable(nodeType);
    ASSERT_NE(t, nullptr);
    int rules = 0;
    for (; t->fn; ++t, ++rules)
      for (int16_t type : t->types) {
        // A zero type ends the list of a rule that uses fewer constraints than the array holds.
        if (!type) break;
        const ParTypeInfo& info = kParTypes[type];
        EXPECT_EQ(info.firstNode, nodeType) << "type " << type;
      }
    // The table sizes are pinned because the tests name rules by their index: a rule that is added
    // or removed must be matched here, and the indexes passed to runRule checked again.
    EXPECT_EQ(rules, nodeType == kParPoint ? 9 : nodeType == kParLine ? 16 : nodeType == kParCircle ? 14 : 1);
  }
  EXPECT_EQ(parRuleTable(4), nullptr);
  // The rigid rule waits for the rigid groups.
  ParHandle h;
  newRecord(sizeof(ParRigid), kParRigid, parClasses.ppoint, &h);
  EXPECT_EQ(runRule(h, 0, {mkPoint(0, 0), mkPoint(1, 0)}, {{}, {}}), ParResult::NoRule);
}

TEST_F(Rules, APointInARigidGroupTakesItsMembersSolvedPosition) {
  ParHandle h;
  auto* r = reinterpret_cast<ParRigid*>(newRecord(sizeof(ParRigid), kParRigid, parClasses.ppoint, &h));
  const ParHandle a = mkPoint(0, 0), b = mkPoint(1, 0), stranger = mkPoint(5, 5);
  // The record is looked up again by its handle, so the pointer taken before the mkPoint calls is
  // not relied on after the store has grown.
  r = parRigid(h);
  uAllocT(&r->members, &r->memberCap, 2);
  // Solved positions are stored as x, y pairs in member order, so two members need four doubles.
  // Member 1, which is b, has its pair at indexes 2 and 3.
  uAllocT(&r->memberSolved, &r->memberSolvedCap, 4);
  r->memberCount = 2;
  r->members[0] = a, r->members[1] = b;
  r->memberSolved[2] = 7, r->memberSolved[3] = 8;
  EXPECT_EQ(runRule(b, 8, {h}, {{}}), ParResult::Ok);
  EXPECT_EQ(P(b)->solved[0], 7);
  EXPECT_EQ(P(b)->solved[1], 8);
  // A point that is not among the members gets no position from the group, and the rule reports
  // that it does not apply.
  EXPECT_EQ(runRule(stranger, 8, {h}, {{}}), ParResult::NoRule);
  uFree(&r->members);
  uFree(&r->memberSolved);
}

TEST_F(Rules, AmbiguityIsACodeWhateverItsTranslation) {
  const XlatePair pairs[] = {{"evaluation is ambiguous\r", "mehrdeutig\r"}, {"no rule worked\r", "keine Regel\r"}};
  // The pairs are loaded before parRulesInit so that the texts can be found in translation. The
  // keys must match the English texts exactly, including the closing carriage return.
  translateLoadPairs(pairs);
  parRulesInit();
  EXPECT_STREQ(parResultText(ParResult::Ambiguous), "mehrdeutig\r");
  EXPECT_STREQ(parResultKey(ParResult::Ambiguous), "evaluation is ambiguous\r");
  // A text without a loaded pair stays in English.
  EXPECT_STREQ(parResultText(ParResult::PointsColinear), "Cannot generate circle - 3 points colinear\r");
  const ParHandle p = mkPoint(0, 0), c1 = mkCircle(2, 2, 3), c2 = mkCircle(2, 2, 3);
  EXPECT_EQ(runRule(p, 3, {c1, c2}, {{}, {}}), ParResult::Ambiguous);
  parRulesClose();
  translateClose();
  // These two named blocks are still held after translateClose, so the test fetches each one and
  // frees it. The last check then shows that the texts are back in English, although a pair for
  // that one had been loaded.
  for (const char* block : {"xlate-str", "xlate-buf"}) {
    void* data = nullptr;
    int32_t size = 0;
    translateSeams.getBlock(block, &data, &size);
    uFree(&data);
  }
  EXPECT_STREQ(parResultText(ParResult::NoRule), "no rule worked\r");
}

// ---- Checks at their tolerances ----

void setNormal(ParHandle l, double nx, double ny, double c) {
  // A solved line is nx·x + ny·y + c = 0. Callers pass a normal of unit length, so that c is a
  // true distance: (0, 1, -2) is the line y = 2.
  double* s = L(l)->solved;
  s[0] = nx, s[1] = ny, s[2] = c;
}
double deg(double d) { return d * kPi / 180; }

struct CheckCase {
  int16_t type;
  double tol;
  // Makes the node, the other node and the values with the measured
  // quantity off by d; returns the check's answer.
  std::function<int(double d)> run;
};

// Runs a single check directly, without placing anything by a rule. At most four values fit,
// unused references stay zeroed, and other is 0 for constraints on one node.
int check(int16_t type, ParHandle node, ParHandle other, const std::vector<double>& values) {
  ParValueRef refs[4] = {};
  for (size_t i = 0; i < values.size(); ++i) refs[i] = val(values[i]);
  return parCheckFor(type)(parNode(node), parNode(other), refs);
}

// The drawn line is the same for every call and only the solved one is replaced, so differences
// between cases come from the solved values alone.
ParHandle lineAt(double nx, double ny, double c) {
  const ParHandle l = mkLine(0, 0, 1, 0);
  setNormal(l, nx, ny, c);
  return l;
}

TEST_F(Rules, EachCheckHoldsJustInsideItsToleranceAndFailsJustOutside) {
  // Most rows shift one coordinate or angle by d. Type 4 moves the point by d/2 along both axes:
  // the straight distance is about 0.71·d, but the offsets add up to d, so the row expects the
  // limit to apply to that sum. Type 6 has one row for the angle and one for the position, with
  // (0, 2, -2) describing the same line as (0, 1, -1). Type 21 covers outer contact at 1 + 2 = 3
  // and inner contact at 2 - 1 = 1.
  const CheckCase cases[] = {
      {1, kEps, [](double d) { return check(1, mkPoint(3 + d, 4), 0, {3, 4}); }},
      {2, kEps, [](double d) { return check(2, mkPoint(1, d), mkLine(0, 0, 5, 0), {}); }},
      {3, kEps, [](double d) { return check(3, mkPoint(2 + d, 0), mkCircle(0, 0, 2), {}); }},
      {4, kEps, [](double d) { return check(4, mkPoint(d / 2, -d / 2), mkCircle(0, 0, 2), {}); }},
      {5, kEps, [](double d) { return check(5, mkPoint(0, 5 + d), mkPoint(0, 0), {-5}); }},
      {6, kDelta, [](double d) { return check(6, lineAt(-std::sin(d), std::cos(d), 0), 0, {0, 2, 0}); }},
      {6, kEps, [](double d) { return check(6, lineAt(0, 1, -1 + d), 0, {0, 2, -2}); }},
      {7, kDelta, [](double d) { return check(7, lineAt(std::sin(d), std::cos(d), 0), 0, {}); }},
      {8, kDelta, [](double d) { return check(8, lineAt(std::cos(d), std::sin(d), 0), 0, {}); }},
      {9, kEps, [](double d) { return check(9, mkLine(0, 0, 5, 0), mkPoint(1, -d), {}); }},
      {10, kEps, [](double d) { return check(10, mkLine(0, 0, 5, 0), mkCircle(0, 2 + d, 2), {}); }},
      {11, kDelta,
       [](double d) { return check(11, lineAt(std::sin(deg(30) + d), std::cos(deg(30) + d), 0), 0, {30, 1}); }},
      {12, kDelta,
       [](double d) { return check(12, lineAt(-std::sin(deg(30) + d), std::cos(deg(30) + d), 0), 0, {30, 0}); }},
      {13, kDelta,
       [](double d) {
         double n[2];
         // parRotate takes degrees while d is in radians, so d is divided by the radians in one
         // degree.
         parRotate((const double[]){0, 1}, 40 + d / deg(1), n);
         return check(13, lineAt(0, 1, 0), lineAt(n[0], n[1], 0), {40, 0});
       }},
      {14, kDelta,
       [](double d) {
         // Here the node itself is turned by 40 degrees and the other line stays put, the reverse
         // of the type 13 row.
         double n[2];
         parRotate((const double[]){0, 1}, 40 + d / deg(1), n);
         return check(14, lineAt(n[0], n[1], 0), lineAt(0, 1, 0), {40, 0});
       }},
      {15, kDelta, [](double d) { return check(15, lineAt(std::sin(d), std::cos(d), 0), lineAt(0, 1, 3), {}); }},
      {16, kEps, [](double d) { return check(16, lineAt(0, 1, -2 - d), lineAt(0, 1, 0), {2}); }},
      {17, kEps, [](double d) { return check(17, mkCircle(0, 0, 2), mkPoint(d, 0), {}); }},
      {18, kEps, [](double d) { return check(18, mkCircle(0, 0, 5 + d), 0, {10, 1}); }},
      {19, kEps, [](double d) { return check(19, mkCircle(0, 0, 2), mkPoint(0, 2 - d), {}); }},
      {20, kEps, [](double d) { return check(20, mkCircle(0, -2 - d, 2), mkLine(0, 0, 5, 0), {}); }},
      {21, kEps, [](double d) { return check(21, mkCircle(0, 0, 1), mkCircle(3 + d, 0, 2), {}); }},
      {21, kEps, [](double d) { return check(21, mkCircle(0, 0, 1), mkCircle(1 + d, 0, 2), {}); }},
  };
  for (const CheckCase& c : cases) {
    // Each run builds new nodes, so the five offsets do not influence one another. Testing both
    // signs shows that the tolerance applies on either side of the exact value, and the factors
    // 0.9 and 1.1 keep rounding from deciding the outcome.
    EXPECT_EQ(c.run(0), 0) << "type " << c.type;
    EXPECT_EQ(c.run(0.9 * c.tol), 0) << "type " << c.type;
    EXPECT_EQ(c.run(-0.9 * c.tol), 0) << "type " << c.type;
    EXPECT_NE(c.run(1.1 * c.tol), 0) << "type " << c.type;
    EXPECT_NE(c.run(-1.1 * c.tol), 0) << "type " << c.type;
  }
  // The rev flag does not take part; rigid membership is never violated.
  EXPECT_EQ(check(11, lineAt(-std::sin(deg(30)), -std::cos(deg(30)), 0), 0, {30, 1}), 0);
  EXPECT_EQ(check(22, mkPoint(0, 0), mkPoint(9, 9), {}), 0);
  EXPECT_EQ(check(23, mkPoint(0, 0), mkPoint(9, 9), {}), 0);
  // The types on either side of the valid range 1 to 23 give null, so a caller must test the
  // result before calling it with an unchecked type.
  EXPECT_EQ(parCheckFor(0), nullptr);
  EXPECT_EQ(parCheckFor(24), nullptr);
}

}  // namespace
