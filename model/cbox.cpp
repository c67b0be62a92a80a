#include "model/cbox.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "app/log.h"
#include "app/message.h"
#include "model/vect.h"
#include "model/viewseams.h"

// A key is the upper half of a single's bit pattern, with the magnitude bits
// of negative values inverted, so that keys compare as signed integers
// exactly as their values do and neighbouring keys are neighbouring values
// (key -1 is -0.0, key 0 is +0.0). Rounding a minimum down or a maximum up
// is therefore one step of the key; every key a direction gives is checked
// against its value so that the box always encloses.

namespace {

int32_t badBoxesShown = 0;
constexpr int32_t kBadBoxesShownMax = 4;

int16_t keyOfFloatBits(uint32_t bits) {
  uint16_t u = static_cast<uint16_t>(bits >> 16);
  if (u & 0x8000) u ^= 0x7FFF;
  return static_cast<int16_t>(u);
}

// The single nearest to v (ties to even), as the processor converts; values
// past the single range become infinity as the hardware rounds them, without
// the undefined out-of-range cast.
uint32_t floatBitsNearest(double v) {
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // FLT_MAX + half its unit
  if (v >= kRoundsToInfinity) return 0x7F800000u;
  if (v <= -kRoundsToInfinity) return 0xFF800000u;
  return std::bit_cast<uint32_t>(static_cast<float>(v));
}

}  // namespace

double cboxKeyValue(int16_t key) {
  uint16_t u = static_cast<uint16_t>(key);
  if (u & 0x8000) u ^= 0x7FFF;
  return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(u) << 16));
}

int16_t cboxKey(int32_t direction, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const uint32_t h = static_cast<uint32_t>(bits >> 32);
  const uint32_t l = static_cast<uint32_t>(bits);
  const uint32_t m = h & 0x7FFFFFFFu;
  const bool negative = (h & 0x80000000u) != 0;
  if (m > 0x47F00000u) return negative ? INT16_MIN : INT16_MAX;  // beyond the single range, NaN too
  if (m <= 0x37FFFFFEu) {
    // Below the smallest normal single: 0, or the key of +-2^-126 outward.
    if (!negative) return direction > 0 ? 128 : 0;
    return direction > 0 ? 0 : -129;
  }
  double cut = v;
  const bool exact = l == 0 && (h & 0x1FFFu) == 0;
  if (direction != 0 && !exact && ((direction < 0 && v <= 0) || (direction > 0 && v >= 0))) {
    // Cutting the bits moves towards zero: push a minimum of a negative
    // value or a maximum of a positive one out by one key first.
    const uint64_t exponent = (h >> 20) & 0x7FFu;
    const double unit = std::bit_cast<double>((exponent - 7) << 52);
    cut = direction > 0 ? v + unit : v - unit;
  }
  int16_t key = keyOfFloatBits(floatBitsNearest(cut));
  // Rounding to the nearest single can carry the value across a key.
  if (direction < 0 && key > INT16_MIN && cboxKeyValue(key) > v) --key;
  if (direction > 0 && key < INT16_MAX && cboxKeyValue(key) < v) ++key;
  return key;
}

int16_t* cboxFromDoubles(int32_t direction, int32_t n, const double* values, int16_t* keys) {
  for (int32_t i = 0; i < n; ++i) keys[i] = cboxKey(direction, values[i]);
  return keys;
}

double* cboxToDoubles(int32_t n, const int16_t* keys, double* values) {
  for (int32_t i = 0; i < n; ++i) values[i] = cboxKeyValue(keys[i]);
  return values;
}

int cboxCheck(int16_t* keys) {
  for (int32_t i = 0; i < 3; ++i) {
    if (keys[kCboxMax + i] >= keys[i]) continue;
    auto k = [keys](int32_t j) { return static_cast<unsigned>(static_cast<uint16_t>(keys[j])); };
    print("%d: %ux %ux %ux, %ux %ux %ux\n", i, k(0), k(1), k(2), k(3), k(4), k(5));
    return kCboxInverted;
  }
  int result = 0;
  for (int32_t i = 0; i < 6; ++i) {
    if (keys[i] >= kCboxKeyLimit) {
      keys[i] = kCboxKeyLimit;
      result = kCboxClampedHigh;
    } else if (keys[i] <= -kCboxKeyLimit) {
      keys[i] = -kCboxKeyLimit;
      result = kCboxClampedLow;
    }
  }
  return result;
}

int16_t* cboxMake(double* p, double* q, int16_t* keys) {
  vectOrder(3, p, q);
  cboxFromDoubles(-1, 3, p, keys);
  cboxFromDoubles(+1, 3, q, keys + kCboxMax);
  if (cboxCheck(keys) == 0) return keys;
  // The words of each coordinate, most significant first.
  auto w = [](double v, int shift) { return static_cast<unsigned>((std::bit_cast<uint64_t>(v) >> shift) & 0xFFFF); };
  for (int32_t i = 0; i < 3; ++i) {
    print("  %d: %g, %4X %4X %4X %4X, %g, %4X %4X %4X %4X\n", i, p[i], w(p[i], 48), w(p[i], 32), w(p[i], 16),
          w(p[i], 0), q[i], w(q[i], 48), w(q[i], 32), w(q[i], 16), w(q[i], 0));
  }
  if (badBoxesShown < kBadBoxesShownMax) {
    ++badBoxesShown;
    uError(0, "TBad bbox", nullptr);
  }
  return keys;
}

void cboxBadBoxReset() { badBoxesShown = 0; }

void cboxEmpty(int16_t* keys) {
  std::fill(keys, keys + kCboxMax, kCboxEmptyMin);
  std::fill(keys + kCboxMax, keys + 6, kCboxEmptyMax);
}

bool cboxIsEmpty(const int16_t* keys) { return keys[0] > keys[kCboxMax]; }

int cboxUnion(const int16_t* src, int16_t* dst) {
  int changed = 0;
  for (int32_t i = 2; i >= 0; --i) {
    if (src[i] < dst[i]) {
      dst[i] = src[i];
      ++changed;
    }
    if (src[kCboxMax + i] > dst[kCboxMax + i]) {
      dst[kCboxMax + i] = src[kCboxMax + i];
      ++changed;
    }
  }
  return changed;
}

int cboxOverlap(const int16_t* a, const int16_t* b) {
  for (int32_t i = 0; i < 3; ++i)
    if (a[i] > b[kCboxMax + i] || b[i] > a[kCboxMax + i]) return 0;
  return 1;
}

int cboxContains(const int16_t* a, const int16_t* b) {
  for (int32_t i = 0; i < 3; ++i)
    if (a[i] > b[i] || b[kCboxMax + i] > a[kCboxMax + i]) return 0;
  return 1;
}

void cboxDrawXY(const int16_t* keys) {
  double lo[3];
  double hi[3];
  cboxToDoubles(3, keys, lo);
  cboxToDoubles(3, keys + kCboxMax, hi);
  const double corners[5][3] = {
      {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]}, {lo[0], lo[1], lo[2]}};
  viewSeams.lineSetDrawFlag(1);
  viewSeams.fMoveTo(corners[0]);
  for (int32_t i = 1; i < 5; ++i) viewSeams.fLineTo(corners[i]);
  viewSeams.lineSetDrawFlag(0);
}

int rectIntersect(const RECT* a, const RECT* b, RECT* out) {
  if (a->right >= b->left && a->bottom >= b->top && b->right >= a->left && b->bottom >= a->top) {
    const RECT r = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                    std::min(a->bottom, b->bottom)};
    *out = r;
    return 0;
  }
  *out = RECT{0, 0, 0, 0};
  return -1;
}
