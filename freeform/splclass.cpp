#include "freeform/splclass.h"

#include "fe/class.h"
#include "freeform/spldraw.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/splsplit.h"
#include "model/gobj.h"

namespace {

uint16_t parentCls = 0;

int32_t parent(int32_t msg, void* rec, intptr_t a, intptr_t b, intptr_t c) {
  return objMeth(parentCls, msg, rec, a, b, c);
}

// An empty B-spline record, made for a subclass that has none yet.
int newSpline(void* rec, intptr_t a) {
  auto** slot = reinterpret_cast<GObj**>(a);
  if (!*slot) {
    Spline* s = splineAlloc(2, 3, 2, false);
    s->g.head.cls = *static_cast<uint16_t*>(rec);
    *slot = &s->g;
    return 0;
  }
  return parent(objmNew, rec, a, 0, 0);
}

// Message 310: the slot holds null or the spline itself.
int reParam(Spline* s, double t0, double t1, GObj** slot) {
  if (!slot) return -1;
  Spline* out = *slot ? s : nullptr;
  const int rc = splineReParam(s, t0, t1, &out);
  if (out) *slot = &out->g;
  return rc;
}

int copyInto(Spline* s, GObj** slot) {
  if (!slot) return -1;
  Spline* c = nullptr;
  splineCopy(s, &c);
  *slot = &c->g;
  return 0;
}

}  // namespace

int32_t splineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<Spline*>(rec);
  switch (msg) {
    case objmFree: FreeSpline(s); return 0;
    case objmNew: return newSpline(rec, a);
    case objmEval: {
      auto* block = reinterpret_cast<ObjEvalBlock*>(a);
      return splEval(s, block->t, block->order, block->flag, block->out);
    }
    case objmCopy: return copyInto(s, reinterpret_cast<GObj**>(a));
    case objmReParam:
      return reParam(s, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                     reinterpret_cast<GObj**>(c));
    case objmLinearize: {
      auto* block = reinterpret_cast<const ObjLinearizeBlock*>(a);
      return splineLinearize(s, block->tol, block->moveTo, block->lineTo, block->data);
    }
    case objmToSpline: return copyInto(s, reinterpret_cast<GObj**>(b));
    default: return parent(msg, rec, a, b, c);
  }
}

void splineInit(uint16_t parentClass) {
  parentCls = parentClass;
  splTablesInit();
  splSetClass(objClassDefD("spline", parentClass, splineMethod));
}

GObj* splMakeSplineObj(int32_t order, int32_t count, int32_t form, const double* x, const double* y, const double* z,
                       const double* weights, const double* knots) {
  Spline* s = MakeSpline(order, count, form, x, y, z, weights, knots);
  return s ? &s->g : nullptr;
}

int splMakeSegmentObj(GObj** slot, const double p0[3], const double p1[3], int32_t flag) {
  if (!slot) return -1;
  Spline* s = *slot && (*slot)->head.cls == splClass() && splClass() ? reinterpret_cast<Spline*>(*slot) : nullptr;
  const int rc = splMakeSegment(&s, p0, p1, flag != 0);
  *slot = &s->g;
  return rc;
}
