// Item lists and the task allocator (internal): the folder browser makes
// and reads its lists here.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/shell.h"

namespace platform::shellfolders {

// A new list holding the path (free it with the task allocator); null when
// the path is too long for one.
LPITEMIDLIST make(std::string_view path);
// The path the list holds; "" for null or a malformed list.
std::string pathOf(LPCITEMIDLIST list);

}  // namespace platform::shellfolders
