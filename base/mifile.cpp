/*
 * Opens files by a fixed table of mode combinations and reads lines with mixed line ends. mi_fopen
 * reduces the mode letters to flags, terminates the counted path in a shared buffer and hands both
 * to win_fopen; mi_fgets then reads from such a file one character at a time.
 */
#include "base/mifile.h"

#include <cstring>

#include "platform/win/crt.h"

namespace {

constexpr int32_t kRead = 1, kWrite = 2, kBinary = 4, kUpdate = 8;

struct ModeEntry {
  int32_t flags;
  const char* mode;
};

constexpr ModeEntry kModes[] = {
    {kRead, "r"},
    {kWrite, "w"},
    {kRead | kUpdate, "r+"},
    {kWrite | kUpdate, "w+"},
    {kRead | kBinary, "rb"},
    {kWrite | kBinary, "wb"},
    {kRead | kBinary | kUpdate, "rb+"},
    {kWrite | kBinary | kUpdate, "wb+"},
};

// Shared by every mi_fopen call, so two threads must not open files through it at once.
char pathBuffer[kMiPathMax + 1];

}  // namespace

std::FILE* mi_fopen(const char* path, int32_t length, const char* mode) {
  if (!path || !mode || length < 0 || length > kMiPathMax) return nullptr;
  int32_t flags = 0;
  for (const char* m = mode; *m; ++m) {
    switch (*m) {
      case 'r': flags |= kRead; break;
      case 'w': flags |= kWrite; break;
      case 'b': flags |= kBinary; break;
      case '+': flags |= kUpdate; break;
      default: break;
    }
  }
  // Only an exact match counts: "+br" gives 1 + 4 + 8 = 13 and opens as "rb+", while "rw" gives 3
  // and finds no row.
  for (const ModeEntry& e : kModes) {
    if (e.flags != flags) continue;
    std::memcpy(pathBuffer, path, static_cast<size_t>(length));
    pathBuffer[length] = '\0';
    // Opens without "b" read files made on Windows as that run-time did.
    return win_fopen(pathBuffer, e.mode);
  }
  return nullptr;
}

char* mi_fgets(char* buffer, int32_t size, std::FILE* file) {
  if (!buffer || size <= 0 || !file || std::feof(file)) return nullptr;
  int32_t n = 0;
  // One byte is kept for the NUL. A longer line is returned without "\n", and the next call
  // continues it.
  while (n < size - 1) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r' || c == '\n') {
      // The other character of the pair belongs to the same line end; a
      // repeated one starts the next line.
      int next = std::getc(file);
      int partner = c == '\r' ? '\n' : '\r';
      if (next != partner && next != EOF) std::ungetc(next, file);
      buffer[n++] = '\n';
      break;
    }
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
  return buffer;
}

void mi_fclose(std::FILE* file) {
  if (file) std::fclose(file);
}
