/*
 * Keeps dictionaries as tables of key and value slots searched by linear probing, and resolves
 * names through the dictionary stack. String keys are first turned into names, so a text and its
 * name reach the same entry; general puts then meet in dictPut, which grows a full table. Each
 * name entry shares a small cache across lookups, definitions and stores: the stack depth and slot
 * where the name was last found, checked against the slot's key before it is used. Storing under a
 * name clears that cache, so code that wants it kept sets or restores it after the put. A local
 * dictionary, when there is one, is consulted ahead of the stack.
 */
#include "fe/dict.h"

#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/name.h"
#include "fe/stack.h"
#include "fe/string.h"

uint64_t feBindCount = 1;

namespace {

// Nothing here marks the new slots Empty, yet probing stops at Empty keys: the tables rely on
// feAllocBytes returning memory that reads that way.
FeSlot* newSlots(int32_t cap) {
  return static_cast<FeSlot*>(feAllocBytes(cap * static_cast<int32_t>(sizeof(FeSlot))));
}

// Returns the name's own slot or, if it is absent, the empty slot where it would go; -1 means
// other keys fill the table. Probing starts at index % cap and wraps: with cap 10 and index 27 it
// tries 7, 8, 9, then 0 to 6. Since an empty slot ends the search, emptying a slot in the middle
// of a run would hide the keys after it.
int32_t nameSlot(const FeDict* d, uint16_t index) {
  int32_t cap = d->cap;
  int32_t start = index % cap;
  const FeSlot* s = d->slots;
  for (int32_t i = start; i < cap; ++i) {
    FeType t = feTypeOf(&s[i].key);
    if (t == FeType::Empty || (t == FeType::Name && s[i].key.u16 == index)) return i;
  }
  for (int32_t i = 0; i < start; ++i) {
    FeType t = feTypeOf(&s[i].key);
    if (t == FeType::Empty || (t == FeType::Name && s[i].key.u16 == index)) return i;
  }
  return -1;
}

// String keys are looked up as names. A text that was never interned cannot
// be a key, so a get need not intern it.
int keyForGet(const FeObj* key, FeObj* name, const FeObj** use) {
  *use = key;
  if (!feIs(key, FeType::String)) return 0;
  const char* text;
  int32_t n;
  feValString(key, &text, &n);
  // Clipped before the search, so an overlong text is looked up by its first FE_NAME_MAX
  // characters.
  if (n > FE_NAME_MAX) n = FE_NAME_MAX;
  uint16_t index = feNameFind(text, n);
  if (index == 0) return FE_UNDEFINED;
  feMakeNameIdx(name, index);
  *use = name;
  return 0;
}

// Unlike keyForGet this interns the text, since the key is about to be stored. *use may point at
// the caller's name object, which must therefore live as long as *use is read.
int keyForPut(const FeObj* key, FeObj* name, const FeObj** use) {
  *use = key;
  if (!feIs(key, FeType::String)) return 0;
  int rc = feStrToName(key, name);
  *use = name;
  return rc;
}

// Called when no slot is left. Small tables double and larger ones gain a quarter, up to
// FE_DICT_MAX_GROWN: 20 becomes 40, then 50, then 62. At the limit the table stays untouched and
// FE_DICTFULL is returned.
int grow(FeDict* d) {
  int32_t cap = d->cap;
  if (cap >= FE_DICT_MAX_GROWN) {
    panic("dictionary is full!");
    return FE_DICTFULL;
  }
  int32_t next = cap < 32 ? cap * 2 : cap + cap / 4;
  if (next > FE_DICT_MAX_GROWN) next = FE_DICT_MAX_GROWN;
  FeSlot* old = d->slots;
  feBindChanged();  // values move: whatever was remembered of them is gone
  // The new table and cap must be in place before the loop, because feDictFind probes d itself and
  // start positions depend on cap. The count restarts at 0 and is rebuilt as entries move.
  d->slots = newSlots(next);
  d->cap = static_cast<uint16_t>(next);
  d->count = 0;
  for (int32_t i = 0; i < cap; ++i) {
    if (feTypeOf(&old[i].key) == FeType::Empty) continue;
    int32_t s = feDictFind(d, &old[i].key);
    d->slots[s] = old[i];  // keys and values move with their references
    ++d->count;
  }
  feFreeBytes(old);
  return 0;
}

// A procedure stored into a dictionary is marked so.
inline void markStored(FeObj* v) {
  // Only executable arrays get the mark; the flag goes on the dictionary's copy, not on the
  // caller's object.
  if (feIs(v, FeType::Array) && feIsExec(v)) v->flags |= FE_STOREDPROC;
}

// Stores into slot s, the key's own or an empty one: the key when new, and
// the value's counted copy, whose reference passes over. In line: a call
// passes the copy through memory.
[[gnu::always_inline]] inline void fillSlot(FeDict* d, int32_t s, const FeObj& key, FeObj copy) {
  FeSlot* slot = &d->slots[s];
  if (feTypeOf(&slot->key) == FeType::Empty) {
    feDup(&key, &slot->key);
    ++d->count;
  } else {
    // The old value is released only after the new one was copied, so storing an entry's own value
    // back into it is harmless.
    feFree(&slot->value);
  }
  markStored(&copy);
  slot->value = copy;
  // The name may now be found in a different place than its cache says, so the cache is dropped;
  // callers that know the right place set it afterwards.
  if (feIs(&key, FeType::Name)) feNameCacheClear(key.u16);
}

// Puts into a dictionary body; the slot used goes to *slotOut.
// The key and value may live in this dictionary's own slots, which growth
// moves: both are taken before the table can change.
int dictPut(FeDict* d, const FeObj* keyIn, const FeObj* value, int32_t* slotOut) {
  // A plain copy without a reference of its own: if the key lives in this table, growth moves its
  // reference along and keeps it alive.
  const FeObj key = *keyIn;
  FeObj copy;
  feDup(value, &copy);
  int32_t s = feDictFind(d, &key);
  // Growth happens only when the key is absent and every slot is taken, so replacing a value in a
  // full table leaves its slots where they are. The slot must be searched again afterwards, as cap
  // has changed.
  if (s < 0) {
    if (int rc = grow(d)) {
      feFree(&copy);
      return rc;
    }
    s = feDictFind(d, &key);
  }
  fillSlot(d, s, key, copy);
  if (slotOut) *slotOut = s;
  return 0;
}

// Entries count from 0 at the bottom of the stack, while the cache stores depths from 1: depth 3
// is entry 2.
FeObj* stackDict(int32_t i) { return feStackEntries(feDictStack) + i; }

// The slot holding the key in entry d of the dictionary stack; -1 when d is
// no dictionary or does not hold it.
int32_t keySlot(const FeObj* d, const FeObj* key) {
  if (!feIs(d, FeType::Dict)) return -1;
  int32_t s = feDictFind(d->dict, key);
  // feDictFind also returns the empty slot where a missing key would go, so the key's type decides
  // whether it is really there.
  return s >= 0 && feTypeOf(&d->dict->slots[s].key) != FeType::Empty ? s : -1;
}

// Searches from the top down, so the newest dictionary holding the key wins. On nullptr neither
// *foundAt nor *slotOut has been written.
FeObj* lookupInStack(const FeObj* key, int32_t* foundAt, int32_t* slotOut) {
  for (int32_t i = feDictStack->top; i >= 0; --i) {
    int32_t s = keySlot(stackDict(i), key);
    if (s >= 0) {
      *foundAt = i;
      *slotOut = s;
      return &stackDict(i)->dict->slots[s].value;
    }
  }
  return nullptr;
}

// Depth counts from 1 because 0 in the cache word means nothing is remembered. FE_CACHE_LOCAL is
// kept, as it says something else about the name.
void setCache(uint16_t index, int32_t depth, int32_t slot) {
  FeNameEntry* e = feNameEntry(index);
  // Deeper than the cache word can hold: leave it a miss.
  if (depth > FE_CACHE_DEPTH) return;
  e->cache = static_cast<uint16_t>((e->cache & FE_CACHE_LOCAL) | depth);
  e->slot = static_cast<uint16_t>(slot);
}

}  // namespace

int feMakeDict(FeObj* v, int32_t n) {
  if (n < FE_DICT_MIN) n = FE_DICT_MIN;
  // The capacity is kept in 16 bits, so a larger request would be cut short by the cast below.
  if (n > 0xFFFF) return FE_RANGECHECK;
  auto* d = static_cast<FeDict*>(feAllocBytes(static_cast<int32_t>(sizeof(FeDict))));
  // The single reference belongs to v.
  d->head.ref = 1;
  d->head.id = feNewUniqueId();
  d->cap = static_cast<uint16_t>(n);
  d->count = 0;
  d->slots = newSlots(n);
#ifdef KX_FUZZING
  feFuzzDicts().insert(d);
#endif
  v->dict = d;
  v->start = v->len = 0;
  v->flags = static_cast<uint16_t>(FeType::Dict);
  v->spare = 0;
  return 0;
}

#ifdef KX_FUZZING
std::unordered_set<FeDict*>& feFuzzDicts() {
  static std::unordered_set<FeDict*> alive;
  return alive;
}
#endif

// Frees the body without looking at its reference count, so no other object may still refer to it.
// Each occupied slot gives back its own key and value references.
void feDictDestroy(FeDict* d) {
#ifdef KX_FUZZING
  feFuzzDicts().erase(d);
#endif
  for (int32_t i = 0; i < d->cap; ++i) {
    FeSlot* s = &d->slots[i];
    if (feTypeOf(&s->key) == FeType::Empty) continue;
    feFree(&s->key);
    feFree(&s->value);
  }
  feFreeBytes(d->slots);
  feFreeBytes(d);
}

// Same contract as nameSlot: the key's slot, else the first empty one on its path, else -1. Names
// start from their index and other keys from their hash, so storing and searching must both come
// through here or nameSlot to agree on the path.
int32_t feDictFind(const FeDict* d, const FeObj* key) {
  if (feIs(key, FeType::Name)) return nameSlot(d, key->u16);
  uint32_t h = 0;
  feHash(key, &h);
  int32_t cap = d->cap;
  int32_t s = static_cast<int32_t>(h % static_cast<uint32_t>(cap));
  for (int32_t n = 0; n < cap; ++n) {
    const FeObj* k = &d->slots[s].key;
    if (feTypeOf(k) == FeType::Empty || feEq(k, key) == 0) return s;
    if (++s == cap) s = 0;
  }
  return -1;
}

// The result points into the table and holds no reference; growth makes it stale. slot may be null
// and is written only on success.
FeObj* feDictFindName(const FeDict* d, uint16_t index, int32_t* slot) {
  int32_t s = nameSlot(d, index);
  if (s < 0 || feTypeOf(&d->slots[s].key) == FeType::Empty) return nullptr;
  if (slot) *slot = s;
  return &d->slots[s].value;
}

FeObj* feDictFindValue(const FeDict* d, const FeObj* key) {
  int32_t s = feDictFind(d, key);
  if (s < 0 || feTypeOf(&d->slots[s].key) == FeType::Empty) return nullptr;
  return &d->slots[s].value;
}

// On success out receives its own counted copy. A string key whose text was never interned gives
// FE_UNDEFINED without adding a name.
int feDictGet(const FeObj* c, const FeObj* key, FeObj* out) {
  switch (feTypeOf(c)) {
    case FeType::Dict: {
      FeObj name;
      const FeObj* k;
      if (int rc = keyForGet(key, &name, &k)) return rc;
      const FeObj* v = feDictFindValue(c->dict, k);
      if (!v) return FE_UNDEFINED;
      feDup(v, out);
      return 0;
    }
    case FeType::String: return feStringGet(c, key, out);
    case FeType::Array: return feArrayGetIdx(c, key, out);
    case FeType::Instance: return feInstOps.get ? feInstOps.get(c, key, out) : FE_UNIMPLEMENTED;
    default: return FE_UNIMPLEMENTED;
  }
}

int feDictPut(const FeObj* c, const FeObj* key, const FeObj* value) {
  switch (feTypeOf(c)) {
    case FeType::Dict: {
      FeObj name;
      const FeObj* k;
      if (int rc = keyForPut(key, &name, &k)) return rc;
      return dictPut(c->dict, k, value, nullptr);
    }
    case FeType::String: return feStringPut(c, key, value);
    case FeType::Array: return feArrayPutIdx(c, key, value);
    case FeType::Instance: return feInstOps.put ? feInstOps.put(c, key, value) : FE_UNIMPLEMENTED;
    default: return FE_UNIMPLEMENTED;
  }
}

int feDictGetName(const FeObj* d, const char* name, FeObj* out) {
  uint16_t index = feNameFind(name, static_cast<int32_t>(std::strlen(name)));
  if (index == 0) return FE_UNDEFINED;
  return feDictGetNameIdx(d, index, out);
}

int feDictPutName(const FeObj* d, const char* name, const FeObj* value) {
  FeObj key;
  if (int rc = feMakeName(&key, name, static_cast<int32_t>(std::strlen(name)))) return rc;
  return feDictPut(d, &key, value);
}

int feDictGetNameIdx(const FeObj* d, uint16_t index, FeObj* out) {
  if (!feIs(d, FeType::Dict)) return FE_TYPECHECK;
  const FeObj* v = feDictFindName(d->dict, index);
  if (!v) return FE_UNDEFINED;
  feDup(v, out);
  return 0;
}

// Goes through feDictGet, so d may also be a string or an array, with key as the index.
int feDictGetInt(const FeObj* d, int32_t key, FeObj* out) {
  FeObj k;
  feMakeInt(&k, key);
  return feDictGet(d, &k, out);
}

// Lets a caller walk the table by position until FE_RANGECHECK. Empty slots are handed out too, so
// the key's type must be checked, and the pointers last only until the table grows.
int feDictSlot(const FeObj* d, int32_t i, FeObj** key, FeObj** value) {
  if (!feIs(d, FeType::Dict) || !d->dict || !d->dict->slots) return FE_INVALIDACCESS;
  if (i < 0 || i >= d->dict->cap) return FE_RANGECHECK;
  feBindChanged();  // the caller may write the key
  *key = &d->dict->slots[i].key;
  *value = &d->dict->slots[i].value;
  return 0;
}

// src must already be known to be a dictionary. dst has to be empty, but its capacity need only
// cover the entries: 5 entries from a table of 20 slots fit into a capacity of 5. result becomes
// another reference to dst, not a new body.
int feDictCopy(const FeObj* src, const FeObj* dst, FeObj* result) {
  if (!feIs(dst, FeType::Dict)) return FE_TYPECHECK;
  if (dst->dict->count != 0 || dst->dict->cap < src->dict->count) return FE_RANGECHECK;
  for (int32_t i = 0; i < src->dict->cap; ++i) {
    const FeSlot* s = &src->dict->slots[i];
    if (feTypeOf(&s->key) == FeType::Empty) continue;
    if (int rc = dictPut(dst->dict, &s->key, &s->value, nullptr)) return rc;
  }
  feDup(dst, result);
  return 0;
}

FeObj* feLookupNameSlow(uint16_t index) {
  FeNameEntry* e = feNameEntry(index);
  // The flag marks names that were defined while a local dictionary was present; other names skip
  // that probe.
  if (e->cache & FE_CACHE_LOCAL) {
    if (FeDict* local = feLocalDict())
      if (FeObj* v = feDictFindName(local, index)) return v;
  }
  int32_t depth = feStackDepth(feDictStack);
  int32_t cached = e->cache & FE_CACHE_DEPTH;
  // The stack may have changed since the cache was set, so depth, type, slot range and key are all
  // checked before the value is used; if one fails, the full search runs and refreshes the cache.
  if (cached != 0 && cached <= depth) {
    const FeObj* d = stackDict(cached - 1);
    // A smaller dictionary may stand at that depth now: its slots end sooner.
    if (feIs(d, FeType::Dict) && e->slot < d->dict->cap) {
      FeSlot* s = &d->dict->slots[e->slot];
      if (feIs(&s->key, FeType::Name) && s->key.u16 == index && s->value.flags != 0) return &s->value;
    }
  }
  FeObj key;
  feMakeNameIdx(&key, index);
  int32_t at, slot;
  FeObj* v = lookupInStack(&key, &at, &slot);
  if (v) setCache(index, at + 1, slot);
  return v;
}

int feDictLoad(const FeObj* key, FeObj* out) {
  FeObj name;
  const FeObj* k;
  if (int rc = keyForGet(key, &name, &k)) return rc;
  const FeObj* v;
  // Names take the cached lookup, which handles the local dictionary itself; other keys have no
  // cache and search local dictionary and stack here.
  if (feIs(k, FeType::Name)) {
    v = feLookupName(k->u16);
  } else {
    v = nullptr;
    if (FeDict* local = feLocalDict()) v = feDictFindValue(local, k);
    int32_t at, slot;
    if (!v) v = lookupInStack(k, &at, &slot);
  }
  if (!v) return FE_UNDEFINED;
  feDup(v, out);
  return 0;
}

// Returns the body without taking a reference. A string that was never interned gives nullptr,
// like any key not found.
FeDict* feDictWhere(const FeObj* key) {
  FeObj name;
  const FeObj* k;
  if (keyForGet(key, &name, &k)) return nullptr;
  if (FeDict* local = feLocalDict())
    if (feDictFindValue(local, k)) return local;
  int32_t at, slot;
  if (!lookupInStack(k, &at, &slot)) return nullptr;
  return stackDict(at)->dict;
}

int feDictDef(const FeObj* key, const FeObj* value) {
  FeObj name;
  const FeObj* k;
  if (int rc = keyForPut(key, &name, &k)) return rc;
  bool isName = feIs(k, FeType::Name);
  if (isName) feNameCacheClear(k->u16);
  if (FeDict* local = feLocalDict()) {
    if (isName) feNameEntry(k->u16)->cache |= FE_CACHE_LOCAL;
    return dictPut(local, k, value, nullptr);
  }
  // Must run before the put, or the search would find the new entry on top. It reports a key that
  // is missing from the top dictionary but present further down.
  if (uDebugFlags() & 0x20) {
    int32_t at, slot;
    if (lookupInStack(k, &at, &slot) && at != feDictStack->top) {
      const char* text = "??????";
      int32_t n = 6;
      if (isName) feNameText(k->u16, &text, &n);
      print("%.*s: def overwritten\n", n < 32 ? n : 32, text);
      feSeams.stackCrawl();
    }
  }
  FeObj* top = feStackPeek(feDictStack, 0);
  if (!top || !feIs(top, FeType::Dict)) return FE_DICTSTACKUNDERFLOW;
  int32_t slot;
  if (int rc = dictPut(top->dict, k, value, &slot)) return rc;
  // Set after dictPut, which clears the cache and, if the table grew, is the only one to know the
  // final slot.
  if (isName) setCache(k->u16, feStackDepth(feDictStack), slot);
  return 0;
}

// Short path for a name defined in the top dictionary. False means nothing was changed, so
// feDictDef can still do the whole job.
bool feDictDefName(const FeObj* key, const FeObj* value) {
  if (!feIs(key, FeType::Name) || feLocalDict()) return false;
  int32_t depth = feStackDepth(feDictStack);
  if (depth == 0 || !feIs(stackDict(depth - 1), FeType::Dict)) return false;
  FeDict* d = stackDict(depth - 1)->dict;
  uint16_t index = key->u16;
  // A name defined again is where its cache points: the probe is skipped.
  const FeNameEntry* e = feNameEntry(index);
  int32_t s = e->slot;
  FeObj copy;
  if ((e->cache & FE_CACHE_DEPTH) == depth && s < d->cap && feIs(&d->slots[s].key, FeType::Name) &&
      d->slots[s].key.u16 == index) {
    // The value replaced where the cache points: the cache stays as it is.
    feDup(value, &copy);
    markStored(&copy);
    feFree(&d->slots[s].value);
    d->slots[s].value = copy;
    return true;
  }
  s = nameSlot(d, index);
  if (s < 0) return false;  // the dictionary must grow, which may fail
  feDup(value, &copy);
  fillSlot(d, s, *key, copy);
  // Has to follow fillSlot, which clears the name's cache.
  setCache(index, depth, s);
  return true;
}

bool feDictStoreName(const FeObj* key, const FeObj* value) {
  if (!feIs(key, FeType::Name) || feLocalDict()) return false;
  // Where the cache points, when no dictionary above holds the name: store
  // writes where a search from the top finds it, and a dictionary begun
  // since the cache was set may hold it too. The slot keeps its key, so the
  // cache stays as it is, as store keeps it.
  const FeNameEntry* e = feNameEntry(key->u16);
  int32_t depth = e->cache & FE_CACHE_DEPTH, top = feStackDepth(feDictStack);
  if ((e->cache & FE_CACHE_LOCAL) || depth == 0 || depth > top) return false;
  const FeObj* d = stackDict(depth - 1);
  if (!feIs(d, FeType::Dict) || e->slot >= d->dict->cap) return false;
  FeSlot* slot = &d->dict->slots[e->slot];
  if (!feIs(&slot->key, FeType::Name) || slot->key.u16 != key->u16 || slot->value.flags == 0) return false;
  // Entry depth - 1 is the cached one, so this covers those above it: with cached depth 2 and 5
  // dictionaries, entries 2, 3 and 4.
  for (int32_t i = depth; i < top; ++i)
    if (keySlot(stackDict(i), key) >= 0) return false;
  FeObj copy;
  feDup(value, &copy);
  markStored(&copy);
  feFree(&slot->value);
  slot->value = copy;
  return true;
}

int feDictStore(const FeObj* key, const FeObj* value) {
  FeObj name;
  const FeObj* k;
  if (int rc = keyForPut(key, &name, &k)) return rc;
  FeDict* where = feDictWhere(k);
  // A key found nowhere is defined as new, in the local dictionary or the top one.
  if (!where) return feDictDef(k, value);
  FeNameEntry saved{};
  bool isName = feIs(k, FeType::Name);
  // The put clears the cache, so the old depth and slot are saved and restored. The slot number
  // stays right because the key already exists in where: its value is replaced in place and the
  // table does not grow.
  if (isName) saved = *feNameEntry(k->u16);
  int rc = dictPut(where, k, value, nullptr);
  if (isName) {
    FeNameEntry* e = feNameEntry(k->u16);
    e->cache = static_cast<uint16_t>((e->cache & FE_CACHE_LOCAL) | (saved.cache & FE_CACHE_DEPTH));
    e->slot = saved.slot;
  }
  return rc;
}
