// The layer's millisecond clock: real under a display, virtual headless
// (internal).
#pragma once

#include <cstdint>

namespace platform::clock {

// Milliseconds since the clock started, not wrapped, without moving it.
uint64_t now();
// A reading as GetTickCount takes it: the virtual clock moves by its step.
uint64_t read();
void advance(uint64_t milliseconds);
void setStep(uint32_t milliseconds);
// Switches between real and virtual time; the reading carries on from where
// it was.
void useReal(bool real);
// Blocks (real) or jumps (virtual) until the clock reaches `when`.
void waitUntil(uint64_t when);
bool isVirtual();

}  // namespace platform::clock
