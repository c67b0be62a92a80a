#include "model/docdict.h"

#include "base/alloc.h"
#include "base/log.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"

// A docdict holds its document's id, never a pointer: the document may be
// closed while a script still keeps the object, so the list is looked up at
// each use and may have moved or gone since the last.

namespace {

struct DocDict {
  ObjHeader head;
  uint32_t docId;
};

// An attribute name handed to message 406's function, and what it returns.
using AttrNameFn = int (*)(const FeObj* name, void* data);

AttrList** noDocument(uint32_t) { return nullptr; }
constexpr DocdictSeams kStandIns{.params = noDocument};

uint16_t docdictCls;

AttrList** paramsOf(const DocDict* d) { return docdictSeams.params(d->docId); }

int attrGet(DocDict* d, const FeObj* key, FeObj* result) {
  const char* k;
  int32_t n;
  if (feValText(key, &k, &n)) return FE_TYPECHECK;
  AttrList** list = paramsOf(d);
  if (!list) return FE_UNDEFINED;
  const char* value;
  int32_t length;
  if (attrListGet(*list, k, n, &value, &length, nullptr) != 0) return FE_UNDEFINED;
  return feMakeString(result, value, length);
}

int attrPut(DocDict* d, const FeObj* key, const FeObj* value) {
  const char *k, *v;
  int32_t kn, vn;
  if (feValText(key, &k, &kn) || feValText(value, &v, &vn)) return FE_TYPECHECK;
  AttrList** list = paramsOf(d);
  if (!list) return FE_UNDEFINED;
  return attrListPut(list, k, kn, v, vn);
}

// Entry by entry, the list fetched again each time: the function may run
// script that changes it, or closes the document.
int enumAttrs(DocDict* d, AttrNameFn fn, void* data) {
  if (!paramsOf(d)) return FE_UNDEFINED;
  for (int32_t i = 0;; ++i) {
    AttrList** list = paramsOf(d);
    const char* key;
    int32_t keyLength;
    if (!list || attrListEntry(*list, i, &key, &keyLength, nullptr, nullptr) != 0) return 0;
    if (keyLength >= kAttrKeyMax) continue;
    FeObj name;
    if (int rc = feMakeName(&name, key, keyLength)) return rc;
    if (int rc = fn(&name, data)) return rc;
  }
}

int ddLoopRun() {
  panic("@ddloop run");
  return 0;
}

struct ForAll {
  DocDict* d;
  const FeObj* proc;
  bool ended;
};

int forAllOne(const FeObj* name, void* data) {
  auto* f = static_cast<ForAll*>(data);
  FeObj value;
  feMakeNull(&value);
  if (objMeth(docdictCls, objmAttrGet, f->d, reinterpret_cast<intptr_t>(name),
              reinterpret_cast<intptr_t>(&value)) != 0) {
    feFree(&value);
    return 0;
  }
  if (fePushCopy(&feOperandStack, name) || fePushFree(&feOperandStack, &value)) {
    feFree(&value);
    return FE_LIMITCHECK;
  }
  if (fePushCopy(&feExecStack, f->proc)) return FE_LIMITCHECK;
  uint16_t flags = 0;
  feExecLoop(feStackDepth(feExecStack), &flags);
  if (flags & FE_TERMINATED) {
    f->ended = true;
    return 1;
  }
  return 0;
}

// Runs the procedure for each attribute under the "@ddloop" marker, at
// which exit and stop end; a stop is then passed on.
int forAll(DocDict* d, const FeObj* proc) {
  if (!proc || !feIsExec(proc)) return FE_TYPECHECK;
  if (!paramsOf(d)) return FE_UNDEFINED;
  if (!feExecStack) return FE_UNIMPLEMENTED;
  static FeObj ddLoop;
  const FeObj* marker = feLazyMarker<ddLoopRun>(&ddLoop, "@ddloop", FE_LOOP | FE_STOPPED);
  // The nested run may move the execution stack: the entry being executed
  // is found again by its place afterwards.
  int32_t current = -1;
  if (feExecCurrent == feStackEntries(feExecStack) + feExecStack->top) current = feExecStack->top;
  if (fePushCopy(&feExecStack, marker)) return FE_LIMITCHECK;
  const int32_t markerAt = feExecStack->top;
  ForAll f{d, proc, false};
  int rc = enumAttrs(d, forAllOne, &f);
  uint16_t flags = 0;
  if (feExecStack->top >= markerAt) {
    FeObj* m = feStackEntries(feExecStack) + markerAt;
    flags = m->flags;
    while (feExecStack->top >= markerAt) fePopN(feExecStack, 1);
  }
  if (current >= 0 && current <= feExecStack->top) feExecCurrent = feStackEntries(feExecStack) + current;
  if (flags & FE_BYSTOP) {
    if (fePushCopy(&feExecStack, feStopMarker())) return FE_LIMITCHECK;
    feExecChanged();
  }
  return rc == 1 || f.ended ? 0 : rc;
}

int32_t docdictMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* d = static_cast<DocDict*>(rec);
  switch (msg) {
    case objmFree:
      uFree(&d);
      return 0;
    case objmAttrGet:
      return attrGet(d, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut:
      return attrPut(d, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeForAll:
      return forAll(d, reinterpret_cast<const FeObj*>(a));
    case objmEnumAttrs:
      return enumAttrs(d, reinterpret_cast<AttrNameFn>(a), reinterpret_cast<void*>(b));
    default:
      return objMeth(objClassParent(docdictCls), msg, rec, a, b);
  }
}

}  // namespace

DocdictSeams docdictSeams = kStandIns;
void docdictSeamsReset() { docdictSeams = kStandIns; }

void docdictInit() { docdictCls = objClassDefD("docdict", 0, docdictMethod); }

uint16_t docdictClass() { return docdictCls; }

int docdictMake(uint32_t docId, FeObj* out) {
  DocDict* d = nullptr;
  uAllocT(&d, nullptr, 1);
  d->head.cls = docdictCls;
  d->docId = docId;
  feFobMake(out, d);
  return 0;
}
