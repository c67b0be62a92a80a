// The scanner: FE text from a string, file or class-instance source turned
// into values one token at a time.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "fe/obj.h"

// Internal end of a procedure; a caller outside any procedure sees FE_SYNTAXERROR.
constexpr int FE_SCAN_ENDPROC = 256;
// Procedures nest at most this deep; deeper text is a limitcheck, long
// before the native stack runs out.
constexpr int32_t FE_SCAN_MAX_DEPTH = 400;
// String literals longer than this are a limitcheck.
constexpr int32_t FE_SCAN_STRING_MAX = 32000;

// Reads one token. A string source is consumed in place (its view
// advances). 0, FE_EOF at the end of the source, or an error code.
int feScanNext(FeObj* source, FeObj* out);

// Character input for the scanner and the infix compiler. Scanner codes
// pushed with feScanPushCode come back first; for a string they live in the
// value's spare field (two at most), never in the shared body, so a string
// with no bytes left may still hold a token.
int feScanGetc(FeObj* source, int32_t* ch);
int feScanUngetc(FeObj* source, int32_t ch);
int feScanPushCode(FeObj* source, int32_t code);

// A string literal after its opening character: mode 0 "(" translated,
// 1 double-quoted (infix) translated, 2 "/(" as written.
int feScanString(FeObj* source, int mode, FeObj* out);
// The whole text as a number; false when it is none.
bool feScanNumber(const char* text, int32_t length, FeObj* out);

// Frees the token buffer and the macro list.
void feScanClose();

// Hands the executor its scanner; "token", "APP" and "aInclude" are
// registered through the core list.
void feScanOpsInit();

// "token" ("O").
int feOpToken(const FeObj* source);
// "APP": runs the procedure named below the topmost mark on the operands
// above it; its results then replace the mark.
int feOpApp();
