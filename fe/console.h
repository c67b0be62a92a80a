// Console output: everything the interpreter prints, the aOut redirect and
// the printing operators.
#pragma once

#include <cstdint>

// To the console (feSeams.write), or to the redirect procedure set by aOut.
void feConsoleWrite(const char* bytes, int32_t n);
// Drops the redirect and the line wrap.
void feConsoleReset();
