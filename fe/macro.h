// Macros: "#define NAME value" lines read from macro files, expanded by the
// scanner for tokens written #NAME.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

constexpr int32_t FE_MACRO_MAX = 255;  // longest name or value stored

// Reads the definitions of a macro file; FE_INVALIDFILENAME when it cannot be opened.
int feMacroInclude(const char* path, int32_t length);
// The newest definition of the name; false when there is none.
bool feMacroFind(const char* name, int32_t length, const char** value, int32_t* valueLength);
void feMacroClear();

// "aInclude" ("S").
int feOpInclude(FeText path);
