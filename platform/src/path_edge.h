// The path edge under every file call of the layer: names arrive as bytes
// with "/" or "\" separators and in any letter case.
#pragma once

#include <string>
#include <string_view>

namespace platform::paths {

// "\" becomes "/"; then each component that does not exist as written is
// matched without ASCII case against its folder's entries (the first match
// in byte order when several differ only in case). Components that match
// nothing are kept as written, so a new file can be named. No drive letters.
std::string resolve(std::string_view path);

// The folder part (without the final "/") and the last component.
std::string_view folderOf(std::string_view path);
std::string_view nameOf(std::string_view path);

// The program folder: the folder of /proc/self/exe.
std::string programFolder();

// GetLastError code for an errno value of a failed file call.
unsigned long errorFromErrno(int err);

}  // namespace platform::paths
