// Strings compiled into the program.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/kernel.h"
#include "platform/win/resource.h"

namespace {

struct Strings {
  std::mutex lock;
  std::map<UINT, std::string> table{
      {16, "Kestrune v8 SP1"},  // product title
      {18, "Kestrune ^0\nDrafting and 3D modelling"},  // about text, ^0 the version
      {21, "8"},                // version: major, minor, service
      {22, "4"},
      {23, "3"},
  };
};

Strings& strings() {
  static auto* s = new Strings;
  return *s;
}

}  // namespace

void platform::setStringResource(UINT id, const char* text) {
  Strings& s = strings();
  std::lock_guard g(s.lock);
  if (text)
    s.table[id] = text;
  else
    s.table.erase(id);
}

PLATFORM_API int LoadStringA(HINSTANCE /*instance*/, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Strings& s = strings();
  std::lock_guard g(s.lock);
  auto it = s.table.find(id);
  if (it == s.table.end()) {
    buffer[0] = '\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
