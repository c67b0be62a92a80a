// The run-time's floating-point control word over <fenv.h> and MXCSR.
// Exceptions are never unmasked: the program divides by zero on purpose
// and expects infinity, and a trap on Linux could only end the process.
#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "platform/win/crt.h"

namespace {

// What was last asked for, kept per thread because the hardware rounding and denormal modes are
// per thread too. Exception mask bits live here and nowhere else.
thread_local uint32_t controlWord = _CW_DEFAULT;

constexpr uint32_t mxcsrDenormalFlag = 0x2;
constexpr uint32_t mxcsrFlushToZero = 0x8000;
constexpr uint32_t mxcsrDenormalsAreZero = 0x40;

uint32_t statusWord() {
  int e = std::fetestexcept(FE_ALL_EXCEPT);
  uint32_t s = 0;
  if (e & FE_INEXACT) s |= _SW_INEXACT;
  if (e & FE_UNDERFLOW) s |= _SW_UNDERFLOW;
  if (e & FE_OVERFLOW) s |= _SW_OVERFLOW;
  if (e & FE_DIVBYZERO) s |= _SW_ZERODIVIDE;
  if (e & FE_INVALID) s |= _SW_INVALID;
#if defined(__x86_64__) || defined(__i386__)
  // Denormal operands are not among the standard <cfenv> exceptions, so this flag is read from
  // MXCSR directly.
  if (_mm_getcsr() & mxcsrDenormalFlag) s |= _SW_DENORMAL;
#endif
  return s;
}

void applyRounding(uint32_t word) {
  switch (word & _MCW_RC) {
    case _RC_DOWN:
      std::fesetround(FE_DOWNWARD);
      break;
    case _RC_UP:
      std::fesetround(FE_UPWARD);
      break;
    case _RC_CHOP:
      std::fesetround(FE_TOWARDZERO);
      break;
    default:
      std::fesetround(FE_TONEAREST);
      break;
  }
#if defined(__x86_64__) || defined(__i386__)
  uint32_t csr = _mm_getcsr();
  // Both bits move together; a denormal choice other than _DN_FLUSH turns both off.
  if ((word & _MCW_DN) == _DN_FLUSH)
    csr |= mxcsrFlushToZero | mxcsrDenormalsAreZero;
  else
    csr &= ~(mxcsrFlushToZero | mxcsrDenormalsAreZero);
  _mm_setcsr(csr);
#endif
}

}  // namespace

PLATFORM_API uint32_t _control87(uint32_t value, uint32_t mask) {
  // A zero mask makes the call a plain read.
  if (mask) {
    controlWord = (controlWord & ~mask) | (value & mask);
    // Changes to the exception mask are stored and reported back but do not reach the hardware.
    // The whole word is passed, so setting the rounding also reapplies the stored denormal mode.
    if (mask & (_MCW_RC | _MCW_DN)) applyRounding(controlWord);
  }
  return controlWord;
}

PLATFORM_API uint32_t _statusfp() { return statusWord(); }

PLATFORM_API uint32_t _clearfp() {
  // Read before clearing, so the caller gets the flags as they stood.
  uint32_t s = statusWord();
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(_mm_getcsr() & ~mxcsrDenormalFlag);
#endif
  return s;
}

PLATFORM_API void _fpreset() {
  std::fesetenv(FE_DFL_ENV);
  controlWord = _CW_DEFAULT;
  applyRounding(controlWord);
  _clearfp();
}
