// Dictionary bodies: open addressing over name indexes and value hashes,
// name lookup through the local scope and the dictionary stack with the
// per-name cache, and definition.
#pragma once

#include <cstdint>
#ifdef KX_FUZZING
#include <unordered_set>
#endif

#include "fe/name.h"
#include "fe/obj.h"
#include "fe/stack.h"

struct FeSlot {
  FeObj key;  // type 0: the slot is empty
  FeObj value;
};

struct FeDict {
  FeBodyHead head;
  uint16_t cap;
  uint16_t count;
  FeSlot* slots;
};

constexpr int32_t FE_DICT_MIN = 8;
constexpr int32_t FE_DICT_MAX_GROWN = 3072;

int feMakeDict(FeObj* v, int32_t n);
void feDictDestroy(FeDict* d);
#ifdef KX_FUZZING
// Fuzzing builds only: every dictionary body alive (see feFuzzArrays).
std::unordered_set<FeDict*>& feFuzzDicts();
#endif
// Slot of the key (a name or any other non-string value): its own slot, the
// empty slot where it would go, or -1 when the table is full without it.
int32_t feDictFind(const FeDict* d, const FeObj* key);
// Address of the value stored under the key, or null.
FeObj* feDictFindValue(const FeDict* d, const FeObj* key);
FeObj* feDictFindName(const FeDict* d, uint16_t index, int32_t* slot = nullptr);

// Any container: dictionaries here, strings and arrays by index, class
// instances through their class.
int feDictGet(const FeObj* c, const FeObj* key, FeObj* out);
int feDictPut(const FeObj* c, const FeObj* key, const FeObj* value);
int feDictGetName(const FeObj* d, const char* name, FeObj* out);
int feDictPutName(const FeObj* d, const char* name, const FeObj* value);
int feDictGetNameIdx(const FeObj* d, uint16_t index, FeObj* out);
int feDictGetInt(const FeObj* d, int32_t key, FeObj* out);
int feDictSlot(const FeObj* d, int32_t i, FeObj** key, FeObj** value);
int feDictCopy(const FeObj* src, const FeObj* dst, FeObj* result);

// Counts changes to where values live: growth of a dictionary, begin, end,
// a new dictionary stack. A name found through its lookup cache is found
// again at the same place while this count and the name's cache word and
// slot stand: every put or definition of the name rewrites its cache word
// (a name defined in a local scope keeps bit 15, and is not remembered).
extern FE_HOT uint64_t feBindCount;
inline void feBindChanged() { ++feBindCount; }

// Name lookup: the local dictionary, then the cached slot, then the
// dictionary stack from the top. Returns the stored value's address.
FeObj* feLookupNameSlow(uint16_t index);
// The commonest case in line: a name never defined in a local scope, still
// in the slot where it was last found.
inline FeObj* feLookupName(uint16_t index) {
  const FeNameEntry* e = feNameEntry(index);
  uint16_t cache = e->cache;
  if (!(cache & FE_CACHE_LOCAL)) {
    int32_t cached = cache & FE_CACHE_DEPTH;
    if (cached != 0 && cached <= feDictStack->top + 1) {
      const FeObj* d = feStackEntries(feDictStack) + (cached - 1);
      // A smaller dictionary may stand at that depth now: its slots end sooner.
      if (feIs(d, FeType::Dict) && e->slot < d->dict->cap) {
        FeSlot* s = &d->dict->slots[e->slot];
        if (feIs(&s->key, FeType::Name) && s->key.u16 == index && s->value.flags != 0) return &s->value;
      }
    }
  }
  return feLookupNameSlow(index);
}
// The load operator: a counted copy of the value; FE_UNDEFINED when undefined.
int feDictLoad(const FeObj* key, FeObj* out);
// Where the key is defined: the local dictionary, then the stack from the
// top; null when nowhere.
FeDict* feDictWhere(const FeObj* key);
int feDictDef(const FeObj* key, const FeObj* value);
// feDictDef of a name where it cannot fail (no local scope, a dictionary on
// top with a slot to take); false, with nothing done, otherwise. For a
// caller that has made sure no "def overwritten" crawl is wanted.
bool feDictDefName(const FeObj* key, const FeObj* value);
int feDictStore(const FeObj* key, const FeObj* value);
// feDictStore of a name its lookup cache finds (no local scope), which
// cannot fail; false, with nothing done, otherwise. For a caller that has
// made sure no "def overwritten" crawl is wanted.
bool feDictStoreName(const FeObj* key, const FeObj* value);
