// Resources compiled into the program: strings.
#pragma once

#include "platform/win/types.h"

// Copies at most size - 1 bytes and a NUL; returns the bytes copied, 0 when
// the string does not exist.
PLATFORM_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

namespace platform {
// Replaces or adds a string for this process (an edition's own title);
// nullptr removes it.
void setStringResource(UINT id, const char* text);
}  // namespace platform
