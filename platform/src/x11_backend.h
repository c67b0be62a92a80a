// The X11 display (internal): top-level windows become X windows, X events
// become input, backing stores are presented.
#pragma once

#include "platform/src/backend.h"
#include "platform/win/types.h"

namespace platform::x11 {

// The X11 backend when a display connects and shows 24-bit TrueColor, else
// nullptr (the reason is written to stderr).
const backend::Backend* connect();

// True once the X11 backend is the one in use.
bool active();

// Rings the display's bell.
void bell();

// Shows the cursor over every window of ours at once (null: the display's
// default); system cursors become font cursors, made ones pixmap cursors.
void showCursor(HCURSOR cursor);
// Drops the display's copy of a cursor that is being destroyed.
void forgetCursor(HCURSOR cursor);

// Shows every top-level window's backing store on its X window now.
void presentAll();
// Maps the top-level windows shown since the display last looked, with
// what they hold, without waiting for the program's next look at its queue:
// a window painted at once shows at once, as its program expects.
void showNewWindows();

}  // namespace platform::x11
