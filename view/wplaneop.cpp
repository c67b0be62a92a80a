/*
 * Thin adapters between the interpreter's built-ins and the model and plane functions. Single
 * records go back through out parameters, while the model object and the plane titles are pushed
 * on the operand stack, with a flag or count telling how many were pushed.
 */
#include "view/wplaneop.h"

#include "fe/class.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "view/doc.h"
#include "view/vwobj.h"
#include "view/wplane.h"

namespace {

// Takes over the value: when the push fails it is freed here, so callers just return the error.
int push(FeObj* value) {
  if (fePushFree(&feOperandStack, value) == 0) return 0;
  feFree(value);
  return FE_LIMITCHECK;
}

}  // namespace

int vwOpCurModelX(int32_t* has) {
  const View* v = vwGetCurView();
  Model* m = v ? v->model : nullptr;
  *has = m != nullptr;
  if (!m) return 0;
  FeObj value;
  feFobMake(&value, m);
  return push(&value);
}

int vwOpModelWithName(FeText name, void** out) {
  *out = vwFindModel(vwGetCurDoc(), name.text, name.length);
  return *out ? 0 : -1;
}

int vwOpCurWPlane(void** out) {
  WPlane* p = nullptr;
  const int rc = aCurWPlane(&p);
  *out = p;
  return rc;
}

int vwOpSetWPlane(void* plane) {
  aSetWPlane(static_cast<WPlane*>(plane));
  return 0;
}

int vwOpWPlaneFind(FeText name, void** out) {
  Model* m = vwGetCurModel();
  if (!m) return kVwNoCurDoc;
  *out = vwWPFind(m, name.text, name.length);
  return *out ? 0 : kVwWPlaneNotFound;
}

int vwOpWPlaneNames(int32_t* count) {
  *count = 0;
  const Model* m = vwGetCurModel();
  for (const WPlane* p = m ? m->planes : nullptr; p; p = p->next) {
    FeObj title;
    if (int rc = feMakeString(&title, p->title, p->titleLen)) return rc;
    if (int rc = push(&title)) return rc;
    // Raised only after a successful push, so it matches the titles on the stack.
    ++*count;
  }
  return 0;
}

int vwOpWPXVect(int32_t kind, const FeArgSlot* in, int32_t, FeArgSlot* out) {
  const double p[3] = {in[0].r, in[1].r, in[2].r};
  double q[3];
  // The null plane selects the current one.
  vwWPXVect(kind, p, nullptr, q);
  for (int i = 0; i < 3; ++i) out[i].r = q[i];
  return 0;
}
