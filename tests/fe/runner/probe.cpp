// A small class for test scripts, so that they can hold class instances:
//   kxProbe        # instance   a new record holding the items 1 2 3
//   kxProbeFreed   # int        how many records have been released
// Its records answer the interpreter's messages: attributes from a
// dictionary of their own (get, put, aget and aput on the path's first key;
// an unknown key is "UnknownKey"), length (the item count), forall (each item
// to the procedure). Hash and maxlength are left to the root class.
#include "probe.h"

#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/op.h"

namespace {

constexpr int32_t kUnknownKey = -4152;

struct Probe {
  ObjHeader h;
  FeObj attrs;
  int32_t items[3];
};

uint16_t probeClass;
int32_t freed;

const FeObj* firstKey(intptr_t path) {
  const auto* p = reinterpret_cast<const FeObj*>(path);
  return feIs(p, FeType::Array) && p->len > 0 ? feArrayAt(p, 0) : nullptr;
}

int32_t get(Probe* p, const FeObj* key, intptr_t out) {
  if (!key) return FE_TYPECHECK;
  int rc = feDictGet(&p->attrs, key, reinterpret_cast<FeObj*>(out));
  return rc == FE_UNDEFINED ? kUnknownKey : rc;
}

int32_t put(Probe* p, const FeObj* key, intptr_t value) {
  if (!key) return FE_TYPECHECK;
  return feDictPut(&p->attrs, key, reinterpret_cast<const FeObj*>(value));
}

int32_t forall(Probe* p, const FeObj* proc) {
  for (int32_t item : p->items) {
    if (int rc = feLongPush(item)) return rc;
    if (int rc = feExecObj(proc)) return rc;
  }
  return 0;
}

int32_t probeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* p = static_cast<Probe*>(rec);
  switch (msg) {
    case objmFree:
      feFree(&p->attrs);
      delete p;
      ++freed;
      return 0;
    case objmAttrGet: return get(p, reinterpret_cast<const FeObj*>(a), b);
    case objmAttrPut: return put(p, reinterpret_cast<const FeObj*>(a), b);
    case objmFeAGet: return get(p, firstKey(a), b);
    case objmFeAPut: return put(p, firstKey(a), b);
    case objmFeLength: *reinterpret_cast<int32_t*>(a) = 3; return 0;
    case objmFeForAll: return forall(p, reinterpret_cast<const FeObj*>(a));
    default: return objMeth(objClassParent(probeClass), msg, rec, a, b, c);
  }
}

int kxProbe(void** out) {
  auto* p = new Probe{{probeClass, 0}, {}, {1, 2, 3}};
  feMakeDict(&p->attrs, 4);
  *out = p;
  return 0;
}

int kxProbeFreed(int32_t* out) {
  *out = freed;
  return 0;
}

}  // namespace

void feTestProbeInit() {
  // Each script gets a fresh interpreter; a fresh registry registers its
  // built-in into it again.
  objClassClose();
  freed = 0;
  probeClass = objClassDefD("kxprobe", 0, probeMethod);
  feInstallOpDS<kxProbe>("kxProbe", "#Q");
  feInstallOpDS<kxProbeFreed>("kxProbeFreed", "#I");
}
