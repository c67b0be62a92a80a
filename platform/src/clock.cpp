/*
 * Keeps one process-wide millisecond reading that either follows CLOCK_MONOTONIC or is a plain
 * counter moved by reads, waits and advances. Both modes share one State, set up on first use from
 * the backend. GetTickCount, Sleep and the testing calls all go through it.
 */
#include "platform/src/clock.h"

#include <ctime>

#include "platform/src/backend.h"
#include "platform/testing.h"
#include "platform/win/user.h"

namespace platform::clock {
namespace {

struct State {
  bool chosen = false;
  bool virtualClock = false;
  uint64_t virtualNow = 0;
  uint32_t step = 1;
  // Monotonic time that counts as zero; shifted when switching back to real time.
  uint64_t realStart = 0;
};

uint64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

State& state() {
  static State s;
  if (!s.chosen) {
    s.chosen = true;
    // Headless runs are tests or batch work: a virtual clock makes them
    // deterministic and lets timed waits finish at once.
    s.virtualClock = backend::current().virtualClock;
    s.realStart = monotonicMs();
  }
  return s;
}

}  // namespace

bool isVirtual() { return state().virtualClock; }

uint64_t now() {
  State& s = state();
  return s.virtualClock ? s.virtualNow : monotonicMs() - s.realStart;
}

// Returns the value before the step, so step 1 gives 0, 1, 2 and a loop polling GetTickCount ends
// by itself.
uint64_t read() {
  State& s = state();
  if (!s.virtualClock) return now();
  uint64_t t = s.virtualNow;
  s.virtualNow += s.step;
  return t;
}

void advance(uint64_t milliseconds) {
  State& s = state();
  if (s.virtualClock) s.virtualNow += milliseconds;
}

void setStep(uint32_t milliseconds) { state().step = milliseconds; }

void useReal(bool real) {
  State& s = state();
  if (real != s.virtualClock) return;
  // At virtual 500 and monotonic 10000 the start becomes 9500, so now() still reads 500.
  if (real) s.realStart = monotonicMs() - s.virtualNow;
  else s.virtualNow = now();
  // Flipped last: now() above must still see the real clock.
  s.virtualClock = !real;
}

void waitUntil(uint64_t when) {
  State& s = state();
  if (s.virtualClock) {
    if (when > s.virtualNow) s.virtualNow = when;
    return;
  }
  // nanosleep may return early on a signal, so the time left is worked out again.
  for (uint64_t t = now(); t < when; t = now()) {
    uint64_t ms = when - t;
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace platform::clock

PLATFORM_API DWORD GetTickCount() { return static_cast<DWORD>(platform::clock::read()); }

PLATFORM_API void Sleep(DWORD milliseconds) {
  // Uses now(), not read(), so a virtual sleep adds no step.
  platform::clock::waitUntil(platform::clock::now() + milliseconds);
}

namespace platform::testing {
void advanceClock(uint64_t milliseconds) { clock::advance(milliseconds); }
void setClockStep(uint32_t milliseconds) { clock::setStep(milliseconds); }
void useRealClock(bool real) { clock::useReal(real); }
uint64_t clockNow() { return clock::now(); }
bool clockIsVirtual() { return clock::isVirtual(); }
}  // namespace platform::testing
