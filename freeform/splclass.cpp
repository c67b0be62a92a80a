/*
 * Answers the object messages of a spline: one switch casts the three message arguments to what
 * each message means and hands the work to the spline modules or to a small adapter here. Messages
 * without a case go to the parent class, and several adapters also call the parent for the part of
 * the record it handles. The class number of that parent is module state set at init, so init must
 * run before a message arrives. Below the switch stand start-up, shutdown and a few helpers that
 * take or return plain graphic objects.
 */
#include "freeform/splclass.h"

#include "base/util.h"
#include "fe/class.h"
#include "freeform/splattr.h"
#include "freeform/splbox.h"
#include "freeform/splcache.h"
#include "freeform/spldraw.h"
#include "freeform/spleval.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/splio.h"
#include "freeform/splop.h"
#include "freeform/splpoint.h"
#include "freeform/splshow.h"
#include "freeform/splsplit.h"
#include "freeform/spltool.h"
#include "freeform/xpoly.h"
#include "model/edition.h"
#include "model/gobj.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/vwdraw.h"

namespace {

uint16_t parentCls = 0;

// Has the parameter list of a class method, so it can also be passed as a callback to the
// attribute and info code, which then reaches the parent without knowing its class number.
int32_t parent(int32_t msg, void* rec, intptr_t a, intptr_t b, intptr_t c) {
  return objMeth(parentCls, msg, rec, a, b, c);
}

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Doubles travel in messages by address. The pointer is read unchecked, so an optional argument
// has to be tested before this call.
double real(intptr_t p) { return *reinterpret_cast<const double*>(p); }

// An empty B-spline record, made for a subclass that has none yet.
int newSpline(void* rec, intptr_t a) {
  auto** slot = reinterpret_cast<GObj**>(a);
  if (!*slot) {
    Spline* s = splineAlloc(2, 3, 2, false);
    // The new record takes the class number of rec, so later messages to it go to the subclass's
    // method and not straight to this one.
    s->g.head.cls = *static_cast<uint16_t*>(rec);
    *slot = &s->g;
    return 0;
  }
  return parent(objmNew, rec, a, 0, 0);
}

// Message 310: the slot holds null or the spline itself.
int reParam(Spline* s, double t0, double t1, GObj** slot) {
  if (!slot) return -1;
  // The slot's pointer is only tested for null; the spline handed on is s itself.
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

int draw(Spline* s, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t flags = vwDrawFlags(kVwDrawFlagsRead);
  // The spline draws its handles itself (selected, locked, or none in plain
  // drawing): the parent, which marks every enumerated point while control
  // points show, only sets the style.
  const uint16_t shown = s->g.flags & kGobjCtlPtsShown;
  // Cleared only around the parent call. The OR afterwards puts back just the saved bit, so a flag
  // that was off stays off and other flags the parent changed are kept.
  s->g.flags &= static_cast<uint16_t>(~kGobjCtlPtsShown);
  parent(objmDraw, s, a, b, c);
  s->g.flags |= shown;
  return splineDraw(s, flags);
}

// The curve's box; while control points show, the tangent handles too.
int envelope(Spline* s, double* box) {
  splineSubBox(s, 0.0, 1.0, box);
  if (s->g.flags & kGobjCtlPtsShown) {
    double a[3], b[3];
    splTangentHandles(s, a, b);
    // The box is six doubles, the low corner in 0 to 2 and the high corner in 3 to 5. It must
    // already hold the curve's box, because the handles only widen it.
    vectExpand3(a, box, box + 3);
    vectExpand3(b, box, box + 3);
  }
  return parent(objmEnvelope, s, arg(box), 0, 0);
}

int io(Spline* s, IOStream* st, intptr_t b) {
  const int32_t n = parent(objmIO, s, arg(st), b, 0);
  // The parent's part comes first in the stream. A result below 1 ends the transfer and is
  // returned unchanged; otherwise it is passed on to the spline's own reader or writer.
  if (n < 1) return n;
  return ioReading(st) ? splRead(s, st, n) : splWrite(s, st, n);
}

int xform(Spline* s, const double* m, GObj** slot) {
  // No slot, or a slot holding s, transforms s in place. An empty slot or one holding another
  // object starts from null, and its content is replaced by the result.
  Spline* out = !slot || *slot == &s->g ? s : nullptr;
  const int rc = splineXform(s, m, &out);
  if (slot) *slot = &out->g;
  return rc;
}

}  // namespace

int32_t splineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<Spline*>(rec);
  switch (msg) {
    case objmFree:
      // The work data is reached through s, so it goes before the record does. The parent is not
      // called for this message.
      splFreeWork(s);
      FreeSpline(s);
      return 0;
    case objmAttrGet:
      return splineAttrGet(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c, parent);
    case objmAttrPut:
      return splineAttrPut(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c, parent);
    case objmNew: return newSpline(rec, a);
    case objmDraw: return draw(s, a, b, c);
    case objmDrawGL: return editionSeams.splineDrawGL(&s->g);
    case objmRangeEnvelope: return splineSubBox(s, real(a), real(b), reinterpret_cast<double*>(c));
    case objmEnvelope: return envelope(s, reinterpret_cast<double*>(a));
    case objmEval: {
      auto* block = reinterpret_cast<ObjEvalBlock*>(a);
      return splEval(s, block->t, block->order, block->flag, block->out);
    }
    case objmCopy: return copyInto(s, reinterpret_cast<GObj**>(a));
    case objmReParam: return reParam(s, real(a), real(b), reinterpret_cast<GObj**>(c));
    case objmIO: return io(s, reinterpret_cast<IOStream*>(a), b);
    case objmPickTest: return splinePickTest(s);
    case objmXform: return xform(s, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmLinearize: {
      auto* block = reinterpret_cast<const ObjLinearizeBlock*>(a);
      return splineLinearize(s, block->tol, block->moveTo, block->lineTo, block->data);
    }
    case objmInfo: return splineInfo(s, parent);
    // The third argument is optional: zero means 0.0 and must not reach real(), which would
    // dereference it.
    case objmIsFlat: return splineIsFlat(s, real(a), real(b), c ? real(c) : 0.0);
    case objmToSpline: return copyInto(s, reinterpret_cast<GObj**>(b));
    case objmEnumPts: return splEnumHandles(s, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmPtEnumSel: return splEnumHandles(s, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmPtSelect: return splPtSelect(s, b, c);
    case objmPtLock: return splPtLock(s, b, c);
    case objmEditBegin: return splEditBegin(s, reinterpret_cast<const double*>(a));
    case objmPtMove: return splPtMove(s, reinterpret_cast<const double*>(a));
    case objmEditEnd: return splEditEnd(s, reinterpret_cast<GObj**>(a));
    case objmPtDelCheck: return splPtDelCheck(s);
    case objmPtDelBegin: return splPtDelBegin(s, reinterpret_cast<GObj**>(a));
    case objmPtDelMark: return splPtDelMark(s, c);
    case objmPtDelApply: return splPtDelApply(s);
    default: return parent(msg, rec, a, b, c);
  }
}

void splineInit(uint16_t parentClass) {
  // Set before the class is registered, so that the method can forward from its first message on.
  parentCls = parentClass;
  splTablesInit();
  splSetClass(objClassDefD("spline", parentClass, splineMethod));
  splAttrInit();
  splOpsInit();
}

void splineExit() {
  splToolClose();
  splAttrExit();
  xplClose();
}

bool splineFirstPt(GObj* obj, double point[3]) {
  // The class must match exactly, so a subclass record gives false. The test of splClass() keeps
  // an object of class 0 from matching while no spline class is set.
  if (!obj || !splClass() || obj->head.cls != splClass()) return false;
  auto* s = reinterpret_cast<Spline*>(obj);
  SetSplinePointers(s);
  if (s->pointCount < 1) return false;
  point[0] = s->xRow[0];
  point[1] = s->yRow[0];
  point[2] = s->zRow[0];
  if (s->splineFlags & kSplRational) {
    // With x = 6 and weight 2 the point gets x = 3. Where safediv reports failure the coordinate
    // keeps its undivided value, and the function still returns true.
    for (int r = 0; r < 3; ++r) {
      double q;
      if (safediv(point[r], s->wRow[0], &q) == 0) point[r] = q;
    }
  }
  return true;
}

GObj* splMakeSplineObj(int32_t order, int32_t count, int32_t form, const double* x, const double* y, const double* z,
                       const double* weights, const double* knots) {
  Spline* s = MakeSpline(order, count, form, x, y, z, weights, knots);
  return s ? &s->g : nullptr;
}

int splMakeSegmentObj(GObj** slot, const double p0[3], const double p1[3], int32_t flag) {
  if (!slot) return -1;
  // A null slot content or a record of another class gives null here; the slot is then overwritten
  // without freeing what it held, so that object stays the caller's.
  Spline* s = *slot && (*slot)->head.cls == splClass() && splClass() ? reinterpret_cast<Spline*>(*slot) : nullptr;
  const int rc = splMakeSegment(&s, p0, p1, flag != 0);
  *slot = &s->g;
  return rc;
}
