// The bill-of-materials database and the tag functions the balloon, table
// and export code use.
//
// The database is [ layouts names ]: layouts maps each layout name to its
// definition [ attributes attributeNames ], attributes maps each attribute
// name to [ default flag type inTable ]. Names travel as strings and are
// dictionary keys as names. A change never writes into a body it read: it
// builds new arrays and dictionaries and only then puts them into the
// database array it was given, so every check runs before anything changes
// and a failure leaves the database as it was.
#include "text/bom.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/group.h"
#include "text/balloon.h"
#include "text/txapic.h"

namespace {

// A counted value that lets go of its reference when it goes.
struct Held {
  FeObj v{};
  Held() { feMakeNull(&v); }
  ~Held() { feFree(&v); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Hands the reference over.
  FeObj take() {
    FeObj out = v;
    feMakeNull(&v);
    return out;
  }
};

bool textOf(const FeObj* v, const char** text, int32_t* length) {
  if (feIs(v, FeType::String)) {
    feValString(v, text, length);
    return true;
  }
  if (feIs(v, FeType::Name)) {
    feValNameStr(v, text, length);
    return true;
  }
  return false;
}

bool sameText(const FeObj* v, const FeObj* str) {
  const char *a, *b;
  int32_t na, nb;
  if (!feIs(v, FeType::String) || !textOf(str, &b, &nb)) return false;
  feValString(v, &a, &na);
  return na == nb && std::memcmp(a, b, static_cast<size_t>(na)) == 0;
}

// Names are strings; longer ones than a name holds would meet another's key.
int checkName(const FeObj* v) {
  if (!feIs(v, FeType::String)) return FE_TYPECHECK;
  return v->len > FE_NAME_MAX ? FE_LIMITCHECK : 0;
}

// [ dictionary array ]: the database and each layout definition.
int checkPair(const FeObj* v, const FeObj** dict, const FeObj** names) {
  if (!feIs(v, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(v) != 2) return FE_LENGTHCHECK;
  *dict = feArrayAt(v, 0);
  *names = feArrayAt(v, 1);
  return feIs(*dict, FeType::Dict) && feIs(*names, FeType::Array) ? 0 : FE_TYPECHECK;
}

// The dictionary's value under the name string, or null.
const FeObj* lookup(const FeObj* dict, const FeObj* name) {
  const char* text;
  int32_t n;
  feValString(name, &text, &n);
  const uint16_t index = feNameFind(text, n);
  return index ? feDictFindName(dict->dict, index) : nullptr;
}

int32_t indexOf(const FeObj* names, const FeObj* name) {
  for (int32_t k = 0; k < feArrayLength(names); ++k)
    if (sameText(feArrayAt(names, k), name)) return k;
  return -1;
}

struct Db {
  const FeObj* layouts;
  const FeObj* names;
};
struct Layout {
  const FeObj* def;
  const FeObj* attributes;
  const FeObj* names;
};

int checkDb(const FeObj* db, Db* out) { return checkPair(db, &out->layouts, &out->names); }

int findLayout(const FeObj* db, const FeObj* name, Db* d, Layout* out) {
  if (int rc = checkDb(db, d)) return rc;
  if (int rc = checkName(name)) return rc;
  out->def = lookup(d->layouts, name);
  if (!out->def) return FE_UNDEFINED;
  return checkPair(out->def, &out->attributes, &out->names);
}

// A counted copy of one part of the layout's definition.
int layoutPart(const FeObj* db, const FeObj* name, const FeObj* Layout::*part, FeObj* out) {
  Db d;
  Layout l;
  if (int rc = findLayout(db, name, &d, &l)) return rc;
  feDup(l.*part, out);
  return 0;
}

int makeText(const char* text, FeObj* out) {
  return feMakeString(out, text, static_cast<int32_t>(std::strlen(text)));
}

// The number k when the text is exactly "word k" as "%s %d" writes it, else 0.
int32_t numberIn(const FeObj* v, const char* word) {
  if (!feIs(v, FeType::String)) return 0;
  const char* text;
  int32_t n;
  feValString(v, &text, &n);
  const auto w = static_cast<int32_t>(std::strlen(word));
  if (n < w + 2 || n > w + 6 || std::memcmp(text, word, static_cast<size_t>(w)) != 0 || text[w] != ' ' ||
      text[w + 1] == '0')
    return 0;
  int32_t k = 0;
  for (int32_t i = w + 1; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    k = k * 10 + (text[i] - '0');
  }
  return k;
}

// "%s %d" with the smallest number from 1 upward not yet in the name list.
int newName(const char* word, const FeObj* names, FeObj* out) {
  const int32_t n = feArrayLength(names);
  std::vector<bool> taken(static_cast<size_t>(n) + 2);
  for (int32_t i = 0; i < n; ++i)
    if (int32_t k = numberIn(feArrayAt(names, i), word); k <= n + 1) taken[static_cast<size_t>(k)] = true;
  int32_t k = 1;
  while (taken[static_cast<size_t>(k)]) ++k;
  char text[64];
  std::snprintf(text, sizeof text, "%s %d", word, k);
  return makeText(text, out);
}

// A new array of the elements (each with a reference of its own).
int arrayOf(const FeObj* const* elements, int32_t n, FeObj* out) {
  if (int rc = feMakeArray(out, nullptr, n)) return rc;
  for (int32_t k = 0; k < n; ++k) feDup(elements[k], feGetPtr(out, k));
  return 0;
}

// The array's elements with the value appended.
int appended(const FeObj* names, const FeObj* value, FeObj* out) {
  const int32_t n = feArrayLength(names);
  if (int rc = feMakeArray(out, nullptr, n + 1)) return rc;
  for (int32_t k = 0; k < n; ++k) feDup(feArrayAt(names, k), feGetPtr(out, k));
  feDup(value, feGetPtr(out, n));
  return 0;
}

// The array with element `at` replaced (at -1: a plain copy).
int replaced(const FeObj* names, int32_t at, const FeObj* value, FeObj* out) {
  const int32_t n = feArrayLength(names);
  if (int rc = feMakeArray(out, nullptr, n)) return rc;
  for (int32_t k = 0; k < n; ++k) feDup(k == at ? value : feArrayAt(names, k), feGetPtr(out, k));
  return 0;
}

// The array without the elements equal to the name.
int without(const FeObj* names, const FeObj* name, FeObj* out, bool* found) {
  const int32_t n = feArrayLength(names);
  int32_t kept = 0;
  for (int32_t k = 0; k < n; ++k) kept += !sameText(feArrayAt(names, k), name);
  *found = kept != n;
  if (int rc = feMakeArray(out, nullptr, kept)) return rc;
  for (int32_t k = 0, at = 0; k < n; ++k)
    if (!sameText(feArrayAt(names, k), name)) feDup(feArrayAt(names, k), feGetPtr(out, at++));
  return 0;
}

// A new dictionary with every entry of the one given and the key's value set.
int dictWith(const FeObj* dict, const FeObj* key, const FeObj* value, FeObj* out) {
  const FeDict* d = dict->dict;
  Held made;
  if (int rc = feMakeDict(&made.v, d->count + 1 > d->cap ? d->count + 1 : d->cap)) return rc;
  for (int32_t i = 0; i < d->cap; ++i) {
    const FeSlot* s = &d->slots[i];
    if (feTypeOf(&s->key) == FeType::Empty) continue;
    if (int rc = feDictPut(&made.v, &s->key, &s->value)) return rc;
  }
  if (int rc = feDictPut(&made.v, key, value)) return rc;
  *out = made.take();
  return 0;
}

// [ "Default" true /stringtype true ]
int defaultAttribute(FeObj* out) {
  Held e[4];
  if (int rc = makeText("Default", &e[0].v)) return rc;
  feMakeBool(&e[1].v, 1);
  if (int rc = feMakeName(&e[2].v, "stringtype", 10)) return rc;
  feMakeBool(&e[3].v, 1);
  const FeObj* elements[4] = {&e[0].v, &e[1].v, &e[2].v, &e[3].v};
  return arrayOf(elements, 4, out);
}

// [ dictionary names ] as a new array.
int pairOf(const FeObj* dict, const FeObj* names, FeObj* out) {
  const FeObj* elements[2] = {dict, names};
  return arrayOf(elements, 2, out);
}

// [ << first → value >> [ first ] ] where first is the word's first name.
int firstEntry(const char* word, const FeObj* value, FeObj* out) {
  Held none, name, names, dict;
  if (int rc = feMakeArray(&none.v, nullptr, 0)) return rc;
  if (int rc = newName(word, &none.v, &name.v)) return rc;
  if (int rc = appended(&none.v, &name.v, &names.v)) return rc;
  if (int rc = feMakeDict(&dict.v, FE_DICT_MIN)) return rc;
  if (int rc = feDictPut(&dict.v, &name.v, value)) return rc;
  return pairOf(&dict.v, &names.v, out);
}

// A layout whose one attribute has the first name and the default definition.
int newLayout(FeObj* out) {
  Held def;
  if (int rc = defaultAttribute(&def.v)) return rc;
  return firstEntry("Attribute", &def.v, out);
}

// Puts the new element into the database array and returns the array.
void putBack(const FeObj* db, int32_t index, Held* value) {
  FeObj v = value->take();
  feArrayPut(db, index, &v);
}

// The layout dictionary with the layout's definition built from its parts.
int layoutsWith(const Db& d, const FeObj* layout, const FeObj* attributes, const FeObj* names, FeObj* out) {
  Held def;
  if (int rc = pairOf(attributes, names, &def.v)) return rc;
  return dictWith(d.layouts, layout, &def.v, out);
}

}  // namespace

int bomDictRemove(const FeObj* dict, const FeObj* key, FeObj* out) {
  if (!feIs(dict, FeType::Dict)) return FE_TYPECHECK;
  FeObj name;
  const FeObj* k = key;
  if (feIs(key, FeType::String)) {
    if (int rc = feStrToName(key, &name)) return rc;
    k = &name;
  }
  const FeDict* d = dict->dict;
  Held made;
  if (int rc = feMakeDict(&made.v, d->cap)) return rc;
  for (int32_t i = 0; i < d->cap; ++i) {
    const FeSlot* s = &d->slots[i];
    if (feTypeOf(&s->key) == FeType::Empty || feEq(&s->key, k) == 0) continue;
    if (int rc = feDictPut(&made.v, &s->key, &s->value)) return rc;
  }
  *out = made.take();
  return 0;
}

int aBOMLayoutGetList(const FeObj* db, FeObj* names) {
  Db d;
  if (int rc = checkDb(db, &d)) return rc;
  feDup(d.names, names);
  return 0;
}

int aBOMLayoutGetDef(const FeObj* db, const FeObj* layout, FeObj* names) {
  return aBOMAttributeGetList(db, layout, names);
}

int aBOMLayoutNew(const FeObj* db, FeObj* dbOut, FeObj* name) {
  Db d;
  if (int rc = checkDb(db, &d)) return rc;
  Held made, def, names, layouts;
  if (int rc = newName("Layout", d.names, &made.v)) return rc;
  if (int rc = newLayout(&def.v)) return rc;
  if (int rc = appended(d.names, &made.v, &names.v)) return rc;
  if (int rc = dictWith(d.layouts, &made.v, &def.v, &layouts.v)) return rc;
  putBack(db, 0, &layouts);
  putBack(db, 1, &names);
  feDup(db, dbOut);
  *name = made.take();
  return 0;
}

int aBOMLayoutDelete(const FeObj* db, const FeObj* layout, FeObj* dbOut) {
  Db d;
  if (int rc = checkDb(db, &d)) return rc;
  if (int rc = checkName(layout)) return rc;
  Held names, layouts;
  bool found = false;
  if (int rc = without(d.names, layout, &names.v, &found)) return rc;
  if (int rc = bomDictRemove(d.layouts, layout, &layouts.v)) return rc;
  putBack(db, 0, &layouts);
  putBack(db, 1, &names);
  feDup(db, dbOut);
  return 0;
}

int aBOMLayoutRedefine(const FeObj* db, const FeObj* oldName, const FeObj* newName, FeObj* dbOut, FeObj* inForce) {
  Db d;
  if (int rc = checkDb(db, &d)) return rc;
  if (int rc = checkName(oldName)) return rc;
  if (int rc = checkName(newName)) return rc;
  if (sameText(oldName, newName) || lookup(d.layouts, newName) || indexOf(d.names, newName) >= 0) {
    feDup(db, dbOut);
    feDup(oldName, inForce);
    return 0;
  }
  const FeObj* def = lookup(d.layouts, oldName);
  if (!def) return FE_UNDEFINED;
  Held names, rest, layouts;
  if (int rc = replaced(d.names, indexOf(d.names, oldName), newName, &names.v)) return rc;
  if (int rc = bomDictRemove(d.layouts, oldName, &rest.v)) return rc;
  if (int rc = dictWith(&rest.v, newName, def, &layouts.v)) return rc;
  putBack(db, 0, &layouts);
  putBack(db, 1, &names);
  feDup(db, dbOut);
  feDup(newName, inForce);
  return 0;
}

int aBOMAttributeGetList(const FeObj* db, const FeObj* layout, FeObj* names) {
  return layoutPart(db, layout, &Layout::names, names);
}

int bomLayoutAttrDict(const FeObj* db, const FeObj* layout, FeObj* dict) {
  return layoutPart(db, layout, &Layout::attributes, dict);
}

int aBOMAttributeGetDef(const FeObj* db, const FeObj* layout, const FeObj* attribute, FeObj* def) {
  Db d;
  Layout l;
  if (int rc = findLayout(db, layout, &d, &l)) return rc;
  if (int rc = checkName(attribute)) return rc;
  const FeObj* found = lookup(l.attributes, attribute);
  if (!found) return FE_UNDEFINED;
  feDup(found, def);
  return 0;
}

int aBOMAttributeNew(const FeObj* db, const FeObj* layout, FeObj* dbOut, FeObj* name) {
  Db d;
  Layout l;
  if (int rc = findLayout(db, layout, &d, &l)) return rc;
  Held made, def, attributes, names, layouts;
  if (int rc = newName("Attribute", l.names, &made.v)) return rc;
  if (int rc = defaultAttribute(&def.v)) return rc;
  if (int rc = dictWith(l.attributes, &made.v, &def.v, &attributes.v)) return rc;
  if (int rc = appended(l.names, &made.v, &names.v)) return rc;
  if (int rc = layoutsWith(d, layout, &attributes.v, &names.v, &layouts.v)) return rc;
  putBack(db, 0, &layouts);
  feDup(db, dbOut);
  *name = made.take();
  return 0;
}

int aBOMAttributeDelete(const FeObj* db, const FeObj* layout, const FeObj* attribute, FeObj* dbOut, int32_t* done) {
  Db d;
  Layout l;
  if (int rc = findLayout(db, layout, &d, &l)) return rc;
  if (int rc = checkName(attribute)) return rc;
  Held names, layouts;
  bool found = false;
  if (int rc = without(l.names, attribute, &names.v, &found)) return rc;
  // The definition stays: scripts may bring the attribute back.
  if (found) {
    if (int rc = layoutsWith(d, layout, l.attributes, &names.v, &layouts.v)) return rc;
    putBack(db, 0, &layouts);
  }
  feDup(db, dbOut);
  *done = found;
  return 0;
}

int aBOMAttributeRedefine(const FeObj* db, const FeObj* layout, const FeObj* oldName, const FeObj* newName,
                          const FeObj* def, FeObj* dbOut, FeObj* inForce, int32_t* done) {
  Db d;
  Layout l;
  if (int rc = findLayout(db, layout, &d, &l)) return rc;
  if (int rc = checkName(oldName)) return rc;
  if (int rc = checkName(newName)) return rc;
  // Element 2 of a definition is read by the tables: a definition is a four-element array.
  if (!feIs(def, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(def) != 4) return FE_LENGTHCHECK;
  const bool same = sameText(oldName, newName);
  if (!same && (lookup(l.attributes, newName) || indexOf(l.names, newName) >= 0)) {
    feDup(db, dbOut);
    feDup(oldName, inForce);
    *done = 0;
    return 0;
  }
  const int32_t at = indexOf(l.names, oldName);
  if (at < 0 && !lookup(l.attributes, oldName)) return FE_UNDEFINED;
  Held names, rest, attributes, layouts;
  if (int rc = replaced(l.names, same ? -1 : at, newName, &names.v)) return rc;
  if (same) feDup(l.attributes, &rest.v);
  else if (int rc = bomDictRemove(l.attributes, oldName, &rest.v)) return rc;
  if (int rc = dictWith(&rest.v, newName, def, &attributes.v)) return rc;
  if (int rc = layoutsWith(d, layout, &attributes.v, &names.v, &layouts.v)) return rc;
  putBack(db, 0, &layouts);
  feDup(db, dbOut);
  feDup(newName, inForce);
  *done = 1;
  return 0;
}

int aBOMLayoutMakeDefaultDB(FeObj* db) {
  Held layout;
  if (int rc = newLayout(&layout.v)) return rc;
  return firstEntry("Layout", &layout.v, db);
}

int32_t bomAttrType(const FeObj* def) {
  const FeObj* type = feIs(def, FeType::Array) ? feArrayAt(def, 2) : nullptr;
  const char* text;
  int32_t n;
  if (!type || !textOf(type, &text, &n)) return kBomString;
  if (n == 8 && std::memcmp(text, "realtype", 8) == 0) return kBomReal;
  if (n == 8 && std::memcmp(text, "qttytype", 8) == 0) return kBomQuantity;
  return kBomString;
}

// --- Tags ---------------------------------------------------------------------------------

namespace {

bool isDrawing(GObj* obj) { return obj && objInClass(obj, "gobject") > 0; }

// The tag's value (not NUL-terminated), or null.
const char* tagOf(GObj* obj, const char* key, int32_t keyLength, int32_t* length) {
  if (!isDrawing(obj)) return nullptr;
  const char* value = nullptr;
  int32_t found = 0;
  if (attrListGet(obj->attrs, key, keyLength, &value, length, &found) != 0 || !found) return nullptr;
  return value;
}

}  // namespace

bool bomIsGroup(const void* rec) { return rec && static_cast<const ObjHeader*>(rec)->cls == grpClass(); }

GObj* bomFirstObject(void* objOrGroup) {
  if (!objOrGroup) return nullptr;
  if (!bomIsGroup(objOrGroup)) return static_cast<GObj*>(objOrGroup);
  GObj* first = nullptr;
  grpForEach(static_cast<Group*>(objOrGroup), [&first](GObj* m) {
    first = m;
    return 1;
  });
  return first;
}

bool bomTagRead(void* objOrGroup, const char* key, char* text) {
  int32_t n = 0;
  const char* value = tagOf(bomFirstObject(objOrGroup), key, static_cast<int32_t>(std::strlen(key)), &n);
  if (n > kBomTagReadSize - 1) n = kBomTagReadSize - 1;
  if (value) std::memcpy(text, value, static_cast<size_t>(n));
  text[value ? n : 0] = '\0';
  return value != nullptr;
}

bool bomTagCopy(void* objOrGroup, const char* key, char** text) {
  int32_t n = 0;
  const char* value = tagOf(bomFirstObject(objOrGroup), key, static_cast<int32_t>(std::strlen(key)), &n);
  *text = strMake(value ? value : "", value ? n : 0, nullptr);
  return value != nullptr;
}

bool bomHasAnyTag(GObj* obj, const FeObj* names) {
  if (!feIs(names, FeType::Array)) return false;
  for (int32_t k = 0; k < feArrayLength(names); ++k) {
    const char* key;
    int32_t n, length;
    if (textOf(feArrayAt(names, k), &key, &n) && tagOf(obj, key, n, &length)) return true;
  }
  return false;
}

bool bomIsBomBalloon(GObj* obj) {
  int32_t n;
  return ballOf(obj) && tagOf(obj, kBomTagPosNo, static_cast<int32_t>(sizeof kBomTagPosNo - 1), &n);
}

void bomBallText(GObj* balloon, int32_t which, char** text, int32_t* length) {
  const char* chars = nullptr;
  int32_t n = 0;
  if (GObj* label = ballGetText(balloon, which)) textGetAttr(label, kTxAttrText, &chars, &n, kTxAttrEnd);
  if (!chars) n = 0;
  *text = strMake(chars ? chars : "", n, nullptr);
  *length = n;
}
