// Window classes (internal).
#pragma once

#include "platform/src/user_internal.h"

namespace platform::user {

// The class of that name (case-insensitive), else nullptr.
WindowClass* findClass(LPCSTR name);

}  // namespace platform::user
