// Array bodies and views, and the operations shared by strings and arrays.
#pragma once

#include <cstdint>
#ifdef KX_FUZZING
#include <unordered_set>
#endif

#include "fe/obj.h"

// What a name element of a procedure body found: the value, the name's
// lookup cache and slot at the time (feNameWhere) and the dictionary-layout
// count (see feBindCount), which starts above 0, so a zeroed entry is never
// current. Kept only while the body is unchanged (feArrayWritten).
// The record also holds the element decoded (kind, quick: what the executor
// makes of it without looking at its flags again) and, for a name, what it
// found (found, foundQuick), both in the executor's own codes.
struct FeBound {
  const FeObj* value;
  uint64_t count;
  uint32_t where;
  uint8_t kind;
  uint8_t quick;
  uint8_t found;
  uint8_t foundQuick;
};

struct alignas(8) FeArray {
  FeBodyHead head;
  uint16_t length;     // elements in the body; they follow the header
  uint16_t firstName;  // 1 + the first name element looked up, 0 before
  uint16_t runs;       // times the body started while it had no records (up to 2)
  FeBound* bound;      // per element, made when that name is looked up again or the body runs again
};

inline FeObj* feArrElems(FeArray* a) {
  return reinterpret_cast<FeObj*>(reinterpret_cast<char*>(a) + sizeof(FeArray));
}

constexpr int32_t FE_ARRAY_MAX = 32767;

// A new body of n elements and a literal array viewing it; given elements
// are taken over as they are (their references pass to the array), else
// every element is null. FE_LIMITCHECK above 32767 elements.
int feMakeArray(FeObj* v, const FeObj* elements, int32_t n);
void feArrayDestroy(FeArray* a);
#ifdef KX_FUZZING
// Fuzzing builds only: every array body alive, so that a fuzz target can
// break the cycles script makes, which counted references never free.
std::unordered_set<FeArray*>& feFuzzArrays();
#endif
int feArrayGet(const FeObj* a, int32_t index, FeObj* out);
// Every write into a body's elements goes through here first: what the
// executor derived from the elements (the per-element lookup records) no
// longer describes them and is dropped.
void feArrayDropDerived(FeArray* a);
inline void feArrayWritten(FeArray* a) {
  if (a->bound) feArrayDropDerived(a);
}
// Stores the value as it is, taking its reference over; no range check.
inline void feArrayPut(const FeObj* a, int32_t index, const FeObj* value) {
  feArrayWritten(a->arr);
  FeObj* e = feArrElems(a->arr) + a->start + index;
  feFree(e);
  *e = *value;
}
int feArrayPutIdx(const FeObj* a, const FeObj* index, const FeObj* value);
// An element to read; null outside the view. Reading leaves what the
// executor derived from the body standing.
inline const FeObj* feArrayAt(const FeObj* a, int32_t index) {
  if (index < 0 || index >= a->len) return nullptr;
  return feArrElems(a->arr) + a->start + index;
}
// An element to write (null outside the view): the body counts as changed.
// Use feArrayAt to read.
extern "C" inline FeObj* feGetPtr(const FeObj* a, int32_t index) {
  if (index < 0 || index >= a->len) return nullptr;
  feArrayWritten(a->arr);
  return feArrElems(a->arr) + a->start + index;
}
extern "C" inline int32_t feArrayLength(const FeObj* a) { return a->len; }
int feArrayGetIdx(const FeObj* a, const FeObj* index, FeObj* out);

// getinterval, putinterval and aCat on strings and arrays.
int feGetInterval(const FeObj* v, int32_t index, int32_t count, FeObj* result);
int fePutInterval(const FeObj* target, int32_t index, const FeObj* source);
int feCat(const FeObj* a, const FeObj* b, FeObj* result);
int feSeqCopy(const FeObj* src, const FeObj* dst, FeObj* result);
