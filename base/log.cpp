#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/win/user.h"

namespace {

bool consoleNotBuilt(const char*, int32_t) { return false; }
int uiEventNotBuilt(int32_t, int64_t, int64_t, void*) { return 0; }
constexpr LogSeams kLogDefaults = {.consoleWrite = consoleNotBuilt, .uiEvent = uiEventNotBuilt};

// Shared by print and panic; longer texts are cut, never overrun.
char formatBuffer[4096];
std::FILE* logFile = nullptr;
bool toTerminal = true;

int formatInto(const char* format, va_list ap) {
  int n = std::vsnprintf(formatBuffer, sizeof formatBuffer, format, ap);
  if (n < 0) {
    formatBuffer[0] = '\0';
    return 0;
  }
  return n < static_cast<int>(sizeof formatBuffer) ? n : static_cast<int>(sizeof formatBuffer) - 1;
}

}  // namespace

uint32_t uDebugFlagWord;
LogSeams logSeams = kLogDefaults;
void logSeamsReset() { logSeams = kLogDefaults; }

void uSetDebugFlags(uint32_t flags) { uDebugFlagWord = flags; }

void uLogWrite(const char* text, int32_t length) {
  if (!text || length <= 0) return;
  if (logFile) {
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
      if (text[i] != '\r' && text[i] != '\n') continue;
      std::fwrite(text + start, 1, static_cast<size_t>(i - start), logFile);
      std::fputc('\n', logFile);
      start = i + 1;
    }
    std::fwrite(text + start, 1, static_cast<size_t>(length - start), logFile);
    std::fflush(logFile);
  }
  bool shown = logSeams.consoleWrite(text, length);
  // Until a console opens, the text goes to the terminal the program was
  // started from when traces are asked for: the user never reads it there,
  // a developer (or a test) does.
  if (!logFile && !shown && toTerminal) std::fwrite(text, 1, static_cast<size_t>(length), stderr);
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
  // The box runs a nested message loop in which script may print into the
  // shared buffer, so the report keeps its own copy.
  std::string text(formatBuffer, static_cast<size_t>(n));
  if (logSeams.uiEvent(kUiEventPanic, 0, 0, text.data()) == 1) return 1;
  return MessageBoxA(GetFocus(), text.c_str(), "Panic: Internal Error (Ctrl)", MB_OK | MB_ICONSTOP);
}

bool uLogOpen() {
  if (!logFile) logFile = std::fopen("fe.log", "w");
  return logFile != nullptr;
}

void uLogClose() {
  if (logFile) std::fclose(logFile);
  logFile = nullptr;
}

bool uLogIsOpen() { return logFile != nullptr; }

void uLogSetTerminal(bool on) { toTerminal = on; }
