// Compact boxes: key conversion both ways, the enclosing property over many
// doubles, check, make, union, overlap, containment and rectangle
// intersection.
#include "model/cbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/obj.h"
#include "platform/testing.h"

namespace pt = platform::testing;

namespace {

// Collects what reaches the log while it lives.
struct LogCapture {
  static inline std::string text;
  LogCapture() {
    text.clear();
    logSeams.consoleWrite = [](const char* t, int32_t n) {
      text.append(t, static_cast<size_t>(n));
      return true;
    };
  }
  ~LogCapture() { logSeamsReset(); }
};

int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }
int count(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// The conversion step by step as the processor does it: cut the double to
// the nearest single and keep the upper half, after pushing the value one
// key outward where the cut would go the wrong way; then step a key that
// still lies on the wrong side. The module computes the same in integers.
int16_t referenceKey(int d, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const uint32_t h = static_cast<uint32_t>(bits >> 32);
  const uint32_t l = static_cast<uint32_t>(bits);
  const uint32_t m = h & 0x7FFFFFFF;
  const bool negative = h >> 31;
  if (m > 0x47F00000) return negative ? -32768 : 32767;
  if (m <= 0x37FFFFFE) return negative ? (d <= 0 ? -129 : 0) : (d <= 0 ? 0 : 128);
  double a = v;
  if (d != 0 && (l != 0 || (h & 0x1FFF) != 0) && ((d < 0 && v <= 0) || (d > 0 && v >= 0))) {
    const double unit = std::bit_cast<double>(static_cast<uint64_t>(((h >> 20) & 0x7FF) - 7) << 52);
    a = d > 0 ? a + unit : a - unit;
  }
  // Beyond the largest single the processor gives infinity.
  const float f = std::fabs(a) >= 0x1.ffffffp127 ? std::copysign(INFINITY, static_cast<float>(v > 0 ? 1 : -1))
                                                 : static_cast<float>(a);
  uint16_t u = static_cast<uint16_t>(std::bit_cast<uint32_t>(f) >> 16);
  if (u & 0x8000) u ^= 0x7FFF;
  int16_t key = static_cast<int16_t>(u);
  if (d < 0 && cboxKeyValue(key) > v) --key;
  if (d > 0 && cboxKeyValue(key) < v) ++key;
  return key;
}

TEST(CboxKeys, ConvertBothWaysAsTheTablesGive) {
  struct Case {
    double v;
    int16_t down;
    int16_t up;
  };
  const Case cases[] = {
      {1.0, 16256, 16256},       {-1.0, -16257, -16257},   {2.0, 16384, 16384},    {10.0, 16672, 16672},
      {100.0, 17096, 17096},     {1000.0, 17530, 17530},   {1.5, 16320, 16320},    {0.1, 15820, 15821},
      {-0.1, -15822, -15821},    {3.14159, 16457, 16458},  {12345.678, 17984, 17985}, {0.0, 0, 128},
      {-0.0, -129, 0},           {1e39, 32767, 32767},     {-1e39, -32768, -32768}, {1e-40, 0, 128},
      {-1e-40, -129, 0},         {std::nan(""), 32767, 32767},
      // Rounding to the nearest single would carry these across the key.
      {1 - 1e-10, 16255, 16256}, {-(1 - 1e-10), -16257, -16256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cboxKey(-1, c.v), c.down) << c.v;
    EXPECT_EQ(cboxKey(+1, c.v), c.up) << c.v;
  }
  EXPECT_EQ(cboxKeyValue(15820), 0.099609375);
  EXPECT_EQ(cboxKeyValue(15821), 0.10009765625);
  EXPECT_EQ(cboxKeyValue(16457), 3.140625);
  EXPECT_EQ(cboxKeyValue(16458), 3.15625);
  EXPECT_EQ(cboxKeyValue(17984), 12288.0);
  EXPECT_EQ(cboxKeyValue(17985), 12352.0);
  EXPECT_EQ(cboxKeyValue(128), std::ldexp(1.0, -126));
  EXPECT_EQ(cboxKeyValue(-129), -std::ldexp(1.0, -126));
  EXPECT_EQ(cboxKeyValue(-16257), -1.0);
  // The empty box's keys are 1e30 and -1e30 cut without direction.
  EXPECT_EQ(cboxKey(0, 1e30), kCboxEmptyMin);
  EXPECT_EQ(cboxKey(0, -1e30), kCboxEmptyMax);

  const double values[3] = {0.1, 2.0, -0.1};
  int16_t keys[3];
  double back[3];
  cboxToDoubles(3, cboxFromDoubles(+1, 3, values, keys), back);
  EXPECT_EQ(keys[0], 15821);
  EXPECT_EQ(back[1], 2.0);
  EXPECT_EQ(back[2], cboxKeyValue(-15821));
}

// The promise the spatial index and the damage region rely on: a minimum key
// never lies above its value and a maximum key never below, and keys order
// like the values. Below the smallest normal single the conversion keeps a
// coarser step (0 or +-2^-126) than the subnormal keys just above it, so
// only enclosure holds there.
TEST(CboxKeys, EncloseAndOrderOverAMillionDoubles) {
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> near(-4.0, 4.0);
  std::vector<double> values;
  values.reserve(1000000);
  const double singleLimit = std::ldexp(1.0, 128);
  while (values.size() < 1000000) {
    double v;
    switch (values.size() % 4) {
      case 0: v = std::bit_cast<double>(rng()); break;
      case 1: v = 1 - 1e-10 * near(rng); break;
      case 2: v = -(1 - 1e-10 * near(rng)); break;
      // Every binade of the single range, its edges and the subnormal band.
      default: v = std::ldexp(near(rng), static_cast<int>(rng() % 264) - 132); break;
    }
    if (std::isnan(v)) continue;
    if (std::fabs(v) > singleLimit) {
      // Out of the single range: saturated keys, both ways.
      ASSERT_EQ(cboxKey(-1, v), v > 0 ? INT16_MAX : INT16_MIN) << v;
      ASSERT_EQ(cboxKey(+1, v), v > 0 ? INT16_MAX : INT16_MIN) << v;
      continue;
    }
    values.push_back(v);
  }
  for (double edge : {1 - 1e-10, -(1 - 1e-10), 0x1.fffffep127, 0x1.ffffffp127, 0x1.fffffffp127, std::ldexp(1.0, 128), std::nextafter(std::ldexp(1.0, 128), INFINITY),
                      std::ldexp(1.0, -126), std::ldexp(1.0, -127), 0x1.fffffp-127, 0x1.0000000000001p-126,
                      // Rounding up from the last key of a binade lands on the next power of two;
                      // from inside one it can carry a key further.
                      0x1.fffffffffffffp0, 0x1.fe00000000001p-3, 0x1.fffffff7fffffp9, 0x1.03fffffffffffp5,
                      0x1.05fffff800000p-7}) {
    values.push_back(edge);
    values.push_back(-edge);
  }
  std::sort(values.begin(), values.end());
  const double normalLimit = std::ldexp(1.0, -126);
  int16_t lastDown = INT16_MIN;
  int16_t lastUp = INT16_MIN;
  int16_t lastCut = INT16_MIN;
  for (double v : values) {
    const int16_t down = cboxKey(-1, v);
    const int16_t up = cboxKey(+1, v);
    const int16_t cut = cboxKey(0, v);
    ASSERT_EQ(down, referenceKey(-1, v)) << v;
    ASSERT_EQ(up, referenceKey(+1, v)) << v;
    ASSERT_EQ(cut, referenceKey(0, v)) << v;
    ASSERT_LE(cboxKeyValue(down), v) << v;
    ASSERT_GE(cboxKeyValue(up), v) << v;
    ASSERT_LE(down, up) << v;
    if (std::fabs(v) < normalLimit) continue;
    ASSERT_GE(down, lastDown) << v;
    ASSERT_GE(up, lastUp) << v;
    ASSERT_GE(cut, lastCut) << v;
    lastDown = down;
    lastUp = up;
    lastCut = cut;
  }
}

class CboxBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::clearAnswers();
    cboxBadBoxReset();
  }
  void TearDown() override {
    uSetDebugFlags(0);
    cboxBadBoxReset();
  }
};

TEST_F(CboxBoxes, CheckRefusesInvertedBoxesAndClampsTheRest) {
  struct Case {
    CompactBox in;
    int result;
    CompactBox out;
  };
  const Case cases[] = {
      {{0, 0, 0, 10, 10, 10}, 0, {0, 0, 0, 10, 10, 10}},
      {{5, 0, 0, 4, 10, 10}, kCboxInverted, {5, 0, 0, 4, 10, 10}},
      {{0, 0, 5, 10, 10, 4}, kCboxInverted, {0, 0, 5, 10, 10, 4}},
      // Inverted wins over a clamp, and nothing is clamped.
      {{0, 5, 0, 32500, 4, 10}, kCboxInverted, {0, 5, 0, 32500, 4, 10}},
      {{0, 0, 0, 32500, 10, 10}, kCboxClampedHigh, {0, 0, 0, 32000, 10, 10}},
      {{0, 0, 0, 32000, 10, 10}, kCboxClampedHigh, {0, 0, 0, 32000, 10, 10}},
      {{-32000, 0, 0, 10, 10, 10}, kCboxClampedLow, {-32000, 0, 0, 10, 10, 10}},
      // The last clamp decides.
      {{-32500, 0, 0, 32500, 0, 0}, kCboxClampedHigh, {-32000, 0, 0, 32000, 0, 0}},
      {{0, 32100, -32500, 10, 32200, -32100}, kCboxClampedLow, {0, 32000, -32000, 10, 32000, -32000}},
  };
  LogCapture log;
  for (const Case& c : cases) {
    CompactBox keys;
    std::copy(c.in, c.in + 6, keys);
    LogCapture::text.clear();
    EXPECT_EQ(cboxCheck(keys), c.result) << c.in[0] << " " << c.in[3];
    EXPECT_TRUE(std::equal(keys, keys + 6, c.out));
    EXPECT_EQ(lines(LogCapture::text), c.result == kCboxInverted ? 1 : 0);
  }
}

TEST_F(CboxBoxes, MakeOrdersTheCallersPoints) {
  double p[3] = {1, 2, 3};
  double q[3] = {0, 0, 0};
  CompactBox keys;
  LogCapture log;
  cboxMake(p, q, keys);
  const CompactBox want = {0, 0, 0, 16256, 16384, 16448};
  EXPECT_TRUE(std::equal(keys, keys + 6, want));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q[2], 3);
  EXPECT_TRUE(LogCapture::text.empty());
  EXPECT_TRUE(pt::transcript().empty());
}

TEST_F(CboxBoxes, MakeShowsBadBoxesFourTimesAndLogsEveryOne) {
  uSetDebugFlags(0x20);
  LogCapture log;
  for (int i = 0; i < 5; ++i) {
    double p[3] = {-2e37, 0, 0};
    double q[3] = {1, 1, 2e37};
    CompactBox keys;
    cboxMake(p, q, keys);
    EXPECT_EQ(keys[0], -32000);
    EXPECT_EQ(keys[5], 32000);
  }
  // Three lines a box.
  EXPECT_EQ(count(LogCapture::text, "  2: 0,    0    0    0    0, 2e+37, 47AE 17B8 4357 691B\n"), 5);
  EXPECT_EQ(count(LogCapture::text, "  0: -2e+37, C7AE 17B8 4357 691B, 1, 3FF0    0    0    0\n"), 5);
  ASSERT_EQ(pt::transcript().size(), 4u);
  EXPECT_EQ(pt::transcript()[0].text, "Bad bbox");
}

TEST_F(CboxBoxes, UnionOverlapAndContainment) {
  CompactBox empty;
  cboxEmpty(empty);
  EXPECT_TRUE(cboxIsEmpty(empty));
  const CompactBox unit = {0, 0, 0, 10, 10, 10};
  {
    CompactBox dst;
    std::copy(unit, unit + 6, dst);
    EXPECT_EQ(cboxUnion(empty, dst), 0);
    EXPECT_TRUE(std::equal(dst, dst + 6, unit));
    EXPECT_EQ(cboxUnion(unit, empty), 6);
    EXPECT_TRUE(std::equal(empty, empty + 6, unit));
    const CompactBox wider = {-5, 2, 0, 8, 20, 10};
    EXPECT_EQ(cboxUnion(wider, dst), 2);
    const CompactBox want = {-5, 0, 0, 10, 20, 10};
    EXPECT_TRUE(std::equal(dst, dst + 6, want));
  }
  struct Case {
    CompactBox b;
    int overlap;
    int contains;
  };
  const Case cases[] = {
      {{0, 0, 0, 10, 10, 10}, 1, 1},       // equal keys are inside
      {{2, 2, 2, 8, 8, 8}, 1, 1},
      {{10, 0, 0, 20, 10, 10}, 1, 0},      // a shared face
      {{11, 0, 0, 20, 10, 10}, 0, 0},
      {{2, 2, 11, 8, 8, 12}, 0, 0},        // apart in z only
      {{-5, -5, -5, 15, 15, 15}, 1, 0},    // around it
      {{2, 2, 2, 8, 8, 11}, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cboxOverlap(unit, c.b), c.overlap) << c.b[0] << " " << c.b[2];
    EXPECT_EQ(cboxOverlap(c.b, unit), c.overlap) << c.b[0] << " " << c.b[2];
    EXPECT_EQ(cboxContains(unit, c.b), c.contains) << c.b[0] << " " << c.b[2];
  }
}

TEST(RectIntersect, MeetsTouchesMissesAndWritesThroughAliases) {
  struct Case {
    RECT a;
    RECT b;
    int result;
    RECT out;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, 0, {5, 5, 10, 10}},
      {{5, 5, 20, 20}, {0, 0, 10, 10}, 0, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 10, 20, 20}, 0, {10, 10, 10, 10}},  // corners touch
      {{0, 0, 10, 10}, {11, 0, 20, 10}, -1, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {0, 11, 10, 20}, -1, {0, 0, 0, 0}},
      {{-50000, -50000, 50000, 50000}, {-32000, -32000, 32000, 32000}, 0, {-32000, -32000, 32000, 32000}},
  };
  auto same = [](const RECT& x, const RECT& y) {
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
  };
  for (const Case& c : cases) {
    RECT out = {1, 2, 3, 4};
    EXPECT_EQ(rectIntersect(&c.a, &c.b, &out), c.result);
    EXPECT_TRUE(same(out, c.out)) << c.a.left << " " << c.b.left;
    RECT a = c.a;
    EXPECT_EQ(rectIntersect(&a, &c.b, &a), c.result);
    EXPECT_TRUE(same(a, c.out));
    RECT b = c.b;
    EXPECT_EQ(rectIntersect(&c.a, &b, &b), c.result);
    EXPECT_TRUE(same(b, c.out));
  }
}

}  // namespace
