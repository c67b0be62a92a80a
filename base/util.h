// Small numeric and text utilities: the tick clock, special doubles, guarded
// division, the bounded text copy and the three-argument call offered to
// plug-ins.
#pragma once

#include <cstdint>

// Ticks of 16 milliseconds since the first call.
uint32_t uTicks();

enum FClass : int32_t { kFOrdinary = 0, kFZero = 1, kFInfinite = 2, kFNaN = 3 };

// 0 ordinary (subnormals included), 1 zero, 2 infinity, 3 NaN.
int32_t fClassify(double value);
// Stores zero (1), infinity (2) or NaN (3) in *value; a negative code gives the
// negative value. Other codes are reported through panic and change nothing.
void fSetSpecial(int32_t code, double* value);

// mode < 0 floor, > 0 ceiling, 0 nearest (floor(x + 0.5)); clamped; NaN gives 0.
int16_t uRound16(int mode, double x);
int32_t uRound32(int mode, double x);

// Divides unless the quotient would be huge (|a| >= |b| x 1e60, so a zero
// divisor always fails): 0 and *quotient, else -9 with *quotient untouched.
extern "C" int32_t safediv(double a, double b, double* quotient);

// A bounded byte copy (no conversion): min(sourceLength, destinationSize)
// bytes, NUL-terminated inside the destination when it holds more than one
// byte. Returns the number of bytes copied.
extern "C" int32_t UTF8ToUTF16(const char* source, int32_t sourceLength, char* destination,
                    int32_t destinationSize);

// Calls fn with the three arguments and returns its result: plug-ins hand
// their functions to the program's callers through it.
using UProc3Fn = intptr_t (*)(intptr_t a, intptr_t b, intptr_t c);
extern "C" intptr_t uCallProc3(UProc3Fn fn, intptr_t a, intptr_t b, intptr_t c);
