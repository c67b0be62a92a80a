// Debugger output and breaks.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/win/kernel.h"

// Writes debug text to standard error, adding a newline where the text lacks one, and raises
// SIGTRAP only while a tracer is attached.
PLATFORM_API void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  size_t n = std::strlen(text);
  (void)!write(STDERR_FILENO, text, n);
  if (n == 0 || text[n - 1] != '\n') (void)!write(STDERR_FILENO, "\n", 1);
}

// SIGTRAP without a tracer would end the process.
PLATFORM_API void DebugBreak() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      // The 10 skips "TracerPid:", and atoi passes over the blank that follows it.
      if (std::atoi(line.c_str() + 10) != 0) raise(SIGTRAP);
      return;
    }
  }
}
