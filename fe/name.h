// The interned name table. Names are never freed, so their indexes can live
// in compiled images and in every cached lookup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fe/obj.h"

struct FeNameEntry {
  uint32_t pool;   // offset of the length byte in the pool
  uint32_t next;   // next entry of the same hash chain, 0 = end
  uint16_t cache;  // FE_CACHE_LOCAL, and the dictionary depth of the last find
  uint16_t slot;   // slot of the last find in that dictionary
};

constexpr int FE_NAME_CHAINS = 2048;
constexpr int FE_NAME_MAX = 255;
constexpr uint16_t FE_CACHE_LOCAL = 0x8000;  // once defined in a local scope
constexpr uint16_t FE_CACHE_DEPTH = 0x07FF;  // 1 = bottom of the dictionary stack

struct FeNameTable {
  uint8_t* pool;
  uint32_t poolUsed;
  uint32_t poolCap;
  FeNameEntry* entries;  // index 0 is reserved
  uint32_t count;        // names handed out; the next index is count + 1
  uint32_t entryCap;
  uint32_t heads[FE_NAME_CHAINS];
};

extern FE_HOT FeNameTable feNames;

// Signed byte sum, low 11 bits.
uint32_t feNameHash(const char* text, int32_t length);
// Finds or adds a name; 0 when a new name would need an index above 65535.
uint16_t feNameIntern(const char* text, int32_t length);
// Finds a name without adding it; 0 when it was never interned.
uint16_t feNameFind(const char* text, int32_t length);
inline FeNameEntry* feNameEntry(uint16_t index) { return &feNames.entries[index]; }
// The cache and slot as one word, so a remembered lookup is checked in one
// comparison.
inline uint32_t feNameWhere(const FeNameEntry* e) {
  static_assert(offsetof(FeNameEntry, slot) == offsetof(FeNameEntry, cache) + sizeof e->cache);
  uint32_t where;
  __builtin_memcpy(&where, &e->cache, sizeof where);
  return where;
}
inline void feNameText(uint16_t index, const char** text, int32_t* length) {
  const uint8_t* p = feNames.pool + feNames.entries[index].pool;
  *length = p[0];
  *text = reinterpret_cast<const char*>(p + 1);
}
inline void feNameCacheClear(uint16_t index) {
  FeNameEntry* e = feNameEntry(index);
  e->cache &= FE_CACHE_LOCAL;
  e->slot = 0;
}
// Frees the table; the next name interned gets index 1 again.
void feNameClose();
