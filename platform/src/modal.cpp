/*
 * Holds its caller in a nested message loop, with the owner blocked, until the caller's predicate,
 * a quit message or a failed fetch ends it.
 */
#include "platform/src/modal.h"

#include "platform/src/user_internal.h"

namespace platform::user {

bool runModal(HWND owner, bool (*done)(void*), void* ctx, bool (*take)(MSG*, void*)) {
  HWND top{};
  if (owner) {
    Window* w = lookup(owner, 0);
    if (w) top = topLevelOf(w)->handle;
  }
  // An owner that was already disabled (a nested box) stays as it was.
  bool disabled = top && IsWindowEnabled(top);
  if (disabled) EnableWindow(top, FALSE);
  bool ended = true;
  MSG m;
  // Tested between messages, so handlers end the loop by changing what ctx points to.
  while (!done(ctx)) {
    BOOL got = GetMessageA(&m, HWND{}, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      ended = false;
      break;
    }
    if (got < 0) break;
    if (take && take(&m, ctx)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (disabled && IsWindow(top)) {
    // Enabled before it is activated, since a disabled window cannot take input.
    EnableWindow(top, TRUE);
    SetActiveWindow(top);
  }
  return ended;
}

}  // namespace platform::user
