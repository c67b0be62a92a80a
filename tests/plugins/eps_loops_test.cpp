// The EPS writer's loop builder over lines, arcs, circles and splines made
// in this process: which ends meet, the loops of a boundary and their
// nesting (against GEOS on random nested shapes), one loop as a chain, any
// curves joined into paths, and the direction of a chain.
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "model/group.h"
#include "plugins/EpsExport/epsends.h"
#include "plugins/EpsExport/epsloops.h"
#include "tests/freeform/splclass_testing.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
using P = std::array<double, 2>;

// The log goes to vwdraw_testing::logged, which the world clears as it
// starts.
std::string& printed() { return vwdraw_testing::logged; }

class EpsLoops : public splclass_testing::SplineWorld {
 protected:
  // The fixture holds a count of each curve, so that the groups the builder
  // makes and frees leave it alive.
  static GObj* held(GObj* o) {
    objRef(o);
    return o;
  }
  GObj* seg(P a, P b) { return held(&line(a[0], a[1], b[0], b[1])->g); }
  // The closed polygon's sides, each from one corner to the next.
  std::vector<GObj*> polygon(const std::vector<P>& corners) {
    std::vector<GObj*> out;
    for (size_t i = 0; i < corners.size(); ++i) out.push_back(seg(corners[i], corners[(i + 1) % corners.size()]));
    return out;
  }
  std::vector<GObj*> square(double x, double y, double size, bool ccw = true) {
    std::vector<P> c = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (!ccw) std::reverse(c.begin(), c.end());
    return polygon(c);
  }
  GObj* circle(P centre, double r, bool ccw = true) {
    const double c[3] = {centre[0], centre[1], 0}, p[3] = {centre[0] + r, centre[1], 0}, n[3] = {0, 0, ccw ? 1.0 : -1.0};
    return held(keep(circle2Pt(c, p, n)));
  }
  // The arc about the centre from angle a0 counter-clockwise to a1.
  GObj* arc(P centre, double r, double a0, double a1) {
    const double c[3] = {centre[0], centre[1], 0}, n[3] = {0, 0, 1};
    const double s[3] = {centre[0] + r * std::cos(a0), centre[1] + r * std::sin(a0), 0};
    const double e[3] = {centre[0] + r * std::cos(a1), centre[1] + r * std::sin(a1), 0};
    return held(keep(makeArc(s, c, e, n)));
  }
  // The cubic Bezier span with these control points.
  GObj* bezier(P a, P b, P c, P d) {
    const double x[4] = {a[0], b[0], c[0], d[0]}, y[4] = {a[1], b[1], c[1], d[1]}, z[4] = {};
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    return held(keep(splMakeSplineObj(4, 4, 0, x, y, z, nullptr, knots)));
  }
  static P at(GObj* curve, double t) {
    double p[3] = {0, 0, 0};
    objEvalPt(curve, t, p);
    return {p[0], p[1]};
  }
  static std::vector<GObj*> cat(std::initializer_list<std::vector<GObj*>> parts) {
    std::vector<GObj*> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  static std::set<GObj*> curvesOf(const EpsLoop& loop) {
    std::set<GObj*> out;
    for (const EpsLink& l : loop.path) out.insert(l.curve);
    return out;
  }
  static std::vector<GObj*> membersOf(const Group* g) {
    std::vector<GObj*> out;
    grpForEach(g, [&](GObj* m) {
      out.push_back(m);
      return 0;
    });
    return out;
  }
  // The chain's curves follow one another: each far end is the next entry.
  static void expectConnected(const EpsChain& chain, bool closed, const std::string& what) {
    const size_t n = chain.links.size();
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
      const EpsLink &a = chain.links[i], &b = chain.links[(i + 1) % n];
      const P out = at(a.curve, a.far), in = at(b.curve, 1 - b.far);
      EXPECT_NEAR(out[0], in[0], 0.001) << what << " link " << i;
      EXPECT_NEAR(out[1], in[1], 0.001) << what << " link " << i;
    }
  }
};

// --- Ends and the matcher ----------------------------------------------------------------

TEST_F(EpsLoops, EndsMeetWithinAThousandthInXAndY) {
  struct Case {
    P from, gap;
    bool joins;
  } cases[] = {
      {{1, 0}, {0.0005, 0.0005}, true},   {{1, 0}, {-0.0005, 0.0005}, true}, {{1, 0}, {0.0009, -0.0009}, true},
      {{1, 0}, {0.002, 0.002}, false},    {{1, 0}, {0.002, 0}, false},       {{1, 0}, {0, 0.002}, false},
      {{1, 0}, {0.0011, 0}, false},       {{0.0003, 5}, {-0.0006, 0}, true},  // across the key of zero
      {{-7.00004, 2}, {0.0009, 0}, true}, {{1e6, 1e6}, {0.0008, 0.0008}, true},
  };
  for (const Case& c : cases) {
    const P next = {c.from[0] + c.gap[0], c.from[1] + c.gap[1]};
    // Many ends nearby in x but far in y keep the scans honest.
    std::vector<GObj*> curves = {seg({c.from[0] - 3, c.from[1]}, c.from), seg(next, {next[0] + 2, next[1] + 1})};
    for (int i = 0; i < 30; ++i) curves.push_back(seg({c.from[0] + 0.00003 * i, 100.0 + i}, {c.from[0], 200.0 + i}));
    EpsEnds t;
    epsEndsBuild(&t, curves, epsLineClass());
    std::vector<EpsEndRef> got;
    epsMatchEnds(t, 0, 1, &got);
    const std::vector<EpsEndRef> want = c.joins ? std::vector<EpsEndRef>{{1, 0}} : std::vector<EpsEndRef>{};
    EXPECT_EQ(got, want) << c.from[0] << "," << c.from[1] << " gap " << c.gap[0] << "," << c.gap[1];
  }
}

// The matcher as the key table alone defines it: the halving search, then
// every entry walked down and up until one is out of reach in x.
std::vector<EpsEndRef> walked(const EpsEnds& t, int32_t c, int32_t k) {
  std::vector<EpsEndRef> out;
  const EpsEnd& me = t.at(c, k);
  const double key = std::trunc(me.x * 10000);
  if (!std::isfinite(me.y) || !std::isfinite(key)) return out;
  int32_t lo = 0, hi = static_cast<int32_t>(t.keys.size()) - 1, found = -1;
  while (lo <= hi && found < 0) {
    const int32_t mid = lo + (hi - lo) / 2;
    const double d = t.keys[static_cast<size_t>(mid)].key - key;
    if (d < -9) lo = mid + 1;
    else if (d > 9) hi = mid - 1;
    else found = mid;
  }
  auto offer = [&](const EpsKey& e) {
    const EpsEnd& o = t.at(e.curve, e.end);
    if (!(std::fabs(o.x - me.x) <= 0.001)) return false;
    if (std::fabs(o.y - me.y) <= 0.001 && !t.isUsed(e.curve, 1 - e.end) && !(e.curve == c && e.end == k))
      out.push_back({e.curve, e.end});
    return true;
  };
  if (found < 0) return out;
  for (int32_t i = found; i >= 0 && offer(t.keys[static_cast<size_t>(i)]); --i) {
  }
  for (size_t i = static_cast<size_t>(found) + 1; i < t.keys.size() && offer(t.keys[i]); ++i) {
  }
  return out;
}

// Ends crowded into columns (runs of one key, runs straddling the reach,
// keys either side of zero) and a few used: the matcher, which searches
// whole runs by y, finds what the walk finds, in the walk's order.
TEST_F(EpsLoops, TheMatcherFindsWhatAWalkOfTheKeyTableFinds) {
  const double columns[] = {-7.00004, -0.0003, 0, 0.00049, 1, 1.0004, 1.00095, 1.0011, 1.002, 5};
  const double rows[] = {0, 0.0005, 0.0012, 1, 1.0009, 3};
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    auto pick = [&](const auto& from) { return from[rng() % std::size(from)]; };
    std::uniform_real_distribution<double> jitter(-0.00004, 0.00004);
    std::vector<GObj*> curves;
    for (int i = 0; i < 400; ++i)
      curves.push_back(seg({pick(columns) + (rng() % 2 ? jitter(rng) : 0), pick(rows) + jitter(rng)},
                           {pick(columns) + jitter(rng), pick(rows) + (rng() % 2 ? jitter(rng) : 0)}));
    EpsEnds t;
    epsEndsBuild(&t, curves, epsLineClass());
    for (int32_t c = 0; c < t.count(); ++c)
      if (rng() % 7 == 0) t.use(c, static_cast<int32_t>(rng() % 2));
    std::vector<EpsEndRef> got;
    size_t matched = 0;
    for (int32_t c = 0; c < t.count(); ++c)
      for (int32_t k = 0; k < 2; ++k) {
        epsMatchEnds(t, c, k, &got);
        const std::vector<EpsEndRef> want = walked(t, c, k);
        matched += want.size();
        ASSERT_EQ(got, want) << "seed " << seed << " end " << c << "," << k;
      }
    EXPECT_GT(matched, 1000u) << "the ends crowd enough to meet often";
  }
}

TEST_F(EpsLoops, TheTablesHoldPointsDirectionsAndSortedKeys) {
  GObj* l = seg({2, 1}, {5, 5});
  GObj* a = arc({0, 0}, 1, 0, std::numbers::pi / 2);
  EpsEnds t;
  epsEndsBuild(&t, {a, l, l}, epsLineClass());
  EXPECT_EQ(t.isLine, (std::vector<uint8_t>{0, 1, 1}));
  // A line's directions are its whole span; another curve's a hundred
  // times a thousandth of its parameter.
  EXPECT_DOUBLE_EQ(t.at(1, 0).dx, 3);
  EXPECT_DOUBLE_EQ(t.at(1, 0).dy, 4);
  EXPECT_DOUBLE_EQ(t.at(1, 1).dx, -3);
  EXPECT_DOUBLE_EQ(t.at(1, 1).dy, -4);
  EXPECT_NEAR(t.at(0, 0).x, 1, 1e-12);
  EXPECT_NEAR(t.at(0, 1).y, 1, 1e-12);
  const double chord = 100 * 2 * std::sin(0.001 * std::numbers::pi / 4);
  EXPECT_NEAR(std::hypot(t.at(0, 0).dx, t.at(0, 0).dy), chord, 1e-9);
  EXPECT_NEAR(t.at(0, 0).dx, 0, 0.01);
  EXPECT_GT(t.at(0, 0).dy, 0);
  EXPECT_GT(t.at(0, 1).dx, 0);  // from (0, 1) back along the arc
  // By key; the duplicate line's ends after the first line's, end 0 first.
  std::vector<std::array<int32_t, 2>> order;
  for (const EpsKey& k : t.keys) order.push_back({k.curve, k.end});
  EXPECT_EQ(order, (std::vector<std::array<int32_t, 2>>{{0, 1}, {0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}}));
  EXPECT_EQ(t.keys[1].key, 10000);
  // Both copies of the line meet at each end; the used rule drops a
  // candidate whose other end is used.
  std::vector<EpsEndRef> got;
  epsMatchEnds(t, 1, 0, &got);
  EXPECT_EQ(got, (std::vector<EpsEndRef>{{2, 0}}));
  t.use(2, 1);
  epsMatchEnds(t, 1, 0, &got);
  EXPECT_TRUE(got.empty());
}

TEST_F(EpsLoops, AClosedCurveMeetsItselfAndTurnsOnce) {
  GObj* ccw = circle({3, 3}, 2);
  GObj* cw = circle({3, 3}, 2, false);
  EpsEnds t;
  epsEndsBuild(&t, {ccw}, epsLineClass());
  std::vector<EpsEndRef> got;
  epsMatchEnds(t, 0, 0, &got);
  EXPECT_EQ(got, (std::vector<EpsEndRef>{{0, 1}}));
  struct Case {
    GObj* curve;
    bool backwards;
    double want;
  } cases[] = {
      {ccw, false, kTwoPi},
      {ccw, true, -kTwoPi},
      {cw, false, -kTwoPi},
      {arc({0, 0}, 10, 0, std::numbers::pi / 2), false, std::numbers::pi / 2},
      {seg({0, 0}, {4, 1}), false, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(epsCurveTurning(c.curve, c.curve == cases[4].curve, c.backwards), c.want, 0.01);
  EXPECT_NEAR(epsAngleFrom(1, 0, 0, 1), std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(epsAngleFrom(0, 1, 1, 0), 1.5 * std::numbers::pi, 1e-12);
  EXPECT_EQ(epsAngleFrom(1, 1, 1, 1), 0);
}

TEST_F(EpsLoops, GroupsOfManyChunksGiveTheirMembersInOrder) {
  std::vector<GObj*> objs;
  for (int i = 0; i < 70; ++i) objs.push_back(seg({0.0 + i, 0}, {0.0 + i, 1}));
  for (size_t n : {size_t{0}, size_t{1}, size_t{25}, size_t{26}, size_t{70}}) {
    grpBegin();
    for (size_t i = 0; i < n; ++i) grpAdd(objs[i % 3 == 2 ? 0 : i]);  // repeats as well
    EpsGroup g(grpEnd());
    objRef(g.get());  // held, as a fill holds its boundary
    std::vector<GObj*> got;
    EXPECT_TRUE(epsGroupMembers(g.get(), &got));
    EXPECT_EQ(got, membersOf(g.get())) << n;
  }
  // A boundary of many chunks, and the builder's own group of its loop,
  // which is walked again when the loop is chained.
  std::vector<P> corners;
  for (int i = 0; i < 60; ++i) corners.push_back({10 * std::cos(kTwoPi * i / 60), 10 * std::sin(kTwoPi * i / 60)});
  const std::vector<GObj*> sides = polygon(corners);
  grpBegin();
  for (GObj* side : sides) grpAdd(side);
  EpsGroup boundary(grpEnd());
  objRef(boundary.get());
  std::vector<EpsLoop> loops;
  ASSERT_EQ(epsNestLoops(boundary.get(), &loops), 1);
  EXPECT_EQ(curvesOf(loops[0]), std::set<GObj*>(sides.begin(), sides.end()));
  EpsChain chain;
  EXPECT_EQ(brsOverlap(loops[0].curves.get(), &chain), kBrsChained);
  EXPECT_EQ(chain.links.size(), sides.size());
  EXPECT_TRUE(chain.closed);
  EXPECT_EQ(CountGroup(loops[0].curves.get()), 60);
}

// --- Loops and their nesting -------------------------------------------------------------

TEST_F(EpsLoops, BoundariesGiveTheirLoopsOuterFirst) {
  struct Case {
    std::string what;
    std::vector<std::vector<GObj*>> loops;  // the expected loops
    std::vector<int32_t> levels;            // and their levels
    std::vector<GObj*> extra;               // curves that belong to no loop
    bool reversed = false;                  // the loops listed last first
  };
  std::vector<GObj*> outer = square(0, 0, 10), inner = square(3, 3, 2, false);
  std::vector<GObj*> sq = square(0, 0, 1);
  GObj* circ = circle({5, 5}, 3);
  std::vector<GObj*> gapped = polygon({{0, 0}, {4, 0}, {4, 3}, {0, 3}});
  gapped[3] = seg({0.0005, 3.0005}, {0.0005, 0.0005});
  std::vector<GObj*> wide = {seg({0, 0}, {4, 0}), seg({4, 0}, {4, 3}), seg({4, 3}, {0, 3}), seg({0.002, 3}, {0, 0})};
  GObj* half = arc({0, 0}, 2, 0, std::numbers::pi);
  GObj* bez = bezier({0, 0}, {1, 2}, {3, 2}, {4, 0});
  std::vector<GObj*> bridgeA = polygon({{0, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}});
  std::vector<GObj*> bridgeB = polygon({{5, 0}, {6, 0}, {6, 1}, {5, 1}, {5, 0.5}});
  GObj* diagonal = seg({0, 0}, {2, 2});
  const Case cases[] = {
      {"a square", {sq}, {0}, {}},
      {"a circle alone", {{circ}}, {0}, {}},
      {"a zero-length line at a corner", {sq}, {0}, {seg({1, 1}, {1, 1})}},
      {"a line sticking out of a corner", {sq}, {0}, {seg({1, 1}, {3, 4})}},
      {"a line sticking in from a corner", {sq}, {0}, {seg({1, 1}, {0.5, 0.4})}},
      {"a chain sticking in from a corner", {gapped}, {0}, {seg({4, 3}, {3, 1.5}), seg({3, 1.5}, {3, 2})}},
      {"a square in a square", {outer, inner}, {0, 1}, {}},
      {"a square in a square, inner listed first", {outer, inner}, {0, 1}, {}, true},
      {"a circle in a square in a circle", {{circle({5, 5}, 8)}, outer, {circ}}, {0, 1, 2}, {}, true},
      {"ends 0.0005 apart", {gapped}, {0}, {}},
      {"ends 0.002 apart", {}, {}, wide},
      {"an arc and a line", {{half, seg({-2, 0}, {2, 0})}}, {0}, {}},
      {"a spline and a line", {{bez, seg({0, 0}, {4, 0})}}, {0}, {}},
      {"two squares and their bridge", {bridgeA, bridgeB}, {0, 0}, {seg({1, 0.5}, {5, 0.5})}},
      {"four triangles about a point",
       {polygon({{0, 0}, {1, 0.2}, {0.2, 1}}), polygon({{0, 0}, {-0.2, 1}, {-1, 0.2}}),
        polygon({{0, 0}, {-1, -0.2}, {-0.2, -1}}), polygon({{0, 0}, {0.2, -1}, {1, -0.2}})},
       {0, 0, 0, 0},
       {}},
      {"a square split by its diagonal", {{seg({0, 0}, {2, 0}), seg({2, 0}, {2, 2}), diagonal},
                                           {seg({2, 2}, {0, 2}), seg({0, 2}, {0, 0}), diagonal}}, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    std::vector<GObj*> members;
    std::multiset<std::pair<int32_t, std::set<GObj*>>> want;
    for (size_t i = 0; i < c.loops.size(); ++i) {
      const auto& l = c.loops[c.reversed ? c.loops.size() - 1 - i : i];
      members.insert(members.end(), l.begin(), l.end());
      want.insert({c.levels[i], std::set<GObj*>(c.loops[i].begin(), c.loops[i].end())});
    }
    members.insert(members.end(), c.extra.begin(), c.extra.end());
    std::rotate(members.begin(), members.begin() + static_cast<long>(members.size() / 3), members.end());
    grpBegin();
    for (GObj* m : members) grpAdd(m);
    EpsGroup g(grpEnd());
    std::vector<EpsLoop> loops;
    EXPECT_EQ(epsNestLoops(g.get(), &loops), static_cast<int32_t>(c.loops.size())) << c.what;
    std::multiset<std::pair<int32_t, std::set<GObj*>>> got;
    for (const EpsLoop& l : loops) {
      got.insert({l.level, curvesOf(l)});
      EXPECT_FALSE(l.flagged) << c.what;
      EXPECT_EQ(membersOf(l.curves.get()).size(), l.path.size()) << c.what;
    }
    EXPECT_EQ(got, want) << c.what;
    if (!loops.empty()) {
      EXPECT_EQ(loops[0].level, 0) << c.what;
    }
  }
}

TEST_F(EpsLoops, ATraceSumsTheTurningAndFlagsTheOutside) {
  struct Case {
    std::string what;
    std::vector<GObj*> curves;
    double inside, outside;  // the sums of the two traces
  };
  const Case cases[] = {
      {"a counter-clockwise square", square(0, 0, 2), kTwoPi, -kTwoPi},
      {"a clockwise square", square(0, 0, 2, false), kTwoPi, -kTwoPi},
      {"a circle", {circle({0, 0}, 1)}, kTwoPi, -kTwoPi},
      {"a clockwise circle", {circle({0, 0}, 1, false)}, kTwoPi, -kTwoPi},
      {"a half disc", {arc({0, 0}, 2, 0, std::numbers::pi), seg({-2, 0}, {2, 0})}, kTwoPi, -kTwoPi},
  };
  for (const Case& c : cases) {
    printed().clear();
    std::vector<EpsLoop> loops;
    ASSERT_EQ(epsFindLoopsIn(c.curves, &loops, true), 2) << c.what;
    std::sort(loops.begin(), loops.end(), [](const EpsLoop& a, const EpsLoop& b) { return a.sum > b.sum; });
    EXPECT_NEAR(loops[0].sum, c.inside, 1e-3) << c.what;
    EXPECT_FALSE(loops[0].flagged) << c.what;
    EXPECT_NEAR(loops[1].sum, c.outside, 1e-3) << c.what;
    EXPECT_TRUE(loops[1].flagged) << c.what;
    // The polygon holds each curve's entry point, then the first again.
    for (const EpsLoop& l : loops) {
      ASSERT_EQ(l.polygon.size(), 2 * l.path.size() + 2) << c.what;
      for (size_t i = 0; i < l.path.size(); ++i) {
        const P in = at(l.path[i].curve, 1 - l.path[i].far);
        EXPECT_NEAR(l.polygon[2 * i], in[0], 1e-9) << c.what;
        EXPECT_NEAR(l.polygon[2 * i + 1], in[1], 1e-9) << c.what;
      }
      EXPECT_EQ(l.polygon[0], l.polygon[l.polygon.size() - 2]);
    }
    std::string want = "obj_num=" + std::to_string(c.curves.size()) + "\n";
    for (int k = 0; k < 8; ++k) want += "CHK" + std::to_string(k) + "\n";
    EXPECT_EQ(printed(), want) << c.what;
  }
}

TEST_F(EpsLoops, TheLogTellsOfNoCurvesAndOfDiscardedPaths) {
  printed().clear();
  std::vector<EpsLoop> loops;
  std::string checks;
  for (int k = 0; k < 8; ++k) checks += "CHK" + std::to_string(k) + "\n";
  // A group among the members is no curve; a point is a curve of no length.
  EpsGroup empty(grpObj(nullptr));
  EXPECT_EQ(epsFindLoopsIn({reinterpret_cast<GObj*>(empty.get())}, &loops, false), 0);
  EXPECT_EQ(printed(), "obj_num=0\n");
  printed().clear();
  const double at0[3] = {1, 1, 0};
  EXPECT_EQ(epsFindLoopsIn({held(keep(ptObjMake(at0)))}, &loops, false), 0);
  EXPECT_EQ(printed(), "obj_num=1\n" + checks);
  // The outside of two squares joined by a line goes over the line twice.
  printed().clear();
  std::vector<GObj*> both = cat({polygon({{0, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}}),
                                 polygon({{5, 0}, {6, 0}, {6, 1}, {5, 1}, {5, 0.5}}), {seg({1, 0.5}, {5, 0.5})}});
  EXPECT_EQ(epsFindLoopsIn(both, &loops, false), 2);
  EXPECT_NE(printed().find("CHK4\n? ?? ???\nCHK5\n"), std::string::npos) << printed();
  for (const EpsLoop& l : loops) EXPECT_FALSE(l.flagged);
}

// Random rectangles and circles, each inside the one before it at most three
// deep, side by side otherwise: every shape is found as one loop, its level
// is the number of shapes GEOS finds around it, and the front loop is
// outermost.
TEST_F(EpsLoops, RandomNestedShapesNestAsGeosSays) {
  GEOSContextHandle_t geos = GEOS_init_r();
  struct Shape {
    std::vector<GObj*> curves;
    GEOSGeometry* area;
    double exactArea;
    bool round;
  };
  auto ring = [&](const std::vector<P>& pts) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, static_cast<unsigned>(pts.size() + 1), 2);
    for (size_t i = 0; i <= pts.size(); ++i)
      GEOSCoordSeq_setXY_r(geos, seq, static_cast<unsigned>(i), pts[i % pts.size()][0], pts[i % pts.size()][1]);
    return GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, seq), nullptr, 0);
  };
  int deepest = 0;
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Shape> shapes;
    // A shape in the box, and inside it, with a margin, the next one down.
    auto place = [&](auto&& self, double x, double y, double w, double h, int depth) -> void {
      if (depth > 3 || w < 0.5 || h < 0.5) return;
      const bool round = unit(rng) < 0.4;
      Shape s{{}, nullptr, 0, round};
      double ix, iy, iw, ih;
      if (round) {
        const double r = std::min(w, h) / 2 * (0.7 + 0.3 * unit(rng));
        const P c = {x + w / 2, y + h / 2};
        s.curves = {circle(c, r, unit(rng) < 0.5)};
        std::vector<P> pts;
        for (int i = 0; i < 256; ++i)
          pts.push_back({c[0] + r * std::cos(kTwoPi * i / 256), c[1] + r * std::sin(kTwoPi * i / 256)});
        s.area = ring(pts);
        s.exactArea = std::numbers::pi * r * r;
        const double side = r * 1.2;  // a square well inside the circle
        ix = c[0] - side / 2, iy = c[1] - side / 2, iw = side, ih = side;
      } else {
        const double rw = w * (0.6 + 0.4 * unit(rng)), rh = h * (0.6 + 0.4 * unit(rng));
        const double rx = x + (w - rw) * unit(rng), ry = y + (h - rh) * unit(rng);
        std::vector<P> c = {{rx, ry}, {rx + rw, ry}, {rx + rw, ry + rh}, {rx, ry + rh}};
        if (unit(rng) < 0.5) std::reverse(c.begin(), c.end());
        s.curves = polygon(c);
        // Some sides run backwards.
        for (GObj*& side : s.curves)
          if (unit(rng) < 0.3) side = seg(at(side, 1), at(side, 0));
        s.area = ring(c);
        s.exactArea = rw * rh;
        ix = rx + rw * 0.1, iy = ry + rh * 0.1, iw = rw * 0.8, ih = rh * 0.8;
      }
      shapes.push_back(std::move(s));
      // One or two children side by side.
      const int kids = unit(rng) < 0.5 ? 1 : 2;
      for (int k = 0; k < kids; ++k) self(self, ix + iw * k / kids, iy, iw / kids * 0.95, ih, depth + 1);
    };
    for (int gx = 0; gx < 3; ++gx)
      for (int gy = 0; gy < 2; ++gy) place(place, gx * 12.0, gy * 12.0, 10, 10, 0);
    std::vector<GObj*> members;
    for (const Shape& s : shapes) members.insert(members.end(), s.curves.begin(), s.curves.end());
    std::shuffle(members.begin(), members.end(), rng);
    std::vector<EpsLoop> loops;
    ASSERT_EQ(epsNestLoopsIn(members, &loops), static_cast<int32_t>(shapes.size())) << "seed " << seed;
    ASSERT_FALSE(loops.empty());
    EXPECT_EQ(loops[0].level, 0) << "seed " << seed;
    std::map<GObj*, size_t> shapeOf;
    for (size_t i = 0; i < shapes.size(); ++i)
      for (GObj* c : shapes[i].curves) shapeOf[c] = i;
    std::vector<int> found(shapes.size(), 0);
    for (const EpsLoop& loop : loops) {
      const std::set<GObj*> curves = curvesOf(loop);
      const size_t s = shapeOf.at(*curves.begin());
      ASSERT_EQ(curves, std::set<GObj*>(shapes[s].curves.begin(), shapes[s].curves.end())) << "seed " << seed;
      ++found[s];
      int around = 0;
      for (size_t o = 0; o < shapes.size(); ++o) around += o != s && GEOSContains_r(geos, shapes[o].area, shapes[s].area);
      EXPECT_EQ(loop.level, around) << "seed " << seed << " shape " << s;
      deepest = std::max(deepest, around);
      // The interior point lies in the shape, and the polygon covers it.
      GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(geos, loop.inside[0], loop.inside[1]);
      EXPECT_TRUE(GEOSContains_r(geos, shapes[s].area, pt)) << "seed " << seed << " shape " << s;
      GEOSGeom_destroy_r(geos, pt);
      double area = 0;
      for (size_t i = 0; i + 3 < loop.polygon.size(); i += 2)
        area += loop.polygon[i] * loop.polygon[i + 3] - loop.polygon[i + 2] * loop.polygon[i + 1];
      area = std::fabs(area) / 2;
      EXPECT_NEAR(area, shapes[s].exactArea, shapes[s].exactArea * (shapes[s].round ? 0.03 : 1e-9))
          << "seed " << seed << " shape " << s;
    }
    EXPECT_EQ(found, std::vector<int>(shapes.size(), 1)) << "seed " << seed;
    for (Shape& s : shapes) GEOSGeom_destroy_r(geos, s.area);
  }
  GEOS_finish_r(geos);
  EXPECT_EQ(deepest, 3);  // the shapes do reach three deep
}

// --- Awkward input ------------------------------------------------------------------------

TEST_F(EpsLoops, AwkwardBoundariesEndCleanly) {
  std::vector<GObj*> sq = square(0, 0, 2);
  GObj* twin = seg({0, 0}, {2, 0});
  std::vector<GObj*> plus = {seg({0, 0}, {1, 0}), seg({0, 0}, {0, 1}), seg({0, 0}, {-1, 0}), seg({0, 0}, {0, -1})};
  // A spiral of 2 × 10⁴ segments, open, and closed by a line back.
  std::vector<GObj*> spiral;
  P last = {1, 0};
  for (int i = 1; i <= 20000; ++i) {
    const double t = i * 0.01, r = 1 + t * 0.2;
    const P p = {r * std::cos(t), r * std::sin(t)};
    spiral.push_back(seg(last, p));
    last = p;
  }
  std::vector<GObj*> closed = spiral;
  closed.push_back(seg(last, {1, 0}));
  struct Case {
    std::string what;
    std::vector<GObj*> curves;
    int32_t found, nested;
  } cases[] = {
      {"a side twice", cat({sq, {twin}}), 2, 1},
      {"a curve listed twice", cat({sq, {sq[0]}}), 2, 1},
      {"a circle twice", {circle({0, 0}, 1), circle({0, 0}, 1, false)}, 2, 1},
      {"four lines from one point", plus, 0, 0},
      {"an open spiral", spiral, 0, 0},
      {"a closed spiral", closed, 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<EpsLoop> loops;
    EXPECT_EQ(epsFindLoopsIn(c.curves, &loops, true), c.found) << c.what;
    if (c.curves.size() < 100) {
      EXPECT_EQ(epsNestLoopsIn(c.curves, &loops), c.nested) << c.what;
    }
  }
}

// --- Chains --------------------------------------------------------------------------------

TEST_F(EpsLoops, OneLoopBecomesAChain) {
  struct Case {
    std::string what;
    std::vector<GObj*> curves;
    int32_t result;
    size_t links;
    bool closed;
  } cases[] = {
      {"nothing", {}, kBrsNoObjects, 0, false},
      {"a square out of order", {}, kBrsChained, 4, true},
      {"a circle", {circle({0, 0}, 1)}, kBrsChained, 1, true},
      {"an open zig-zag", {}, kBrsChained, 3, false},
      {"a T-junction", {seg({0, 0}, {1, 0}), seg({1, 0}, {2, 0}), seg({1, 0}, {1, 1})}, kBrsJunction, 0, false},
      {"an arc and a line", {arc({0, 0}, 2, 0, std::numbers::pi), seg({2, 0}, {-2, 0})}, kBrsChained, 2, true},
  };
  std::vector<GObj*> sq = square(0, 0, 1);
  cases[1].curves = {sq[2], seg(at(sq[0], 1), at(sq[0], 0)), sq[3], sq[1]};
  cases[3].curves = {seg({1, 1}, {2, 0}), seg({0, 0}, {1, 1}), seg({3, 1}, {2, 0})};
  for (const Case& c : cases) {
    printed().clear();
    grpBegin();
    for (GObj* m : c.curves) grpAdd(m);
    EpsGroup g(grpEnd());
    EpsChain chain;
    EXPECT_EQ(brsOverlap(g.get(), &chain), c.result) << c.what;
    if (c.result == kBrsJunction) continue;
    EXPECT_EQ(chain.links.size(), c.links) << c.what;
    EXPECT_EQ(chain.closed, c.closed) << c.what;
    expectConnected(chain, c.closed, c.what);
    if (!c.curves.empty()) {
      EXPECT_EQ(printed(), "brsOverlap END\n") << c.what;
    }
  }
  // The zig-zag starts at its free end.
  EpsChain chain;
  ASSERT_EQ(brsOverlapIn(cases[3].curves, &chain), kBrsChained);
  EXPECT_EQ(chain.links.front(), (EpsLink{cases[3].curves[1], 1}));
  EXPECT_EQ(chain.links.back(), (EpsLink{cases[3].curves[2], 0}));
}

TEST_F(EpsLoops, CurvesJoinIntoPaths) {
  std::vector<GObj*> zig = {seg({0, 0}, {1, 1}), seg({2, 0}, {1, 1}), seg({2, 0}, {3, 1})};
  std::vector<GObj*> tri = polygon({{10, 0}, {12, 0}, {11, 2}});
  GObj* lone = seg({20, 20}, {21, 21});
  GObj* ring = circle({30, 0}, 1);
  struct Case {
    std::string what;
    std::vector<GObj*> curves;
    std::vector<GObj*> singles;
    std::vector<std::pair<size_t, bool>> chains;  // length and closed flag
  } cases[] = {
      {"nothing", {}, {}, {}},
      {"an open zig-zag", zig, {}, {{3, false}}},
      {"a triangle", tri, {}, {{3, true}}},
      {"a lone line and a circle", {lone, ring}, {lone, ring}, {}},
      {"all of them", cat({{lone}, tri, zig, {ring}}), {lone, ring}, {{3, false}, {3, true}}},
      {"a zig-zag from its middle", {zig[1], zig[2], zig[0]}, {}, {{3, false}}},
  };
  for (const Case& c : cases) {
    std::vector<GObj*> singles;
    std::vector<EpsChain> chains;
    ASSERT_EQ(epsChainCurves(c.curves, &singles, &chains), kEpsChainsMade) << c.what;
    EXPECT_EQ(singles, c.singles) << c.what;
    ASSERT_EQ(chains.size(), c.chains.size()) << c.what;
    for (size_t i = 0; i < chains.size(); ++i) {
      EXPECT_EQ(chains[i].links.size(), c.chains[i].first) << c.what;
      EXPECT_EQ(chains[i].closed, c.chains[i].second) << c.what;
      expectConnected(chains[i], chains[i].closed, c.what);
    }
  }
  // The zig-zag begins at its free end and runs each line its own way.
  std::vector<GObj*> singles;
  std::vector<EpsChain> chains;
  epsChainCurves(zig, &singles, &chains);
  EXPECT_EQ(chains[0].links, (std::vector<EpsLink>{{zig[0], 1}, {zig[1], 0}, {zig[2], 1}}));
}

// The paths as they are defined, every end compared with every other: an
// end meets the ends within 0.001 of it in x and in y, other than itself,
// whose curve's other end is free; the first of them in curve then end order
// continues the path.
void joinedByHand(const std::vector<GObj*>& curves, std::vector<GObj*>* singles, std::vector<EpsChain>* chains) {
  EpsEnds t;
  epsEndsBuild(&t, curves, epsLineClass());
  const int32_t n = t.count();
  auto placed = [&](int32_t e) {
    const EpsEnd& p = t.ends[static_cast<size_t>(e)];
    return std::isfinite(p.y) && std::isfinite(p.x * 10000);
  };
  auto meeting = [&](int32_t e) {
    std::vector<int32_t> out;
    for (int32_t f = 0; f < 2 * n && placed(e); ++f) {
      const EpsEnd &a = t.ends[static_cast<size_t>(e)], &b = t.ends[static_cast<size_t>(f)];
      if (f != e && placed(f) && std::fabs(b.x - a.x) <= 0.001 && std::fabs(b.y - a.y) <= 0.001 &&
          !t.used[static_cast<size_t>(f ^ 1)])
        out.push_back(f);
    }
    return out;
  };
  auto used = [&](int32_t c) { return t.isUsed(c, 0) && t.isUsed(c, 1); };
  for (;;) {
    int32_t s = -1, startEnd = 0;
    for (int32_t c = 0; c < n && s < 0; ++c)
      for (int32_t k = 0; k < 2 && s < 0 && !used(c); ++k)
        if (meeting(2 * c + k).empty()) s = c, startEnd = k;
    for (int32_t c = 0; c < n && s < 0; ++c)
      if (!used(c)) s = c, startEnd = 1;
    if (s < 0) break;
    EpsChain chain;
    t.use(s, startEnd);
    int32_t cur = s, far = 1 - startEnd;
    chain.links.push_back({curves[static_cast<size_t>(s)], far});
    for (;;) {
      const std::vector<int32_t> next = meeting(2 * cur + far);
      if (next.empty()) break;
      if (next[0] / 2 == s) {
        chain.closed = true;
        break;
      }
      cur = next[0] / 2;
      far = 1 - next[0] % 2;
      t.use(cur, 0);
      t.use(cur, 1);
      chain.links.push_back({curves[static_cast<size_t>(cur)], far});
    }
    t.use(s, 1 - startEnd);
    if (chain.links.size() == 1) singles->push_back(chain.links[0].curve);
    else chains->push_back(std::move(chain));
  }
}

// Ends crowded about the edges of the joiner's cells (every 0.002), either
// side of zero and far out where the cells merge, with junctions of many
// ends and arcs among the lines: the paths are those the definition gives.
TEST_F(EpsLoops, CurvesJoinAsEveryEndComparedWithEveryOtherJoinsThem) {
  const double columns[] = {-0.0021, -0.001, -0.0005, 0, 0.0009, 0.001, 0.00195, 0.002, 0.0031, 7, 1e13, 1e13 + 0.0008};
  const double rows[] = {-0.001, 0, 0.0004, 0.0019, 0.0021, 1, 1.0011, 1e13};
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    auto pick = [&](const auto& from) { return from[rng() % std::size(from)]; };
    std::uniform_real_distribution<double> jitter(-0.0006, 0.0006);
    auto near = [&](double v) { return v + (rng() % 3 == 0 ? jitter(rng) : 0); };
    std::vector<GObj*> curves;
    for (int i = 0; i < 150; ++i) curves.push_back(seg({near(pick(columns)), near(pick(rows))}, {near(pick(columns)), near(pick(rows))}));
    // Arcs from one grid point to another, and a closed circle.
    for (int i = 0; i < 6; ++i) {
      const P c = {pick(columns), pick(rows)};
      curves.push_back(arc(c, 0.0015, 0, std::numbers::pi / 2 * (1 + rng() % 3)));
    }
    curves.push_back(circle({0.001, 1}, 0.0005));
    std::shuffle(curves.begin(), curves.end(), rng);
    std::vector<GObj*> singles, wantSingles;
    std::vector<EpsChain> chains, wantChains;
    ASSERT_EQ(epsChainCurves(curves, &singles, &chains), kEpsChainsMade);
    joinedByHand(curves, &wantSingles, &wantChains);
    EXPECT_EQ(singles, wantSingles) << "seed " << seed;
    ASSERT_EQ(chains.size(), wantChains.size()) << "seed " << seed;
    size_t joined = 0;
    for (size_t i = 0; i < chains.size(); ++i) {
      EXPECT_EQ(chains[i].links, wantChains[i].links) << "seed " << seed << " chain " << i;
      EXPECT_EQ(chains[i].closed, wantChains[i].closed) << "seed " << seed << " chain " << i;
      joined += chains[i].links.size();
    }
    EXPECT_GT(joined, 60u) << "the ends crowd enough to join often";
  }
}

TEST_F(EpsLoops, ADirectionSaysClockwiseAndTurningReversesIt) {
  struct Case {
    std::string what;
    std::vector<GObj*> curves;
    int32_t want;
    double sum;
  } cases[] = {
      {"a counter-clockwise square", square(0, 0, 1), 0, -kTwoPi},
      {"a clockwise square", square(0, 0, 1, false), 1, kTwoPi},
      {"a counter-clockwise circle", {circle({0, 0}, 3)}, 0, -kTwoPi},
      {"a clockwise circle", {circle({0, 0}, 3, false)}, 1, kTwoPi},
      {"a half disc", {arc({0, 0}, 2, 0, std::numbers::pi), seg({-2, 0}, {2, 0})}, 0, -kTwoPi},
      {"a spline and a line", {bezier({0, 0}, {1, 2}, {3, 2}, {4, 0}), seg({4, 0}, {0, 0})}, 1, kTwoPi},
  };
  for (const Case& c : cases) {
    EpsChain chain;
    for (GObj* curve : c.curves) chain.links.push_back({curve, 1});
    printed().clear();
    double sum = 0;
    EXPECT_EQ(loopDirection(chain, &sum), c.want) << c.what;
    // The joints are measured a hundredth along each curve, the turning a
    // thousandth: the sum of a round loop comes out a little over 2π.
    EXPECT_NEAR(sum, c.sum, 0.1) << c.what;
    char line[80];
    std::snprintf(line, sizeof line, "loopDirection/  %f return %d \n", sum, c.want);
    EXPECT_EQ(printed(), line) << c.what;
    const EpsChain before = chain;
    epsTurnChain(&chain);
    ASSERT_EQ(chain.links.size(), before.links.size());
    for (size_t i = 0; i < chain.links.size(); ++i) {
      const EpsLink& was = before.links[before.links.size() - 1 - i];
      EXPECT_EQ(chain.links[i], (EpsLink{was.curve, 1 - was.far})) << c.what;
    }
    EXPECT_EQ(loopDirection(chain, &sum), 1 - c.want) << c.what;
    EXPECT_NEAR(sum, -c.sum, 0.1) << c.what;
  }
}

}  // namespace
