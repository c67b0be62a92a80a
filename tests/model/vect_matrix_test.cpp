// Square matrices: product order and aliasing, transpose, inversion, and the
// two-dimensional helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/vect.h"

namespace {

using Mat = std::vector<double>;

// A non-affine 4×4 with small integers: products stay exact.
const Mat kA = {1, 2, 0, -1, 0, 1, 3, 2, 4, 0, 1, 1, 1, -2, 0, 3};
const Mat kB = {2, 0, 1, 0, -1, 3, 0, 2, 0, 1, 1, -3, 1, 1, 0, 2};

// Applies an n×n matrix to an n-vector by rows.
std::vector<double> mulVec(const Mat& m, const std::vector<double>& v) {
  // The order comes from v alone, so m must hold at least n * n elements, stored row by row.
  const size_t n = v.size();
  std::vector<double> r(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < n; ++k) r[i] += m[i * n + k] * v[k];
  return r;
}

// Checks C = B·A through its action: C·v must equal B·(A·v) for a basis.
void expectComposes(int n, const Mat& a, const Mat& b, const Mat& c) {
  // A basis vector picks out one column, so n vectors compare every cell of C with B·A. Exact
  // equality is fair because the inputs are small integers, whose products and sums a double holds
  // without rounding.
  for (int e = 0; e < n; ++e) {
    std::vector<double> v(n, 0);
    v[e] = 1;
    EXPECT_EQ(mulVec(c, v), mulVec(b, mulVec(a, v))) << "column " << e;
  }
}

// Fills the matrix with whole numbers from -5 to 5 that repeat every 11 cells. With seed 1 the
// first cells are 1 - 5 = -4, 8 - 5 = 3 and 15 % 11 - 5 = -1. The seed must not be negative, or
// the remainder could drop below 0 and leave that range.
Mat patterned(int n, int seed) {
  Mat m(n * n);
  for (int i = 0; i < n * n; ++i) m[i] = ((i * 7 + seed) % 11) - 5;
  return m;
}

TEST(XformMult, ProductAppliesFirstArgumentFirst) {
  // A quarter turn and a move along x do not commute: the order shows.
  const Xform4 rot = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Xform4 move = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Vect3 p = {1, 0, 0};
  Xform4 c;
  Vect3 q;
  xformMult(4, rot, move, c);  // rotate, then move
  vectXform3(p, c, q);
  // The turn takes (1, 0, 0) to (0, 1, 0) and the move then gives (5, 1, 0).
  EXPECT_EQ(q[0], 5);
  EXPECT_EQ(q[1], 1);
  xformMult(4, move, rot, c);  // move, then rotate
  vectXform3(p, c, q);
  // The move gives (6, 0, 0) first, and the turn swings that whole length onto y: (0, 6, 0).
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 6);
}

TEST(XformMult, EveryAliasingGivesTheSameProduct) {
  Mat want(16);
  xformMult(4, kA.data(), kB.data(), want.data());
  // The separate-output product is checked on its own first, since the aliased calls below are
  // only compared with it.
  expectComposes(4, kA, kB, want);

  Mat b = kB;
  xformMult(4, kA.data(), b.data(), b.data());
  EXPECT_EQ(b, want) << "C is B";
  Mat a = kA;
  xformMult(4, a.data(), kB.data(), a.data());
  EXPECT_EQ(a, want) << "C is A";
  Mat sq(16), self = kA;
  xformMult(4, kA.data(), kA.data(), sq.data());
  expectComposes(4, kA, kA, sq);
  // Here every cell written is also an input cell still needed for other rows and columns, so a
  // product stored directly as it is computed would spoil the later sums.
  xformMult(4, self.data(), self.data(), self.data());
  EXPECT_EQ(self, sq) << "A, B and C the same";
}

TEST(XformMult, GeneralSizesIncludingHeapScratch) {
  for (int n : {1, 2, 3, 5, 6, 7, 12}) {
    const Mat a = patterned(n, 1), b = patterned(n, 4);
    Mat c(n * n);
    xformMult(n, a.data(), b.data(), c.data());
    expectComposes(n, a, b, c);
    Mat inPlace = b;
    xformMult(n, a.data(), inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, c) << n;

    // B·Aᵀ equals B times the transposed copy.
    Mat at(n * n), want(n * n), got = a;
    xformTranspose(n, a.data(), at.data());
    xformMult(n, at.data(), b.data(), want.data());
    // got is both A and the output, so the transposed read of A must be finished or buffered
    // before its cells are overwritten.
    xformMultT(n, got.data(), b.data(), got.data());
    EXPECT_EQ(got, want) << n;
  }
}

TEST(XformTranspose, InPlaceAndCopy) {
  // All nine values differ, so a cell that lands in the wrong place cannot go unnoticed.
  Mat m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Mat want = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  Mat out(9);
  xformTranspose(3, m.data(), out.data());
  EXPECT_EQ(out, want);
  xformTranspose(3, m.data(), m.data());
  EXPECT_EQ(m, want);
  Mat id(9);
  xformIdentN(3, id.data());
  EXPECT_EQ(id, (Mat{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// Records what the inversion reports.
std::vector<std::string> reported;
// Keeps a copy of the text only; the number and the last string are dropped.
void recordError(int32_t, const char* text, const char*) { reported.emplace_back(text); }

class XformInvert : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is shared by all tests in this file, so messages left by an earlier test must go
    // before the recorder is installed.
    reported.clear();
    vectSeams.userError = recordError;
  }
  // Puts the seams back so that the recorder does not stay installed for tests outside this
  // fixture.
  void TearDown() override { vectSeamsReset(); }

  static void expectInverse(int n, const Mat& a, const Mat& inv) {
    Mat prod(n * n), id(n * n);
    // xformMult applies its first argument first, so prod is A·inv. For square matrices a
    // one-sided inverse is the inverse, so one product is enough. The tolerance covers rounding in
    // the divisions.
    xformMult(n, inv.data(), a.data(), prod.data());
    xformIdentN(n, id.data());
    for (int i = 0; i < n * n; ++i) EXPECT_NEAR(prod[i], id[i], 1e-12) << "n " << n << " cell " << i;
  }
};

TEST_F(XformInvert, RegularMatricesOfSeveralSizes) {
  // A placement: rotation, scale and move (affine), then general ones that
  // need row exchanges and the larger work storage.
  const Mat placement = {0, -2, 0, 5, 2, 0, 0, -1, 0, 0, 0.5, 3, 0, 0, 0, 1};
  // Swaps x with y and z with w. Every diagonal element is zero, so elimination cannot start
  // without exchanging rows.
  const Mat pivoting = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
  struct Case {
    int n;
    Mat a;
  };
  const Case cases[] = {{4, placement}, {4, pivoting}, {4, kA},
                        {2, {0, 3, 2, 1}}, {5, patterned(5, 2)}, {10, patterned(10, 3)}};
  for (const Case& c : cases) {
    Mat inv(c.n * c.n);
    // The last argument 1 asks for error reports, which makes the empty list checked after the
    // loop show that success is silent.
    ASSERT_EQ(xformInvert(c.n, c.a.data(), inv.data(), 1), 0) << c.n;
    expectInverse(c.n, c.a, inv);
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(XformInvert, InPlaceLeavesNothingOfTheInput) {
  Mat m = kA, want(16);
  ASSERT_EQ(xformInvert(4, kA.data(), want.data(), 0), 0);
  ASSERT_EQ(xformInvert(4, m.data(), m.data(), 0), 0);
  EXPECT_EQ(m, want);
  // Order 6 repeats the check because inversions above order 4 take their work storage from the
  // heap, as the allocation test shows for order 5.
  Mat big = patterned(6, 5), bigWant(36);
  ASSERT_EQ(xformInvert(6, big.data(), bigWant.data(), 0), 0);
  ASSERT_EQ(xformInvert(6, big.data(), big.data(), 0), 0);
  EXPECT_EQ(big, bigWant);
}

TEST_F(XformInvert, SingularMatricesFailWithoutTouchingOutput) {
  struct Case {
    const char* what;
    int n;
    Mat a;
  };
  const Case cases[] = {
      {"zero row", 4, {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 1}},
      {"zero column", 2, {0, 1, 0, 2}},
      {"zero last pivot", 2, {1, 2, 2, 4}},
      {"dependent rows", 3, {1, 2, 3, 2, 4, 6, 1, 0, 1}},
      {"large zero row", 6, Mat(36, 0)},
  };
  for (const Case& c : cases) {
    // The 42s are a marker: after a failure each one must still be there, so a caller can keep
    // using its previous matrix.
    Mat out(c.n * c.n, 42), a = c.a;
    EXPECT_EQ(xformInvert(c.n, a.data(), out.data(), 1), -1) << c.what;
    EXPECT_EQ(out, Mat(c.n * c.n, 42)) << c.what;
    EXPECT_EQ(a, c.a) << c.what;
  }
  // One message per case is expected, so a failure reported twice or not at all changes the list
  // length.
  EXPECT_EQ(reported, std::vector<std::string>(std::size(cases), "TCan't invert matrix"));
  reported.clear();
  Mat out(4);
  // The temporary matrix lives until the end of the full expression, so its pointer stays valid
  // during the call.
  EXPECT_EQ(xformInvert(2, Mat{1, 2, 2, 4}.data(), out.data(), 0), -1);
  EXPECT_TRUE(reported.empty()) << "no report unless asked";
}

TEST_F(XformInvert, DecompositionAndSubstitutionFailSeparately) {
  // A zero first column fails in the decomposition; a singular matrix whose
  // only zero is the last diagonal element fails in the substitution.
  int32_t index[2], parity = 0;
  Mat zeroColumn = {0, 1, 0, 2};
  // Both entries of the first column are zero, so no row can supply a pivot.
  EXPECT_EQ(ludcmp(zeroColumn.data(), 2, index, &parity), -1);

  Mat lastPivot = {1, 2, 2, 4};
  ASSERT_EQ(ludcmp(lastPivot.data(), 2, index, &parity), 0);
  // Relative to the largest element of each row the candidates are 1/2 and 2/4, a tie. Taking the
  // second row as pivot leaves 2 - 0.5 * 4 = 0 in the last place, and that one exchange turns
  // parity to -1.
  EXPECT_EQ(lastPivot[3], 0);
  EXPECT_EQ(parity, -1) << "the later row wins the tied pivot";
  double b[2] = {1, 0};
  // Back substitution starts by dividing by the last diagonal element, which is zero here, so this
  // step has to refuse.
  EXPECT_EQ(lubksb(lastPivot.data(), 2, index, b), -1);
}

TEST_F(XformInvert, SolvesOneRightHandSide) {
  // 2x + y = 5, x + 3y = 10: x = 1, y = 3.
  Mat a = {2, 1, 1, 3};
  int32_t index[2], parity;
  // ludcmp replaces a with its factors and records the row exchanges in index. lubksb needs both
  // from the same call, and overwrites b with the solution.
  ASSERT_EQ(ludcmp(a.data(), 2, index, &parity), 0);
  double b[2] = {5, 10};
  ASSERT_EQ(lubksb(a.data(), 2, index, b), 0);
  EXPECT_NEAR(b[0], 1, 1e-15);
  EXPECT_NEAR(b[1], 3, 1e-15);
}

TEST(GetPointInter, CrossingAndParallelLines) {
  const Vect3 p1 = {0, 0, 7}, p2 = {4, 4, 7}, p3 = {0, 4, 1}, p4 = {4, 0, 1};
  Vect3 out = {9, 9, 9};
  EXPECT_EQ(GetPointInter(p1, p2, p3, p4, out), 0);
  // The diagonals of a 4 by 4 square cross at (2, 2). The lines lie at z = 7 and z = 1, yet they
  // count as crossing: z is ignored and comes back as 0.
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 0);
  // Off-centre crossing: y = 0.5x + 1 meets x = 3 at (3, 2.5).
  const Vect3 a = {0, 1, 0}, b = {2, 2, 0}, c = {3, -1, 0}, d = {3, 5, 0};
  EXPECT_EQ(GetPointInter(a, b, c, d, out), 0);
  EXPECT_DOUBLE_EQ(out[0], 3);
  EXPECT_DOUBLE_EQ(out[1], 2.5);

  Vect3 untouched = {9, 9, 9};
  const Vect3 r1 = {0, 1, 0}, r2 = {4, 5, 0};
  // Both lines run along (4, 4), one unit apart in y, so there is no crossing; the result is 1 and
  // the output keeps its old values.
  EXPECT_EQ(GetPointInter(p1, p2, r1, r2, untouched), 1);
  EXPECT_EQ(untouched[0], 9);
}

TEST(GetTwoMax, FarthestPointsAndTieOrder) {
  const Vect3 ref = {0, 0, 0};
  const Vect3 e[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  Vect3 f1, f2;
  GetTwoMax(e[0], e[1], e[2], e[3], ref, f1, f2);
  // All four points are at distance 1 from ref. The tie goes to the first point for f1 and the
  // last for f2, and swapping those rules would change which corners callers get.
  EXPECT_TRUE(vectEq3(f1, e[0]));
  EXPECT_TRUE(vectEq3(f2, e[3]));

  const Vect3 p[4] = {{1, 0, 0}, {0, 3, 0}, {2, 0, 0}, {0, -3, 5}};  // z is not read
  GetTwoMax(p[0], p[1], p[2], p[3], ref, f1, f2);
  // In the plane the distances are 1, 3, 2 and 3, so the second and fourth points win.
  EXPECT_TRUE(vectEq3(f1, p[1]));
  EXPECT_TRUE(vectEq3(f2, p[3]));
  double d;
  distPt(p[3], ref, &d);
  // Counting z would give the square root of 34 instead of 3.
  EXPECT_EQ(d, 3);
}

TEST(XformBuilders, ScaleWorksInPlaceAndOnACopy) {
  double m[16] = {1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1};
  double out[16];
  aScale(m, 2.0, out);
  // The move is scaled along with the axes, 4 * 2 = 8, while the corner element stays 1. Scaling
  // that as well would cancel the effect in homogeneous coordinates.
  EXPECT_EQ(out[3], 8.0);
  EXPECT_EQ(out[15], 1.0);
  EXPECT_EQ(m[3], 4.0) << "the source stays";
  aScale(m, 0.5, m);
  EXPECT_EQ(m[11], 3.0);
  EXPECT_EQ(m[15], 1.0);
}

// Each builder applied to a translated start: the step must act after it.
TEST(XformBuilders, StepsFollowTheGivenTransform) {
  double start[16];
  xformIdentN(4, start);
  start[3] = 1.0;  // x + 1 first
  double out[16];
  const Vect3 v = {0, 2, 0};
  aTranslate(start, v, out);
  double r[3];
  const Vect3 p = {1, 0, 0};
  const Vect3 moved = {2, 2, 0};
  // start takes p to (2, 0, 0) and v adds 2 in y. Two translations commute, so it is the turns
  // below that settle the order.
  EXPECT_TRUE(vectEq3(vectXform3(p, out, r), moved));

  const Vect3 centre = {1, 0, 0}, axis = {0, 0, 1};
  // A quarter turn about (1, 0, 0): (2, 0, 0) goes to (1, 1, 0).
  ASSERT_EQ(xformRotate(start, centre, axis, 0.0, 1.0, out), 0);
  vectXform3(p, out, r);
  // Turning before start would leave p in place, since it is the centre, and the move would then
  // give (2, 0, 0).
  EXPECT_NEAR(r[0], 1.0, 1e-12);
  EXPECT_NEAR(r[1], 1.0, 1e-12);

  // Seen from the centre these are (2, 0, 0) and (0, 5, 0). Only their directions count, so the
  // differing lengths still make a plain quarter turn.
  const Vect3 from = {3, 0, 0}, to = {1, 5, 0};
  ASSERT_EQ(aPtRotate(start, centre, from, to, axis, out), 0);
  vectXform3(p, out, r);
  EXPECT_NEAR(r[0], 1.0, 1e-12);
  EXPECT_NEAR(r[1], 1.0, 1e-12);
}

TEST(XformBuilders, DegenerateTurnsLeaveTheTransform) {
  double m[16], out[16];
  xformIdentN(4, m);
  m[7] = 3;
  const Vect3 zero = {0, 0, 0}, z = {0, 0, 1}, x = {1, 0, 0};
  // out holds the start transform beforehand, and after every refused turn it must still equal m.
  vectCopy(16, m, out);
  EXPECT_EQ(xformRotate(m, zero, zero, 0, 1, out), -1);
  EXPECT_TRUE(vectEq(16, out, m));
  // from along the axis: no direction to turn.
  EXPECT_EQ(aPtRotate(m, zero, z, x, z, out), -1);
  EXPECT_EQ(aPtRotate(m, zero, x, z, zero, out), -1);
  EXPECT_TRUE(vectEq(16, out, m));
}

}  // namespace
