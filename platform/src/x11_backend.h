// The X11 display (internal): top-level windows become X windows, X events
// become input, backing stores are presented.
#pragma once

#include "platform/src/backend.h"

namespace platform::x11 {

// The X11 backend when a display connects and shows 24-bit TrueColor, else
// nullptr (the reason is written to stderr).
const backend::Backend* connect();

// True once the X11 backend is the one in use.
bool active();

// Rings the display's bell.
void bell();

// Shows every top-level window's backing store on its X window now.
void presentAll();

}  // namespace platform::x11
