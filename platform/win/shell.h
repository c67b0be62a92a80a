// Shell services of the platform layer: special folders.
#pragma once

#include "platform/win/types.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// CSIDL_APPDATA: $XDG_DATA_HOME (default ~/.local/share); CSIDL_COMMON_APPDATA:
// $PLATFORM_COMMON_APPDATA (default $XDG_DATA_HOME/all-users); CSIDL_DESKTOP:
// $HOME. With `create` (or CSIDL_FLAG_CREATE) missing folders are made, mode
// 0700. The buffer holds MAX_PATH bytes.
PLATFORM_API BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
