// The seam between the USER modules and GDI (internal). GDI sets the hook
// pointers when it starts; until then window DCs are NULL and backgrounds
// are not filled, while update regions, messages and rectangles all work.
#pragma once

#include <vector>

#include "platform/win/user.h"

namespace platform::user {

// A DC drawing into the window (client area, or the whole window for
// GetWindowDC), clipped to its visible rectangles and, when `clip` is given,
// to that rectangle in screen coordinates. `paint` marks BeginPaint's DC.
extern HDC (*windowDcHook)(HWND hwnd, const RECT* clip, bool wholeWindow, bool paint);
// Gives a window DC back; returns 1 when it was released.
extern int (*releaseDcHook)(HWND hwnd, HDC hdc);
// Fills a rectangle (DC coordinates) with a brush that may be COLOR_x + 1.
extern void (*fillRectHook)(HDC hdc, const RECT* rect, HBRUSH brush);
// The bounding box of a region; false for a bad region. Without the hook
// InvalidateRgn invalidates the whole client area.
extern bool (*regionBoundsHook)(HRGN region, RECT* bounds);
// Told of each window just before its handle goes stale, so that its DCs
// and backing store can be freed.
extern void (*windowDestroyedHook)(HWND hwnd);

// The window's rectangle and client rectangle in screen coordinates; false
// for a dead handle.
bool windowRects(HWND hwnd, RECT* window, RECT* client);
// The parts of the window's client area (or whole window) that can be drawn
// on, in screen coordinates: clipped by its ancestors' client areas, without
// its children when it has WS_CLIPCHILDREN and without the siblings above it
// when it has WS_CLIPSIBLINGS. Empty for a hidden window. Pixels belong to
// the backing store of the top-level window (`topLevel`).
std::vector<RECT> visibleRects(HWND hwnd, bool wholeWindow, HWND* topLevel);

}  // namespace platform::user
