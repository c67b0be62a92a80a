// Targets that feed the document reader: each input becomes a file, since
// the stream engine opens streams only by path, and the log and panics are
// kept quiet so only crashes and sanitizer reports count.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"

namespace fuzz_input {

inline std::string& path() {
  static std::string p;
  return p;
}

inline int swallowPanic(int32_t, int64_t, int64_t, void*) { return 1; }
inline bool dropLog(const char*, int32_t) { return true; }

// Headless, quiet, with a private folder for the input file.
inline void start(const char* name) {
  setenv("PLATFORM_BACKEND", "headless", 1);
  std::string dir = std::string("/tmp/kxfuzz") + name + "XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  path() = dir + "/input.kx6";
  logSeams.uiEvent = swallowPanic;
  logSeams.consoleWrite = dropLog;
}

// Writes the input to the file; false when it cannot.
inline bool write(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path().c_str(), "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  return std::fclose(f) == 0;
}

}  // namespace fuzz_input
