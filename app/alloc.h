// Memory: zero-filled arrays grown in place, owned strings, the emergency reserve.
#pragma once

#include <cstdint>

// Allocates or resizes the array whose address is in `slot` (the address of
// any T*, or null) to `count` elements of `size` bytes, zero-filled, and
// returns it. Never fails: exhaustion takes the out-of-memory path.
void* uAlloc(void* slot, uint32_t* capacity, int32_t count, int32_t size);
// Frees the block whose address is in `slot` and clears it.
void uFree(void* slot);
char* strMake(const char* text, int32_t length, char** slot);
void strFree(char** slot);

// Typed convenience over uAlloc.
template <class T>
T* uAllocT(T** slot, uint32_t* capacity, int32_t count) {
  return static_cast<T*>(uAlloc(slot, capacity, count, static_cast<int32_t>(sizeof(T))));
}
