/*
 * Saves the running system as an image and loads it back: the name table, named data blocks and
 * everything reachable from the system dictionary. All of it is written as tagged records, and the
 * reader expects them in exactly the order the writer used. A body shared by several values is
 * written once and afterwards referred to by its id, which also lets bodies contain themselves.
 * The writing and reading pointers hold the state of the image in progress, and feBWriteObj fails
 * without the matching one. Language switching copies a ready image over the user's.
 */
#include "fe/newbio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/alloc.h"
#include "base/ini.h"
#include "base/log.h"
#include "base/translate.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/coreop.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"

FeBStats feBStats;

namespace {

// A block set by its owner only borrows data, which must stay valid until the image is written.
// After a read owned and data are the same pointer, and feBGetBlock passes it to the caller.
struct Block {
  std::string name;
  const void* data;  // the owner's data, or `owned` after a read
  int32_t size;
  void* owned;
};
// Data read and not yet taken goes with the list, also when the program
// ends before the image is closed (a start-up interrupted before the owner's
// init).
struct Blocks : std::vector<Block> {
  ~Blocks() {
    for (Block& b : *this) uFree(&b.owned);
  }
};
Blocks blocks;

// Run in the order added, at the start of feBWrite, so that owners can bring their data up to
// date.
struct PreBuild {
  void (*callback)(intptr_t);
  intptr_t data;
};
std::vector<PreBuild> preBuilds;

// Operator count the module inits registered; later registrations (markers
// made on first use) stay out of the hash.
uint32_t initOps;
// What the last image read recorded about its registration list.
bool haveImageRegistration;
// Set from the registration block before any object is decoded, because decodeInner uses it as the
// bound for operator indexes.
uint32_t imageOps;
uint64_t imageHash;

// Deep enough for any real script, shallow enough that a hostile image
// cannot exhaust the stack.
constexpr int kMaxDepth = 2000;

// Holds the bodies already written, by address. A second meeting writes just the id, which keeps
// sharing intact and ends cycles.
struct WriteState {
  std::unordered_set<const void*> strings, arrays, dicts;
  int depth = 0;
};
// The image being read lies whole in memory: its records are taken from
// there by position, and the stream standing for it is only its identity.
struct ReadState {
  std::unordered_map<uint32_t, FeString*> strings;
  std::unordered_map<uint32_t, FeArray*> arrays;
  std::unordered_map<uint32_t, FeDict*> dicts;
  std::FILE* file = nullptr;
  const uint8_t* bytes = nullptr;
  // at stays at or below size, so size - at cannot wrap.
  size_t size = 0, at = 0;
  int depth = 0;
};
WriteState* writing;
ReadState* reading;

// Numbers go out byte by byte, lowest first (0x1234 as 34 12), so neither the host's byte order
// nor alignment matters.
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}
void put64(uint8_t* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }
uint64_t get64(const uint8_t* p) { return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32; }

// The next record of the image being read, when `file` is that image: its
// elements in place, after the checks every read makes. Null when the tag
// differs, the count is above maxCount or the bytes run past the end.
const uint8_t* takeRec(ReadState& st, uint16_t tag, uint32_t elementSize, uint32_t maxCount, uint32_t* count) {
  // A record is a 2-byte tag, a 4-byte count and the elements: three elements of 10 bytes take 36
  // bytes in all. The position moves only when every check has passed.
  if (st.size - st.at < 6 || get16(st.bytes + st.at) != tag) return nullptr;
  uint32_t n = get32(st.bytes + st.at + 2);
  // Computed in 64 bits, since a count of 0x40000000 with 4-byte elements would wrap to 0 in 32
  // bits and pass the size check.
  uint64_t bytes = static_cast<uint64_t>(n) * elementSize;
  if (n > maxCount || bytes > st.size - st.at - 6 || bytes > INT32_MAX) return nullptr;
  const uint8_t* p = st.bytes + st.at + 6;
  st.at += 6 + static_cast<size_t>(bytes);
  *count = n;
  return p;
}
bool readingFrom(std::FILE* f) { return reading && f == reading->file; }

void tallyWritten(const FeObj* v) {
  ++feBStats.numfeobj;
  switch (feTypeOf(v)) {
    case FeType::Operator: ++feBStats.numop; break;
    case FeType::Name: ++feBStats.numname; break;
    case FeType::Int: ++feBStats.numint; break;
    case FeType::Real: ++feBStats.numreal; break;
    case FeType::String:
      ++feBStats.numstr;
      feBStats.lenstr += v->len;
      break;
    case FeType::Dict:
      ++feBStats.numdict;
      feBStats.lendict += v->dict->count;
      feBStats.maxlendict += v->dict->cap;
      break;
    case FeType::Array:
      ++feBStats.numarray;
      feBStats.lenarray += v->len;
      break;
    default: break;
  }
}

// Decodes the 10-byte form and checks what it can on its own; bodies are
// attached by the object records that follow.
bool decodeInner(const uint8_t* p, FeObj* v, bool emptyAllowed) {
  *v = FeObj{};
  // The 10 bytes are the payload from 0, a view's start at 4 and length at 6, and the flags at 8.
  // A real uses all of the first eight for its bits.
  uint16_t flags = get16(p + 8);
  auto type = static_cast<FeType>(flags & FE_TYPE_MASK);
  switch (type) {
    case FeType::Empty:
      if (!emptyAllowed) return false;
      v->flags = 0;
      return true;
    case FeType::Null:
    case FeType::Mark: break;
    case FeType::Bool:
      v->u16 = get16(p);
      if (v->u16 > 1) return false;
      break;
    case FeType::Name:
      v->u16 = get16(p);
      // Checked against the table just loaded, so the name table has to be read before any object.
      if (v->u16 == 0 || v->u16 > feNames.count) return false;
      break;
    case FeType::Operator:
      v->u16 = get16(p);
      if (v->u16 >= imageOps) return false;
      break;
    case FeType::Int: v->i = static_cast<int32_t>(get32(p)); break;
    case FeType::Real: {
      uint64_t bits = get64(p);
      std::memcpy(&v->r, &bits, sizeof bits);
      break;
    }
    case FeType::String:
    case FeType::Array:
    case FeType::Dict:
    case FeType::Instance:
      // The id stays in the payload until the body is attached.
      v->bits = get32(p);
      v->start = get16(p + 4);
      v->len = get16(p + 6);
      v->flags = static_cast<uint16_t>(flags & ~FE_NOCOUNT);
      return true;
    default: return false;  // files are never written; 13-15 are no type
  }
  // readBody tests FE_NOCOUNT to tell whether object records follow a value, so it is set here for
  // plain values and cleared above for those with a body.
  v->flags = static_cast<uint16_t>(flags | FE_NOCOUNT);
  return true;
}

// On failure the payload may still hold an id where a pointer belongs; making the value null keeps
// a later feFree from following it.
bool decodeObj(const uint8_t* p, FeObj* v, bool emptyAllowed) {
  if (decodeInner(p, v, emptyAllowed)) return true;
  feMakeNull(v);
  return false;
}

// The bodies follow the element record in element order, each complete with its own children, and
// readBody takes them back in that order. Plain elements add nothing, as their 10 bytes say it
// all.
int writeChildren(FeObj* elems, int32_t n, std::FILE* f) {
  for (int32_t k = 0; k < n; ++k) {
    tallyWritten(&elems[k]);
    if (int rc = feBWriteObj(&elems[k], 1, f)) return rc;
  }
  return 0;
}

void printNotOutput(const FeSlot* s, bool keyFailed) {
  if (keyFailed) {
    feOutf("dict key ");
    fePrint(&s->key, 1);
    feOutf(" not output\r");
  } else {
    feOutf("dict key: ");
    fePrint(&s->key, 1);
    feOutf(", value: ");
    fePrint(&s->value, 1);
    feOutf(" not output\r");
  }
}

// Writes the head and contents of a body at the first meeting and an "again" record with its id
// afterwards. The whole body is written, not just the part a value views, because other values may
// view other parts.
int writeBody(FeObj* v, std::FILE* f) {
  uint8_t head[14] = {};
  switch (feTypeOf(v)) {
    case FeType::String: {
      FeString* s = v->str;
      if (!writing->strings.insert(s).second) {
        put32(head, s->head.id);
        return feBWriteRec(f, feBTagStrAgain, head, 1, 4);
      }
      put16(head, s->head.ref > 0xFFFF ? 0xFFFF : s->head.ref);
      put16(head + 2, s->length);
      put32(head + 4, s->head.id);
      if (int rc = feBWriteRec(f, feBTagStrHead, head, 1, 8)) return rc;
      return feBWriteRec(f, feBTagStrBytes, feStrBytes(s), s->length, 1);
    }
    case FeType::Array: {
      FeArray* a = v->arr;
      // The array enters the set before its elements are written, so an element that refers back
      // to it gets an "again" record instead of endless recursion.
      if (!writing->arrays.insert(a).second) {
        put32(head, a->head.id);
        return feBWriteRec(f, feBTagArrAgain, head, 1, 4);
      }
      // The count is capped to fit 16 bits. readBody does not use it: counts are rebuilt as values
      // attach to bodies.
      put16(head, a->head.ref > 0xFFFF ? 0xFFFF : a->head.ref);
      put16(head + 2, a->length);
      put32(head + 4, a->head.id);
      if (int rc = feBWriteRec(f, feBTagArrHead, head, 1, 8)) return rc;
      std::vector<uint8_t> raw(static_cast<size_t>(a->length) * 10);
      for (int32_t k = 0; k < a->length; ++k) feBEncodeObj(&feArrElems(a)[k], &raw[static_cast<size_t>(k) * 10]);
      if (int rc = feBWriteRec(f, feBTagArrElems, raw.data(), a->length, 10)) return rc;
      return writeChildren(feArrElems(a), a->length, f);
    }
    case FeType::Dict: {
      FeDict* d = v->dict;
      if (!writing->dicts.insert(d).second) {
        put32(head, d->head.id);
        return feBWriteRec(f, feBTagDictAgain, head, 1, 4);
      }
      put16(head, d->head.ref > 0xFFFF ? 0xFFFF : d->head.ref);
      put16(head + 2, d->cap);
      put16(head + 4, d->count);
      put32(head + 6, d->head.id);
      if (int rc = feBWriteRec(f, feBTagDictHead, head, 1, 14)) return rc;
      // All cap slots are written, the empty ones too, at 20 bytes for a key and its value. Bodies
      // follow for the used slots alone, key before value.
      std::vector<uint8_t> raw(static_cast<size_t>(d->cap) * 20);
      for (int32_t k = 0; k < d->cap; ++k) {
        feBEncodeObj(&d->slots[k].key, &raw[static_cast<size_t>(k) * 20]);
        feBEncodeObj(&d->slots[k].value, &raw[static_cast<size_t>(k) * 20 + 10]);
      }
      if (int rc = feBWriteRec(f, feBTagDictSlots, raw.data(), d->cap, 20)) return rc;
      for (int32_t k = 0; k < d->cap; ++k) {
        FeSlot* s = &d->slots[k];
        if (feTypeOf(&s->key) == FeType::Empty) continue;
        tallyWritten(&s->key);
        if (feBWriteObj(&s->key, 1, f)) {
          printNotOutput(s, true);
          return FE_CANNOT_WRITE_FILE;
        }
        tallyWritten(&s->value);
        if (feBWriteObj(&s->value, 1, f)) {
          printNotOutput(s, false);
          return FE_CANNOT_WRITE_FILE;
        }
      }
      return 0;
    }
    case FeType::Instance: {
      auto* h = static_cast<const ObjHeader*>(v->inst);
      char name[9] = {};
      objClassName(v->inst, name, sizeof name);
      // The class goes by name, because class numbers need not be the same in another run. The
      // record holds 8 bytes without a terminator; the reader's ninth byte, zero from the start,
      // ends the string.
      if (int rc = feBWriteRec(f, feBTagInstClass, name, 1, 8)) return rc;
      // The class writes its own data to the same stream; direction 1 means write, and readBody
      // makes the matching call with 0.
      return objMeth(h->cls, objmFeBWrite, v->inst, 1, reinterpret_cast<intptr_t>(f)) == 0 ? 0
                                                                                        : FE_CANNOT_WRITE_FILE;
    }
    default: return 0;
  }
}

// Every body made by a read is held by its map entry until the read ends,
// so a failure can empty and free all of them: bodies may hold each other
// (systemdict holds itself), and a value given up half-way must not leave
// the map pointing at a freed body.
template <class Body>
void hold(std::unordered_map<uint32_t, Body*>& map, uint32_t id, Body* body) {
  // This count is the map's own, on top of the one the value holds. releaseHolds gives it back.
  ++body->head.ref;
  map.emplace(id, body);
}
template <class Body>
void releaseHolds(std::unordered_map<uint32_t, Body*>& map, FeType type) {
  // A bare body cannot be freed directly, so a temporary value of the right type is put around it
  // for feFree.
  for (auto& [id, body] : map) {
    FeObj o{};
    o.flags = static_cast<uint16_t>(type);
    o.bits = reinterpret_cast<uintptr_t>(body);
    feFree(&o);
  }
  map.clear();
}
void endRead(ReadState& st, bool failed) {
  // The containers are emptied while the maps still hold every body, so nothing is freed in the
  // middle of these loops. The slots are made null as well, so that freeing the container later
  // does not release them a second time.
  if (failed) {
    for (auto& [id, d] : st.dicts)
      for (int32_t k = 0; k < d->cap; ++k) {
        FeSlot* slot = &d->slots[k];
        if (feTypeOf(&slot->key) == FeType::Empty) continue;
        feFree(&slot->value);
        feMakeNull(&slot->value);
      }
    for (auto& [id, a] : st.arrays)
      for (int32_t k = 0; k < a->length; ++k) {
        feFree(&feArrElems(a)[k]);
        feMakeNull(&feArrElems(a)[k]);
      }
  }
  releaseHolds(st.strings, FeType::String);
  releaseHolds(st.arrays, FeType::Array);
  releaseHolds(st.dicts, FeType::Dict);
}

// The view must lie inside the body it names.
bool viewFits(const FeObj* v, int32_t bodyLength) { return v->start + v->len <= bodyLength; }

// Mirrors writeBody. On entry the payload of v is the id from the 10-byte form; on success it is a
// pointer to a body on which v has a count. An "again" record must name a body already in the map,
// and a new one must carry the id of v and not be in the map yet.
int readBody(FeObj* v, std::FILE* f) {
  auto id = static_cast<uint32_t>(v->bits);
  uint8_t head[14];
  switch (feTypeOf(v)) {
    case FeType::String: {
      int tag = feBPeekRec(f, nullptr, 0);
      if (tag == feBTagStrAgain) {
        if (feBReadRec(f, feBTagStrAgain, head, nullptr, 4, false, 1)) return FE_CANNOT_READ_FILE;
        auto it = reading->strings.find(get32(head));
        if (it == reading->strings.end() || !viewFits(v, it->second->length)) return FE_CANNOT_READ_FILE;
        v->str = it->second;
        // The new value needs its own count; the one taken by hold belongs to the map.
        ++v->str->head.ref;
        return 0;
      }
      if (feBReadRec(f, feBTagStrHead, head, nullptr, 8, false, 1)) return FE_CANNOT_READ_FILE;
      uint16_t length = get16(head + 2);
      uint32_t bodyId = get32(head + 4);
      if (bodyId != id || reading->strings.count(id) || !viewFits(v, length)) return FE_CANNOT_READ_FILE;
      FeObj s;
      if (feMakeString(&s, nullptr, length)) return FE_CANNOT_READ_FILE;
      uint32_t n = 0;
      // maxCount refuses a longer record and the comparison with length a shorter one, so the
      // string is filled exactly.
      if (feBReadRec(f, feBTagStrBytes, feStrBytes(s.str), &n, 1, false, length) || n != length) {
        feFree(&s);
        return FE_CANNOT_READ_FILE;
      }
      s.str->head.id = id;
      feRaiseUniqueId(id);
      hold(reading->strings, id, s.str);
      v->str = s.str;
      return 0;
    }
    case FeType::Array: {
      int tag = feBPeekRec(f, nullptr, 0);
      if (tag == feBTagArrAgain) {
        if (feBReadRec(f, feBTagArrAgain, head, nullptr, 4, false, 1)) return FE_CANNOT_READ_FILE;
        auto it = reading->arrays.find(get32(head));
        if (it == reading->arrays.end() || !viewFits(v, it->second->length)) return FE_CANNOT_READ_FILE;
        v->arr = it->second;
        ++v->arr->head.ref;
        return 0;
      }
      if (feBReadRec(f, feBTagArrHead, head, nullptr, 8, false, 1)) return FE_CANNOT_READ_FILE;
      uint16_t length = get16(head + 2);
      if (get32(head + 4) != id || reading->arrays.count(id) || length > FE_ARRAY_MAX || !viewFits(v, length))
        return FE_CANNOT_READ_FILE;
      uint32_t n = 0;
      // raw points into the image itself and stays valid while the elements' own records are read
      // and the position moves on.
      const uint8_t* raw = takeRec(*reading, feBTagArrElems, 10, length, &n);
      if (!raw || n != length) return FE_CANNOT_READ_FILE;
      FeObj a;
      if (feMakeArray(&a, nullptr, length)) return FE_CANNOT_READ_FILE;
      a.arr->head.id = id;
      feRaiseUniqueId(id);
      // Mapped before the elements, so an array that holds itself reads back.
      hold(reading->arrays, id, a.arr);
      v->arr = a.arr;
      for (int32_t k = 0; k < length; ++k) {
        FeObj e;
        if (!decodeObj(&raw[static_cast<size_t>(k) * 10], &e, false)) return FE_CANNOT_READ_FILE;
        // The element is stored even when its body failed to load: by then it is null or holds a
        // counted body, and the array has to own it so that endRead can release it.
        int rc = (e.flags & FE_NOCOUNT) ? 0 : feBWriteObj(&e, 0, f);
        feArrayPut(&a, k, &e);
        if (rc) return FE_CANNOT_READ_FILE;
      }
      return 0;
    }
    case FeType::Dict: {
      int tag = feBPeekRec(f, nullptr, 0);
      if (tag == feBTagDictAgain) {
        if (feBReadRec(f, feBTagDictAgain, head, nullptr, 4, false, 1)) return FE_CANNOT_READ_FILE;
        auto it = reading->dicts.find(get32(head));
        if (it == reading->dicts.end()) return FE_CANNOT_READ_FILE;
        v->dict = it->second;
        ++v->dict->head.ref;
        return 0;
      }
      if (feBReadRec(f, feBTagDictHead, head, nullptr, 14, false, 1)) return FE_CANNOT_READ_FILE;
      uint16_t cap = get16(head + 2), count = get16(head + 4);
      if (get32(head + 6) != id || reading->dicts.count(id) || count > cap) return FE_CANNOT_READ_FILE;
      uint32_t n = 0;
      const uint8_t* raw = takeRec(*reading, feBTagDictSlots, 20, cap, &n);
      if (!raw || n != cap) return FE_CANNOT_READ_FILE;
      FeObj d;
      if (feMakeDict(&d, cap)) return FE_CANNOT_READ_FILE;
      d.dict->head.id = id;
      feRaiseUniqueId(id);
      hold(reading->dicts, id, d.dict);
      v->dict = d.dict;
      // Entries are put again rather than placed in their slots, so a file
      // cannot plant duplicate keys or a slot its key does not hash to.
      int32_t seen = 0;
      for (int32_t k = 0; k < cap; ++k) {
        FeObj key, value;
        const uint8_t* p = &raw[static_cast<size_t>(k) * 20];
        // An empty key marks an unused slot. Its value is not looked at.
        if (!decodeObj(p, &key, true)) return FE_CANNOT_READ_FILE;
        if (feTypeOf(&key) == FeType::Empty) continue;
        ++seen;
        if (!decodeObj(p + 10, &value, false)) return FE_CANNOT_READ_FILE;
        int rc = (key.flags & FE_NOCOUNT) ? 0 : feBWriteObj(&key, 0, f);
        if (rc) {
          // The value still carries an id in its payload here, so it must not be freed; the key is
          // already null or attached.
          feFree(&key);
          return FE_CANNOT_READ_FILE;
        }
        rc = (value.flags & FE_NOCOUNT) ? 0 : feBWriteObj(&value, 0, f);
        // Strings are refused as keys. After the put both values are freed, unlike an array
        // element, which is left to its array.
        if (!rc) rc = feTypeOf(&key) == FeType::String ? FE_TYPECHECK : feDictPut(v, &key, &value);
        feFree(&key);
        feFree(&value);
        if (rc) return FE_CANNOT_READ_FILE;
      }
      // The used slots must match the count in the head: with 3 recorded and 4 used slots found,
      // the image is refused.
      return seen == count ? 0 : FE_CANNOT_READ_FILE;
    }
    case FeType::Instance: {
      char name[9] = {};
      if (feBReadRec(f, feBTagInstClass, name, nullptr, 8, false, 1)) return FE_CANNOT_READ_FILE;
      uint16_t cls = objFindClass(name);
      void* rec = nullptr;
      // The class reads back its own data and returns the new instance through rec. It has to go
      // through feBReadRec or feBPeekRec, since the position lives in ReadState and the stream
      // itself does not move.
      if (cls == 0 || objMeth(cls, objmFeBWrite, nullptr, 0, reinterpret_cast<intptr_t>(f),
                              reinterpret_cast<intptr_t>(&rec)) != 0 || !rec)
        return FE_CANNOT_READ_FILE;
      v->inst = rec;
      return 0;
    }
    default: return FE_CANNOT_READ_FILE;
  }
}

// A value that failed to get its body must not be freed as if it had one.
void dropUnattached(FeObj* v) { feMakeNull(v); }

// Writes records 5, 1, 2, 3 and 4 in that order: next index, sizes, pool, entries and chain heads.
// Pool and entries go out at full capacity, and the reader takes the capacities from the record
// counts.
int writeNameTable(std::FILE* f) {
  uint8_t w[20];
  put32(w, feNames.count + 1);
  if (int rc = feBWriteRec(f, 5, w, 1, 4)) return rc;
  // Addresses mean nothing in another run; only the sizes are kept.
  put32(w, 0);
  put32(w + 4, feNames.poolCap);
  put32(w + 8, feNames.poolUsed);
  put32(w + 12, 0);
  put32(w + 16, feNames.entryCap);
  if (int rc = feBWriteRec(f, 1, w, 1, 20)) return rc;
  if (int rc = feBWriteRec(f, 2, feNames.pool, feNames.poolCap, 1)) return rc;
  std::vector<uint8_t> entries(static_cast<size_t>(feNames.entryCap) * 12);
  for (uint32_t k = 0; k < feNames.entryCap; ++k) {
    uint8_t* p = &entries[static_cast<size_t>(k) * 12];
    put32(p, feNames.entries[k].pool);
    put32(p + 4, feNames.entries[k].next);
    put16(p + 8, feNames.entries[k].cache);
    put16(p + 10, feNames.entries[k].slot);
  }
  if (int rc = feBWriteRec(f, 3, entries.data(), feNames.entryCap, 12)) return rc;
  std::vector<uint8_t> heads(FE_NAME_CHAINS * 4);
  for (int k = 0; k < FE_NAME_CHAINS; ++k) put32(&heads[static_cast<size_t>(k) * 4], feNames.heads[k]);
  return feBWriteRec(f, 4, heads.data(), 1, FE_NAME_CHAINS * 4);
}

// Builds the new table on the side and checks it completely; feNames is replaced only at the end,
// so a bad table leaves the current names as they were.
int readNameTable(std::FILE* f) {
  uint8_t w[20];
  if (feBReadRec(f, 5, w, nullptr, 4, false, 1)) return FE_CANNOT_READ_FILE;
  uint32_t next = get32(w);
  if (feBReadRec(f, 1, w, nullptr, 20, false, 1)) return FE_CANNOT_READ_FILE;
  uint32_t used = get32(w + 8);
  FeNameTable t{};
  uint8_t* pool = nullptr;
  uint8_t* rawEntries = nullptr;
  uint32_t poolCap = 0, entryCap = 0;
  auto fail = [&] {
    uFree(&pool);
    uFree(&rawEntries);
    uFree(&t.entries);
    return FE_CANNOT_READ_FILE;
  };
  if (feBReadRec(f, 2, &pool, &poolCap, 1, true)) return fail();
  if (feBReadRec(f, 3, &rawEntries, &entryCap, 12, true)) return fail();
  uint8_t heads[FE_NAME_CHAINS * 4];
  if (feBReadRec(f, 4, heads, nullptr, sizeof heads, false, 1)) return fail();
  // next is the count plus one and may not exceed entryCap, so entries 1 to count all exist. The
  // limit of 65536 keeps the highest index at 65535, which fits in 16 bits.
  if (next == 0 || next > 65536 || next > entryCap || used > poolCap) return fail();
  t.count = next - 1;
  t.poolUsed = used;
  uAllocT(&t.entries, &t.entryCap, static_cast<int32_t>(entryCap));
  for (uint32_t k = 1; k <= t.count; ++k) {
    const uint8_t* p = &rawEntries[static_cast<size_t>(k) * 12];
    FeNameEntry& e = t.entries[k];
    e.pool = get32(p);
    e.next = get32(p + 4);
    // Cached slots refer to the writing run's dictionaries.
    e.cache = get16(p + 8) & FE_CACHE_LOCAL;
    // The length byte and the text must lie within the used part: with used at 14 and an offset of
    // 10, a name may have at most 3 characters.
    if (e.pool >= used || used - e.pool < 1u + pool[e.pool] || e.next > t.count) return fail();
  }
  // Every name sits exactly once in the chain its text hashes to, so lookups
  // end and find what was interned.
  std::vector<uint8_t> visited(t.count + 1);
  uint32_t total = 0;
  for (int c = 0; c < FE_NAME_CHAINS; ++c) {
    t.heads[c] = get32(&heads[c * 4]);
    for (uint32_t k = t.heads[c]; k; k = t.entries[k].next) {
      // An entry met twice means a loop or two chains running together. Refusing it here also
      // guarantees that this walk ends.
      if (k > t.count || visited[k]) return fail();
      visited[k] = 1;
      ++total;
      const uint8_t* p = pool + t.entries[k].pool;
      if (feNameHash(reinterpret_cast<const char*>(p + 1), p[0]) != static_cast<uint32_t>(c)) return fail();
    }
  }
  // A smaller total means that some entry is in no chain, and a lookup of its text would miss it.
  if (total != t.count) return fail();
  uFree(&rawEntries);
  // From here on, any index kept from the old table refers to the new one.
  feNameClose();
  t.pool = pool;
  t.poolCap = poolCap;
  feNames = t;
  return 0;
}

// A count comes first, then a name record, including its zero byte, and a data record for each
// block.
int writeBlocks(std::FILE* f) {
  uint8_t w[4];
  put32(w, static_cast<uint32_t>(blocks.size()));
  if (int rc = feBWriteRec(f, 7, w, 1, 4)) return rc;
  for (const Block& b : blocks) {
    if (int rc = feBWriteRec(f, 8, b.name.c_str(), static_cast<uint32_t>(b.name.size() + 1), 1)) return rc;
    if (int rc = feBWriteRec(f, 9, b.data, static_cast<uint32_t>(b.size), 1)) return rc;
  }
  return 0;
}

int readBlocks(std::FILE* f) {
  uint8_t w[4];
  if (feBReadRec(f, 7, w, nullptr, 4, false, 1)) return FE_CANNOT_READ_FILE;
  uint32_t n = get32(w);
  for (uint32_t k = 0; k < n; ++k) {
    char* name = nullptr;
    void* data = nullptr;
    uint32_t nameLength = 0, size = 0;
    // The last byte is checked before strlen runs, so the scan stays inside the record. The length
    // comparison then refuses a name with a zero in the middle.
    if (feBReadRec(f, 8, &name, &nameLength, 1, true) || nameLength == 0 || name[nameLength - 1] != 0 ||
        std::strlen(name) + 1 != nameLength || feBReadRec(f, 9, &data, &size, 1, true) || size > INT32_MAX) {
      uFree(&name);
      uFree(&data);
      return FE_CANNOT_READ_FILE;
    }
    // Creates the block, or frees what an existing one still owned; the loop below then hands it
    // the new data.
    feBSetBlock(name, nullptr, 0);
    for (Block& b : blocks)
      if (b.name == name) {
        b.owned = data;
        b.data = data;
        b.size = static_cast<int32_t>(size);
      }
    uFree(&name);
  }
  return 0;
}

void setRegistrationBlock() {
  // Static because the block list keeps just the pointer, and writeBlocks reads through it after
  // this function has returned.
  static uint8_t w[12];
  // Before feImageCheckRegistration has set initOps, all operators registered so far are counted.
  uint32_t n = initOps ? initOps : feOps.count;
  put32(w, n);
  put64(w + 4, feImageRegistrationHash(n));
  feBSetBlock(kFeBRegistrationBlock, w, sizeof w);
}

// The block is 4 bytes of count and 8 of hash. An image without it, or with another size, is
// rejected by feBRead.
bool takeRegistrationBlock() {
  void* data = nullptr;
  int32_t size = 0;
  feBGetBlock(kFeBRegistrationBlock, &data, &size);
  bool ok = size == 12;
  if (ok) {
    imageOps = get32(static_cast<uint8_t*>(data));
    imageHash = get64(static_cast<uint8_t*>(data) + 4);
  }
  uFree(&data);
  return ok;
}

void showUnreadable(const char* path) {
  translateSeams.error(0, "FUnable to Read FEB file!", nullptr);
  // The next start copies a fresh image instead of tripping over this one.
  if (path) std::remove(path);
}

void printStatistics(int result) {
  const FeBStats& s = feBStats;
  feOutf("\nStatistics from [fe.dir:newbio.c] feBOutOp:\n");
  feOutf("Status = %d\n", result);
  feOutf("numfeobj %ld, numop %ld, numname %ld, numint %ld\n", s.numfeobj, s.numop, s.numname, s.numint);
  feOutf("numreal %ld, numstr %ld, numdict %ld, numarray %ld\n", s.numreal, s.numstr, s.numdict, s.numarray);
  feOutf("lenarray %ld, lendict %ld, maxlendict %ld, lenstr %ld\n\n", s.lenarray, s.lendict, s.maxlendict,
         s.lenstr);
}

// Code that closes the stream itself, to see the result of fclose, must set f to null afterwards,
// or it would be closed twice.
struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// A file's bytes mapped read-only, unmapped at the end of the scope.
struct FileMapping {
  void* at = nullptr;
  size_t bytes = 0;
  ~FileMapping() {
    if (at) munmap(at, bytes);
  }
};

std::string defaultProgramFolder() {
  char buf[4096];
  DWORD n = GetModuleFileNameA(HMODULE{}, buf, sizeof buf);
  // A result that fills the buffer may be cut short and counts as none. The slash stays on,
  // "/opt/k/app" giving "/opt/k/", because callers append to the folder directly.
  std::string path(buf, n < sizeof buf ? n : 0);
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
// An empty XDG_DATA_HOME counts as unset, as the XDG convention asks. With HOME=/home/u the folder
// is /home/u/.local/share/Kestrune/.
std::string defaultUserFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/Kestrune/";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/Kestrune/";
}
// Runs the name and takes one value off the operand stack as the path, clipped to 255 characters.
// The value is freed whatever its type, and an empty path counts as no preference file.
bool runPrefFile(std::string* path) {
  if (feExecuteX("aPrefFile") != 0 || !feOperandStack || feStackDepth(feOperandStack) < 1) return false;
  FeObj result;
  fePop(feOperandStack, &result);
  bool ok = feIs(&result, FeType::String);
  if (ok) {
    const char* text;
    int32_t length;
    feValString(&result, &text, &length);
    path->assign(text, static_cast<size_t>(length < 255 ? length : 255));
  }
  feFree(&result);
  return ok && !path->empty();
}
// Zero tells feChangeLang that there is no window to close.
uint32_t noMainWindow() { return 0; }

// Copies through a temporary sibling renamed over the target, so a missing
// or unreadable source leaves the old file in place.
bool copyOver(const std::string& from, const std::string& to) {
  // Through the path edge: the folders and files are found whatever their case.
  FileCloser in{win_fopen(from.c_str(), "rb")};
  if (!in.f) return false;
  // The temporary file is in the target's own folder, because rename replaces a file in one step
  // only within a file system.
  std::string tmp = to + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  FileCloser out{fdopen(fd, "wb")};
  if (!out.f) {
    // fdopen failed, so no stream owns the descriptor and it has to be closed by hand.
    close(fd);
    std::remove(tmp.c_str());
    return false;
  }
  std::vector<char> chunk(60000);
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(chunk.data(), 1, chunk.size(), in.f)) > 0)
    ok = std::fwrite(chunk.data(), 1, n, out.f) == n;
  // fread returns 0 at the end and on an error alike, so ferror tells them apart. The data is
  // forced to disk before the rename, so that the target's name does not come to stand for a file
  // not yet stored.
  ok = ok && !std::ferror(in.f) && std::fflush(out.f) == 0 && fsync(fileno(out.f)) == 0;
  // fclose is on the left so that it runs even when an earlier step has failed.
  ok = std::fclose(out.f) == 0 && ok;
  out.f = nullptr;
  if (ok) ok = std::rename(tmp.c_str(), to.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

// Operator text comes as a pointer and a length; the copy adds the terminator that feChangeLang
// needs.
int aChangeLang(FeText language) {
  return feChangeLang(std::string(language.text, static_cast<size_t>(language.length)).c_str());
}

int aBOut(FeText path) {
  std::string p(path.text, static_cast<size_t>(path.length));
  return feBWrite(p.c_str());
}

}  // namespace

// The fixed 10-byte form of a value, read back by decodeInner. The integer 5 becomes 05 and seven
// zero bytes, then the flags. A string, array or dictionary is represented by its body's id; an
// instance leaves the payload zero, as its class writes the data.
void feBEncodeObj(const FeObj* v, uint8_t out[10]) {
  std::memset(out, 0, 10);
  uint16_t flags = v->flags;
  switch (feTypeOf(v)) {
    case FeType::String:
      put32(out, v->str->head.id);
      put16(out + 4, v->start);
      put16(out + 6, v->len);
      break;
    case FeType::Array:
      put32(out, v->arr->head.id);
      put16(out + 4, v->start);
      put16(out + 6, v->len);
      break;
    case FeType::Dict: put32(out, v->dict->head.id); break;
    case FeType::Instance: break;
    case FeType::File:
      // An open file does not survive a restart.
      flags = 0x101;
      break;
    case FeType::Bool:
    case FeType::Name:
    case FeType::Operator: put16(out, v->u16); break;
    case FeType::Int: put32(out, static_cast<uint32_t>(v->i)); break;
    case FeType::Real: {
      uint64_t bits;
      std::memcpy(&bits, &v->r, sizeof bits);
      put64(out, bits);
      break;
    }
    default: break;
  }
  put16(out + 8, flags);
}

// Covers the names and signatures of the first n operators in order, so a renamed, reordered or
// re-signed operator changes the result. Images store this value: changing the constants or the
// bytes mixed in makes existing images fail feImageCheckRegistration.
uint64_t feImageRegistrationHash(uint32_t n) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t size) {
    for (size_t k = 0; k < size; ++k) {
      h ^= static_cast<const uint8_t*>(data)[k];
      h *= 1099511628211ull;
    }
  };
  for (uint32_t k = 0; k < n && k < feOps.count; ++k) {
    const char* text;
    int32_t length;
    feNameText(feOps.entries[k].name, &text, &length);
    mix(text, static_cast<size_t>(length));
    // The zero byte ends the name, as strlen + 1 does for the signature, so "ab" with "S" and "a"
    // with "bS" give different input.
    mix("", 1);
    const char* sig = feOps.entries[k].signature ? feOps.entries[k].signature : "";
    mix(sig, std::strlen(sig) + 1);
  }
  return h;
}

// Keeps the pointer without copying the data. Setting a name again replaces its data and frees
// anything read from an image but not yet taken.
void feBSetBlock(const char* name, const void* data, int32_t size) {
  for (Block& b : blocks)
    if (b.name == name) {
      uFree(&b.owned);
      b.data = data;
      b.size = size;
      return;
    }
  blocks.push_back(Block{name, data, size, nullptr});
}

// Finds just the data that came from an image, and gives it out once: the caller then owns it and
// must free it, and a second call for the same name returns -1.
int feBGetBlock(const char* name, void** data, int32_t* size) {
  for (Block& b : blocks)
    if (b.name == name && b.owned) {
      *data = b.owned;
      *size = b.size;
      b.owned = nullptr;
      b.data = nullptr;
      b.size = 0;
      return 0;
    }
  *data = nullptr;
  *size = 0;
  return -1;
}

void feBAddPreBuild(void (*callback)(intptr_t), intptr_t data) { preBuilds.push_back(PreBuild{callback, data}); }

// With a count of 0 just the 6-byte head is written and data is not touched, so it may be null.
int feBWriteRec(std::FILE* file, uint16_t tag, const void* data, uint32_t count, uint32_t elementSize) {
  uint8_t head[6];
  put16(head, tag);
  put32(head + 2, count);
  size_t bytes = static_cast<size_t>(count) * elementSize;
  if (std::fwrite(head, 1, 6, file) != 6) return FE_CANNOT_WRITE_FILE;
  if (bytes && std::fwrite(data, 1, bytes, file) != bytes) return FE_CANNOT_WRITE_FILE;
  return 0;
}

// Without allocate, destination is the caller's buffer and maxCount must be a real limit. With
// allocate, destination is the address of a pointer that receives a block the caller frees. That
// pointer should start as null, since a failed head check returns before it is set.
int feBReadRec(std::FILE* file, uint16_t tag, void* destination, uint32_t* count, uint32_t elementSize,
               bool allocate, uint32_t maxCount) {
  // For the image being read the records come straight from memory; other streams take the fread
  // path below.
  if (readingFrom(file)) {
    if (!allocate && maxCount == UINT32_MAX) return FE_CANNOT_READ_FILE;
    uint32_t n = 0;
    const uint8_t* p = takeRec(*reading, tag, elementSize, maxCount, &n);
    if (!p) return FE_CANNOT_READ_FILE;
    size_t bytes = static_cast<size_t>(n) * elementSize;
    void* to = destination;
    if (allocate) {
      uint32_t cap = 0;
      *static_cast<void**>(destination) = nullptr;
      // At least one byte is requested, because a size of 0 makes uAlloc free instead, as
      // feNameClose uses it.
      to = uAlloc(destination, &cap, static_cast<int32_t>(bytes ? bytes : 1), 1);
    }
    if (bytes) std::memcpy(to, p, bytes);
    if (count) *count = n;
    return 0;
  }
  uint8_t head[6];
  if (std::fread(head, 1, 6, file) != 6 || get16(head) != tag) return FE_CANNOT_READ_FILE;
  uint32_t n = get32(head + 2);
  uint64_t bytes = static_cast<uint64_t>(n) * elementSize;
  if (bytes > INT32_MAX || n > maxCount ||
      (!allocate && maxCount == UINT32_MAX))
    return FE_CANNOT_READ_FILE;
  void* to = destination;
  if (allocate) {
    uint32_t cap = 0;
    *static_cast<void**>(destination) = nullptr;
    to = uAlloc(destination, &cap, static_cast<int32_t>(bytes ? bytes : 1), 1);
  }
  if (bytes && std::fread(to, 1, bytes, file) != bytes) {
    if (allocate) uFree(destination);
    return FE_CANNOT_READ_FILE;
  }
  if (count) *count = n;
  return 0;
}

// Returns the tag of the next record without moving on, and can copy its first n element bytes.
// For other streams the position is saved and restored, so those must be seekable.
int feBPeekRec(std::FILE* file, void* buffer, uint32_t n) {
  if (readingFrom(file)) {
    const ReadState& st = *reading;
    if (st.size - st.at < 6 + static_cast<size_t>(buffer ? n : 0)) return FE_CANNOT_READ_FILE;
    if (buffer && n) std::memcpy(buffer, st.bytes + st.at + 6, n);
    return get16(st.bytes + st.at);
  }
  long at = std::ftell(file);
  uint8_t head[6];
  int result = FE_CANNOT_READ_FILE;
  if (at >= 0 && std::fread(head, 1, 6, file) == 6) {
    result = get16(head);
    if (buffer && n && std::fread(buffer, 1, n, file) != n) result = FE_CANNOT_READ_FILE;
  }
  if (at < 0 || std::fseek(file, at, SEEK_SET) != 0) return FE_CANNOT_READ_FILE;
  return result;
}

// Writes the body of v for a nonzero direction and reads it for 0. Values without a body succeed
// at once. Nested bodies come back through here, which is why the depth is counted in this one
// place.
int feBWriteObj(FeObj* v, int direction, std::FILE* file) {
  bool counted = feIs(v, FeType::String) || feIs(v, FeType::Array) || feIs(v, FeType::Dict) ||
                 feIs(v, FeType::Instance);
  if (!counted) return 0;
  if (direction) {
    if (!writing || ++writing->depth > kMaxDepth) return FE_CANNOT_WRITE_FILE;
    int rc = writeBody(v, file);
    --writing->depth;
    return rc;
  }
  if (!reading || ++reading->depth > kMaxDepth) {
    dropUnattached(v);
    return FE_CANNOT_READ_FILE;
  }
  // Attaching a body replaces the id in the payload with a pointer. If the payload is unchanged
  // after a failure, v still holds the id and must become null; otherwise it holds a counted body
  // that the caller frees.
  auto* before = reinterpret_cast<void*>(v->bits);
  int rc = readBody(v, file);
  --reading->depth;
  // A body made here stays owned by its read map entry; only an unattached
  // value is cleared, so the caller can free whatever it holds.
  if (rc && reinterpret_cast<void*>(v->bits) == before) dropUnattached(v);
  return rc;
}

int feBWrite(const char* path) {
  char* skip = nullptr;
  aGetIniString("/Defaults/SkipFebBuild", "FALSE", &skip);
  // Any setting other than FALSE skips the build, and the caller still gets 0.
  bool skipped = !skip || std::strcmp(skip, "FALSE") != 0;
  strFree(&skip);
  if (skipped) return 0;

  // The callbacks and the classes' prepare calls, last class first, come before anything is
  // written, so that what they change still reaches the image.
  for (const PreBuild& p : preBuilds) p.callback(p.data);
  for (int32_t cls = objClassCount() - 1; cls >= 0; --cls)
    objMeth(static_cast<uint16_t>(cls), objmFeBPrepare, nullptr);
  setRegistrationBlock();
  // Writing takes a while; whoever asked for the image ends the busy section.
  feSeams.showBusy();

  // Written beside the target and renamed over it, so a failed write leaves
  // the previous image in place.
  std::string tmp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return FE_INVALIDFILEACCESS;
  FileCloser out{fdopen(fd, "wb")};
  if (!out.f) {
    close(fd);
    std::remove(tmp.c_str());
    return FE_INVALIDFILEACCESS;
  }
  WriteState state;
  writing = &state;
  int rc = 0;
  uint8_t version[4];
  put32(version, FE_B_VERSION);
  if (std::fwrite(kFeBMarker, 1, FE_B_MARKER_LENGTH, out.f) != FE_B_MARKER_LENGTH ||
      std::fwrite(version, 1, 4, out.f) != 4)
    rc = FE_CANNOT_WRITE_FILE;
  // The order is fixed by the reader: names and the operator count from the blocks must be known
  // before the dictionary's values can be checked.
  if (!rc) rc = writeNameTable(out.f);
  if (!rc) rc = writeBlocks(out.f);
  if (!rc) {
    uint8_t raw[10];
    feBEncodeObj(&feSystemDict, raw);
    rc = feBWriteRec(out.f, 6, raw, 1, 10);
  }
  if (!rc) rc = feBWriteObj(&feSystemDict, 1, out.f);
  writing = nullptr;
  if (!rc && (std::fflush(out.f) != 0 || fsync(fileno(out.f)) != 0)) rc = FE_CANNOT_WRITE_FILE;
  // fclose can report a late write error, so its result counts too; the rename happens only if
  // everything before it succeeded.
  bool closed = std::fclose(out.f) == 0;
  out.f = nullptr;
  int result = rc || !closed ? FE_IOERROR : 0;
  if (!result && std::rename(tmp.c_str(), path) != 0) result = FE_IOERROR;
  if (result) std::remove(tmp.c_str());
  printStatistics(result);
  return result;
}

int feBRead(const char* path) {
  std::vector<char> bytes;
  // The buffers are declared before the stream over them, so they outlive it: destructors run in
  // reverse order.
  FileMapping mapped;
  {
    FileCloser disk{std::fopen(path, "rb")};
    struct stat st;
    if (!disk.f || fstat(fileno(disk.f), &st) != 0) {
      print("Feb Read Error - Unable to open file for READ - \"%s\".\n", path);
      return FE_INVALIDFILEACCESS;
    }
    // Read whole: peeking at every record seeks back, which on a disk
    // stream throws its buffer away each time. Mapped where it can be: the
    // file's cached pages are shared, where a copy is fresh memory to fill.
    mapped.bytes = static_cast<size_t>(st.st_size);
    void* at = mapped.bytes ? mmap(nullptr, mapped.bytes, PROT_READ, MAP_PRIVATE, fileno(disk.f), 0) : MAP_FAILED;
    if (at != MAP_FAILED) {
      mapped.at = at;
    } else {
      // The extra byte keeps the buffer from being empty for an empty file; the second resize cuts
      // it to what was really read.
      bytes.resize(static_cast<size_t>(st.st_size) + 1);
      bytes.resize(std::fread(bytes.data(), 1, bytes.size() - 1, disk.f));
    }
  }
  const size_t size = mapped.at ? mapped.bytes : bytes.size();
  FileCloser in{fmemopen(mapped.at ? mapped.at : bytes.data(), size ? size : 1, "rb")};
  if (!in.f) return FE_INVALIDFILEACCESS;
  ReadState state;
  state.file = in.f;
  state.bytes = reinterpret_cast<const uint8_t*>(mapped.at ? mapped.at : bytes.data());
  state.size = size;
  reading = &state;
  haveImageRegistration = false;
  // Shared way out for a bad image: releases all bodies read so far, ends the read state, closes
  // the stream, then reports and removes the file.
  auto fail = [&](const char* why) {
    if (why) print("%s", why);
    endRead(state, true);
    reading = nullptr;
    std::fclose(in.f);
    in.f = nullptr;
    showUnreadable(path);
    return FE_IOERROR;
  };
  if (size < FE_B_MARKER_LENGTH) return fail("Feb Read Error - Marker String.\n");
  if (std::memcmp(state.bytes, kFeBMarker, FE_B_MARKER_LENGTH) != 0) return fail("Feb Marker String Invalid.\n");
  if (size < FE_B_MARKER_LENGTH + 4) return fail("Feb Read Error - Version.\n");
  if (get32(state.bytes + FE_B_MARKER_LENGTH) != FE_B_VERSION) return fail("Feb Version Invalid.\n");
  // Marker and version are checked directly in memory; records start right after them.
  state.at = FE_B_MARKER_LENGTH + 4;
  if (readNameTable(in.f)) return fail("Feb Read Error - Name table invalid.\n");
  if (readBlocks(in.f) || !takeRegistrationBlock()) return fail("Feb Read Error - Block table invalid.\n");
  uint8_t raw[10];
  FeObj sd;
  if (feBReadRec(in.f, 6, raw, nullptr, 10, false, 1) || !decodeObj(raw, &sd, false) || !feIs(&sd, FeType::Dict))
    return fail("Feb Read Error - System dictionary invalid.\n");
  if (feBWriteObj(&sd, 0, in.f)) {
    // Gives up the count sd holds, if it got a body; the map's hold keeps that body alive until
    // endRead has emptied it.
    feFree(&sd);
    return fail("Feb Read Error - System dictionary invalid.\n");
  }
  endRead(state, false);
  reading = nullptr;
  // The old dictionary is released only now that the new one is complete.
  if (feIs(&feSystemDict, FeType::Dict)) feFree(&feSystemDict);
  feSystemDict = sd;
  haveImageRegistration = true;
  return 0;
}

constexpr FeLangSeams kLangDefaults = {.programFolder = defaultProgramFolder,
                                       .userFolder = defaultUserFolder,
                                       .prefFile = runPrefFile,
                                       .mainWindow = noMainWindow};
FeLangSeams feLangSeams = kLangDefaults;
void feLangSeamsReset() { feLangSeams = kLangDefaults; }

// Asks first, and an answer other than yes returns 0 with nothing changed. For "French" it copies
// Languages/French.feb over the user's image and then Prefs/French.kx6 over the preference file,
// if there is one. The window is asked to close only after the copies succeeded.
int feChangeLang(const char* language) {
  if (MessageBoxA(GetFocus(), "To change the language of interface the program must be restarted. Do you want to quit?",
                  "Kestrune", MB_ICONQUESTION | MB_YESNO) != IDYES)
    return 0;
  // The name picks a file inside the program's folders, never outside them.
  if (!*language || *language == '.' || std::strpbrk(language, "/\\")) return FE_INVALIDFILEACCESS;
  std::string program = feLangSeams.programFolder();
  if (!copyOver(program + "Languages/" + language + ".feb", feLangSeams.userFolder() + "Kestrune.feb"))
    return FE_INVALIDFILEACCESS;
  std::string prefs;
  if (feLangSeams.prefFile(&prefs)) {
    if (prefs.size() > 255) prefs.resize(255);
    if (!copyOver(program + "Prefs/" + language + ".kx6", prefs)) return FE_INVALIDFILEACCESS;
  }
  if (uint32_t main = feLangSeams.mainWindow()) PostMessageA(HWND(main), WM_CLOSE, 0, 0);
  return 0;
}

int feBReadPath(const char* path, int32_t length) {
  return feBRead(std::string(path, static_cast<size_t>(length)).c_str());
}
static_assert(std::is_same_v<decltype(&feBReadPath), FeImageReadFn>, "start-up installs it as feExecSeams.imageRead");

// Called once the operators are registered, as it takes their number as initOps. Operators in an
// image are plain indexes, so a different list would make them run the wrong ones; on a mismatch
// the image is reported and removed. Without an image the answer is 0.
int feImageCheckRegistration(const char* path) {
  initOps = feOps.count;
  if (!haveImageRegistration) return 0;
  if (imageOps == feOps.count && imageHash == feImageRegistrationHash(imageOps) && feOpMismatches == 0) return 0;
  print("Feb Registration differs from this program's.\n");
  haveImageRegistration = false;
  showUnreadable(path);
  return FE_IOERROR;
}

constexpr FeOpDef kImageDefs[] = {
    feOpDef<aBOut>("aBOut", "S"),
    feOpDef<aChangeLang>("aChangeLang", "S"),
};
std::span<const FeOpDef> feImageOpDefs() { return kImageDefs; }

// Lets the translation code store and fetch its data as image blocks without calling this module
// directly.
void feImageInit() {
  translateSeams.setBlock = feBSetBlock;
  translateSeams.getBlock = feBGetBlock;
}

// Frees block data nobody took and resets the registration state, so that a later start begins as
// the first one did.
void feImageClose() {
  for (Block& b : blocks) uFree(&b.owned);
  blocks.clear();
  preBuilds.clear();
  initOps = 0;
  haveImageRegistration = false;
  imageOps = 0;
  feOpMismatches = 0;
}
