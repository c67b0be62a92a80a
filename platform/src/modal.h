// Modal loops for message boxes, menus, move and size loops and dialogs
// (internal).
#pragma once

#include "platform/win/user.h"

namespace platform::user {

// Disables the owner's top-level window (when it has one and it is enabled),
// then gets, translates and dispatches every message, so timers and scripts
// keep running, until `done(ctx)` is true. A WM_QUIT taken inside ends the
// loop and is posted again for the loop outside. The owner is enabled again
// afterwards. Returns false when the loop ended on WM_QUIT. A `take`
// function sees each message first and keeps it from dispatch by answering
// true (a dialog's keyboard interface).
bool runModal(HWND owner, bool (*done)(void* ctx), void* ctx, bool (*take)(MSG* m, void* ctx) = nullptr);

}  // namespace platform::user
