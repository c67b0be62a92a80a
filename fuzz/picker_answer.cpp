// Our reader of the file-dialog program's answer: a path only when the
// message holds its NUL and the path fits a field, never cut.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "ui/filepicker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[kPathFieldSize];
  std::memset(path, 'x', sizeof path);
  bool ok = pickerAnswer(std::span<const uint8_t>(data, size), path);
  size_t n = strnlen(path, sizeof path);
  if (n == sizeof path) std::abort();
  if (ok && (n >= size || data[n] != 0 || std::memcmp(path, data, n) != 0)) std::abort();
  if (!ok && n != 0) std::abort();
  return 0;
}
