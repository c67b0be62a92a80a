// The display behind the USER modules (internal). The headless backend is
// built in; an X11 backend fills the same table.
#pragma once

#include <cstdint>

namespace platform::backend {

struct Backend {
  const char* name;
  // Moves the display's pending events into the queue; `queueEmpty` tells
  // whether the program would otherwise find nothing (scripted input is
  // injected only then, so a script keeps step with the program).
  void (*pollEvents)(bool queueEmpty);
  // Waits until an event may have arrived or the clock reaches `deadline`
  // (UINT64_MAX: none). False when nothing could ever arrive. Called only
  // straight after pollEvents left the queue empty, and followed by it.
  bool (*waitEvents)(uint64_t deadline);
  bool virtualClock;
};

// Chosen once from PLATFORM_BACKEND ("headless" or "x11") and DISPLAY.
const Backend& current();
// Whether the program runs on the X11 display; asking chooses the backend,
// so a box shown before any window comes up where the windows will.
bool onX11();

const Backend& headless();
// Whether scripted input waits, unread, while a child process answers a
// dialog for this one (process::awaitAnswerFrom); waits up to `ms` for the
// child to end first.
bool scriptWaitsForAnswer(int ms);
// How many times the headless display has waited, so a test can tell an
// idle loop from a spinning one.
uint64_t headlessWaits();

}  // namespace platform::backend
