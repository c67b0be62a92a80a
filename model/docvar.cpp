/*
 * Stores script values in a stream as a kind number followed by the contents, reads them back, and
 * keeps a table of named handlers for document variables. feWrite and feRead start the recursive
 * writeValue and readValue at depth 1; the two must agree on kinds, field formats and order, or
 * everything after a mismatch is misread. Text has two stored forms, chosen by the stream's
 * version on both sides. For the variable section, docVarRecordHead gives a record's start, length
 * and name, and docVarFind looks up the handler for a name.
 */
#include "model/docvar.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/obj.h"
#include "fe/string.h"
#include "model/stream.h"

namespace {

// Owns a value until it is handed on, so that a stream abort (thrown out of
// ioFormat) or a refused record frees what was read so far.
struct HeldValue {
  FeObj v;
  HeldValue() { feMakeScalar(&v, FeType::Empty); }
  ~HeldValue() { feFree(&v); }
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
  // Moves the value bit by bit and leaves Empty behind, so the destructor does not free what out
  // now owns. Whatever out held before is overwritten without being freed.
  void handTo(FeObj* out) {
    *out = v;
    feMakeScalar(&v, FeType::Empty);
  }
};

int32_t refuse(const char* what, int32_t n) {
  print("feWrite: %s %d beyond the limit\n", what, n);
  return -1;
}

int32_t writeText(const char* bytes, int32_t length, IOStream* s) {
  if (!s) return 0;
  // From this version on the text goes out as one counted string, made as a temporary copy; older
  // streams get a length and then the raw bytes.
  if (s->version >= kFeValCountedVersion) {
    char* text = nullptr;
    strMake(bytes, length, &text);
    ioFormat(s, "S", &text);
    strFree(&text);
  } else {
    ioFormat(s, "i", &length);
    ioFormat(s, "*b", length, reinterpret_cast<uint8_t*>(const_cast<char*>(bytes)));
  }
  return 0;
}

// With a null stream nothing is written, but the same walk still checks depth, dictionary capacity
// and types, so it can serve as a trial run. The kind number goes out before the contents because
// readValue chooses its branch by it.
int32_t writeValue(const FeObj* v, IOStream* s, int32_t depth) {
  if (depth > kFeValDepthMax) return refuse("depth", depth);
  auto kind = [&](int32_t k) {
    if (s) ioFormat(s, "i", &k);
  };
  switch (feTypeOf(v)) {
    case FeType::Empty:
      kind(kFeValNone);
      return 0;
    case FeType::Bool: {
      kind(kFeValBool);
      int32_t b = feValBool(v) != 0;
      if (s) ioFormat(s, "i", &b);
      return 0;
    }
    case FeType::Int: {
      kind(kFeValInt);
      int32_t n = feValInt(v);
      if (s) ioFormat(s, "l", &n);
      return 0;
    }
    case FeType::Real: {
      kind(kFeValReal);
      double d = feValReal(v);
      if (s) ioFormat(s, "x", &d);
      return 0;
    }
    case FeType::Name: {
      const char* text;
      int32_t length;
      feValNameStr(v, &text, &length);
      kind(kFeValName);
      return writeText(text, length, s);
    }
    case FeType::String: {
      const char* text;
      int32_t length;
      feValString(v, &text, &length);
      kind(kFeValString);
      return writeText(text, length, s);
    }
    case FeType::Array: {
      int32_t n = feArrayLength(v);  // never above kFeValArrayMax in memory
      kind(kFeValArray);
      if (s) ioFormat(s, "i", &n);
      // Every element is written, so that the record stays readable.
      int32_t rc = 0;
      for (int32_t i = 0; i < n; ++i)
        if (writeValue(feArrayAt(v, i), s, depth + 1)) rc = -1;
      return rc;
    }
    case FeType::Dict: {
      int32_t cap = v->dict->cap;
      if (cap > kFeValDictMax) return refuse("dictionary capacity", cap);
      kind(kFeValDict);
      if (s) ioFormat(s, "i", &cap);
      // Every slot up to the capacity is written, unused ones included, because the reader expects
      // exactly cap pairs after the count.
      for (int32_t i = 0; i < cap; ++i) {
        const FeSlot& slot = v->dict->slots[i];
        if (writeValue(&slot.key, s, depth + 1) || writeValue(&slot.value, s, depth + 1)) return -1;
      }
      return 0;
    }
    default:
      print("feWrite not legal for FE object type %d\n", static_cast<int>(feTypeOf(v)));
      return -1;
  }
}

int32_t readText(IOStream* s, int32_t kind, FeObj* out) {
  std::string text;
  if (s->version >= kFeValCountedVersion) {
    char* stored = nullptr;
    ioFormat(s, "S", &stored);
    if (stored) text = stored;
    strFree(&stored);
  } else {
    int32_t length = 0;
    ioFormat(s, "i", &length);
    // The length comes from the stream, so it is checked before it sizes the buffer.
    if (length < 0 || length > kFeValStringMax) return -1;
    text.resize(static_cast<size_t>(length));
    ioFormat(s, "*b", length, reinterpret_cast<uint8_t*>(text.data()));
  }
  // The counted form has had no length check so far; this one covers both forms before the size is
  // narrowed to 32 bits.
  if (s->failed || text.size() > static_cast<size_t>(kFeValStringMax)) return -1;
  int32_t n = static_cast<int32_t>(text.size());
  int rc = kind == kFeValName ? feMakeName(out, text.data(), n) : feMakeString(out, text.data(), n);
  return rc ? -1 : 0;
}

int32_t readValue(IOStream* s, FeObj* out, int32_t depth) {
  // Set first, so that a caller can free out even when the read is refused at the depth or kind
  // check.
  feMakeScalar(out, FeType::Empty);
  if (depth > kFeValDepthMax) return -1;
  int32_t kind = -1;
  ioFormat(s, "i", &kind);
  if (s->failed) return -1;
  switch (kind) {
    case kFeValNone:
      return 0;
    case kFeValBool: {
      int32_t b = 0;
      ioFormat(s, "i", &b);
      feMakeBool(out, b);
      return 0;
    }
    case kFeValInt: {
      int32_t n = 0;
      ioFormat(s, "l", &n);
      feMakeInt(out, n);
      return 0;
    }
    case kFeValReal: {
      double d = 0;
      ioFormat(s, "x", &d);
      feMakeReal(out, d);
      return 0;
    }
    case kFeValName:
    case kFeValString:
      return readText(s, kind, out);
    case kFeValArray: {
      int32_t n = -1;
      ioFormat(s, "i", &n);
      if (n < 0 || n > kFeValArrayMax) return -1;
      HeldValue array;
      if (feMakeArray(&array.v, nullptr, n)) return -1;
      for (int32_t i = 0; i < n; ++i) {
        HeldValue e;
        if (readValue(s, &e.v, depth + 1) || s->failed) return -1;
        FeObj* at = feGetPtr(&array.v, i);
        // handTo overwrites the element without freeing it, so the array's initial value is
        // released first.
        feFree(at);
        e.handTo(at);
      }
      array.handTo(out);
      return 0;
    }
    case kFeValDict: {
      int32_t cap = -1;
      ioFormat(s, "i", &cap);
      if (cap < 0 || cap > kFeValDictMax) return -1;
      HeldValue dict;
      if (feMakeDict(&dict.v, cap)) return -1;
      for (int32_t i = 0; i < cap; ++i) {
        HeldValue key, value;
        if (readValue(s, &key.v, depth + 1) || readValue(s, &value.v, depth + 1) || s->failed) return -1;
        // An Empty key marks an unused slot. Its value has still been read, to keep the stream in
        // step, and is freed with the holder. Other pairs are inserted anew through feDictPut
        // rather than placed by slot number.
        if (feTypeOf(&key.v) != FeType::Empty && feDictPut(&dict.v, &key.v, &value.v)) return -1;
      }
      dict.handTo(out);
      return 0;
    }
    default:
      return -1;
  }
}

struct DocVar {
  std::string name;
  DocVarFn handler;
};
std::vector<DocVar> docVars;

}  // namespace

int32_t feWrite(const FeObj* v, IOStream* s) { return writeValue(v, s, 1); }

// Returns 0 with the stream just past the name, or the failure code. The length counts from
// *start, which lies before the name, so *start + *length is the record's end, the position to
// give docVarRecordSkip.
int32_t docVarRecordHead(IOStream* s, char (&name)[256], int64_t* start, int32_t* length) {
  name[0] = 0;
  int32_t type = -1, field = 0;
  if (s->pos < s->size) ioFormat(s, "il", &type, &field);
  if (s->failed) return s->failed;
  *start = s->pos;
  *length = type == 0 ? ioRecordLength(s, field) : -1;
  if (s->failed) return s->failed;
  // A type other than 0, or a stream already at its end, arrives here as length -1. With size 100
  // and start 40, a length of 60 still fits and 61 is refused.
  if (*length < 0 || *length > s->size - *start) {
    ioAbort(s, errBadData, "Tfile corrupted in var section", nullptr);
    return errBadData;
  }
  uint16_t room = sizeof name - 1;
  ioFormat(s, "C", &room, name);
  return s->failed;
}

bool docVarRecordSkip(IOStream* s, int64_t end) {
  if (ioSeek(s, end)) return true;
  ioAbort(s, errBadData, "TBad seek", nullptr);
  return false;
}

int32_t feRead(FeObj* out, IOStream* s) { return readValue(s, out, 1); }

bool docVarGlobalsApply(const IOStream* s) {
  // The save-copy flag must be set and both of the other two clear; either one alone is enough to
  // say no.
  return (s->flags & kIoSaveCopy) && !(s->flags & (kIoLocked | kDocVarViewImport));
}

void docVarDef(DocVarFn handler, std::initializer_list<const char*> names) {
  for (const char* name : names) docVars.push_back({name, handler});
}

DocVarFn docVarFind(const char* name) {
  // The search runs in order of registration, so if a name was defined twice the earlier handler
  // wins.
  for (const DocVar& d : docVars)
    if (d.name == name) return d.handler;
  return nullptr;
}

void docVarEach(void (*fn)(const char* name, DocVarFn handler, void* user), void* user) {
  // The function must not call docVarDef or docVarClose: changing the vector would invalidate this
  // loop and the name pointer it was given.
  for (const DocVar& d : docVars) fn(d.name.c_str(), d.handler, user);
}

void docVarClose() { docVars.clear(); }
