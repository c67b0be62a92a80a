// Writes the client area of a headless top-level window, as its backing
// store holds it, to a binary PPM: the pixels the program must show on a
// real X server.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/src/gdi_entry.h"
#include "platform/win/user.h"

namespace ui_xvfb {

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
