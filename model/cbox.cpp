#include "model/cbox.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "base/log.h"
#include "base/message.h"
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

// A double's biased exponent and top seven mantissa bits, shifted down to a
// key, exceed a single's by this; and the magnitude of infinity's key.
constexpr uint64_t kSingleBias = uint64_t{1023 - 127} << 7;
constexpr uint64_t kInfinityKey = 0x7F80;
// The bits of a double below its key.
constexpr uint64_t kBelowKey = (uint64_t{1} << 45) - 1;

// Values whose single is subnormal (2^-127 up to 2^-126) take the
// processor's conversion of the adjusted value.
template <int Direction>
int16_t subnormalKey(double v, double cut) {
  uint32_t u = std::bit_cast<uint32_t>(static_cast<float>(cut)) >> 16;
  u ^= (u >> 15) * 0x7FFFu;
  int16_t key = static_cast<int16_t>(u);
  if (Direction < 0 && cboxKeyValue(key) > v) --key;
  if (Direction > 0 && cboxKeyValue(key) < v) ++key;
  return key;
}

// The conversion with its direction fixed, so that the loops over box
// corners compile without a test of the direction per value; the common
// path has no branch that depends on the value's digits.
template <int Direction>
[[gnu::always_inline]] inline int16_t keyOf(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const uint32_t h = static_cast<uint32_t>(bits >> 32);
  const uint32_t m = h & 0x7FFFFFFFu;
  const bool negative = (h & 0x80000000u) != 0;
  if (m > 0x47F00000u) [[unlikely]]
    return negative ? INT16_MIN : INT16_MAX;  // beyond the single range, NaN too
  if (m <= 0x37FFFFFEu) [[unlikely]] {
    // Below the smallest normal single: 0, or the key of +-2^-126 outward.
    if (!negative) return Direction > 0 ? 128 : 0;
    return Direction > 0 ? 0 : -129;
  }
  const uint64_t absBits = bits & 0x7FFFFFFFFFFFFFFFu;
  if (m < 0x38100000u) [[unlikely]] {
    uint64_t cut = absBits;
    if (Direction != 0 && (Direction < 0) == negative && (absBits & kBelowKey)) {
      // Outward by one key (one unit of the key at v's exponent).
      const double unit = std::bit_cast<double>(((bits >> 52 & 0x7FFu) - 7) << 52);
      cut = std::bit_cast<uint64_t>(std::bit_cast<double>(absBits) + unit);
    }
    const double magnitude = std::bit_cast<double>(cut);
    return subnormalKey<Direction>(v, negative ? -magnitude : magnitude);
  }
  // The key's magnitude is the double's exponent and top seven mantissa
  // bits; below them lie 45 bits, of which a single keeps the top 16.
  const uint64_t key = (absBits >> 45) - kSingleBias;
  const uint64_t below = absBits & kBelowKey;
  // The single nearest to those bits (ties to even) carries into the key.
  const uint64_t carry = (below + 0x0FFFFFFFu + (absBits >> 29 & 1)) >> 45;
  uint64_t magnitude;
  if constexpr (Direction == 0) {
    magnitude = std::min(key + carry, kInfinityKey);
  } else {
    // Towards zero the key is the bits cut off, never infinity. Outward a
    // value off the key goes up one key plus what the single's rounding
    // carries, which it cannot when the step crosses a power of two.
    const uint64_t down = std::min(key, kInfinityKey - 1);
    const uint64_t up = std::min(key + (below != 0) + (carry & ((key & 0x7F) != 0x7F)), kInfinityKey);
    // Selected by mask: the sign of drawing coordinates is no pattern a
    // branch predictor could learn.
    const bool towardZero = (Direction < 0) != negative;
    magnitude = up ^ ((up ^ down) & (uint64_t{0} - towardZero));
  }
  // A negative value's key is its magnitude's complement.
  return static_cast<int16_t>(static_cast<int32_t>(magnitude) ^ -static_cast<int32_t>(negative));
}

template <int Direction>
void keysOf(int32_t n, const double* values, int16_t* keys) {
  for (int32_t i = 0; i < n; ++i) keys[i] = keyOf<Direction>(values[i]);
}

}  // namespace

int16_t cboxKey(int32_t direction, double v) {
  if (direction < 0) return keyOf<-1>(v);
  return direction > 0 ? keyOf<1>(v) : keyOf<0>(v);
}

int16_t* cboxFromDoubles(int32_t direction, int32_t n, const double* values, int16_t* keys) {
  if (direction < 0) keysOf<-1>(n, values, keys);
  else if (direction > 0) keysOf<1>(n, values, keys);
  else keysOf<0>(n, values, keys);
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
  cboxMakeChecked(p, q, keys);
  return keys;
}

int cboxMakeChecked(double* p, double* q, int16_t* keys) {
  // vectOrder's swap, here so that the index's boxes need no call for it.
  for (int32_t i = 2; i >= 0; --i)
    if (!(q[i] >= p[i])) std::swap(p[i], q[i]);
  keysOf<-1>(3, p, keys);
  keysOf<1>(3, q, keys + kCboxMax);
  // Almost every box is ordered and inside the limits: cboxCheck would
  // neither change nor report it.
  bool clean = true;
  for (int32_t i = 0; i < 3; ++i) clean &= keys[kCboxMax + i] >= keys[i];
  for (int32_t i = 0; i < 6; ++i) clean &= keys[i] > -kCboxKeyLimit && keys[i] < kCboxKeyLimit;
  if (clean) return 0;
  const int check = cboxCheck(keys);
  if (check == 0) return 0;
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
  return check;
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
