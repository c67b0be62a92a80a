// A window's store as the kit's snapshot, so that the screen is compared
// with it through expectShows. Include after gtest.
#pragma once

#include "platform/src/surface.h"
#include "tests/kit/display.h"

// The width by height area of the store from (dx, dy), standing for the
// whole X window: a captioned window's X window shows its client area, its
// caption being the window manager's.
inline kit::Snap storeSnap(const platform::gdi::Surface& s, int width, int height, int dx = 0, int dy = 0) {
  kit::Snap snap;
  snap.width = width, snap.height = height, snap.x = snap.y = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) snap.pixels.push_back(s.row(y + dy)[x + dx] & 0xFFFFFF);
  return snap;
}
