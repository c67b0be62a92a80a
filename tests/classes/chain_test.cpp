// The chain class: the parameter by arc length, trimming (the closed wrap),
// end selection, the ends as its only points, the empty chain, records with
// the point-count check, and "aChain" with its point limit.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/ellipse.h"
#include "tests/classes/curves_testing.h"
#include "classes_testing.h"
#include "model/group.h"
#include "model/stream.h"

namespace {

using namespace classes_testing;

// The curve wiring is set up before the base SetUp and closed before the base TearDown. The base
// TearDown is what frees the kept objects, so they are still alive while curves_testing::close
// runs.
class Chains : public Classes {
 protected:
  void SetUp() override {
    curves_testing::wire();
    Classes::SetUp();
  }
  void TearDown() override {
    curves_testing::close();
    Classes::TearDown();
  }
  // Packs the points into one run of doubles that chainMake reads as rows of three. Each inner
  // list must therefore hold exactly three numbers, or the later rows shift. The fixture frees the
  // chain.
  ChainObj* chain(std::vector<std::vector<double>> pts) {
    std::vector<double> flat;
    for (auto& p : pts) flat.insert(flat.end(), p.begin(), p.end());
    return chainOf(keep(chainMake(static_cast<int32_t>(pts.size()), reinterpret_cast<const double(*)[3]>(flat.data()))));
  }
  // Segments of 3 and 4 make a length of 7, so the corner lies at t = 3/7.
  ChainObj* sample() { return chain({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}); }
  // The last point repeats the first, which closes the chain. Each side takes a quarter of the
  // parameter.
  ChainObj* square() { return chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}); }
};

std::vector<double> pointsOf(const ChainObj* ch) {
  return {&ch->points[0][0], &ch->points[0][0] + 3 * ch->count};
}

// A size mismatch returns from this helper before the loop can index past the shorter vector, but
// the calling test carries on. A tolerance of 0 demands exact equality.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " [" << k << "]";
}

TEST_F(Chains, TheParameterRunsByArcLength) {
  ChainObj* ch = sample();
  EXPECT_EQ(chainLength(ch), 7);
  // At t = 5/7 the distance is 5: the first segment uses up 3, and the other 2 lead to (3, 2, 0).
  // Outside 0 to 1 the end segments are extended, so t = 1.25 is distance 8.75, which is 1.75 past
  // the end at y = 5.75. The corner itself counts as segment 0.
  struct Case {
    double t;
    std::vector<double> point;
    int32_t segment;
    std::vector<double> tangent;
  } cases[] = {
      {0, {0, 0, 0}, 0, {3, 0, 0}},          {3.0 / 7, {3, 0, 0}, 0, {3, 0, 0}},
      {5.0 / 7, {3, 2, 0}, 1, {0, 4, 0}},    {1, {3, 4, 0}, 1, {0, 4, 0}},
      {-0.1, {-0.7, 0, 0}, 0, {3, 0, 0}},    {1.25, {3, 5.75, 0}, 1, {0, 4, 0}},
  };
  for (const Case& c : cases) {
    const std::string what = "t = " + std::to_string(c.t);
    double p[3];
    int32_t seg = -1;
    ASSERT_TRUE(chainPointAt(ch, c.t, p, &seg)) << what;
    expectNear({p[0], p[1], p[2]}, c.point, 1e-15, what);
    EXPECT_EQ(seg, c.segment) << what;
    // The first derivative is the whole segment vector, neither normalised nor scaled to the
    // chain's length. It overwrites p, so the point has to be checked first.
    ASSERT_EQ(objEval(&ch->g, c.t, 1, 0, p), 0);
    expectNear({p[0], p[1], p[2]}, c.tangent, 0, what + " tangent");
  }
  double len = 0;
  ASSERT_EQ(objLength(&ch->g, 0.5, 1, 0, &len), 0);
  EXPECT_EQ(len, 3.5);
  // The range ends are passed by address. From 0 to 3/7 stays on the first segment and is flat;
  // from 0 to 5/7 turns the corner.
  EXPECT_EQ(objSend(&ch->g, objmIsFlat, reinterpret_cast<intptr_t>(&cases[0].t), reinterpret_cast<intptr_t>(&cases[1].t)), 1);
  EXPECT_EQ(objSend(&ch->g, objmIsFlat, reinterpret_cast<intptr_t>(&cases[0].t), reinterpret_cast<intptr_t>(&cases[2].t)), 0);
}

TEST_F(Chains, AZeroLengthSegmentEvaluatesAsItsPoint) {
  ChainObj* ch = chain({{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  for (double t : {0.5, 0.5 + 1e-17, 0.75}) {
    // Starting from NAN makes a coordinate that is never written fail the check below.
    double p[3] = {NAN, NAN, NAN};
    ASSERT_TRUE(chainPointAt(ch, t, p, nullptr));
    for (double v : p) EXPECT_TRUE(std::isfinite(v)) << t;
  }
  GObj* none = keep(chainMake(0, nullptr));
  double p[3];
  EXPECT_EQ(objEval(none, 0.5, 0, 0, p), -1);
  EXPECT_EQ(objNearest2d(none, p, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  double box[6];
  ASSERT_EQ(objEnvelope(none, box), 0);
  EXPECT_GT(box[0], box[3]) << "the empty box";
  // The callbacks must be plain function pointers, so the lambdas cannot capture and count in a
  // static instead. It is reset because a static outlives a repeated run of the test.
  static int calls;
  calls = 0;
  objLinearize(none, 0.1, [](const double*, void*) { return ++calls, 0; }, [](const double*, void*) { return ++calls, 0; },
               nullptr);
  EXPECT_EQ(calls, 0);
}

TEST_F(Chains, TrimmingAClosedChainWrapsThroughTheFirstPoint) {
  // On the square of length 4, t = 0.875 is distance 3.5, at (0, 0.5, 0), and 0.125 is distance
  // 0.5. The trimmed chain keeps both the closing point and the first, so (0, 0, 0) appears twice.
  // Parameters 1.875 and 2.125 reduce to the same range.
  struct Case {
    const char* name;
    bool closed;
    double t0, t1;
    std::vector<double> points;
  } cases[] = {
      {"open, inside", false, 1.0 / 7, 5.0 / 7, {1, 0, 0, 3, 0, 0, 3, 2, 0}},
      {"closed, through the first point", true, 0.875, 0.125, {0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0}},
      {"closed, reduced by whole turns", true, 1.875, 2.125, {0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0}},
  };
  for (const Case& c : cases) {
    ChainObj* ch = c.closed ? square() : sample();
    EXPECT_EQ(objIsClosed(&ch->g), c.closed ? 1 : 0) << c.name;
    GObj* slot = nullptr;
    ASSERT_EQ(objReParam(&ch->g, c.t0, c.t1, &slot), 0) << c.name;
    keep(slot);
    expectNear(pointsOf(chainOf(slot)), c.points, 1e-15, c.name);
  }
}

TEST_F(Chains, EndSelectionSetsBitsAndThePointsFlag) {
  ChainObj* ch = sample();
  double p[3] = {0, 0, 0};
  // The last argument picks the end: p is the first point, yet index 1 selects the last.
  objSend(&ch->g, objmPtSelect, reinterpret_cast<intptr_t>(p), 1, 1);
  EXPECT_EQ(ch->selEnds, kChainSelLast);
  EXPECT_TRUE(ch->g.flags & kGobjPtsSelected);
  // Switching off end 0 clears the flag although the last end's bit stays set, so the flag cannot
  // stand in for selEnds.
  objSend(&ch->g, objmPtSelect, reinterpret_cast<intptr_t>(p), 0, 0);
  EXPECT_EQ(ch->selEnds, kChainSelLast);
  EXPECT_FALSE(ch->g.flags & kGobjPtsSelected);
  objSend(&ch->g, objmPtSelect, reinterpret_cast<intptr_t>(p), 1, 2);
  EXPECT_EQ(ch->selEnds, kChainSelLast) << "no bit past the two ends";
  static std::vector<double> seen;
  seen.clear();
  // Counting starts at the 5 passed in and two ends are visited, hence 7. The callback returns 0
  // to go on.
  EXPECT_EQ(objEnumPts(&ch->g, [](void* q, void*) {
              auto* d = static_cast<double*>(q);
              seen.insert(seen.end(), d, d + 3);
              return 0;
            }, nullptr, 5),
            7);
  expectNear(seen, {0, 0, 0, 3, 4, 0}, 0, "the ends only");
}

TEST_F(Chains, ATransformMovesEveryPointAndFlatteningGivesLines) {
  ChainObj* ch = sample();
  // The translation sits in the fourth entry of a row, so x becomes 2x + 1 and (3, 4, 0) moves to
  // (7, 4, 0).
  const double m[16] = {2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* result = nullptr;
  ASSERT_EQ(objXform(&ch->g, m, &result, 0), 0);
  // The chain is changed in place, so the result must not be kept a second time, or it would be
  // freed twice.
  EXPECT_EQ(result, &ch->g);
  expectNear(pointsOf(ch), {1, 0, 0, 7, 0, 0, 7, 4, 0}, 0, "moved");
  GObj* flat = nullptr;
  ASSERT_EQ(objFlatten(&ch->g, &flat), 0);
  // The flattened object is really a group, which the test releases with grpFree instead of
  // keeping it.
  auto* g = reinterpret_cast<Group*>(flat);
  int32_t n = 0;
  grpCount(g, &n);
  EXPECT_EQ(n, 2);
  EXPECT_NE(lineOf(getObj(g, 0)), nullptr);
  grpFree(g);
}

// Runs aChain on a group holding just obj. The resulting group is the caller's to free, and out is
// written on failure too.
int aChainOf(GObj* obj, double tol, Group** out) {
  objRef(obj);  // the group's release leaves it to the fixture
  Group* in = grpObj(obj);
  void* result = nullptr;
  const int rc = aChain(in, tol, &result);
  grpFree(in);
  *out = static_cast<Group*>(result);
  return rc;
}

TEST_F(Chains, AChainLinearisesAndRefusesMoreThan1024Points) {
  // A circle never needs more than 514 points.
  auto* a = reinterpret_cast<ArcObj*>(keep(objNew(arcClass())));
  double c[3] = {0, 0, 0}, s[3] = {1, 0, 0}, n[3] = {0, 0, 1};
  vertexSet(c, &a->centre);
  vertexSet(s, &a->start);
  vertexSet(s, &a->end);
  a->flags = kArcFullCircle;
  arcSetNormal(a, n);
  // The fields above were written directly, so the arc is told of the change before it is used.
  objChanged(&a->g, 0);
  a->g.color = 5;
  Group* out = nullptr;
  ASSERT_EQ(aChainOf(&a->g, 1e-9, &out), 0);
  ChainObj* made = chainOf(getObj(out, 0));
  ASSERT_NE(made, nullptr);
  EXPECT_LE(made->count, 514);
  EXPECT_EQ(made->g.color, 5);
  EXPECT_EQ(objIsClosed(&made->g), 1);
  // The made chain belongs to this group, so its checks come before the release.
  grpFree(out);
  // A chain of 1100 points is more than the buffer takes.
  std::vector<double> pts;
  for (int i = 0; i < 1100; ++i) pts.insert(pts.end(), {double(i), double(i % 7), 0});
  GObj* big = keep(chainMake(1100, reinterpret_cast<const double(*)[3]>(pts.data())));
  out = nullptr;
  EXPECT_EQ(aChainOf(big, 0.01, &out), FE_LIMITCHECK);
  EXPECT_EQ(out, nullptr);
  // 1024 points still fit.
  GObj* fits = keep(chainMake(1024, reinterpret_cast<const double(*)[3]>(pts.data())));
  ASSERT_EQ(aChainOf(fits, 0.01, &out), 0);
  EXPECT_EQ(chainOf(getObj(out, 0))->count, 1024);
  grpFree(out);
}

TEST_F(Chains, TheAccumulatorMakesAChainAndReleasesOnOverflow) {
  const double p[3] = {1, 2, 3};
  // The accumulator is shared state with no handle: begin, add and end must follow in that order.
  // Begin already stores p, so nine additions give ten points.
  chainBeginPoints(p);
  for (int i = 0; i < 9; ++i) {
    const double q[3] = {double(i), 0, 0};
    EXPECT_EQ(chainAddPoint(q), 0);
  }
  ChainObj* ch = chainOf(keep(chainEndPoints()));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->count, 10);
  chainBeginPoints(p);
  int32_t rc = 0;
  // Stops at the first refusal; if none came, rc would still be 0 and the next check would fail.
  for (int i = 0; i < 1100 && rc == 0; ++i) rc = chainAddPoint(p);
  EXPECT_NE(rc, 0);
  // Ending after an overflow still yields a chain object, an empty one rather than null.
  ch = chainOf(keep(chainEndPoints()));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->count, 0) << "the overflow released the points";
}

}  // namespace
