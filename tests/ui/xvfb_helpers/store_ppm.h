// Writes the client area of a headless top-level window, as its backing
// store holds it, to a binary PPM: the pixels the program must show on a
// real X server.
#pragma once

#include <string>

#include <cstdlib>

#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/testing.h"
#include "platform/win/user.h"

namespace ui_xvfb {

// The interpreter and the interface started headless, as a store program
// needs them; false when the interpreter does not start.
inline bool startHeadless() {
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  uiConnectFrame();
  if (feInitFresh() != 0) return false;
  uiInit();
  return true;
}

// Paints the window and its children and runs what waits, a few rounds, so
// that what painting posts is painted too.
inline void settle(HWND top) {
  MSG m;
  for (int round = 0; round < 3; ++round) {
    UpdateWindow(top);
    for (HWND c = GetWindow(top, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
}

inline bool writeStorePpm(HWND top, const std::string& path) { return platform::testing::writeClientPpm(top, path); }

}  // namespace ui_xvfb
