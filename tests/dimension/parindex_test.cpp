// The spatial index against the list scans it stands for: random drawings
// full of coincident and nearly coincident points, overlapping collinear
// lines, concentric arcs and dimensions are built once with every listed node
// a candidate and once through the index, and must leave the same store
// (nodes, merges, incidences, tangencies, constraint order, start node); the
// finders must answer what a brute-force search of the lists answers.
#include "dimension/parindex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "tests/dimension/par_sketch.h"

namespace {

using namespace par_testing;
constexpr double kPi = std::numbers::pi;

class ParIndex : public Solver {
 protected:
  // The grid is what is under test: every node is filed from the first.
  void SetUp() override {
    Solver::SetUp();
    scanBelow = parIndexScanBelow;
    parIndexScanBelow = 0;
  }
  void TearDown() override {
    parIndexScanAll = false;
    parIndexScanBelow = scanBelow;
    Solver::TearDown();
  }
  int32_t scanBelow = 0;

  // Builds the sketch from an empty store, scanning the lists or not; the
  // store as text.
  std::string buildWith(const Sketch& s, bool scanAll) {
    paraminit();
    results.clear();
    parIndexScanAll = scanAll;
    const int32_t checked = build(s);
    parIndexScanAll = false;
    std::string out = "check " + std::to_string(checked) + " start " + std::to_string(parSolveState.start) + "\n";
    for (int32_t r : results) out += std::to_string(r) + " ";
    return out + "\n" + storeText();
  }

  static std::string storeText() {
    std::string out;
    char b[400];
    auto chain = [&](ParHandle h) {
      for (ParHandle ch = parNode(h)->firstCons; const ParCons* c = parCons(ch); ch = parSeenFrom(c, h).next)
        out += " c" + std::to_string(ch);
      out += "\n";
    };
    for (ParHandle h = parStore.points; const ParPoint* p = parPoint(h); h = p->n.nextKind) {
      std::snprintf(b, sizeof b, "P%d %a %a f%x v%d:", h, p->drawn[0], p->drawn[1], p->n.flags, p->vertexCount);
      out += b;
      for (int32_t i = 0; i < p->vertexCount; ++i)
        out += " " + std::to_string(reinterpret_cast<uintptr_t>(parPointVertices(const_cast<ParPoint*>(p))[i]));
      chain(h);
    }
    for (ParHandle h = parStore.lines; const ParLine* l = parLine(h); h = l->n.nextKind) {
      std::snprintf(b, sizeof b, "L%d %a %a %a %a %a %a %a f%x:", h, l->p1[0], l->p1[1], l->p2[0], l->p2[1], l->eq[0],
                    l->eq[1], l->eq[2], l->n.flags);
      out += b;
      chain(h);
    }
    for (ParHandle h = parStore.circles; const ParCircle* k = parCircle(h); h = k->n.nextKind) {
      std::snprintf(b, sizeof b, "K%d %a %a %a %a %a f%x:", h, k->centre[0], k->centre[1], k->radius, k->start, k->end,
                    k->n.flags);
      out += b;
      chain(h);
    }
    for (ParHandle ch = parStore.cons; const ParCons* c = parCons(ch); ch = c->next) {
      std::snprintf(b, sizeof b, "C%d t%d %d-%d %d %d %d\n", ch, c->type, c->first, c->second, c->values[0],
                    c->values[1], c->flags);
      out += b;
    }
    for (int32_t i = 0; i < parSolveState.conflictCount; ++i) out += "conflict " + std::to_string(parSolveState.conflicts[i]);
    return out;
  }
};

// The first line where the two texts part, with its number; "" when equal.
std::string firstDifference(const std::string& got, const std::string& want) {
  size_t at = 0;
  for (int line = 1;; ++line) {
    const size_t g = got.find('\n', at), w = want.find('\n', at);
    const std::string a = got.substr(at, g - at), b = want.substr(at, w - at);
    if (a != b || g != w) return "line " + std::to_string(line) + ": " + a + "\n   want: " + b;
    if (g == std::string::npos) return "";
    at = g + 1;
  }
}

// ---- Brute-force searches of the lists ----

ParHandle bruteFindPoint(Pt2 at, uint16_t flags) {
  for (ParHandle h = parStore.points; const ParPoint* p = parPoint(h); h = p->n.nextKind)
    if ((p->n.flags & flags) == flags && parCoincide(p->drawn, at.data())) return h;
  return 0;
}

ParHandle bruteFindLine(Pt2 a, Pt2 b) {
  double eq[3];
  if (!parLineEquation(a.data(), b.data(), eq)) return 0;
  for (ParHandle h = parStore.lines; const ParLine* l = parLine(h); h = l->n.nextKind)
    if (parSameLine(l, a.data(), b.data(), eq)) return h;
  return 0;
}

ParHandle bruteFindCircle(Pt2 c, Pt2 p) {
  for (ParHandle h = parStore.circles; const ParCircle* k = parCircle(h); h = k->n.nextKind)
    if (parCoincide(k->centre, c.data()) && parOnArc(k, p.data())) return h;
  return 0;
}

// ---- Random drawings ----

// Offsets around the tolerance: the same point, just inside, just outside.
constexpr double kNudges[] = {0, 0, 0, 0.0004, -0.0004, 0.00049, -0.0006, 0.00099, -0.00099, 0.00101, -0.0015, 0.003};

struct Drawing {
  std::mt19937 rng;
  double origin[2], step;
  int size;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  double nudge() { return kNudges[pick(std::size(kNudges))]; }
  // A lattice point, nudged or exact.
  Pt2 at(int i, int j, bool exact = false) {
    Pt2 p{origin[0] + i * step, origin[1] + j * step};
    if (!exact) p[0] += nudge(), p[1] += nudge();
    return p;
  }
  Pt2 any(bool exact = false) { return at(pick(size), pick(size), exact); }
};

Sketch randomSketch(uint32_t seed) {
  constexpr double kOrigins[] = {0, 3.5, -250.25, 1e6, -2.5e7};
  constexpr double kSteps[] = {1, 0.5, 10, 0.01};
  Drawing d{std::mt19937(seed), {}, 0, 6};
  d.origin[0] = kOrigins[d.pick(std::size(kOrigins))];
  d.origin[1] = kOrigins[d.pick(std::size(kOrigins))];
  d.step = kSteps[d.pick(std::size(kSteps))];
  Sketch s;
  // Points: lattice points, some of them several times, nudged.
  for (int i = 0; i < 40; ++i) s.points.push_back(d.any(d.pick(3) == 0));
  // Lines between lattice points: along rows and columns they overlap and
  // merge; some are long, some shorter than the tolerance, some of no length.
  for (int i = 0; i < 25; ++i) {
    const int row = d.pick(d.size), a = d.pick(d.size), b = d.pick(d.size);
    switch (d.pick(5)) {
      case 0: s.lines.push_back({d.at(a, row), d.at(b, row)}); break;
      case 1: s.lines.push_back({d.at(row, a), d.at(row, b)}); break;
      case 2: s.lines.push_back({d.at(0, a, true), d.at(d.size - 1, b, true)}); break;
      case 3: {
        const Pt2 p = d.any();
        s.lines.push_back({p, {p[0] + d.nudge(), p[1] + d.nudge()}});
        break;
      }
      default: s.lines.push_back({d.any(), d.any()});
    }
  }
  // Arcs through lattice points, some on the same circle (they merge), some
  // full circles.
  for (int i = 0; i < 6; ++i) {
    const Pt2 c = d.any(true), on = d.any(true);
    const double r = std::hypot(on[0] - c[0], on[1] - c[1]);
    if (!(r > 0)) continue;
    const double from = std::atan2(on[1] - c[1], on[0] - c[0]) - d.pick(3) * kPi / 4;
    const double sweep = d.pick(4) == 0 ? 0 : (1 + d.pick(7)) * kPi / 4;
    s.arcs.push_back({c, r, from, from + sweep});
    if (d.pick(3) == 0) s.arcs.push_back({c, r + d.nudge(), from + sweep / 2, from + sweep + kPi / 3});
    s.points.push_back(c);
    s.points.push_back(on);
  }
  // Dimensions on lattice points: extension lines (some of no length),
  // radius lines, angles and aligned measures.
  for (int i = 0; i < 6; ++i) {
    const Pt2 a = d.any(true), b = d.any(true), place = d.pick(2) ? d.any(true) : a;
    switch (d.pick(4)) {
      case 0: s.dims.push_back({kParDimHorizontal, 2, {place, a, b, {}, {}}}); break;
      case 1: s.dims.push_back({kParDimVertical, 2, {place, a, b, {}, {}}}); break;
      case 2:
        if (!s.arcs.empty()) {
          const Sketch::Arc& k = s.arcs[d.pick(static_cast<int>(s.arcs.size()))];
          const Pt2 on{k.centre[0] + k.radius * std::cos(k.start), k.centre[1] + k.radius * std::sin(k.start)};
          s.dims.push_back({d.pick(2) ? kParDimRadius : kParDimDiameter, 1, {place, k.centre, on, {}, {}}});
        }
        break;
      default:
        if (std::hypot(b[0] - a[0], b[1] - a[1]) > 0) s.dims.push_back(aligned(a, b, 3, d.step));
    }
  }
  return s;
}

// Also where a kind starts to be filed part way through the build.
TEST_F(ParIndex, TheIndexedBuilderLeavesTheStoreTheListScansLeave) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const Sketch s = randomSketch(seed);
    const std::string scanned = buildWith(s, true);
    for (int32_t below : {0, 4, 30}) {
      SCOPED_TRACE(below);
      parIndexScanBelow = below;
      const std::string indexed = buildWith(s, false);
      ASSERT_EQ(firstDifference(indexed, scanned), "");
    }
    // Enough happened for the comparison to mean something.
    EXPECT_GT(countCons(kParPointOnLine), 0);
  }
}

TEST_F(ParIndex, TheFindersAnswerWhatABruteForceSearchAnswers) {
  int found = 0;
  for (uint32_t seed = 100; seed < 130; ++seed) {
    SCOPED_TRACE(seed);
    buildWith(randomSketch(seed), false);
    Drawing d{std::mt19937(seed), {}, 0, 6};
    d.origin[0] = parPoint(parStore.points)->drawn[0];
    d.origin[1] = parPoint(parStore.points)->drawn[1];
    for (double step : {1.0, 0.5, 10.0, 0.01}) {
      d.step = step;
      d.origin[0] = std::round(d.origin[0] / step) * step - 3 * step;
      d.origin[1] = std::round(d.origin[1] / step) * step - 3 * step;
      for (int q = 0; q < 100; ++q) {
        const Pt2 a = d.any(), b = d.any();
        const ParHandle point = parFindPoint(a.data());
        ASSERT_EQ(point, bruteFindPoint(a, 0));
        ASSERT_EQ(parFindUserPoint(a.data()), bruteFindPoint(a, kParUserPoint) ? bruteFindPoint(a, kParUserPoint) : -1);
        ASSERT_EQ(parFindLine(a.data(), b.data()), bruteFindLine(a, b));
        ASSERT_EQ(parFindCircle(a.data(), b.data()), bruteFindCircle(a, b));
        found += point != 0;
      }
    }
  }
  EXPECT_GT(found, 100);
}

// A search for a line takes only lines of nearly its direction: lines turned
// from the query by just under and just over the angle tolerance, either way
// round, reversed, and across the vertical, where the normal's half turn
// starts again, are found as the list scan finds them; alone in their
// direction (looked up by it) and among a crowd of parallel lines elsewhere
// (looked up in the grid).
TEST_F(ParIndex, ALineSearchTakesTheLinesWithinTheAngleToleranceEitherWayRound) {
  constexpr double kTurns[] = {0, 0.5e-5, -0.5e-5, 0.99e-5, -0.99e-5, 1.01e-5, -1.01e-5, 3e-5, -3e-5, kPi, kPi + 0.9e-5};
  int found = 0;
  for (int crowd : {0, 20})
  for (double base : {0.0, kPi / 2, -kPi / 2, kPi / 4, 1.0, kPi - 1e-7})
    for (double turn : kTurns) {
      SCOPED_TRACE(std::to_string(crowd) + " " + std::to_string(base) + " " + std::to_string(turn));
      parCleanup();
      for (int i = 1; i <= crowd; ++i) {
        const Pt2 a{100.0 * i * -std::sin(base), 100.0 * i * std::cos(base)};
        const Pt2 b{a[0] + std::cos(base), a[1] + std::sin(base)};
        ASSERT_NE(parLineMake(a.data(), b.data(), false), 0);
      }
      const Pt2 p{3, -2};
      const Pt2 q{p[0] + 40 * std::cos(base + turn), p[1] + 40 * std::sin(base + turn)};
      ASSERT_NE(parLineMake(p.data(), q.data(), true), 0);
      for (double along : {0.0, 10.0}) {
        const Pt2 a{p[0] + along * std::cos(base), p[1] + along * std::sin(base)};
        const Pt2 b{a[0] + 5 * std::cos(base), a[1] + 5 * std::sin(base)};
        const ParHandle want = bruteFindLine(a, b);
        EXPECT_EQ(parFindLine(a.data(), b.data()), want);
        EXPECT_EQ(parFindLine(b.data(), a.data()), bruteFindLine(b, a));
        found += want != 0;
      }
    }
  // Seven turns lie under the tolerance; the two reversed lines run back
  // from p and miss the far query.
  EXPECT_EQ(found, 2 * 6 * (7 + 5));
}

// Geometry the grid cannot file (not finite, or wider than its coarsest
// cells) and queries wider than the cells hold nodes still find what the list
// scan finds.
TEST_F(ParIndex, UnfiledGeometryAndWideQueries) {
  constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const Sketch s{{{nan, 0}, {inf, 1}, {0, 0}, {1e300, 1e300}, {-1e300, 1e300}, {1e17, 0}, {1e17 + 64, 0}, {5, 5}},
                 {{Pt2{-1e300, 1e300}, Pt2{1e300, 1e300}},
                  {Pt2{0, 0}, Pt2{1e17, 0}},
                  {Pt2{0, 0}, Pt2{inf, 0}},
                  {Pt2{1e17, 0}, Pt2{1e17 + 64, 0}},
                  {Pt2{-1, 5}, Pt2{11, 5}}},
                 {{{0, 0}, 1e18, 0, 0}, {{5, 5}, inf, 0, 1}, {{5, 0}, 5, kPi / 2, kPi}},
                 {}};
  const std::string indexed = buildWith(s, false);
  EXPECT_EQ(firstDifference(indexed, buildWith(s, true)), "");
  // A query spanning the whole drawing.
  const Pt2 far{-1e301, -1e301}, farther{1e301, 1e301};
  EXPECT_EQ(parFindLine(far.data(), farther.data()), bruteFindLine(far, farther));
  EXPECT_EQ(parFindLine(Pt2{-1e300, 1e300}.data(), Pt2{0, 1e300}.data()), bruteFindLine({-1e300, 1e300}, {0, 1e300}));
  EXPECT_EQ(parFindPoint(Pt2{1e17 + 64, 0}.data()), bruteFindPoint({1e17 + 64, 0}, 0));
  EXPECT_EQ(parFindPoint(Pt2{nan, 0}.data()), 0);
  EXPECT_EQ(parFindCircle(Pt2{0, 0}.data(), Pt2{1e18, 0}.data()), bruteFindCircle({0, 0}, {1e18, 0}));
}

// Far from the origin a short segment's equation is coarser than the
// tolerance: the list scan puts points on it that lie well off it, and the
// index must offer them too. The points are found as the check tests them.
TEST_F(ParIndex, PointsAShortFarSegmentsCoarseEquationTakes) {
  Sketch s;
  for (int k = 0; k < 40 && s.points.size() < 8; ++k) {
    const double a = 0.37 * k, len = 1e-5 * (1 + k % 7);
    const Pt2 p{1e6 + 10.0 * k, 2e6 - 3.0 * k}, q{p[0] + len * std::cos(a), p[1] + len * std::sin(a)};
    parCleanup();
    const ParLine* l = parLine(parLineMake(p.data(), q.data(), false));
    ASSERT_NE(l, nullptr);
    const double* e = l->eq;
    for (double d = 0.004; d < 20; d *= 1.0001) {
      const double x = p[0] + d * e[0], y = p[1] + d * e[1];
      if (std::fabs(e[0] * x + e[1] * y + e[2]) < kParDistTol &&
          std::fabs((x - l->p1[0]) * e[1] - (y - l->p1[1]) * e[0]) < kParDistTol) {
        s.lines.push_back({p, q});
        s.points.push_back({x, y});
        break;
      }
    }
  }
  ASSERT_FALSE(s.points.empty());  // the case this is about arises
  const std::string scanned = buildWith(s, true);
  EXPECT_EQ(countCons(kParPointOnLine), static_cast<int>(s.points.size()));
  EXPECT_EQ(firstDifference(buildWith(s, false), scanned), "");
}

// A line that grows by absorbing one line can then reach lines its drawn
// segment did not: here A and B lie too far apart to merge, the new line
// takes A, tilts, and then lies on B too.
TEST_F(ParIndex, AGrowingLineAbsorbsWhatItReachesOnlyOnceGrown) {
  const double b1[2] = {14000, -0.00001}, b2[2] = {13990, -0.00001}, a1[2] = {9000, 0.001}, a2[2] = {15020, 0.001};
  const double l1[2] = {15000, 0.0001}, l2[2] = {15050, 0.0001};
  for (bool scanAll : {true, false}) {
    SCOPED_TRACE(scanAll);
    parCleanup();
    parIndexScanAll = scanAll;
    ASSERT_NE(parLineMake(b1, b2, false), 0);
    ASSERT_NE(parLineMake(a1, a2, false), 0);
    ASSERT_NE(parLine(parStore.lines)->n.nextKind, 0);  // A did not take B
    const ParHandle l = parLineMake(l1, l2, false);
    EXPECT_EQ(parStore.lines, l);
    EXPECT_EQ(parLine(l)->n.nextKind, 0);
    EXPECT_EQ(parLine(l)->p1[0], 9000);
    EXPECT_EQ(parLine(l)->p2[0], 15050);
  }
}

// Nodes leave the index with their list: an absorbed line, a freed placement
// point, and records that take their handles afterwards are never answered
// in their place.
TEST_F(ParIndex, NodesOffTheListsAreNoCandidates) {
  const double a[2] = {0, 0}, b[2] = {2, 0}, c[2] = {1, 0}, e[2] = {3, 0};
  const ParHandle first = parLineMake(a, b, false);
  const ParHandle merged = parLineMake(c, e, false);
  EXPECT_EQ(parLine(first), nullptr);
  EXPECT_EQ(parFindLine(a, c), merged);
  // The freed handle is reused by a point far away; no line answers there.
  const double far[2] = {50, 50};
  EXPECT_EQ(parPointAt(far, nullptr), first);
  EXPECT_EQ(parFindLine(a, c), merged);
  const ParNear* near;
  EXPECT_EQ(parIndexNear(kParPoint, a, a, &near), 0);
  ASSERT_EQ(parIndexNear(kParPoint, far, far, &near), 1);
  EXPECT_EQ(near[0].node, first);
  parUnlinkNode(first);
  EXPECT_EQ(parFindPoint(far), 0);
  EXPECT_EQ(parIndexNear(kParPoint, far, far, &near), 0);
  parHandleFree(first);
}

}  // namespace
