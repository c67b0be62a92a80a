// Named attributes of class instances from native code, and creation of an
// object from a key/value list ("aCreate").
#pragma once

#include <cstdint>

#include "fe/obj.h"

// Kind codes of objGetAttr and objPutAttr: one letter, or two packed as
// first * 256 + second.
constexpr int32_t objKind2(char a, char b) { return static_cast<int32_t>(a) * 256 + static_cast<int32_t>(b); }
inline constexpr int32_t kObjKind3D = objKind2('3', 'D');  // three doubles
inline constexpr int32_t kObjKind9D = objKind2('9', 'D');  // nine doubles (get only)
// The answer for a kind the attribute readers do not know.
inline constexpr int32_t kObjBadKind = FE_UNKNOWNKEY;

// Class-level message: make an object of the class from a key/value array
// (a = const FeObj* array, b = void** receiving the new record).
inline constexpr int32_t kObjmCreate = 402;

// Reads the attribute `name` of obj into out by kind:
//   'R', 'E'  double (from an integer or a real)
//   'I'       int32_t (integers only)
//   'S'       char* copy made with uAlloc (the caller frees it with uFree);
//             its length goes to *length when length is not null
//   3D, 9D    three or nine doubles from an array of exactly that many numbers
// 0; FE_TYPECHECK for a value of the wrong type; kObjBadKind for another kind; else the
// class's own error (-4152 when no class knows the name).
extern "C" int objGetAttr(void* obj, const char* name, int32_t kind, void* out, int32_t* length);

// Sets the attribute `name` of obj; the value arguments follow by kind:
//   'R' double; 'I', 'H' int32_t; 'B' int32_t stored as a boolean;
//   'C' NUL-terminated text; 'S' text and int32_t length; 'N' none (null);
//   3D pointer to three doubles (stored as an array of three reals).
// -1 for another kind (nothing is sent), else the class's result.
extern "C" int objPutAttr(void* obj, const char* name, int32_t kind, ...);

// Creates an object from groups of (name, kind, value arguments as for
// objPutAttr), ended by a null name; the list must hold "type" with the class
// name. The result of "aCreate", or -1 for a kind outside the list above.
int objCreate(void** out, ...);

// "aCreate": array of alternating keys and values -> new object. FE_TYPECHECK when the
// operand is not an array, the check list's error when "type" is missing or
// not a text, -2 when no class has that name, else the class's result.
int aCreate(const FeObj* list, void** out);

// Defines the check list aCreate reads "type" through.
void createAttrInit();
