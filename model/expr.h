// Typed-value expressions: the infix evaluator behind every value typed into
// a field (numbers, lengths with units, angles, names and procedure calls),
// parameterised by a number scanner and a name callback.
#pragma once

#include <cstdint>

inline constexpr int32_t kExprMissingLeftParen = -4134;
inline constexpr int32_t kExprSyntax = -4135;
inline constexpr int32_t kExprBadLength = -4136;   // BadLengthInExpression
inline constexpr int32_t kExprNoVariable = -4141;  // no document to look a name up in
inline constexpr int32_t kExprNameAfterOperand = -3;
inline constexpr int32_t kExprNoScanner = -2;
inline constexpr int32_t kExprCallBadType = -10;
inline constexpr int32_t kExprCallNoResult = -12;
inline constexpr int32_t kExprMaxDepth = 64;

// A scanner reads one operand at *cursor (with *remaining characters left),
// advances both past it and returns 0 with the value and its dimension (the
// power of length: 0 number, 1 length, 2 area), or an error code.
using ExprScanFn = int (*)(const char** cursor, int32_t* remaining, double* value, int32_t* dimension);

// 0 with the value and its dimension (both 0 on failure), or an error code.
// Evaluation nested deeper than kExprMaxDepth (call arguments, name callbacks
// evaluating again) fails with kExprSyntax.
int exprEval(const char* text, int32_t length, ExprScanFn number, ExprScanFn name, double* value,
             int32_t* dimension);
// The plain number scanner: bases 8, 10 and 16 ("0", "0x", "16#ff"), '_'
// between digits, a decimal fraction, an 'e' exponent. Never fails; leaves
// the dimension alone.
int exprScanNumber(const char** cursor, int32_t* remaining, double* value, int32_t* dimension);
// The name callback: an identifier's value from the document's variables.
int exprScanName(const char** cursor, int32_t* remaining, double* value, int32_t* dimension);
// exprEval with the plain scanners, the dimension discarded.
int aExpEval(const char* text, int32_t length, double* out);

// The decimal character written by the formatters; '.' and ',' are always
// read as decimal points as well.
char exprDecimalChar();
bool exprIsDecimal(char c);
// Evaluations running now (nested through calls and name callbacks).
int32_t exprEvalDepth();

// Sets the decimal character and registers "aExpEval", "?" and
// "aDecimalPtComma".
void exprInit();
void exprClose();

// Services of modules built later.
struct ExprSeams {
  // The value of a named variable (text not terminated) with dimension 1,
  // looked up in the resolve's table or the current document.
  int (*resolveVarLookup)(const char* name, int32_t length, double* value, int32_t* dimension);
  // Windows system information by code (101: the first character of
  // "sDecimal"); the default when there is none.
  int32_t (*uiSysInfo)(int32_t code, int32_t fallback);
};
extern ExprSeams exprSeams;
void exprSeamsReset();
