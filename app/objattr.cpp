/*
 * Lets native code read, set and create class instances by attribute name. C arguments are turned
 * into interpreter values by valueFromArgs, sent to the object's class as a message, and turned
 * back by convertValue on reading. objCreate gathers its arguments into a key/value array and
 * passes it to aCreate, which finds the class from "type" and sends it the create message.
 * createAttrInit must run before objects are created, because aCreate reads "type" through the
 * check list it defines.
 */
#include "app/objattr.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/name.h"
#include "fe/string.h"
#include "model/achkl.h"

namespace {

// aCreate reads "type" through its own check list.
AChklEntry* createChkl = nullptr;
constexpr int16_t kCreateType = 1;
// The row with id 0 and null texts ends the list.
constexpr AChklDef kCreateChklDef[] = {{kCreateType, "type", "C"}, {0, nullptr, nullptr}};

// The text under the id in the key/value array; valid until the next
// check-list conversion.
int createArrayChkl(const FeObj* list, int16_t id, const char** text, int32_t* length) {
  AChklValue rec;
  uiAArrayChkl(createChkl, list, id, &rec);
  if (rec.error) return rec.error;
  *text = static_cast<const char*>(rec.ptr);
  *length = rec.number;
  return 0;
}

uint16_t classOf(const void* obj) { return static_cast<const ObjHeader*>(obj)->cls; }

// A null name becomes the empty name.
int makeKey(FeObj* key, const char* name) {
  return feMakeName(key, name ? name : "", name ? static_cast<int32_t>(std::strlen(name)) : 0);
}

// n may be at most 3, the size of elems.
int makeRealArray(FeObj* v, const double* d, int32_t n) {
  FeObj elems[3];
  for (int32_t i = 0; i < n; ++i) feMakeReal(&elems[i], d[i]);
  return feMakeArray(v, elems, n);
}

// Makes the value objPutAttr and objCreate send from the kind's arguments;
// -1 for a kind outside the table.
int valueFromArgs(int32_t kind, va_list* ap, FeObj* v) {
  // The argument list comes by pointer so that each va_arg also advances the caller's list;
  // objCreate relies on this to find its next name. The types read here must match exactly what
  // callers pass.
  switch (kind) {
    case 'R': feMakeReal(v, va_arg(*ap, double)); return 0;
    case 'I':
    case 'H': feMakeInt(v, va_arg(*ap, int32_t)); return 0;
    case 'B': feMakeBool(v, va_arg(*ap, int32_t)); return 0;
    case 'N': feMakeNull(v); return 0;
    case 'C': {
      const char* text = va_arg(*ap, const char*);
      return feMakeString(v, text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
    }
    case 'S': {
      const char* text = va_arg(*ap, const char*);
      int32_t length = va_arg(*ap, int32_t);
      // A null text becomes an empty string, whatever length came with it.
      return feMakeString(v, text, text ? length : 0);
    }
    case kObjKind3D: {
      const double* p = va_arg(*ap, const double*);
      double zero[3] = {};
      return makeRealArray(v, p ? p : zero, 3);
    }
    default: return -1;
  }
}

// The numbers of an array of exactly n integers or reals.
int numbersFrom(const FeObj* v, int32_t n, double* out) {
  // The length must match exactly: an array of four numbers is refused for kind 3D.
  if (!feIs(v, FeType::Array) || feArrayLength(v) != n) return FE_TYPECHECK;
  for (int32_t i = 0; i < n; ++i) {
    const FeObj* e = feArrayAt(v, i);
    if (!feIs(e, FeType::Int) && !feIs(e, FeType::Real)) return FE_TYPECHECK;
    out[i] = feNumVal(e);
  }
  return 0;
}

int convertValue(const FeObj* v, int32_t kind, void* out, int32_t* length) {
  switch (kind) {
    case 'R':
    case 'E':
      if (!feIs(v, FeType::Int) && !feIs(v, FeType::Real)) return FE_TYPECHECK;
      *static_cast<double*>(out) = feNumVal(v);
      return 0;
    case 'I':
      if (!feIs(v, FeType::Int)) return FE_TYPECHECK;
      *static_cast<int32_t*>(out) = feValInt(v);
      return 0;
    case 'S': {
      const char* text;
      int32_t n;
      if (int rc = feValText(v, &text, &n)) return rc;
      char* copy = nullptr;
      // One byte more than the text, so an empty text still gets a block of its own.
      uAlloc(&copy, nullptr, n + 1, 1);
      if (n > 0) std::memcpy(copy, text, static_cast<size_t>(n));
      *static_cast<char**>(out) = copy;
      if (length) *length = n;
      return 0;
    }
    case kObjKind3D: return numbersFrom(v, 3, static_cast<double*>(out));
    case kObjKind9D: return numbersFrom(v, 9, static_cast<double*>(out));
    default: return kObjBadKind;
  }
}

// objCreate's key/value list, kept between calls so that creating many
// objects does not allocate a list each time.
std::vector<FeObj>& createBuffer() {
  static std::vector<FeObj> buffer;
  return buffer;
}

}  // namespace

int objGetAttr(void* obj, const char* name, int32_t kind, void* out, int32_t* length) {
  if (!obj || !out) return FE_TYPECHECK;
  FeObj key;
  if (int rc = makeKey(&key, name)) return rc;
  FeObj value;
  // Starting from null gives feFree a valid value even if the class fails without setting one.
  feMakeNull(&value);
  int rc = objMeth(classOf(obj), objmAttrGet, obj, reinterpret_cast<intptr_t>(&key),
                   reinterpret_cast<intptr_t>(&value));
  // Conversion has to come before the value is released, since the text for kind 'S' is copied out
  // of it.
  if (rc == 0) rc = convertValue(&value, kind, out, length);
  feFree(&value);
  return rc;
}

int objPutAttr(void* obj, const char* name, int32_t kind, ...) {
  if (!obj) return FE_TYPECHECK;
  FeObj value;
  va_list ap;
  va_start(ap, kind);
  int rc = valueFromArgs(kind, &ap, &value);
  va_end(ap);
  if (rc) return rc;
  FeObj key;
  rc = makeKey(&key, name);
  if (rc == 0)
    rc = objMeth(classOf(obj), objmAttrPut, obj, reinterpret_cast<intptr_t>(&key), reinterpret_cast<intptr_t>(&value));
  feFree(&value);
  return rc;
}

int objCreate(void** out, ...) {
  *out = nullptr;
  std::vector<FeObj>& list = createBuffer();
  list.clear();
  va_list ap;
  va_start(ap, out);
  int rc = 0;
  // The list must end with a null pointer in the place of a name; without it the loop would read
  // past the arguments.
  while (const char* name = va_arg(ap, const char*)) {
    int32_t kind = va_arg(ap, int32_t);
    FeObj key;
    FeObj value;
    rc = valueFromArgs(kind, &ap, &value);
    if (rc) break;
    rc = makeKey(&key, name);
    if (rc) {
      feFree(&value);
      break;
    }
    list.push_back(key);
    list.push_back(value);
  }
  va_end(ap);
  if (rc == 0) {
    FeObj array;
    // The array takes over the elements' references.
    rc = feMakeArray(&array, list.data(), static_cast<int32_t>(list.size()));
    if (rc == 0) {
      // The array now owns the elements. Emptying the list keeps the loop at the end from freeing
      // them a second time; after an earlier error that loop frees what was gathered.
      list.clear();
      rc = aCreate(&array, out);
      feFree(&array);
    }
  }
  for (FeObj& v : list) feFree(&v);
  list.clear();
  return rc;
}

int aCreate(const FeObj* list, void** out) {
  if (!feIs(list, FeType::Array)) return FE_TYPECHECK;
  const char* text = nullptr;
  int32_t length = 0;
  if (int rc = createArrayChkl(list, kCreateType, &text, &length)) return rc;
  // The copy supplies the closing NUL that objFindClass needs, as the text comes with a separate
  // length.
  std::string name(text, static_cast<size_t>(length));
  uint16_t cls = objFindClass(name.c_str());
  if (cls == 0) return -2;
  // No object exists yet, so the message goes to the class with a null instance.
  return objMeth(cls, kObjmCreate, nullptr, reinterpret_cast<intptr_t>(list), reinterpret_cast<intptr_t>(out));
}

void createAttrInit() {
  // A new start of the interpreter interns its names afresh.
  uiAChklFree(&createChkl);
  uiDefAChkl(&createChkl, kCreateChklDef);
}
