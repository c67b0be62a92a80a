// The system's stock icons drawn with the layer's own GDI (internal): the
// message boxes and DrawIcon show the same pictures.
#pragma once

#include "platform/win/user.h"

namespace platform::stock_icons {

inline constexpr int kSize = 32;

// Draws the stock icon of the IDI_ number with its top-left corner at (x, y);
// false for a number that is no stock icon.
bool draw(HDC dc, int x, int y, int id);

}  // namespace platform::stock_icons
