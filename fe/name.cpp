/*
 * Interns names: equal texts get the same 16-bit index. The text lies in one pool as a length byte
 * and its characters, and entries refer to it by offset, so the pool may move when it grows.
 * Entries are chained by hash through their indexes, and index 0 ends a chain and means "no name".
 */
#include "fe/name.h"

#include <cstring>

#include "base/alloc.h"

FeNameTable feNames;

namespace {

constexpr uint32_t kPoolStep = 1024;
constexpr uint32_t kEntryStep = 256;
constexpr uint32_t kMaxIndex = 0xFFFF;

uint16_t findIn(uint32_t chain, const char* text, int32_t length) {
  for (uint32_t i = feNames.heads[chain]; i != 0; i = feNames.entries[i].next) {
    const uint8_t* p = feNames.pool + feNames.entries[i].pool;
    if (p[0] == static_cast<uint32_t>(length) && std::memcmp(p + 1, text, static_cast<size_t>(length)) == 0)
      return static_cast<uint16_t>(i);
  }
  return 0;
}

}  // namespace

// "ab" and "ba" both sum to 195 and share a chain. The mask brings a negative sum into range too:
// -1 gives 2047.
uint32_t feNameHash(const char* text, int32_t length) {
  int32_t sum = 0;
  for (int32_t i = 0; i < length; ++i) sum += static_cast<int8_t>(text[i]);
  return static_cast<uint32_t>(sum) & (FE_NAME_CHAINS - 1);
}

uint16_t feNameFind(const char* text, int32_t length) {
  if (length < 0 || length > FE_NAME_MAX || !feNames.entries) return 0;
  return findIn(feNameHash(text, length), text, length);
}

uint16_t feNameIntern(const char* text, int32_t length) {
  if (length < 0) length = 0;
  if (length > FE_NAME_MAX) length = FE_NAME_MAX;
  uint32_t chain = feNameHash(text, length);
  if (feNames.entries)
    if (uint16_t found = findIn(chain, text, length)) return found;

  uint32_t index = feNames.count + 1;
  if (index > kMaxIndex) return 0;
  uint32_t need = static_cast<uint32_t>(length) + 1;
  // One step of 1024 is enough, since a name needs at most 256 bytes. Both tables grow before the
  // entry is filled in, as growing can move them.
  if (feNames.poolCap - feNames.poolUsed < need) {
    uint32_t cap = feNames.poolCap + kPoolStep;
    uAlloc(&feNames.pool, &feNames.poolCap, static_cast<int32_t>(cap), 1);
  }
  if (index >= feNames.entryCap) {
    uint32_t cap = feNames.entryCap + kEntryStep;
    uAllocT(&feNames.entries, &feNames.entryCap, static_cast<int32_t>(cap));
  }
  uint8_t* p = feNames.pool + feNames.poolUsed;
  p[0] = static_cast<uint8_t>(length);
  if (length) std::memcpy(p + 1, text, static_cast<size_t>(length));
  FeNameEntry* e = &feNames.entries[index];
  e->pool = feNames.poolUsed;
  e->next = feNames.heads[chain];
  e->cache = 0;
  e->slot = 0;
  feNames.heads[chain] = index;
  feNames.poolUsed += need;
  feNames.count = index;
  return static_cast<uint16_t>(index);
}

void feNameClose() {
  uAlloc(&feNames.pool, &feNames.poolCap, 0, 1);
  uAlloc(&feNames.entries, &feNames.entryCap, 0, 1);
  feNames = FeNameTable{};
}
