// What the Claris CAD reader calls in the program: the log and the memory
// functions, with the program's own declarations (they move to the plug-in
// interface header once that exists).
#pragma once

#include <cstdint>

int print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Allocates or resizes the array whose address is in `slot`, zero-filled.
void* uAlloc(void* slot, uint32_t* capacity, int32_t count, int32_t size);
// Frees the block whose address is in `slot` and clears it.
void uFree(void* slot);
