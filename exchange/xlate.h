// Translator registry: the registered file formats (name, pattern, type,
// direction and callback), lookup, running one, and the file-pattern matcher.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "hostlink/xlate.h"
#include "platform/win/kernel.h"

// Low byte of the flags: the direction every lookup compares.
enum : int32_t { kXlateWriter = 0, kXlateReader = 1 };
// Option bits the scripts query.
constexpr uint16_t kXlateNeedsAccuracy = 0x100;
constexpr uint16_t kXlateNeedsDataOption = 0x200;
constexpr uint16_t kXlateNotWorking = 0x400;

// One registered translator. The texts point into the registry's own copy of
// the descriptor (`text`), NUL-terminated.
struct XlateEntry {
  const char* name;
  uint16_t flags;
  const char* pattern;
  const char* type;
  XlateProc proc;
  char* text;
};

// Suffixes that suit a format beside its reader's pattern.
struct XlateSuffix {
  const char* name;
  const char* suffix;
};
extern const XlateSuffix xlateSuffixes[3];

// The translation-mode word lives with the application. Least default: not
// kept.
struct XlateSeams {
  void (*modeSet)(int32_t mode);
};
extern XlateSeams xlateSeams;
void xlateSeamsReset();

// The table in registration order.
std::span<const XlateEntry> xlateTable();
// First entry of that direction (low byte) whose name has exactly these
// bytes; null when none.
const XlateEntry* xlateFind(std::string_view name, int32_t direction);
// Runs the translator of that name and direction with the mode word set (1
// reading, 2 writing) for the callback's time, however it ends: the
// callback's result, or -1 without such a translator.
int32_t xlateRun(std::string_view name, int32_t direction, std::string_view path, uint32_t option, void* io);
// True when any ";"-separated alternative of the pattern matches the whole
// name ("*" any run, ASCII letters without regard to case).
bool xlatePatMatch(std::string_view pattern, std::string_view name);
// Drops the translators whose callback lies in the library, which is about
// to be freed: a later run of them answers -1.
void xlateUnloading(HMODULE library);
// Empties the table (tests, and the end of the run).
void xlateClose();
