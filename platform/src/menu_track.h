// Menu tracking (internal): the bar's pull-downs, system menus and
// TrackPopupMenu on the shared modal loop.
#pragma once

#include "platform/src/user_internal.h"

namespace platform::menu {

// The default WM_SYSCOMMAND for SC_MOUSEMENU (a press on the bar or the
// system box, hit code in wParam's low bits) and SC_KEYMENU (lParam the
// character typed with Alt, 0 for Alt alone or F10, ' ' or '-' for the
// system menu).
void systemCommand(user::Window* w, WPARAM wParam, LPARAM lParam);

}  // namespace platform::menu
