/*
 * Formats printf-style messages into one shared buffer and writes them to stderr through
 * uLogWrite.
 */
#include "app/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
char formatBuffer[4096];

// vsnprintf returns the length the full text would have had, so a message of 5000 characters is
// cut and reported as 4095; a format error counts as empty.
int formatInto(const char* format, va_list ap) {
  int n = std::vsnprintf(formatBuffer, sizeof formatBuffer, format, ap);
  if (n < 0) return 0;
  return n < static_cast<int>(sizeof formatBuffer) ? n : static_cast<int>(sizeof formatBuffer) - 1;
}
}  // namespace

void uLogWrite(const char* text, int32_t length) {
  if (length <= 0) return;
  std::fwrite(text, 1, static_cast<size_t>(length), stderr);
}

int print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = formatInto(format, ap);
  va_end(ap);
  if (n > 0) uLogWrite(formatBuffer, n);
  return n;
}

int panic(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = formatInto(format, ap);
  va_end(ap);
  if (n > 0) uLogWrite(formatBuffer, n);
  return 1;
}
