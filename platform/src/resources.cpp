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
      // Key names of command-key texts: the code as one character, a
      // separator and the name, one key a line.
      {48, "\x10 Shift\n\x11 Ctrl\n\x12 Alt\n\x21 Page Up\n\x22 Page Down\n\x23 End\n\x24 Home\n"
           "\x2D INS\n\x2E DEL\n\x2F HELP"},
      {49, "\x08 Backspace\n\x09 Tab\n\x0C Clear\n\x0D Enter\n\x13 Pause\n\x1B Esc\n\x20 Space\n"
           "\x25 Left Arrow\n\x26 Up Arrow\n\x27 Right Arrow\n\x28 Down Arrow"},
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
