// The frame calculator shared with plug-ins: its layout, its mapping against
// GSL's LU solve, the By operations, the stack and the assertion text.
#include "hostlink/transform.h"

#include <gsl/gsl_linalg.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>

#include "hostlink/transform_hook.h"

namespace {

// Copies the bytes out with memcpy because an offset need not suit T's alignment: the lu doubles
// start at 186, which is no multiple of 8.
template <class T>
T bytesAt(const void* object, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const char*>(object) + offset, sizeof v);
  return v;
}

// Fills each field by name with its own range of values (100s, 200s, 300s and so on) and reads
// them back by fixed byte offset, so a field that moved, overlapped another or changed width shows
// up as a wrong number.
TEST(TransformLayout, FieldsSitWherePluginsReadThem) {
  CTransform t;
  for (int i = 0; i < 16; ++i) t.m[i] = 100 + i;
  for (int i = 0; i < 3; ++i) {
    t.invScale[i] = 200 + i;
    t.reserved[i] = 300 + i;
  }
  t.isIdentity = 7;
  t.luValid = 9;
  for (int i = 0; i < 16; ++i) t.lu[i] = 400 + i;
  for (int i = 0; i < 4; ++i) t.pivot[i] = 500 + i;
  t.parity = -1;
  // m fills bytes 8 to 135, so invScale begins at 136, reserved at 160 and the two one-byte flags
  // at 184 and 185.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytesAt<double>(&t, 8 + 8 * i), 100 + i);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bytesAt<double>(&t, 136 + 8 * i), 200 + i);
    EXPECT_EQ(bytesAt<double>(&t, 160 + 8 * i), 300 + i);
  }
  EXPECT_EQ(bytesAt<uint8_t>(&t, 184), 7);
  EXPECT_EQ(bytesAt<uint8_t>(&t, 185), 9);
  // lu follows the flags with no padding: 186 + 16 * 8 = 314 for pivot, and 314 + 4 * 4 = 330 for
  // parity.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytesAt<double>(&t, 186 + 8 * i), 400 + i);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bytesAt<int32_t>(&t, 314 + 4 * i), 500 + i);
  EXPECT_EQ(bytesAt<int8_t>(&t, 330), -1);
  // The packing to 2 bytes is what keeps lu at 186; with the natural alignment of double it would
  // move to 192.
  EXPECT_EQ(alignof(CTransform), 2u);

  // The push comes first so that there is a node to read through: the head node's transform and
  // current must be the same pointer.
  CCurTrans s;
  s.Push(true);
  EXPECT_EQ(bytesAt<CTransNode*>(&s, 8), s.head);
  EXPECT_EQ(bytesAt<CTransform*>(&s, 16), s.current);
  EXPECT_EQ(bytesAt<CTransNode*>(&s, 8)->transform, s.current);
}

struct Vec3 {
  double x, y, z;
};

// One edge case: a transform set up, a point mapped, what comes out.
struct MapCase {
  const char* name;
  // Runs on a newly made transform, so each case starts from the identity.
  std::function<void(CTransform&)> setUp;
  bool vector;  // TransformVector instead of TransformPoint
  Vec3 in;
  bool ok;
  Vec3 out;  // unchanged input when not ok
};

// shearedY is not perpendicular to ex, so a mapping that multiplied by the transpose instead of
// solving would give a different answer.
double origin0[3] = {0, 0, 0}, shearedY[3] = {2, 1, 0};
double origin10[3] = {10, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};

// M holds the frame's axes and origin in its columns, and mapping solves M x = (p, 1) for a point
// or (p, 0) for a vector. An origin of 10 therefore takes the point (10, 0, 0) to 0 but leaves the
// vector as it is. Sheared solves x + 2y = 1, y = 1, which gives (-1, 1, 0).
const MapCase kMapCases[] = {
    {"New", [](CTransform&) {}, false, {1, 2, 3}, true, {1, 2, 3}},
    {"SetOrigin", [](CTransform& t) { t.Set(origin10, ex, ey, ez); }, false, {10, 0, 0}, true, {0, 0, 0}},
    {"SetOriginVector", [](CTransform& t) { t.Set(origin10, ex, ey, ez); }, true, {10, 0, 0}, true, {10, 0, 0}},
    {"TranslateBy", [](CTransform& t) { t.TranslateBy(1, 0, 0); }, false, {0, 0, 0}, true, {1, 0, 0}},
    {"TranslateThenScale",
     [](CTransform& t) {
       // The order shows in the result: (1 + 1) * 2 = 4, while scaling before translating would
       // give 1 * 2 + 1 = 3.
       double d[3] = {1, 0, 0};
       t.TranslateBy(d);
       t.ScaleBy(2, 2, 2);
     },
     false, {1, 0, 0}, true, {4, 0, 0}},
    {"RotateByZ", [](CTransform& t) { t.RotateByZ(std::numbers::pi / 2); }, false, {1, 0, 0}, true, {0, 1, 0}},
    {"ZeroRow",
     [](CTransform& t) {
       // Writing m directly leaves isIdentity as it was, true here; without the call that follows,
       // the point would be taken as mapped by the identity and the zero row would go unnoticed.
       t.m[4] = t.m[5] = t.m[6] = t.m[7] = 0;
       t.SetTranslation(0, 0, 0);  // a change recomputes the flags
     },
     false, {1, 2, 3}, false, {1, 2, 3}},
    {"ZeroRowVector", [](CTransform& t) { t.SetScale(1, 0, 1); }, true, {1, 2, 3}, false, {1, 2, 3}},
    {"Sheared", [](CTransform& t) { t.Set(origin0, ex, shearedY, ez); }, false, {1, 1, 0}, true, {-1, 1, 0}},
    {"Transpose",
     [](CTransform& t) {
       // With rows and columns swapped the equations become x = 1 and 2x + y = 1, hence (1, -1,
       // 0).
       t.Set(origin0, ex, shearedY, ez);
       t.Transpose();
     },
     false, {1, 1, 0}, true, {1, -1, 0}},
    {"SetScale", [](CTransform& t) { t.SetScale(2, 4, 8); }, false, {2, 4, 8}, true, {1, 1, 1}},
};

class TransformMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(TransformMap, MapsAsTheFrameSays) {
  const MapCase& c = GetParam();
  CTransform t;
  c.setUp(t);
  // The in-place form must leave p untouched when it fails, which is why the failing cases list
  // their input as the expected output.
  double p[3] = {c.in.x, c.in.y, c.in.z};
  const bool ok = c.vector ? t.TransformVector(p) : t.TransformPoint(p);
  EXPECT_EQ(ok, c.ok);
  EXPECT_NEAR(p[0], c.out.x, 1e-12);
  EXPECT_NEAR(p[1], c.out.y, 1e-12);
  EXPECT_NEAR(p[2], c.out.z, 1e-12);
  // The two-pointer form agrees and leaves its source alone.
  const double src[3] = {c.in.x, c.in.y, c.in.z};
  // These start values appear in no expected result, so finding them afterwards proves that a
  // failed mapping wrote nothing to the destination.
  double dst[3] = {-1, -2, -3};
  EXPECT_EQ(c.vector ? t.TransformVector(src, dst) : t.TransformPoint(src, dst), c.ok);
  if (c.ok) {
    EXPECT_NEAR(dst[0], c.out.x, 1e-12);
    EXPECT_NEAR(dst[1], c.out.y, 1e-12);
    EXPECT_NEAR(dst[2], c.out.z, 1e-12);
  } else {
    EXPECT_EQ(dst[0], -1);
    EXPECT_EQ(dst[1], -2);
    EXPECT_EQ(dst[2], -3);
  }
  EXPECT_EQ(src[0], c.in.x);
}

// The case names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(EdgeCases, TransformMap, ::testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transform, IdentityMapsWithoutFactorizingAndAChangeFactorizesOnce) {
  CTransform t;
  // The counter is a running total, so the test compares it with this starting value rather than
  // with 0.
  const uint64_t before = ctFactorizations();
  double p[3] = {1, 2, 3};
  EXPECT_TRUE(t.TransformPoint(p));
  EXPECT_TRUE(t.TransformVector(p));
  EXPECT_EQ(ctFactorizations(), before);
  // Back to the identity by changes: the flag follows M.
  t.TranslateBy(1, 0, 0);
  EXPECT_FALSE(t.isIdentity);
  // 1 and -1 cancel exactly in floating point, so M equals the identity again bit for bit in value
  // and the flag can return to true.
  t.TranslateBy(-1, 0, 0);
  EXPECT_TRUE(t.isIdentity);
  // The rotation makes the old factorization stale; the first mapping below computes a new one and
  // the next two reuse it, hence a total of one more.
  t.RotateByZ(0.3);
  EXPECT_TRUE(t.TransformPoint(p));
  EXPECT_TRUE(t.TransformPoint(p));
  EXPECT_TRUE(t.TransformVector(p));
  EXPECT_EQ(ctFactorizations(), before + 1) << "the factorization is kept until M changes";
  // Arguments that change nothing must not discard the factorization, whereas the scale by 2 at
  // the end must.
  t.ScaleBy(1, 1, 1);  // nothing
  EXPECT_TRUE(t.luValid);
  t.TranslateBy(0, 0, 0);  // nothing
  t.RotateByX(0);          // nothing
  EXPECT_TRUE(t.luValid);
  t.ScaleBy(2, 1, 1);
  EXPECT_FALSE(t.luValid);
}

TEST(Transform, ScaleFactorsAndTheirInverses) {
  CTransform t;
  t.SetScale(2, 4, 8);
  EXPECT_EQ(t.invScale[0], 0.5);
  EXPECT_EQ(t.invScale[1], 0.25);
  EXPECT_EQ(t.invScale[2], 0.125);
  // ScalePoint multiplies by the inverse factors: 2 * 0.5, 4 * 0.25 and 8 * 0.125 are each exactly
  // 1, so no tolerance is needed.
  double p[3] = {2, 4, 8}, q[3];
  EXPECT_TRUE(t.ScalePoint(p, q));
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q[1], 1);
  EXPECT_EQ(q[2], 1);
  // A factor of 0 gives -1e100 from three doubles, +-1e100 from a vector.
  t.SetScale(0, 1, 1);
  EXPECT_EQ(t.invScale[0], -1e100);
  // The reciprocal of 1e-101 would be 1e101; the stored value stops at 1e100 and keeps the
  // factor's sign, and a factor of 0 takes the negative one.
  double s[3] = {1e-101, -1e-101, 0};
  t.SetScale(s);
  EXPECT_EQ(t.invScale[0], 1e100);
  EXPECT_EQ(t.invScale[1], -1e100);
  EXPECT_EQ(t.invScale[2], -1e100);
  // ScaleBy multiplies the inverse factors.
  t.SetIdentity();
  // From inverse factors of 1 after the reset, the two calls give 1 * 2 * 2 = 4, 1 * 3 * 1 = 3 and
  // 1 * 1 * 5 = 5.
  t.ScaleBy(2, 3, 1);
  t.ScaleBy(2, 1, 5);
  EXPECT_EQ(t.invScale[0], 4);
  EXPECT_EQ(t.invScale[1], 3);
  EXPECT_EQ(t.invScale[2], 5);
  // TranslatePoint adds the frame's origin.
  t.SetIdentity();
  // This is the opposite direction to TransformPoint, which would subtract the origin: here (1, 1,
  // 1) becomes (2, 3, 4).
  t.SetTranslation(1, 2, 3);
  double r[3] = {1, 1, 1};
  EXPECT_TRUE(t.TranslatePoint(r));
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(r[1], 3);
  EXPECT_EQ(r[2], 4);
}

TEST(Transform, InvertOfASingularMatrixLeavesUnitVectors) {
  CTransform t;
  // A zero X factor leaves M without an inverse; Invert then stores the identity matrix instead of
  // failing.
  t.SetScale(0, 2, 2);
  t.Invert();
  double want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, got[16];
  EXPECT_EQ(t.GetXform(got), got);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], want[i]) << i;
  // After this, isIdentity is false although M holds the identity, so a false flag does not prove
  // that M differs from it.
  EXPECT_FALSE(t.isIdentity) << "Invert keeps the flag";
}

TEST(Transform, SetRotationAxesSetFourElements) {
  CTransform t;
  // The 9s mark elements the setter must not touch, including the translation at 3, 7 and 11. A
  // quarter turn puts the cosine 0 at 0 and 10, the sine 1 at 2 and its negative at 8.
  for (int i = 0; i < 16; ++i) t.m[i] = 9;
  t.SetRotationY(std::numbers::pi / 2);
  double g[16];
  t.GetXform(g);
  EXPECT_NEAR(g[0], 0, 1e-15);
  EXPECT_EQ(g[2], 1);
  EXPECT_EQ(g[8], -1);
  EXPECT_NEAR(g[10], 0, 1e-15);
  for (int i : {1, 3, 4, 5, 6, 7, 9, 11, 12, 13, 14, 15}) EXPECT_EQ(g[i], 9) << i;
}

// ---- Properties over seeded random frames ---------------------------------------

struct Frame {
  double m[16];
};

// Mostly frames (row 3 = 0 0 0 1), sometimes a general matrix.
Frame randomFrame(std::mt19937_64& rng, bool general = true) {
  std::uniform_real_distribution<double> u(-2, 2);
  Frame f;
  for (double& x : f.m) x = u(rng);
  // With general set, about one matrix in four keeps its random last row. With it clear, the row
  // is always replaced and no extra number is drawn.
  if (!general || rng() % 4) {
    f.m[12] = f.m[13] = f.m[14] = 0;
    f.m[15] = 1;
  }
  return f;
}

void setM(CTransform& t, const Frame& f) {
  // Direct writes bypass the flags, so a new transform would still count as the identity; setting
  // the translation to the values already in column 3 leaves M as given and brings the flags up to
  // date.
  for (int i = 0; i < 16; ++i) t.m[i] = f.m[i];
  t.SetTranslation(f.m[3], f.m[7], f.m[11]);  // recomputes the flags
}

// GSL's LU solve of M x = (p, w).
void gslSolve(const Frame& f, const double* p, double w, double* out) {
  double a[16], b[4] = {p[0], p[1], p[2], w}, x[4];
  // GSL factorizes in place, so it works on a copy and the caller's frame stays usable for the
  // next solve.
  std::memcpy(a, f.m, sizeof a);
  gsl_matrix_view A = gsl_matrix_view_array(a, 4, 4);
  gsl_vector_view B = gsl_vector_view_array(b, 4);
  gsl_vector_view X = gsl_vector_view_array(x, 4);
  gsl_permutation* perm = gsl_permutation_alloc(4);
  int sign;
  gsl_linalg_LU_decomp(&A.matrix, perm, &sign);
  gsl_linalg_LU_solve(&A.matrix, perm, &B.vector, &X.vector);
  gsl_permutation_free(perm);
  // The fourth component is dropped without dividing by it, even for a general matrix, and the
  // mapping under test must do the same.
  for (int i = 0; i < 3; ++i) out[i] = x[i];
}

void expectClose(const double* a, const double* b, double rel, const std::string& what) {
  // The tolerance grows with the largest expected component but never falls below rel: for (500,
  // 0, 0) and 1e-12 all three components get 5e-10, and values near 0 are compared absolutely.
  double scale = 1;
  for (int i = 0; i < 3; ++i) scale = std::fmax(scale, std::fabs(b[i]));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], rel * scale) << what << " component " << i;
}

TEST(TransformProperty, MappingEqualsGslLuSolve) {
  std::mt19937_64 rng(169);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int n = 0; n < 300; ++n) {
    const Frame f = randomFrame(rng);
    CTransform t;
    setM(t, f);
    const double p[3] = {u(rng), u(rng), u(rng)};
    double got[3], want[3];
    ASSERT_TRUE(t.TransformPoint(p, got));
    gslSolve(f, p, 1, want);
    expectClose(got, want, 1e-12, "point " + std::to_string(n));
    ASSERT_TRUE(t.TransformVector(p, got));
    gslSolve(f, p, 0, want);
    expectClose(got, want, 1e-12, "vector " + std::to_string(n));
  }
}

// After each By operation the new mapping of p is the operation applied to
// the old mapping of p (in a frame, where the fourth component stays 1).
TEST(TransformProperty, ByOperationsFollowTheMapping) {
  std::mt19937_64 rng(180);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int n = 0; n < 200; ++n) {
    CTransform t;
    // The last row must be 0 0 0 1 here; in a general matrix the fourth component could differ
    // from 1 and a translation would no longer simply add.
    setM(t, randomFrame(rng, false));
    const double p[3] = {u(rng), u(rng), u(rng)};
    double before[3], after[3], want[3];
    ASSERT_TRUE(t.TransformPoint(p, before));
    // b lies between 1 and 7 and c between -7 and -1, so neither can be 0; a can, which is why the
    // scale case replaces a 0 with 1.5.
    const double a = u(rng), b = u(rng) + 4, c = u(rng) - 4;  // scale factors away from 0
    // Two hundred rounds give each of the five operations forty random frames.
    switch (n % 5) {
      case 0:
        t.ScaleBy(a == 0 ? 1.5 : a, b, c);
        want[0] = before[0] * (a == 0 ? 1.5 : a), want[1] = before[1] * b, want[2] = before[2] * c;
        break;
      case 1:
        t.TranslateBy(a, b, c);
        want[0] = before[0] + a, want[1] = before[1] + b, want[2] = before[2] + c;
        break;
      case 2:
        t.RotateByX(a);
        want[0] = before[0];
        want[1] = std::cos(a) * before[1] - std::sin(a) * before[2];
        want[2] = std::sin(a) * before[1] + std::cos(a) * before[2];
        break;
      case 3:
        t.RotateByY(a);
        want[0] = std::cos(a) * before[0] + std::sin(a) * before[2];
        want[1] = before[1];
        want[2] = -std::sin(a) * before[0] + std::cos(a) * before[2];
        break;
      default:
        t.RotateByZ(a);
        want[0] = std::cos(a) * before[0] - std::sin(a) * before[1];
        want[1] = std::sin(a) * before[0] + std::cos(a) * before[1];
        want[2] = before[2];
        break;
    }
    ASSERT_TRUE(t.TransformPoint(p, after));
    expectClose(after, want, 1e-9, "operation " + std::to_string(n % 5));
  }
}

TEST(TransformProperty, InvertTwiceRestoresM) {
  std::mt19937_64 rng(107);
  for (int n = 0; n < 200; ++n) {
    const Frame f = randomFrame(rng);
    CTransform t;
    setM(t, f);
    // The first inversion changes M in place and so drops the factorization; GetInverse then
    // leaves its object alone and returns a new one, which the caller deletes.
    t.Invert();
    EXPECT_FALSE(t.luValid);
    CTransform* back = t.GetInverse();
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back->m[i], f.m[i], 1e-9 * (1 + std::fabs(f.m[i]))) << n << " " << i;
    delete back;
  }
}

TEST(TransformProperty, SetRotationIsZTimesYTimesX) {
  std::mt19937_64 rng(10);
  std::uniform_real_distribution<double> u(-std::numbers::pi, std::numbers::pi);
  for (int n = 0; n < 100; ++n) {
    const double ax = u(rng), ay = u(rng), az = u(rng);
    // All four start as the identity, which matters because the single-axis setters write only
    // four elements each.
    CTransform r, z, y, x;
    r.SetRotation(ax, ay, az);
    z.SetRotationZ(az);
    y.SetRotationY(ay);
    x.SetRotationX(ax);
    // MultiplyBy puts its argument on the right, so z becomes Z * Y and then Z * Y * X; swapping
    // the two calls would give another matrix.
    z.MultiplyBy(y);
    z.MultiplyBy(x);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.m[i], z.m[i], 1e-15) << i;
  }
}

TEST(Transform, CopiesAreCallersAndCarryEveryField) {
  CTransform t;
  t.SetRotation(0.1, 0.2, 0.3);
  t.SetScale(2, 3, 4);
  // A marker outside the matrix, so that a transpose which carried over only m would be noticed.
  t.reserved[1] = 42;
  CTransform* tr = t.GetTranspose();
  ASSERT_NE(tr, nullptr);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(tr->m[i * 4 + j], t.m[j * 4 + i]);
  EXPECT_EQ(tr->reserved[1], 42);
  EXPECT_EQ(tr->invScale[2], 0.25);
  delete tr;
}

// ---- The stack --------------------------------------------------------------------

TEST(CurTrans, EmptyStackDoesNothingAndAnswersFalse) {
  CCurTrans s;
  s.Pop();
  double p[3] = {1, 2, 3}, out[16];
  EXPECT_FALSE(s.TransformPoint(p));
  // Source and destination may be the same array.
  EXPECT_FALSE(s.TransformVector(p, p));
  EXPECT_FALSE(s.ScalePoint(p));
  EXPECT_FALSE(s.TranslatePoint(p, p));
  EXPECT_EQ(p[0], 1);
  s.TranslateBy(1, 2, 3);
  s.Invert();
  EXPECT_EQ(s.GetInverse(), nullptr);
  EXPECT_EQ(s.GetTranspose(), nullptr);
  EXPECT_EQ(s.GetXform(out), nullptr);
  // A non-null start value, never dereferenced, so that the null found afterwards must have been
  // written by Pop.
  CTransform* got = reinterpret_cast<CTransform*>(&s);
  s.Pop(&got);
  EXPECT_EQ(got, nullptr);
  // Unlike GetInverse and GetTranspose, which answer null on an empty stack, GetCopy returns a new
  // identity that the caller deletes.
  CTransform* copy = s.GetCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isIdentity);
  delete copy;
}

TEST(CurTrans, PushCopiesOrStartsFromTheIdentityAndOwnsWhatItHolds) {
  CCurTrans s;
  s.Push(false);  // empty: the identity
  ASSERT_NE(s.current, nullptr);
  EXPECT_TRUE(s.current->isIdentity);
  // Changes the top entry in place, so the copy pushed next begins with the translation and maps 0
  // to 2.
  s.TranslateBy(2, 0, 0);
  s.Push(false);  // a copy of the current one
  double p[3] = {0, 0, 0};
  EXPECT_TRUE(s.TransformPoint(p));
  EXPECT_EQ(p[0], 2);
  s.Push(true);  // the identity
  EXPECT_TRUE(s.current->isIdentity);
  // The stack takes this very pointer rather than a copy, so from the push on it must not be
  // deleted here until it is handed back.
  CTransform* mine = new CTransform;
  mine->SetTranslation(5, 0, 0);
  s.Push(mine);
  EXPECT_EQ(s.current, mine);
  // The cast names the pointer overload; a null transform still adds an entry, an identity.
  s.Push(static_cast<CTransform*>(nullptr));
  EXPECT_TRUE(s.current->isIdentity);
  // Pop without an argument deletes the entry it removes, while the form with an argument passes
  // ownership to the caller.
  s.Pop();
  EXPECT_EQ(s.current, mine);
  CTransform* out = nullptr;
  s.Pop(&out);
  EXPECT_EQ(out, mine) << "handed out, not deleted";
  delete out;
  EXPECT_TRUE(s.current->isIdentity);
  // Removes the identity pushed with true, which uncovers the copy that carries the translation by
  // 2.
  s.Pop();
  double q[3] = {0, 0, 0};
  EXPECT_TRUE(s.TransformPoint(q));
  EXPECT_EQ(q[0], 2);
  // The rest is freed by the destructor (the leak check watches).
  s.Push(new CTransform);
}

TEST(CurTrans, ForwardsToTheCurrentTransform) {
  CCurTrans s;
  s.Push(true);
  s.SetScale(2, 4, 8);
  double p[3] = {2, 4, 8};
  EXPECT_TRUE(s.ScalePoint(p));
  EXPECT_EQ(p[2], 1);
  // Clears the scale first, so that M is a pure rotation and its inverse is its transpose; the
  // comparison of element 1 with element 4 below relies on that.
  s.SetIdentity();
  s.RotateByZ(std::numbers::pi / 2);
  double v[3] = {1, 0, 0};
  EXPECT_TRUE(s.TransformVector(v));
  EXPECT_NEAR(v[0], 0, 1e-15);
  EXPECT_NEAR(v[1], 1, 1e-15);
  CTransform* inv = s.GetInverse();
  double x[16];
  ASSERT_NE(s.GetXform(x), nullptr);
  EXPECT_NEAR(inv->m[1], x[4], 1e-15);
  delete inv;
  CTransform* deleteViaBase = s.GetCopy();
  delete deleteViaBase;
}

// ---- Assertion text -----------------------------------------------------------

TEST(AssertMesg, FormatsAndCutsToTheBuffer) {
  EXPECT_STREQ(uAssertMesg("a.c", "x > 0", -5), "a.c : Assert failed, x > 0: -5\n");
  EXPECT_STREQ(uAssertMesg("b.c", "y", 2147483647), "b.c : Assert failed, y: 2147483647\n");
  // Longer than the buffer: the text is cut to 2047 characters plus the terminator, keeping its
  // beginning.
  const std::string big(3000, 'q');
  const char* text = uAssertMesg(big.c_str(), "z", 1);
  EXPECT_EQ(std::strlen(text), 2047u);
  EXPECT_EQ(std::string(text, 4), "qqqq");
  // Each call overwrites the previous message, so a caller must use or copy the text before the
  // next one.
  EXPECT_EQ(uAssertMesg("a", "b", 0), text) << "one static buffer";
}

}  // namespace
