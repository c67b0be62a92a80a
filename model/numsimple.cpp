#include "model/numsimple.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

uint64_t bitsOf(double v) { return std::bit_cast<uint64_t>(v); }
double valueOf(uint64_t b) { return std::bit_cast<double>(b); }

constexpr uint64_t kSign = uint64_t{1} << 63;
constexpr uint64_t kTop12 = uint64_t{0xFFF} << 52;

// The classic rounding on the high words: equal high words keep the high
// word and the low words' common bits plus the first differing bit of the
// larger; differing high words keep their common leading bits (at least the
// top twelve), the rest zero.
double classicBetween(double a, double b) {
  const uint64_t x = bitsOf(a), y = bitsOf(b);
  const auto hx = static_cast<uint32_t>(x >> 32), hy = static_cast<uint32_t>(y >> 32);
  if (hx == hy) {
    const auto lx = static_cast<uint32_t>(x), ly = static_cast<uint32_t>(y);
    if (lx == ly) return a;
    const uint32_t big = std::max(lx, ly);
    const int p = 31 - std::countl_zero(lx ^ ly);
    const uint32_t low = (big >> p) << p;
    return valueOf((uint64_t{hx} << 32) | low);
  }
  const uint32_t same = ~(hx ^ hy);
  uint32_t mask = static_cast<uint32_t>(kTop12 >> 32);
  for (uint32_t bit = 1u << 19; bit && (same & bit); bit >>= 1) mask |= bit;
  return valueOf(uint64_t{hx & mask} << 32);
}

// Significant mantissa bits of a finite value: how far its lowest set bit
// lies below the top of the mantissa.
int mantissaBits(double v) {
  const uint64_t m = bitsOf(v) & ((uint64_t{1} << 52) - 1);
  return m ? 52 - std::countr_zero(m) : 0;
}

// For two values of one sign ordered by magnitude (small, large): the
// pattern between them with the most trailing zeros.
double fewestBits(double small, double large) {
  const uint64_t a = bitsOf(small) & ~kSign, b = bitsOf(large) & ~kSign;
  const uint64_t sign = bitsOf(small) & kSign;
  if (a == b) return small;
  const int p = 63 - std::countl_zero(a ^ b);
  const uint64_t below = (uint64_t{1} << p) - 1;
  // The smaller one wins when nothing follows its common prefix.
  if ((a & ((below << 1) | 1)) == 0) return small;
  return valueOf(sign | ((b >> p) << p));
}

}  // namespace

double numSimplestBetween(double lower, double upper) {
  if (std::isnan(lower) || std::isnan(upper)) return lower;
  double lo = std::min(lower, upper), hi = std::max(lower, upper);
  if (std::signbit(lo) != std::signbit(hi) || lo == 0 || hi == 0) {
    if (lo <= 0 && hi >= 0) return 0.0;
  }
  const bool negative = hi < 0 || (hi == 0 && std::signbit(hi));
  const double small = negative ? hi : lo, large = negative ? lo : hi;
  const double mended = fewestBits(small, large);
  const double classic = classicBetween(lower, upper);
  if (classic >= lo && classic <= hi && mantissaBits(classic) <= mantissaBits(mended)) return classic;
  return mended;
}

void numSimplestBetween(int32_t n, const double* lower, const double* upper, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = numSimplestBetween(lower[i], upper[i]);
}
