// Vectors, point transforms, rounding and angles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/vect.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rotation by a quarter turn about z, then translation by (5, 6, 7): exact.
constexpr Xform4 kRotMove = {0, -1, 0, 5,  //
                             1, 0, 0, 6,   //
                             0, 0, 1, 7,   //
                             0, 0, 0, 1};

// Compares exactly, so the expected values must be ones the code reaches without rounding. A NaN
// never matches, while 0 and -0 do.
void expectVect(const double* got, const double* want, int n = 3) {
  for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], want[i]) << "element " << i;
}

TEST(VectDot, HomogeneousCountAppliesPlaneOrTransformRow) {
  // Plane z = 2 with a non-unit normal: n·p + d is the distance times |n|.
  const PlaneEq plane = {0, 0, 3, -6};
  const Vect3 on = {5, -4, 2}, above = {1, 1, 3};
  // 3 * 2 - 6 = 0 puts the first point on the plane. The second gives 3 * 3 - 6 = 3, one unit
  // above it times the normal's length of 3.
  EXPECT_EQ(vectDot(kVectHomog3, plane, on), 0);
  EXPECT_EQ(vectDot(kVectHomog3, plane, above), 3);
  // Without the high byte the fourth element is not read.
  EXPECT_EQ(vectDot(3, plane, above), 9);
  // A transform row has the same four-element layout as a plane, so the first row of the matrix
  // can be passed directly: -1 from y plus the move of 5.
  EXPECT_EQ(vectDot(kVectHomog3, kRotMove, above), -1 + 5);
}

TEST(VectRound, RoundToIntHalvesAwayFromZeroAndCountsClamps) {
  const double in[] = {2.5, -2.5, 0.49999, -0.5, 3e9, -3e9, kNaN, 2147483646.0, -2147483647.6};
  int32_t out[9];
  EXPECT_EQ(vectRoundToInt(9, in, out), -3);
  // NaN becomes 0, and -2147483647.6 rounds to INT32_MIN, which is still representable.
  const int32_t want[] = {3, -3, 0, -1, INT32_MAX, INT32_MIN, 0, 2147483646, INT32_MIN};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], want[i]) << in[i];
  // The first two values fit, so the count is 0. With clamped elements the count comes back
  // negated.
  EXPECT_EQ(vectRoundToInt(2, in, out), 0);
}

TEST(VectRound, Round16And32ByMode) {
  struct Case {
    int mode;
    double x;
    int16_t r16;
    int32_t r32;
  };
  // Mode -1 rounds down, 1 rounds up and 0 goes to the nearest with halves upward, so -1.5 gives
  // -1 but 2.5 gives 3. Values outside the target type stop at its limits: 40000 becomes 32767 in
  // 16 bits and stays whole in 32.
  const Case cases[] = {
      {0, 40000.0, 32767, 40000},   {0, -0.5, 0, 0},          {0, -1.5, -1, -1},
      {0, 2.5, 3, 3},               {-1, 2.7, 2, 2},          {-1, -2.1, -3, -3},
      {1, 2.1, 3, 3},               {1, -2.7, -2, -2},        {0, -40000.0, -32768, -40000},
      {0, 1e12, 32767, INT32_MAX},  {0, -1e12, -32768, INT32_MIN}, {0, kNaN, 0, 0},
      {1, kInf, 32767, INT32_MAX},  {-1, -kInf, -32768, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uRound16(c.mode, c.x), c.r16) << c.mode << " " << c.x;
    EXPECT_EQ(uRound32(c.mode, c.x), c.r32) << c.mode << " " << c.x;
  }
}

TEST(VectRound, ScaleToIntUsesNearestWithScale) {
  const double in[] = {1.25, -1.25, 0.3};
  int32_t out[3];
  // The scale is applied before rounding. Rounding 1.25 first and then doubling would give 2, not
  // 3.
  vectScaleToInt(3, 2, in, out);
  // 2.5 -> 3 and -2.5 -> floor(-2.0) = -2: mode 0 rounds halves upward.
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(out[2], 1);
  vectScaleToInt(3, 1, in, out);  // k == 1 rounds halves away from zero
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
}

TEST(VectNorm, ZeroVectorIsCopiedAndReportedNull) {
  const Vect3 zero = {0, 0, 0};
  Vect3 out = {9, 9, 9};
  // The null result tells the caller there was no direction to scale, but the output is still
  // written, which the overwritten 9s show.
  EXPECT_EQ(vectNorm3(zero, out), nullptr);
  expectVect(out, zero);
  Vect3 out2 = {9, 9, 9};
  EXPECT_EQ(vectNorm3Scale(2, zero, out2), nullptr);
  expectVect(out2, zero);
  double outN[4] = {9, 9, 9, 9};
  const double zero4[4] = {0, 0, 0, 0};
  EXPECT_EQ(vectNorm(4, 1, zero4, outN), nullptr);
  expectVect(outN, zero4, 4);
}

TEST(VectNorm, ScalesToRequestedLengthInPlace) {
  Vect3 v = {3, 0, 4};
  // The length is 5, so every element is multiplied by 10 / 5 = 2.
  EXPECT_EQ(vectNorm3Scale(10, v, v), v);
  const Vect3 want = {6, 0, 8};
  expectVect(v, want);
  double w[2] = {0, -0.5};
  vectNorm(2, 3, w, w);
  EXPECT_EQ(w[0], 0);
  // The length is 0.5, so the factor for length 3 is 6 and the sign is kept.
  EXPECT_EQ(w[1], -3);
}

TEST(VectDivide, TinyDivisorUsesGuardFactor) {
  struct Case {
    double s, factor;
  };
  // The guard factor is positive whatever the sign of a tiny divisor.
  const Case cases[] = {{1e-70, 1e20}, {-1e-70, 1e20}, {0, 1e20}, {4, 0.25}, {-0.5, -2}, {1, 1}};
  // In the ordinary range the factor is 1 / s with its sign, so -0.5 gives -2. For a divisor of
  // 1e-70 the true reciprocal would be 1e70; the guard holds it at 1e20, and zero is treated the
  // same way.
  for (const Case& c : cases) {
    const double a[2] = {3, -1};
    double out[2];
    vectDivide(2, c.s, a, out);
    EXPECT_EQ(out[0], 3 * c.factor) << c.s;
    EXPECT_EQ(out[1], -c.factor) << c.s;
  }
}

TEST(VectBox, OrderAndExpandMakeMinMaxCorners) {
  double lo[3] = {3, 1, 5}, hi[3] = {1, 2, 5};
  // Each element is ordered by itself: only the first pair, 3 and 1, is exchanged.
  vectOrder(3, lo, hi);
  const double wantLo[] = {1, 1, 5}, wantHi[] = {3, 2, 5};
  expectVect(lo, wantLo);
  expectVect(hi, wantHi);
  const Vect3 p = {0, 1.5, 9};
  // Expanding relies on ordered corners. The 0 lowers the first minimum, 1.5 already lies between
  // 1 and 2 and changes nothing, and 9 raises the last maximum.
  vectExpand3(p, lo, hi);
  const double wantLo2[] = {0, 1, 5}, wantHi2[] = {3, 2, 9};
  expectVect(lo, wantLo2);
  expectVect(hi, wantHi2);
}

TEST(VectAliasing, OutputMayBeAnInput) {
  const Vect3 a0 = {1, 2, 3}, b0 = {-4, 5, 0.5};
  Vect3 want;
  // a × b by hand.
  vectSet3(want, 2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4);
  Vect3 a, b;
  vectCopy3(a0, a);
  // Each component of the product needs the other two of both inputs, so storing the first result
  // too early would corrupt the next two.
  vectCross(a, b0, a);
  expectVect(a, want);
  vectCopy3(b0, b);
  vectCross(a0, b, b);
  expectVect(b, want);

  // Halfway between 1 and -4 is -1.5, between 2 and 5 is 3.5, and between 3 and 0.5 is 1.75.
  const Vect3 mid = {-1.5, 3.5, 1.75};
  vectCopy3(a0, a);
  vectInterpolate(3, 0.5, a, b0, a);
  expectVect(a, mid);
  vectCopy3(b0, b);
  vectInterpolate(3, 0.5, a0, b, b);
  expectVect(b, mid);

  Vect3 p;
  vectCopy3(a0, p);
  vectXform3(p, kRotMove, p);
  const Vect3 moved = {-2 + 5, 1 + 6, 3 + 7};
  expectVect(p, moved);
  vectCopy3(a0, p);
  // Unlike vectXform3 this leaves out the move column, as suits a direction: the result is the
  // turned vector without (5, 6, 7).
  vectXform0(p, kRotMove, p);
  const Vect3 turned = {-2, 1, 3};
  expectVect(p, turned);
}

TEST(VectSet, VariadicFormsFillInOrder) {
  double v[4];
  vectSet(4, v, 1.5, -2.0, 0.0, 8.25);
  const double want[] = {1.5, -2.0, 0.0, 8.25};
  expectVect(v, want, 4);
  // A double holds every 32-bit integer exactly, so the largest one can be compared with plain
  // equality.
  vectISet(3, v, int32_t{7}, int32_t{-3}, int32_t{2147483647});
  const double wantI[] = {7, -3, 2147483647.0};
  expectVect(v, wantI);
}

TEST(VectDist, AnyDimensionIsSummedWithoutScratch) {
  // Wider than any fixed scratch: must neither overrun nor miss elements.
  double a[40], b[40];
  for (int i = 0; i < 40; ++i) {
    a[i] = i;
    // Each pair differs by exactly 1 with alternating sign, so the squares sum to 40 and one
    // missed element would give 39.
    b[i] = i + (i % 2 ? 1 : -1);
  }
  EXPECT_EQ(vectDistSq(40, a, b), 40);
  EXPECT_EQ(vectDist(40, a, b), std::sqrt(40.0));
  const Vect3 p = {1, 2, 3}, q = {4, 6, 3};
  EXPECT_EQ(vectDistSq3(p, q), 25);
  EXPECT_EQ(PtDistance3(p, q), 5);
}

TEST(PtTransform, CountSelectsRowsAndPointDimension) {
  const Vect3 p = {1, 2, 3};
  const Vect3 want = {-2 + 5, 1 + 6, 3 + 7};
  struct Case {
    int32_t count;
    double want[4];
  };
  // The low byte is the number of rows written, and the next byte the number of point elements
  // read, which equals the row count when that byte is zero. Missing elements count as 0. In the
  // last case only x = 1 is read, giving 5, 1 + 6, 7 and the bottom row's 1. A remaining 99 marks
  // a row that must not be written.
  const Case cases[] = {
      {3, {want[0], want[1], want[2], 99}},
      {0x303, {want[0], want[1], want[2], 99}},
      {2, {-2 + 5, 1 + 6, 99, 99}},  // 2D point (1, 2) padded to (1, 2, 0, 1)
      {0x203, {-2 + 5, 1 + 6, 0 + 7, 99}},
      {0x104, {0 + 5, 1 + 6, 0 + 7, 1}},  // only x read
  };
  for (const Case& c : cases) {
    double out[4] = {99, 99, 99, 99};
    EXPECT_EQ(aPtTransform(c.count, p, kRotMove, out), out);
    expectVect(out, c.want, 4);
  }
  // In place takes the scratch path and gives the same result.
  Vect3 q = {1, 2, 3};
  aPtTransform(3, q, kRotMove, q);
  expectVect(q, want);
}

TEST(PtTransform, RowCountAboveFourIsLimitedToTheMatrix) {
  const double p[4] = {1, 2, 3, 1};
  double out[8];
  for (double& o : out) o = 99;
  // Only four rows exist, so the last four outputs must keep their 99.
  aPtTransform(8, p, kRotMove, out);
  const double want[] = {3, 7, 10, 1, 99, 99, 99, 99};
  expectVect(out, want, 8);
}

TEST(PtTransform, ToIntRoundsTheTransformedPoint) {
  const Xform4 scale = {2.5, 0, 0, 0.25, 0, -1.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Vect3 p = {1, 1, 0};
  int32_t out[2] = {0, 0};
  // 0x302 asks for two rows from a three-element point. Here -1.5 becomes -2, whereas uRound32 in
  // mode 0 gives -1.
  vectXformToInt(0x302, p, scale, out);
  EXPECT_EQ(out[0], 3);   // 2.75
  EXPECT_EQ(out[1], -2);  // -1.5 rounds away from zero
}

TEST(UCosSin, ExactAtQuarterTurns) {
  struct Case {
    double t, c, s;
  };
  // Angles are in turns, and whole turns drop out: -3.75 lands on 0.25 and so gives cosine 0 and
  // sine 1. Library calls on radians would leave a tiny residue instead of zero, which is why the
  // test demands equality.
  const Case cases[] = {{0, 1, 0},     {0.25, 0, 1},   {0.5, -1, 0}, {0.75, 0, -1},
                        {1.0, 1, 0},   {-0.25, 0, -1}, {1.25, 0, 1}, {-0.5, -1, 0},
                        {-3.75, 0, 1}, {2.0, 1, 0}};
  for (const Case& k : cases) {
    double c = 7, s = 7;
    uCosSin(k.t, &c, &s);
    EXPECT_EQ(c, k.c) << k.t;
    EXPECT_EQ(s, k.s) << k.t;
  }
}

TEST(UCosSin, MatchesLibraryAndIsSymmetricAboutEighths) {
  // The steps span -1.484 to 1.484 turns, so both signs and angles beyond a full turn are covered.
  for (int i = -40; i <= 40; ++i) {
    const double t = i * 0.0371;
    double c, s;
    uCosSin(t, &c, &s);
    EXPECT_NEAR(c, std::cos(uTurnsToRad(t)), 2e-15) << t;
    EXPECT_NEAR(s, std::sin(uTurnsToRad(t)), 2e-15) << t;
  }
  // Odd eighths differ only in sign.
  double c1, s1;
  uCosSin(0.125, &c1, &s1);
  for (double t : {0.375, 0.625, 0.875, -0.125}) {
    double c, s;
    uCosSin(t, &c, &s);
    EXPECT_EQ(std::fabs(c), c1) << t;
    EXPECT_EQ(std::fabs(s), s1) << t;
  }
  // Angles mirrored about 45 degrees swap cosine and sine exactly.
  double ca, sa, cb, sb;
  // 0.0625 and 0.1875 add up to a quarter turn, so the cosine of one is the sine of the other.
  uCosSin(0.0625, &ca, &sa);
  uCosSin(0.1875, &cb, &sb);
  EXPECT_EQ(ca, sb);
  EXPECT_EQ(sa, cb);
}

TEST(UAngles, ATan2AndACosInTurns) {
  struct Case {
    double y, x, t;
  };
  // The results are signed: a point straight down gives -0.25, not 0.75.
  const Case atan[] = {{1, 0, 0.25}, {0, -1, 0.5}, {0, 1, 0}, {-1, 0, -0.25}, {1, 1, 0.125}};
  for (const Case& c : atan) {
    double t = 9;
    EXPECT_EQ(uATan2(c.y, c.x, &t), 0);
    EXPECT_DOUBLE_EQ(t, c.t) << c.y << "," << c.x;
  }
  struct ACase {
    double a, r, t;
  };
  // Beyond the radius the angle saturates instead of failing.
  const ACase acos[] = {{2, 1, 0}, {-2, 1, 0.5}, {0, 1, 0.25}, {1, 2, 1.0 / 6}, {-1, 1, 0.5}};
  // The angle is that of the ratio a / r: 1 / 2 is 60 degrees, a sixth of a turn. A ratio of 2
  // ends at 0 and -2 at half a turn, and the call still returns 0.
  for (const ACase& c : acos) {
    double t = 9;
    EXPECT_EQ(uACos(c.a, c.r, &t), 0);
    EXPECT_NEAR(t, c.t, 1e-15) << c.a << "/" << c.r;
  }
}

}  // namespace
