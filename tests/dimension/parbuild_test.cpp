// The builder: extension lines and dimension constraints, the geometric
// check, the start node, the trace; and whole sketches solved against their
// closed forms.
#include "dimension/parbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "tests/dimension/par_sketch.h"

namespace {

using namespace par_testing;
constexpr double kPi = std::numbers::pi;

using Build = Solver;

// One sketch and the checks on what the builder made of it. The sketch lists its points, lines,
// circles and dimensions in that order. The checks get the fixture for its recorded results and
// read the rest from the global store.
struct BuildCase {
  const char* name;
  Sketch sketch;
  std::function<void(Build&)> expect;
};

ParHandle lineAt(Pt2 p, Pt2 q) { return parFindLine(p.data(), q.data()); }

TEST_F(Build, EdgeCasesOfTheBuilder) {
  const BuildCase cases[] = {
      {"zero-length extension lines of a horizontal measure",
       {{{0, 0}, {5, 0}}, {{Pt2{0, 0}, Pt2{5, 0}}}, {}, {{kParDimHorizontal, 5, {Pt2{2.5, 0}, {0, 0}, {5, 0}, {}, {}}}}},
       [](Build& t) {
         // A line's equation is a x + b y + c = 0, so a y coefficient near 0 means a vertical
         // line. For the point (5, 0) the lookup goes through (5, 0) and (5, 1), although the
         // dimension gives no extension line a length.
         for (Pt2 p : {Pt2{0, 0}, Pt2{5, 0}}) {
           const ParLine* l = parLine(lineAt(p, {p[0], p[1] + 1}));
           ASSERT_NE(l, nullptr);
           EXPECT_LT(std::fabs(l->eq[1]), kParAngleTol);
         }
         EXPECT_EQ(countCons(kParLineDist), 1);
         EXPECT_EQ(t.results[1], 0);
       }},
      {"an angle between parallel lines",
       {{{0, 0}, {5, 0}, {0, 1}, {5, 1}},
        {{Pt2{0, 0}, Pt2{5, 0}}, {Pt2{0, 1}, Pt2{5, 1}}},
        {},
        {{kParDimAngle, 30, {Pt2{6, 0.5}, {5, 0}, {5, 1}, {0, 0}, {0, 1}}}}},
       [](Build& t) {
         // Both legs are horizontal, one on y = 0 and one on y = 1. The angle constraint is stored
         // all the same, but the second recorded result is 1 where the other measures checked here
         // record 0.
         EXPECT_EQ(countCons(kParAngleCcwTo), 1);
         EXPECT_EQ(t.results[1], 1);
       }},
      {"an aligned measure of a slanted segment",
       {{{0, 0}, {3, 4}}, {{Pt2{0, 0}, Pt2{3, 4}}}, {}, {aligned({0, 0}, {3, 4}, 5)}},
       [](Build& t) {
         // The measure runs along the segment, so 5 is both the distance of the points (a 3-4-5
         // triangle) and the distance of the extension lines. Both constraints are made.
         EXPECT_EQ(countCons(kParPointDist), 1);
         EXPECT_EQ(countCons(kParLineDist), 1);
         EXPECT_EQ(t.results[1], 0);
       }},
      {"a horizontal measure of a slanted segment",
       {{{0, 0}, {3, 4}}, {{Pt2{0, 0}, Pt2{3, 4}}}, {}, {{kParDimLinear, 3, {Pt2{1.5, 6}, {0, 0}, {3, 4}, {0, 6}, {3, 6}}}}},
       [](Build&) {
         // Here 3 is the horizontal extent while the points are 5 apart, so a point distance would
         // be wrong and the extension lines alone carry the value.
         EXPECT_EQ(countCons(kParPointDist), 0);
         EXPECT_EQ(countCons(kParLineDist), 1);
       }},
      {"a free seam point is pinned",
       {{{0, 0}, {2, 0}}, {}, {{{0, 0}, 2, 0, 0}}, {}},
       [](Build&) {
         // Start and end are both 0, so the full circle has its seam at (2, 0), a point nothing
         // else holds. A horizontal construction line through the centre and the seam takes up
         // that freedom, hence two points on one line.
         EXPECT_EQ(countCons(kParHorizontal), 1);
         EXPECT_EQ(countCons(kParPointOnLine), 2);
         const ParLine* l = parLine(parStore.lines);
         ASSERT_NE(l, nullptr);
         EXPECT_TRUE(l->n.flags & kParConstruction);
       }},
      {"a constrained seam point is only re-angled",
       {{{0, 0}, {0, 2}, {3, 2}}, {{Pt2{0, 2}, Pt2{3, 2}}}, {{{0, 0}, 2, kPi / 2, kPi / 2}}, {}},
       [](Build&) {
         // The seam at angle pi/2 is (0, 2), already the end of a drawn line. No construction line
         // is added; the arc is restated as 0 to 2 pi instead.
         EXPECT_EQ(countCons(kParPointOnLine), 2);  // the seam and the end of the line
         const ParCircle* k = parCircle(parStore.circles);
         EXPECT_EQ(k->start, 0);
         EXPECT_EQ(k->end, 2 * kPi);
         for (ParHandle h = parStore.lines; ParLine* l = parLine(h); h = l->n.nextKind)
           EXPECT_FALSE(l->n.flags & kParConstruction);
       }},
      {"a point 0.002 beyond the end is not on the segment",
       {{{0, 0}, {1, 0}, {1.002, 0}, {0.5, 0.0009}}, {{Pt2{0, 0}, Pt2{1, 0}}}, {}, {}},
       [](Build&) {
         // A first constraint of 0 means that the point has none. The second point is 0.0009 off
         // the middle of the segment and still counts as on it.
         EXPECT_EQ(parPoint(parFindPoint(Pt2{1.002, 0}.data()))->n.firstCons, 0);
         EXPECT_NE(parPoint(parFindPoint(Pt2{0.5, 0.0009}.data()))->n.firstCons, 0);
       }},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the store and the recorded results must both be emptied or a
    // case would count what the one before it left.
    paraminit();
    results.clear();
    build(c.sketch);
    c.expect(*this);
  }
}

TEST_F(Build, TheStartNodeIsAtTheOriginElseTheNewestPoint) {
  // The origin stands in the middle of the list, so neither the first nor the last point could
  // pass for it by position.
  Sketch s{{{1, 1}, {0, 0}, {2, 2}}, {}, {}, {}};
  ASSERT_EQ(build(s), 0);
  EXPECT_EQ(parSolveState.start, parFindPoint(Pt2{0, 0}.data()));
  paraminit();
  s.points = {{1, 1}, {2, 2}};
  ASSERT_EQ(build(s), 0);
  EXPECT_EQ(parSolveState.start, parFindPoint(Pt2{2, 2}.data()));
  paraminit();
  // With the reference point moved to (1, 1), the oldest point is the start node and the newest,
  // (2, 2), no longer wins.
  parSetRefPoint(1, 1, 0);
  ASSERT_EQ(build(s), 0);
  EXPECT_EQ(parSolveState.start, parFindPoint(Pt2{1, 1}.data()));
  paraminit();
  EXPECT_EQ(parCheckGeometryAtRef(), 1);  // no points
}

TEST_F(Build, UnknownKindsAreRefused) {
  GObj* d = dimension(9, "1");
  held.push_back(d);
  const double p[2] = {0, 0};
  const double* const pts[5] = {p, p, p, p, p};
  EXPECT_EQ(paramDimen1(9, d, pts), 1);
  EXPECT_EQ(paramDimen2(0, d, pts), 1);
}

// A text point on a point that another aligned measure measures: in either
// order the store stays consistent, also when handles are reused afterwards.
TEST_F(Build, APlacementPointOnAMeasuredPointLeavesTheStoreConsistent) {
  for (bool measuredFirst : {true, false}) {
    SCOPED_TRACE(measuredFirst);
    paraminit();
    Sketch s{{{0, 0}, {4, 0}, {4, 3}}, {}, {}, {}};
    const Sketch::Dim measure = aligned({0, 0}, {4, 0}, 4);
    // The text sits at (4, 0), the far end of the aligned measure, and both measured points are
    // the same (4, 3).
    const Sketch::Dim text = {kParDimVertical, 3, {Pt2{4, 0}, {4, 3}, {4, 3}, {}, {}}};
    s.dims = measuredFirst ? std::vector{measure, text} : std::vector{text, measure};
    build(s);
    for (ParHandle ch = parStore.cons; ParCons* c = parCons(ch); ch = c->next) {
      EXPECT_NE(parNode(c->first), nullptr);
      // A constraint on a single node is added with 0 as its second node, so the second is looked
      // up only where rev is set.
      if (c->rev) EXPECT_NE(parNode(c->second), nullptr);
    }
    const ParPoint* b = parPoint(parFindPoint(Pt2{4, 0}.data()));
    // The order decides what becomes of the shared point: measured first, it stays but is no user
    // point; placed first, it is gone at the end. The walk above must hold either way.
    if (measuredFirst) {
      ASSERT_NE(b, nullptr);
      EXPECT_FALSE(b->n.flags & kParUserPoint);
    } else {
      EXPECT_EQ(b, nullptr);
    }
    // New records take the freed handles; every chain still names nodes.
    for (int i = 0; i < 4; ++i) {
      const double p[2] = {10.0 + i, 10}, q[2] = {11.0 + i, 12};
      parLineMake(p, q, false);
    }
    // A node that exists is no longer proof enough: a stale handle could now name one of the new
    // lines. The node's type must also be the one that the constraint's type expects first.
    for (ParHandle ch = parStore.cons; ParCons* c = parCons(ch); ch = c->next) {
      const ParNode* f = parNode(c->first);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->type, kParTypes[c->type].firstNode);
    }
    parPresolve(record, this);
  }
}

TEST_F(Build, ARectanglesTraceIsAScriptOfTheProblem) {
  // Static, so that the lambda below can use it without a capture. It outlives the test, so it is
  // cleared first.
  static std::string out;
  out.clear();
  parSeams.trace = [](const char* text) { out += text; };
  parSeams.tracing = [] { return true; };
  Sketch s{{{0, 0}, {4, 0}, {4, 2}, {0, 2}},
           {{Pt2{0, 0}, Pt2{4, 0}}, {Pt2{4, 0}, Pt2{4, 2}}, {Pt2{4, 2}, Pt2{0, 2}}, {Pt2{0, 2}, Pt2{0, 0}}},
           {},
           {{kParDimHorizontal, 4.5, {Pt2{2, -1}, {0, 0}, {4, 0}, {}, {}}},
            {kParDimVertical, 2.5, {Pt2{5, 1}, {4, 0}, {4, 2}, {}, {}}}}};
  ASSERT_EQ(solve(s), 0);
  // Operands come before their operator. A point gives its position and its vertex in hexadecimal
  // (16#10 is 16); a dimension gives its kind, its value and five points, unused ones as 0 0. The
  // first pass over all dimensions ends before the second begins.
  const std::string golden =
      "0 0 16#10 ppoint\n"
      "4 0 16#20 ppoint\n"
      "4 2 16#30 ppoint\n"
      "0 2 16#40 ppoint\n"
      " 0 0 4 0 pline\n"
      " 4 0 4 2 pline\n"
      " 4 2 0 2 pline\n"
      " 0 2 0 0 pline\n"
      "1 4.5 mkvalue 2 -1 0 0 4 0 0 0 0 0 pdimen1\n"
      "2 2.5 mkvalue 5 1 4 0 4 2 0 0 0 0 pdimen1\n"
      "1 4.5 mkvalue 2 -1 0 0 4 0 0 0 0 0 pdimen2\n"
      "2 2.5 mkvalue 5 1 4 0 4 2 0 0 0 0 pdimen2\n"
      "pcheck\n"
      "presolve\n";
  EXPECT_EQ(out, golden);
}

// An interrupt at the check ends it with 1 and resets the store; every later
// step answers 1 until paraminit.
TEST_F(Build, AnInterruptDuringTheCheckEndsTheResolve) {
  static int polls;
  polls = 0;
  objSeams.checkAttn = [] { return ++polls == 6; };  // four points and a line, then the check
  Sketch s{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, {{Pt2{0, 0}, Pt2{4, 0}}}, {}, {}};
  EXPECT_EQ(build(s), 1);
  EXPECT_EQ(parStore.points, 0);
  GObj* d = dimension(kParDimLinear, "1");
  held.push_back(d);
  const double* const pts[5] = {s.points[0].data(), s.points[0].data(), s.points[1].data(), s.points[2].data(),
                                s.points[3].data()};
  EXPECT_EQ(paramDimen1(kParDimLinear, d, pts), 1);
  EXPECT_EQ(paramDimen2(kParDimLinear, d, pts), 1);
  EXPECT_EQ(parPresolve(record, this), 1);
  // The count has not moved since the sixth poll, so the three refusals above come from the
  // remembered interrupt and not from asking again.
  EXPECT_EQ(polls, 6);
  paraminit();
  objSeams.checkAttn = [] { return false; };
  EXPECT_EQ(build(s), 0);
}

// ---- Closed forms ----

void expectAt(Build& t, Pt2 drawn, Pt2 want, double tol = 1e-9) {
  // A point is looked up by where it was drawn, so callers name it by its old coordinates even
  // after the solve has moved it.
  const Pt2 got = t.solvedAt(drawn);
  EXPECT_NEAR(got[0], want[0], tol) << drawn[0] << "," << drawn[1];
  EXPECT_NEAR(got[1], want[1], tol) << drawn[0] << "," << drawn[1];
}

TEST_F(Build, ATriangleFromThreeDistances) {
  const Pt2 a{0, 0}, b{5, 0}, c{2, 3};
  Sketch s{{a, b, c}, {{a, b}, {b, c}, {c, a}}, {}, {aligned(a, b, 6, -1), aligned(b, c, 5), aligned(c, a, 4)}};
  ASSERT_EQ(solve(s), 0);
  EXPECT_EQ(parSolveState.conflictCount, 0);
  // c: 4 from a, 5 from b, on the drawn side.
  const double x = (36 + 16 - 25) / 12.0, y = std::sqrt(16 - x * x);
  // The start node a stays at the origin and b on the x axis. The law of cosines gives c as x = 27
  // / 12 = 2.25 and y about 3.307.
  expectAt(*this, a, {0, 0});
  expectAt(*this, b, {6, 0});
  expectAt(*this, c, {x, y});
  // One entry for each corner, a included although it did not move.
  EXPECT_EQ(applied.size(), 3u);
}

TEST_F(Build, ARectangleWithTwoDimensions) {
  Sketch s{{{0, 0}, {4, 0}, {4, 2}, {0, 2}},
           {{Pt2{0, 0}, Pt2{4, 0}}, {Pt2{4, 0}, Pt2{4, 2}}, {Pt2{4, 2}, Pt2{0, 2}}, {Pt2{0, 2}, Pt2{0, 0}}},
           {},
           {{kParDimHorizontal, 4.5, {Pt2{2, -1}, {0, 0}, {4, 0}, {}, {}}},
            {kParDimVertical, 2.5, {Pt2{5, 1}, {4, 0}, {4, 2}, {}, {}}}}};
  ASSERT_EQ(solve(s), 0);
  EXPECT_EQ(parSolveState.conflictCount, 0);
  expectAt(*this, {0, 0}, {0, 0});
  expectAt(*this, {4, 0}, {4.5, 0});
  expectAt(*this, {4, 2}, {4.5, 2.5});
  expectAt(*this, {0, 2}, {0, 2.5});
  // Vertex 2 belongs to the third point, (4, 2). What is handed to the model is compared exactly,
  // without the tolerance used above.
  EXPECT_EQ(applied.at(sketchVertex(2)), (Pt2{4.5, 2.5}));
}

TEST_F(Build, ATriangleWithA30DegreeAngle) {
  // a at the origin, b along the x axis, c at 30 degrees from a. The angle
  // turns its first leg, from the point m2 on ac to c, counter-clockwise from
  // its second, from m1 on ab to b; the shorter leg keeps its length.
  const Pt2 a{0, 0}, b{6, 0}, c{3.3, 2.2}, m1{2, 0}, m2{1.5, 1};
  Sketch s{{a, b, c, m2},
           {{a, b}, {b, c}, {c, a}},
           {},
           {aligned(a, b, 6, -1), aligned(a, c, 4), {kParDimAngle, 30, {Pt2{3, 1}, m2, m1, c, b}}}};
  ASSERT_EQ(solve(s), 0);
  EXPECT_EQ(parSolveState.conflictCount, 0);
  expectAt(*this, b, {6, 0});
  // Drawn at about 33.7 degrees, c turns to 30 and its distance from a becomes 4, which gives
  // about (3.464, 2).
  expectAt(*this, c, {4 * std::cos(kPi / 6), 4 * std::sin(kPi / 6)});
}

TEST_F(Build, ARoundedCornerWithRadiusAndTangencies) {
  // A corner at (10, 0) rounded by a quarter arc of radius 2, sized to 3.
  const Pt2 a{0, 0}, t1{8, 0}, t2{10, 2}, e{10, 10}, k{8, 2};
  Sketch s{{a, t1, t2, e, k},
           {{a, t1}, {t2, e}},
           {{k, 2, -kPi / 2, 0}},
           {{kParDimRadius, 3, {Pt2{9, 1}, k, t1, {}, {}}},
            {kParDimHorizontal, 10, {Pt2{5, -2}, a, e, {}, {}}},
            {kParDimVertical, 10, {Pt2{-2, 5}, a, e, {}, {}}}}};
  ASSERT_EQ(solve(s), 0);
  EXPECT_EQ(parSolveState.conflictCount, 0);
  // The sketch states no tangency; both come from the arc's ends at t1 and t2, where it runs
  // smoothly into the lines.
  EXPECT_EQ(countCons(kParLineTangent), 2);
  // The two dimensions of 10 keep e, and with it the sharp corner at (10, 0), in place. A radius
  // of 3 then puts the centre 3 in from both lines, at (7, 3), and the arc's ends straight below
  // and beside it.
  expectAt(*this, e, {10, 10});
  expectAt(*this, t1, {7, 0});
  expectAt(*this, t2, {10, 3});
  expectAt(*this, k, {7, 3});
}

}  // namespace
