#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/win/crt.h"

namespace {

void logAndReturn(int sig) { std::fprintf(stderr, "trap handler saw signal %d\n", sig); }

void raiseFault(int sig) {
#if defined(__x86_64__)
  if (sig == SIGFPE) {
    // A real integer division by zero, the one SIGFPE left with every
    // floating-point exception masked (written in assembly, out of the
    // sanitizer's sight).
    int zero = 0, quotient = 1, high = 0;
    asm volatile("idivl %2" : "+a"(quotient), "+d"(high) : "r"(zero));
  }
#endif
  std::raise(sig);
}

// The handler runs (the program logs there), then the process ends instead
// of returning to the faulting instruction or jumping into C++ frames.
TEST(CrtSignalDeathTest, FaultHandlerLogsThenTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGABRT, SIGILL, SIGFPE}) {
    EXPECT_EXIT(
        {
          win_signal(sig, logAndReturn);
          raiseFault(sig);
          std::fprintf(stderr, "still running\n");
          std::exit(0);
        },
        ::testing::ExitedWithCode(128 + sig), "trap handler saw signal " + std::to_string(sig))
        << sig;
  }
}

TEST(CrtSignal, ReturnsThePreviousHandlerAndRefusesUnknownSignals) {
  EXPECT_EQ(win_signal(SIGABRT, logAndReturn), SIG_DFL);
  EXPECT_EQ(win_signal(SIGABRT, SIG_DFL), logAndReturn);
  EXPECT_EQ(win_signal(SIGUSR1, logAndReturn), SIG_ERR);
}

}  // namespace
