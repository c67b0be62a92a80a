// Interpreter services for native modules that do not go through a
// built-in's signature: reading values, pushing results, running script
// text, unit-kind conversion, and the C-API module's init.
#pragma once

#include <cstdint>

#include "fe/obj.h"

// Exported to plug-ins under these names.
extern "C" {
// Formats into a 2560-byte buffer and runs the text under the error
// catcher; a text that does not fit runs nothing and gives FE_LIMITCHECK.
int feExecf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Pops one value: a boolean's value, false for any other type (or an empty
// stack). The popped value is released.
int fePopBool();
int feStrPush(const char* text, int32_t length);
int feLongPush(int32_t n);
// 0 and the integer, FE_TYPECHECK for another type (popped all the same), FE_STACKUNDERFLOW when
// the stack is empty.
int feLongPop(int32_t* out);
// A class-instance value holding a new reference; null pushes null.
int feFobPush(void* rec);
// An array of count reals.
int feMakeRealArray(FeObj* out, const double* values, int32_t count);
// All zero: no type. Does not release what the value held.
int ClearFeObj(FeObj* v);
// The execution stack for a built-in that hands work back to the running
// script: a counted copy of the value runs next (nothing for an empty value),
// the stop operator stops the script as "stop" does once the built-in
// returns. FE_LIMITCHECK when the stack cannot grow.
int fePushExecStack(const FeObj* v);
int fePushExecStop();
int32_t feExecStackHeight();
}

// Value readers: 0, or FE_TYPECHECK for another type; outputs are written only on
// success.
// The text is the interpreter's own storage: not NUL-terminated, read-only.
// A null value gives a null text, length 0 and FE_TYPECHECK.
int feValText(const FeObj* v, const char** text, int32_t* length);
int feValNum(const FeObj* v, double* out);     // integer or real
int feValLong(const FeObj* v, int32_t* out);   // integer only
int feValVect3(const FeObj* v, double out[3]); // array of exactly 3 numbers
int feValReal9(const FeObj* v, double out[9]); // array of exactly 9 numbers
// Up to *n numbers from the start of the array; *n becomes the count read.
// 0 when the whole array was read, -1 when reading stopped early (array
// longer than *n, or a non-number met), FE_TYPECHECK (count 0) for a non-array.
int feValReals(const FeObj* v, int32_t* n, double* out);

int feRealPush(double d);
int feMarkPush();
// Mode 0: converted as a vector, 1: as a point, from world to work-plane
// coordinates; any other mode unchanged. Pushed as an array of three reals.
int feVect3Push(int32_t mode, const double xyz[3]);

// Work-plane conversion for point (AP) and vector (AV) argument groups:
// kind 1 point and 2 vector to world coordinates, 257 point and 258 vector
// from world coordinates. Another kind is a "bad flag" panic, no change.
void feArgWPConvert(double xyz[3], int32_t kind);

// Unit kinds "len", "ang", "sca", "int" (first three characters compared).
// The text is a new NUL-terminated allocation (uAlloc) owned by the caller.
// -1 for another kind; a value of the wrong type gives FE_TYPECHECK.
int unitValToStr(const char* kind, const FeObj* value, char** text, int32_t* length);
// The value is a real ("len", "sca", "ang" in turns) or an integer ("int").
int unitStrToVal(const char* kind, const char* text, int32_t length, FeObj* out);

void uLogText(const char* text, int32_t length);

// Services of modules that are not built yet. Each field has a working
// stand-in and is always callable; the owning module assigns its own
// function in its init.
struct FeApiSeams {
  // Work planes: modes 0 point and 1 vector to world, 2 point and 3 vector
  // from world. The stand-in is the behaviour without a current work plane:
  // the values are copied unchanged. `in` and `out` may be the same.
  void (*wpXVect)(int32_t mode, const double in[3], double out[3]);
  // Units. Parsers read text into a double and return 0 or their error.
  int (*stringToLength)(const char* text, int32_t length, double* out);
  int (*stringToAngle)(const char* text, int32_t length, double* out);  // degrees in, turns out
  int (*expEval)(const char* text, int32_t length, double* out);
  // Parses with the length scanner into the given dimension (10: a length).
  int (*cs2v)(const char* text, int32_t length, int32_t dimension, double* out);
  // Formatters write a NUL-terminated text into the buffer.
  int (*lengthToStr)(double value, char* buffer, int32_t size, int32_t code);
  int (*angleToStr)(double turns, char* buffer, int32_t size, int32_t type);
  int (*scalarToStr)(double value, char* buffer, int32_t size, int32_t digits);
  // New uAlloc'ed texts, as the built-ins of the same names make them.
  int (*cv2s)(double value, int32_t dimension, char** text, int32_t* length);
  int (*angleToString)(double turns, char** text, int32_t* length);
};
extern FeApiSeams feApiSeams;
// Puts every seam back to its stand-in.
void feApiSeamsReset();

// Registers the module's built-ins.
void feApiInit();
