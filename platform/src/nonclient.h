// The default non-client area (internal): frame, caption, caption buttons
// and the menu bar laid out from the one metrics table, their painting and
// hit-testing, and the caption-button press loop.
#pragma once

#include "platform/src/user_internal.h"

namespace platform::nonclient {

// The parts of a window's non-client area in window coordinates (origin at
// the window rectangle's corner); empty rectangles for parts it lacks.
struct Layout {
  int frame = 0;
  RECT caption{};  // the caption band
  RECT sysBox{}, minBox{}, maxBox{}, closeBox{};
  RECT bar{};      // the menu bar's rows
};

// The layout for the window at the given width. Lays out the menu bar's
// items too.
Layout layoutOf(user::Window* w, int width);
// The part of a top-level window an X window shows: a decorated window's
// caption and borders are the window manager's, so only its menu bar and
// client area; a window that draws its own frame shows whole. Screen
// coordinates.
bool isDecorated(const user::Window* w);
RECT presentedRect(const user::Window* w);
// The default client rectangle for a window rectangle (any coordinates).
RECT clientFromWindow(user::Window* w, const RECT& window);
int hitTest(user::Window* w, POINT screen);
// Paints frame, caption, buttons and bar on the window's DC.
void paint(user::Window* w);
// The bar's menu or its items changed: the bar is laid out again, the frame
// recalculated when its rows changed, and the bar repainted.
void menuChanged(HWND hwnd);
// The screen rectangle of a caption button (HTMINBUTTON, HTMAXBUTTON or
// HTCLOSE), empty when the window has none.
RECT captionButton(user::Window* w, int hit);
// The press loop of a button of `w`'s non-client area at `box` (screen):
// it shows pushed while the mouse is over it; a release over it sends its
// WM_SYSCOMMAND to `target`.
void trackButton(user::Window* w, int hit, HWND target, const RECT& box);
// The window whose system box, minimise, restore and close sit on this
// frame's bar (a maximised MDI child), else NULL.
HWND barChild(user::Window* frame);
// Which of a maximised MDI child's parts on the frame's bar lies under a
// screen point: HTSYSMENU, HTMINBUTTON, HTMAXBUTTON (restore), HTCLOSE or
// 0; `box` receives its screen rectangle.
int barButtonAt(user::Window* frame, POINT screen, RECT* box);
// The raised two-line edge around buttons and pop-up menus.
void raisedEdge(HDC dc, const RECT& r);
// A one-pixel edge: top and left in one system colour, bottom and right in another.
void edge(HDC dc, const RECT& r, int topLeft, int bottomRight);
// Marks the non-client area for painting with the next WM_PAINT.
void invalidate(user::Window* w);

}  // namespace platform::nonclient
