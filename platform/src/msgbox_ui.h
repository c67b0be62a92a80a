// The message box a user sees on a real display (internal).
#pragma once

#include <span>

#include "platform/win/user.h"

namespace platform::msgbox_ui {

// Shows a modal box with the text, caption, the icon of `type` and one button
// per id, centred on the owner, whose top-level window is disabled meanwhile;
// messages (timers, scripts) keep being dispatched. Enter chooses the default
// button, Esc and the close request `escape` (when nonzero). Returns the id
// chosen, or 0 when a quit request ended the loop first.
int run(HWND owner, const char* text, const char* caption, UINT type, std::span<const int> ids, int defaultId,
        int escape);

}  // namespace platform::msgbox_ui
