// The spline record: the constructors' small-count cases, the validator,
// copies of the arrays back into MakeSpline, capacity, the pair freed once,
// and the accessors.
#include "freeform/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/alloc.h"
#include "freeform/spleval.h"
#include "model/gobj.h"
#include "tests/freeform/freeform_testing.h"

namespace {

std::vector<double> knotsOf(const Spline* s, int32_t n) { return std::vector<double>(s->knots, s->knots + n); }
std::vector<double> rowOf(const double* r, int32_t n) { return std::vector<double>(r, r + n); }

std::vector<double> at(const Spline* s, double t) {
  // The return code is not checked here; if nothing is written, the NANs make the caller's exact
  // comparison fail.
  double p[3] = {NAN, NAN, NAN};
  splEval(s, t, 0, 1, p);
  return {p[0], p[1], p[2]};
}

TEST(Spline, FewerPointsThanTheOrder) {
  // The knots are all zero on purpose. With one to three points for order 4, MakeSpline sets its
  // own order and clamped knots, so these are not used; at full count equal knots are refused.
  const double x[3] = {0, 2, 4}, y[3] = {0, 2, 0}, z[3] = {1, 1, 1}, knots[7] = {};
  EXPECT_EQ(MakeSpline(4, 0, 0, x, y, z, nullptr, knots), nullptr);

  Spline* one = MakeSpline(4, 1, 0, x, y, z, nullptr, knots);
  ASSERT_NE(one, nullptr);
  // A single point becomes a line of order 2 whose two control points coincide.
  EXPECT_EQ(one->order, 2);
  EXPECT_EQ(rowOf(one->xRow, 2), (std::vector<double>{0, 0}));
  FreeSpline(one);

  Spline* seg = MakeSpline(4, 2, 0, x, y, z, nullptr, knots);
  ASSERT_NE(seg, nullptr);
  Spline* b = splLinkedForm(seg);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(seg->order, 2);
  EXPECT_EQ(seg->spanCount, 1);
  EXPECT_EQ(knotsOf(seg, 2), (std::vector<double>{0, 1}));
  EXPECT_EQ(knotsOf(b, 4), (std::vector<double>{0, 0, 1, 1}));
  // The line passes through both given points, so both forms carry kSplThrough. The quadratic
  // below does not, because its middle point only pulls the curve.
  EXPECT_EQ(seg->splineFlags, kSplPiecewise | kSplThrough);
  EXPECT_EQ(b->splineFlags, kSplThrough);
  EXPECT_TRUE(seg->g.flags & kGobjSelected);
  // A quarter of the way from (0, 0, 1) to (2, 2, 1).
  EXPECT_EQ(at(seg, 0.25), (std::vector<double>{0.5, 0.5, 1}));
  FreeSpline(seg);

  // Three points: a quadratic whose middle control point is off the curve.
  Spline* quad = MakeSpline(4, 3, 0, x, y, z, nullptr, knots);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->order, 3);
  EXPECT_EQ(quad->splineFlags, kSplPiecewise);
  EXPECT_EQ(knotsOf(splLinkedForm(quad), 6), (std::vector<double>{0, 0, 0, 1, 1, 1}));
  // The weights at 0.5 are 1/4, 1/2 and 1/4: x is 0.5 * 2 + 0.25 * 4 = 2, and y is 0.5 * 2 = 1,
  // half the height of the control point.
  EXPECT_EQ(at(quad, 0.5), (std::vector<double>{2, 1, 1}));
  EXPECT_TRUE(quad->g.flags & kGobjSelected);
  FreeSpline(quad);

  // Rational: the fourth component is the weight.
  const double w[2] = {1, 2};
  Spline* rat = MakeSpline(5, 2, 0, x, y, z, w, knots);
  ASSERT_NE(rat, nullptr);
  EXPECT_EQ(rat->splineFlags & kSplRational, kSplRational);
  EXPECT_EQ(rowOf(rat->wRow, 2), (std::vector<double>{1, 2}));
  // The rows are homogeneous, so the end is the last point divided by its weight: (2, 2, 1) / 2.
  EXPECT_EQ(at(rat, 1.0), (std::vector<double>{1, 1, 0.5}));
  FreeSpline(rat);
}

TEST(Spline, TheValidatorRefusesWhatTheKernelCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case supplies order + count knots, as a valid call would, for instance 17 + 17 = 34, so a
  // validator that reads them all stays within the array.
  struct Case {
    const char* what;
    int32_t order, count;
    std::vector<double> knots;
  } cases[] = {
      {"order 0", 0, 4, {0, 0, 0, 1, 1, 1, 2, 2}},
      {"order 1", 1, 4, {0, 1, 2, 3, 4}},
      {"order 17", 17, 17, std::vector<double>(34, 0)},
      {"order 30000", 30000, 4, std::vector<double>(30004, 0)},
      {"fewer points than a cubic of order 6 takes", 6, 5, std::vector<double>(11, 0)},
      {"falling knots", 3, 4, {0, 0, 0, 0.6, 0.5, 1, 1}},
      {"equal knots", 3, 4, {2, 2, 2, 2, 2, 2, 2}},
      {"a knot that is not a number", 3, 4, {0, 0, 0, nan, 1, 1, 1}},
      {"an infinite knot", 3, 3, {0, 0, 0, 1, 1, INFINITY}},
      {"an interior knot at full order", 3, 5, {0, 0, 0, 0.5, 0.5, 0.5, 1, 1}},
      {"ends not clamped", 3, 4, {0, 1, 2, 3, 4, 5, 6}},
      {"a range too small to scale", 2, 2, {0, 0, 1e-300, 1e-300}},
  };
  for (const Case& c : cases) {
    const int32_t n = std::max(c.count, 1);
    // The points are finite and plentiful enough for the count, which leaves the order, the count
    // or the knots as the reason for a refusal.
    std::vector<double> x(n, 1), y(n, 2), z(n, 3);
    EXPECT_EQ(MakeSpline(c.order, c.count, 0, x.data(), y.data(), z.data(), nullptr, c.knots.data()), nullptr)
        << c.what;
    EXPECT_EQ(splMakeBSpline(c.order, c.count, 0, x.data(), y.data(), z.data(), nullptr, c.knots.data()), nullptr)
        << c.what;
  }
  // Two points would need no knots of the caller's, but missing arrays are refused before the
  // small-count case can apply.
  EXPECT_EQ(MakeSpline(4, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(Spline, PiecewiseCountsPast32767AreRefused) {
  // A cubic of n points and distinct knots has 3 (n - 3) + 1 piecewise points.
  for (const auto& [n, accepted] : std::vector<std::pair<int32_t, bool>>{{10925, true}, {10926, false}}) {
    // At 10925 points the piecewise form has 3 * 10922 + 1 = 32767 points, the largest accepted.
    // One more control point gives 32770.
    std::vector<double> x(n), y(n), z(n), knots;
    for (int32_t i = 0; i < n; ++i) x[i] = i;
    // Four zeros, the n - 4 interior knots 1 to n - 4, and four times n - 3 make the n + 4 knots
    // of a clamped cubic with n - 3 spans.
    for (int32_t i = 0; i < 4; ++i) knots.push_back(0);
    for (int32_t i = 1; i <= n - 4; ++i) knots.push_back(i);
    for (int32_t i = 0; i < 4; ++i) knots.push_back(n - 3);
    Spline* s = MakeSpline(4, n, 0, x.data(), y.data(), z.data(), nullptr, knots.data());
    EXPECT_EQ(s != nullptr, accepted) << n;
    if (s) {
      EXPECT_EQ(s->pointCount, 32767);
      EXPECT_EQ(s->spanCount, n - 3);
    }
    // In the refused case s is null, which FreeSpline accepts.
    FreeSpline(s);
  }
  std::vector<double> many(32768 + 4, 1);
  EXPECT_EQ(MakeSpline(4, 32768, 0, many.data(), many.data(), many.data(), nullptr, many.data()), nullptr);
}

TEST(Spline, CopiedArraysRebuildTheSameBSplineForm) {
  freeform_testing::Rng rng;
  for (bool rational : {false, true}) {
    freeform_testing::Arrays a = rng.spline(5, 6, rational);
    // The third argument asks for the made-through-points mark, so the copy has to bring back that
    // mark as well as the arrays.
    Spline* p = MakeSpline(a.order, a.count, 1, a.x.data(), a.y.data(), a.z.data(), a.weights(), a.knots.data());
    ASSERT_NE(p, nullptr);
    int32_t order, count, through;
    double *x, *y, *z, *w, *knots;
    // The arrays handed back are new allocations that the caller releases. For a non-rational
    // curve w is null, which tells MakeSpline to build a non-rational one again.
    ASSERT_EQ(splCopyArrays(p, &order, &count, &through, &x, &y, &z, &w, &knots), 0);
    EXPECT_EQ(w != nullptr, rational);
    Spline* q = MakeSpline(order, count, through, x, y, z, w, knots);
    ASSERT_NE(q, nullptr);
    const Spline *b = splLinkedForm(p), *c = splLinkedForm(q);
    EXPECT_EQ(c->order, b->order);
    EXPECT_EQ(c->pointCount, b->pointCount);
    // Equal flags show that both the rational bit and the made-through-points bit survived the
    // round trip.
    EXPECT_EQ(c->splineFlags, b->splineFlags);
    EXPECT_EQ(knotsOf(c, c->order + c->pointCount), knotsOf(b, b->order + b->pointCount));
    EXPECT_EQ(rowOf(c->zRow, c->pointCount), rowOf(b->zRow, b->pointCount));
    if (rational) {
      EXPECT_EQ(rowOf(c->wRow, c->pointCount), rowOf(b->wRow, b->pointCount));
    }
    // w may be null here, and it goes through uFree like the others.
    for (double* arr : {x, y, z, w, knots}) uFree(&arr);
    FreeSpline(q);
    FreeSpline(p);
  }
}

TEST(Spline, EnsureCapacityGrowsInPlaceOrCopies) {
  freeform_testing::Rng rng;
  const freeform_testing::Arrays a = rng.spline(4, 3, true);
  Spline* b = a.makeBSpline();
  ASSERT_NE(b, nullptr);
  // These are copies, because growing the record moves its arrays and pointers taken earlier would
  // no longer hold.
  const std::vector<double> knots = knotsOf(b, 4 + a.count), w = rowOf(b->wRow, a.count);
  // Room enough: the record itself, untouched.
  Spline* slot = nullptr;
  // Asking for the capacity already held allocates nothing; the slot is simply set to the record.
  EXPECT_EQ(splEnsureCapacity(b, a.count, &slot), b);
  EXPECT_EQ(slot, b);
  slot = nullptr;
  // Another slot: a new record; the source keeps its capacity.
  EXPECT_EQ(splEnsureCapacity(b, 40, &slot), slot);
  ASSERT_NE(slot, b);
  // The rows are now laid out for 40 points instead of a.count, so each must be copied to its new
  // place; the weights, the last row, are checked for that.
  EXPECT_EQ(slot->rowCapacity, 40);
  EXPECT_EQ(b->rowCapacity, a.count);
  EXPECT_EQ(rowOf(slot->wRow, a.count), w);
  // The record's own slot: regrown in place, rows moved to the new stride.
  Spline* self = b;
  // The slot already names b, which asks for growth in place: the record keeps its address, so
  // other pointers to it stay good, but its row and knot pointers must be read again.
  EXPECT_EQ(splEnsureCapacity(b, 50, &self), b);
  EXPECT_EQ(b->rowCapacity, 50);
  EXPECT_EQ(knotsOf(b, 4 + a.count), knots);
  EXPECT_EQ(rowOf(b->wRow, a.count), w);
  EXPECT_EQ(rowOf(b->xRow, a.count), a.x);
  FreeSpline(slot);
  FreeSpline(b);
}

TEST(Spline, APairAndItsCopyAreEachFreedOnce) {
  freeform_testing::Rng rng;
  Spline* p = rng.spline(3, 4, false).make();
  ASSERT_NE(p, nullptr);
  SplineHandle h[2] = {{1, 2, 3, kSplHandleSelected, 0}, {4, 5, 6, kSplHandleLock, 0}};
  // The record holds its handles by pointer, so they are put in an allocation of their own and not
  // left pointing at the local array h.
  uAllocT(&p->handles, nullptr, 2);
  std::copy_n(h, 2, p->handles);
  p->handleCount = 2;
  Spline* c = nullptr;
  ASSERT_EQ(splineCopy(p, &c), 0);
  ASSERT_NE(c->linked, nullptr);
  // The copy is deep: it has a B-spline form of its own that links back to the copy and not to p.
  // Sharing it would have the two FreeSpline calls below release it twice.
  EXPECT_NE(c->linked, p->linked);
  EXPECT_EQ(c->linked->linked, c);
  EXPECT_EQ(getNControl(c), 2);
  EXPECT_EQ(getControlY(c, 1), 5);
  EXPECT_EQ(c->handles[1].state, kSplHandleLock);
  // Handles count from 0, so index 2 is one past the end of the two, and it reads as 0.
  EXPECT_EQ(getControlX(c, 2), 0);
  FreeSpline(p);
  FreeSpline(c);
  FreeSpline(nullptr);
  // The derived parts alone: the record stays, its B-spline form goes.
  Spline* q = rng.spline(3, 4, false).make();
  splFreeDerived(q);
  EXPECT_EQ(q->linked, nullptr);
  // Asking for the linked form does not build it again once it has been released.
  EXPECT_EQ(splLinkedForm(q), nullptr);
  FreeSpline(q);
}

TEST(Spline, AccessorsOfAPiecewiseFormWithoutItsBSplineForm) {
  freeform_testing::Rng rng;
  const freeform_testing::Arrays a = rng.spline(4, 2, true);
  Spline* p = a.make();
  ASSERT_NE(p, nullptr);
  int32_t count = -1, cap = -1, order = -1;
  double *x, *y, *z, *w, *knots;
  // Given the piecewise form, SplineData answers with its B-spline form. The pointers lead into
  // that record and are not copies, so they must not be freed.
  ASSERT_EQ(SplineData(p, &count, &cap, &order, &x, &y, &z, &w, &knots), 0);
  const Spline* b = splLinkedForm(p);
  EXPECT_EQ(count, a.count);
  EXPECT_EQ(order, 4);
  EXPECT_EQ(w, b->wRow);
  EXPECT_EQ(knots, b->knots);
  EXPECT_EQ(splGetOrder(p), 4);
  double *k = nullptr, *pts = nullptr, *wts = nullptr;
  // In contrast to SplineData, these two calls hand out copies that the caller frees, and they
  // return how many knots or points were copied.
  EXPECT_EQ(splGetKnots(p, &k), 4 + a.count);
  EXPECT_EQ(splGetPoints(p, &pts, &wts), a.count);
  // Points are packed as x, y, z triples, so index 3 is the x of the second point, still
  // multiplied by its weight.
  EXPECT_EQ(pts[3], a.x[1]);
  EXPECT_EQ(wts[1], a.w[1]);
  for (double* arr : {k, pts, wts}) uFree(&arr);

  // This releases the B-spline form, so b and the pointers SplineData gave out above are dead from
  // here on. The accessors then answer -1, since the piecewise form alone cannot supply those
  // arrays.
  splFreeDerived(p);
  EXPECT_EQ(SplineData(p, &count, &cap, &order, &x, &y, &z, &w, &knots), -1);
  // On failure the outputs are cleared and do not keep the earlier values.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(knots, nullptr);
  EXPECT_EQ(splGetOrder(p), -1);
  EXPECT_EQ(splGetKnots(p, &k), -1);
  EXPECT_EQ(splGetPoints(p, &pts, &wts), -1);
  // count is passed twice because only the return value matters in this call.
  EXPECT_EQ(splCopyArrays(p, &order, &count, &count, &x, &y, &z, &w, &knots), -1);
  EXPECT_EQ(SplineData(nullptr, &count, &cap, &order, &x, &y, &z, &w, &knots), -1);
  FreeSpline(p);
}

TEST(Spline, ControlPointSplines) {
  // The steps between neighbours are 3, 4, 12, 1 and 1 long, which gives the knot spacings below
  // round numbers.
  const Vect3 pts[6] = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 12}, {3, 4, 13}, {4, 4, 13}};
  double knots[10];
  // Order 4 sums the gaps from point 1: 4, 12, 1.
  splControlKnots(pts, 6, 4, knots);
  // The gaps 4, 12 and 1 add up to 17, so the two interior knots are 4 / 17 and (4 + 12) / 17.
  const double even[10] = {0, 0, 0, 0, 4.0 / 17, 16.0 / 17, 1, 1, 1, 1};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(knots[i], even[i], 1e-15) << i;
  // Order 3 sums half the gaps two apart from point 0: 5, sqrt 160, 13, sqrt 2.
  splControlKnots(pts, 6, 3, knots);
  // Six points of order 3 have four spans, hence four gaps; their running sums over the total give
  // the three interior knots, and the fourth would reach 1.
  const double g[4] = {2.5, std::sqrt(160.0) / 2, 6.5, std::sqrt(2.0) / 2}, sum = g[0] + g[1] + g[2] + g[3];
  const double odd[9] = {0, 0, 0, g[0] / sum, (g[0] + g[1]) / sum, (g[0] + g[1] + g[2]) / sum, 1, 1, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(knots[i], odd[i], 1e-15) << i;

  EXPECT_EQ(splMakeFromPoints(pts, 0, 0), nullptr);
  Spline* seg = splMakeFromPoints(pts, 2, 0);
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(seg->order, 2);
  FreeSpline(seg);
  Spline* s = splMakeFromPoints(pts, 6, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->g.flags & kGobjSelected);
  // The last argument is room to spare: 6 points plus 5 make a capacity of 11, while the span
  // count stays at 6 - 3 = 3.
  EXPECT_EQ(splLinkedForm(s)->rowCapacity, 11);
  EXPECT_EQ(s->spanCount, 3);
  FreeSpline(s);
  // Points all in one place: four make one span; more leave interior knots
  // at 0, which no piecewise form holds.
  const Vect3 same[5] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  // Four points of a cubic have no interior knots to place, so the zero distances between the
  // points do no harm.
  Spline* dot = splMakeFromPoints(same, 4, 0);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->spanCount, 1);
  FreeSpline(dot);
  EXPECT_EQ(splMakeFromPoints(same, 5, 0), nullptr);
}

TEST(Spline, CollapsingToAPoint) {
  freeform_testing::Rng rng;
  Spline* p = rng.spline(4, 3, true).make();
  Spline* b = splLinkedForm(p);
  const double here[3] = {1, 2, 3}, there[3] = {4, 5, 6};
  // The piecewise form is refused; the collapse has to be asked of the B-spline form.
  EXPECT_EQ(splCollapseToPoint(p, here), -1);
  // The B-spline form drops its piecewise form and makes a new one.
  b->linked = nullptr;
  // With the links cut, freeing p releases the piecewise form alone and leaves b usable.
  p->linked = nullptr;
  FreeSpline(p);
  ASSERT_EQ(splCollapseToPoint(b, here), 0);
  ASSERT_NE(b->linked, nullptr);
  EXPECT_EQ(at(b->linked, 0.4), (std::vector<double>{1, 2, 3}));
  // The second collapse starts with a piecewise form in place, which is replaced. A pointer to the
  // old one must not be kept, so b->linked is read again afterwards.
  ASSERT_EQ(splCollapseToPoint(b, there), 0);
  EXPECT_EQ(at(b->linked, 0.7), (std::vector<double>{4, 5, 6}));
  Spline* piecewise = b->linked;
  b->linked = nullptr;
  // Once both links are cleared the records are independent, and each needs its own FreeSpline.
  piecewise->linked = nullptr;
  FreeSpline(b);
  FreeSpline(piecewise);
}

}  // namespace
