#include "platform/src/menu_track.h"

namespace platform::menu {

void systemCommand(user::Window*, WPARAM, LPARAM) {}

}  // namespace platform::menu

#include "platform/src/menu.h"

PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT, int, int, int, HWND, const RECT*) {
  if (!platform::menu::lookup(menu)) return FALSE;
  return FALSE;
}
