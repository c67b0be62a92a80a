// The one table of system metrics behind GetSystemMetrics, AdjustWindowRectEx
// and the default non-client layout (internal).
#pragma once

#include "platform/win/user.h"

namespace platform::metrics {

int screenWidth();
int screenHeight();
int get(int index);
MINMAXINFO defaultMinMax();
// The border on each side of a window of that style, without the caption.
int frameSize(DWORD style, DWORD exStyle);
// The caption bar's height, 0 without one.
int captionHeight(DWORD style, DWORD exStyle);
// The default client rectangle for a window rectangle (any coordinates):
// frame, caption and window scroll bars removed.
RECT clientFromWindow(const RECT& window, DWORD style, DWORD exStyle);

}  // namespace platform::metrics
