// Memory: zero-filled arrays grown in place, owned strings, the emergency
// reserve and the allocation statistics.
#pragma once

#include <cstdint>

// Thrown when the current operation is abandoned back to the main loop (memory
// ran out). Deliberately not a std::exception, so that code catching those
// cannot swallow the abandon on its way out.
struct UAbandon {
  const char* reason;
};

// Allocates or resizes the array whose address is in `slot` (the address of
// any T*, or null) to `count` elements of `size` bytes, zero-filled, and
// returns it. Never fails: exhaustion takes the out-of-memory path, and so
// does a negative count or size or a product beyond the allocator's limit.
extern "C" void* uAlloc(void* slot, uint32_t* capacity, int32_t count, int32_t size);
// Frees the block whose address is in `slot` and clears it.
extern "C" void uFree(void* slot);
extern "C" char* strMake(const char* text, int32_t length, char** slot);
extern "C" void strFree(char** slot);

// Typed convenience over uAlloc.
template <class T>
T* uAllocT(T** slot, uint32_t* capacity, int32_t count) {
  return static_cast<T*>(uAlloc(slot, capacity, count, static_cast<int32_t>(sizeof(T))));
}

// Largest block uAlloc hands out; counts read from files must not reach it.
constexpr uint64_t kUAllocLimit = 0x7FFFFFFFu;

// Releases the reserve and tells the user, or ends the program when there is
// none left; either way the current operation is abandoned (UAbandon).
[[noreturn]] void uOutOfMemory();

// Emergency reserve. The size is set from "/Memory/Reserve" or the script
// (clamped to 131072 .. 1073741824) before uReserveAlloc, which allocates it
// once per run; uReserveFree releases it at shutdown.
int32_t aSetReserverSize(const char* text, int32_t length);
void uReserveAlloc();
void uReserveFree();
bool uReserveHeld();

// Allocation statistics, listed by aAllocInfo. Both return the new number of
// records.
int32_t uStatCount(const char* name, const uint16_t* count, int32_t elementSize);
int32_t uStatBytes(const char* name, const uint16_t* count, const int32_t* bytes);
int aAllocInfo();
// Frees the statistics list and the reserve at shutdown.
void uAllocClose();

// What memory needs of the floors above; start-up wires each in connectServices.
struct AllocSeams {
  // Runs script text under the interpreter's error catcher (the out-of-memory
  // scripts). Default: skipped, until there is an interpreter.
  int (*runScript)(const char* text);
};
extern AllocSeams allocSeams;
// Puts every seam back to its default.
void allocSeamsReset();

// Test hook: the next `n` block requests of uAlloc fail as if memory had run
// out.
void uAllocFailNext(int32_t n);
