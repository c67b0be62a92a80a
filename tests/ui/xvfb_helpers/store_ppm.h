// Writes the client area of a headless top-level window, as its backing
// store holds it, to a binary PPM: the pixels the program must show on a
// real X server.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include <cstdlib>

#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/src/gdi_entry.h"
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

inline bool writeStorePpm(HWND top, const std::string& path) {
  const platform::gdi::Surface* store = platform::gdi::windowStore(top);
  if (!store) return false;
  RECT wr{}, client{};
  GetWindowRect(top, &wr);
  GetClientRect(top, &client);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  const int sx = origin.x - wr.left, sy = origin.y - wr.top;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << client.right << " " << client.bottom << "\n255\n";
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      uint32_t p = store->row(sy + y)[sx + x];
      char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  return static_cast<bool>(out);
}

}  // namespace ui_xvfb
