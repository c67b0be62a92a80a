/*
 * Holds the last error code per thread, starting at 0.
 */
#include "platform/win/kernel.h"

namespace {
thread_local DWORD lastError = 0;
}

PLATFORM_API DWORD GetLastError() { return lastError; }
PLATFORM_API void SetLastError(DWORD code) { lastError = code; }
