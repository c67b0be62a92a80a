/*
 * Zero-filled arrays and owned strings on the C heap, reached through the address of the caller's
 * pointer. Exhaustion throws std::bad_alloc, and strings use the same two array functions.
 */
#include "app/alloc.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void* loadSlot(void* slot) {
  void* p;
  // Copying the bytes lets slot be the address of any T*, which reading it as a void* would break
  // under the aliasing rules.
  std::memcpy(&p, slot, sizeof p);
  return p;
}

void storeSlot(void* slot, void* p) { std::memcpy(slot, &p, sizeof p); }

}  // namespace

void* uAlloc(void* slot, uint32_t* capacity, int32_t count, int32_t size) {
  void* old = slot ? loadSlot(slot) : nullptr;
  if (count == 0 || size == 0) {
    if (capacity && old) std::free(old);
    if (slot) storeSlot(slot, nullptr);
    if (capacity) *capacity = 0;
    return nullptr;
  }
  if (count < 0 || size < 0) throw std::bad_alloc();
  uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
  if (bytes > 0x7FFFFFFFu) throw std::bad_alloc();
  void* p;
  if (capacity && old) {
    p = std::realloc(old, bytes);
    if (!p) throw std::bad_alloc();
    // The capacity still holds the old count here: growing from 4 to 10 elements of 8 bytes clears
    // bytes 32 to 79.
    uint64_t oldBytes = static_cast<uint64_t>(*capacity) * static_cast<uint64_t>(size);
    if (bytes > oldBytes) std::memset(static_cast<char*>(p) + oldBytes, 0, bytes - oldBytes);
  } else {
    p = std::calloc(1, bytes);
    if (!p) throw std::bad_alloc();
  }
  if (slot) storeSlot(slot, p);
  if (capacity) *capacity = static_cast<uint32_t>(count);
  return p;
}

void uFree(void* slot) {
  if (!slot) return;
  void* p = loadSlot(slot);
  std::free(p);
  storeSlot(slot, nullptr);
}

char* strMake(const char* text, int32_t length, char** slot) {
  if (length < 0) length = 0;
  char* s = nullptr;
  uAlloc(&s, nullptr, length + 1, 1);
  if (text) {
    for (int32_t i = 0; i < length && text[i]; ++i) s[i] = text[i];
  }
  if (slot) {
    // Freed only after the copy, so text may point into the old string.
    strFree(slot);
    *slot = s;
  }
  return s;
}

void strFree(char** slot) {
  if (!slot || !*slot) return;
  uFree(slot);
}
