// The one table of system metrics behind GetSystemMetrics, AdjustWindowRectEx
// and the default non-client layout (internal).
#pragma once

#include "platform/win/user.h"

namespace platform::metrics {

// The screen: fixed headless, the display's on X11.
int screenWidth();
int screenHeight();
// The display backend tells its screen size and how to read the work area
// (false when the desktop publishes none).
void setDisplay(int width, int height, bool (*workArea)(RECT* out));
// The work area: the desktop's where it publishes one, else the screen.
RECT workArea();
int get(int index);
MINMAXINFO defaultMinMax();
// Whether placing or sizing the window keeps it within its tracking limits:
// a sizing border, or an overlapped window. A pop-up without a sizing border
// takes any size its owner gives it.
inline bool tracksMinMax(DWORD style) { return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD)); }
// The border on each side of a window of that style, without the caption.
int frameSize(DWORD style, DWORD exStyle);
// The caption bar's height, 0 without one.
int captionHeight(DWORD style, DWORD exStyle);
// The default client rectangle for a window rectangle (any coordinates):
// frame, caption and window scroll bars removed.
RECT clientFromWindow(const RECT& window, DWORD style, DWORD exStyle);

}  // namespace platform::metrics
