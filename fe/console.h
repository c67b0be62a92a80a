// Console output: everything the interpreter prints, the aOut redirect and
// the printing operators.
#pragma once

#include <cstdint>

// Formats into a 1024-byte buffer (longer output is cut) and writes it.
int fePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// To the console (feSeams.write), or to the redirect procedure set by aOut.
void feConsoleWrite(const char* bytes, int32_t n);
// Drops the redirect and the line wrap.
void feConsoleReset();
