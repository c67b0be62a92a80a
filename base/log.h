// The log: printf-style lines to the log file "fe.log" and the interpreter
// console, and panic reports of internal errors.
#pragma once

#include <cstdint>

// Writes the formatted text to the log sinks; returns its length. Before the
// first console is opened the only sink is stderr.
extern "C" int print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs and reports an internal error; the program carries on afterwards.
// Returns 1 when the UI event hook took the report, else the box's result.
extern "C" int panic(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes text to the log file (each CR and each LF as one "\n") and the
// console window.
void uLogWrite(const char* text, int32_t length);

// Opens "fe.log" in the current folder unless it is open; it then stays open
// until uLogClose at shutdown, also after the console window is closed.
bool uLogOpen();
void uLogClose();
bool uLogIsOpen();

// Whether text that has no console and no log file to go to reaches the
// terminal (stderr). On by default; the program turns it off unless traces
// are asked for, so that a normal run leaves the terminal quiet.
void uLogSetTerminal(bool on);

// The debug-flags word ("aSetDebugFlags"): while it is non-zero, traces and
// messages of kind T are shown.
// Read in line: the interpreter asks at every def and store.
extern uint32_t uDebugFlagWord;
inline uint32_t uDebugFlags() { return uDebugFlagWord; }
void uSetDebugFlags(uint32_t flags);

// What the log needs of the floors above; start-up wires each in connectServices.
struct LogSeams {
  // Appends log text to the console window (uLogConsoleSink while it
  // exists); false when there is none, and the text then goes to stderr
  // unless the log file is open. Default: none.
  bool (*consoleWrite)(const char* text, int32_t length);
  // The UI event hook (uiEventHook): panic offers its text with kind 7, and a
  // result of 1 means the report was taken and no box is shown. Default: 0.
  int (*uiEvent)(int32_t kind, int64_t a, int64_t b, void* data);
};
extern LogSeams logSeams;
// Puts every seam back to its default.
void logSeamsReset();

constexpr int32_t kUiEventPanic = 7;
