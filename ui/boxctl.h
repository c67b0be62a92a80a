// The controls without a window or keys that turn a dialog window's
// messages into the item's "action": "resize" (the window was sized, not
// minimised), "goaway" (a close request, which they keep from closing the
// window) and "activate" (the window gained or lost activation; stores back
// "value").
#pragma once

#include <cstdint>

// The UI event hook's kind for a go-away box's close request.
constexpr int32_t kUiEventGoAway = 12;

void resizeInit();
void goAwayInit();
void activateInit();
