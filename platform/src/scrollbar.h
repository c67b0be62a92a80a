// Scroll bars (internal): the window scroll bars in the non-client area and
// the "scrollbar" control share one geometry, painting and tracking loop.
#pragma once

#include "platform/src/user_internal.h"

namespace platform::scrollbar {

// Paints the window's WS_HSCROLL/WS_VSCROLL bars (and the corner between
// them) on its window DC.
void paintWindowBars(user::Window* w, HDC windowDc);
// The press on a window bar (HTHSCROLL or HTVSCROLL) at a screen point:
// runs the tracking loop, sending WM_HSCROLL/WM_VSCROLL to the window.
void trackWindowBar(user::Window* w, int hit, POINT screen);

}  // namespace platform::scrollbar
