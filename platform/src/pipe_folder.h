// The folder that holds this program's named pipes (internal).
#pragma once

#include <string>

namespace platform::pipes {

// $XDG_RUNTIME_DIR/winplatform/pipes-<pid>, or /tmp/winplatform-<uid>/...
// without XDG_RUNTIME_DIR. Only worked out: nothing is created.
std::string ownFolder();

}  // namespace platform::pipes
