#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/win/crt.h"

namespace {

// volatile keeps the compiler from folding the operations at build time.
double divide(double a, double b) {
  volatile double x = a, y = b;
  return x / y;
}

TEST(CrtFpu, UnmaskRequestIsRecordedButDivisionStillGivesInfinity) {
  _fpreset();
  EXPECT_EQ(_control87(0, 0), _CW_DEFAULT);
  // The start-up's "b" switch: the four exceptions of its mask unmasked.
  constexpr uint32_t applyMask = _EM_INVALID | _EM_DENORMAL | _EM_ZERODIVIDE | _EM_OVERFLOW;
  uint32_t word = _control87(0, applyMask);
  EXPECT_EQ(word & applyMask, 0u);
  EXPECT_EQ(word & (_EM_UNDERFLOW | _EM_INEXACT), _EM_UNDERFLOW | _EM_INEXACT);
  EXPECT_EQ(_control87(0, 0), word);  // reported by the next call

  _clearfp();
  double inf = divide(1.0, 0.0);
  EXPECT_TRUE(std::isinf(inf) && inf > 0);
  EXPECT_TRUE(std::isnan(divide(0.0, 0.0)));
  EXPECT_TRUE(std::isinf(divide(DBL_MAX, 1e-300)));
  uint32_t status = _clearfp();
  EXPECT_EQ(status & (_SW_ZERODIVIDE | _SW_INVALID | _SW_OVERFLOW), _SW_ZERODIVIDE | _SW_INVALID | _SW_OVERFLOW);
  EXPECT_EQ(_statusfp(), 0u);  // cleared

  // The program's own default word (divide-by-zero unmasked) behaves alike.
  _control87(0x80016, applyMask);
  EXPECT_TRUE(std::isinf(divide(-1.0, 0.0)));
}

TEST(CrtFpu, SquaringASubnormalRaisesTheDenormalFlag) {
  _fpreset();
  volatile double tiny = DBL_MIN / 4;  // subnormal
  volatile double square = tiny * tiny;
  EXPECT_EQ(square, 0.0);
  uint32_t status = _clearfp();
  EXPECT_TRUE(status & _SW_UNDERFLOW);
#if defined(__x86_64__)
  EXPECT_TRUE(status & _SW_DENORMAL);
#endif
}

TEST(CrtFpu, RoundingAndResetAreApplied) {
  _fpreset();
  volatile double three = 3.0;
  _control87(_RC_DOWN, _MCW_RC);
  EXPECT_LT(1.0 / three * 3.0, 1.0);
  _control87(_RC_UP, _MCW_RC);
  EXPECT_GT(1.0 / three, 0.3333333333333333);
  _fpreset();
  EXPECT_EQ(_control87(0, 0), _CW_DEFAULT);
  EXPECT_EQ(1.0 / three * 3.0, 1.0);
}

}  // namespace
