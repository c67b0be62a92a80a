/*
 * Converts interpreter objects (FeObj) to plain C values and back, steered by lists whose rows tie
 * an id and an interned key to a type letter and an element count. uiDefAChkl parses short specs
 * into such rows; uiAChkl, uiADictChkl and uiAArrayChkl then find a row and its value and hand
 * both to uiAChklConvert, which fills an AChklValue. uiASetl takes the opposite way, from an
 * AChklValue to an object. The converting calls return the row's id, or 0 with the reason in
 * rec->error. Lists must be defined before they are searched, and converted pointers used before
 * the next conversion.
 */
#include "model/achkl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/console.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/string.h"

// A list is a plain array of rows ended by a row with id 0; lists are built
// once by their modules' inits and searched front to back, so the first row
// of an id is its main key. Every converted text, object copy and array goes
// into one shared buffer that only grows: a value taken from it stays valid
// until the next conversion, which is all a class's method needs.

namespace {

unsigned char* shared = nullptr;
uint32_t sharedCap = 0;

// Growth may move the block, and callers write from its start, so two results cannot be held at
// once.
void* sharedBuffer(size_t bytes) {
  if (bytes > sharedCap) uAlloc(&shared, &sharedCap, static_cast<int32_t>(bytes), 1);
  return shared;
}

int leastValString(const FeObj* value, const char** text, int32_t* length) {
  return feValText(value, text, length);
}

// Until achklSeams is replaced, the text for C, P and S comes from feValText.
constexpr AChklSeams kLeastAChklSeams = {.uiValString = leastValString};

// The closing row is not counted; a null list has 0 rows.
int32_t rowCount(const AChklEntry* list) {
  int32_t n = 0;
  if (list)
    while (list[n].id != 0) ++n;
  return n;
}

const AChklEntry* firstWithId(const AChklEntry* list, int32_t id) {
  if (!list || id == 0) return nullptr;
  for (; list->id != 0; ++list)
    if (list->id == id) return list;
  return nullptr;
}

// The first row with the key wins, so a later row with the same key under another id is not
// reached by this search.
const AChklEntry* firstWithKey(const AChklEntry* list, uint16_t key) {
  if (!list) return nullptr;
  for (; list->id != 0; ++list)
    if (list->key == key) return list;
  return nullptr;
}

// The row a spec describes (id and key left to the caller).
AChklEntry parseSpec(const char* spec) {
  // Three forms: "3R" is an array of three R, "nR" sets the count to kAChklCountN, and "O[Name]"
  // or "Q[Name]" asks for a class. Anything else is a single letter with count 0, a scalar.
  AChklEntry e{};
  const char* p = spec;
  if (*p >= '0' && *p <= '9') {
    uint32_t count = 0;
    // The count is kept modulo 256 at each digit: "300R" goes 3, 30, then 300 & 0xFF = 44.
    for (; *p >= '0' && *p <= '9'; ++p) count = (count * 10 + static_cast<uint32_t>(*p - '0')) & 0xFF;
    e.count = static_cast<uint8_t>(count);
    e.type = *p;
  } else if (p[0] == 'n' && p[1] != '\0') {
    e.count = kAChklCountN;
    e.type = p[1];
  } else if ((p[0] == 'O' || p[0] == 'Q') && p[1] == '[') {
    e.type = p[0];
    const char* name = p + 2;
    // Without a closing bracket the rest of the spec is the class name. The lookup happens once,
    // here; a row whose cls is null accepts objects of any class.
    const char* close = std::strchr(name, ']');
    std::string cls(name, close ? static_cast<size_t>(close - name) : std::strlen(name));
    e.cls = objFindClass(cls.c_str());
  } else {
    e.type = p[0];
    // The row is still made from its first letter. A plain "O" or "Q" also comes through this
    // branch, without the message, and keeps cls null.
    if (p[0] != '\0' && p[1] != '\0') feOutf("uiDefAChkl: illegal Class spec '%s' ignored\n", p + 1);
  }
  if (e.type == 'H') {
    panic("uiDefAChkl: def string has an 'H'");
    // Reached only if panic returns; the row then behaves as an integer.
    e.type = 'i';
  }
  return e;
}

// Integers count as numbers, so an R row accepts 3 as well as 3.0.
bool isNumber(const FeObj* v) { return feIs(v, FeType::Int) || feIs(v, FeType::Real); }

// Returns 0 because no row can have that id: it ends a list. Callers can therefore tell failure
// from the return value alone.
int fail(AChklValue* rec, int32_t error) {
  rec->error = error;
  return 0;
}

// Text for C, P and S; FE_TYPECHECK when the value gives none.
int valueText(const FeObj* value, const char** text, int32_t* length) {
  return achklSeams.uiValString(value, text, length);
}

// Writes only the fields its letter uses: number for B and the integers, real for R, ptr for O and
// Q, number and ptr for the texts. The other fields keep what rec held before.
int convertScalar(const AChklEntry* e, const FeObj* value, AChklValue* rec) {
  switch (e->type) {
    case 'B':
      if (!feIs(value, FeType::Bool)) return fail(rec, FE_TYPECHECK);
      rec->number = feValBool(value) ? 1 : 0;
      break;
    case 'C': {
      const char* text;
      int32_t length;
      if (valueText(value, &text, &length)) return fail(rec, FE_TYPECHECK);
      char* copy = static_cast<char*>(sharedBuffer(static_cast<size_t>(length) + 1));
      // memcpy must not be given a null pointer even for zero bytes, so an empty text skips it and
      // becomes just the closing NUL.
      if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
      copy[length] = '\0';
      rec->number = length;
      rec->ptr = copy;
      break;
    }
    case 'I':
    case 'N':
    case 'i':
    case 's':
      if (!feIs(value, FeType::Int)) return fail(rec, FE_TYPECHECK);
      rec->number = feValInt(value);
      break;
    case 'O': {
      // A class asks for an instance of exactly that class; null stands for
      // no object.
      if (e->cls && !feIs(value, FeType::Null) &&
          (!feIs(value, FeType::Instance) || static_cast<const ObjHeader*>(value->inst)->cls != e->cls))
        return fail(rec, FE_TYPECHECK);
      // A plain assignment, not a feDup: the copy has no hold of its own on what the object refers
      // to, so the original must outlive its use.
      FeObj* copy = static_cast<FeObj*>(sharedBuffer(sizeof(FeObj)));
      *copy = *value;
      rec->ptr = copy;
      break;
    }
    case 'P': {
      const char* text;
      int32_t length;
      // The length has to fit in one byte, so a text of 256 bytes is refused, as a type error
      // rather than a length error.
      if (valueText(value, &text, &length) || length > 255) return fail(rec, FE_TYPECHECK);
      unsigned char* copy = static_cast<unsigned char*>(sharedBuffer(static_cast<size_t>(length) + 1));
      // Length byte first, no NUL at the end: "abc" is stored as 3, 'a', 'b', 'c'.
      copy[0] = static_cast<unsigned char>(length);
      if (length > 0) std::memcpy(copy + 1, text, static_cast<size_t>(length));
      rec->number = length;
      rec->ptr = copy;
      break;
    }
    case 'Q': {
      void* record;
      if (feFobConvert(value, nullptr, &record)) return fail(rec, FE_TYPECHECK);
      // A null record passes the class check, so rec->ptr can be null after a success.
      if (e->cls && record && static_cast<const ObjHeader*>(record)->cls != e->cls) return fail(rec, FE_TYPECHECK);
      rec->ptr = record;
      break;
    }
    case 'R':
      if (!isNumber(value)) return fail(rec, FE_TYPECHECK);
      rec->real = feNumVal(value);
      break;
    case 'S': {
      const char* text;
      int32_t length;
      if (valueText(value, &text, &length)) return fail(rec, FE_TYPECHECK);
      rec->number = length;
      // The text is not copied: the pointer is the one uiValString gave, to be read and not
      // written. Nothing here adds a NUL, so readers must go by rec->number.
      rec->ptr = const_cast<char*>(text);
      break;
    }
    // D, V and W exist only as array letters; without a count they fail here.
    default: return fail(rec, FE_TYPECHECK);
  }
  return e->id;
}

// The elements as doubles; false when one is not a number.
bool readElements(const FeObj* array, int32_t n, double* out) {
  for (int32_t i = 0; i < n; ++i) {
    const FeObj* el = feArrayAt(array, i);
    if (!isNumber(el)) return false;
    out[i] = feNumVal(el);
  }
  return true;
}
// The elements as T (an int16_t keeps the low 16 bits); false when one is
// not an integer.
template <class T>
bool readIntegers(const FeObj* array, int32_t n, T* out) {
  for (int32_t i = 0; i < n; ++i) {
    const FeObj* el = feArrayAt(array, i);
    if (!feIs(el, FeType::Int)) return false;
    // For an s row 70000 is stored as 4464, which is 70000 - 65536.
    out[i] = static_cast<T>(feValInt(el));
  }
  return true;
}

// The length must equal the row's count exactly. rec->number and rec->ptr are set only after all
// elements have passed, so a failure leaves them as they were, though the shared buffer may
// already be overwritten.
int convertArray(const AChklEntry* e, const FeObj* value, AChklValue* rec) {
  if (!feIs(value, FeType::Array)) return fail(rec, FE_TYPECHECK);
  const int32_t n = feArrayLength(value);
  if (n != e->count) return fail(rec, FE_LENGTHCHECK);
  void* buffer;
  bool ok;
  switch (e->type) {
    case 'D':
    case 'V':
    case 'W':
    case 'R': {
      double* d = static_cast<double*>(buffer = sharedBuffer(sizeof(double) * static_cast<size_t>(n)));
      ok = readElements(value, n, d);
      // W and V triples are converted in place, with mode 1 or 2; with another count the numbers
      // stay as read. setArray applies the matching return modes.
      if (ok && n == 3 && e->type == 'W') feArgWPConvert(d, 1);
      if (ok && n == 3 && e->type == 'V') feArgWPConvert(d, 2);
      break;
    }
    case 'I':
    case 'N':
    case 'i':
      buffer = sharedBuffer(sizeof(int32_t) * static_cast<size_t>(n));
      ok = readIntegers(value, n, static_cast<int32_t*>(buffer));
      break;
    case 's':
      buffer = sharedBuffer(sizeof(int16_t) * static_cast<size_t>(n));
      ok = readIntegers(value, n, static_cast<int16_t*>(buffer));
      break;
    // Letters without an array form, such as B or S, fail here whatever the elements are.
    default: return fail(rec, FE_TYPECHECK);
  }
  if (!ok) return fail(rec, FE_TYPECHECK);
  rec->number = n;
  rec->ptr = buffer;
  return e->id;
}

template <class T>
int makeArray(FeObj* out, const T* elements, int32_t n, bool real) {
  FeObj* values = static_cast<FeObj*>(feAllocBytes(static_cast<int32_t>(sizeof(FeObj)) * n));
  for (int32_t i = 0; i < n; ++i) {
    if (real) feMakeReal(&values[i], static_cast<double>(elements[i]));
    else feMakeInt(&values[i], static_cast<int32_t>(elements[i]));
  }
  int rc = feMakeArray(out, values, n);
  // The elements are plain numbers with nothing to release, so the temporary block goes back as
  // raw bytes, without a feFree for each.
  feFreeBytes(values);
  return rc;
}

// Reads exactly e->count elements of the letter's C type (double, int32_t, or int16_t for s) from
// rec->ptr; rec->number is not consulted, so the caller must supply that many.
void setArray(const AChklEntry* e, FeObj* out, const AChklValue* rec) {
  const int32_t n = e->count;
  switch (e->type) {
    case 'D':
    case 'R': makeArray(out, static_cast<const double*>(rec->ptr), n, true); break;
    case 'V':
    case 'W': {
      const double* d = static_cast<const double*>(rec->ptr);
      if (n != 3) {
        makeArray(out, d, n, true);
        break;
      }
      // feArgWPConvert works in place, so it gets a copy and the caller's array stays unchanged.
      double local[3] = {d[0], d[1], d[2]};
      // The modes are those of convertArray plus 256: W reads with 1 and writes with 257, V with 2
      // and 258.
      feArgWPConvert(local, e->type == 'W' ? 257 : 258);
      makeArray(out, local, n, true);
      break;
    }
    case 'I':
    case 'N':
    case 'i': makeArray(out, static_cast<const int32_t*>(rec->ptr), n, false); break;
    case 's': makeArray(out, static_cast<const int16_t*>(rec->ptr), n, false); break;
    default: break;
  }
}

void setScalar(const AChklEntry* e, FeObj* out, const AChklValue* rec) {
  switch (e->type) {
    case 'B': feMakeBool(out, rec->number); break;
    case 'C': {
      const char* text = static_cast<const char*>(rec->ptr);
      // C goes by the NUL and ignores rec->number, unlike S below; a zero byte inside the text
      // ends it.
      feMakeString(out, text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
      break;
    }
    case 'I':
    case 'N':
    case 'i':
    case 's': feMakeInt(out, rec->number); break;
    case 'O':
      // feDup gives out its own hold on the object, so rec's copy may be overwritten afterwards.
      if (rec->ptr) feDup(static_cast<const FeObj*>(rec->ptr), out);
      else feMakeNull(out);
      break;
    case 'P': {
      const unsigned char* text = static_cast<const unsigned char*>(rec->ptr);
      feMakeString(out, text ? text + 1 : nullptr, text ? text[0] : 0);
      break;
    }
    case 'Q': feFobMake(out, rec->ptr); break;
    case 'R': feMakeReal(out, rec->real); break;
    case 'S': feMakeString(out, rec->ptr, rec->ptr ? rec->number : 0); break;
    default: break;
  }
}

void logMismatch(const AChklEntry* e, const FeObj* value, int32_t error) {
  print(error == FE_UNDEFINED ? "WARNING - Type undefined in UI Argument Checker\n"
                              : "WARNING - Type wrong in UI Argument Checker\n");
  const char* key;
  int32_t length;
  feNameText(e->key, &key, &length);
  // The name comes with a length, which bounds the print; a closing NUL is not relied on.
  print("    Type = %c, Key = %.*s, Value = ", e->type, static_cast<int>(length), key);
  fePrint(value, 1);
  print("\n");
}

}  // namespace

AChklSeams achklSeams = kLeastAChklSeams;
void achklSeamsReset() { achklSeams = kLeastAChklSeams; }

// Appends to the list in *slot, or starts one when it is null. Growing may move the list, so
// pointers to its rows from before the call must not be kept.
AChklEntry* uiDefAChkl(AChklEntry** slot, std::span<const AChklDef> rows) {
  const int32_t had = rowCount(*slot);
  int32_t adding = 0;
  while (adding < static_cast<int32_t>(rows.size()) && rows[static_cast<size_t>(adding)].id != 0) ++adding;
  // No capacity is stored with a list, so it is worked out from the rows. With 5 rows present and
  // 3 to add, cap is 6 and the request 9, both counting the closing row.
  uint32_t cap = *slot ? static_cast<uint32_t>(had + 1) : 0;
  AChklEntry* list = uAllocT(slot, &cap, had + adding + 1);
  for (int32_t i = 0; i < adding; ++i) {
    const AChklDef& row = rows[static_cast<size_t>(i)];
    AChklEntry e = parseSpec(row.spec ? row.spec : "");
    e.id = row.id;
    // Interning turns the key into a 16-bit index, so searches compare numbers instead of text.
    e.key = feNameIntern(row.key, static_cast<int32_t>(std::strlen(row.key)));
    list[had + i] = e;
  }
  // The first new row replaced the old closing row, so a new one must follow the last.
  list[had + adding] = AChklEntry{};
  return list;
}

// Takes id, key and spec triples ended by a single 0. The id is read first, so the end needs no
// key or spec; ids have to fit in an int16_t.
extern "C" AChklEntry* uiDefAChkl(AChklEntry** slot, ...) {
  std::vector<AChklDef> rows;
  va_list args;
  va_start(args, slot);
  for (int id; (id = va_arg(args, int)) != 0;) {
    const char* key = va_arg(args, const char*);
    const char* spec = va_arg(args, const char*);
    rows.push_back({static_cast<int16_t>(id), key, spec});
  }
  va_end(args);
  return uiDefAChkl(slot, std::span<const AChklDef>(rows));
}

void uiAChklFree(AChklEntry** slot) { uFree(slot); }

// Count 0 alone means scalar: "R" takes a number, while "1R" takes an array of one. The entry must
// not be null.
int uiAChklConvert(const AChklEntry* entry, const FeObj* value, AChklValue* rec) {
  rec->error = 0;
  return entry->count == 0 ? convertScalar(entry, value, rec) : convertArray(entry, value, rec);
}

// A key that is not a name and a name not in the list both give FE_UNDEFINED, but only the first
// is reported through uError.
int uiAChkl(const AChklEntry* list, const FeObj* key, const FeObj* value, AChklValue* rec) {
  rec->error = 0;
  if (!feIs(key, FeType::Name)) {
    const std::string flags = std::to_string(key->flags);
    uError(0, "TuiAChkl: key is not a name - ^0", flags.c_str());
    return fail(rec, FE_UNDEFINED);
  }
  const AChklEntry* e = firstWithKey(list, feValName(key));
  if (!e) return fail(rec, FE_UNDEFINED);
  int id = uiAChklConvert(e, value, rec);
  // A wrong array length is not logged; the caller learns of it from rec->error alone.
  if (rec->error == FE_UNDEFINED || rec->error == FE_TYPECHECK) logMismatch(e, value, rec->error);
  return id;
}

int uiAIdl(const AChklEntry* list, const FeObj* key, AChklValue* rec) {
  rec->error = 0;
  const AChklEntry* e = feIs(key, FeType::Name) ? firstWithKey(list, feValName(key)) : nullptr;
  if (!e) return fail(rec, FE_UNDEFINED);
  return e->id;
}

// Here rec is the input. Its error field is written only when the id is unknown and is not cleared
// on success, so a stale error can remain.
int uiASetl(const AChklEntry* list, int32_t id, FeObj* out, AChklValue* rec) {
  const AChklEntry* e = firstWithId(list, id);
  if (!e) return fail(rec, FE_UNDEFINED);
  // A null pointer for an array leaves out untouched, yet the id is still returned; the scalar
  // letters turn a null pointer into an object of their own.
  if (e->count == 0) setScalar(e, out, rec);
  else if (rec->ptr) setArray(e, out, rec);
  return e->id;
}

// Rows that share an id act as alternative keys: with id 5 under "Width" and then "W", a dict
// holding only "W" is still matched. The first key present decides, and if its value fails to
// convert, later rows are not tried.
int uiADictChkl(const AChklEntry* list, const FeObj* dict, int32_t id, AChklValue* rec) {
  rec->error = 0;
  if (list && id != 0) {
    for (const AChklEntry* e = list; e->id != 0; ++e) {
      FeObj value;
      if (e->id != id || feDictGetNameIdx(dict, e->key, &value) != 0) continue;
      int result = uiAChklConvert(e, &value, rec);
      feFree(&value);
      return result;
    }
  }
  return fail(rec, FE_UNDEFINED);
}

// The array is a flat run of pairs, key then value, so its length must be even. Only the id's main
// key is looked for, and the first pair that has it is used; keys that are not names are passed
// over.
int uiAArrayChkl(const AChklEntry* list, const FeObj* array, int32_t id, AChklValue* rec) {
  rec->error = 0;
  const AChklEntry* e = firstWithId(list, id);
  if (!e) return fail(rec, FE_UNDEFINED);
  if (!feIs(array, FeType::Array)) return fail(rec, FE_TYPECHECK);
  const int32_t n = feArrayLength(array);
  if (n % 2 != 0) return fail(rec, FE_LENGTHCHECK);
  for (int32_t i = 0; i < n; i += 2) {
    const FeObj* key = feArrayAt(array, i);
    if (feIs(key, FeType::Name) && feValName(key) == e->key) return uiAChklConvert(e, feArrayAt(array, i + 1), rec);
  }
  return fail(rec, FE_UNDEFINED);
}

// Unlike the converting calls, this returns 0 for success and an error code otherwise.
int uiAChklName(const AChklEntry* list, int32_t id, FeObj* out) {
  const AChklEntry* e = firstWithId(list, id);
  if (!e) return FE_UNDEFINED;
  feMakeNameIdx(out, e->key);
  return 0;
}

// Returns 0 whether or not fn ran, so a caller that needs to know must record it through data. The
// value is held until fn returns.
int uiAChklApply(const FeObj* dict, const AChklEntry* list, int32_t id, UiDictFn fn, void* data, intptr_t arg) {
  const AChklEntry* e = firstWithId(list, id);
  FeObj value;
  if (!e || e->key == 0 || feDictGetNameIdx(dict, e->key, &value) != 0) return 0;
  FeObj key;
  feMakeNameIdx(&key, e->key);
  fn(data, &key, &value, arg);
  feFree(&value);
  return 0;
}

void uiDictForAll(const FeObj* dict, UiDictFn fn, void* data, intptr_t arg) {
  if (!feIs(dict, FeType::Dict)) return;
  // The function may define or remove entries: hold what it is given, and
  // read the table afresh for every slot.
  const FeDict* d = dict->dict;
  for (int32_t i = 0; i < d->cap; ++i) {
    const FeSlot& slot = d->slots[i];
    if (feIs(&slot.value, FeType::Empty)) continue;
    FeObj key;
    FeObj value;
    // Both copies are made before fn runs, because the slot reference may no longer be good once
    // fn has changed the table.
    feDup(&slot.key, &key);
    feDup(&slot.value, &value);
    fn(data, &key, &value, arg);
    feFree(&key);
    feFree(&value);
  }
}
