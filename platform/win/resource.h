// Resources compiled into the program: strings and bitmaps.
#pragma once

#include "platform/win/types.h"

// Copies at most size - 1 bytes and a NUL; returns the bytes copied, 0 when
// the string does not exist.
PLATFORM_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// A bitmap resource by name (case-insensitive) as a bitmap compatible with the
// screen; null with ERROR_RESOURCE_NAME_NOT_FOUND when there is none. Numbered
// resources are not compiled in.
PLATFORM_API HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);

namespace platform {
// Replaces or adds a string for this process (an edition's own title);
// nullptr removes it.
void setStringResource(UINT id, const char* text);
}  // namespace platform
