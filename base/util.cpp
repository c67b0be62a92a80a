/*
 * Guards numbers at the edges of their range, copies bytes under a bound and forwards a plug-in's
 * call. Rounding takes two steps: the mode first gives a whole double, which is then clamped to
 * the integer type's range before the cast. Only the tick clock's start is remembered between
 * calls.
 */
#include "base/util.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "platform/win/user.h"

uint32_t uTicks() {
  static const uint32_t start = GetTickCount();
  // Unsigned difference: stays right across the 49-day wrap of the clock.
  return (GetTickCount() - start) / 16;
}

int32_t fClassify(double value) {
  switch (std::fpclassify(value)) {
    case FP_ZERO: return kFZero;
    case FP_INFINITE: return kFInfinite;
    case FP_NAN: return kFNaN;
    default: return kFOrdinary;
  }
}

void fSetSpecial(int32_t code, double* value) {
  uint64_t bits;
  // Widened to 64 bits first, because negating the lowest int32_t would overflow.
  switch (code < 0 ? -static_cast<int64_t>(code) : code) {
    case 1: bits = 0; break;
    case 2: bits = 0x7FF0000000000000u; break;
    case 3: bits = 0x7FFFFFFFFFFFFFFFu; break;
    default:
      panic("bad switch in fSetSpecial");
      return;
  }
  if (code < 0) bits |= 0x8000000000000000u;
  if (value) *value = std::bit_cast<double>(bits);
}

int32_t safediv(double a, double b, double* quotient) {
  // Comparing before dividing catches 0 / 0 as well (0 >= 0); a NaN operand fails the test and is
  // divided.
  if (std::fabs(a) >= std::fabs(b) * 1e60) return -9;
  *quotient = a / b;
  return 0;
}

int32_t UTF8ToUTF16(const char* source, int32_t sourceLength, char* destination,
                    int32_t destinationSize) {
  if (!destination || destinationSize <= 0) return 0;
  int32_t n = sourceLength < destinationSize ? sourceLength : destinationSize;
  if (!source || n < 0) n = 0;
  if (n > 0) std::memcpy(destination, source, static_cast<size_t>(n));
  if (destinationSize > 1) destination[n < destinationSize ? n : destinationSize - 1] = '\0';
  return n;
}

namespace {

int32_t roundClamped(double r, double lo, double hi) {
  // Tested first: NaN fails both comparisons below and would reach the cast, which is undefined
  // for it.
  if (std::isnan(r)) return 0;
  if (r > hi) return static_cast<int32_t>(hi);
  if (r < lo) return static_cast<int32_t>(lo);
  return static_cast<int32_t>(r);
}

double roundByMode(int mode, double x) {
  if (mode < 0) return std::floor(x);
  if (mode > 0) return std::ceil(x);
  // Halves go up: 2.5 gives 3, -2.5 gives -2.
  return std::floor(x + 0.5);
}

}  // namespace

int16_t uRound16(int mode, double x) {
  return static_cast<int16_t>(roundClamped(roundByMode(mode, x), -32768.0, 32767.0));
}

int32_t uRound32(int mode, double x) { return roundClamped(roundByMode(mode, x), -2147483648.0, 2147483647.0); }

intptr_t uCallProc3(UProc3Fn fn, intptr_t a, intptr_t b, intptr_t c) { return fn(a, b, c); }
