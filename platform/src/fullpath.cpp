// _fullpath: the absolute form of a path from its text alone, as the Windows
// run-time works it out (the file need not exist, links are not followed).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/crt.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Appends the components of `path` to `parts`, folding "." and "..".
void fold(std::string_view path, std::vector<std::string_view>& parts) {
  size_t at = 0;
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
}

}  // namespace

PLATFORM_API char* _fullpath(char* absPath, const char* relPath, size_t maxLength) {
  std::string_view rel = relPath ? relPath : "";
  std::string cwd;
  std::vector<std::string_view> parts;
  if (rel.empty() || !isSeparator(rel.front())) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return nullptr;  // errno from getcwd
    cwd = buf;
    fold(cwd, parts);
  }
  fold(rel, parts);
  std::string out;
  for (std::string_view part : parts) (out += '/') += part;
  if (out.empty()) out = "/";
  else if (!rel.empty() && isSeparator(rel.back())) out += '/';
  if (!absPath) maxLength = _MAX_PATH;
  if (out.size() + 1 > maxLength) {
    errno = ERANGE;
    return nullptr;
  }
  char* dest = absPath ? absPath : static_cast<char*>(std::malloc(_MAX_PATH));
  if (!dest) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(dest, out.c_str(), out.size() + 1);
  return dest;
}
