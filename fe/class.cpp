/*
 * Keeps a table of object classes and hands messages to the method of a record's class, found by
 * the index in the record's header. The first declaration creates the table, puts the root class
 * at index 0 and hooks instances into the interpreter through feInstOps, whose functions count
 * references, send messages or query the table. Index 0 also stands for "no class" in lookups and
 * dispatch. objClassClose empties everything, after which earlier indices mean nothing.
 */
#include "fe/class.h"

#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/op.h"

namespace {

struct Registry {
  // Index of the class added last, the head of a chain that runs through each class's next.
  uint16_t newest;
  // Copied into a class when it is added and compared again before its method or name is used in
  // objMeth and objInClass.
  uint16_t stamp;
  ObjClass* classes;
  uint32_t cap;
  uint32_t count;
  // Belongs to the registry's state, so closing the registry makes the next objClassDefD install
  // the built-in again.
  bool builtinInstalled;
};
Registry registry;

constexpr uint32_t kTableStep = 16;
constexpr uint32_t kManyClasses = 30000;

int32_t rootMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return OBJ_NO_ANSWER; }

// Only the first eight characters count, so longer names that agree in those are the same class.
// The bound also matters because a full-length name has no NUL.
bool sameName(const ObjClass& c, const char* name) { return std::strncmp(c.name, name, 8) == 0; }

// Relies on each record starting with its ObjHeader.
const ObjHeader* header(const void* rec) { return static_cast<const ObjHeader*>(rec); }

int32_t send(void* rec, int32_t msg, intptr_t a = 0, intptr_t b = 0) {
  return objMeth(header(rec)->cls, msg, rec, a, b, 0);
}

// What a script sees of a message's result.
int feResult(int32_t rc) { return rc == OBJ_NOT_APPLICABLE || rc == OBJ_NO_ANSWER ? FE_UNIMPLEMENTED : rc; }
// Turns the two "no answer" codes into FE_UNIMPLEMENTED for the script and passes other results on
// unchanged. instHash and instRelease use plain send instead.
int sendFe(void* rec, int32_t msg, intptr_t a = 0, intptr_t b = 0) { return feResult(send(rec, msg, a, b)); }

// The interpreter reaches instances through these.
void instRetain(void* rec) {
  auto* h = static_cast<ObjHeader*>(rec);
  // A count that reaches 255 stays there, and instRelease then leaves it alone: the true number of
  // references is no longer known, so the instance is never freed by counting.
  if (h->ref != 255) ++h->ref;
}
void instRelease(void* rec) {
  auto* h = static_cast<ObjHeader*>(rec);
  if (h->ref == 255 || h->ref == 0) return;
  if (--h->ref == 0) send(rec, objmFree);
}
int instHash(void* rec, uint32_t* out) { return send(rec, objmFeHash, reinterpret_cast<intptr_t>(out)); }
const char* instClassName(void* rec) {
  // One buffer serves all calls, so a name has to be used or copied before the next call.
  static char name[9];
  return objClassName(rec, name, sizeof name);
}
int instLength(void* rec, int32_t* out) { return sendFe(rec, objmFeLength, reinterpret_cast<intptr_t>(out)); }
int instMaxLength(void* rec, int32_t* out) { return sendFe(rec, objmFeMaxLength, reinterpret_cast<intptr_t>(out)); }
int instGetc(void* rec, int32_t* ch) { return sendFe(rec, objmFeGetc, reinterpret_cast<intptr_t>(ch)); }
int instUngetc(void* rec, int32_t ch) { return sendFe(rec, objmFeUngetc, ch); }
int instGet(const FeObj* inst, const FeObj* key, FeObj* out) {
  feMakeNull(out);  // defined even when the class fails without writing it
  return sendFe(inst->inst, objmAttrGet, reinterpret_cast<intptr_t>(key), reinterpret_cast<intptr_t>(out));
}
int instPut(const FeObj* inst, const FeObj* key, const FeObj* value) {
  return sendFe(inst->inst, objmAttrPut, reinterpret_cast<intptr_t>(key), reinterpret_cast<intptr_t>(value));
}

int instInClass(void* rec, const char* name) { return objInClass(rec, name); }

int aObjInClass(void* rec, FeText name, int32_t* out) {
  // The script's text is counted, so it is copied into a zeroed buffer one byte longer than a
  // name, which keeps it terminated.
  char text[9] = {};
  std::memcpy(text, name.text, static_cast<size_t>(name.length < 8 ? name.length : 8));
  *out = rec && objInClass(rec, text) > 0;
  return 0;
}

void createRegistry() {
  feInstOps = FeInstOps{instRetain, instRelease, instHash,  instClassName, instLength, instMaxLength,
                        instGetc,   instUngetc,  instGet,   instPut,       instInClass};
  // The root has to be the first entry, since index 0 is what the rest of the code takes for the
  // end of a parent chain. The table is already allocated here, so this declaration does not start
  // the creation again.
  registry.count = 0;
  objClassDeclare("class", 0, rootMethod);
}

}  // namespace

uint16_t objClassDefD(const char* name, uint16_t parent, ObjMethodFn method) {
  // The registry's built-in keeps its place among the built-ins: it comes
  // with the first class an init registers, even when classes were declared
  // before the interpreter started.
  if (!registry.builtinInstalled) {
    registry.builtinInstalled = true;
    // The signature asks for an instance, a text and a boolean output, matching the handler's
    // void*, FeText and int32_t* parameters.
    feInstallOpDS<aObjInClass>("aObjInClass", "!QS#B");
  }
  return objClassDeclare(name, parent, method);
}

// Declaring a known name again returns its old index and replaces only the method; the stored
// parent stays.
uint16_t objClassDeclare(const char* name, uint16_t parent, ObjMethodFn method) {
  if (!registry.classes) {
    uAllocT(&registry.classes, &registry.cap, static_cast<int32_t>(kTableStep));
    createRegistry();
  }
  int32_t found = -1;
  for (int32_t i = static_cast<int32_t>(registry.count) - 1; i >= 0; --i) {
    if (sameName(registry.classes[i], name)) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    // Indices have 16 bits, so a table with 65536 entries, 0 to 65535, has none left to give.
    if (registry.count > 0xFFFF) {
      panic("too many classes (>%d)", static_cast<int>(registry.count));
      return 0;
    }
    if (registry.count >= registry.cap) {
      if (registry.count > kManyClasses) panic("too many classes (>%d)", static_cast<int>(kManyClasses));
      // Growing may move the table, so references to its entries are taken only after this.
      uAllocT(&registry.classes, &registry.cap, static_cast<int32_t>(registry.cap + kTableStep));
    }
    found = static_cast<int32_t>(registry.count++);
    ObjClass& c = registry.classes[found];
    c = ObjClass{};
    c.stamp = registry.stamp;
    for (size_t i = 0; i < sizeof c.name && name[i]; ++i) c.name[i] = name[i];  // NUL-padded, unterminated at 8
    c.parent = parent;
    c.next = registry.newest;
    registry.newest = static_cast<uint16_t>(found);
  }
  ObjClass& c = registry.classes[found];
  // Inheriting copies the parent's method as it is now; declaring the parent again later with
  // another method does not reach this class.
  if (method) c.method = method;
  else if (parent < registry.count) c.method = registry.classes[parent].method;
  else c.method = rootMethod;
  return static_cast<uint16_t>(found);
}

// Calls the method of the record's own class and does not walk up the parents, so a method that
// wants its parent's answer has to ask for it itself.
int32_t objMeth(uint16_t cls, int32_t msg, void* rec, intptr_t a, intptr_t b, intptr_t c) {
  // An index past the table is a damaged record: nothing answers it.
  if (cls == 0 || cls >= registry.count) return OBJ_NO_ANSWER;
  const ObjClass& k = registry.classes[cls];
  if (k.stamp != registry.stamp) {
    panic("[objMeth] Class=%d: bad Class\n", cls);
    return OBJ_BAD_CLASS;
  }
  return k.method(rec, msg, a, b, c);
}

// Compares the record's class and then each parent by name. The walk ends at index 0 without
// testing it, so asking for the root's own name gives 0.
int objInClass(const void* rec, const char* name) {
  uint16_t cls = header(rec)->cls;
  // The walk is bounded so that a damaged parent chain cannot loop.
  for (uint32_t steps = 0; cls != 0 && cls < registry.count && steps < registry.count; ++steps) {
    const ObjClass& k = registry.classes[cls];
    if (k.stamp != registry.stamp) {
      for (uint16_t i = header(rec)->cls; i != 0 && i < registry.count; i = registry.classes[i].parent)
        print("Class: %d %.8s\n", i, registry.classes[i].name);
      feSeams.message("TBad object in objInClass");
      return OBJ_BAD_CLASS;
    }
    if (sameName(k, name)) return 1;
    cls = k.parent;
  }
  return 0;
}

// Cuts the name to fit: "class" in a buffer of 4 becomes "cla", and 9 bytes hold any name whole.
// An index past the table gives an empty string.
char* objClassName(const void* rec, char* buffer, int32_t size) {
  if (size <= 0) return buffer;
  uint16_t cls = header(rec)->cls;
  int32_t n = 0;
  if (cls < registry.count) {
    const char* name = registry.classes[cls].name;
    while (n < size - 1 && n < 8 && name[n]) {
      buffer[n] = name[n];
      ++n;
    }
  }
  buffer[n] = '\0';
  return buffer;
}

// A result of 0 means not found, and the root class is never reported either.
uint16_t objFindClass(const char* name) {
  for (int32_t i = static_cast<int32_t>(registry.count) - 1; i > 0; --i)
    if (sameName(registry.classes[i], name)) return static_cast<uint16_t>(i);
  return 0;
}

uint16_t objClassParent(uint16_t cls) { return cls < registry.count ? registry.classes[cls].parent : 0; }

int32_t objClassCount() { return static_cast<int32_t>(registry.count); }

// Gives a separate negative code for a null record, a class of 0 and an index past the table.
int objClassCheck(const void* rec) {
  if (!rec) return -1;
  uint16_t cls = header(rec)->cls;
  if (cls == 0) return -2;
  if (cls >= registry.count) return -3;
  return 0;
}

// Release instances before this: afterwards objMeth finds no class, so objmFree reaches no method.
void objClassClose() {
  uAlloc(&registry.classes, &registry.cap, 0, 1);
  registry = Registry{};
  feInstOps = FeInstOps{};
}

// The new object holds a reference of its own. The old value of v is overwritten without being
// released.
void feFobMake(FeObj* v, void* rec) {
  if (!rec) {
    feMakeNull(v);
    return;
  }
  v->bits = 0;
  v->inst = rec;
  v->start = v->len = 0;
  v->flags = static_cast<uint16_t>(FeType::Instance);
  v->spare = 0;
  instRetain(rec);
}

// A null object converts successfully to a null record, so callers have to test for it. A null
// name skips the class test, and the record is lent without a new reference.
int feFobConvert(const FeObj* v, const char* name, void** rec) {
  *rec = nullptr;
  if (feIs(v, FeType::Null)) return 0;
  if (!feIs(v, FeType::Instance)) return FE_TYPECHECK;
  if (name && objInClass(v->inst, name) <= 0) return FE_TYPECHECK;
  *rec = v->inst;
  return 0;
}

// Does not check the object's type; it has to be an instance already.
int objFeMessage(const FeObj* inst, int32_t msg, intptr_t a, intptr_t b) { return sendFe(inst->inst, msg, a, b); }
