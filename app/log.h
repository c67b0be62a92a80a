// The log: printf-style lines to the log file and the interpreter console.
#pragma once

#include <cstdint>

int print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs and reports an internal error; the program carries on afterwards.
int panic(const char* format, ...) __attribute__((format(printf, 1, 2)));
void uLogWrite(const char* text, int32_t length);
